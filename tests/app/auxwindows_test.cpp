// The main window with the language and the auxiliary windows: the Help menu, German texts for a
// German user, a language choice that survives the restart, and the update notice at start-up.
#include "config/modelstore.h"
#include "config/settings.h"
#include "i18n/language.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/linklabel.h"
#include "ui/runerrorbox.h"
#include "windows/aboutbox.h"
#include "windows/feedbackform.h"
#include "windows/newversion.h"
#include "windows/translateform.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QPushButton>
#include <QSettings>

namespace {

using testsupport::child;

using testsupport::CannedReply;
using testsupport::LoopbackServer;

// Puts the main window into a German user's environment, with the maker's address pointing to a
// server inside the test and the per-user settings kept in the test's config folder. Tests that
// want translated texts must also call shipLanguages() before start().
class AuxWindowsTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, since the lines below already use the config folder.
        AppFormTest::SetUp();
        // The old values are saved before anything changes, so that TearDown() can put them back.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "PROMPTWRIGHT_MAKER_URL"}) {
            m_environment.append({name, qgetenv(name)});
        }
        // LC_ALL and LC_MESSAGES take precedence over LANG. Left in place, they would decide the
        // language on a machine that sets them, and the German texts would not appear.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", "de_DE.UTF-8");
        qputenv("PROMPTWRIGHT_MAKER_URL", m_server.url().toUtf8());
        // Without this, the update switch would be read from and written to the real user's
        // settings. userStore() opens the same place.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        // Called without an object, so what it resets is shared by the whole process and would
        // carry over from one test to the next.
        TNewVer::restartCloseCountdown();
    }
    void TearDown() override
    {
        for (const auto &[name, value] : m_environment) {
            // A null value means that the variable was not set at all, an empty one that it was
            // set to nothing. The first has to be removed again and the second put back as empty.
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
        // The loaded language belongs to the process and not to a window, so a German or Turkish
        // test would otherwise colour the tests that follow.
        LoadLanguageFor({}, m_config.path(), 1033);
        AppFormTest::TearDown();
    }

    // The shipped language files, as the build puts them beside the program.
    void shipLanguages()
    {
        const QDir shipped(QStringLiteral(PW_SOURCE_DIR "/i18n/Languages"));
        // QFile::copy() creates no folders, so this one has to exist before the loop. It lies
        // beside the program, not in the data folder.
        QDir(m_folder.path()).mkdir(QStringLiteral("Languages"));
        for (const QString &name : shipped.entryList(QDir::Files)) {
            QFile::copy(shipped.filePath(name), m_folder.path() + QStringLiteral("/Languages/") + name);
        }
    }
    QSettings userStore() const
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("BRALMEN"),
                         QStringLiteral("Promptwright"));
    }

    LoopbackServer m_server;
    QList<std::pair<const char *, QByteArray>> m_environment;
};

