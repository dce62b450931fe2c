// The update notice: a small borderless window in the top-right corner of the screen that names a
// newer release as a download link, stays on top, and closes itself about eleven seconds after it
// was created.
#pragma once

#include "windows/windowdrag.h"

#include <QPointer>
#include <QWidget>

class LinkLabel;
class QFrame;
class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;

class TNewVer final : public QWidget
{
    Q_OBJECT

public:
    // mainWindow gets the focus back once the notice is shown.
    TNewVer(QString NewVersionText, QString NewVersionUrl, const QString &productName, QWidget *mainWindow);

    // TimerCloseTimer: one second of the countdown; at its end the notice collapses and closes.
    void TimerCloseTimer();
    // TimerLinkTimer: the link takes the highlight colour while the mouse is over it.
    void TimerLinkTimer();
    // Sets the countdown back to eleven seconds. The program never does, so that the countdown covers
    // its whole run; tests that open notice after notice start each one afresh.
    static void restartCloseCountdown() { s_closeCountdown = InitialCloseCountdown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr qint64 InitialCloseCountdown = 11;

    void buildWindow();
    // TimerStartTimer: the first tick after creation, which shows the notice.
    void TimerStartTimer();
    // Label2Click: the click on the download link, which opens the address and closes the notice.
    void Label2Click();
    // Expands the notice from its centre line into view, or collapses it there and hides it.
    void animate(bool show);

    // CloseCountdown: seconds until the automatic close; counts the whole run of the program.
    static inline qint64 s_closeCountdown = InitialCloseCountdown;

    // The widgets; the comment gives each one's object name, by which tests find it.
    QFrame *m_frame = nullptr;            // Panel1
    QLabel *m_programIcon = nullptr;      // Image1
    QFrame *m_textColumn = nullptr;       // Panel2
    QLabel *m_heading = nullptr;          // Label1: "UPDATE AVAILABLE"
    LinkLabel *m_downloadLink = nullptr;  // Label2
    QFrame *m_closeColumn = nullptr;      // Panel3
    QToolButton *m_closeButton = nullptr; // Button1
    QTimer *m_showTimer = nullptr;        // TimerStart
    QTimer *m_closeTimer = nullptr;       // TimerClose
    QTimer *m_hoverTimer = nullptr;       // TimerLink
    WindowDrag m_drag;

    QString m_newVersionText;
    QString m_newVersionUrl;
    QPointer<QWidget> m_mainWindow;
    QPropertyAnimation *m_animation = nullptr;
};
