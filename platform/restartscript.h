// Starting the program again once this instance has ended: a small script in the data folder waits
// a moment, so that the new instance does not meet the old one still closing, and then starts the
// program file.
#pragma once

#include <QString>
#include <QStringList>

struct RestartCommand
{
    QString program;
    QStringList arguments;
};

// Writes the script into dataFolder (which ends with a separator) and answers the command that runs
// it detached. Throws AppError when the script cannot be written.
RestartCommand writeRestartScript(const QString &dataFolder, const QString &programFile);
