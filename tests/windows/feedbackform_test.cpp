// The feedback window: moods, the composed text, the e-mail rule, and sending to a loopback receiver
// over HTTPS first and plain HTTP second.
#include "base/error.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "windows/feedbackform.h"
#include "windows/postform.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

using testsupport::CannedReply;
using testsupport::child;
using testsupport::LoopbackServer;

// The third text is what the receiver gets as "appname", and the fourth is what it gets as
// "version".
AppIdentity identity()
{
    return {QStringLiteral("BRALMEN"), QStringLiteral("Promptwright"), QStringLiteral("BRALMEN - Promptwright"),
            QStringLiteral("1.3")};
}

// The parts of the window that the tests use, found by their object names.
struct FeedbackParts
{
    // The widgets belong to the form and these are plain pointers to them, so the parts must not
    // be used after the form is gone.
    explicit FeedbackParts(const TFeedbackForm &form)
        : like(child<MoodPanel>(form, "Panel4")), dislike(child<MoodPanel>(form, "Panel5")),
          likePicture(child<QLabel>(form, "Image1")), text(child<QPlainTextEdit>(form, "Memo1")),
          email(child<QLineEdit>(form, "Edit1")), send(child<QPushButton>(form, "BitBtn1"))
    {
    }
    MoodPanel *like;
    MoodPanel *dislike;
    QLabel *likePicture;
    QPlainTextEdit *text;
    QLineEdit *email;
    QPushButton *send;
};

// The domain needs a dot and must not end in a dot or a hyphen; a second @, a space or an empty
// text is refused. Dots and a plus sign before the @ are accepted.
TEST(IsValidEmail, Addresses_AreJudgedByTheReceiversRule)
{
    const struct
    {
        const char *address;
        bool valid;
    } cases[] = {
        {"first.last+tag@mail-host.example.com", true},
        {"a@b.co", true},
        {"name@localhost", false},
        {"a@b@c.com", false},
        {"name@example.com-", false},
        {"name@example.com.", false},
        {"", false},
        {"na me@example.com", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(c.address)), c.valid) << c.address;
    }
}

// A refused connection and a status of 500 both raise AppError, the second even though its body
// says "OK". A good answer comes back unchanged, with its line end, so judging the text is left to
// the caller.
TEST(PostForm, Https_RefusedRaisesHttpAnswerIsTakenAndABadStatusRaises)
{
    const int closed = testsupport::closedLoopbackPort();
    EXPECT_THROW(PostForm(QStringLiteral("https://127.0.0.1:%1/php/feedback.php").arg(closed), {}), AppError);

    LoopbackServer server;
    server.reply("/ok", {200, "OK\r\n", "text/plain"});
    server.reply("/bad", {500, "OK", "text/plain"});
    // The value holds characters that would break the form if sent as they are: & would start a
    // new field and = would end a name. They must arrive as %26 and %3D, the umlaut as its two
    // UTF-8 bytes, and a space as %20 rather than a plus sign.
    const FormFields fields{{QStringLiteral("cmd"), QStringLiteral("feedback")},
                            {QStringLiteral("feedback"), QStringLiteral("Gefällt mir & mehr=ja\r")}};
    EXPECT_EQ(PostForm(server.url() + QStringLiteral("/ok"), fields), QStringLiteral("OK\r\n"));
    const testsupport::RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.body, "cmd=feedback&feedback=Gef%C3%A4llt%20mir%20%26%20mehr%3Dja%0D");
    EXPECT_EQ(request.header("Content-Type").second, "application/x-www-form-urlencoded");
    EXPECT_THROW(PostForm(server.url() + QStringLiteral("/bad"), fields), AppError);
}