// The texts that once stayed English inside a translated window: the API box's "Automatic", the task
// list's "Schedule" column (a noun, unlike the Home tab's button), the ERROR box of a failed run with
// the connection error in the program's words, and the languages listed under their own names.
TEST_F(AuxWindowsTest, GermanUser_SeesNoEnglishLeftovers)
{
    shipLanguages();
    ModelStore models(dataFile("models.json"));
    // Nothing listens on the closed loopback port, so the run fails with a connection error and
    // without leaving the machine.
    models.AddModel(TModelConfig{QStringLiteral("Local"),
                                 QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort()),
                                 QStringLiteral("key"), QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 5});
    models.SaveModels();
    // Without retries the first failed attempt ends the run and brings up the error box.
    writeSettings("Retries=0\r\n");
    auto form = start();
    // With the timer stopped, the queue moves on only when Timer1Timer() is called below, so the
    // run starts at a known moment.
    child<QTimer>(form, "Timer1")->stop();
    ASSERT_EQ(CurrentLanguage(), QStringLiteral("German"));

    EXPECT_EQ(child<QComboBox>(form, "cmbAPI")->itemText(0), QStringLiteral("Automatisch"));
    EXPECT_EQ(child<QTreeView>(form, "ListViewS")->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Zeitplan"));
    EXPECT_EQ(child<QPushButton>(form, "ButtonSchedule")->text(), QStringLiteral("Planen"));
    // On a 1366 pixels wide screen every caption of the task list shows whole, in German too.
    form->resize(1366, 740);
    form->show();
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<QWidget>(form, "TabSheetTasks"));
    // Lets the pending layout work finish; the column widths measured below would otherwise be
    // those from before the resize.
    QCoreApplication::processEvents();
    QHeaderView *header = child<QTreeView>(form, "ListViewS")->header();
    for (int column = 1; column < header->count(); ++column) {
        const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(caption))
            << caption.toStdString();
    }

    child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("hi"));
    child<QLineEdit>(form, "EditDest")->setText(m_folder.file(QStringLiteral("out.txt")));
    child<QPushButton>(form, "ButtonAddToQ")->click();
    form->Timer1Timer();
    // One tick starts the run, and runner() is null again once it has ended. The error box is not
    // looked up before that.
    ASSERT_TRUE(testsupport::waitUntil([&] { return form->runner() == nullptr; }, 15000));
    QMessageBox *box = form->runErrorBox().box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("FEHLER"));
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    // Checks the text up to the bracket, because the detail after it can differ from system to
    // system.
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Keine Verbindung zum Dienst möglich ("))) << box->text().toStdString();
    box->close();

    TTranslateForm language([](const QString &) {}, form->DataFolder(), form->programFile());
    QStringList listed;
    for (int i = 0; i < find<QComboBox>(&language, "ComboBox1")->count(); ++i) {
        listed.append(find<QComboBox>(&language, "ComboBox1")->itemText(i));
    }
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Español"),
                                   QStringLiteral("Français"), QStringLiteral("Türkçe")}));
}

TEST_F(AuxWindowsTest, GermanUser_SeesTheTranslatedWindowsInGerman)
{
    shipLanguages();
    auto form = start();
    EXPECT_EQ(CurrentLanguage(), QStringLiteral("German"));

    // Answering No keeps the data files, which the windows opened further down still rely on.
    Dialogs::setNextAnswer(Dialogs::mrNo);
    child<QAction>(form, "ResettoDefaults1")->trigger();
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_TRUE(Dialogs::shownDialogs()[0].message.endsWith(QStringLiteral("\n\nAnwendung neu starten?")))
        << Dialogs::shownDialogs()[0].message.toStdString();
    EXPECT_EQ(Dialogs::shownDialogs()[0].windowCaption, QStringLiteral("Bestätigung"));
    EXPECT_EQ(Dialogs::shownDialogs()[0].buttonCaptions, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));

    TTranslateForm language([](const QString &) {}, form->DataFolder(), form->programFile());
    EXPECT_EQ(language.windowTitle(), QStringLiteral("Sprache"));
    EXPECT_EQ(find<QComboBox>(&language, "ComboBox1")->currentText(), QStringLiteral("Deutsch"));
    TAboutBox about(form->identity(), m_folder.path());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Über Promptwright"));
    TFeedbackForm feedback(form->identity());
    EXPECT_EQ(find<QPushButton>(&feedback, "BitBtn1")->text(), QStringLiteral("Senden"));
    EXPECT_EQ(find<MoodPanel>(&feedback, "Panel4")->caption(), QStringLiteral("Gefällt mir!"));
    // The notice has the main window as its parent but lives on the stack. It is declared after
    // the window and so destroyed first, which keeps the parent from deleting it.
    TNewVer notice(QStringLiteral("9.0"), QString(), form->identity().ProductName, form.get());
    EXPECT_EQ(find<QLabel>(&notice, "Label1")->text(), QStringLiteral("UPDATE VERFÜGBAR"));
}

