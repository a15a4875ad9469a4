/*
 * Renders the bar and beat lines of BarLineDrawer in white on black and reads them back from one
 * pixel row. linesInRow turns that row into lines, and since bar, beat and subdivision lines
 * differ in strength, the summed grey tells which kind each is. The fixture shows 4 s of a song
 * across 800 px, 200 px a second, and draw() fetches the colours again before it paints.
 */
#include "noteeditor/BarLineDrawer.h"

#include "common/SteadySong.h"
#include "common/UiTestKit.h"
#include "lookandfeel/ZanticLookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zantic::test;

namespace
{
struct DrawnLine { int x; int level; };

/** The lines drawn across row y: runs of lit columns, each with its summed grey level (a line
    straddling two columns still sums to its alpha). */
std::vector<DrawnLine> linesInRow (const juce::Image& image, int y)
{
    std::vector<DrawnLine> found;
    int level = 0, first = -1;

    // Goes one column past the width, where grey reads as 0, so a run that touches the right edge
    // is still closed and recorded.
    for (int x = 0; x <= image.getWidth(); ++x)
    {
        const auto grey = x < image.getWidth() ? (int) image.getPixelAt (x, y).getRed() : 0;

        if (grey > 4)
        {
            if (first < 0)
                first = x;
            level += grey;
        }
        else if (first >= 0)
        {
            found.push_back ({ first, level });
            first = -1;
            level = 0;
        }
    }

    return found;
}

struct BarLineDrawerTest  : ::testing::Test
{
    BarLineDrawerTest()
    {
        makeSteadySong (song, 120.0);
        model.SetSongRange ({ 0.0, 120.0 });
        model.SetVisibleRange ({ 1.0, 5.0 });   // bars of 400 px at x = 200 and 600
        target.setSize (800, 60);
        target.setColour (ZanticLookAndFeel::gridLineColourId, juce::Colours::white);
    }

    juce::Image draw()
    {
        drawer.UpdateColours();
        return drawToImage (target.getWidth(), target.getHeight(),
                            [this] (juce::Graphics& g) { drawer.DrawBarLines (g, target.getLocalBounds()); },
                            juce::Colours::black);
    }

    PlayHeadState playHead;
    ViewModel model { &playHead };
    SongModelNonAra song;
    juce::Component target;
    BarLineDrawer drawer { target, nullptr, model, playHead, song };
};

// 255 times 0.95, 0.6 and 0.32, the three strengths laid over black: 242.25, 153 and 81.6.
constexpr int barLevel = 242, beatLevel = 153, subdivisionLevel = 82;
} // namespace

