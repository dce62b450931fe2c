// The one ERROR box of failed runs: the first failure opens it, and failures while it is open are
// counted into it ("3 more runs failed since; see the Queue tab") instead of stacking more boxes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

class RunErrorBox final : public QObject
{
    Q_OBJECT

public:
    explicit RunErrorBox(QWidget *window);

    void report(const QString &message);

    // The open box, or nullptr.
    QMessageBox *box() const;
    // Failures counted into the open box.
    int laterFailures() const { return m_later; }

    static QString laterFailuresText(int count);

private:
    QWidget *m_window;
    QPointer<QMessageBox> m_box;
    int m_later = 0;
};
