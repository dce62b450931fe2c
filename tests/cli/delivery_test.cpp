// Delivery of answers with the built program, against real loopback peers: a webhook and an ntfy
// topic on an HTTP server, mail through a real SMTP server (aiosmtpd), each also down or refusing; the
// commands after a run; and the gates that keep an answer with nothing new from going anywhere.
#include "config/historystore.h"
#include "config/taskstore.h"
#include "tests/cli/clifixture.h"
#include "tests/support/smtpserver.h"

#include <csignal>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::readFile;
using testsupport::SmtpServer;
using testsupport::waitUntil;

namespace {

// A port where nothing listens: a target that is down.
QString closedPort()
{
    // The path is there to be hidden: the note of a failed delivery must show the host and an
    // ellipsis in its place.
    return QStringLiteral("http://127.0.0.1:%1/hook/secret-path").arg(testsupport::closedLoopbackPort());
}

// Drives the built program as a child process between two loopback servers: m_service plays the
// model that is asked, m_receiver the target the answer is delivered to. A test sets the replies,
// writes settings or tasks into the data folder, runs the program and then reads what is left: the
// requests each server recorded, the lines of runs.jsonl, the history, the output file and the
// journal entries under running. Replies and files must be in place before the program starts, and
// the records of several runs in one test add up.
class DeliveryTest : public CliTest
{
protected:
    // The reply is set before any test runs, so a test that does not care about the answer gets
    // "Hello there". The mails folder is for the tests that start an SMTP server.
    void SetUp() override
    {
        m_service.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_service.url());
        QDir(data()).mkdir(QStringLiteral("mails"));
    }

    // Prepending works backwards, so the result reads run, --data, the folder, the given
    // arguments, --model, Local. The prompt that callers put last therefore stands before --model.
    // The list is taken by value, so the caller's own is not changed.
    QStringList run(QStringList arguments) const
    {
        arguments.prepend(data());
        arguments.prepend(QStringLiteral("--data"));
        arguments.prepend(QStringLiteral("run"));
        arguments.append({QStringLiteral("--model"), QStringLiteral("Local")});
        return arguments;
    }

    // Replaces the whole settings.ini with one section. The lines given are its entries, and each
    // must bring its own CRLF.
    void writeSettings(const QByteArray &lines) const
    {
        // The three bytes are the UTF-8 byte order mark, so these tests also show that settings
        // behind one are read.
        testsupport::writeFile(file(QStringLiteral("settings.ini")), "\xEF\xBB\xBF[Settings]\r\n" + lines);
    }

    // Its count of requests tells whether the model was asked at all, which the tests of the gates
    // depend on.
    LoopbackServer m_service;
    // Kept apart from the model's server so that its requests are deliveries and nothing else.
    LoopbackServer m_receiver;
};

// Both targets are on one server, and the requests are looked up by position: the webhook was
// given first and is request 0, the ntfy topic is request 1.
TEST_F(DeliveryTest, Run_PostsTheAnswerAsJsonAndAsNtfyTextAndNotesItInItsLine)
{
    m_receiver.reply(CannedReply{200, "ok"});
    const QString output = file(QStringLiteral("answer.txt"));
    const QString hook = m_receiver.url() + QStringLiteral("/services/T000/B000/secret-token");
    // The ntfy+ prefix before an ordinary address chooses the plain text form instead of JSON; the
    // request then goes to the address without it.
    const QString topic = QStringLiteral("ntfy+") + m_receiver.url() + QStringLiteral("/my-secret-topic");
    const CommandResult result = promptwright(run({QStringLiteral("--deliver"), hook, QStringLiteral("--deliver"),
                                                   topic, QStringLiteral("--output"), output, QStringLiteral("hi")}));

    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The file ends with a line break, the delivered text does not: below, the JSON text and the
    // ntfy body are both exactly "Hello there".
    EXPECT_EQ(readFile(output), "Hello there\r\n");
    const std::vector<testsupport::RecordedRequest> requests = m_receiver.requests();
    // Must be an ASSERT: the two elements are used by index right after it.
    ASSERT_EQ(requests.size(), 2u);

    const testsupport::RecordedRequest &json = requests[0];
    EXPECT_EQ(json.path, "/services/T000/B000/secret-token");
    EXPECT_EQ(json.header("Content-Type").second, "application/json");
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(json.body)).object();
    EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QStringLiteral("Hello there"));
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("Local"));
    EXPECT_EQ(body.value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(body.value(QStringLiteral("output")).toString(), output);
    // The run belongs to no task. A missing key would read as an empty string too, so this checks
    // that no task is named, not that the key exists.
    EXPECT_EQ(body.value(QStringLiteral("task")).toString(), QString());
    EXPECT_TRUE(QDateTime::fromString(body.value(QStringLiteral("start")).toString(), Qt::ISODate).isValid());

    const testsupport::RecordedRequest &ntfy = requests[1];
    EXPECT_EQ(ntfy.path, "/my-secret-topic");
    EXPECT_EQ(ntfy.body, "Hello there");
    EXPECT_EQ(ntfy.header("Title").second, "Promptwright: Local");
    EXPECT_EQ(ntfy.header("Content-Type").second, "text/plain; charset=utf-8");

    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(lines[0].value(QStringLiteral("note")).toString(), QStringLiteral("delivered to 2 of 2"));
    // The same note has to appear in three places: here on standard error, in runs.jsonl above and
    // in the history below.
    EXPECT_TRUE(result.err.contains("delivered to 2 of 2")) << result.err.toStdString();
    // The addresses' secret parts are nowhere but in the requests.
    const QByteArray jsonl = readFile(file(QStringLiteral("runs.jsonl")));
    for (const QByteArray &secret : {QByteArray("secret-token"), QByteArray("my-secret-topic")}) {
        EXPECT_FALSE(jsonl.contains(secret));
        EXPECT_FALSE(result.err.contains(secret));
    }
    // A run has an entry in this folder while it is under way; an empty folder shows that it was
    // cleared once the run was recorded.
    EXPECT_TRUE(QDir(data() + QStringLiteral("/running")).isEmpty());
    // The history keeps the run with the same note.
    HistoryStore history(data() + QLatin1Char('/'));
    ASSERT_TRUE(history.open());
    const QList<HistoryEntry> kept = history.find({});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].note, QStringLiteral("delivered to 2 of 2"));
}

