// ffmpeg started with an argument list (a file name is one argument, whatever it holds) and its
// console output collected block by block into the log.
#include "jobs/audioconversion.h"

#include "base/atomicfile.h"
#include "jobs/uniquefilename.h"

#include <cerrno>
#include <exception>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// The largest block read from the program's output at a time.
constexpr qint64 BlockSize = 255;

// Output blocks decoded one after another; a character cut in two by a block boundary is completed
// by the next block instead of being lost.
class OutputLog
{
public:
    explicit OutputLog(const ConsoleLog &log) : m_log(log) {}

    void append(const QByteArray &block)
    {
        // A zero byte ends what a block has to say.
        const qsizetype end = block.indexOf('\0');
        const QString text = m_decoder(end < 0 ? block : block.left(end));
        if (!text.isEmpty()) {
            m_log(text);
            m_atLineStart = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
        }
    }
    void line(const QString &text)
    {
        m_log(text + QLatin1Char('\n'));
        m_atLineStart = true;
    }
    void close()
    {
        QString text = m_atLineStart ? QString() : QStringLiteral("\n");
        text +=
            QStringLiteral("Processing completed successfully.\n") + QString(34, QLatin1Char('*')) + QLatin1Char('\n');
        m_log(text);
    }

private:
    const ConsoleLog &m_log;
    // The console's encoding: program output on this platform is UTF-8.
    QStringDecoder m_decoder{QStringConverter::Utf8};
    bool m_atLineStart = true;
};

void readOutput(QProcess &process, OutputLog &output)
{
    char block[BlockSize];
    for (;;) {
        while (process.bytesAvailable() > 0) {
            const qint64 count = process.read(block, BlockSize);
            if (count <= 0) {
                break;
            }
            output.append(QByteArray(block, qsizetype(count)));
        }
        // False once the program has ended and nothing is left to read.
        if (!process.waitForReadyRead(-1) && process.bytesAvailable() == 0) {
            return;
        }
    }
}

QString findFfmpeg(const QString &programFolder)
{
    const QString name = QStringLiteral("ffmpeg");
    QString program = QStandardPaths::findExecutable(name, {programFolder});
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(name);
    }
    // Not found anywhere: starting it fails, and the log says so.
    return program.isEmpty() ? name : program;
}

// Why a path is not converted: empty for a local regular file.
QString localFileRefusal(const QString &path)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(path).hasMatch()) {
        return QStringLiteral("only local files are converted");
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return systemErrorText(ENOENT);
    }
    if (!info.isFile()) {
        return QStringLiteral("it is not a regular file");
    }
    return {};
}

} // namespace

QString RunConsoleCommand(const QString &commandLine, const QString &program, const QStringList &arguments,
                          const QString &folder, const ConsoleLog &log)
{
    QString failure;
    OutputLog output(log);
    log(QStringLiteral("\nCommencing processing...\n"));
    try {
        output.line(commandLine);
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        if (process.waitForStarted(-1)) {
            readOutput(process, output);
            process.waitForFinished(-1);
            if (process.exitStatus() != QProcess::NormalExit) {
                failure = QStringLiteral("%1 crashed").arg(QFileInfo(program).fileName());
            } else if (process.exitCode() != 0) {
                failure = QStringLiteral("%1 ended with exit code %2")
                              .arg(QFileInfo(program).fileName())
                              .arg(process.exitCode());
            }
        } else {
            failure = QStringLiteral("%1: %2").arg(program, process.errorString());
            output.line(failure);
        }
    } catch (...) {
        output.close();
        throw;
    }
    output.close();
    return failure;
}

QString ConvertToWAV(const QString &audioFile, const QString &dataFolder, const QString &programFolder,
                     const ConsoleLog &log, QString *failure)
{
    const auto failed = [failure](const QString &reason) {
        if (failure != nullptr) {
            *failure = reason;
        }
    };
    QString result;
    QString target = dataFolder + QStringLiteral("temp.wav");
    QFile::remove(target);
    // A temp.wav that could not be deleted (held open elsewhere) is left alone.
    target = UniqueFileName(target);
    try {
        const QString commandLine = QStringLiteral("ffmpeg -y -i \"%1\" -ac 1 -ar 16000 \"%2\"").arg(audioFile, target);
        const QString refusal = localFileRefusal(audioFile);
        if (!refusal.isEmpty()) {
            OutputLog output(log);
            log(QStringLiteral("\nCommencing processing...\n"));
            output.line(commandLine);
            output.line(audioFile + QStringLiteral(": ") + refusal);
            output.close();
            failed(refusal);
            return result;
        }
        // "file:" keeps ffmpeg from reading the name as an address of one of its network protocols.
        const QStringList arguments{QStringLiteral("-y"),
                                    QStringLiteral("-i"),
                                    QStringLiteral("file:") + QFileInfo(audioFile).absoluteFilePath(),
                                    QStringLiteral("-ac"),
                                    QStringLiteral("1"),
                                    QStringLiteral("-ar"),
                                    QStringLiteral("16000"),
                                    QStringLiteral("file:") + QFileInfo(target).absoluteFilePath()};
        const QString ran = RunConsoleCommand(commandLine, findFfmpeg(programFolder), arguments, programFolder, log);
        const QFileInfo converted(target);
        if (converted.exists() && converted.size() > 0) {
            result = target;
        } else {
            failed(ran.isEmpty() ? QStringLiteral("ffmpeg made no converted file") : ran);
        }
    } catch (const std::exception &) {
        result = audioFile;
    }
    return result;
}
