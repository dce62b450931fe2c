// Audio conversion with the real ffmpeg: the converted file, the temp.wav rule, the log, file names
// that a shell would take apart, and ffmpeg missing.
#include "jobs/audioconversion.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <sys/stat.h>
#include <thread>

namespace {

using testsupport::TempFolder;

// Ends the log of every run, failed ones included. The tests look for it with a line break in
// front, so that it starts on a line of its own whatever was printed before.
const QString Closing = QStringLiteral("Processing completed successfully.\n**********************************\n");

// A one-second stereo 44.1 kHz tone written by ffmpeg itself.
void makeMp3(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=1:sample_rate=44100"), QStringLiteral("-ac"),
                  QStringLiteral("2"), QStringLiteral("-y"), path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

// The zeros remain when the file is no WAV file, so a comparison with the expected values fails as
// well.
struct WavFormat
{
    quint16 channels = 0;
    quint32 sampleRate = 0;
};

WavFormat wavFormat(const QString &path)
{
    const QByteArray bytes = testsupport::readFile(path);
    // The fields are read at fixed offsets, which holds only if the "fmt " chunk directly follows
    // the 12-byte RIFF header. The size is tested first so that the reads below stay inside the
    // data.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt ") {
        ADD_FAILURE() << "not a WAV file: " << path.toStdString();
        return {};
    }
    // The chunk's name and length end at byte 20 and the format tag at 22; then come two bytes of
    // channel count and, from 24, four bytes of sample rate. WAV numbers are little-endian on
    // every machine.
    return {qFromLittleEndian<quint16>(bytes.constData() + 22), qFromLittleEndian<quint32>(bytes.constData() + 24)};
}

// Sets PATH for the lifetime of the object.
class ScopedPath final
{
public:
    // The old value is taken in the initialiser list, before PATH is overwritten. PATH belongs to
    // the whole process, and programs started meanwhile inherit the changed value.
    explicit ScopedPath(const QString &path) : m_saved(qgetenv("PATH")) { qputenv("PATH", path.toUtf8()); }
    ~ScopedPath() { qputenv("PATH", m_saved); }
    // A copy would put the old PATH back at its own end, while the first object still needs the
    // changed one.
    ScopedPath(const ScopedPath &) = delete;
    ScopedPath &operator=(const ScopedPath &) = delete;

private:
    QByteArray m_saved;
};

// Keeps three places apart: the data folder that receives temp.wav, the program folder that may
// hold its own ffmpeg, and the inputs. A file turning up in the wrong place can thus be told from
// an intended one.
class AudioConversionTest : public ::testing::Test
{
protected:
    // The returned function refers to the fixture and appends without a lock, so m_log may be read
    // only once the conversion has ended.
    ConsoleLog log()
    {
        return [this](const QString &text) { m_log += text; };
    }

    TempFolder m_data;
    TempFolder m_program;
    TempFolder m_inputs;
    QString m_log;
};

TEST_F(AudioConversionTest, ConvertsAnMp3ToMono16kHzTempWavOnAWorkerThreadAndLogsTheRun)
{
    const QString input = m_inputs.file(QStringLiteral("talk.mp3"));
    makeMp3(input);
    QString result;
    // The conversion must work outside the main thread. The lambda holds references to local
    // variables, and join() has to come before result and m_log are read.
    std::thread worker([&] { result = ConvertToWAV(input, m_data.dataFolder(), m_program.path(), log()); });
    worker.join();

    const QString target = m_data.file(QStringLiteral("temp.wav"));
    EXPECT_EQ(result, target);
    const WavFormat format = wavFormat(target);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.sampleRate, 16000U);
    // The log shows the paths in quotes for the reader. Passing both values to one arg() call
    // keeps a "%1" or "%2" inside a path from being replaced.
    const QString commandLine = QStringLiteral("ffmpeg -y -i \"%1\" -ac 1 -ar 16000 \"%2\"\n").arg(input, target);
    EXPECT_TRUE(m_log.startsWith(QStringLiteral("\nCommencing processing...\n") + commandLine)) << m_log.toStdString();
    // This line is printed by ffmpeg itself and shows that its output reaches the log.
    EXPECT_TRUE(m_log.contains(QStringLiteral("Output #0, wav"))) << m_log.toStdString();
    EXPECT_TRUE(m_log.endsWith(QLatin1Char('\n') + Closing)) << m_log.toStdString();
}