// Three runs share one data folder, and each adds a line to runs.jsonl: first two targets of which
// one fails, then one failing target with German messages, then a target that is down. The line
// counts and constLast() below rely on that order.
TEST_F(DeliveryTest, Run_DeliveryThatFailsKeepsTheAnswerRetriesWhatMayPassAndTellsTheFailureCommand)
{
    // A target that answers 500 once is tried again and reached; one that refuses for good fails.
    LoopbackServer busy;
    CannedReply down{500, "down"};
    // A wait of 0 seconds asks the program to try again at once, which keeps the test quick.
    down.headers = {{"Retry-After", "0"}};
    // The 500 is given to the first request only; the 200 set next answers from the second on.
    busy.replyFirst({down});
    busy.reply(CannedReply{200, "ok"});
    m_receiver.reply(CannedReply{404, "no such hook"});
    const QString output = file(QStringLiteral("answer.txt"));
    // printf repeats its format for each argument, so the three values land on three lines. The
    // path is relative and the test reads the file from the data folder, so the command has to run
    // there.
    const QString failureScript = QStringLiteral(
        R"(printf '%s\n' "$PROMPTWRIGHT_STATUS" "$PROMPTWRIGHT_ERROR" "$PROMPTWRIGHT_OUTPUT" > failure.txt)");
    const CommandResult result = promptwright(
        run({QStringLiteral("--deliver"), busy.url() + QStringLiteral("/a"), QStringLiteral("--deliver"),
             m_receiver.url() + QStringLiteral("/gone/secret-path"), QStringLiteral("--retries"), QStringLiteral("1"),
             QStringLiteral("--on-failure"), failureScript, QStringLiteral("--output"), output, QStringLiteral("hi")}));

    // The answer was fetched and written, so the run counts as a success although one delivery
    // failed.
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(readFile(output), "Hello there\r\n");
    // Two requests are the 500 and the retry that got through. The 404 target has one request
    // although --retries allows another, because trying again would not help.
    EXPECT_EQ(busy.requests().size(), 2u);
    EXPECT_EQ(m_receiver.requests().size(), 1u);
    QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    const QString note = lines[0].value(QStringLiteral("note")).toString();
    // The note shows the host alone: the port and the path, here /gone/secret-path, are replaced
    // by an ellipsis.
    EXPECT_EQ(note, QStringLiteral("delivered to 1 of 2: http://127.0.0.1/… failed: HTTP 404"));
    EXPECT_TRUE(result.err.contains("delivered to 1 of 2")) << result.err.toStdString();
    EXPECT_FALSE(result.err.contains("secret-path"));

    const QList<QByteArray> facts = readFile(file(QStringLiteral("failure.txt"))).split('\n');
    // Three lines split at the line break give four parts, the last one empty, so the check is for
    // at least three.
    ASSERT_GE(facts.size(), 3) << readFile(file(QStringLiteral("failure.txt"))).toStdString();
    // The command is told DeliveryFailed while runs.jsonl keeps Finished for the same run: the
    // first speaks of the delivery, the second of the answer.
    EXPECT_EQ(facts[0], "DeliveryFailed");
    EXPECT_EQ(facts[1], note.toUtf8());
    EXPECT_EQ(facts[2], output.toUtf8());

    // Standard error says it in the user's language; runs.jsonl keeps English.
    m_environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("de_DE.UTF-8"));
    const CommandResult german = promptwright(
        run({QStringLiteral("--deliver"), m_receiver.url() + QStringLiteral("/gone"), QStringLiteral("--retries"),
             QStringLiteral("0"), QStringLiteral("--output"), output, QStringLiteral("hi")}));
    // The translated text goes to standard error and, just below, the English one to runs.jsonl,
    // both from the same run.
    EXPECT_TRUE(german.err.contains("zugestellt an 0 von 1: http://127.0.0.1/… fehlgeschlagen: HTTP 404"))
        << german.err.toStdString();
    EXPECT_EQ(records().constLast().value(QStringLiteral("note")).toString(),
              QStringLiteral("delivered to 0 of 1: http://127.0.0.1/… failed: HTTP 404"));
    // Taken out again so that the next run starts with the language settings the fixture gave.
    m_environment.remove(QStringLiteral("LC_MESSAGES"));

    // A target that is down.
    const CommandResult unreachable =
        promptwright(run({QStringLiteral("--deliver"), closedPort(), QStringLiteral("--retries"), QStringLiteral("0"),
                          QStringLiteral("--output"), output, QStringLiteral("hi")}));
    EXPECT_EQ(unreachable.exitCode, 0) << unreachable.err.toStdString();
    lines = records();
    // One line for each of the three runs so far, so the one for the unreachable target is at
    // index 2.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2].value(QStringLiteral("note")).toString(),
              QStringLiteral("delivered to 0 of 1: http://127.0.0.1/… failed: no connection"));
}