TEST_F (BarLineDrawerTest, TheGridDecidesTheLinesInsideEachBar)
{
    struct Case { const char* what; std::optional<double> grid; int interiorLines; int beatLines; };
    // Bars have 4 beats, so a grid of 0.25 cuts one into 16 cells with 15 lines between them, 3 on
    // beats. At 0.0625 there would be 64 cells of 6.25 px; doubled to 12.5 px they leave 32 cells
    // and 31 lines.
    const Case cases[] = {
        { "no grid: bar lines only",                    std::nullopt, 0,  0 },
        { "one beat: three beat lines",                 1.0,          3,  3 },
        { "a quarter beat: 15, every 4th a beat",       0.25,         15, 3 },
        { "a triplet eighth: 11, every 3rd a beat",     1.0 / 3.0,    11, 3 },
        { "a 64th is thinned once to 12.5-px cells",    0.0625,       31, 3 },
        { "a grid longer than the bar: none",           8.0,          0,  0 },
        { "a NaN grid counts as 4 beats",               std::numeric_limits<double>::quiet_NaN(), 0, 0 },
        { "a negative grid counts as 4 beats",          -1.0,         0,  0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        song.SetSnapSettings (c.grid, false, "test");
        const auto lines = linesInRow (draw(), 30);

        // Bars at 2 s and 4 s lie at x = 200 and 600; count what lies between them.
        int bars = 0, beats = 0, subdivisions = 0;

        for (const auto& line : lines)
        {
            // A line centred on x = 200 covers half of column 199 and half of 200, so its run
            // starts at 199.
            if (line.x == 199 || line.x == 599)
            {
                EXPECT_NEAR (line.level, barLevel, 12);
                ++bars;
            }
            else if (line.x > 200 && line.x < 599)
            {
                // The three levels lie at least 71 apart, so a tolerance of 12 cannot mix them up.
                // A line of some other strength joins neither count and makes the sum below fall
                // short.
                beats += std::abs (line.level - beatLevel) < 12 ? 1 : 0;
                subdivisions += std::abs (line.level - subdivisionLevel) < 12 ? 1 : 0;
            }
        }

        EXPECT_EQ (bars, 2);
        EXPECT_EQ (beats, c.beatLines);
        EXPECT_EQ (beats + subdivisions, c.interiorLines);
    }
}

TEST_F (BarLineDrawerTest, ZoomingOutThinsTheCellsUntilOnlyBarLinesRemain)
{
    EXPECT_EQ (BarLineDrawer::thinningFactor (4, 0.25, 400.0), 1);
    EXPECT_EQ (BarLineDrawer::thinningFactor (4, 0.25, 150.0), 2);   // 9.4-px cells become 18.75
    // 2.5-px cells doubled twice reach only 10 px, still too narrow; the third doubling gives 20.
    EXPECT_EQ (BarLineDrawer::thinningFactor (4, 0.25, 40.0), 8);
    EXPECT_EQ (BarLineDrawer::thinningFactor (4, 0.25, 5.0), 16);    // one cell: the bar line alone
    EXPECT_EQ (BarLineDrawer::thinningFactor (4, 8.0, 1.0), 1);

    song.SetSnapSettings (0.25, false, "1/16");
    // Each bar would hold 16 cells of 1 px, so thinning must go all the way to one cell a bar.
    // Lines every 2 s from 0 to 100 make 51, and 45 leaves room for the edges.
    model.SetVisibleRange ({ 0.0, 100.0 });   // 16 px a bar
    const auto lines = linesInRow (draw(), 30);
    EXPECT_GE (lines.size(), 45u);
    for (const auto& line : lines)
    {
        if (line.x > 0 && line.x < 799)   // the lines at 0 and 100 s lie half outside
        {
            EXPECT_NEAR (line.level, barLevel, 12);
        }
    }
}

TEST_F (BarLineDrawerTest, NothingIsDrawnWithoutBarsWidthOrAVisibleLength)
{
    SongModelNonAra silent;   // no tempo data: no lines
    BarLineDrawer silentDrawer { target, nullptr, model, playHead, silent };
    const auto empty = drawToImage (800, 60, [&] (juce::Graphics& g) { silentDrawer.DrawBarLines (g, target.getLocalBounds()); },
                                    juce::Colours::black);
    EXPECT_EQ (countPixels (empty, empty.getBounds(), differsFrom (juce::Colours::black)), 0);

    ViewModel neverShown { &playHead };   // visible length 0
    BarLineDrawer unsized { target, nullptr, neverShown, playHead, song };
    const auto none = drawToImage (800, 60, [&] (juce::Graphics& g) { unsized.DrawBarLines (g, target.getLocalBounds()); },
                                   juce::Colours::black);
    EXPECT_EQ (countPixels (none, none.getBounds(), differsFrom (juce::Colours::black)), 0);

    target.setSize (0, 60);
    const auto narrow = draw();
    EXPECT_TRUE (narrow.isNull() || countPixels (narrow, narrow.getBounds(), differsFrom (juce::Colours::black)) == 0);
}

TEST_F (BarLineDrawerTest, ColoursAreTheGridColourAtThreeStrengths)
{
    target.setColour (ZanticLookAndFeel::gridLineColourId, juce::Colour (0x80405060));
    drawer.UpdateColours();
    // Only the alpha is scaled, and it is rounded: 121.6 gives 122, 0x7a; 76.8 gives 77, 0x4d;
    // 40.96 gives 41, 0x29.
    EXPECT_EQ (drawer.getBarColour(), juce::Colour (0x7a405060));          // 128 x 0.95 = 121.6
    EXPECT_EQ (drawer.getBeatColour(), juce::Colour (0x4d405060));         // 76.8
    EXPECT_EQ (drawer.getSubdivisionColour(), juce::Colour (0x29405060));  // 40.96
}
