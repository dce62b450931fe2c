/*
 * Moves drops down a grid of character cells and draws them through a RainCanvas. SetupMatrix()
 * must come first, as it fixes the grid and fills it; after that each StepMatrix() call draws the
 * drops and advances those whose turn it is.
 */
#include "windows/glyphrain.h"

namespace {

QColor colourFor(int b)
{
    return QColor(b * 150 / 255, b, b * 100 / 255);
}

} // namespace

MatrixRain::MatrixRain(const QRandomGenerator &random) : m_random(random) {}

int MatrixRain::random(int upperBound)
{
    return upperBound <= 0 ? 0 : int(m_random.bounded(quint32(upperBound)));
}

void MatrixRain::SetupMatrix(int bitmapWidth, int bitmapHeight)
{
    matrixWidth = bitmapWidth / charWidth;
    matrixHeight = bitmapHeight / charHeight;
    BuildDrops();
}

void MatrixRain::BuildDrops()
{
    MatrixDrops.clear();
    for (int i = 0; i < matrixWidth * 2; ++i) {
        AddDrop();
    }
}

void MatrixRain::AddDrop()
{
    if (MatrixDrops.size() >= MaxDrops) {
        return;
    }
    MatrixDrop drop;
    // Deals the drops out column by column: with 80 columns, the drop at index 85 lands in column
    // 5. matrixWidth must be above 0 here.
    drop.Column = int(MatrixDrops.size()) % matrixWidth;
    drop.Row = random(matrixHeight);
    drop.Speed = 1 + random(3);
    drop.Brightness = random(100);
    MatrixDrops.append(drop);
}

void MatrixRain::StepMatrix(RainCanvas &canvas)
{
    for (MatrixDrop &drop : MatrixDrops) {
        const QChar glyph = MatrixAlphabet.at(random(int(MatrixAlphabet.size())));
        DrawGlyph(drop, glyph, canvas);
        // A drop of speed 3 moves on ticks 0, 3, 6 and so on, so a higher number falls more
        // slowly.
        if (FrameCounter % drop.Speed == 0) {
            ++drop.Row;
            if (drop.Row > matrixHeight + 1) {
                drop.Row = 0;
                drop.Speed = 1 + random(3);
                drop.Brightness = random(100);
            }
        }
    }
    ++FrameCounter;
}

void MatrixRain::DrawGlyph(MatrixDrop &drop, QChar glyph, RainCanvas &canvas) const
{
    drop.Glyph = glyph;
    const int x = drop.Column * charWidth;
    int tailRow = drop.Row - 40;
    // On a grid of 30 rows, a head in row 5 gives -35, then -4, then 27.
    while (tailRow < 0) {
        tailRow += matrixHeight + 1;
    }
    canvas.eraseCell(QRect(x, tailRow * charHeight, charWidth, charHeight));
    if (drop.Row > 0) {
        canvas.writeGlyph(QPoint(x, (drop.Row - 1) * charHeight), drop.Glyph, trailColour(drop.Brightness));
    }
    canvas.writeGlyph(QPoint(x, drop.Row * charHeight), glyph, headColour(drop.Brightness));
}

QColor MatrixRain::headColour(int brightness)
{
    return colourFor(brightness * 255 / 100);
}

QColor MatrixRain::trailColour(int brightness)
{
    // Brightness 99 gives 252 for the head and 84 here.
    return colourFor(brightness * 255 / 100 / 3);
}