TEST_F(AudioConversionTest, AFileNameWithQuotesAndShellSyntaxIsOneArgumentToTheFfmpegOfTheProgramFolder)
{
    // The link is made while PATH still leads to ffmpeg, because findExecutable searches there.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                            m_program.file(QStringLiteral("ffmpeg"))));
    const QString input = m_inputs.file(QStringLiteral("it's \"$(touch pwned)\";touch pwned2;`touch pwned3`.mp3"));
    makeMp3(input);
    const TempFolder emptyPath;
    // From here PATH holds only an empty folder, so the conversion can succeed only through the
    // ffmpeg linked into the program folder. The object is declared after emptyPath and so
    // restores PATH before that folder goes.
    const ScopedPath path(emptyPath.path());

    EXPECT_EQ(ConvertToWAV(input, m_data.dataFolder(), m_program.path(), log()),
              m_data.file(QStringLiteral("temp.wav")));
    EXPECT_EQ(wavFormat(m_data.file(QStringLiteral("temp.wav"))).sampleRate, 16000U);
    for (const TempFolder *folder : {&m_data, &m_program, &m_inputs}) {
        EXPECT_EQ(QDir(folder->path()).entryList({QStringLiteral("pwned*")}, QDir::Files), QStringList());
    }
}

TEST_F(AudioConversionTest, ATempWavThatCannotBeDeletedIsLeftAloneForTheNextFreeName)
{
    // A folder with something in it cannot be removed like a file, so the name temp.wav stays
    // taken.
    ASSERT_TRUE(QDir(m_data.path()).mkpath(QStringLiteral("temp.wav/held")));
    const QString mp3 = m_inputs.file(QStringLiteral("song.mp3"));
    const QString wav = m_inputs.file(QStringLiteral("song.wav"));
    const QString target = m_data.file(QStringLiteral("temp (2).wav"));
    makeMp3(mp3);
    ASSERT_EQ(ConvertToWAV(mp3, m_data.dataFolder(), m_program.path(), log()), target);

    // A WAV input is converted like an MP3; only temp.wav itself is ever deleted first.
    ASSERT_TRUE(QFile::copy(target, wav));
    // "temp (2).wav" from the first run is still there and is not deleted, so the second run moves
    // on to number 3.
    const QString next = m_data.file(QStringLiteral("temp (3).wav"));
    EXPECT_EQ(ConvertToWAV(wav, m_data.dataFolder(), m_program.path(), log()), next);
    EXPECT_EQ(wavFormat(next).channels, 1);
    EXPECT_TRUE(QFileInfo(m_data.file(QStringLiteral("temp.wav"))).isDir());
}

