// The user's text editor on Linux: $VISUAL or $EDITOR, otherwise xdg-open.
#include "platform/editor.h"

#include <QProcess>

namespace {

TextEditorHook &hook()
{
    static TextEditorHook h;
    return h;
}

} // namespace

QStringList textEditorCommand(const QString &path, const QProcessEnvironment &environment)
{
    for (const QString &name : {QStringLiteral("VISUAL"), QStringLiteral("EDITOR")}) {
        QStringList command = QProcess::splitCommand(environment.value(name));
        if (!command.isEmpty()) {
            command.append(path);
            return command;
        }
    }
    return {QStringLiteral("xdg-open"), path};
}

bool openInTextEditor(const QString &path)
{
    if (hook()) {
        hook()(path);
        return true;
    }
    QStringList command = textEditorCommand(path, QProcessEnvironment::systemEnvironment());
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}

void setTextEditorHook(TextEditorHook h)
{
    hook() = std::move(h);
}
