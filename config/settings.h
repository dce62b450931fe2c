// settings.ini: one section "Settings" of plain values, UTF-8 with a byte-order mark, written to
// disk at every change.
#pragma once

#include "config/historylimits.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An in-memory INI image: section and key names match without regard to case, values exactly. The
// file's own lines are kept as they are, so a rewrite changes only the lines of the keys written and
// keeps comments, other sections and anything else the program does not own. Lookups are by hash,
// so a file of many sections opens in linear time.
class IniFile
{
public:
    // Throws AppError when the file exists but cannot be read as UTF-8 text.
    explicit IniFile(QString path);
    // An empty image bound to the path without reading the file, which the first write replaces.
    static IniFile emptyAt(QString path);

    const QString &path() const { return m_path; }
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Line breaks in the value are stored as blanks: a value is one line of the file.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void UpdateFile(); // atomically rewrites the whole file; throws AppError on failure

private:
    IniFile() = default;

    struct Entry
    {
        QString value;
        qsizetype line = -1; // the file line that holds the key
    };
    struct Section
    {
        QHash<QString, Entry> entries; // by case-folded key
        qsizetype lastLine = -1;       // where a new key of the section goes after
    };
    // Moves every line index at or after line one down, for a line inserted there.
    void shiftLines(qsizetype line);

    QString m_path;
    QStringList m_lines;
    QHash<QString, Section> m_sections; // by case-folded name
};

// The mail server of "mailto:" delivery targets: "smtp://host:587" (STARTTLS required unless the host
// is loopback) or "smtps://host:465", the login, the password as a reference ("env:NAME", "keyring:")
// or as written, and the sender's address.
struct SmtpSettings
{
    QString url;
    QString user;
    QString password;
    QString from;
};

// The settings file's name in a data folder, and its path in dataFolder (which ends with a separator).
inline const QString SettingsFileName = QStringLiteral("settings.ini");
inline QString settingsPath(const QString &dataFolder)
{
    return dataFolder + SettingsFileName;
}

// The program's settings with their defaults and value rules.
class Settings
{
public:
    // Binds to the file. A file that cannot be read is kept as "settings.ini.unreadable" (never
    // overwriting an earlier copy) and removed, and the settings start from defaults.
    explicit Settings(const QString &iniPath);

    QString read(const QString &key, const QString &defaultValue) const;
    // Sets the value and flushes the file at once. The value is kept in memory even when the file
    // cannot be written; that failure throws AppError once, and later ones stay silent until a
    // write succeeds again.
    void write(const QString &key, const QString &value);
    void writeSwitch(const QString &key, bool on); // "ON" / "OFF"

    // Start-up values of the four menu switches, with each key's own exactness rule.
    bool showErrors() const;           // only "OFF" clears it
    bool convertAudioFiles() const;    // only "OFF" clears it
    bool minimizeToSystemTray() const; // anything but "OFF" sets it; default "OFF"
    bool minimizeStartup() const;      // only "ON" sets it
    // Whether a service's error answer is written into the output file like an answer (otherwise beside
    // it, as NAME.error.txt); only "OFF" clears it.
    bool writeServiceErrors() const;

    // How unattended runs recover and report: attempts after a failure that may pass (0 to 10,
    // default 2), the command run after a run failed for the last time, and the failures in a row
    // after which a task is paused (0: never). A value that is no number gives the default.
    int retries() const;
    QString onFailureCommand() const;
    // The command run after a run finished (its answer written), like the failure command.
    QString onSuccessCommand() const;
    // The mail server that "mailto:" targets go through.
    SmtpSettings smtp() const;
    int pauseAfterFailures() const;
    // The most the runs of a day and of a calendar month may cost, in the models' currency (0: no limit;
    // a value that is no number, or a negative one, is none).
    double budgetPerDay() const;
    double budgetPerMonth() const;

    // How much of the answer history is kept: KeepHistory (only "OFF" keeps no texts), HistoryDays
    // and HistoryMaxMB (0 or no number: no bound).
    HistoryLimits historyLimits() const;
    QString lastModel() const;
    QString outputFile() const; // default: the desktop folder + "/result.txt"

    const QString &path() const { return m_ini.path(); }

private:
    IniFile m_ini;
    bool m_writeFailed = false;
};

// A budget's value as settings.ini holds it: 0 (none) for a text that is no positive number.
double budgetOf(const QString &text);

inline constexpr int DefaultRetries = 2;
inline constexpr int MaxRetries = 10;

namespace SettingsKey {
inline const QString ShowErrors = QStringLiteral("ShowErrors");
inline const QString WriteServiceErrors = QStringLiteral("WriteServiceErrors");
inline const QString ConvertAudioFiles = QStringLiteral("ConvertAudioFiles");
inline const QString MinimizeToSystemTray = QStringLiteral("MinimizeToSystemTray");
inline const QString MinimizeStartup = QStringLiteral("MinimizeStartup");
inline const QString LastModel = QStringLiteral("LastModel");
inline const QString OutputFile = QStringLiteral("OutputFile");
inline const QString Retries = QStringLiteral("Retries");
inline const QString OnFailureCommand = QStringLiteral("OnFailureCommand");
inline const QString OnSuccessCommand = QStringLiteral("OnSuccessCommand");
inline const QString SmtpUrl = QStringLiteral("SmtpUrl");
inline const QString SmtpUser = QStringLiteral("SmtpUser");
inline const QString SmtpPassword = QStringLiteral("SmtpPassword");
inline const QString SmtpFrom = QStringLiteral("SmtpFrom");
inline const QString PauseAfterFailures = QStringLiteral("PauseAfterFailures");
inline const QString KeepHistory = QStringLiteral("KeepHistory");
inline const QString HistoryDays = QStringLiteral("HistoryDays");
inline const QString HistoryMaxMB = QStringLiteral("HistoryMaxMB");
inline const QString BudgetPerDay = QStringLiteral("BudgetPerDay");
inline const QString BudgetPerMonth = QStringLiteral("BudgetPerMonth");
inline const QString WebAddress = QStringLiteral("WebAddress"); // serve's web view: [ADDRESS:]PORT; empty: none
inline const QString LanguageFile = QStringLiteral("LanguageFile"); // the language picked in the language window
inline const QString DefaultModel = QStringLiteral("DefaultModel"); // the model of "promptwright run" without --model
inline const QString WindowGeometry = QStringLiteral("WindowGeometry"); // the window's size and place (base64)
inline const QString ActiveTab = QStringLiteral("ActiveTab"); // the object name of the tab shown at close
} // namespace SettingsKey
