// The about window's rain of green glyphs: columns of drops that fall at their own speed, each
// drawing a bright head glyph, a dimmer one above it, and erasing the cell forty rows behind.
#pragma once

#include <QChar>
#include <QColor>
#include <QList>
#include <QPoint>
#include <QRandomGenerator>
#include <QRect>
#include <QString>

struct MatrixDrop
{
    int Column = 0;
    int Row = 0;        // row of the head glyph
    int Speed = 1;      // 1 to 3: the drop moves on every Speed-th tick
    int Brightness = 0; // 0 to 99
    QChar Glyph;        // the glyph drawn last
};

// Where the rain draws: erasing a cell and writing a glyph on an opaque black background.
class RainCanvas
{
public:
    virtual ~RainCanvas() = default;
    virtual void eraseCell(const QRect &cell) = 0;
    virtual void writeGlyph(QPoint topLeft, QChar glyph, QColor colour) = 0;
};

class MatrixRain
{
public:
    static constexpr int MaxDrops = 5000;
    static constexpr int charWidth = 8;
    static constexpr int charHeight = 12;

    explicit MatrixRain(const QRandomGenerator &random = QRandomGenerator::securelySeeded());

    // A grid for a drawing surface of that size, with two fresh drops in every column.
    void SetupMatrix(int bitmapWidth, int bitmapHeight);
    void BuildDrops();
    void AddDrop();
    // One tick: every drop draws a new glyph and moves on when its speed allows.
    void StepMatrix(RainCanvas &canvas);
    // A drop's colour at that brightness; the trail uses a third of the head's brightness.
    static QColor headColour(int brightness);
    static QColor trailColour(int brightness);

    QString MatrixAlphabet = QStringLiteral("zaz");
    QList<MatrixDrop> MatrixDrops;
    int FrameCounter = 0;
    int matrixWidth = 0;
    int matrixHeight = 0;

private:
    void DrawGlyph(MatrixDrop &drop, QChar glyph, RainCanvas &canvas) const;
    int random(int upperBound); // in [0, upperBound); 0 when the bound is not positive

    QRandomGenerator m_random;
};