// Points the feedback window at a receiver on this machine for the length of one test, so that
// nothing is sent to the real one.
class FeedbackFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::clearShownDialogs();
        m_saved = qgetenv("PROMPTWRIGHT_MAKER_URL");
        // Set before a test builds its form. The server is a member and so already running, which
        // means that its port is known here.
        qputenv("PROMPTWRIGHT_MAKER_URL", m_server.url().toUtf8());
    }
    void TearDown() override
    {
        // The server ends with this fixture, so later tests must not find its address in the
        // environment.
        qputenv("PROMPTWRIGHT_MAKER_URL", m_saved);
        Dialogs::clearShownDialogs();
    }
    LoopbackServer m_server;
    QByteArray m_saved;
};

// At most one mood is chosen. A left press picks it, a press on the other moves the choice, and a
// second press on the same one clears it. The chosen mood becomes a first line, separated from the
// trimmed text by a carriage return.
TEST_F(FeedbackFormTest, Moods_ClickMovesOrClearsTheChoiceAndTheRightButtonDoesNothing)
{
    TFeedbackForm form(identity());
    const FeedbackParts parts(form);
    parts.text->setPlainText(QStringLiteral("  \r\n Nice tool \n "));
    EXPECT_EQ(form.composedFeedback(), QStringLiteral("Nice tool"));

    // The press lands on the picture inside the panel, which must count as a press on the panel.
    QTest::mousePress(parts.likePicture, Qt::LeftButton);
    EXPECT_TRUE(parts.like->isSelected());
    EXPECT_EQ(form.composedFeedback(), QStringLiteral("I like it!\rNice tool"));
    QTest::mousePress(parts.dislike, Qt::LeftButton);
    EXPECT_FALSE(parts.like->isSelected());
    EXPECT_TRUE(parts.dislike->isSelected());
    EXPECT_EQ(form.composedFeedback(), QStringLiteral("I dislike it!\rNice tool"));
    QTest::mousePress(parts.dislike, Qt::RightButton);
    EXPECT_TRUE(parts.dislike->isSelected());
    QTest::mousePress(parts.dislike, Qt::LeftButton);
    EXPECT_FALSE(parts.dislike->isSelected());

    parts.like->setCaption(QStringLiteral("Gefällt mir!")); // as a translation shows it
    QTest::mousePress(parts.like, Qt::LeftButton);
    // With a translated caption, the English words still come first and the caption follows in
    // brackets, so the mood can be read in any language.
    EXPECT_EQ(form.composedFeedback(), QStringLiteral("I like it! (Gefällt mir!)\rNice tool"));
}

TEST_F(FeedbackFormTest, Send_EmptyTextOrBadAddress_SendsNothing)
{
    TFeedbackForm form(identity());
    const FeedbackParts parts(form);
    // White space alone counts as no text: Send does nothing and shows no message, unlike the bad
    // address below.
    parts.text->setPlainText(QStringLiteral(" \r\n\t"));
    parts.send->click();
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());

    parts.text->setPlainText(QStringLiteral("Text"));
    parts.email->setText(QStringLiteral("name@localhost"));
    parts.send->click();
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs()[0].message, QStringLiteral("Invalid e-mail address!"));
    EXPECT_EQ(Dialogs::shownDialogs()[0].windowCaption, QStringLiteral("Failure"));
    EXPECT_TRUE(m_server.requests().empty());
}

// The dialogs shown so far, once sending has ended.
const QList<Dialogs::ShownDialog> &afterSending(const TFeedbackForm &form, int dialogs)
{
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !form.isSending() && Dialogs::shownDialogs().size() >= dialogs; }, 20000));
    return Dialogs::shownDialogs();
}

