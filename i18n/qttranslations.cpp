/*
 * Finds the active language's locale by looking up its file name in LanguageCodes.csv, then loads
 * and installs Qt's qtbase translation for it. LoadLanguage must have run first, since it sets the
 * path and folder read here.
 */
#include "i18n/qttranslations.h"

#include "i18n/language.h"
#include "platform/uilanguage.h"

#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QString activeLanguageLocale()
{
    if (LanguageFilePath().isEmpty()) {
        return {};
    }
    const QString fileName = QFileInfo(LanguageFilePath()).fileName();
    QFile table(QDir(LanguagesFolder()).filePath(QStringLiteral("LanguageCodes.csv")));
    if (!table.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Lines of "identifier,file name"; the first line naming the file gives its main locale.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 2 && QString::fromUtf8(fields.at(1)).compare(fileName, Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const uint id = fields.at(0).toUInt(&ok);
            // Checked before narrowing: 66567 would otherwise wrap to 1031. A line that fails is
            // passed over and the search goes on.
            if (ok && id <= 0xFFFF) {
                return localeForLangId(quint16(id));
            }
        }
    }
    return {};
}

bool installQtTranslations(const QString &folder)
{
    // One translator for the whole process, kept until it ends.
    static QTranslator *installed = nullptr;
    // Removed before anything below can fail, so a language without a Qt translation does not keep
    // the previous one's texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QString locale = activeLanguageLocale();
    if (locale.isEmpty()) {
        return false;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    if (!translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
        return false;
    }
    // Ownership passes to the static pointer only after a successful load; until then the
    // unique_ptr frees the translator.
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}
