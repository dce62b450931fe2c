// The JSON reader's tolerance and strictness, and the writer's exact data-file layout.
#include "config/json.h"

#include <gtest/gtest.h>

namespace {

using json::Value;

struct ReaderCase
{
    const char *name;
    // A QByteArray built from a plain literal ends at the first NUL, so the cases that contain one
    // give their length explicitly: 5 bytes for the binary garbage, 7 for the string with a NUL
    // inside.
    QByteArray input;
    bool accepted;
};

TEST(JsonReader, Documents_AreAcceptedOrRefusedAsJsonDemands)
{
    // One call per level without a limit could use up the stack at such a depth, so these cases
    // must be refused, not crash.
    const QByteArray deepOpen(100000, '[');
    const QByteArray deepClose(100000, ']');
    // The reader is looser than the JSON standard in some points: a byte-order mark and raw
    // control characters inside strings are accepted. It is strict about UTF-8: C0 AF is an
    // overlong slash and ED A0 80 encodes the surrogate U+D800, and both are refused. Nesting is
    // accepted up to 512 levels and refused from 513.
    const ReaderCase cases[] = {
        {"empty", "", false},
        {"blanks only", " \r\n\t", false},
        {"scalar", "42", true},
        {"object", R"({"a": [1, -2.5e+3, true, false, null], "b": {}})", true},
        {"byte-order mark", "\xEF\xBB\xBF[]", true},
        {"trailing garbage", "[] x", false},
        {"two documents", "{} {}", false},
        {"trailing comma", "[1,]", false},
        {"missing colon", R"({"a" 1})", false},
        {"unquoted key", "{a: 1}", false},
        {"truncated array", "[1, 2", false},
        {"truncated string", R"(["abc)", false},
        {"truncated escape", R"(["abc\)", false},
        {"truncated unicode escape", R"(["\u00)", false},
        {"bad escape", R"(["\x41"])", false},
        {"bad hex digit", R"(["\u00G1"])", false},
        {"leading zero", "[01]", false},
        {"leading plus", "[+1]", false},
        {"bare point", "[.5]", false},
        {"trailing point", "[5.]", false},
        {"empty exponent", "[1e]", false},
        {"misspelt literal", "[tru]", false},
        {"binary garbage", QByteArray("\x00\xff\x13\x80[", 5), false},
        {"nul inside string", QByteArray("[\"a\0b\"]", 7), true},
        {"raw control characters", "[\"a\x01\x1f\tb\r\nc\"]", true},
        {"invalid UTF-8 lead byte", "[\"\xff\"]", false},
        {"overlong UTF-8", "[\"\xc0\xaf\"]", false},
        {"UTF-8 surrogate", "[\"\xed\xa0\x80\"]", false},
        {"truncated UTF-8 sequence", "[\"\xe2\x82\"]", false},
        {"valid UTF-8", "[\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\"]", true},
        {"nesting at the limit", QByteArray(512, '[') + QByteArray(512, ']'), true},
        {"nesting past the limit", QByteArray(513, '[') + QByteArray(513, ']'), false},
        {"nesting 100000 deep", deepOpen + deepClose, false},
        {"unclosed nesting 100000 deep", deepOpen, false},
        {"objects nested 100000 deep", QByteArray(100000, '{').replace("{", "{\"a\":"), false},
    };
    for (const ReaderCase &c : cases) {
        // A refusal is an empty result, not an exception, so the one expression serves both kinds
        // of case.
        EXPECT_EQ(json::parse(QByteArrayView(c.input)).has_value(), c.accepted) << c.name;
    }
}

TEST(JsonReader, Strings_DecodeEscapesAndKeepRawCharacters)
{
    const auto doc = json::parse(QByteArrayView(R"(["\"\\\/\b\f\n\r\t", "\u00e4\u20AC", "\ud83d\ude00", "a)"
                                                "\x01"
                                                R"(b", "Grüße /x/", "\udc00"])"));
    ASSERT_TRUE(doc);
    const auto &e = doc->elements();
    ASSERT_EQ(e.size(), 6);
    EXPECT_EQ(e[0].text(), QStringLiteral("\"\\/\b\f\n\r\t"));
    EXPECT_EQ(e[1].text(), QString::fromUtf8("ä€"));
    EXPECT_EQ(e[2].text(), QString::fromUtf8("\xf0\x9f\x98\x80"));
    // The literal is split because a hex escape takes all hex digits that follow: "\x01b" would be
    // a single character.
    EXPECT_EQ(e[3].text(), QStringLiteral("a\x01"
                                          "b"));
    EXPECT_EQ(e[4].text(), QString::fromUtf8("Grüße /x/"));
    // A lone low surrogate written as an escape is kept as it stands, unlike surrogate bytes in
    // raw UTF-8, which make the document invalid.
    EXPECT_EQ(e[5].text(), QString(QChar(char16_t(0xDC00))));
}

// Long texts are scanned several bytes at a time: an escape, a letter of several bytes, a wrong byte
// or a missing closing quote is found at every place within such a block, and the plain letters
// around it are decoded as they stand.
TEST(JsonReader, Strings_SpecialBytesAreFoundAtEveryPlaceOfALongText)
{
    const struct
    {
        QByteArray written;
        QString text; // empty: the document is refused
    } specials[] = {
        {R"(\n)", QStringLiteral("\n")},
        {R"(\")", QStringLiteral("\"")},
        {R"(\\)", QStringLiteral("\\")},
        {R"(\u00e9)", QString(QChar(0xe9))},
        {"\xc3\xa4", QString::fromUtf8("\xc3\xa4")},
        {"\xf0\x9f\x98\x80", QString::fromUtf8("\xf0\x9f\x98\x80")},
        {"\x01", QStringLiteral("\x01")},
        {"\xff", {}},
        {"\xe2\x82", {}},
    };
    for (const auto &special : specials) {
        // Head and tail add up to 19 letters, so only the special's place moves: with 7 before it,
        // 12 follow. Twenty places cover each offset in a block of up to 20 bytes. At 19 the tail
        // is empty and the closing quote follows at once, which also tests a cut-off letter
        // directly before the quote.
        for (int before = 0; before < 20; ++before) {
            const QByteArray head(before, 'a');
            const QByteArray tail(19 - before, 'z');
            const auto doc = json::parse(QByteArray("[\"" + head + special.written + tail + "\"]"));
            const std::string where = special.written.toStdString() + " after " + std::to_string(before);
            if (special.text.isEmpty()) {
                EXPECT_FALSE(doc) << where;
                // A refused document has no elements to compare, so the checks below are left out
                // for it.
                continue;
            }
            ASSERT_TRUE(doc) << where;
            const QString expected = QString::fromLatin1(head) + special.text + QString::fromLatin1(tail);
            EXPECT_EQ(doc->elements().at(0).text(), expected) << where;
            // The same bytes without quote and bracket must be refused too. For the special \"
            // this shows that an escaped quote is not taken for the closing one.
            EXPECT_FALSE(json::parse(QByteArray("[\"" + head + special.written + tail))) << where; // no closing quote
        }
    }
}

// A text of many megabytes taken out once its document is gone comes out as Value::text() gives it,
// letters of several bytes and escapes across the steps in which its bytes are given back included;
// bytes that others share are left as they were.
TEST(JsonReader, LongTexts_AreTakenOutWhole)
{
    QByteArray text;
    for (int i = 0; text.size() < 9 * 1024 * 1024; ++i) {
        const char *const pieces[] = {"plain line ",
                                      "Gr\xc3\xbc\xc3\x9f"
                                      "e \\u00e9\\n",
                                      "\xf0\x9f\x98\x80 \\\"q\\\" "};
        text += pieces[i % 3];
    }
    // One body has many escapes and a number beside the text; the other is a plain run of one
    // letter, whose decoded form is as long as its bytes.
    for (const QByteArray &body : {QByteArray("{\"t\": \"" + text + "\", \"n\": 1}"),
                                   QByteArray("[\"" + QByteArray(9 * 1024 * 1024, 'x') + "\"]")}) {
        QByteArray owned = body;
        // The copy shares its bytes with body until detach() gives it its own. Without this the
        // first takeLongText() below would meet shared bytes, which is the second case.
        owned.detach();
        qsizetype at = -1;
        QString expected;
        {
            // The document lives only in this inner block. Text and position are copied out of it,
            // because takeLongText() may give back the bytes the document was read from.
            const auto doc = json::parse(owned);
            ASSERT_TRUE(doc);
            const Value &value = doc->isArray() ? doc->elements().at(0) : *doc->member(u"t");
            expected = value.text();
            at = value.textPosition();
            // Only the object has a number to ask for its position; for the array the expression
            // is simply -1.
            EXPECT_EQ(doc->isArray() ? -1 : doc->member(u"n")->textPosition(), -1); // not a string
        }
        // A bracket stands before each text, so a valid position is above 0; -1 would mean that no
        // string was found.
        ASSERT_GT(at, 0);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text, as
        // EXPECT_EQ would.
        EXPECT_TRUE(json::takeLongText(owned, at) == expected);

        // Now shared, other and body hold the same bytes. The position found above still fits,
        // since the content is equal.
        QByteArray shared = body;
        const QByteArray other = shared;
        EXPECT_TRUE(json::takeLongText(shared, at) == expected);
        EXPECT_TRUE(other == body); // nothing given back while another copy reads the bytes
    }
}

TEST(JsonReader, Values_KeepTheirTextAndMembersAreFoundByExactName)
{
    const auto doc = json::parse(QByteArrayView(R"({"t": 0.10, "T": 1E+02, "n": null, "b": false, "t": 7})"));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->member(u"t"));
    // The first of the two members named "t" is found, and its number keeps its spelling: 0.10 is
    // not shortened to 0.1.
    EXPECT_EQ(doc->member(u"t")->text(), QStringLiteral("0.10"));
    EXPECT_TRUE(doc->member(u"t")->isNumber());
    EXPECT_EQ(doc->member(u"T")->text(), QStringLiteral("1E+02"));
    EXPECT_EQ(doc->member(u"n")->text(), QStringLiteral("null"));
    EXPECT_EQ(doc->member(u"b")->type(), Value::Type::False);
    EXPECT_EQ(doc->member(u"x"), nullptr);
    // Both members named "t" stay in the list; only the lookup by name prefers the first.
    EXPECT_EQ(doc->members().size(), 5);
    // Asking an object for elements gives an empty list, not an error.
    EXPECT_TRUE(doc->elements().isEmpty());
}

