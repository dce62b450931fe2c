// Opening a data file in the user's text editor, for hand-editing models.json and tasks.json.
#pragma once

#include <functional>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The program and arguments that open path: $VISUAL, else $EDITOR (each may carry its own arguments),
// else the desktop's default application for the file.
QStringList textEditorCommand(const QString &path, const QProcessEnvironment &environment);

// Starts the editor detached and returns at once; false when it could not be started.
bool openInTextEditor(const QString &path);

// Test seam: while a hook is set, openInTextEditor hands it the path instead of starting a program.
using TextEditorHook = std::function<void(const QString &path)>;
void setTextEditorHook(TextEditorHook hook);