// The command itself records what it saw while it ran, because the answer file is gone by the time
// the test could look. The test then compares those notes with the run's result.
TEST_F(DeliveryTest, Run_SuccessCommandReadsTheAnswerFromAPrivateFileThatIsGoneAfterwards)
{
    // stat -c %a prints the rights as octal digits, and $(cat ...) drops line breaks at the end,
    // so the answer compares as plain "Hello there". The two literals join into one command; they
    // need the sh delimiter because the script itself contains a parenthesis followed by a quote.
    const QString script = QStringLiteral(
        R"sh(printf '%s\n' "$PROMPTWRIGHT_STATUS" "$PROMPTWRIGHT_ANSWER_FILE" "$(stat -c %a "$PROMPTWRIGHT_ANSWER_FILE")" )sh"
        R"sh("$(cat "$PROMPTWRIGHT_ANSWER_FILE")" "$PROMPTWRIGHT_OUTPUT" > success.txt)sh");
    const QString output = file(QStringLiteral("answer.txt"));
    const CommandResult result = promptwright(
        run({QStringLiteral("--on-success"), script, QStringLiteral("--output"), output, QStringLiteral("hi")}));

    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QList<QByteArray> facts = readFile(file(QStringLiteral("success.txt"))).split('\n');
    ASSERT_GE(facts.size(), 5) << readFile(file(QStringLiteral("success.txt"))).toStdString();
    EXPECT_EQ(facts[0], "Finished");
    // Without this the last check on the file would prove nothing, since a file with an empty name
    // does not exist either.
    EXPECT_FALSE(facts[1].isEmpty());
    // Read and write for the owner, nothing for the group or others.
    EXPECT_EQ(facts[2], "600");
    EXPECT_EQ(facts[3], "Hello there");
    EXPECT_EQ(facts[4], output.toUtf8());
    // The path the command wrote down is looked up after the program has ended: the file must have
    // been there for the command and be removed since.
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(facts[1])));

    // A failed run does not start it.
    QFile::remove(file(QStringLiteral("success.txt")));
    // From here on the model answers 400, so the run fails. The old success.txt was removed first,
    // so a file found afterwards could come only from this run.
    m_service.reply(CannedReply{400, R"({"error": "bad"})"});
    promptwright(
        run({QStringLiteral("--on-success"), script, QStringLiteral("--output"), output, QStringLiteral("hi")}));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("success.txt"))));
}

// The answer mixes bare and CRLF line ends and holds a table. In the mail each of them has to be a
// plain CRLF, both in the text part and in the HTML page that the .html output adds.
TEST_F(DeliveryTest, Run_MailsAnAnswerOfSeveralLinesLineByLineInTheTextAndThePage)
{
    SmtpServer smtp(data() + QStringLiteral("/mails"));
    // A port of 0 would mean there is no server to mail to, so the test stops here instead of
    // failing later on a missing mail.
    ASSERT_GT(smtp.port(), 0);
    writeSettings("SmtpUrl=" + smtp.url().toUtf8() + "\r\nSmtpFrom=robot@example.org\r\n");
    // In the raw string the \n and \r\n stay as written and are JSON escapes, so the program gets
    // real line breaks only after it has parsed the reply.
    m_service.reply(CannedReply{
        200, R"({"output": [{"type": "message", "content": [{"type": "output_text",
                 "text": "First line\nsecond line\r\n\n| a | b |\n|---|---|\n| 1 | 2 |"}]}]})"});
    const CommandResult result =
        promptwright(run({QStringLiteral("--deliver"), QStringLiteral("mailto:ann@example.org"),
                          QStringLiteral("--output"), file(QStringLiteral("lines.html")), QStringLiteral("hi")}));
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    ASSERT_EQ(smtp.mails().size(), 1) << result.err.toStdString();
    const QByteArray mail = smtp.mail(1);
    // Each line of the answer and of the page is a line of the mail, none an encoded line break.
    EXPECT_TRUE(mail.contains("First line\r\nsecond line\r\n\r\n| a | b |\r\n")) << mail.toStdString();
    EXPECT_TRUE(mail.contains("<!DOCTYPE html>\r\n<html>\r\n")) << mail.toStdString();
    // =0A and =0D are how quoted-printable writes a line feed and a carriage return; either would
    // show that a line break was encoded as data instead of ending a line.
    EXPECT_FALSE(mail.contains("=0A")) << mail.toStdString();
    EXPECT_FALSE(mail.contains("=0D")) << mail.toStdString();
}

