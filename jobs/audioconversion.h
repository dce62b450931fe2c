// Audio inputs turned into 16 kHz mono WAV by the ffmpeg program, and the console runner that starts
// it and collects what it prints.
#pragma once

#include <functional>
#include <QString>
#include <QStringList>

// Receives the console log's text in order: whole lines and raw program output alike.
using ConsoleLog = std::function<void(const QString &text)>;

// Starts program with arguments (never through a shell) in folder, with standard output and error on
// one pipe read in blocks of at most 255 bytes, each block appended to the log as it arrives. Blocks
// the calling thread until the program ended. The log gets "Commencing processing..." first and the
// three closing lines last, whatever happens.
void RunConsoleCommand(const QString &program, const QStringList &arguments, const QString &folder,
                       const ConsoleLog &log);

// Converts audioFile to dataFolder + "temp.wav" (or the first free numbered name when temp.wav cannot
// be deleted). Returns the converted file, an empty text when ffmpeg gave no non-empty file, or the
// input unchanged when an error was raised. ffmpeg is looked for in programFolder first, then on PATH.
QString ConvertToWAV(const QString &audioFile, const QString &dataFolder, const QString &programFolder,
                     const ConsoleLog &log);
