#include "i18n/language.h"

#include "base/error.h"
#include "platform/ansicodepage.h"
#include "platform/uilanguage.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

struct LanguageState
{
    QString LanguagesFolder;
    QStringList LanguageFiles;
    QString CurrentLanguage;
    QString LanguageFilePath;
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
    SetActiveTranslation({}, false);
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
    // Active from here on: a file that cannot be read leaves every text English.
    SetActiveTranslation({}, true);
    SetActiveTranslation(ReadLanguageLines(path), true);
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
