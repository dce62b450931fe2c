// Opening a data file for hand-editing (models.json, tasks.json): in the desktop's default
// application for text files, or in the user's $VISUAL/$EDITOR inside a terminal emulator, since a
// terminal editor started without a terminal shows nothing.
#pragma once

#include <functional>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The commands (program, then arguments) that may open path, best first: the desktop's default
// application for plain text (in a terminal emulator when its desktop entry asks for one), then
// $VISUAL or else $EDITOR (each may carry its own arguments) in a terminal emulator ($TERMINAL, else
// x-terminal-emulator), then xdg-open. Programs are looked up on the environment's PATH, and a
// command whose program is not there is left out.
QList<QStringList> textEditorCommands(const QString &path, const QProcessEnvironment &environment);

// Starts the first of those commands that starts, detached, and returns at once; false when none did.
bool openInTextEditor(const QString &path);

// Test seam: while a hook is set, openInTextEditor hands it the path instead of starting a program.
using TextEditorHook = std::function<void(const QString &path)>;
void setTextEditorHook(TextEditorHook hook);