// The name of the task becomes part of the Subject, so names of more than a thousand characters
// test how the header is folded. Each name gets its own task, run and mail.
TEST_F(DeliveryTest, Task_AVeryLongNameIsASubjectOfShortLinesThatReadsBackWhole)
{
    SmtpServer smtp(data() + QStringLiteral("/mails"));
    ASSERT_GT(smtp.port(), 0);
    writeSettings("SmtpUrl=" + smtp.url().toUtf8() + "\r\nSmtpFrom=robot@example.org\r\n");
    QString words;
    // The names digest0 to digest119 with a blank after each make 80 + 810 + 200 = 1090
    // characters, or 1089 once trimmed, which is more than one line of a mail may hold.
    for (int i = 0; i < 120; ++i) {
        words += QStringLiteral("digest%1 ").arg(i);
    }
    const QString names[] = {
        words.trimmed(),                                                      // plain words, folded at blanks
        QString(1500, QLatin1Char('x')),                                      // one word longer than a line
        QStringLiteral("Nachrichten für Müller ").repeated(60) + QString(QChar(0x1F600)), // not ASCII
    };
    // Counts from 1, as mail() and subject() do, and serves as the number of the output file and
    // as the expected count of mails.
    int n = 0;
    for (const QString &name : names) {
        ++n;
        // The target is stored with the task, so the run below names only the task and still sends
        // a mail.
        ASSERT_EQ(promptwright({QStringLiteral("tasks"), QStringLiteral("add"), name, QStringLiteral("--data"),
                                data(), QStringLiteral("-m"), QStringLiteral("Local"), QStringLiteral("-p"),
                                QStringLiteral("news?"), QStringLiteral("-o"),
                                QStringLiteral("!") + file(QStringLiteral("out%1.txt").arg(n)),
                                QStringLiteral("--deliver"), QStringLiteral("mailto:ann@example.org")})
                      .exitCode,
                  0);
        const CommandResult result = promptwright(
            {QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--task"), name});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_EQ(smtp.mails().size(), n) << result.err.toStdString();
        const QByteArray mail = smtp.mail(n);
        // The record begins with the envelope lines, which end in a bare line feed, and an empty
        // line closes them. The message itself has CRLF line ends, so the first pair of bare line
        // feeds is that border.
        const QByteArray message = mail.mid(mail.indexOf("\n\n") + 2);
        for (const QByteArray &line : message.split('\n')) {
            EXPECT_LE(line.size(), 999) << "case " << n; // 998 and the CR
        }
        const qsizetype at = message.indexOf("Subject:");
        ASSERT_GE(at, 0);
        // Takes the Subject up to the first CRLF, which is its first physical line and not the
        // folded lines that follow.
        const QByteArray header = message.mid(at, message.indexOf("\r\n", at) - at);
        EXPECT_LE(header.size(), 84) << "case " << n << ": " << header.toStdString();
        // Checks the other side of folding: put together again, the subject must equal the name to
        // the last character, so no blank may be lost or added at a fold.
        EXPECT_EQ(smtp.subject(n), QStringLiteral("Promptwright: ") + name) << "case " << n;
    }
}

// Three runs against one SMTP server: one accepted, one with a wrong password, one with a
// recipient the server does not take. The mail count stays at 1 after the first, and each refusal
// is read from the newest line of runs.jsonl.
TEST_F(DeliveryTest, Run_MailsTheAnswerWithItsPageAsAnAlternativeAndSaysWhyAServerRefused)
{
    SmtpServer smtp(data() + QStringLiteral("/mails"));
    ASSERT_GT(smtp.port(), 0);
    m_environment.insert(QStringLiteral("PW_TEST_SMTP_PASSWORD"), QStringLiteral("right"));
    // The password entry names an environment variable, so the test changes the password between
    // runs without touching the file. SmtpFrom has a display name here; the envelope below must
    // hold the bare address.
    writeSettings("SmtpUrl=" + smtp.url().toUtf8() +
                  "\r\nSmtpUser=user\r\nSmtpPassword=env:PW_TEST_SMTP_PASSWORD\r\nSmtpFrom=Promptwright "
                  "<robot@example.org>\r\n");
    const QString page = file(QStringLiteral("answer.html"));
    // Two addresses in one mailto: are a single target: one mail with two recipients, noted as
    // delivered to 1 of 1.
    const CommandResult result =
        promptwright(run({QStringLiteral("--deliver"), QStringLiteral("mailto:ann@example.org,bob@example.net"),
                          QStringLiteral("--output"), page, QStringLiteral("hi")}));

    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    ASSERT_EQ(smtp.mails().size(), 1) << result.err.toStdString();
    const QByteArray mail = smtp.mail(1);
    EXPECT_TRUE(mail.startsWith("MAIL FROM: robot@example.org\nRCPT TO: ann@example.org,bob@example.net\n"))
        << mail.toStdString();
    EXPECT_TRUE(mail.contains("Subject: Promptwright: Local")) << mail.toStdString();
    EXPECT_TRUE(mail.contains("multipart/alternative")) << mail.toStdString();
    EXPECT_TRUE(mail.contains("Content-Type: text/plain; charset=utf-8")) << mail.toStdString();
    EXPECT_TRUE(mail.contains("Content-Type: text/html; charset=utf-8")) << mail.toStdString();
    EXPECT_TRUE(mail.contains("Hello there")) << mail.toStdString();
    EXPECT_TRUE(mail.contains("<html")) << mail.toStdString();
    EXPECT_EQ(records().constFirst().value(QStringLiteral("note")).toString(), QStringLiteral("delivered to 1 of 1"));

    // A wrong password is refused with the server's own words; the answer stays written.
    m_environment.insert(QStringLiteral("PW_TEST_SMTP_PASSWORD"), QStringLiteral("wrong"));
    // A new file name, so that the text found in it can only come from the refused run.
    const QString text = file(QStringLiteral("second.txt"));
    const CommandResult refused =
        promptwright(run({QStringLiteral("--deliver"), QStringLiteral("mailto:ann@example.org"),
                          QStringLiteral("--output"), text, QStringLiteral("hi")}));
    EXPECT_EQ(refused.exitCode, 0) << refused.err.toStdString();
    EXPECT_EQ(readFile(text), "Hello there\r\n");
    // Still the one mail from before: nothing of the refused run reached the server's folder.
    EXPECT_EQ(smtp.mails().size(), 1);
    const QString note = records().constLast().value(QStringLiteral("note")).toString();
    // 535 is the SMTP reply for failed authentication. Only the start is compared because the
    // server's own words follow it, and the part of the address before the @ is shown as an
    // ellipsis.
    EXPECT_TRUE(note.startsWith(QStringLiteral("delivered to 0 of 1: mailto:…@example.org failed: 535")))
        << note.toStdString();
    // "wrong" is the password itself, so its absence shows that the refusal is told without it,
    // here and on standard error.
    EXPECT_FALSE(readFile(file(QStringLiteral("runs.jsonl"))).contains("wrong"));
    EXPECT_FALSE(refused.err.contains("wrong"));
    EXPECT_FALSE(refused.err.contains("ann@"));

    // A recipient the server refuses for good is not asked again, and the refusal names only its domain.
    m_environment.insert(QStringLiteral("PW_TEST_SMTP_PASSWORD"), QStringLiteral("right"));
    const CommandResult unknown =
        promptwright(run({QStringLiteral("--deliver"), QStringLiteral("mailto:nobody@example.org"),
                          QStringLiteral("--output"), text, QStringLiteral("hi")}));
    EXPECT_EQ(unknown.exitCode, 0) << unknown.err.toStdString();
    const QString refusal = records().constLast().value(QStringLiteral("note")).toString();
    // 550 is a permanent refusal. The note keeps the domain and must not hold the name before the
    // @, which the next check makes sure of.
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("delivered to 0 of 1: mailto:…@example.org failed: 550")))
        << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("nobody"))) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("attempts"))) << refusal.toStdString();
}

