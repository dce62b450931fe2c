// Several inputs through the built program: each goes, in the order given, as what it is in the
// protocol's own form (images, audio on the chat form, PDFs on Responses and Anthropic); an input the
// protocol cannot take fails the run before anything is sent and is named; a task keeps the inputs
// after the first in "moreInputs".
#include "tests/cli/clifixture.h"

#include <QJsonArray>

namespace severalinputs {

// Runs the built program with several -i inputs and checks the request that reaches a loopback
// server, or that none does. The byte constants are just long enough to begin like real files of
// their kind; a test writes them to the data folder, saves a model for one protocol and passes the
// paths on the command line. sentParts then takes the content list out of the recorded request,
// and json builds the parts it is compared with. The last test sends the inputs through a saved
// task instead.
const QByteArray Jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12);
// The length is given because a QByteArray made from a bare literal ends at the first NUL, which
// here comes after eight bytes. Eight more follow: four for the chunk length and four for IHDR, 16
// in all.
const QByteArray Png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
// Five groups of four bytes make 20; without the length the text would stop inside the second
// group.
const QByteArray Wav("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 20);
const QByteArray Pdf("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"); // no NUL inside: read to its end

// Holds the steps the tests share: saving a model, putting an input into the data folder and
// taking the sent message apart.
class SeveralInputsTest : public CliTest
{
protected:
    // Hides the fixture's own writeModel, because these tests choose the protocol too. The model
    // is always called M, the name the commands pass with -m.
    void writeModel(const QString &url, ApiChoice api)
    {
        ModelStore store(file(QStringLiteral("models.json")));
        TModelConfig model{QStringLiteral("M"), url,  QStringLiteral("sk-test"), QStringLiteral("tiny"),
                           QStringLiteral("0.5"), 100, 5, 10};
        model.Api = api;
        store.AddModel(model);
        store.SaveModels();
    }

    // Returns the full path, which the tests use both as an argument and in the messages they
    // expect.
    QString input(const char *name, const QByteArray &bytes)
    {
        const QString path = file(QString::fromUtf8(name));
        testsupport::writeFile(path, bytes);
        return path;
    }

    // The content parts of the one user message that was sent.
    static QJsonArray sentParts(const testsupport::RecordedRequest &request, ApiChoice api)
    {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        // Responses keeps its messages under "input", the other protocols under "messages".
        const QJsonArray messages =
            body.value(api == ApiChoice::OpenAIResponses ? QStringLiteral("input") : QStringLiteral("messages")).toArray();
        // The user's message is the last one, whatever stands before it. Content sent as a plain
        // string turns into an empty array here, which the callers' size checks report.
        return messages.last().toObject().value(QStringLiteral("content")).toArray();
    }
};

// The answer has to have the shape the chosen protocol reads, or the run would fail for a reason
// the test is not about. Gemini shares the chat completions form, and Responses is the default.
std::string okAnswer(ApiChoice api)
{
    switch (api) {
    case ApiChoice::AnthropicMessages:
        return R"({"content": [{"type": "text", "text": "ok"}]})";
    case ApiChoice::OpenAIChatCompletions:
    case ApiChoice::GeminiChatCompletions:
        return R"({"choices": [{"message": {"content": "ok"}}]})";
    default:
        return ResponsesAnswer;
    }
}

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// An expected part, written as JSON with the base64 put in.
QJsonObject json(const char *text, const QString &data = {})
{
    // arg is called only when there is data, since Qt warns when a text has no placeholder to
    // fill. A mistake in the JSON gives an empty object, which then differs from the part that was
    // sent.
    const QString written = QString::fromUtf8(text);
    return QJsonDocument::fromJson((data.isEmpty() ? written : written.arg(data)).toUtf8()).object();
}

TEST_F(SeveralInputsTest, Run_SendsEachInputInOrderAsWhatItIs)
{
    const QString jpeg = input("photo.jpg", Jpeg);
    const QString png = input("chart.png", Png);
    const QString wav = input("note.audio", Wav); // not converted: its name is not .wav
    const QString pdf = input("report.pdf", Pdf);
    // Each row lists the inputs in command-line order and the parts expected in the same order.
    // Kinds are mixed within a row, so sorting them by kind would show. The web address in the
    // first row is expected to go out as an address, without being fetched and encoded.
    const struct
    {
        const char *name;
        ApiChoice api;
        QStringList inputs;
        QList<QJsonObject> parts; // after the prompt's text part
    } cases[] = {
        {"Responses", ApiChoice::OpenAIResponses,
         {jpeg, pdf, QStringLiteral("https://example.org/map.png")},
         {json(R"({"type": "input_image", "image_url": "data:image/jpeg;base64,%1"})", b64(Jpeg)),
          json(R"({"type": "input_file", "filename": "report.pdf", "file_data": "data:application/pdf;base64,%1"})",
               b64(Pdf)),
          json(R"({"type": "input_image", "image_url": "https://example.org/map.png"})")}},
        {"Anthropic", ApiChoice::AnthropicMessages,
         {png, pdf},
         {json(R"({"type": "image", "source": {"type": "base64", "media_type": "image/png", "data": "%1"}})", b64(Png)),
          json(R"({"type": "document", "source": {"type": "base64", "media_type": "application/pdf", "data": "%1"}})",
               b64(Pdf))}},
        {"ChatCompletions", ApiChoice::OpenAIChatCompletions,
         {wav, jpeg},
         {json(R"({"type": "input_audio", "input_audio": {"data": "%1", "format": "wav"}})", b64(Wav)),
          json(R"({"type": "image_url", "image_url": {"url": "data:image/jpeg;base64,%1"}})", b64(Jpeg))}},
    };
    for (const auto &c : cases) {
        // A new server for each row lets onlyRequest see just that row's request.
        testsupport::LoopbackServer server;
        server.reply({200, okAnswer(c.api)});
        writeModel(server.url(), c.api);
        QStringList arguments{QStringLiteral("run"), QStringLiteral("-m"), QStringLiteral("M"), QStringLiteral("-d"),
                              data(), QStringLiteral("-q")};
        // Every path gets its own -i; the order of these pairs is the order the parts must have.
        for (const QString &path : c.inputs) {
            arguments << QStringLiteral("-i") << path;
        }
        const CommandResult result = promptwright(arguments + QStringList{QStringLiteral("Compare these")});
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err.toStdString();
        const QJsonArray parts = sentParts(server.onlyRequest(), c.api);
        // The extra one is the prompt: three inputs in the Responses row make four parts. The
        // count is checked first because the loop below goes through the parts by index.
        ASSERT_EQ(parts.size(), c.parts.size() + 1) << c.name;
        EXPECT_EQ(parts.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Compare these"));
        for (qsizetype i = 0; i < c.parts.size(); ++i) {
            // Whole objects are compared, so an additional or missing field fails as well, while
            // the order of the keys does not matter.
            EXPECT_EQ(parts.at(i + 1).toObject(), c.parts.at(i)) << c.name << " part " << i + 1;
        }
        // The next row saves its own model M, so this row's file is cleared away first.
        QFile::remove(file(QStringLiteral("models.json")));
    }
}

TEST_F(SeveralInputsTest, Run_NamesTheInputTheProtocolCannotTakeAndSendsNothing)
{
    const QString jpeg = input("photo.jpg", Jpeg);
    const QString wav = input("note.audio", Wav); // not converted: its name is not .wav
    const QString pdf = input("report.pdf", Pdf);
    // The first input is a JPEG in every row, which all three protocols take. The refusal must
    // therefore come from the second one, which shows that the check goes through the whole list.
    const struct
    {
        ApiChoice api;
        QString second;
        // A piece of the message is enough, but it includes the full path, so the right input has
        // to be named.
        QString error;
    } cases[] = {
        {ApiChoice::GeminiChatCompletions, pdf,
         QStringLiteral("Gemini (OpenAI-compatible) takes no PDF: the PDF file \"%1\" can go to a model whose API is "
                        "OpenAI Responses or Anthropic Messages")
             .arg(pdf)},
        {ApiChoice::OpenAIChatCompletions, pdf, QStringLiteral("takes no PDF: the PDF file \"%1\"").arg(pdf)},
        {ApiChoice::OpenAIResponses, wav, QStringLiteral("OpenAI Responses takes no audio: the audio file \"%1\"").arg(wav)},
    };
    for (const auto &c : cases) {
        testsupport::LoopbackServer server;
        // The server stands ready to answer, so an empty request list means that the program did
        // not ask.
        server.reply({200, okAnswer(c.api)});
        writeModel(server.url(), c.api);
        const CommandResult result =
            promptwright({QStringLiteral("run"), QStringLiteral("-m"), QStringLiteral("M"), QStringLiteral("-d"), data(),
                          QStringLiteral("-i"), jpeg, QStringLiteral("-i"), c.second, QStringLiteral("Compare")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(result.err).contains(c.error)) << result.err.toStdString();
        EXPECT_TRUE(server.requests().empty());
        QFile::remove(file(QStringLiteral("models.json")));
    }
    // A further input that is not there is refused before anything is sent, as the first one is.
    writeModel(QStringLiteral("http://127.0.0.1:9"), ApiChoice::OpenAIResponses);
    const CommandResult missing =
        promptwright({QStringLiteral("run"), QStringLiteral("-m"), QStringLiteral("M"), QStringLiteral("-d"), data(),
                      QStringLiteral("-i"), jpeg, QStringLiteral("-i"), file(QStringLiteral("gone.png")), QStringLiteral("x")});
    // A missing file gives 2, while an input the protocol can't take gives 1 above: the command is
    // turned down before it becomes a run.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("does not exist")) << missing.err.toStdString();
}

TEST_F(SeveralInputsTest, TasksAddKeepsTheFurtherInputsAndRunTaskSendsThemAll)
{
    testsupport::LoopbackServer server;
    server.reply({200, okAnswer(ApiChoice::OpenAIResponses)});
    writeModel(server.url(), ApiChoice::OpenAIResponses);
    const QString jpeg = input("photo.jpg", Jpeg);
    const QString pdf = input("report.pdf", Pdf);
    CommandResult result = promptwright({QStringLiteral("tasks"), QStringLiteral("add"), QStringLiteral("Two"),
                                         QStringLiteral("-d"), data(), QStringLiteral("-m"), QStringLiteral("M"),
                                         QStringLiteral("-p"), QStringLiteral("Compare"), QStringLiteral("-o"),
                                         file(QStringLiteral("two.txt")), QStringLiteral("-i"), jpeg,
                                         QStringLiteral("-i"), pdf});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // mid(3) steps over the three bytes of the UTF-8 byte-order mark at the start of tasks.json,
    // so parsing begins at the opening bracket.
    const QJsonObject task =
        QJsonDocument::fromJson(testsupport::readFile(file(QStringLiteral("tasks.json"))).mid(3)).array().at(0).toObject();
    // The first input stays in the single-value field and only those after it go into the list, so
    // a reader needs both fields, in this order, to get all inputs.
    EXPECT_EQ(task.value(QStringLiteral("inputImageAudio")).toString(), jpeg);
    EXPECT_EQ(task.value(QStringLiteral("moreInputs")).toArray(), QJsonArray{pdf});

    result = promptwright({QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("--task"),
                           QStringLiteral("Two")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // onlyRequest also shows that adding the task sent nothing; the one request comes from running
    // it.
    const QJsonArray parts = sentParts(server.onlyRequest(), ApiChoice::OpenAIResponses);
    // The prompt's text and the two inputs, the JPEG before the PDF as they were added.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts.at(1).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("input_image"));
    EXPECT_EQ(parts.at(2).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("input_file"));

    // One -i on edit replaces them all.
    result = promptwright({QStringLiteral("tasks"), QStringLiteral("edit"), QStringLiteral("Two"), QStringLiteral("-d"),
                           data(), QStringLiteral("-i"), pdf});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // With one input left, the key is dropped altogether and not written as an empty list.
    EXPECT_FALSE(testsupport::readFile(file(QStringLiteral("tasks.json"))).contains("moreInputs"));
}

} // namespace severalinputs
