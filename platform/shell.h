// Handing things to the desktop: opening a file or web page with its default program, and starting
// a program detached from this process (used to start a fresh instance).
#pragma once

#include <functional>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Shell {

// The desktop's "open" action for a local file or a web address; false when it could not be handed over.
bool openUrl(const QUrl &url);
// Starts program with arguments, not waiting for it and not tied to this process.
bool startDetached(const QString &program, const QStringList &arguments);

// Test seam: while a hook is set, both calls hand their request to it instead of leaving the process.
struct Request
{
    enum class Kind
    {
        Open,
        Start
    };
    Kind kind;
    QString target; // the address for Open, the program file for Start
    QStringList arguments;
};
using Hook = std::function<bool(const Request &request)>;
void setHook(Hook hook);

} // namespace Shell