TEST(JsonReader, MemberNames_AreFoundWhateverTheirLengthEscapesAndLetters)
{
    // Names that share a length and their first and last letters with others, an empty one, escaped
    // ones and ones beyond ASCII; each looked for among the object's names and as names it lacks.
    const auto doc = json::parse(QByteArrayView(
        R"({"name": 1, "nane": 2, "": 3, "lastRun": 4, "na\u006De2": 5, "gr\u00fc\u00dfe": 6, "größe": 7, "\"q\"": 8})"));
    ASSERT_TRUE(doc);
    // The absent names are near misses: nume has the length and the outer letters of name and
    // nane, and lastrun differs from lastRun in one capital only.
    const struct
    {
        const char16_t *name;
        const char *value; // nullptr: absent
    } cases[] = {{u"name", "1"},  {u"nane", "2"},     {u"", "3"},          {u"lastRun", "4"}, {u"name2", "5"},
                 {u"grüße", "6"}, {u"größe", "7"},    {u"\"q\"", "8"},     {u"nae", nullptr}, {u"lastrun", nullptr},
                 {u"n", nullptr}, {u"nume", nullptr}, {u"grüsse", nullptr}};
    for (const auto &c : cases) {
        const json::Value *found = doc->member(c.name);
        if (c.value == nullptr) {
            EXPECT_EQ(found, nullptr) << QString::fromUtf16(c.name).toStdString();
        } else {
            ASSERT_NE(found, nullptr) << QString::fromUtf16(c.name).toStdString();
            EXPECT_EQ(found->text(), QString::fromLatin1(c.value));
        }
    }
    // An object of plain names only: a name it lacks is told from the ones it has.
    const auto plain = json::parse(QByteArrayView(R"({"model": "m", "minutes": 5})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->member(u"schedule"), nullptr);
    EXPECT_EQ(plain->member(u"modes"), nullptr);
    ASSERT_NE(plain->member(u"minutes"), nullptr);
    EXPECT_EQ(plain->member(u"minutes")->text(), QStringLiteral("5"));
}

TEST(JsonReader, MemberText_GivesWhatMemberGivesWithoutKeepingIt)
{
    // The first of two members of one name counts; strings (escaped or not), numbers as written,
    // and the other kinds give their type and leave the text alone.
    const QByteArray text =
        R"({"s": "a\"b\u00e4", "n": -0.50, "s": "second", "t": true, "z": null, "a": [1], "o": {"s": 1}, "e": ""})";
    const auto parsed = json::parse(QByteArrayView(text));
    ASSERT_TRUE(parsed);
    // The second object is put together with insert() instead of being read, so memberText() is
    // checked on both kinds of value. It lacks z, a, o and e, for which both lookups must then
    // find nothing.
    Value built = Value::object();
    built.insert(QStringLiteral("s"), Value::string(QStringLiteral("a\"b\u00e4")));
    built.insert(QStringLiteral("n"), Value::number(QStringLiteral("-0.50")));
    built.insert(QStringLiteral("t"), Value::boolean(true));
    // The casts give both pointers one type, which the list in braces needs.
    for (const Value *object : {static_cast<const Value *>(&*parsed), static_cast<const Value *>(&built)}) {
        for (const char16_t *name : {u"s", u"n", u"t", u"z", u"a", u"o", u"e", u"x", u""}) {
            const QString label = QString::fromUtf16(name);
            // Set anew for each name, so that a text left from the name before cannot pass for a
            // result.
            QString got = QStringLiteral("untouched");
            const std::optional<Value::Type> type = object->memberText(name, got);
            const Value *member = object->member(name);
            // Both lookups must agree on whether the member exists; from here on the pointer may
            // be used if it is not null.
            ASSERT_EQ(type.has_value(), member != nullptr) << label.toStdString();
            if (member == nullptr) {
                EXPECT_EQ(got, QStringLiteral("untouched"));
                continue;
            }
            EXPECT_EQ(*type, member->type()) << label.toStdString();
            // Only strings and numbers are copied out. For true, null, an array or an object the
            // type is given and the text stays as it was.
            const bool scalar = member->isString() || member->isNumber();
            EXPECT_EQ(got, scalar ? member->text() : QStringLiteral("untouched")) << label.toStdString();
        }
    }
    QString got;
    EXPECT_EQ(parsed->memberText(u"s", got), Value::Type::String);
    EXPECT_EQ(got, QString::fromUtf8("a\"bä"));
    // Neither an empty array nor one with elements has members, so the result is empty instead of
    // a type.
    EXPECT_FALSE(Value::array().memberText(u"s", got));
    EXPECT_FALSE(parsed->member(u"a")->memberText(u"s", got));
}

