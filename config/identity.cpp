// Reads the version block that the build embeds in the program file (config/versionblock.cpp.in):
// the magic text "PWVERSIONBLOCK1", then pairs of zero-terminated texts, a query path such as
// "\StringFileInfo\040904b0\CompanyName" and its value, ended by an empty path. Queries follow the
// paths of a Windows version resource, so the identity texts are found the same way.
#include "config/identity.h"

#include "base/error.h"
#include "platform/versionblock.h"

#include <cerrno>
#include <cstring>
#include <QHash>

namespace {

constexpr char Magic[] = "PWVERSIONBLOCK1"; // followed by its terminating zero in the block

[[noreturn]] void raise(int error)
{
    throw AppError(QString::fromLocal8Bit(std::strerror(error)));
}

class VersionBlock
{
public:
    explicit VersionBlock(const QString &programFile)
    {
        const QByteArray block = readVersionBlock(programFile);
        if (!block.startsWith(QByteArrayView(Magic, sizeof(Magic)))) {
            raise(ENODATA);
        }
        qsizetype pos = sizeof(Magic);
        // A pair whose value runs off the end of the block is not taken.
        while (pos < block.size()) {
            const qsizetype keyEnd = block.indexOf('\0', pos);
            if (keyEnd < 0 || keyEnd == pos) {
                break;
            }
            const qsizetype valueEnd = block.indexOf('\0', keyEnd + 1);
            if (valueEnd < 0) {
                break;
            }
            m_values.insert(QString::fromUtf8(block.mid(pos, keyEnd - pos)),
                            QString::fromUtf8(block.mid(keyEnd + 1, valueEnd - keyEnd - 1)));
            pos = valueEnd + 1;
        }
    }

    bool query(const QString &path, QString &value) const
    {
        const auto it = m_values.constFind(path);
        if (it == m_values.constEnd()) {
            return false;
        }
        value = *it;
        return true;
    }

private:
    QHash<QString, QString> m_values;
};

// "0409 04b0" (language, code page) as the eight lower-case digits that name a string table.
QString translationId(const VersionBlock &block)
{
    QString translation;
    if (!block.query(QStringLiteral("\\VarFileInfo\\Translation"), translation)) {
        raise(ENODATA);
    }
    const QStringList words = translation.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool languageOk = false;
    bool codePageOk = false;
    const uint language = words.size() == 2 ? words[0].toUInt(&languageOk, 16) : 0;
    const uint codePage = words.size() == 2 ? words[1].toUInt(&codePageOk, 16) : 0;
    if (!languageOk || !codePageOk || language > 0xFFFF || codePage > 0xFFFF) {
        raise(ENODATA);
    }
    return QStringLiteral("%1%2").arg(language, 4, 16, QLatin1Char('0')).arg(codePage, 4, 16, QLatin1Char('0'));
}

TEXEVersionData readFields(const VersionBlock &block)
{
    const QString prefix = QStringLiteral("\\StringFileInfo\\") + translationId(block) + QLatin1Char('\\');
    TEXEVersionData data;
    const std::pair<const char *, QString *> fields[] = {
        {"CompanyName", &data.CompanyName},           {"FileDescription", &data.FileDescription},
        {"FileVersion", &data.FileVersion},           {"InternalName", &data.InternalName},
        {"LegalCopyright", &data.LegalCopyright},     {"LegalTrademarks", &data.LegalTrademarks},
        {"OriginalFileName", &data.OriginalFileName}, {"ProductName", &data.ProductName},
        {"ProductVersion", &data.ProductVersion},     {"Comments", &data.Comments},
        {"PrivateBuild", &data.PrivateBuild},         {"SpecialBuild", &data.SpecialBuild},
    };
    for (const auto &[key, field] : fields) {
        block.query(prefix + QLatin1StringView(key), *field);
    }
    return data;
}

} // namespace

TEXEVersionData GetEXEVersionData(const QString &programFile)
{
    return readFields(VersionBlock(programFile));
}

AppIdentity AppIdentity::fromProgramFile(const QString &programFile)
{
    const VersionBlock block(programFile);
    const TEXEVersionData data = readFields(block);
    AppIdentity identity;
    identity.CompanyName = data.CompanyName;
    identity.ProductName = data.ProductName;
    identity.AppTitle = data.CompanyName + QStringLiteral(" - ") + data.ProductName;
    // The numeric file version "major.minor.release.build"; a block without it reads as 0.0.
    QString fileVersion;
    block.query(QStringLiteral("\\FixedFileInfo\\FileVersion"), fileVersion);
    const QStringList numbers = fileVersion.split(QLatin1Char('.'));
    const int major = numbers.value(0).toInt();
    const int minor = numbers.value(1).toInt();
    identity.AppVersion = QString::asprintf("%d.%d", major, minor);
    return identity;
}