// With no server at the port the delivery fails, but the exit code stays 0 and the answer is in
// its file.
TEST_F(DeliveryTest, Run_MailToAServerThatIsDownFailsTheDeliveryOnly)
{
    // Retries=0 comes from settings.ini here and not from the command line, so the failure is
    // reported after one try.
    writeSettings("SmtpUrl=smtp://127.0.0.1:" + QByteArray::number(testsupport::closedLoopbackPort()) +
                  "\r\nSmtpFrom=robot@example.org\r\nRetries=0\r\n");
    const QString output = file(QStringLiteral("answer.txt"));
    const CommandResult result =
        promptwright(run({QStringLiteral("--deliver"), QStringLiteral("mailto:ann@example.org"),
                          QStringLiteral("--output"), output, QStringLiteral("hi")}));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(readFile(output), "Hello there\r\n");
    const QString note = records().constFirst().value(QStringLiteral("note")).toString();
    // The reason after "failed:" is left open; what is fixed is the count and the shortened
    // address.
    EXPECT_TRUE(note.startsWith(QStringLiteral("delivered to 0 of 1: mailto:…@example.org failed: ")))
        << note.toStdString();
}

// The gate looks at the answer after it has come, so the model is asked in each case, and a match
// stops both the file and the delivery. The run still gets its line in runs.jsonl.
TEST_F(DeliveryTest, Run_AnswerAGateFindsNothingNewInIsNeitherWrittenNorDelivered)
{
    m_receiver.reply(CannedReply{200, "ok"});
    const QString output = file(QStringLiteral("answer.txt"));
    // The answer is "Hello there" in each case. The first pattern covers the whole of it without
    // regard to case, the second matches in the middle without anchors, and the third would need
    // the answer to be NOTHING, so it lets this one through.
    const struct
    {
        const char *name;
        const char *pattern;
        bool skipped;
    } cases[] = {
        {"Matches", "(?i)^\\s*hello there\\s*$", true},
        {"MatchesInside", "there", true},
        {"LetsThrough", "^\\s*NOTHING\\s*$", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The output and the records of the case before are removed, so that a file found later
        // and the count of one line belong to this run.
        QFile::remove(output);
        QFile::remove(file(QStringLiteral("runs.jsonl")));
        // The server keeps the requests of all cases, so the check below counts only those added
        // since here.
        const std::size_t before = m_receiver.requests().size();
        const CommandResult result = promptwright(run(
            {QStringLiteral("--skip-if"), QString::fromUtf8(c.pattern), QStringLiteral("--deliver"),
             m_receiver.url() + QStringLiteral("/hook"), QStringLiteral("--output"), output, QStringLiteral("hi")}));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(QFile::exists(output), !c.skipped);
        EXPECT_EQ(m_receiver.requests().size() - before, c.skipped ? 0u : 1u);
        const QList<QJsonObject> lines = records();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(),
                  c.skipped ? QStringLiteral("Skipped (nothing new)") : QStringLiteral("Finished"));
        if (c.skipped) {
            EXPECT_EQ(lines[0].value(QStringLiteral("note")).toString(), QStringLiteral("skipIf matched"));
            EXPECT_TRUE(result.err.contains("Skipped (nothing new): skipIf matched")) << result.err.toStdString();
            // The "run 1:" prefix belongs to runs of the scheduler, as the serve test below shows;
            // a single run must not have it.
            EXPECT_FALSE(result.err.contains("run 1:")) << result.err.toStdString(); // a number of no queue shown
            EXPECT_EQ(result.err.count("skipIf matched"), 1) << result.err.toStdString(); // said once
            EXPECT_TRUE(result.out.isEmpty());
        }
    }

    // A pattern that is no regular expression is refused before anything is sent.
    const std::size_t asked = m_service.requests().size();
    const CommandResult refused =
        promptwright(run({QStringLiteral("--skip-if"), QStringLiteral("(unclosed"), QStringLiteral("hi")}));
    // The exit code is 2, not that of a failed run, and the count of requests taken before must be
    // unchanged: the pattern is checked before the model is asked.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("skip-if")) << refused.err.toStdString();
    EXPECT_EQ(m_service.requests().size(), asked);
}

