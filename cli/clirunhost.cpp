#include "cli/clirunhost.h"

#include "base/error.h"
#include "cli/commandline.h"
#include "config/settings.h"
#include "jobs/windowmoduleinterface.h"
#include "queue/runqueue.h"


namespace cli {

CliRunHost::CliRunHost(RunQueue &queue, QString dataFolder, bool answerToStdout, bool streamToStdout)
    : m_queue(queue), m_dataFolder(std::move(dataFolder)), m_answerToStdout(answerToStdout),
      m_streamToStdout(streamToStdout)
{
}

CliRunHost::~CliRunHost() = default;

void CliRunHost::showBrowserAddress(const QString &)
{
    // The window's address box and history belong to the window; a command-line run leaves them alone.
}

BrowserCaptureSteps CliRunHost::browserCapture()
{
    const WindowModule *widgets = m_widgets;
    if (widgets == nullptr) {
        throw AppError(QStringLiteral("The built-in browser is not available in this command"));
    }
    if (!m_browser) {
        // Never shown: the platform is the offscreen one, and the page loads all the same.
        m_browser.reset(widgets->createBrowser(m_dataFolder));
    }
    return widgets->browserSteps(m_browser.get());
}

ConsoleLog CliRunHost::consoleLog()
{
    // ffmpeg's chatter has no place among the answer and the run lines; its failure still reaches the run.
    return [](const QString &) {};
}

std::optional<QString> CliRunHost::answerFile(const QString &queueId)
{
    const int row = m_queue.findRow(queueId);
    if (row < 0) {
        return std::nullopt;
    }
    const QString path = m_queue.rows().entry(row).OutputFile;
    if (path.isEmpty() && m_answerToStdout) {
        return std::nullopt;
    }
    return path;
}

void CliRunHost::noteRun(const QString &queueId, const QString &note)
{
    static_cast<void>(queueId);
    printError(QStringLiteral("promptwright run: %1\n").arg(note)); // one run: its queue number says nothing
}

StreamProgress CliRunHost::streamProgress(const QString &queueId)
{
    const std::optional<QString> output = answerFile(queueId);
    if (!m_streamToStdout || output) {
        return {}; // an answer bound for a file is written once, whole, at the end
    }
    // Standard output is written from the worker directly: a hop to this thread would only delay it.
    return [printed = m_streamedToStdout](QStringView text, qsizetype) {
        printOut(text.toString());
        printed->store(true);
    };
}

} // namespace cli
