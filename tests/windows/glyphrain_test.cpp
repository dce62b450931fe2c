// The glyph rain's rules on a small grid with a seeded generator: two drops per column, drawing and
// moving by speed, the restart at the top, the erased tail and the colours.
#include "windows/glyphrain.h"

#include <gtest/gtest.h>
#include <QList>

namespace {

struct Operation
{
    bool erase;
    QRect cell;     // erase
    QPoint topLeft; // glyph
    QChar glyph;
    QColor colour;
};

class RecordingCanvas final : public RainCanvas
{
public:
    void eraseCell(const QRect &cell) override { operations.append({true, cell, {}, {}, {}}); }
    void writeGlyph(QPoint topLeft, QChar glyph, QColor colour) override
    {
        operations.append({false, {}, topLeft, glyph, colour});
    }
    QList<Operation> operations;
};

TEST(GlyphRain, Setup_GivesEveryColumnTwoDropsWithinTheirRanges)
{
    MatrixRain rain(QRandomGenerator(7));
    rain.SetupMatrix(3 * 8 + 7, 5 * 12 + 11); // 3 columns, 5 rows
    EXPECT_EQ(rain.matrixWidth, 3);
    EXPECT_EQ(rain.matrixHeight, 5);
    ASSERT_EQ(rain.MatrixDrops.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const MatrixDrop &drop = rain.MatrixDrops[i];
        EXPECT_EQ(drop.Column, i % 3);
        EXPECT_TRUE(drop.Row >= 0 && drop.Row < 5) << drop.Row;
        EXPECT_TRUE(drop.Speed >= 1 && drop.Speed <= 3) << drop.Speed;
        EXPECT_TRUE(drop.Brightness >= 0 && drop.Brightness <= 99) << drop.Brightness;
    }

    rain.SetupMatrix(7, 100); // narrower than one glyph: no drops
    EXPECT_TRUE(rain.MatrixDrops.isEmpty());
    rain.SetupMatrix(8 * 4000, 12);
    EXPECT_EQ(rain.MatrixDrops.size(), MatrixRain::MaxDrops);
}

TEST(GlyphRain, Step_DrawsEveryDropAndMovesItOnlyOnItsSpeedsTicks)
{
    MatrixRain rain(QRandomGenerator(11));
    rain.SetupMatrix(16, 36); // 2 columns, 3 rows
    rain.MatrixDrops = {{0, 1, 1, 50, {}}, {1, 0, 2, 99, {}}};
    RecordingCanvas canvas;

    rain.StepMatrix(canvas); // frame 0: both move
    EXPECT_EQ(rain.FrameCounter, 1);
    EXPECT_EQ(rain.MatrixDrops[0].Row, 2);
    EXPECT_EQ(rain.MatrixDrops[1].Row, 1);
    // Drop 0 at row 1: tail erased at row 1 - 40 + 4 * 10 = 1, trail at row 0, head at row 1.
    ASSERT_EQ(canvas.operations.size(), 3 + 2); // drop 1 at row 0 has no trail glyph
    EXPECT_TRUE(canvas.operations[0].erase);
    EXPECT_EQ(canvas.operations[0].cell, QRect(0, 12, 8, 12));
    EXPECT_EQ(canvas.operations[1].topLeft, QPoint(0, 0));
    EXPECT_EQ(canvas.operations[1].colour, MatrixRain::trailColour(50));
    EXPECT_EQ(canvas.operations[2].topLeft, QPoint(0, 12));
    EXPECT_EQ(canvas.operations[2].colour, MatrixRain::headColour(50));
    EXPECT_EQ(canvas.operations[1].glyph, canvas.operations[2].glyph); // the trail shows the new glyph too
    EXPECT_EQ(canvas.operations[4].topLeft, QPoint(8, 0));
    for (const Operation &operation : std::as_const(canvas.operations)) {
        EXPECT_TRUE(operation.erase || operation.glyph == QLatin1Char('z') || operation.glyph == QLatin1Char('a'));
    }

    rain.StepMatrix(canvas); // frame 1: only the speed-1 drop moves
    EXPECT_EQ(rain.MatrixDrops[0].Row, 3);
    EXPECT_EQ(rain.MatrixDrops[1].Row, 1);
}

TEST(GlyphRain, Drop_IsDrawnDownToTheRowBelowTheGridAndRestartsAtTheTop)
{
    MatrixRain rain(QRandomGenerator(3));
    rain.SetupMatrix(8, 36); // 1 column, 3 rows
    rain.MatrixDrops = {{0, 4, 1, 20, {}}};
    RecordingCanvas canvas;
    rain.StepMatrix(canvas); // drawn at row 4 = matrixHeight + 1, then row 5 would be beyond it
    EXPECT_EQ(canvas.operations.last().topLeft, QPoint(0, 48));
    EXPECT_EQ(rain.MatrixDrops[0].Row, 0);
    EXPECT_TRUE(rain.MatrixDrops[0].Speed >= 1 && rain.MatrixDrops[0].Speed <= 3);
}

TEST(GlyphRain, Colours_FollowTheBrightness)
{
    EXPECT_EQ(MatrixRain::headColour(99), QColor(252 * 150 / 255, 252, 252 * 100 / 255));
    EXPECT_EQ(MatrixRain::trailColour(99), QColor(84 * 150 / 255, 84, 84 * 100 / 255));
    EXPECT_EQ(MatrixRain::headColour(0), QColor(0, 0, 0));
}

} // namespace