// Three runs of one task show the gate: the first has nothing to compare with and is delivered,
// the second gets the same answer and is skipped, the third gets a new answer but is told not to
// deliver. The receiver's count therefore stays at 1 from the first run on.
TEST_F(DeliveryTest, Task_TheSameAnswerAsLastTimeIsSkippedAndItsTargetsComeFromTasksJson)
{
    m_receiver.reply(CannedReply{200, "ok"});
    const QString output = file(QStringLiteral("digest.txt"));
    ASSERT_EQ(promptwright({QStringLiteral("tasks"), QStringLiteral("add"), QStringLiteral("Digest"),
                            QStringLiteral("--data"), data(), QStringLiteral("-m"), QStringLiteral("Local"),
                            QStringLiteral("-p"), QStringLiteral("news?"), QStringLiteral("-o"),
                            QStringLiteral("!") + output, QStringLiteral("--deliver"),
                            m_receiver.url() + QStringLiteral("/hook"), QStringLiteral("--skip-unchanged-answer")})
                  .exitCode,
              0);
    // The store reads the file the program wrote. It holds what was there at the last LoadTasks(),
    // so it is loaded again below after the program has changed the file.
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    tasks.LoadTasks();
    ASSERT_EQ(tasks.TaskList().size(), 1);
    EXPECT_EQ(tasks.TaskList().at(0).Rules.deliver, QStringList{m_receiver.url() + QStringLiteral("/hook")});
    EXPECT_TRUE(tasks.TaskList().at(0).Rules.skipUnchangedAnswer);

    // Names neither target nor gate, so both have to come from tasks.json.
    const QStringList runTask{QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--task"),
                              QStringLiteral("Digest")};
    ASSERT_EQ(promptwright(runTask).exitCode, 0);
    EXPECT_EQ(m_receiver.requests().size(), 1u);
    const CommandResult second = promptwright(runTask);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    // Unchanged from the first run: the skipped answer was not sent.
    EXPECT_EQ(m_receiver.requests().size(), 1u);
    // --no-deliver keeps this run's answer to its file.
    m_service.reply(CannedReply{
        200, R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "News!"}]}]})"});
    // The new answer set just above matters: the old one would be skipped as unchanged, and
    // nothing would show what --no-deliver does. The list is copied because << appends to the list
    // it is used on.
    ASSERT_EQ(promptwright(QStringList(runTask) << QStringLiteral("--no-deliver")).exitCode, 0);
    EXPECT_EQ(m_receiver.requests().size(), 1u);
    EXPECT_EQ(readFile(output), "News!\r\n");

    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(lines[1].value(QStringLiteral("status")).toString(), QStringLiteral("Skipped (nothing new)"));
    EXPECT_EQ(lines[1].value(QStringLiteral("note")).toString(), QStringLiteral("the same answer as the last run"));
    // The skipped run wrote nothing, so it names no output, though the task's file is there.
    EXPECT_TRUE(lines[1].value(QStringLiteral("output")).isNull()) << lines[1].value(QStringLiteral("output")).toString().toStdString();
    EXPECT_EQ(lines[2].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    tasks.LoadTasks();
    // The result stored with the task is that of its last run, the third, and not the skipped one
    // in between.
    EXPECT_EQ(tasks.TaskList().at(0).LastResult, QStringLiteral("Finished"));
    // The skipped answer is kept in the history with its text.
    HistoryStore history(data() + QLatin1Char('/'));
    ASSERT_TRUE(history.open());
    HistoryFilter skipped;
    // Filters by the status text, so only the second of the three runs is found.
    skipped.status = QStringLiteral("Skipped (nothing new)");
    // Full asks for the stored texts along with the entries; the check of the answer below needs
    // them.
    const QList<HistoryEntry> kept = history.find(skipped, HistoryTexts::Full);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].answer, std::optional<QString>(QStringLiteral("Hello there")));

    // The gate goes off again with --every-answer.
    ASSERT_EQ(promptwright({QStringLiteral("tasks"), QStringLiteral("edit"), QStringLiteral("Digest"),
                            QStringLiteral("--data"), data(), QStringLiteral("--every-answer")})
                  .exitCode,
              0);
    tasks.LoadTasks();
    EXPECT_FALSE(tasks.TaskList().at(0).Rules.skipUnchangedAnswer);
    // An edit of one rule leaves the others alone: the target is still there after the gate was
    // turned off.
    EXPECT_EQ(tasks.TaskList().at(0).Rules.deliver.size(), 1);

    // A target of no known form is refused by name.
    const CommandResult bad = promptwright({QStringLiteral("tasks"), QStringLiteral("edit"), QStringLiteral("Digest"),
                                            QStringLiteral("--data"), data(), QStringLiteral("--deliver"),
                                            QStringLiteral("ftp://example.org/x")});
    // Refused as a wrong argument with exit code 2, before the task takes it over.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("no delivery target")) << bad.err.toStdString();
}

