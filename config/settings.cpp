// settings.ini as an in-memory image that is written back whole at every change.
#include "config/settings.h"

#include "config/datafile.h"
#include "config/error.h"

#include <algorithm>
#include <limits>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringConverter>

namespace {

const QString SettingsSection = QStringLiteral("Settings");
const QString On = QStringLiteral("ON");
const QString Off = QStringLiteral("OFF");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString()));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw AppError(QStringLiteral("Cannot read %1: the file is not UTF-8 text").arg(m_path));
    }

    Section *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            current = nullptr;
            for (Section &section : m_sections) {
                if (sameName(section.name, name)) {
                    current = &section;
                }
            }
            if (!current) {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!current || equals < 0) {
            continue; // text outside a section or without "=" carries no setting
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1);
        bool replaced = false;
        for (Entry &entry : current->entries) {
            if (sameName(entry.key, key)) {
                entry.value = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            current->entries.append(Entry{key, value});
        }
    }
}

IniFile IniFile::emptyAt(QString path)
{
    IniFile ini;
    ini.m_path = std::move(path);
    return ini;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    for (const Section &s : m_sections) {
        if (!sameName(s.name, section)) {
            continue;
        }
        for (const Entry &entry : s.entries) {
            if (sameName(entry.key, key)) {
                return entry.value;
            }
        }
    }
    return defaultValue;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &rawValue)
{
    // A value is one line of the file: a line break inside it (a model name may hold one) would cut
    // the value short and could even add a key of its own, so it is stored with blanks instead.
    QString value = rawValue;
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section *target = nullptr;
    for (Section &s : m_sections) {
        if (sameName(s.name, section)) {
            target = &s;
            break;
        }
    }
    if (!target) {
        m_sections.append(Section{section, {}});
        target = &m_sections.last();
    }
    for (Entry &entry : target->entries) {
        if (sameName(entry.key, key)) {
            entry.value = value;
            return;
        }
    }
    target->entries.append(Entry{key, value});
}

void IniFile::UpdateFile()
{
    QString text;
    for (const Section &section : m_sections) {
        if (!text.isEmpty()) {
            text += QStringLiteral("\r\n");
        }
        text += QLatin1Char('[') + section.name + QStringLiteral("]\r\n");
        for (const Entry &entry : section.entries) {
            text += entry.key + QLatin1Char('=') + entry.value + QStringLiteral("\r\n");
        }
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
    }
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    if (!file.commit()) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
    }
}

namespace {

// A settings file that cannot be read (not UTF-8, say) is kept as "settings.ini.unreadable" beside
// it, as the other data files are, and then removed so that every key takes its default. When no
// copy can be made (settings.ini is a folder, or cannot be opened at all), nothing is removed and the
// settings live in memory only.
IniFile bind(const QString &iniPath)
{
    try {
        return IniFile(iniPath);
    } catch (const AppError &) {
        try {
            datafile::preserve(iniPath);
        } catch (const AppError &) {
            return IniFile::emptyAt(iniPath);
        }
        QFile::remove(iniPath);
    }
    try {
        return IniFile(iniPath);
    } catch (const AppError &) {
        return IniFile::emptyAt(iniPath);
    }
}

} // namespace

Settings::Settings(const QString &iniPath) : m_ini(bind(iniPath)) {}

QString Settings::read(const QString &key, const QString &defaultValue) const
{
    return m_ini.ReadString(SettingsSection, key, defaultValue);
}

void Settings::write(const QString &key, const QString &value)
{
    m_ini.WriteString(SettingsSection, key, value);
    try {
        m_ini.UpdateFile();
    } catch (const AppError &) {
        // The output box writes at every keystroke: one report until a write succeeds again.
        if (m_writeFailed) {
            return;
        }
        m_writeFailed = true;
        throw;
    }
    m_writeFailed = false;
}

void Settings::writeSwitch(const QString &key, bool on)
{
    write(key, on ? On : Off);
}

bool Settings::showErrors() const
{
    return read(SettingsKey::ShowErrors, On) != Off;
}

bool Settings::convertAudioFiles() const
{
    return read(SettingsKey::ConvertAudioFiles, On) != Off;
}

bool Settings::minimizeToSystemTray() const
{
    return read(SettingsKey::MinimizeToSystemTray, Off) != Off;
}

bool Settings::minimizeStartup() const
{
    return read(SettingsKey::MinimizeStartup, Off) == On;
}

namespace {

int numberOr(const QString &text, int fallback, int lowest, int highest)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok ? std::clamp(number, lowest, highest) : fallback;
}

} // namespace

int Settings::retries() const
{
    return numberOr(read(SettingsKey::Retries, {}), DefaultRetries, 0, MaxRetries);
}

QString Settings::onFailureCommand() const
{
    return read(SettingsKey::OnFailureCommand, {});
}

int Settings::pauseAfterFailures() const
{
    return numberOr(read(SettingsKey::PauseAfterFailures, {}), 0, 0, std::numeric_limits<int>::max());
}

QString Settings::lastModel() const
{
    return read(SettingsKey::LastModel, QString());
}

QString Settings::outputFile() const
{
    return read(SettingsKey::OutputFile,
                QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/result.txt"));
}
