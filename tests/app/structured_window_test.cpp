// The Schema box of the Home tab and of the task editor, through the window: a schema that is not valid
// is refused with a warning before anything is queued or saved; a schema file chosen with the box's
// button goes into the request and the answer is written as JSON; the task editor keeps it in
// tasks.json and Run Task sends it.
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/dialogs.h"
#include "ui/hometab.h"
#include "ui/inputlist.h"
#include "ui/taskstab.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

using testsupport::CannedReply;
using testsupport::child;
using testsupport::readFile;
using testsupport::waitUntil;

// Puts the application window in front of a loopback server that holds one canned answer, then
// compares the widgets, the request body and the files on disk. models.json is written before the
// window starts, because the form is expected to come up with that model. The tests fill widgets
// found by name, queue a run by button and call Timer1Timer themselves, since the form's own timer
// is stopped. A run is over when runner() is null again; only then are the request and the output
// file looked at. The schema text below serves as file content, as box text and as the expected
// value in the request.
const char *const Schema = R"({"type": "object", "properties": {"mood": {"enum": ["calm", "stormy"]}},
    "required": ["mood"], "additionalProperties": false})";

class SchemaBoxTest : public AppFormTest
{
protected:
    // Order matters: the reply and models.json have to be ready before start(), and the timer is
    // stopped right after it, so that a run begins only when a test ticks the form.
    AppWindow startWithModel()
    {
        // The answer's text is itself JSON. In the raw string the backslashes stay, so the outer
        // parse turns the text into {"mood":"calm"}, and that is what the runs write out.
        m_server.reply(CannedReply{
            200, R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "{\"mood\":\"calm\"}"}]}]})"});
        ModelStore store(dataFile("models.json"));
        store.AddModel(TModelConfig{QStringLiteral("Local"), m_server.url(), QStringLiteral("key"),
                                    QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 5});
        store.SaveModels();
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        return form;
    }

    // Digs out text.format of the newest request: a body {"text":{"format":{"schema":{...}}}}
    // yields {"schema":{...}}. A missing key gives an empty object, so a request without a schema
    // fails the comparison instead of stopping the test. At least one request must have arrived,
    // as back() needs an element.
    QJsonObject lastFormat() const
    {
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(m_server.requests().back().body)).object();
        return body.value(QStringLiteral("text")).toObject().value(QStringLiteral("format")).toObject();
    }

    QString out(const char *name) const { return m_folder.file(QStringLiteral("out/") + QLatin1StringView(name)); }

    testsupport::LoopbackServer m_server;
};

// Goes through the same button twice: first with text that must stop at the warning, then with a
// file that must reach the server. One window serves both halves, so the refused attempt must
// leave no row behind.
TEST_F(SchemaBoxTest, HomeRun_RefusesABadSchemaAndSendsAChosenSchemaFile)
{
    auto form = startWithModel();
    child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("How is the sea?"));
    // The exclamation mark belongs to the destination setting and not to the file name: the answer
    // is read back from the plain path.
    child<QLineEdit>(form, "EditDest")->setText(QStringLiteral("!") + out("sea.json"));
    auto *schemaBox = child<QLineEdit>(form, "EditSchema");

    // Cut off after the comma, so it fails as JSON already. The task editor's test uses text that
    // parses but is no valid schema.
    schemaBox->setText(QStringLiteral(R"({"type": "object",)"));
    child<QPushButton>(form, "ButtonAddToQ")->click();
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().windowCaption, QStringLiteral("Warning"));
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("The schema is not valid")));
    EXPECT_EQ(form->runQueue().rows().rowCount(), 0);

    const QString file = m_folder.file(QStringLiteral("sea.schema.json"));
    testsupport::writeFile(file, Schema);
    // Has to be set before the click, because the file dialog opens and is answered inside it.
    Dialogs::setNextFileName(file);
    child<QPushButton>(form, "ButtonBrowseSchema")->click();
    // The box holds a reference, '@' and the path, while the request checked below holds the
    // content of that file.
    EXPECT_EQ(schemaBox->text(), QLatin1Char('@') + file);
    Dialogs::clearShownDialogs();
    child<QPushButton>(form, "ButtonAddToQ")->click();
    ASSERT_EQ(form->runQueue().rows().rowCount(), 1);
    // The tick must come before the wait: runner() is null before a run as well, so without it the
    // wait would succeed at once with nothing done.
    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));

    EXPECT_EQ(form->runQueue().rows().entry(0).Status, RunStatus::Finished);
    // Compared as parsed objects, so spacing, line breaks and the order of keys in the schema text
    // make no difference.
    EXPECT_EQ(lastFormat().value(QStringLiteral("schema")).toObject(), QJsonDocument::fromJson(Schema).object());
    // The reply came as compact {"mood":"calm"}; the .json file has it indented by two spaces with
    // CRLF line ends. The .txt file of the next test keeps the compact form.
    EXPECT_EQ(readFile(out("sea.json")), "{\r\n  \"mood\": \"calm\"\r\n}\r\n");
}

