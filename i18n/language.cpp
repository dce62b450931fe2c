#include "i18n/language.h"

#include "base/error.h"
#include "platform/ansicodepage.h"
#include "platform/uilanguage.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// A key with values, recognised in a composed message by its fixed parts.
struct MessagePattern
{
    QRegularExpression pattern;
    QStringList placeholders; // in the order they stand in the key
    QString translation;
    qsizetype fixedLength = 0;
};

struct LanguageState
{
    QString LanguagesFolder;
    QStringList LanguageFiles;
    QString CurrentLanguage;
    QString LanguageFilePath;
    QStringList LanguageLines;
    QList<MessagePattern> patterns; // the keys with values, the most specific first
};

LanguageState &state()
{
    static LanguageState s;
    return s;
}

const QLatin1StringView FileSuffix{".lang.txt"};

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < size) {
        lines.append(text.mid(start));
    }
    return lines;
}

// A byte-order mark names the encoding; without one the text is in the ANSI code page.
QString decodeTextFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes.mid(3));
    }
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        const QByteArray mark = encoding == QStringConverter::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        if (bytes.startsWith(mark)) {
            QStringDecoder decoder(encoding);
            return decoder(bytes.mid(2));
        }
    }
    return decodeAnsi(bytes);
}

// The file name that the language table gives for the user's language; empty when there is none.
QString tableEntryFor(const QString &tablePath, quint16 userLanguageId)
{
    QFile table(tablePath);
    if (!table.open(QIODevice::ReadOnly)) {
        return {}; // an unreadable table counts as empty
    }
    const QString id = QString::number(userLanguageId);
    for (const QString &line : splitLines(decodeTextFile(table.readAll()))) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0) {
            continue;
        }
        if (line.left(comma).trimmed() == id) {
            return line.mid(comma + 1).trimmed();
        }
    }
    return {};
}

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
        if (translation.isEmpty() || seen.contains(key)) {
            continue;
        }
        seen.append(key);
        MessagePattern entry;
        QString expression = QStringLiteral("^");
        qsizetype at = 0;
        QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(key);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString fixed = key.mid(at, match.capturedStart() - at);
            expression += QRegularExpression::escape(fixed) + QStringLiteral("(.*?)");
            entry.fixedLength += fixed.size();
            entry.placeholders.append(match.captured());
            at = match.capturedEnd();
        }
        if (entry.placeholders.isEmpty()) {
            continue;
        }
        entry.fixedLength += key.size() - at;
        expression += QRegularExpression::escape(key.mid(at)) + QLatin1Char('$');
        entry.pattern.setPattern(expression);
        entry.pattern.setPatternOptions(QRegularExpression::DotMatchesEverythingOption);
        entry.translation = translation;
        if (entry.fixedLength > 0) {
            patterns.append(entry);
        }
    }
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const MessagePattern &a, const MessagePattern &b) { return a.fixedLength > b.fixedLength; });
    return patterns;
}

QString translateMessageLine(const QString &line, int depth)
{
    const LanguageState &s = state();
    if (line.trimmed().isEmpty()) {
        return line;
    }
    const QString whole = lookUp(line, s.LanguageLines, true);
    if (whole != line || depth > 3) {
        return whole;
    }
    for (const MessagePattern &entry : s.patterns) {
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
    return result + map(text.mid(at));
}

} // namespace

QString LanguageNameOf(const QString &fileName)
{
    const qsizetype at = fileName.indexOf(FileSuffix);
    return at < 0 ? QString() : fileName.left(at);
}

QStringList ReadLanguageLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    return splitLines(QString::fromUtf8(bytes));
}

void LoadLanguage(const QString &preferredFileName, const QString &programFolder)
{
    LoadLanguageFor(preferredFileName, programFolder, userUiLanguage());
}

void LoadLanguageFor(const QString &preferredFileName, const QString &programFolder, quint16 userLanguageId)
{
    LanguageState &s = state();
    s = LanguageState{};
    s.LanguagesFolder = QDir(programFolder).filePath(QStringLiteral("Languages"));
    if (!QFileInfo(s.LanguagesFolder).isDir()) {
        return;
    }
    // The names are matched here rather than by a name filter, which would compile a regular
    // expression at every start of the program.
    const QDir folder(s.LanguagesFolder);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        if (name.endsWith(QLatin1StringView("lang.txt"), Qt::CaseInsensitive)) {
            s.LanguageFiles.append(name);
        }
    }

    // Only a name among the folder's own language files is taken, so a stored preference can neither
    // reach outside the folder nor keep a language whose file is gone; otherwise the table decides.
    QString chosen = s.LanguageFiles.contains(preferredFileName) ? preferredFileName : QString();
    // English is the program's own language: picked in the language window without a file of its own,
    // it means no translation rather than the table's choice.
    if (chosen.isEmpty() && preferredFileName.compare(QStringLiteral("English.lang.txt"), Qt::CaseInsensitive) == 0) {
        return;
    }
    const QString tablePath = s.LanguagesFolder + QStringLiteral("/LanguageCodes.csv");
    if (chosen.isEmpty() && QFileInfo::exists(tablePath)) {
        const QString wanted = tableEntryFor(tablePath, userLanguageId).toLower();
        for (const QString &name : std::as_const(s.LanguageFiles)) {
            if (!wanted.isEmpty() && name.toLower() == wanted) {
                chosen = name;
                break;
            }
        }
    }
    const QString path = s.LanguagesFolder + QLatin1Char('/') + chosen;
    if (chosen.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    s.CurrentLanguage = LanguageNameOf(chosen);
    s.LanguageFilePath = path;
    s.LanguageLines = ReadLanguageLines(path);
    s.patterns = messagePatterns(s.LanguageLines);
}

QString Translate(const QString &source)
{
    const LanguageState &s = state();
    if (s.LanguageFilePath.isEmpty()) {
        return source;
    }
    return lookUp(source, s.LanguageLines, true);
}

QString FindTranslation(const QString &source, const QStringList &lines)
{
    return lookUp(source, lines, false);
}

QString TrLines(const char *english)
{
    return TranslateLines(QString::fromUtf8(english));
}

QString TranslateLines(const QString &text)
{
    if (state().LanguageFilePath.isEmpty()) {
        return text;
    }
    return mapLines(text, [](const QString &line) { return line.isEmpty() ? line : Translate(line); });
}

QString TranslateMessage(const QString &message)
{
    if (state().LanguageFilePath.isEmpty()) {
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
    found.sort();
    return found;
}

const QString &LanguagesFolder()
{
    return state().LanguagesFolder;
}

const QStringList &LanguageFiles()
{
    return state().LanguageFiles;
}

const QString &CurrentLanguage()
{
    return state().CurrentLanguage;
}

const QString &LanguageFilePath()
{
    return state().LanguageFilePath;
}