TEST(JsonReader, Members_AreFoundInAnyOrderAndTheFirstOfARepeatedNameCounts)
{
    // Looks in the order written, backwards, twice, and for names absent, each after the others.
    const auto distinct = json::parse(QByteArrayView(R"({"a": 1, "bb": 2, "ccc": 3, "dd": 4, "e": 5})"));
    ASSERT_TRUE(distinct);
    // All looks go to the same document, one after another, so whatever a lookup leaves behind for
    // the next must not change an answer. The absent names x, cc and f come between present ones,
    // and the look after each must still succeed.
    const struct
    {
        const char16_t *name;
        const char *value; // nullptr: absent
    } looks[] = {{u"a", "1"},  {u"bb", "2"}, {u"ccc", "3"}, {u"dd", "4"}, {u"e", "5"},  {u"a", "1"},
                 {u"e", "5"},  {u"dd", "4"}, {u"x", nullptr}, {u"ccc", "3"}, {u"bb", "2"}, {u"a", "1"},
                 {u"cc", nullptr}, {u"ccc", "3"}, {u"ccc", "3"}, {u"f", nullptr}, {u"e", "5"}};
    for (const auto &look : looks) {
        const json::Value *found = distinct->member(look.name);
        const std::string label = QString::fromUtf16(look.name).toStdString();
        if (look.value == nullptr) {
            EXPECT_EQ(found, nullptr) << label;
        } else {
            ASSERT_NE(found, nullptr) << label;
            EXPECT_EQ(found->text(), QString::fromLatin1(look.value)) << label;
        }
    }
    // A name written twice gives its first member, whatever was looked for before; also when the two
    // are written differently (one escaped).
    for (const char *text : {R"({"k": 1, "m": 2, "k": 3, "z": 4})", R"({"k": 1, "m": 2, "\u006b": 3, "z": 4})"}) {
        const auto doc = json::parse(QByteArrayView(text));
        ASSERT_TRUE(doc);
        // Looking for z first leads past both members named k, and the lookup of k must still
        // return the first one, with value 1.
        for (const char16_t *before : {u"z", u"m", u"k"}) {
            ASSERT_NE(doc->member(before), nullptr);
            EXPECT_EQ(doc->member(u"k")->text(), QStringLiteral("1")) << text;
        }
    }
    // Without any member, even the empty name is absent.
    const auto empty = json::parse(QByteArrayView(R"({})"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->member(u"größe"), nullptr);
    EXPECT_EQ(empty->member(u""), nullptr);
}

TEST(JsonReader, TextInput_IsReadLikeItsUtf8Form)
{
    const auto doc = json::parse(QStringView(u"[\"\u00e4\"]"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->elements().at(0).text(), QString::fromUtf8("ä"));
}

TEST(JsonWriter, Format_WritesTheDataFileLayout)
{
    // Covers the layout's special cases: an empty array and an empty object still take two lines,
    // with the closing bracket at its parent's indent. A level indents by two blanks, lines end in
    // CRLF, and nothing follows the last bracket.
    Value inner = Value::object();
    inner.insert(QStringLiteral("k"), Value::string(QStringLiteral("v")));
    inner.insert(QStringLiteral("list"), Value::array());
    inner.insert(QStringLiteral("none"), Value::object());
    Value top = Value::array();
    top.append(inner);
    // A number is handed over as text and written unchanged, so 0.10 keeps its last zero.
    top.append(Value::number(QStringLiteral("0.10")));
    top.append(Value::boolean(true));
    // A default Value is null.
    top.append(Value());
    EXPECT_EQ(json::format(top), QByteArray("[\r\n"
                                            "  {\r\n"
                                            "    \"k\": \"v\",\r\n"
                                            "    \"list\": [\r\n"
                                            "    ],\r\n"
                                            "    \"none\": {\r\n"
                                            "    }\r\n"
                                            "  },\r\n"
                                            "  0.10,\r\n"
                                            "  true,\r\n"
                                            "  null\r\n"
                                            "]"));
    EXPECT_EQ(json::format(Value::array()), QByteArray("[\r\n]"));
}

TEST(JsonWriter, Strings_EscapeSevenCharactersOnly)
{
    // Quote, backslash, \b, \t, \n, \f and \r are the seven. The slash, the other control
    // characters, \x7f and letters beyond ASCII go out as they are, in UTF-8.
    const QString hard = QStringLiteral("\"\\\b\t\n\f\r/\x01\x1f\x7f") + QString::fromUtf8("ä€😀");
    const QByteArray written = json::format(Value::string(hard));
    EXPECT_EQ(written, QByteArray("\"\\\"\\\\\\b\\t\\n\\f\\r/\x01\x1f\x7f") + QString::fromUtf8("ä€😀").toUtf8() + "\"");
    // Reading the text back works because the reader accepts the raw control characters that the
    // writer leaves in place.
    const auto back = json::parse(QByteArrayView(written));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), hard);
}

} // namespace

