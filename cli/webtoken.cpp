/*
 * Keeps one random token, written as 64 lower-case hex digits, in a file of the data folder.
 * Loading returns the stored token or makes one if the file is missing; replacing writes a new one
 * in any case. Both first refuse a symbolic link or anything else that is not a regular file. File
 * problems are thrown as AppError, while a comparison only answers yes or no.
 */
#include "cli/webtoken.h"

#include "base/atomicfile.h"
#include "base/error.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace cli::web {

namespace {

constexpr qsizetype TokenBytes = 32;

bool isToken(const QByteArray &text)
{
    if (text.size() != 2 * TokenBytes) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

QByteArray writeNewToken(const QString &path)
{
    QByteArray random(TokenBytes, Qt::Uninitialized);
    // Fills 32 / 4 = 8 numbers of four bytes each. TokenBytes has to stay a multiple of 4, or the
    // last bytes would be left uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), TokenBytes / 4);
    const QByteArray token = random.toHex();
    AtomicWriteOptions options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString error;
    if (!writeFileAtomically(path, token + '\n', options, &error)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, error));
    }
    return token;
}

void refuseOddFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        throw AppError(QStringLiteral("%1: %2").arg(path, symbolicLinkRefusal()));
    }
    if (info.exists() && !info.isFile()) {
        throw AppError(QStringLiteral("%1: %2").arg(path, notRegularFileRefusal()));
    }
}

} // namespace

QString tokenFile(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("web-token");
}

QByteArray loadOrCreateToken(const QString &dataFolder)
{
    const QString path = tokenFile(dataFolder);
    refuseOddFile(path);
    QFile file(path);
    if (!file.exists()) {
        return writeNewToken(path);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    // Reads at most 128 bytes, more than the 64 digits and the line break written with them. A
    // longer text fails isToken.
    const QByteArray token = file.read(4 * TokenBytes).trimmed();
    if (!isToken(token)) {
        throw AppError(QStringLiteral("%1 holds no token; serve --web-new-token makes a new one").arg(path));
    }
    return token;
}

QByteArray replaceToken(const QString &dataFolder)
{
    const QString path = tokenFile(dataFolder);
    refuseOddFile(path);
    return writeNewToken(path);
}

bool sameToken(QByteArrayView given, QByteArrayView expected)
{
    // Every byte of the expected token is looked at, whatever the given one holds.
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // A shorter given token is filled up with zero bytes; the differing size has already
        // settled the result.
        const char other = i < given.size() ? given[i] : char(0);
        difference |= unsigned(quint8(other) ^ quint8(expected[i]));
    }
    return difference == 0;
}

} // namespace cli::web
