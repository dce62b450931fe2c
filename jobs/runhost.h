// The side of a run that belongs to whoever shows it (the window's queue, or the command line): the
// runner calls these only inside UI steps, so an implementation runs on its own thread and may touch
// its widgets freely. A row is always named by its queue ID, never by a position that may have moved.
// The start of a run, its row's edits, its clock and its record are the core's: a face hears of them
// through the signals of RunCore and QueueRunner.
#pragma once

#include "ai/response.h"
#include "ai/streamanswer.h"
#include "jobs/audioconversion.h"
#include "jobs/promptsource.h"

#include <optional>
#include <QLocale>
#include <QString>

class RunHost
{
public:
    virtual ~RunHost() = default;

    virtual void showBrowserAddress(const QString &address) = 0; // before a browser capture
    virtual BrowserCaptureSteps browserCapture() = 0;            // each step is run as a UI step
    virtual ConsoleLog consoleLog() = 0; // the log may be called from the worker; it keeps the order
    // The output path of the row as it is when the answer arrives; nullopt when no file is written for
    // it (the row is gone, or the answer is handed to the run's answer sink, such as standard output).
    virtual std::optional<QString> answerFile(const QString &queueId) = 0;
    // Something the run did differently from what was asked ("sent without the audio: ..."), for a
    // face that tells it elsewhere too; the row's note has it already.
    virtual void noteRun(const QString &queueId, const QString &note)
    {
        static_cast<void>(queueId);
        static_cast<void>(note);
    }
    // What a face shows of the answer besides its row (the status bar, the cursor); the core has
    // already set the row's outcome, elapsed time and tokens. A face with nothing more to show keeps
    // this one.
    virtual void finish(const QString &queueId, const TOpenAIResponse &response)
    {
        static_cast<void>(queueId);
        static_cast<void>(response);
    }
    // How the row shows a run's elapsed time, measured by the core; called on the host's thread.
    virtual QString elapsedText(qint64 elapsedMs) const
    {
        return QLocale::c().toString(double(elapsedMs) / 1000.0, 'f', 1) + QStringLiteral(" sec");
    }
    // Where the text of a streamed answer goes as it arrives. The callback is called on the worker,
    // outside UI steps, so it must be safe there; an empty one takes nothing.
    virtual StreamProgress streamProgress(const QString &queueId)
    {
        static_cast<void>(queueId);
        return {};
    }
};
