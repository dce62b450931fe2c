#include "ui/icons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace Icons {
namespace {

// Emptied while the application object goes away, so that no picture outlives the GUI it draws with.
QHash<QString, QIcon> &cache()
{
    static QHash<QString, QIcon> *icons = [] {
        qAddPostRoutine([] { cache().clear(); });
        return new QHash<QString, QIcon>;
    }();
    return *icons;
}

// The pictures' dark inks and the lighter ones that stay visible on a dark window. The blue becomes a
// middle blue, so that the white signs drawn on it (help, about, language) still stand out.
constexpr struct
{
    const char *ink;
    const char *onDark;
} DarkInks[] = {
    {"#2f5d8a", "#5b9bd5"}, {"#1d3b58", "#a9cdf0"}, {"#1f3a57", "#a9cdf0"}, {"#1d1d1d", "#e6e6e6"},
    {"#3c4b5a", "#b8c6d4"}, {"#555", "#c8c8c8"},    {"#6b6b6b", "#c0c0c0"}, {"#a33a36", "#e8817d"},
    {"#8a5a14", "#e0b060"}, {"#5b4a2e", "#d8c090"}, {"#5a3d12", "#d8b070"}, {"#22643a", "#6fcf8f"},
    {"#2f7d4a", "#6fcf8f"},
};

// An SVG picture given as text, drawn at any size and scale.
class SvgTextEngine final : public QIconEngine
{
public:
    explicit SvgTextEngine(QByteArray svg) : m_svg(std::move(svg)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        QSvgRenderer renderer(m_svg);
        renderer.render(painter, rect);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paint(&painter, image.rect(), mode, state);
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine *clone() const override { return new SvgTextEngine(m_svg); }
    QString key() const override { return QStringLiteral("promptwright-svg-text"); }

private:
    QByteArray m_svg;
};

QIcon onDarkWindow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QIcon(path);
    }
    QByteArray svg = file.readAll();
    for (const auto &ink : DarkInks) {
        svg.replace(QByteArray("\"") + ink.ink + '"', QByteArray("\"") + ink.onDark + '"');
    }
    return QIcon(new SvgTextEngine(std::move(svg)));
}

} // namespace

bool darkPalette()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QIcon get(const QString &name)
{
    // Each picture is read and parsed once per kind of palette: lists such as the queue ask for their
    // status pictures at every repaint. Icons live on the user-interface thread only, so the cache
    // needs no lock.
    const bool dark = darkPalette();
    const QString key = dark ? name + QStringLiteral("@dark") : name;
    QHash<QString, QIcon> &icons = cache();
    const auto found = icons.constFind(key);
    if (found != icons.cend()) {
        return *found;
    }
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    QIcon icon;
    if (QFile::exists(path)) {
        icon = dark ? onDarkWindow(path) : QIcon(path);
    }
    icons.insert(key, icon);
    return icon;
}

QIcon appIcon()
{
    return QIcon(QStringLiteral(":/promptwright.svg"));
}

} // namespace Icons
