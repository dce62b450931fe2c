// The yardstick: an empty main window, shown, and the process ended on its first expose. With the
// argument "--text" the window holds one line of text, so that Qt's font database is set up as in
// every window that shows text.
#include "bench/startup/firstexpose.h"

#include <cstring>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(754, 600);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        window.setCentralWidget(new QLabel(QStringLiteral("Promptwright"), &window));
    }
    window.show();
    new EndOnFirstExpose(window.windowHandle());
    return app.exec();
}
