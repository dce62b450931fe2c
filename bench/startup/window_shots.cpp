// Pictures of the main window's tabs for the README: the window started as the program starts it,
// in a fresh portable folder, with a model, a task and a few queue rows, each tab grabbed to a PNG.
// Arguments: the program file (it carries the version block), the output folder, a name prefix, and
// optionally "--dark" for a dark palette. The screen size and scale come from the platform
// (scripts/screenshot.sh runs it offscreen with a configured screen and QT_SCALE_FACTOR).
#include "app/appwindow.h"
#include "config/historystore.h"
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "ui/historytab.h"
#include "ui/hometab.h"
#include "ui/modelstab.h"
#include "ui/queuetab.h"
#include "ui/taskstab.h"

#include <cstdio>
#include <cstring>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The window's widget of that object name (the window keeps its widgets to itself).
template <typename T> T *child(const QObject *parent, const char *name)
{
    // Searches the whole tree below the parent and gives null unless both the name and the type T
    // match. Most callers below use the result at once, so the names here must stay in step with
    // the object names the window gives its widgets.
    return parent->findChild<T *>(QLatin1StringView(name));
}

// Setting a role without a group writes it for the active, inactive and disabled groups together.
// The three disabled greys therefore have to come last: Text is first 0xee everywhere, then 0x80
// for disabled widgets only. Set the other way round, the general colour would overwrite the grey.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb5));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return dark;
}

} // namespace