// The answer is compared without its line end but with its case, so "OK\r\n" is a success and "ok"
// a refusal. The first case also has an address with spaces around it, which must arrive trimmed;
// the second has none, and then the field is left out altogether.
TEST_F(FeedbackFormTest, Send_ReachesTheReceiverAndOnlyOkCountsAsSuccess)
{
    const struct
    {
        const char *answer;
        const char *email;
        bool success;
    } cases[] = {{"OK\r\n", " me@example.com ", true}, {"ok", "", false}};
    for (const auto &c : cases) {
        Dialogs::clearShownDialogs();
        m_server.reply({200, c.answer, "text/plain"});
        // The server keeps its requests from one case to the next, so the count goes from 0 to 1
        // and then from 1 to 2. One more request for each case also shows that the failed HTTPS
        // attempt is not recorded as a request.
        const size_t before = m_server.requests().size();
        TFeedbackForm form(identity());
        const FeedbackParts parts(form);
        form.show();
        parts.text->setPlainText(QStringLiteral("Works well"));
        parts.email->setText(QString::fromUtf8(c.email));
        // HTTPS to a plain HTTP receiver fails; the user agrees to the plain HTTP retry, which gets through.
        Dialogs::setNextAnswer(Dialogs::mrYes);
        parts.send->click();
        const QList<Dialogs::ShownDialog> &shownDialogs = afterSending(form, 2);

        const std::vector<testsupport::RecordedRequest> requests = m_server.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.answer;
        const testsupport::RecordedRequest &request = requests.back();
        EXPECT_EQ(request.path, "/php/feedback.php");
        // The form body has the syntax of a URL query, so the query parser can take it apart.
        const QUrlQuery fields(QString::fromStdString(request.body));
        EXPECT_EQ(fields.queryItemValue(QStringLiteral("cmd")), QStringLiteral("feedback"));
        EXPECT_EQ(fields.queryItemValue(QStringLiteral("appname")), QStringLiteral("BRALMEN - Promptwright"));
        EXPECT_EQ(fields.queryItemValue(QStringLiteral("version")), QStringLiteral("1.3"));
        EXPECT_EQ(fields.queryItemValue(QStringLiteral("feedback")), QStringLiteral("Works well"));
        // The case with an address is also the one that succeeds, so the same flag tells whether
        // the field must be present.
        EXPECT_EQ(fields.hasQueryItem(QStringLiteral("email")), c.success) << c.answer;
        if (c.success) {
            // Full decoding is asked for, so that an encoded @ compares equal to a plain one.
            EXPECT_EQ(fields.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded),
                      QStringLiteral("me@example.com"));
        }

        ASSERT_EQ(shownDialogs.size(), 2);
        EXPECT_TRUE(shownDialogs[0].message.endsWith(QStringLiteral("Send without encryption?")));
        const Dialogs::ShownDialog &shown = shownDialogs[1];
        // Success closes the window. A refusal leaves it open with the text in place, so the user
        // can try again without typing it anew.
        if (c.success) {
            EXPECT_EQ(shown.windowCaption, QStringLiteral("Success"));
            EXPECT_EQ(shown.message, QStringLiteral("Your feedback is received.\n\nThank you!"));
            EXPECT_FALSE(form.isVisible());
        } else {
            EXPECT_EQ(shown.windowCaption, QStringLiteral("Failure"));
            EXPECT_EQ(shown.message, QStringLiteral("Something went wrong. Your feedback could not be delivered.\n\n"
                                                    "The feedback receiver refused the feedback.\n\n"
                                                    "Please try again later."));
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(parts.text->toPlainText(), QStringLiteral("Works well"));
        }
    }
}

// No answer is set beforehand, so the question gets its default, No. The sending then ends as a
// failure, and neither the words nor the address leave the machine unencrypted without consent.
TEST_F(FeedbackFormTest, Send_PlainRetryIsAskedFirstAndNoIsTheDefault)
{
    m_server.reply({200, "OK", "text/plain"});
    TFeedbackForm form(identity());
    const FeedbackParts parts(form);
    form.show();
    parts.text->setPlainText(QStringLiteral("Private words"));
    parts.email->setText(QStringLiteral("me@example.com"));
    parts.send->click(); // the question is answered with its default
    const QList<Dialogs::ShownDialog> &shown = afterSending(form, 2);

    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].type, Dialogs::DialogType::Confirmation);
    EXPECT_EQ(shown[0].defaultButton, QMessageBox::No);
    EXPECT_TRUE(shown[0].message.endsWith(QStringLiteral("\n\nSend without encryption?")))
        << shown[0].message.toStdString();
    EXPECT_EQ(shown[1].windowCaption, QStringLiteral("Failure"));
    EXPECT_TRUE(m_server.requests().empty()); // nothing went out in clear
    EXPECT_TRUE(form.isVisible());
}

