// The yardstick: an empty main window, shown, and the process ended on its first expose.
#include "bench/startup/firstexpose.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(754, 600);
    window.show();
    new EndOnFirstExpose(window.windowHandle());
    return app.exec();
}
