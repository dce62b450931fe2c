// Starting the program again once this instance has ended: a small script in the data folder waits
// until this instance's process is gone (30 seconds at most), so that the new instance never runs
// beside the old one still closing, and then starts the program file.
#pragma once

#include <QString>
#include <QStringList>

struct RestartCommand
{
    QString program;
    QStringList arguments;
};

// Writes the script into dataFolder (which ends with a separator) and answers the command that runs
// it detached; it waits for the process oldProcess (by default this one). Throws AppError when the
// script cannot be written.
RestartCommand writeRestartScript(const QString &dataFolder, const QString &programFile, qint64 oldProcess = 0);
