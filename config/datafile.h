// Reading and replacing the JSON data files (models.json, tasks.json) in one place: UTF-8 with a
// byte-order mark, always replaced whole and atomically, and a file that could not be loaded kept
// as a copy beside it before anything overwrites it.
#pragma once

#include "config/json.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

class DataFolderLock;

namespace datafile {

// What a data file on disk holds, as a store would find it on loading.
enum class FileState
{
    Missing,   // no such file
    Loadable,  // a list the store can load
    Unreadable // present, but not readable as the store's list
};

// The file's bytes; nullopt when it does not exist, cannot be read or is not a regular file (a FIFO
// in its place is refused without waiting on it; saving then refuses to replace it).
std::optional<QByteArray> read(const QString &path);

// The folder of a data file, with its separator.
QString folderOf(const QString &path);

// Takes the lock of the file's folder for one read-modify-write of the file, waiting a while for
// another holder. Throws AppError naming the file when the lock cannot be had.
std::unique_ptr<DataFolderLock> lockFolderOf(const QString &path);

// Copies the file to the first free name of "<name>.unreadable", "<name> (2).unreadable",
// "<name> (3).unreadable", ... beside it, readable by its owner only; an earlier copy is never
// overwritten. A file that is gone needs no copy. Throws AppError when the copy cannot be made, so
// that a file the user may still need is never replaced unseen.
void preserve(const QString &path);

// Writes the byte-order mark and the value in the data files' layout over the file, atomically, and
// returns the bytes written. ownerOnly: the file (new or old) becomes readable and writable by its
// owner alone. Throws AppError naming the file and the reason.
QByteArray write(const QString &path, const json::Value &value, bool ownerOnly);
// The same for a file's whole text already in that layout, the byte-order mark included.
void writeBytes(const QString &path, QByteArrayView bytes, bool ownerOnly);

// A member read "as text": a string gives its contents, a number its token as written. False when
// the member is missing or of another kind.
bool readText(const json::Value &object, QStringView name, QString &field);
// A member read as a 32-bit integer: a number token without fraction or exponent, in range.
bool readInteger(const json::Value &object, QStringView name, qint32 &field);

// The list operations that both stores share; an index outside the list changes nothing.
template <typename T> void replaceAt(QList<T> &list, int index, const T &item)
{
    if (index >= 0 && index < list.size()) {
        list[index] = item;
    }
}

template <typename T> void removeAt(QList<T> &list, int index)
{
    if (index >= 0 && index < list.size()) {
        list.removeAt(index);
    }
}

template <typename T> void swapAt(QList<T> &list, int a, int b)
{
    if (a >= 0 && a < list.size() && b >= 0 && b < list.size()) {
        list.swapItemsAt(a, b);
    }
}

template <typename T> void moveUp(QList<T> &list, int index)
{
    if (index > 0) {
        swapAt(list, index, index - 1);
    }
}

template <typename T> void moveDown(QList<T> &list, int index)
{
    if (index < list.size() - 1) {
        swapAt(list, index, index + 1);
    }
}

template <typename T> void moveToTop(QList<T> &list, int index)
{
    if (index > 0 && index < list.size()) {
        list.move(index, 0);
    }
}

template <typename T> void moveToBottom(QList<T> &list, int index)
{
    if (index >= 0 && index < list.size() - 1) {
        list.move(index, list.size() - 1);
    }
}

} // namespace datafile
