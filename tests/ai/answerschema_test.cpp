// The validator's wiring, checked with the cases of the JSON Schema Test Suite (Debian's
// json-schema-test-suite) for the keywords a structured answer's schema uses, and the reasons it gives.
#include "ai/answerschema.h"
#include "base/error.h"

#include <gtest/gtest.h>

#include <optional>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Checks AnswerSchema in two ways: against the installed suite's draft 7 files, with one
// parameterised test per file, and against small schemas written in place for reason texts,
// strictness, output formatting and reference loops. The path is the same throughout: parse turns
// schema text into an object or throws AppError, and check then judges an answer given as text and
// returns its reasons, an empty list meaning that the answer fits. Given a QJsonValue, check also
// hands back the parsed answer, which structuredAnswerText turns into file content. The folder
// keeps its final slash because file names are appended to it directly.
const QString SuiteFolder = QStringLiteral("/usr/share/json-schema-test-suite/tests/draft7/");

class SuiteFileTest : public ::testing::TestWithParam<const char *>
{
};

// A group in a suite file holds one schema and several tests, so the schema is parsed once per
// group and each test's "valid" is compared with whether check returned no reasons. Inside the
// loops only EXPECT is used, so one wrong case does not hide the cases after it.
TEST_P(SuiteFileTest, EveryCaseOfTheFile_IsJudgedAsTheSuiteSays)
{
    QFile file(SuiteFolder + QString::fromUtf8(GetParam()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "install json-schema-test-suite (scripts/install-deps.sh --tests)";
    const QJsonArray groups = QJsonDocument::fromJson(file.readAll()).array();
    // fromJson gives a null document for broken text, and its array is empty. Without this line
    // the loop would run zero times and the test would pass without having judged a case.
    ASSERT_FALSE(groups.isEmpty());
    for (const QJsonValue &group : groups) {
        const QJsonObject object = group.toObject();
        const QString description = object.value(QStringLiteral("description")).toString();
        if (!object.value(QStringLiteral("schema")).isObject()) {
            continue; // a schema that is true or false: an answer's schema is always an object
        }
        // toJson without an argument writes the indented form, which puts a space after the colon.
        // The searches for "$ref" and "$id" in the catch block below count on that space.
        const QByteArray schemaText = QJsonDocument(object.value(QStringLiteral("schema")).toObject()).toJson();
        // Declared outside the try block so that the schema outlives it. The catch block ends in
        // continue, so the dereference further down is reached only when a value is present.
        std::optional<AnswerSchema> parsed;
        try {
            parsed = AnswerSchema::parse(QString::fromUtf8(schemaText));
        } catch (const AppError &error) {
            // Another document is never fetched: a schema that refers to one, or that names its parts by
            // addresses ("$id"), is refused.
            EXPECT_TRUE(schemaText.contains("\"$ref\": \"http") || schemaText.contains("\"$id\": \"http")) << description.toStdString() << ": "
                                                                  << error.message().toStdString();
            continue;
        }
        const AnswerSchema &schema = *parsed;
        for (const QJsonValue &test : object.value(QStringLiteral("tests")).toArray()) {
            const QJsonObject c = test.toObject();
            // The data may be a bare number, string or null, while a QJsonDocument holds an array
            // or object at its top. The value is therefore wrapped in an array, and the next line
            // cuts the brackets off again: 12 becomes [12], then 12. The compact form matters,
            // since the indented one would add line breaks inside the brackets.
            const QByteArray data = QJsonDocument(QJsonArray{c.value(QStringLiteral("data"))}).toJson(QJsonDocument::Compact);
            const QString answer = QString::fromUtf8(data.mid(1, data.size() - 2));
            const QStringList reasons = schema.check(answer);
            EXPECT_EQ(reasons.isEmpty(), c.value(QStringLiteral("valid")).toBool())
                << GetParam() << ": " << description.toStdString() << " / "
                << c.value(QStringLiteral("description")).toString().toStdString() << ": "
                << reasons.join(QStringLiteral("; ")).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Draft7, SuiteFileTest,
                         ::testing::Values("type.json", "required.json", "properties.json", "additionalProperties.json",
                                           "enum.json", "const.json", "items.json", "anyOf.json", "minimum.json",
                                           "maxLength.json", "pattern.json", "ref.json"),
                         [](const auto &info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so the name is cut at the dot: "anyOf.json" becomes "anyOf".
                             // An entry without a dot would make resize throw, as find would
                             // return npos.
                             std::string name = info.param;
                             name.resize(name.find('.'));
                             return name;
                         });

// The first reasons read as JSON pointers with what is wrong there.
TEST(AnswerSchemaTest, Check_GivesTheFirstReasonsAtTheirPlace)
{
    // "city" is required but has no entry under properties, so a value of any type satisfies it;
    // "temp" must be both present and a number.
    const AnswerSchema schema = AnswerSchema::parse(QStringLiteral(
        R"({"type": "object", "properties": {"days": {"type": "array", "items": {"type": "object",
            "properties": {"temp": {"type": "number"}}, "required": ["temp"]}}}, "required": ["days", "city"]})"));
    const struct
    {
        const char *answer;
        // Compared as a prefix of the first reason, so "/days/0/temp: " fixes the place and leaves
        // the wording after it open. Array positions count from 0: the empty second element is
        // reported under /days/1.
        const char *reason;
    } cases[] = {
        {R"({"days": []})", "/city: required"},
        {R"({"city": "x", "days": [{"temp": 1}, {}]})", "/days/1/temp: required"},
        {R"({"city": "x", "days": [{"temp": "hot"}]})", "/days/0/temp: "},
        {R"({"city": "x", "days": []} trailing)", "not JSON"},
        {"", "not JSON"},
    };
    for (const auto &c : cases) {
        const QStringList reasons = schema.check(QString::fromUtf8(c.answer));
        // Must stop the test here, since first() on an empty list is not allowed.
        ASSERT_FALSE(reasons.isEmpty()) << c.answer;
        EXPECT_TRUE(reasons.first().startsWith(QString::fromUtf8(c.reason))) << reasons.join(u';').toStdString();
    }
    // White space around the document is accepted, unlike the trailing word in the fourth case.
    EXPECT_TRUE(schema.check(QStringLiteral(" {\"city\": \"x\", \"days\": [{\"temp\": 2}]}\n")).isEmpty());
}

// Each false case breaks one condition of the accepted first one: no additionalProperties, a
// property "b" left out of required, and an inner object that neither closes nor requires its "b"
// although the outer one does both.
TEST(AnswerSchemaTest, Strict_OnlyWhenEveryObjectClosesAndRequiresItsProperties)
{
    const struct
    {
        const char *schema;
        bool strict;
    } cases[] = {
        {R"({"type": "object", "properties": {"a": {"type": "string"}}, "required": ["a"], "additionalProperties": false})",
         true},
        {R"({"type": "object", "properties": {"a": {"type": "string"}}, "required": ["a"]})", false},
        {R"({"type": "object", "properties": {"a": {"type": "string"}, "b": {}}, "required": ["a"],
             "additionalProperties": false})",
         false},
        {R"({"type": "object", "properties": {"a": {"type": "object", "properties": {"b": {"type": "number"}}}},
             "required": ["a"], "additionalProperties": false})",
         false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AnswerSchema::parse(QString::fromUtf8(c.schema)).strict(), c.strict) << c.schema;
    }
}

