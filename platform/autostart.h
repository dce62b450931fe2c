// Starting with the user's session: an XDG autostart entry "<AppTitle>.desktop" whose Exec line is
// the entry's value, the quoted program path followed by " /auto".
#pragma once

#include <QString>

class Autostart
{
public:
    // configHome empty: $XDG_CONFIG_HOME, or ~/.config when that is not set.
    explicit Autostart(QString appTitle, QString configHome = {});

    QString value() const;              // empty when the entry is missing or empty
    void write(const QString &value);   // throws AppError when the entry cannot be written
    void remove();                      // a missing entry is not an error
    QString entryPath() const;

    static QString valueFor(const QString &programFile); // "\"<path>\" /auto"

private:
    QString m_appTitle;
    QString m_configHome;
};