// Follows the schema from the editor's box to tasks.json and from there into a request, after a
// refused save that must leave the task list empty.
TEST_F(SchemaBoxTest, TaskEditor_KeepsTheSchemaInTasksJsonAndRunTaskSendsIt)
{
    auto form = startWithModel();
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
    child<QPushButton>(form, "ButtonNewTask")->click();
    child<QLineEdit>(form, "EditTaskName")->setText(QStringLiteral("Sea"));
    child<QPlainTextEdit>(form, "Memo2")->setPlainText(QStringLiteral("How is the sea?"));
    child<QLineEdit>(form, "EditDest2")->setText(QStringLiteral("!") + out("sea.txt"));
    auto *schemaBox = child<QLineEdit>(form, "EditSchema2");

    // Well-formed JSON, but "shape" is not a type that JSON Schema knows, so the refusal has to
    // come from checking the meaning and not only the syntax.
    schemaBox->setText(QStringLiteral(R"({"type": "shape"})"));
    Dialogs::clearShownDialogs();
    child<QPushButton>(form, "ButtonSaveTask")->click();
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("The schema is not valid")));
    EXPECT_TRUE(form->tasks().TaskList().isEmpty());

    schemaBox->setText(QString::fromUtf8(Schema));
    child<QPushButton>(form, "ButtonSaveTask")->click();
    // A store of its own reads the file afresh, so the check does not depend on what the window
    // holds in memory.
    TaskStore onDisk(dataFile("tasks.json"));
    onDisk.LoadTasks();
    ASSERT_EQ(onDisk.TaskList().size(), 1);
    // Compared character by character, unlike in the request: the line break inside the schema
    // must survive the box and the file.
    EXPECT_EQ(onDisk.TaskList().at(0).Schema, QString::fromUtf8(Schema));

    child<QPushButton>(form, "ButtonRunTask")->click();
    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(lastFormat().value(QStringLiteral("schema")).toObject(), QJsonDocument::fromJson(Schema).object());
    EXPECT_EQ(readFile(out("sea.txt")), "{\"mood\":\"calm\"}\r\n");
}

} // namespace

namespace {

// The further inputs: added with the list's button or dropped on it, taken out with Remove, sent after
// the first input in the list's order; the task editor keeps them in tasks.json.
TEST_F(SchemaBoxTest, MoreInputsList_AddDropRemoveAndSendsThemInOrder)
{
    auto form = startWithModel();
    const QString first = m_folder.file(QStringLiteral("a.png"));
    const QString added = m_folder.file(QStringLiteral("b.gif"));
    const QString dropped = m_folder.file(QStringLiteral("c.pdf"));
    const QString unwanted = m_folder.file(QStringLiteral("d.gif"));
    // The length is given because the data has zero bytes: 8 + 4 + 4 = 16. Without it the array
    // would end at the first zero, after 8 bytes.
    testsupport::writeFile(first, QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16));
    testsupport::writeFile(added, "GIF89a\x01\x00\x01\x00");
    testsupport::writeFile(dropped, "%PDF-1.4\n");
    testsupport::writeFile(unwanted, "GIF89a\x02\x00\x02\x00");
    child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("Compare"));
    child<QLineEdit>(form, "EditVision")->setText(first);
    child<QLineEdit>(form, "EditDest")->setText(QStringLiteral("!") + out("cmp.txt"));
    auto *list = child<QListWidget>(form, "ListMoreInputs");

    for (const QString &path : {added, unwanted}) {
        Dialogs::setNextFileName(path);
        child<QPushButton>(form, "ListMoreInputsAdd")->click();
    }
    ASSERT_EQ(list->count(), 2);
    // The events below only point to this object, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    // As a drag does, on the window as the user sees it: it enters the list, then drops there.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QPoint middle = list->viewport()->rect().center();
    // Sent to the viewport, where a scroll area gets its drag events. The enter event must be
    // accepted, as a real drag would otherwise never come to a drop.
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    ASSERT_EQ(list->count(), 3);
    // The rows are b.gif, d.gif, c.pdf, so row 1 is the unwanted file. Taking it from the middle
    // also shows that the others keep their order.
    list->item(1)->setSelected(true);
    child<QPushButton>(form, "ListMoreInputsRemove")->click();
    ASSERT_EQ(list->count(), 2);

    child<QLineEdit>(form, "EditSchema")->clear();
    child<QPushButton>(form, "ButtonAddToQ")->click();
    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    ASSERT_EQ(m_server.requests().size(), 1u);
    const QJsonArray parts = QJsonDocument::fromJson(QByteArray::fromStdString(m_server.requests().back().body))
                                 .object()
                                 .value(QStringLiteral("input"))
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(QStringLiteral("content"))
                                 .toArray();
    // Four parts: the prompt at 0, then a.png from the first input's box, then b.gif and c.pdf
    // from the list. Images travel as data URLs, the PDF under its file name.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_TRUE(parts.at(1).toObject().value(QStringLiteral("image_url")).toString().startsWith(
        QStringLiteral("data:image/png;")));
    EXPECT_TRUE(parts.at(2).toObject().value(QStringLiteral("image_url")).toString().startsWith(
        QStringLiteral("data:image/gif;")));
    EXPECT_EQ(parts.at(3).toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("c.pdf"));

    // Schedule makes a task of the draft: the editor shows the list and tasks.json keeps it.
    child<QPushButton>(form, "ButtonSchedule")->click();
    TaskStore onDisk(dataFile("tasks.json"));
    onDisk.LoadTasks();
    ASSERT_EQ(onDisk.TaskList().size(), 1);
    EXPECT_EQ(onDisk.TaskList().at(0).Vision, first);
    // The first input stays in its own field, and only the list's files go here; the removed d.gif
    // must not come back.
    EXPECT_EQ(onDisk.TaskList().at(0).MoreInputs, (QStringList{added, dropped}));
    EXPECT_EQ(child<InputList>(form, "ListMoreInputs2")->inputs(), (QStringList{added, dropped}));
}

} // namespace
