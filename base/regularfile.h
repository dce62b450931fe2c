// Reading a file of the program's own only when it is a regular file: a FIFO, a socket or a device in
// its place is refused at once, never opened in a way that waits for a writer or reads without end.
#pragma once

#include <QByteArray>
#include <QString>

enum class FileRead
{
    Read,       // the bytes are in *bytes
    Missing,    // no such file
    NotRegular, // something other than a regular file (a folder included); nothing was read
    Failed      // it could not be opened or read; the system's reason is in *error
};

// Follows a symbolic link (reading through one changes nothing); *error gets the reason without the
// path for NotRegular and Failed.
FileRead readRegularFile(const QString &path, QByteArray *bytes, QString *error);

// Whether path names something that exists and is neither a regular file nor a folder (a FIFO, a
// socket, a device), after following links: a file the program would wait on or read without end.
bool isSpecialFile(const QString &path);