TEST(AnswerSchemaTest, StructuredAnswerText_PrettyForJsonFilesCompactOtherwise)
{
    // Both types are allowed so that one schema can yield an object and a bare string for the
    // formatting checks.
    const AnswerSchema schema = AnswerSchema::parse(QStringLiteral(R"({"type": ["object", "string"]})"));
    QJsonValue value;
    ASSERT_TRUE(schema.check(QStringLiteral(R"({"a": [1, {"b": "x\ny"}]})"), &value).isEmpty());
    // The extension is matched without regard to case. A .json file gets two-space indentation and
    // a final line break; for another extension the same value becomes one line without one.
    EXPECT_EQ(structuredAnswerText(value, QStringLiteral("/o/out.JSON")),
              QStringLiteral("{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x\\ny\"\n    }\n  ]\n}\n"));
    EXPECT_EQ(structuredAnswerText(value, QStringLiteral("/o/out.txt")), QStringLiteral(R"({"a":[1,{"b":"x\ny"}]})"));
    ASSERT_TRUE(schema.check(QStringLiteral(R"("just text")"), &value).isEmpty());
    // A bare string keeps its JSON quotes and gets no final line break, even for a .json file.
    EXPECT_EQ(structuredAnswerText(value, QStringLiteral("/o/out.json")), QStringLiteral(R"("just text")"));
}

} // namespace

// What separates the two kinds is whether following a reference moves deeper into the answer. "a"
// to "b" to "a" stays at the same value for good, while "child" pointing to "#" goes down one
// property per round and so ends with the answer's own depth.
TEST(AnswerSchemaTest, ReferencesThatLeadBackToThemselves_AreRefusedAndRecursionThroughASchemaIsNot)
{
    // valijson follows a loop of bare references until the stack runs out: the program ended with SIGSEGV.
    const struct
    {
        const char *schema;
        bool loops;
    } cases[] = {
        {R"({"$ref": "#"})", true},
        {R"({"$ref": "#", "type": "object"})", true},
        {R"({"definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"$ref": "#/definitions/a"}},
             "$ref": "#/definitions/a"})", true},
        {R"({"type": "object", "properties": {"x": {"$ref": "#/properties/x"}}})", true},
        {R"({"type": "object", "properties": {"child": {"$ref": "#"}}})", false},
        {R"({"$defs": {"node": {"type": "object", "properties": {"next": {"$ref": "#/$defs/node"}}}},
             "$ref": "#/$defs/node"})", false},
        {R"({"$defs": {"a~b/c": {"type": "string"}}, "$ref": "#/$defs/a~0b~1c"})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.schema);
        if (c.loops) {
            try {
                (void)AnswerSchema::parse(QString::fromUtf8(c.schema));
                // Reached only when parse returned normally; a loop that is let through must count
                // as a failure.
                ADD_FAILURE() << "accepted";
            } catch (const AppError &error) {
                EXPECT_TRUE(error.message().contains(QStringLiteral("lead back to themselves")))
                    << error.message().toStdString();
            }
        } else {
            // The last schema also checks pointer escapes: "~0" stands for "~" and "~1" for "/",
            // so "a~0b~1c" finds the key "a~b/c".
            EXPECT_NO_THROW((void)AnswerSchema::parse(QString::fromUtf8(c.schema)));
        }
    }
}
