// The feedback window: a short opinion about the program, optionally marked "I like it!" or
// "I dislike it!" and optionally with an e-mail address, sent to the maker's receiver.
#pragma once

#include "config/identity.h"

#include <QDialog>
#include <QFrame>

class QLabel;
class QThread;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A clickable mood panel with its picture. Its background colour is its state: it is selected
// whenever the colour is not the button face.
class MoodPanel final : public QFrame
{
    Q_OBJECT

public:
    // picture names the icon; pictureName is the object name of the label that shows it.
    MoodPanel(const QString &picture, const QString &pictureName, QWidget *parent);

    QString caption() const;
    void setCaption(const QString &text);
    bool isSelected() const;
    void setSelected(bool on);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_picture = nullptr;
    QLabel *m_caption = nullptr;
};

class TFeedbackForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TFeedbackForm(const AppIdentity &identity, QWidget *parent = nullptr);
    ~TFeedbackForm() override;

    // The text that is sent: the chosen mood's label and a carriage return, then the trimmed memo text.
    QString composedFeedback() const;
    // While a request is under way: the Send button is busy and the window cannot be closed.
    bool isSending() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Attempt
    {
        Secure, // https
        Plain   // http, only when the user agreed
    };
    enum class SendResult
    {
        Delivered,
        NoConnection,
        TimedOut,
        Refused, // the receiver answered, but not "OK"
        Failed   // any other transport failure
    };
    struct SendOutcome
    {
        SendResult result = SendResult::Failed;
        bool transportFailed = false;
        QString reason; // the client's message
    };

    void buildWindow();
    // MoodClick: a left press on the "like" or the "dislike" panel, which selects it or clears it.
    void MoodClick(MoodPanel *clicked);
    // BitBtn1Click: the click on Send, which checks the input and starts sending; the result is
    // reported when the request has ended.
    void BitBtn1Click();
    void send(Attempt attempt);
    void attemptEnded(Attempt attempt, const SendOutcome &outcome);
    void setSending(bool on);
    static QString failureText(SendResult result);

    // The widgets; the comment gives each one's object name, by which tests find it. The pictures of
    // the mood panels are Image1 and Image2.
    QFrame *m_moodRow = nullptr;              // Panel3
    MoodPanel *m_likePanel = nullptr;         // Panel4
    MoodPanel *m_dislikePanel = nullptr;      // Panel5
    QLabel *m_requestLabel = nullptr;         // Label1: "We would really appreciate your feedback."
    QLabel *m_questionLabel = nullptr;        // Label2: "What did you like or dislike?"
    QPlainTextEdit *m_feedbackText = nullptr; // Memo1
    QFrame *m_emailRow = nullptr;             // Panel1
    QLabel *m_emailLabel = nullptr;           // Label3
    QLineEdit *m_emailEdit = nullptr;         // Edit1
    QFrame *m_buttonRow = nullptr;            // Panel2
    QPushButton *m_sendButton = nullptr;      // BitBtn1

    AppIdentity m_identity;
    QList<std::pair<QString, QString>> m_fields;
    QThread *m_worker = nullptr;
    bool m_sending = false;
};
