// The desktop's open action on Linux is xdg-open, which picks the user's default application for
// the file type or URL scheme (the same program Qt's desktop services start on such desktops).
#include "platform/shell.h"

#include <QProcess>

namespace Shell {
namespace {

Hook &hook()
{
    static Hook h;
    return h;
}

} // namespace

bool openUrl(const QUrl &url)
{
    if (hook()) {
        return hook()({Request::Kind::Open, url.toString(), {}});
    }
    if (!url.isValid() || url.isEmpty()) {
        return false;
    }
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

bool startDetached(const QString &program, const QStringList &arguments)
{
    if (hook()) {
        return hook()({Request::Kind::Start, program, arguments});
    }
    return QProcess::startDetached(program, arguments);
}

void setHook(Hook h)
{
    hook() = std::move(h);
}

} // namespace Shell