// serve --once ends when its due tasks are done, and this shows that a delivery still under way
// counts as not done: the receiver is made slow, and its request and the note must be complete
// when the program has ended.
TEST_F(DeliveryTest, ServeOnce_DeliversADueTasksAnswerBeforeItEnds)
{
    CannedReply slow{200, "ok"};
    slow.delay = std::chrono::milliseconds(500); // the delivery outlasts the run
    m_receiver.reply(slow);
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    // The values follow the order of the fields. The last one is the time of the last run, years
    // back, so with an interval of 60 minutes the task is due at once.
    TTaskConfig task{QStringLiteral("Digest"),
                     QStringLiteral("Local"),
                     QStringLiteral("news?"),
                     {},
                     QStringLiteral("!") + file(QStringLiteral("digest.txt")),
                     60,
                     QStringLiteral("2020-01-01 00:00")};
    task.Enabled = true;
    task.Rules.deliver = {m_receiver.url() + QStringLiteral("/hook/secret")};
    tasks.AddTask(task);
    // Must come before the program starts, since the program learns of the task from tasks.json
    // alone.
    tasks.SaveTasks();

    const CommandResult result =
        promptwright({QStringLiteral("serve"), QStringLiteral("--once"), QStringLiteral("-d"), data()});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(m_receiver.requests().size(), 1u);
    // Runs of the scheduler carry a number, so messages can be told apart; this is the first one.
    EXPECT_TRUE(result.err.contains("run 1: delivered to 1 of 1")) << result.err.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(m_receiver.onlyRequest().body)).object();
    EXPECT_EQ(body.value(QStringLiteral("task")).toString(), QStringLiteral("Digest"));
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    // The scheduler's note comes first.
    EXPECT_TRUE(lines[0].value(QStringLiteral("note")).toString().endsWith(QStringLiteral("; delivered to 1 of 1")))
        << lines[0].value(QStringLiteral("note")).toString().toStdString();
    EXPECT_TRUE(QDir(data() + QStringLiteral("/running")).isEmpty());
}

// Covers the time between the answer being written and the delivery ending. The program is killed
// in it, and the next start has to make the record from the journal entry that was left behind.
TEST_F(DeliveryTest, Serve_KilledWhileDeliveringLeavesTheFinishedRunForTheNextStart)
{
    // The receiver takes the connection and never answers: the delivery is still under way when the
    // program is killed, however long the machine takes to get there.
    const testsupport::SilentListener receiver;
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    TTaskConfig task{QStringLiteral("Digest"),
                     QStringLiteral("Local"),
                     QStringLiteral("news?"),
                     {},
                     QStringLiteral("!") + file(QStringLiteral("digest.txt")),
                     60,
                     QStringLiteral("2020-01-01 00:00")};
    task.Enabled = true;
    task.Rules.deliver = {receiver.url() + QStringLiteral("/hook")};
    tasks.AddTask(task);
    tasks.SaveTasks();

    QProcess serve;
    startProgram(serve, {QStringLiteral("serve"), QStringLiteral("-d"), data()});
    ASSERT_TRUE(serve.waitForStarted());
    // The answer is written and its delivery under way: the journal holds the run's finished line.
    const auto journal = [&] {
        QByteArray all;
        // The entries themselves, not the temporary file of one being replaced.
        for (const QString &name :
             QDir(data() + QStringLiteral("/running")).entryList({QStringLiteral("*.json")}, QDir::Files)) {
            // The texts of all entries are joined, so the caller can search them without knowing a
            // file's name.
            all += readFile(data() + QStringLiteral("/running/") + name);
        }
        return all;
    };
    // The entry already says that the delivery did not end while it is still under way. That is
    // what lets it stand as it is if the program dies; seeing the text means the moment for the
    // kill has come.
    ASSERT_TRUE(waitUntil([&] { return journal().contains("the delivery did not end"); }, 30000))
        << serve.readAllStandardError().toStdString();
    // The answer is in its file before the delivery has ended, so the kill cannot cost it.
    EXPECT_EQ(readFile(file(QStringLiteral("digest.txt"))), "Hello there\r\n");
    // On Unix this is SIGKILL, which a program cannot catch: it has no chance to record the run or
    // clear its journal entry.
    serve.kill();
    ASSERT_TRUE(serve.waitForFinished(30000));
    // Until a run's delivery is over its record exists in the journal alone, so the line found
    // later must have been written by the next start.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("runs.jsonl"))));

    // The next start records it as it was: finished, its answer written, the delivery unfinished.
    const CommandResult next =
        promptwright({QStringLiteral("serve"), QStringLiteral("--once"), QStringLiteral("-d"), data()});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const QList<QJsonObject> lines = records();
    // One line, so the interrupted run is recorded once and the task was not run a second time.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(lines[0].value(QStringLiteral("output")).toString(), file(QStringLiteral("digest.txt")));
    EXPECT_TRUE(lines[0]
                    .value(QStringLiteral("note"))
                    .toString()
                    .endsWith(QStringLiteral("the delivery did not end: the program ended first")))
        << lines[0].value(QStringLiteral("note")).toString().toStdString();
}