TEST_F(FeedbackFormTest, Send_RunsBesideTheWindowWithABusyButton)
{
    // The delay holds the answer back long enough for the checks made while sending is still going
    // on.
    m_server.reply({200, "OK", "text/plain", std::chrono::milliseconds(1500)});
    TFeedbackForm form(identity());
    const FeedbackParts parts(form);
    form.show();
    parts.text->setPlainText(QStringLiteral("Works well"));
    Dialogs::setNextAnswer(Dialogs::mrYes);
    parts.send->click();

    // While the receiver waits, the window keeps handling events, its Send button is busy and
    // closing it waits for the answer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return Dialogs::shownDialogs().size() == 1 && form.isSending(); }));
    bool timerRan = false;
    // This timer can fire only if the event loop is running, so it shows that the window is not
    // blocked by the request.
    QTimer::singleShot(10, &form, [&] { timerRan = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return timerRan; }, 1000));
    EXPECT_TRUE(form.isSending());
    EXPECT_FALSE(parts.send->isEnabled());
    EXPECT_NE(parts.send->text(), QStringLiteral("Send"));
    // Closing is refused while the answer is awaited, so the window must still be visible.
    form.reject();
    EXPECT_TRUE(form.isVisible());

    const QList<Dialogs::ShownDialog> &shown = afterSending(form, 2);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].windowCaption, QStringLiteral("Success"));
    // The form still exists after it has closed, so its button can be checked: it must be usable
    // again and carry its old text.
    EXPECT_TRUE(parts.send->isEnabled());
    EXPECT_EQ(parts.send->text(), QStringLiteral("Send"));
}

// The reason named in the final message must match what went wrong: a port where nothing listens
// could not be reached, while a listener that stays silent did not answer in time.
TEST_F(FeedbackFormTest, Send_FailureSaysWhichCaseHappened)
{
    testsupport::SilentListener silent;
    const struct
    {
        const char *name;
        QString makerUrl;
        const char *reason;
    } cases[] = {
        {"NoConnection", QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort()),
         "The feedback receiver could not be reached."},
        {"TimedOut", silent.url(), "The feedback receiver did not answer in time."},
    };
    for (const auto &c : cases) {
        Dialogs::clearShownDialogs();
        // Replaces the address that SetUp had set, before the form is built; TearDown restores the
        // value saved there.
        qputenv("PROMPTWRIGHT_MAKER_URL", c.makerUrl.toUtf8());
        TFeedbackForm form(identity());
        const FeedbackParts parts(form);
        form.show();
        parts.text->setPlainText(QStringLiteral("Works well"));
        parts.send->click(); // no plain retry
        const QList<Dialogs::ShownDialog> &shown = afterSending(form, 2);
        ASSERT_EQ(shown.size(), 2) << c.name;
        EXPECT_EQ(shown[1].windowCaption, QStringLiteral("Failure")) << c.name;
        // Only the reason is looked for, because the message has other sentences around it.
        EXPECT_TRUE(shown[1].message.contains(QLatin1StringView(c.reason))) << c.name << shown[1].message.toStdString();
    }
}

// A plain text editor normally takes the Tab key as a character. Here it must move the focus on
// and leave the text empty, so both are checked.
TEST_F(FeedbackFormTest, TabLeavesTheTextForTheAddress)
{
    TFeedbackForm form(identity());
    const FeedbackParts parts(form);
    form.show();
    form.activateWindow();
    // A widget has the focus only in an active window, so hasFocus() below would fail without this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    parts.text->setFocus(Qt::TabFocusReason);
    QTest::keyClick(parts.text, Qt::Key_Tab);
    EXPECT_TRUE(parts.email->hasFocus());
    EXPECT_TRUE(parts.text->toPlainText().isEmpty());
}

} // namespace
