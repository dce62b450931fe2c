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
#include "ui/taskstab.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

using testsupport::CannedReply;
using testsupport::child;
using testsupport::readFile;
using testsupport::waitUntil;

const char *const Schema = R"({"type": "object", "properties": {"mood": {"enum": ["calm", "stormy"]}},
    "required": ["mood"], "additionalProperties": false})";

class SchemaBoxTest : public AppFormTest
{
protected:
    AppWindow startWithModel()
    {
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

    QJsonObject lastFormat() const
    {
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(m_server.requests().back().body)).object();
        return body.value(QStringLiteral("text")).toObject().value(QStringLiteral("format")).toObject();
    }

    QString out(const char *name) const { return m_folder.file(QStringLiteral("out/") + QLatin1StringView(name)); }

    testsupport::LoopbackServer m_server;
};

TEST_F(SchemaBoxTest, HomeRun_RefusesABadSchemaAndSendsAChosenSchemaFile)
{
    auto form = startWithModel();
    child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("How is the sea?"));
    child<QLineEdit>(form, "EditDest")->setText(QStringLiteral("!") + out("sea.json"));
    auto *schemaBox = child<QLineEdit>(form, "EditSchema");

    schemaBox->setText(QStringLiteral(R"({"type": "object",)"));
    child<QPushButton>(form, "ButtonAddToQ")->click();
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().windowCaption, QStringLiteral("Warning"));
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("The schema is not valid")));
    EXPECT_EQ(form->runQueue().rows().rowCount(), 0);

    const QString file = m_folder.file(QStringLiteral("sea.schema.json"));
    testsupport::writeFile(file, Schema);
    Dialogs::setNextFileName(file);
    child<QPushButton>(form, "ButtonBrowseSchema")->click();
    EXPECT_EQ(schemaBox->text(), QLatin1Char('@') + file);
    Dialogs::clearShownDialogs();
    child<QPushButton>(form, "ButtonAddToQ")->click();
    ASSERT_EQ(form->runQueue().rows().rowCount(), 1);
    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));

    EXPECT_EQ(form->runQueue().rows().entry(0).Status, RunStatus::Finished);
    EXPECT_EQ(lastFormat().value(QStringLiteral("schema")).toObject(), QJsonDocument::fromJson(Schema).object());
    EXPECT_EQ(readFile(out("sea.json")), "{\r\n  \"mood\": \"calm\"\r\n}\r\n");
}

TEST_F(SchemaBoxTest, TaskEditor_KeepsTheSchemaInTasksJsonAndRunTaskSendsIt)
{
    auto form = startWithModel();
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
    child<QPushButton>(form, "ButtonNewTask")->click();
    child<QLineEdit>(form, "EditTaskName")->setText(QStringLiteral("Sea"));
    child<QPlainTextEdit>(form, "Memo2")->setPlainText(QStringLiteral("How is the sea?"));
    child<QLineEdit>(form, "EditDest2")->setText(QStringLiteral("!") + out("sea.txt"));
    auto *schemaBox = child<QLineEdit>(form, "EditSchema2");

    schemaBox->setText(QStringLiteral(R"({"type": "shape"})"));
    Dialogs::clearShownDialogs();
    child<QPushButton>(form, "ButtonSaveTask")->click();
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("The schema is not valid")));
    EXPECT_TRUE(form->tasks().TaskList().isEmpty());

    schemaBox->setText(QString::fromUtf8(Schema));
    child<QPushButton>(form, "ButtonSaveTask")->click();
    TaskStore onDisk(dataFile("tasks.json"));
    onDisk.LoadTasks();
    ASSERT_EQ(onDisk.TaskList().size(), 1);
    EXPECT_EQ(onDisk.TaskList().at(0).Schema, QString::fromUtf8(Schema));

    child<QPushButton>(form, "ButtonRunTask")->click();
    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(lastFormat().value(QStringLiteral("schema")).toObject(), QJsonDocument::fromJson(Schema).object());
    EXPECT_EQ(readFile(out("sea.txt")), "{\"mood\":\"calm\"}\r\n");
}

} // namespace