// LANG still says German at the second start, so Turkish shows that the stored choice outranks the
// user's environment.
TEST_F(AuxWindowsTest, ChosenLanguage_IsStoredAndUsedAtTheNextStart)
{
    shipLanguages();
    {
        auto form = start();
        form->SetLanguageFile(QStringLiteral("Turkish.lang.txt"));
    }
    EXPECT_TRUE(settingsText().contains("LanguageFile=Turkish.lang.txt"));
    auto form = start();
    EXPECT_EQ(CurrentLanguage(), QStringLiteral("Turkish"));
    EXPECT_EQ(Translate(QStringLiteral("Yes")), QStringLiteral("Evet"));
}

// The language files are not shipped here, so the notice is in English although LANG asks for
// German. The reply has to be set before the check starts.
TEST_F(AuxWindowsTest, UpdateCheck_NewerReleaseShowsTheNoticeAndEnablesTheSwitch)
{
    m_server.reply("/promptwright/latest.json",
                   {200, R"({"version": "9.1", "url": "https://127.0.0.1/download/"})", "application/json"});
    auto form = start();
    form->startUpdateCheck();
    // The answer arrives through the event loop, so the test waits for the notice to appear as a
    // child of the window.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return form->findChild<TNewVer *>(QStringLiteral("NewVer")) != nullptr; }));
    EXPECT_TRUE(child<QAction>(form, "UpdateNotifications1")->isEnabled());
    EXPECT_TRUE(child<QAction>(form, "UpdateNotifications1")->isChecked());
    EXPECT_EQ(child<QLabel>(child<TNewVer>(form, "NewVer"), "Label2")->text(),
              QStringLiteral("Click to download Promptwright 9.1"));
}

// Covers a version that is not newer, an error status and a body that is not JSON. All three must
// end quietly, yet still unlock the switch.
TEST_F(AuxWindowsTest, UpdateCheck_NothingNewerOrNoAnswer_ShowsNothing)
{
    for (const CannedReply &reply :
         {CannedReply{200, R"({"version": "1.0"})"}, CannedReply{404, "gone"}, CannedReply{200, "<html>"}}) {
        m_server.reply("/promptwright/latest.json", reply);
        auto form = start();
        form->startUpdateCheck();
        // The switch being unlocked marks the end of the check. Looking for the notice right away
        // would pass simply because the reply had not come in yet.
        ASSERT_TRUE(testsupport::waitUntil([&] { return child<QAction>(form, "UpdateNotifications1")->isEnabled(); }))
            << reply.body;
        EXPECT_EQ(form->findChild<TNewVer *>(QStringLiteral("NewVer")), nullptr) << reply.body;
    }
}

TEST_F(AuxWindowsTest, UpdateNotifications_SwitchStoresItsStateAndOffSeeksNothing)
{
    auto form = start();
    // The switch starts locked until a check has run, so the test unlocks it by hand instead of
    // asking the server.
    child<QAction>(form, "UpdateNotifications1")->setEnabled(true);
    child<QAction>(form, "UpdateNotifications1")->trigger();
    EXPECT_EQ(userStore().value(QStringLiteral("Settings/ShowUpdate")).toInt(), 0);

    auto next = start();
    // With notifications off there is no answer to wait for: the switch is unlocked by the time
    // the call returns, and it must be, or the user could not turn it on again.
    next->startUpdateCheck();
    EXPECT_TRUE(child<QAction>(next, "UpdateNotifications1")->isEnabled());
    EXPECT_FALSE(child<QAction>(next, "UpdateNotifications1")->isChecked());
    child<QAction>(next, "UpdateNotifications1")->trigger();
    EXPECT_EQ(userStore().value(QStringLiteral("Settings/ShowUpdate")).toInt(), 1);
    // Counts for the whole test: neither window may have asked the server for anything.
    EXPECT_TRUE(m_server.requests().empty());
}

} // namespace
