// Audio inputs turned into 16 kHz mono WAV by the ffmpeg program, and the console runner that starts
// it and collects what it prints.
#pragma once

#include <functional>
#include <QString>
#include <QStringList>

// Receives the console log's text in order, to be appended as it is at the very end of the log's
// text (no line break added): program output as the program printed it, and the runner's own lines
// with their line breaks ("\n"). The first piece of a run begins with a line break, so that it starts
// a line of its own whatever the log held; a run's last piece ends with one, which leaves the empty
// closing line. Called on the thread that runs the command.
using ConsoleLog = std::function<void(const QString &text)>;

// Starts program with arguments (never through a shell) in folder, with standard output and error on
// one pipe read in blocks of at most 255 bytes, each block appended to the log as it arrives. Blocks
// the calling thread only, until the program ended. The log gets the line "Commencing processing...",
// then commandLine (the text that shows what runs) on a line of its own, the output, and, whatever
// happens, the closing lines "Processing completed successfully.", 34 asterisks and an empty line.
// A program that cannot be started leaves the reason in the log.
// Returns an empty text when the program ran and exited with 0, else what went wrong.
QString RunConsoleCommand(const QString &commandLine, const QString &program, const QStringList &arguments,
                          const QString &folder, const ConsoleLog &log);

// Converts audioFile to dataFolder + "temp.wav" (or the first free numbered name when temp.wav cannot
// be deleted). Returns the converted file, an empty text when ffmpeg gave no non-empty file, or the
// input unchanged when an error was raised. Only a local regular file is converted, and ffmpeg is given
// it as a file ("file:" and its absolute path), never as an address it would connect to; anything else
// gives an empty text without starting ffmpeg. *failure (when given) gets the reason of an empty
// result. ffmpeg is looked for in programFolder first, then on PATH, and runs in programFolder.
// Callable on any thread; it blocks only the calling one.
QString ConvertToWAV(const QString &audioFile, const QString &dataFolder, const QString &programFolder,
                     const ConsoleLog &log, QString *failure = nullptr);
