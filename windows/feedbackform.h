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
    MoodPanel(const QString &picture, QWidget *parent);

    QString caption() const;
    void setCaption(const QString &text);
    bool isSelected() const;
    void setSelected(bool on);

    QLabel *Image = nullptr;

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption = nullptr;
};

class TFeedbackForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TFeedbackForm(const AppIdentity &identity, QWidget *parent = nullptr);
    ~TFeedbackForm() override;

    QFrame *Panel3 = nullptr;
    MoodPanel *Panel4 = nullptr;
    MoodPanel *Panel5 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *BitBtn1 = nullptr;

    // The text that is sent: the chosen mood's label and a carriage return, then the trimmed memo text.
    QString composedFeedback() const;

    void MoodClick(MoodPanel *clicked);
    // Checks the input and starts sending; the result is reported when the request has ended.
    void BitBtn1Click();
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
    void send(Attempt attempt);
    void attemptEnded(Attempt attempt, const SendOutcome &outcome);
    void setSending(bool on);
    static QString failureText(SendResult result);

    AppIdentity m_identity;
    QList<std::pair<QString, QString>> m_fields;
    QThread *m_worker = nullptr;
    bool m_sending = false;
};
