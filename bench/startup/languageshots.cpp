// Pictures of the Home and Queue tabs in every shipped language (and of the Models and Scheduled Tasks
// tabs in German), for the README and for translators
// who want to see their texts in place. Builds the real window in a fresh portable folder per
// language and grabs the tabs off screen.
//
//   languageshots PROGRAM_FILE OUTPUT_FOLDER      (run with QT_QPA_PLATFORM=offscreen)
#include "app/appwindow.h"
#include "i18n/language.h"
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "ui/hometab.h"
#include "ui/queuetab.h"

#include <cstdio>
#include <cstring>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The window's widget of that object name (the window keeps its widgets to itself).
template <typename T> T *child(const QObject *parent, const char *name)
{
    // Searches the whole tree below the parent; the result is null unless both the name and the
    // type match.
    return parent->findChild<T *>(QLatin1StringView(name));
}

// Handling one event can post others, such as a layout followed by a repaint, so the queue is
// worked through several times before a picture is taken.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
}

bool shoot(const QString &programFile, const QString &language, const QDir &output)
{
    QTemporaryDir folder;
    const QDir shipped(QFileInfo(programFile).absolutePath() + QStringLiteral("/Languages"));
    QDir(folder.path()).mkdir(QStringLiteral("Languages"));
    for (const QString &name : shipped.entryList(QDir::Files)) {
        QFile::copy(shipped.filePath(name), folder.filePath(QStringLiteral("Languages/") + name));
    }
    QFile settings(folder.filePath(QStringLiteral("settings.ini")));
    if (!settings.open(QIODevice::WriteOnly)) {
        return false;
    }
    settings.write("\xEF\xBB\xBF[Settings]\r\nLanguageFile=" + language.toUtf8() +
                   ".lang.txt\r\nOutputFile=/home/user/Desktop/result.txt\r\n");
    settings.close();

    {
        // One task, so that the Scheduled Tasks tab shows its columns and its editor filled in.
        TaskStore tasks(folder.filePath(QStringLiteral("tasks.json")));
        TTaskConfig task{QStringLiteral("Morning news"), QStringLiteral("OpenAI"),
                         QStringLiteral("Summarise the headlines of [URL=https://example.org/news]"), QString(),
                         QStringLiteral("/home/user/Documents/news.html"), 30, QString()};
        task.Schedule = QStringLiteral("at 07:30 mon-fri");
        task.Enabled = true;
        task.System = QStringLiteral("Answer in five short points.");
        tasks.AddTask(task);
        tasks.SaveTasks();
    }
    AppWindow window(programFile, folder.path());

    TAppForm &form = *window;
    child<QTimer>(&form, "Timer1")->stop(); // the sample rows below only show their states
    const struct
    {
        RunStatus status;
        const QString &image;
        const char *elapsed;
        const char *prompt;
        const char *output;
    } samples[] = {
        {RunStatus::Finished, QueueImage::Check, "3.2", "Summarise today's notes", "/home/user/Desktop/notes.txt"},
        {RunStatus::Failed, QueueImage::Exclamation, "0.4", "[URL=https://example.org/feed]",
         "/home/user/Desktop/feed.html"},
        {RunStatus::Working, QueueImage::Gear, "12", "Translate the report", "/home/user/Desktop/report.txt"},
        {RunStatus::Waiting, QueueImage::Hourglass, "", "Check the weekly figures", "/home/user/Desktop/figures.txt"},
    };
    QueueModel &rows = window.core().rows();
    for (const auto &sample : samples) {
        QueueEntry entry;
        entry.Status = sample.status;
        entry.ImageName = sample.image;
        entry.ID = QString::number(rows.rowCount() + 1);
        entry.Elapsed = *sample.elapsed ? Tr("%1 sec").arg(QString::fromUtf8(sample.elapsed)) : QString();
        entry.Model = QStringLiteral("gpt-5-mini");
        entry.Prompt = QString::fromUtf8(sample.prompt);
        entry.Length = QString::number(entry.Prompt.size());
        entry.OutputFile = QString::fromUtf8(sample.output);
        rows.appendEntry(entry);
    }
    form.show();
    bool written = true;
    const struct
    {
        QWidget *tab;
        const char *name;
    } tabs[] = {{child<HomeTab>(&form, "TabSheetHome"), "home"},
                {child<QueueTab>(&form, "TabSheetQueue"), "queue"},
                {child<QWidget>(&form, "TabSheetModels"), "models"},
                {child<QWidget>(&form, "TabSheetTasks"), "tasks"}};
    child<QPlainTextEdit>(&form, "MemoSystem")->setPlainText(QStringLiteral("Answer in five short points."));
    child<QTreeView>(&form, "ListViewS")->setCurrentIndex(child<QTreeView>(&form, "ListViewS")->model()->index(0, 0));
    for (const auto &tab : tabs) {
        // The Models and Scheduled Tasks tabs in German only: the other languages show Home and Queue.
        if (language != QLatin1StringView("German") && std::strcmp(tab.name, "home") != 0 &&
            std::strcmp(tab.name, "queue") != 0) {
            continue;
        }
        child<QTabWidget>(&form, "PageControl1")->setCurrentWidget(tab.tab);
        settle();
        const QString path = output.filePath(QStringLiteral("%1-%2.png").arg(QLatin1StringView(tab.name), language));
        written = form.grab().save(path) && written;
        std::printf("%s\n", qPrintable(path));
    }
    form.close();
    LoadLanguageFor({}, QString(), 1033);
    return written;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: languageshots PROGRAM_FILE OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    // shoot looks for the Languages folder beside this file.
    const QString programFile = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QDir output(QString::fromLocal8Bit(argv[2]));
    output.mkpath(QStringLiteral("."));
    bool ok = true;
    // Each name must match the stem of a file in that folder, since shoot adds ".lang.txt" to it.
    for (const char *language : {"English", "German", "French", "Spanish", "Turkish"}) {
        // shoot comes first in the expression, so one failed language does not skip the rest but
        // still makes the exit code 1.
        ok = shoot(programFile, QString::fromLatin1(language), output) && ok;
    }
    return ok ? 0 : 1;
}