namespace {

TEST(JsonReader, ParsedValues_CanBeChangedAndKeepTheirMembersValid)
{
    // The bytes are a temporary that is gone after this line, so the document must stay readable
    // without the caller's copy.
    auto doc = json::parse(QByteArray(R"({"list": [1, "two", {"three": 3}], "name": "x"})"));
    ASSERT_TRUE(doc);
    const Value *list = doc->member(u"list");
    ASSERT_TRUE(list);
    // Held as a reference and pointers into the document, to show that later lookups and the
    // change to a copy do not move what they point to.
    const Value &third = list->elements().at(2);
    const Value *three = third.member(u"three");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->text(), QStringLiteral("3"));
    EXPECT_EQ(list->elements().first().text(), QStringLiteral("1"));

    // A copy is independent: inserting into it gives it three members while the parsed document
    // keeps two.
    Value changed = *doc;
    changed.insert(QStringLiteral("added"), Value::boolean(true));
    EXPECT_EQ(changed.members().size(), 3);
    EXPECT_EQ(doc->members().size(), 2);
    // The copy is written whole: parsed members keep their order and nesting, and the inserted one
    // comes last.
    EXPECT_EQ(json::format(changed), QByteArray("{\r\n  \"list\": [\r\n    1,\r\n    \"two\",\r\n    {\r\n"
                                                "      \"three\": 3\r\n    }\r\n  ],\r\n  \"name\": \"x\",\r\n"
                                                "  \"added\": true\r\n}"));
    EXPECT_EQ(three->text(), QStringLiteral("3")); // the parsed document is still there
}

} // namespace
