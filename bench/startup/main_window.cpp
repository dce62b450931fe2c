// The main window started exactly as the program starts it; the process ends on its first expose.
// Arguments: the program file (it carries the version block), the program folder for the data, and
// optionally "--report": then, before it ends, it tells on standard error whether the browser
// engine was loaded or started. That look through /proc takes milliseconds of its own, so the timed
// runs leave it out.
#include "app/application.h"
#include "app/appwindow.h"
#include "bench/startup/firstexpose.h"
#include "platform/instancemarker.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {

// Child processes of this one whose command name mentions the web engine.
int webEngineChildren()
{
    int count = 0;
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields[1] == self && line.contains(QLatin1StringView("WebEngine"))) {
            ++count;
        }
    }
    return count;
}

bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: startup_main_window <program file> <program folder> [--report]\n", stderr);
        return 2;
    }
    const bool report = argc > 3 && std::strcmp(argv[3], "--report") == 0;
    createInstanceMarker(QStringLiteral("BRALMEN_Promptwright"));
    prepareProcess();
    PromptwrightApplication app(argc, argv);
    AppWindow window(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    TAppForm &form = *window;
    form.showAtStart(false);
    std::function<void()> reportEngine;
    if (report) {
        reportEngine = [] {
            std::fprintf(stderr, "at first expose: web engine library %s, web engine processes %d\n",
                         webEngineMapped() ? "loaded" : "not loaded", webEngineChildren());
        };
    }
    new EndOnFirstExpose(form.windowHandle(), reportEngine);
    return app.exec();
}
