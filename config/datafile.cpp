// The data files' reading, atomic replacement and the copies kept of files that failed to load.
#include "config/datafile.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "base/regularfile.h"
#include "platform/datafolderlock.h"

#include <limits>
#include <QFile>
#include <QFileInfo>

namespace datafile {

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

std::optional<QByteArray> read(const QString &path)
{
    QByteArray bytes;
    QString reason;
    if (readRegularFile(path, &bytes, &reason) != FileRead::Read) {
        return std::nullopt;
    }
    return bytes;
}

// Reads into a local text first, so field keeps its earlier value, such as a default, when the
// result is false.
bool readText(const json::Value &object, QStringView name, QString &field)
{
    QString text;
    const std::optional<json::Value::Type> type = object.memberText(name, text);
    if (type != json::Value::Type::String && type != json::Value::Type::Number) {
        return false;
    }
    field = std::move(text);
    return true;
}

bool readInteger(const json::Value &object, QStringView name, qint32 &field)
{
    QString text;
    if (object.memberText(name, text) != json::Value::Type::Number) {
        return false;
    }
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok); // refuses fractions and exponents
    // The text is parsed as 64 bits and then checked: 2147483648 converts without error but is one
    // above the largest qint32, so it is refused instead of wrapping round.
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) {
        return false;
    }
    field = qint32(n);
    return true;
}

void preserve(const QString &path)
{
    if (!QFile::exists(path)) {
        return;
    }
    if (!QFileInfo(path).isFile()) {
        // A FIFO would make the copy wait for a writer; a folder cannot be copied as a file.
        throw AppError(QStringLiteral("Cannot keep a copy of %1: %2").arg(path, notRegularFileRefusal()));
    }
    const QString suffix = QStringLiteral(".unreadable");
    QString copy = path + suffix;
    // A name taken by a link, even one that points nowhere, is taken: the copy is never written through it.
    const auto taken = [](const QString &name) { return QFileInfo::exists(name) || QFileInfo(name).isSymLink(); };
    // For tasks.json the names tried are "tasks.json.unreadable", then "tasks.json
    // (2).unreadable", and so on. QFile::copy() does not overwrite either, so a name taken between
    // this test and the copy ends in the error below.
    for (int n = 2; taken(copy); ++n) {
        copy = path + QStringLiteral(" (%1)").arg(n) + suffix;
    }
    QFile source(path);
    if (!source.copy(copy)) {
        throw AppError(QStringLiteral("Cannot keep a copy of %1 as %2 before replacing it: %3")
                           .arg(path, copy, source.errorString()));
    }
    QFile::setPermissions(copy, OwnerOnly);
}

// The returned bytes include the three of the byte-order mark, so they equal the file's whole
// contents.
QByteArray write(const QString &path, const json::Value &value, bool ownerOnly)
{
    QByteArray bytes = QByteArray("\xEF\xBB\xBF") + json::format(value);
    writeBytes(path, bytes, ownerOnly);
    return bytes;
}

// Adds no byte-order mark; the bytes go out as given. Without ownerOnly the permissions are left
// to the defaults of AtomicWriteOptions.
void writeBytes(const QString &path, QByteArrayView bytes, bool ownerOnly)
{
    AtomicWriteOptions options;
    if (ownerOnly) {
        options.permissions = OwnerOnly;
    }
    QString reason;
    if (!writeFileAtomically(path, bytes, options, &reason)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
}

// Works on the path's text, so the file need not exist. A relative path is resolved against the
// current directory.
QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

// The lock covers the folder, not the single file, so writers of different data files in one
// folder wait for each other. The caller owns the returned object and should keep it until the new
// contents are written.
std::unique_ptr<DataFolderLock> lockFolderOf(const QString &path)
{
    try {
        return std::make_unique<DataFolderLock>(folderOf(path));
    } catch (const AppError &error) {
        // Thrown anew because the lock's own message need not say which file was to be written.
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, error.message()));
    }
}

} // namespace datafile