// Ends with 2 for missing arguments, 1 at the first picture that cannot be written, and 0 once
// every page is saved. The event loop is never entered; events are handled only where the code
// below asks for it.
int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: window_shots <program file> <output folder> <prefix> [--dark]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Promptwright"));
    // QApplication has by now taken the options it knows itself out of argc and argv, so these
    // positions count only what is left.
    if (argc > 4 && std::strcmp(argv[4], "--dark") == 0) {
        // Fusion paints from the palette on every platform, whereas a native style may ignore
        // parts of it.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    // Declared before the window, so it is destroyed after it: the folder is deleted only when the
    // window that works in it is gone.
    QTemporaryDir folder;
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    {
        // Saved and closed in a block of its own before AppWindow is built on the same folder, so
        // that the window finds the task when it starts.
        TaskStore tasks(folder.filePath(QStringLiteral("tasks.json")));
        // Filled by position: the values must follow the order of the fields in TTaskConfig.
        tasks.AddTask({QStringLiteral("Morning news summary"),
                       QStringLiteral("GPT-4o mini"),
                       QStringLiteral("Summarize the main headlines of [URL=https://example.com/news]"),
                       {},
                       QStringLiteral("/home/user/Documents/news-summary.html"),
                       1440,
                       QStringLiteral("2026-12-15 07:00")});
        tasks.SaveTasks();
    }
    {
        // A few days of the task's answers, and one run of the window, in the answer history.
        HistoryStore history(folder.path() + QLatin1Char('/'));
        // One answer per day, picked by the loop's index. They share some lines (the library) and
        // differ in others (Weather 4, then 2), which gives the comparison on the history page
        // both kinds to show.
        const QString answers[] = {
            QStringLiteral("## Headlines\n\n- Storm warning for the north coast\n- Rail strike ends after two days\n"
                           "- New library opens downtown\n\n| Topic | Articles |\n|---|---|\n| Weather | 4 |\n| Transport | 3 |\n"),
            QStringLiteral("## Headlines\n\n- Storm warning for the north coast lifted\n- Rail services back to normal\n"
                           "- New library opens downtown\n\n| Topic | Articles |\n|---|---|\n| Weather | 2 |\n| Transport | 5 |\n"),
        };
        const QDateTime first(QDate(2026, 12, 14), QTime(7, 0, 3));
        for (int day = 0; day < 2; ++day) {
            HistoryEntry entry;
            entry.start = first.addDays(day);
            entry.origin = QStringLiteral("task");
            entry.task = QStringLiteral("Morning news summary");
            entry.model = QStringLiteral("GPT-4o mini");
            entry.status = QStringLiteral("Finished");
            // The figures shift with the day so that the two runs can be told apart: 4200 and 4900
            // ms, 2841 and 2938 input tokens, 212 and 221 output tokens.
            entry.elapsedMs = 4200 + day * 700;
            entry.inputTokens = 2841 + day * 97;
            entry.outputTokens = 212 + day * 9;
            entry.output = QStringLiteral("/home/user/Documents/news-summary.html");
            entry.prompt = QStringLiteral("Summarize the main headlines of this page: ...");
            entry.answer = answers[day];
            history.record(entry, {});
        }
        HistoryEntry reply;
        // One hour after the second task run, 2026-12-15 08:00:03, which makes this the newest
        // entry. The history page step below counts on that when it takes row 1 for the task's
        // latest answer.
        reply.start = first.addDays(1).addSecs(3600);
        reply.origin = QStringLiteral("window");
        reply.model = QStringLiteral("GPT-4o mini");
        reply.status = QStringLiteral("Finished");
        reply.elapsedMs = 2900;
        reply.inputTokens = 412;
        reply.outputTokens = 158;
        reply.output = QStringLiteral("/home/user/Documents/reply.txt");
        reply.prompt = QStringLiteral("Write a short, friendly reply to this customer e-mail: ...");
        reply.answer = QStringLiteral("Dear Ms Keller,\n\nthank you for your message ...");
        history.record(reply, {});
    }
    AppWindow window(QString::fromLocal8Bit(argv[1]), folder.path());
    TAppForm &form = *window;
    // Stopped before the loops below handle events, so that no tick can change the sample rows,
    // whose states are set by hand.
    child<QTimer>(&form, "Timer1")->stop();
    child<QPlainTextEdit>(&form, "Memo1")
        ->setPlainText(QStringLiteral("Write a short, friendly reply to this customer e-mail:\n\n"
                                      "[FILE=/home/user/Documents/mail.txt]"));
    child<QLineEdit>(&form, "EditDest")->setText(QStringLiteral("/home/user/Documents/reply.txt"));
    RunQueue &queue = form.runQueue();
    // Whatever model the window has selected in its fresh folder; both queue rows carry it.
    const QString model = child<QComboBox>(&form, "ComboBox1")->currentText();
    queue.AddQueueEntry(model, QStringLiteral("Translate the attached letter into German"), {},
                        QStringLiteral("/home/user/Documents/letters/translated/letter-to-the-landlord.txt"));
    queue.AddQueueEntry(model, QStringLiteral("Summarize the main headlines"), {},
                        QStringLiteral("/home/user/Documents/news-summary.html"));
    // A copy is changed and then put back with setEntry. Status and image are separate fields, so
    // both are set to agree; the other row keeps the state it was added with.
    QueueEntry finished = queue.rows().entry(0);
    finished.Status = RunStatus::Finished;
    finished.ImageName = QueueImage::Check;
    finished.Elapsed = QStringLiteral("00:00:04");
    finished.Length = QStringLiteral("1,284");
    queue.rows().setEntry(0, finished);
    form.showAtStart(false);

    // Each page with the last part of its file name; the pictures are taken in this order.
    const struct
    {
        QWidget *page;
        const char *name;
    } pages[] = {{child<HomeTab>(&form, "TabSheetHome"), "home"},
                 {child<ModelsTab>(&form, "TabSheetModels"), "models"},
                 {child<TasksTab>(&form, "TabSheetTasks"), "tasks"},
                 {child<QueueTab>(&form, "TabSheetQueue"), "queue"},
                 {child<HistoryTab>(&form, "TabSheetHistory"), "history"}};
    for (const auto &page : pages) {
        child<QTabWidget>(&form, "PageControl1")->setCurrentWidget(page.page);
        // Layout and repaint requests wait in the event queue, and handling one may post another,
        // hence several rounds. The rounds do not wait for anything that needs time to arrive.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        // The cast to HistoryTab below relies on ListViewH being found in the history page alone.
        // The count makes sure that row 1 exists.
        if (auto *runs = child<QTreeWidget>(page.page, "ListViewH"); runs != nullptr && runs->topLevelItemCount() > 1) {
            runs->setCurrentItem(runs->topLevelItem(1)); // the task's latest answer
            static_cast<HistoryTab *>(page.page)->compareWithPrevious();
            // The comparison has changed the page after the first rounds, so its own updates are
            // handled before the grab.
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
            }
        }
        // With the prefix "light" the first file is light-home.png.
        const QString file =
            QDir(output).filePath(prefix + QLatin1Char('-') + QLatin1StringView(page.name) + QStringLiteral(".png"));
        // Renders the whole window with its current tab, not the screen, so it also works
        // offscreen. Saving does not create the output folder, which must exist already; pictures
        // written before a failure stay.
        if (!form.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
