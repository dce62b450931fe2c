/*
 * Collects a short opinion with an optional mood and e-mail address and posts it as form fields. A
 * click on Send checks the input, keeps it in m_fields and calls send(), which runs the request on
 * a worker thread and hands the outcome to attemptEnded() on the window's thread. That method
 * closes the window on success, may call send() again over plain http, or reports the failure.
 * While m_sending is set, the button is disabled and the window refuses to close.
 */
#include "windows/feedbackform.h"

#include "ai/httpclient.h"
#include "base/translation.h"
#include "config/makeraddresses.h"
#include "i18n/language.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/pixelfont.h"
#include "ui/slotguard.h"
#include "windows/postform.h"

#include <memory>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

namespace {

// Both texts stay in English here, because moodLabel() needs the untranslated wording as well as
// the caption.
const QLatin1StringView LikeText{TrNoop("I like it!")};
const QLatin1StringView DislikeText{TrNoop("I dislike it!")};
constexpr int MaxFeedbackLength = 10000;

// Leading and trailing blanks, line breaks and other control characters.
QString trimControls(const QString &text)
{
    // Both ends move inwards over code units up to 0x20, so a tab, "fine work" and a line break
    // become "fine work" with the inner blank kept. If the text is all blanks, start reaches end,
    // the second loop does not run and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 0x20) {
        ++start;
    }
    while (end > start && text.at(end - 1).unicode() <= 0x20) {
        --end;
    }
    return text.mid(start, end - start);
}

// The English mood text, followed by the caption in brackets when a translation shows another one.
QString moodLabel(QLatin1StringView english, const MoodPanel *panel)
{
    return panel->caption() == english ? QString(english)
                                       : english + QStringLiteral(" (") + panel->caption() + QLatin1Char(')');
}

} // namespace