TEST_F(AudioConversionTest, NoUsableOutputGivesAnEmptyResultAndTheLogStillCloses)
{
    makeMp3(m_inputs.file(QStringLiteral("talk.mp3")));
    // Two ways to fail: ffmpeg cannot be started at all, or it starts and reports the absent input
    // itself. Both must give an empty path, leave no temp.wav and log the command line before the
    // error.
    const struct
    {
        const char *label;
        QString input;
        bool hideFfmpeg;
        QString logged;
    } cases[] = {
        {"ffmpeg missing", m_inputs.file(QStringLiteral("talk.mp3")), true, QStringLiteral("ffmpeg: ")},
        {"input missing", m_inputs.file(QStringLiteral("absent.mp3")), false, QStringLiteral("No such file")},
    };
    for (const auto &c : cases) {
        m_log.clear();
        const TempFolder emptyPath;
        // When ffmpeg is to stay visible, PATH is set to its present value, which changes nothing.
        // The program folder holds no ffmpeg here, so an empty PATH really hides it.
        const ScopedPath path(c.hideFfmpeg ? emptyPath.path() : QString::fromUtf8(qgetenv("PATH")));
        EXPECT_EQ(ConvertToWAV(c.input, m_data.dataFolder(), m_program.path(), log()), QString()) << c.label;
        EXPECT_FALSE(QFile::exists(m_data.file(QStringLiteral("temp.wav")))) << c.label;
        EXPECT_TRUE(m_log.startsWith(QStringLiteral("\nCommencing processing...\nffmpeg -y -i \""))) << c.label;
        EXPECT_TRUE(m_log.contains(c.logged)) << c.label << ": " << m_log.toStdString();
        EXPECT_TRUE(m_log.endsWith(QLatin1Char('\n') + Closing)) << c.label << ": " << m_log.toStdString();
    }
}

TEST_F(AudioConversionTest, OnlyLocalRegularFilesAreConvertedAndTheReasonIsGivenForTheRest)
{
    const QString fifo = m_inputs.file(QStringLiteral("pipe.mp3"));
    // Opening a pipe for reading waits for a writer, and none ever comes here. The input therefore
    // has to be refused by its type before anything opens it, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString broken = m_inputs.file(QStringLiteral("broken.mp3"));
    // This one is a local regular file and passes those checks; it fails only once ffmpeg tries to
    // read it.
    testsupport::writeFile(broken, QByteArray(4096, 'z'));
    const struct
    {
        const char *label;
        QString input;
        QString reason;
    } cases[] = {
        {"a network address", QStringLiteral("tcp://127.0.0.1:9/talk.mp3"),
         QStringLiteral("only local files are converted")},
        {"an address of ffmpeg's own", QStringLiteral("concat:a.mp3|b.mp3"),
         QStringLiteral("only local files are converted")},
        {"a named pipe", fifo, QStringLiteral("it is not a regular file")},
        {"a file ffmpeg cannot read", broken, QStringLiteral("ffmpeg ended with exit code")},
    };
    for (const auto &c : cases) {
        m_log.clear();
        QString failure;
        // The last argument is optional and receives the reason, which the empty result alone does
        // not tell.
        EXPECT_EQ(ConvertToWAV(c.input, m_data.dataFolder(), m_program.path(), log(), &failure), QString()) << c.label;
        // Only the beginning is compared, because details such as the exit code's number follow
        // it.
        EXPECT_TRUE(failure.startsWith(c.reason)) << c.label << ": " << failure.toStdString();
        EXPECT_TRUE(m_log.endsWith(QLatin1Char('\n') + Closing)) << c.label;
    }
}

TEST(RunConsoleCommand, AppendsTheOutputAsItCameAndKeepsCharactersSplitBetweenBlocks)
{
    // 254 bytes, then a two-byte character across the first block boundary, and no final line break.
    const QString printed = QString(254, QLatin1Char('a')) + QString::fromUtf8("\u00e9 and more \u20ac");
    QString log;
    // The first argument is only the text shown in the log; the program and its arguments follow
    // separately. Passing "%s" makes printf print the text unchanged.
    RunConsoleCommand(QStringLiteral("printf ..."), QStringLiteral("printf"), {QStringLiteral("%s"), printed},
                      QDir::tempPath(), [&log](const QString &text) { log += text; });
    // The comparison covers the whole log: one line break is added after the output, since it
    // ended without one, and nothing else is changed.
    EXPECT_EQ(log, QStringLiteral("\nCommencing processing...\nprintf ...\n") + printed + QLatin1Char('\n') + Closing);
}

} // namespace
