// The autostart entry as an XDG desktop entry in the user's autostart folder. Its Exec line follows
// the desktop-entry rules twice over: the program path is a quoted argument (with '"', '`', '$' and
// '\' escaped), and the whole line is a string value (with '\', line breaks and tabs escaped).
#include "base/atomicfile.h"
#include "base/error.h"
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString EntryGroup = QStringLiteral("[Desktop Entry]");
const QString ExecKey = QStringLiteral("Exec");

// The outer layer of escaping, for any string value in the entry. It works on single characters,
// so a backslash that valueFor put before a "$" is itself doubled here: \$ is stored as \\$.
QString escapeString(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Undoes escapeString in one pass from left to right, so \\n in the file becomes a backslash and
// an "n", not a line break. It also reads \s as a space, which escapeString does not write but
// other programs may.
QString unescapeString(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i].unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        // Covers the doubled backslash; an unknown escape loses its backslash and keeps its
        // character.
        default:
            out += text[i];
        }
    }
    return out;
}

} // namespace

Autostart::Autostart(QString appTitle, QString configHome) : m_appTitle(std::move(appTitle))
{
    if (configHome.isEmpty()) {
        configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        // The XDG rules ignore a relative value.
        if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) {
            configHome = QDir::homePath() + QStringLiteral("/.config");
        }
    }
    // Cleaning drops a trailing slash, so entryPath can add its own without doubling it.
    m_configHome = QDir::cleanPath(configHome);
}

QString Autostart::entryPath() const
{
    return m_configHome + QStringLiteral("/autostart/") + m_appTitle + QStringLiteral(".desktop");
}

// Gives back the string that write was handed, with the quoting of valueFor still in it, so the
// two can be compared directly. A file that cannot be opened reads as no entry.
QString Autostart::value() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    bool inEntryGroup = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as desktop actions, may have an Exec line of their own; only the
            // one in the main group counts.
            inEntryGroup = line == EntryGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the first "=" separates key from value, so a path may contain more of them.
        // Trimming comes before unescaping, so that white space written as an escape survives at
        // the ends.
        if (inEntryGroup && equals > 0 && QStringView(line).left(equals).trimmed() == ExecKey) {
            return unescapeString(QStringView(line).mid(equals + 1).trimmed());
        }
    }
    return {};
}

// Expects a value already quoted as valueFor does it; only the string escaping is added here.
void Autostart::write(const QString &value)
{
    const QString path = entryPath();
    // The autostart folder may not exist yet for a new user; mkpath also succeeds when it does.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        throw AppError(QStringLiteral("Cannot write %1: the folder cannot be created").arg(path));
    }
    const QString text = EntryGroup + QStringLiteral("\nType=Application\nName=") + escapeString(m_appTitle) +
                         QStringLiteral("\nExec=") + escapeString(value) +
                         QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    QString reason;
    AtomicWriteOptions options;
    options.followLink = true; // the desktop's own folder, where a linked entry is the user's arrangement
    if (!writeFileAtomically(path, text.toUtf8(), options, &reason)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
}

void Autostart::remove()
{
    QFile file(entryPath());
    if (file.exists() && !file.remove()) {
        throw AppError(QStringLiteral("Cannot delete %1: %2").arg(file.fileName(), file.errorString()));
    }
}

// The inner layer, the quoting of one argument. For /opt/a$b/100% the result is "/opt/a\$b/100%%"
// /auto, and write then doubles the backslash in the file.
QString Autostart::valueFor(const QString &programFile)
{
    QString quoted;
    for (const QChar c : programFile) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        } else if (c == u'%') {
            quoted += u'%'; // a lone "%" would start a field code
        }
        quoted += c;
    }
    // The switch stays outside the quotes, so it arrives as a separate argument.
    return QLatin1Char('"') + quoted + QStringLiteral("\" /auto");
}
