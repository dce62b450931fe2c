/*
 * Keeps one process-wide translation, built from "{key}translation" lines into an exact-match
 * table and a list of patterns for keys with placeholders. Setting the translation rebuilds both;
 * until then, or when it is set inactive, texts come back in English. Plain lookups use only the
 * table. Finished messages are split into lines, and each line is tried against the table first
 * and then the patterns, with the values found inside it translated the same way.
 */
#include "base/translation.h"

#include <algorithm>
#include <QHash>
#include <QRegularExpression>

namespace {

// A key with values, recognised in a composed message by its fixed parts.
struct MessagePattern
{
    QRegularExpression pattern;
    QStringList placeholders; // in the order they stand in the key
    QString translation;
    qsizetype fixedLength = 0;
    // The fixed text before the first value and after the last: a line without them cannot match,
    // which spares most lines the regular expression.
    QString head;
    QString tail;
};

struct ActiveTranslation
{
    bool active = false;
    QStringList lines;
    QHash<QString, QString> table;  // each key's translation, as the first line with the key gives it
    QList<MessagePattern> patterns; // the keys with values, the most specific first
};

ActiveTranslation &activeTranslation()
{
    static ActiveTranslation s;
    return s;
}

// Scans the lines in order and takes the first that starts with the key in braces: for the source
// "Open", the line "{Open}Abrir" gives "Abrir". Without such a line the source comes back.
QString lookUp(const QString &source, const QStringList &lines, bool emptyGivesSource)
{
    const QString key = QLatin1Char('{') + source + QLatin1Char('}');
    for (const QString &line : lines) {
        if (line.startsWith(key)) {
            const QString translation = line.mid(line.indexOf(QLatin1Char('}')) + 1);
            return translation.isEmpty() && emptyGivesSource ? source : translation;
        }
    }
    return source;
}

// Up to two digits are taken greedily, so "%12" is one placeholder and not "%1" followed by a 2.
const QRegularExpression &placeholderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("%(\\d{1,2}|s|d)"));
    return pattern;
}

// The keys with values of the active file, so that a message made from one can be recognised.
QList<MessagePattern> messagePatterns(const QStringList &lines)
{
    QList<MessagePattern> patterns;
    QStringList seen;
    for (const QString &line : lines) {
        const qsizetype close = line.indexOf(QLatin1Char('}'));
        if (!line.startsWith(QLatin1Char('{')) || close < 0) {
            continue;
        }
        const QString key = line.mid(1, close - 1);
        const QString translation = line.mid(close + 1);
        // An untranslated key is not marked as seen, so a later line with the same key can still
        // supply the pattern.
        if (translation.isEmpty() || seen.contains(key)) {
            continue;
        }
        seen.append(key);
        MessagePattern entry;
        QString expression = QStringLiteral("^");
        qsizetype at = 0;
        // Turns each placeholder into a lazy group and escapes the text between. "Cannot open %1:
        // %2" matches like ^Cannot open (.*?): (.*?)$, with the head "Cannot open ", an empty tail
        // and a fixed length of 12 + 2 = 14.
        QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(key);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString fixed = key.mid(at, match.capturedStart() - at);
            if (entry.placeholders.isEmpty()) {
                entry.head = fixed;
            }
            expression += QRegularExpression::escape(fixed) + QStringLiteral("(.*?)");
            entry.fixedLength += fixed.size();
            entry.placeholders.append(match.captured());
            at = match.capturedEnd();
        }
        if (entry.placeholders.isEmpty()) {
            continue;
        }
        entry.fixedLength += key.size() - at;
        entry.tail = key.mid(at);
        expression += QRegularExpression::escape(key.mid(at)) + QLatin1Char('$');
        entry.pattern.setPattern(expression);
        entry.pattern.setPatternOptions(QRegularExpression::DotMatchesEverythingOption);
        entry.translation = translation;
        // A key made of placeholders alone, such as "%1", would match every line and is dropped.
        if (entry.fixedLength > 0) {
            patterns.append(entry);
        }
    }
    // With more fixed text first, "Cannot open %1: %2" (14) is tried before "%1: %2" (2), which
    // would match the same line. Equal lengths keep the order of the file.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const MessagePattern &a, const MessagePattern &b) { return a.fixedLength > b.fixedLength; });
    return patterns;
}

