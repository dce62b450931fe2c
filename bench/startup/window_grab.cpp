// Saves the window on an otherwise black X screen as a PNG: waits until something is drawn, then
// crops the screen to the drawn area. Used by scripts/screenshot.sh under Xvfb started with -br.
#include <cstdio>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

namespace {

QRect drawnArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) != 0) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: window_grab <output.png> [settle milliseconds]\n", stderr);
        return 2;
    }
    const int settle = argc > 2 ? QByteArray(argv[2]).toInt() : 1500;
    QElapsedTimer waited;
    waited.start();
    QImage image;
    QRect area;
    while (waited.elapsed() < 30000) {
        image = app.primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        area = drawnArea(image);
        if (area.width() > 200 && area.height() > 200) {
            break;
        }
        QThread::msleep(200);
    }
    if (area.isEmpty()) {
        std::fputs("nothing was drawn on the screen\n", stderr);
        return 1;
    }
    // Let the window finish painting (icons, fonts), then take the final picture.
    QThread::msleep(settle);
    image = app.primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    return image.copy(drawnArea(image)).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
