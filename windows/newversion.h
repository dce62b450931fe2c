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

    // Seconds until the automatic close; counts the whole run of the program and is never reset.
    static inline qint64 CloseCountdown = 11;

    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label1 = nullptr;
    LinkLabel *Label2 = nullptr;
    QFrame *Panel3 = nullptr;
    QToolButton *Button1 = nullptr;
    QTimer *TimerStart = nullptr;
    QTimer *TimerClose = nullptr;
    QTimer *TimerLink = nullptr;

    WindowDrag drag;

    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void Label2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    // Expands the notice from its centre line into view, or collapses it there and hides it.
    void animate(bool show);

    QString m_newVersionText;
    QString m_newVersionUrl;
    QPointer<QWidget> m_mainWindow;
    QPropertyAnimation *m_animation = nullptr;
};