QString translateMessageLine(const QString &line, int depth)
{
    const ActiveTranslation &s = activeTranslation();
    if (line.trimmed().isEmpty()) {
        return line;
    }
    QString whole = s.table.value(line, line);
    // Patterns are tried at depths 0 to 3; a value at depth 4 gets only the table lookup, which
    // bounds the recursion. A key whose translation equals itself counts as not found here and
    // goes on to the patterns.
    if (whole != line || depth > 3) {
        return whole;
    }
    for (const MessagePattern &entry : s.patterns) {
        if (!line.startsWith(entry.head) || !line.endsWith(entry.tail)) {
            continue;
        }
        const QRegularExpressionMatch match = entry.pattern.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        // Placeholders are filled in one pass, so a value that itself holds "%2" stays as it is.
        QString result;
        qsizetype at = 0;
        QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(entry.translation);
        while (it.hasNext()) {
            const QRegularExpressionMatch slot = it.next();
            result += entry.translation.mid(at, slot.capturedStart() - at);
            // The name's place in the key picks the capture, counted from 1, so a translation may
            // reorder values: for "Cannot open %1: %2", a "%2" has index 1 and takes capture 2. A
            // placeholder the key lacks stays as written.
            const qsizetype index = entry.placeholders.indexOf(slot.captured());
            result += index < 0 ? slot.captured() : translateMessageLine(match.captured(int(index) + 1), depth + 1);
            at = slot.capturedEnd();
        }
        return result + entry.translation.mid(at);
    }
    return line;
}

// Splits at line breaks, keeping each break as it was.
template <typename F> QString mapLines(const QString &text, F &&map)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QString result;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = breaks.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += map(text.mid(at, match.capturedStart() - at)) + match.captured();
        at = match.capturedEnd();
    }
    // The text after the last break, or the whole text when there is none.
    return result + map(text.mid(at));
}

} // namespace

void SetActiveTranslation(const QStringList &lines, bool active)
{
    ActiveTranslation &s = activeTranslation();
    s.active = active;
    s.lines = lines;
    s.table.clear();
    if (active) {
        for (const QString &line : lines) {
            const qsizetype close = line.indexOf(QLatin1Char('}'));
            if (line.startsWith(QLatin1Char('{')) && close > 0) {
                const QString key = line.mid(1, close - 1);
                // The first line with a key wins. An empty translation is stored as the key
                // itself, so a lookup shows the English text.
                if (!s.table.contains(key)) {
                    const QString translation = line.mid(close + 1);
                    s.table.insert(key, translation.isEmpty() ? key : translation);
                }
            }
        }
    }
    s.patterns = active ? messagePatterns(lines) : QList<MessagePattern>{};
}

QString Translate(const QString &source)
{
    const ActiveTranslation &s = activeTranslation();
    if (!s.active) {
        return source;
    }
    return s.table.value(source, source);
}

// Searches the given lines and not the active table, so it works whatever language is set.
QString FindTranslation(const QString &source, const QStringList &lines)
{
    return lookUp(source, lines, false);
}

QString TrIn(const char *contextAndEnglish)
{
    const QString key = QString::fromUtf8(contextAndEnglish);
    const QString shown = Translate(key);
    // An unchanged key means there was no translation. "noun|Run" then shows "Run", and a key
    // without a bar is shown whole.
    if (shown != key) {
        return shown;
    }
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    return bar < 0 ? key : key.mid(bar + 1);
}

QString TrLines(const char *english)
{
    return TranslateLines(QString::fromUtf8(english));
}

QString TranslateLines(const QString &text)
{
    if (!activeTranslation().active) {
        return text;
    }
    // Each line is looked up only as a whole key, without the patterns that TranslateMessage also
    // tries.
    return mapLines(text, [](const QString &line) { return line.isEmpty() ? line : Translate(line); });
}

QString TranslateMessage(const QString &message)
{
    if (!activeTranslation().active) {
        return message;
    }
    return mapLines(message, [](const QString &line) { return translateMessageLine(line, 0); });
}

QStringList PlaceholdersOf(const QString &text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        found.append(it.next().captured());
    }
    // Sorted so that two texts can be compared whatever their word order; repeats are kept, so "%2
    // of %1, %1" gives "%1", "%1", "%2".
    found.sort();
    return found;
}