MoodPanel::MoodPanel(const QString &picture, const QString &pictureName, QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Without this the Window colour that setSelected() puts into the palette would not be
    // painted.
    setAutoFillBackground(true);
    setFrameShape(QFrame::Panel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_picture = new QLabel(this);
    m_picture->setObjectName(pictureName);
    m_picture->setFixedSize(32, 32);
    m_picture->setPixmap(Icons::get(picture).pixmap(32, 32));
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    setPixelFont(m_caption, 16);
    layout->addWidget(m_picture);
    layout->addWidget(m_caption, 1);
    // A press on the picture or the caption is a press on the panel.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needed from the start, since isSelected() would otherwise judge whatever background colour
    // the panel inherited.
    setSelected(false);
}

QString MoodPanel::caption() const
{
    return m_caption->text();
}

void MoodPanel::setCaption(const QString &text)
{
    m_caption->setText(text);
}

bool MoodPanel::isSelected() const
{
    // setSelected(false) writes the application's Button colour into Window, so an equal colour
    // means unselected. Recolouring the panel by other means changes its state too.
    return palette().color(QPalette::Window) != QApplication::palette().color(QPalette::Button);
}

void MoodPanel::setSelected(bool on)
{
    const QPalette standard = QApplication::palette();
    // Starting from the panel's own palette keeps its remaining roles; only the background and the
    // matching text colour are replaced.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, standard.color(on ? QPalette::Highlight : QPalette::Button));
    colours.setColor(QPalette::WindowText, standard.color(on ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(colours);
    setFrameShadow(on ? QFrame::Sunken : QFrame::Raised);
}

void MoodPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit pressed();
    }
    // Other buttons are accepted too, so a press does not travel on to the widgets behind the
    // panel.
    event->accept();
}

TFeedbackForm::TFeedbackForm(const AppIdentity &identity, QWidget *parent) : QDialog(parent), m_identity(identity)
{
    // Has to come first: it creates the widgets that receive their texts below.
    buildWindow();
    setWindowTitle(identity.ProductName + QLatin1Char(' ') + Translate(QStringLiteral("feedback")));
    m_requestLabel->setText(Translate(QStringLiteral("We would really appreciate your feedback.")));
    m_questionLabel->setText(Translate(QStringLiteral("What did you like or dislike?")));
    m_emailLabel->setText(Translate(QStringLiteral("Include my e-mail:")));
    m_sendButton->setText(Translate(QStringLiteral("Send")));
    m_likePanel->setCaption(Translate(LikeText));
    m_dislikePanel->setCaption(Translate(DislikeText));
}

void TFeedbackForm::buildWindow()
{
    setObjectName(QStringLiteral("FeedbackForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(525, 326);
    setWindowIcon(Icons::get(QStringLiteral("feedback")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_moodRow = new QFrame(this);
    m_moodRow->setObjectName(QStringLiteral("Panel3"));
    m_moodRow->setFixedHeight(46);
    auto *moods = new QHBoxLayout(m_moodRow);
    moods->setContentsMargins(3, 3, 3, 3);
    m_likePanel = new MoodPanel(QStringLiteral("like"), QStringLiteral("Image1"), m_moodRow);
    m_likePanel->setObjectName(QStringLiteral("Panel4"));
    m_dislikePanel = new MoodPanel(QStringLiteral("dislike"), QStringLiteral("Image2"), m_moodRow);
    m_dislikePanel->setObjectName(QStringLiteral("Panel5"));
    moods->addWidget(m_likePanel);
    moods->addWidget(m_dislikePanel);
    layout->addWidget(m_moodRow);

    m_requestLabel = new QLabel(this);
    m_requestLabel->setObjectName(QStringLiteral("Label1"));
    setPixelFont(m_requestLabel, 16);
    m_questionLabel = new QLabel(this);
    m_questionLabel->setObjectName(QStringLiteral("Label2"));
    setPixelFont(m_questionLabel, 13, {.bold = true});
    m_feedbackText = new QPlainTextEdit(this);
    m_feedbackText->setObjectName(QStringLiteral("Memo1"));
    setPixelFont(m_feedbackText, 13);
    m_feedbackText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_feedbackText->setTabChangesFocus(true); // Tab goes on to the e-mail box, as in every other field
    for (QWidget *widget : {static_cast<QWidget *>(m_requestLabel), static_cast<QWidget *>(m_questionLabel)}) {
        widget->setContentsMargins(6, 0, 6, 0);
        layout->addWidget(widget);
    }
    layout->addWidget(m_feedbackText, 1);

    m_emailRow = new QFrame(this);
    m_emailRow->setObjectName(QStringLiteral("Panel1"));
    m_emailRow->setFixedHeight(30);
    auto *email = new QHBoxLayout(m_emailRow);
    email->setContentsMargins(6, 2, 6, 2);
    m_emailLabel = new QLabel(m_emailRow);
    m_emailLabel->setObjectName(QStringLiteral("Label3"));
    m_emailEdit = new QLineEdit(m_emailRow);
    m_emailEdit->setObjectName(QStringLiteral("Edit1"));
    m_emailEdit->setMaxLength(100);
    email->addWidget(m_emailLabel);
    email->addWidget(m_emailEdit, 1);
    layout->addWidget(m_emailRow);

    m_buttonRow = new QFrame(this);
    m_buttonRow->setObjectName(QStringLiteral("Panel2"));
    m_buttonRow->setFixedHeight(39);
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(3, 3, 3, 3);
    m_sendButton = new QPushButton(m_buttonRow);
    m_sendButton->setObjectName(QStringLiteral("BitBtn1"));
    m_sendButton->setFixedSize(172, 33);
    m_sendButton->setIcon(Icons::get(QStringLiteral("feedback")));
    buttons->addStretch(1);
    buttons->addWidget(m_sendButton);
    layout->addWidget(m_buttonRow);

    connect(m_likePanel, &MoodPanel::pressed, this, [this] { SlotGuard::guarded([this] { MoodClick(m_likePanel); }); });
    connect(m_dislikePanel, &MoodPanel::pressed, this,
            [this] { SlotGuard::guarded([this] { MoodClick(m_dislikePanel); }); });
    connect(m_sendButton, &QPushButton::clicked, this, SlotGuard::slot(this, &TFeedbackForm::BitBtn1Click));
    // characterCount() includes the document's closing paragraph separator, hence the minus 1. At
    // 10250 characters the cursor goes to position 10000, selects up to the end and removes the
    // last 250, even if the new text was inserted further up. The removal fires textChanged again,
    // but the length is then 10000 and the nested call does nothing.
    connect(m_feedbackText, &QPlainTextEdit::textChanged, this, [this] {
        if (m_feedbackText->document()->characterCount() - 1 > MaxFeedbackLength) {
            QTextCursor cursor = m_feedbackText->textCursor();
            cursor.setPosition(MaxFeedbackLength);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    });
}

void TFeedbackForm::MoodClick(MoodPanel *clicked)
{
    if (clicked->isSelected()) {
        clicked->setSelected(false);
        return;
    }
    clicked->setSelected(true);
    // Clearing the other panel keeps at most one mood selected, which composedFeedback() relies
    // on; a press on the selected one leaves none.
    MoodPanel *other = clicked == m_likePanel ? m_dislikePanel : m_likePanel;
    if (other->isSelected()) {
        other->setSelected(false);
    }
}

QString TFeedbackForm::composedFeedback() const
{
    // Stays empty without a mood, so the message is then the memo text alone. Only the memo is
    // trimmed, which keeps the carriage return after the label.
    QString feedback;
    if (m_likePanel->isSelected()) {
        feedback = moodLabel(LikeText, m_likePanel) + QLatin1Char('\r');
    }
    if (m_dislikePanel->isSelected()) {
        feedback = moodLabel(DislikeText, m_dislikePanel) + QLatin1Char('\r');
    }
    return feedback + trimControls(m_feedbackText->toPlainText());
}

void TFeedbackForm::BitBtn1Click()
{
    const QString feedback = composedFeedback();
    // Tests the memo rather than the composed text, which a chosen mood alone would make
    // non-empty. A mood without words is therefore not sent.
    if (trimControls(m_feedbackText->toPlainText()).isEmpty()) {
        m_feedbackText->setFocus();
        QApplication::beep();
        return;
    }
    const QString address = trimControls(m_emailEdit->text());
    // The address is optional: an empty one passes, and a filled one must satisfy IsValidEmail()
    // after its outer blanks are gone.
    if (!address.isEmpty() && !IsValidEmail(address)) {
        m_emailEdit->setFocus();
        Dialogs::CaptionedMessageDlg(Translate(QStringLiteral("Invalid e-mail address!")), Dialogs::DialogType::Error,
                                     QMessageBox::Ok, {}, Translate(QStringLiteral("Failure")));
        return;
    }
    FormFields fields{{QStringLiteral("cmd"), QStringLiteral("feedback")},
                      {QStringLiteral("appname"), m_identity.AppTitle},
                      {QStringLiteral("version"), m_identity.AppVersion},
                      {QStringLiteral("feedback"), feedback}};
    if (!address.isEmpty()) {
        fields.append({QStringLiteral("email"), address});
    }

    // Kept as a member so that an unencrypted second attempt sends the same fields, even if the
    // user has typed on in the memo, which stays editable during sending.
    m_fields = fields;
    send(Attempt::Secure);
}

void TFeedbackForm::send(Attempt attempt)
{
    // Disables the button before the thread exists, so a second click cannot replace m_worker
    // while it runs.
    setSending(true);
    const QString address =
        (attempt == Attempt::Secure ? QStringLiteral("https://") : QStringLiteral("http://")) + FeedbackAddress();
    // The worker writes this and the finished handler reads it after the worker's function has
    // returned, so no lock is needed. The address and fields are copied into the worker, which
    // touches no member of the window.
    auto outcome = std::make_shared<SendOutcome>();
    // The request runs on a worker, so that the window keeps drawing and answering while it waits.
    m_worker = QThread::create([address, fields = m_fields, outcome] {
        try {
            const QString response = PostForm(address, fields);
            // The lines of the answer, joined again, must read exactly "OK".
            outcome->result = trimControls(response) == QLatin1StringView("OK") ? SendResult::Delivered
                                                                                : SendResult::Refused;
        } catch (const TransportError &error) {
            outcome->result = error.failure() == TransportFailure::NoConnection ? SendResult::NoConnection
                              : error.failure() == TransportFailure::TimedOut   ? SendResult::TimedOut
                                                                                : SendResult::Failed;
            // Set only here, so that attemptEnded() can tell a broken connection from a refusal;
            // only the former leads to the question about plain http.
            outcome->transportFailed = true;
            outcome->reason = error.message();
        } catch (const std::exception &error) {
            // A status outside the success range, or an answer that could not be read.
            outcome->result = SendResult::Refused;
            // Kept with the outcome but not shown, as attemptEnded() uses reason only after a
            // transport failure.
            outcome->reason = QString::fromUtf8(error.what());
        }
    });
    // With the window as context object the handler is queued to the window's own thread, where
    // widgets may be touched, and is dropped if the window is gone by then.
    connect(m_worker, &QThread::finished, this, [this, attempt, outcome] {
        m_worker->deleteLater();
        // Cleared before attemptEnded(), which may call send() and store a new thread here that a
        // later reset would lose.
        m_worker = nullptr;
        // Also comes before attemptEnded(): a second attempt sets the busy state again, and
        // without one the window must be closable.
        setSending(false);
        SlotGuard::guarded([&] { attemptEnded(attempt, *outcome); });
    });
    m_worker->start();
}

void TFeedbackForm::attemptEnded(Attempt attempt, const SendOutcome &outcome)
{
    if (outcome.result == SendResult::Delivered) {
        Dialogs::CaptionedMessageDlg(Translate(QStringLiteral("Your feedback is received.")) + QStringLiteral("\n\n") +
                                         Translate(QStringLiteral("Thank you!")),
                                     Dialogs::DialogType::Information, QMessageBox::Ok, {},
                                     Translate(QStringLiteral("Success")));
        accept();
        return;
    }
    // Whoever stopped the secure connection could read a plain one: the text and the address go
    // unencrypted only when the user says so.
    if (attempt == Attempt::Secure && outcome.transportFailed) {
        const QString question = Translate(QStringLiteral("The secure connection to the feedback receiver failed:")) +
                                 QLatin1Char(' ') + outcome.reason + QStringLiteral("\n\n") +
                                 Translate(QStringLiteral("Without encryption, your text and e-mail address can be "
                                                          "read by anyone on the way.")) +
                                 QStringLiteral("\n\n") + Translate(QStringLiteral("Send without encryption?"));
        // Any answer but Yes falls through to the failure message below, which then describes the
        // failed secure attempt.
        if (Dialogs::CaptionedMessageDlg(question, Dialogs::DialogType::Confirmation,
                                         QMessageBox::Yes | QMessageBox::No,
                                         {Translate(QStringLiteral("Yes")), Translate(QStringLiteral("No"))},
                                         Translate(QStringLiteral("Confirmation")), Qt::PlainText,
                                         QMessageBox::No) == Dialogs::mrYes) {
            // The new attempt is Plain, so its failure does not raise the question again: one
            // click on Send leads to two attempts at most.
            send(Attempt::Plain);
            return;
        }
    }
    Dialogs::CaptionedMessageDlg(
        Translate(QStringLiteral("Something went wrong. Your feedback could not be delivered.")) +
            QStringLiteral("\n\n") + Translate(failureText(outcome.result)) + QStringLiteral("\n\n") +
            Translate(QStringLiteral("Please try again later.")),
        Dialogs::DialogType::Error, QMessageBox::Ok, {}, Translate(QStringLiteral("Failure")));
}

QString TFeedbackForm::failureText(SendResult result)
{
    switch (result) {
    case SendResult::NoConnection:
        return QString::fromUtf8(
            TrNoop("The feedback receiver could not be reached. Check the connection to the internet."));
    case SendResult::TimedOut:
        return QString::fromUtf8(TrNoop("The feedback receiver did not answer in time."));
    case SendResult::Refused:
        return QString::fromUtf8(TrNoop("The feedback receiver refused the feedback."));
    // Named instead of covered by a default, so a compiler can warn when a new result lacks its
    // text. attemptEnded() returns before asking for the text of Delivered.
    case SendResult::Failed:
    case SendResult::Delivered:
        break;
    }
    return QString::fromUtf8(TrNoop("The connection to the feedback receiver failed."));
}

void TFeedbackForm::setSending(bool on)
{
    // reject() and closeEvent() look at this flag, not at the thread pointer, so it has to be
    // cleared whenever a request ends.
    m_sending = on;
    m_sendButton->setEnabled(!on);
    m_sendButton->setText(Translate(on ? QStringLiteral("Sending...") : QStringLiteral("Send")));
    if (on) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

bool TFeedbackForm::isSending() const
{
    return m_sending;
}

TFeedbackForm::~TFeedbackForm()
{
    // A worker is left here when the window is destroyed in mid-request, for instance with its
    // parent. The finished handler will not run any more, so the thread is freed here, after
    // wait(), because deleting a running QThread aborts the program. The wait blocks until the
    // request is over.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

// Escape arrives here without passing through closeEvent(), so both need the check.
void TFeedbackForm::reject()
{
    // The request under way ends by its own time-outs; the window waits for it.
    if (!m_sending) {
        QDialog::reject();
    }
}

void TFeedbackForm::closeEvent(QCloseEvent *event)
{
    if (m_sending) {
        // An ignored close event keeps the window open, which covers the title bar's close button.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
