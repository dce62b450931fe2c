// settings.ini as an in-memory image that is written back whole at every change.
#include "config/settings.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "base/regularfile.h"
#include "config/datafile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QFile>
#include <QStandardPaths>
#include <QStringConverter>

namespace {

const QString SettingsSection = QStringLiteral("Settings");
const QString On = QStringLiteral("ON");
const QString Off = QStringLiteral("OFF");

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    QByteArray bytes;
    QString reason;
    switch (readRegularFile(m_path, &bytes, &reason)) {
    case FileRead::Missing:
        return;
    case FileRead::NotRegular:
    case FileRead::Failed:
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(m_path, reason));
    case FileRead::Read:
        break;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw AppError(QStringLiteral("Cannot read %1: the file is not UTF-8 text").arg(m_path));
    }

    m_lines = text.split(QLatin1Char('\n'));
    if (!m_lines.isEmpty() && m_lines.last().isEmpty()) {
        m_lines.removeLast(); // the break that ends the last line
    }
    Section *current = nullptr;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QString &line = m_lines[i];
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // A section named twice is one section; its keys continue where it is named again.
            current = &m_sections[folded(trimmed.mid(1, trimmed.size() - 2).trimmed())];
            current->lastLine = i;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!current || equals < 0) {
            continue; // text outside a section or without "=" carries no setting
        }
        current->entries[folded(line.left(equals).trimmed())] = Entry{line.mid(equals + 1), i};
        current->lastLine = i;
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
    const auto s = m_sections.constFind(folded(section));
    if (s == m_sections.constEnd()) {
        return defaultValue;
    }
    const auto entry = s->entries.constFind(folded(key));
    return entry == s->entries.constEnd() ? defaultValue : entry->value;
}

void IniFile::shiftLines(qsizetype line)
{
    for (Section &section : m_sections) {
        if (section.lastLine >= line) {
            ++section.lastLine;
        }
        for (Entry &entry : section.entries) {
            if (entry.line >= line) {
                ++entry.line;
            }
        }
    }
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &rawValue)
{
    // A value is one line of the file: a line break inside it (a model name may hold one) would cut
    // the value short and could even add a key of its own, so it is stored with blanks instead.
    QString value = rawValue;
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString sectionName = folded(section);
    if (!m_sections.contains(sectionName)) {
        if (!m_lines.isEmpty()) {
            m_lines.append(QString());
        }
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_sections[sectionName].lastLine = m_lines.size() - 1;
    }
    Section &target = m_sections[sectionName];
    const QString keyName = folded(key);
    const auto found = target.entries.find(keyName);
    if (found != target.entries.end()) {
        // The key keeps its own spelling and the blanks around it.
        QString &line = m_lines[found->line];
        line = line.left(line.indexOf(QLatin1Char('=')) + 1) + value;
        found->value = value;
        return;
    }
    const qsizetype at = target.lastLine + 1;
    shiftLines(at);
    m_lines.insert(at, key + QLatin1Char('=') + value);
    target.entries.insert(keyName, Entry{value, at});
    target.lastLine = at;
}

void IniFile::UpdateFile()
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : std::as_const(m_lines)) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    QString reason;
    if (!writeFileAtomically(m_path, bytes, {}, &reason)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(m_path, reason));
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

bool Settings::writeServiceErrors() const
{
    return read(SettingsKey::WriteServiceErrors, On) != Off;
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

QString Settings::onSuccessCommand() const
{
    return read(SettingsKey::OnSuccessCommand, {});
}

SmtpSettings Settings::smtp() const
{
    return {read(SettingsKey::SmtpUrl, {}).trimmed(), read(SettingsKey::SmtpUser, {}).trimmed(),
            read(SettingsKey::SmtpPassword, {}).trimmed(), read(SettingsKey::SmtpFrom, {}).trimmed()};
}

int Settings::pauseAfterFailures() const
{
    return numberOr(read(SettingsKey::PauseAfterFailures, {}), 0, 0, std::numeric_limits<int>::max());
}

HistoryLimits Settings::historyLimits() const
{
    HistoryLimits limits;
    limits.keepText = read(SettingsKey::KeepHistory, {}).trimmed().toUpper() != QLatin1StringView("OFF");
    limits.days = numberOr(read(SettingsKey::HistoryDays, {}), 0, 0, std::numeric_limits<int>::max());
    limits.maxMB = numberOr(read(SettingsKey::HistoryMaxMB, {}), 0, 0, std::numeric_limits<int>::max());
    return limits;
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

double budgetOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && value > 0 && std::isfinite(value) ? value : 0;
}

double Settings::budgetPerDay() const
{
    return budgetOf(read(SettingsKey::BudgetPerDay, {}));
}

double Settings::budgetPerMonth() const
{
    return budgetOf(read(SettingsKey::BudgetPerMonth, {}));
}
