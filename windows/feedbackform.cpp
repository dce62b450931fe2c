#include "windows/feedbackform.h"

#include "config/makeraddresses.h"
#include "i18n/language.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/slotguard.h"
#include "windows/postform.h"

#include "ai/httpclient.h"
#include "ui/pixelfont.h"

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

#include <memory>

namespace {

const QLatin1StringView LikeText{TrNoop("I like it!")};
const QLatin1StringView DislikeText{TrNoop("I dislike it!")};
constexpr int MaxFeedbackLength = 10000;

// Leading and trailing blanks, line breaks and other control characters.
QString trimControls(const QString &text)
{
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

MoodPanel::MoodPanel(const QString &picture, QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Panel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    Image = new QLabel(this);
    Image->setFixedSize(32, 32);
    Image->setPixmap(Icons::get(picture).pixmap(32, 32));
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    setPixelFont(m_caption, 16);
    layout->addWidget(Image);
    layout->addWidget(m_caption, 1);
    // A press on the picture or the caption is a press on the panel.
    Image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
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
    return palette().color(QPalette::Window) != QApplication::palette().color(QPalette::Button);
}

void MoodPanel::setSelected(bool on)
{
    const QPalette standard = QApplication::palette();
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
    event->accept();
}

TFeedbackForm::TFeedbackForm(const AppIdentity &identity, QWidget *parent) : QDialog(parent), m_identity(identity)
{
    buildWindow();
    setWindowTitle(identity.ProductName + QLatin1Char(' ') + Translate(QStringLiteral("feedback")));
    Label1->setText(Translate(QStringLiteral("We would really appreciate your feedback.")));
    Label2->setText(Translate(QStringLiteral("What did you like or dislike?")));
    Label3->setText(Translate(QStringLiteral("Include my e-mail:")));
    BitBtn1->setText(Translate(QStringLiteral("Send")));
    Panel4->setCaption(Translate(LikeText));
    Panel5->setCaption(Translate(DislikeText));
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

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(46);
    auto *moods = new QHBoxLayout(Panel3);
    moods->setContentsMargins(3, 3, 3, 3);
    Panel4 = new MoodPanel(QStringLiteral("like"), Panel3);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel5 = new MoodPanel(QStringLiteral("dislike"), Panel3);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Image1 = Panel4->Image;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2 = Panel5->Image;
    Image2->setObjectName(QStringLiteral("Image2"));
    moods->addWidget(Panel4);
    moods->addWidget(Panel5);
    layout->addWidget(Panel3);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    setPixelFont(Label1, 16);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    setPixelFont(Label2, 13, {.bold = true});
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    setPixelFont(Memo1, 13);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true); // Tab goes on to the e-mail box, as in every other field
    for (QWidget *widget : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2)}) {
        widget->setContentsMargins(6, 0, 6, 0);
        layout->addWidget(widget);
    }
    layout->addWidget(Memo1, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(30);
    auto *email = new QHBoxLayout(Panel1);
    email->setContentsMargins(6, 2, 6, 2);
    Label3 = new QLabel(Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(100);
    email->addWidget(Label3);
    email->addWidget(Edit1, 1);
    layout->addWidget(Panel1);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(39);
    auto *buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(3, 3, 3, 3);
    BitBtn1 = new QPushButton(Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(172, 33);
    BitBtn1->setIcon(Icons::get(QStringLiteral("feedback")));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    layout->addWidget(Panel2);

    connect(Panel4, &MoodPanel::pressed, this, [this] { SlotGuard::guarded([this] { MoodClick(Panel4); }); });
    connect(Panel5, &MoodPanel::pressed, this, [this] { SlotGuard::guarded([this] { MoodClick(Panel5); }); });
    connect(BitBtn1, &QPushButton::clicked, this, SlotGuard::slot(this, &TFeedbackForm::BitBtn1Click));
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (Memo1->document()->characterCount() - 1 > MaxFeedbackLength) {
            QTextCursor cursor = Memo1->textCursor();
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
    MoodPanel *other = clicked == Panel4 ? Panel5 : Panel4;
    if (other->isSelected()) {
        other->setSelected(false);
    }
}

QString TFeedbackForm::composedFeedback() const
{
    QString feedback;
    if (Panel4->isSelected()) {
        feedback = moodLabel(LikeText, Panel4) + QLatin1Char('\r');
    }
    if (Panel5->isSelected()) {
        feedback = moodLabel(DislikeText, Panel5) + QLatin1Char('\r');
    }
    return feedback + trimControls(Memo1->toPlainText());
}

void TFeedbackForm::BitBtn1Click()
{
    const QString feedback = composedFeedback();
    if (trimControls(Memo1->toPlainText()).isEmpty()) {
        Memo1->setFocus();
        QApplication::beep();
        return;
    }
    const QString address = trimControls(Edit1->text());
    if (!address.isEmpty() && !IsValidEmail(address)) {
        Edit1->setFocus();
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

    m_fields = fields;
    send(Attempt::Secure);
}

void TFeedbackForm::send(Attempt attempt)
{
    setSending(true);
    const QString address =
        (attempt == Attempt::Secure ? QStringLiteral("https://") : QStringLiteral("http://")) + FeedbackAddress();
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
            outcome->transportFailed = true;
            outcome->reason = error.message();
        } catch (const std::exception &error) {
            // A status outside the success range, or an answer that could not be read.
            outcome->result = SendResult::Refused;
            outcome->reason = QString::fromUtf8(error.what());
        }
    });
    connect(m_worker, &QThread::finished, this, [this, attempt, outcome] {
        m_worker->deleteLater();
        m_worker = nullptr;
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
        if (Dialogs::CaptionedMessageDlg(question, Dialogs::DialogType::Confirmation,
                                         QMessageBox::Yes | QMessageBox::No,
                                         {Translate(QStringLiteral("Yes")), Translate(QStringLiteral("No"))},
                                         Translate(QStringLiteral("Confirmation")), Qt::PlainText,
                                         QMessageBox::No) == Dialogs::mrYes) {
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
        return QStringLiteral("The feedback receiver could not be reached. Check the connection to the internet.");
    case SendResult::TimedOut:
        return QStringLiteral("The feedback receiver did not answer in time.");
    case SendResult::Refused:
        return QStringLiteral("The feedback receiver refused the feedback.");
    case SendResult::Failed:
    case SendResult::Delivered:
        break;
    }
    return QStringLiteral("The connection to the feedback receiver failed.");
}

void TFeedbackForm::setSending(bool on)
{
    m_sending = on;
    BitBtn1->setEnabled(!on);
    BitBtn1->setText(Translate(on ? QStringLiteral("Sending...") : QStringLiteral("Send")));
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
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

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
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