// The stop must cut a delivery short without losing the run: the program ends with code 0, the run
// is recorded as Finished and the delivery as failed. It is tried for the scheduler and for a
// single run of the same task.
TEST_F(DeliveryTest, StopRequestWhileATargetNeverAnswers_EndsTheProgramWithTheRunFinished)
{
    // Accepts the connection and never says a word: without the stop, each attempt waits out its
    // 30 s time-out and the retries come on top.
    testsupport::SilentListener silent;
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    TTaskConfig task{QStringLiteral("Digest"),
                     QStringLiteral("Local"),
                     QStringLiteral("news?"),
                     {},
                     QStringLiteral("!") + file(QStringLiteral("digest.txt")),
                     60,
                     QStringLiteral("2020-01-01 00:00")};
    task.Enabled = true;
    task.Rules.deliver = {silent.url() + QStringLiteral("/hook")};
    tasks.AddTask(task);
    tasks.SaveTasks();

    const struct
    {
        const char *label;
        QStringList arguments;
    } cases[] = {
        {"serve --once", {QStringLiteral("serve"), QStringLiteral("--once")}}, // first, while the task is due
        {"run --task", {QStringLiteral("run"), QStringLiteral("--task"), QStringLiteral("Digest")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case counts its own records, so those of the case before must go.
        QFile::remove(file(QStringLiteral("runs.jsonl")));
        QProcess program;
        // The data folder is added here, since both commands take it in the same way.
        startProgram(program, c.arguments + QStringList{QStringLiteral("-d"), data()});
        ASSERT_TRUE(program.waitForStarted());
        // The answer is written and its delivery under way.
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const QString &name :
                     QDir(data() + QStringLiteral("/running")).entryList({QStringLiteral("*.json")}, QDir::Files)) {
                    // This text stands in the journal entry while the delivery is under way, so
                    // the stop is sent neither before the answer is written nor after the delivery
                    // is over.
                    if (readFile(data() + QStringLiteral("/running/") + name).contains("the delivery did not end")) {
                        return true;
                    }
                }
                return false;
            },
            30000));
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        // 15 seconds is half the time-out of one attempt, so a program that ends in this time was
        // stopped by the signal and did not simply run out of time.
        const bool ended = program.waitForFinished(15000);
        // A program that did not stop is ended here, before the assertion below leaves the test.
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still delivering " << stopping.elapsed() << " ms after the stop request";
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(program.readAllStandardError().contains("failed: stopped: the program ended"));
        const QList<QJsonObject> lines = records();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
        // Searched for anywhere in the note, because a run of the scheduler has the scheduler's
        // own words before it.
        EXPECT_TRUE(lines[0].value(QStringLiteral("note")).toString().contains(QStringLiteral("delivered to 0 of 1")))
            << lines[0].value(QStringLiteral("note")).toString().toStdString();
        // The stop is an orderly end: unlike after a kill, no entry is left for the next start.
        EXPECT_TRUE(QDir(data() + QStringLiteral("/running")).isEmpty());
    }
}

// Two gates work together here. OnlyWhenChanged looks at the source before the model is asked,
// skipIf at the answer afterwards. A skipped answer must still count as having dealt with the
// source, or the same page would be sent to the model at each run.
TEST_F(DeliveryTest, Task_ASourceWhoseAnswerHadNothingNewIsNotAskedAboutAgain)
{
    testsupport::writeFile(file(QStringLiteral("source.txt")), "the page");
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    // The prompt is nothing but the content of the file, so an unchanged file means an unchanged
    // prompt.
    TTaskConfig task{QStringLiteral("Watch"),
                     QStringLiteral("Local"),
                     QStringLiteral("[FILE=") + file(QStringLiteral("source.txt")) + QLatin1Char(']'),
                     {},
                     QStringLiteral("!") + file(QStringLiteral("watch.txt")),
                     60,
                     {}};
    task.OnlyWhenChanged = true;
    // Matches inside "Hello there", the answer the fixture sets, so the first run ends as skipped.
    task.Rules.skipIf = QStringLiteral("Hello");
    tasks.AddTask(task);
    tasks.SaveTasks();
    const QStringList runTask{QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--task"),
                              QStringLiteral("Watch")};
    ASSERT_EQ(promptwright(runTask).exitCode, 0);
    ASSERT_EQ(promptwright(runTask).exitCode, 0);
    // Two runs, one request: the second ended before the model was asked.
    EXPECT_EQ(m_service.requests().size(), 1u);
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 2);
    // The two texts tell which gate stopped the run: "nothing new" is judged from the answer,
    // "unchanged" from the source.
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Skipped (nothing new)"));
    EXPECT_EQ(lines[1].value(QStringLiteral("status")).toString(), QStringLiteral("Skipped (unchanged)"));
    // Neither run wrote an answer, so the task's file was never made.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("watch.txt"))));
}

} // namespace
