/*
 * Checks the waveform renderer by painting into off-screen images and reading back pixels, along
 * with the renderer's own counters. The tests build a source, paint once so the renderer registers
 * as a viewer, run the source's work by hand and paint again, since the first paint has no peaks
 * to draw. The fixture's worker is stopped, so peaks arrive when runUntilIdle is called and
 * results do not depend on thread timing. Signals and time ranges are chosen so that expected
 * rows, columns and point counts can be worked out by hand from the 48000 Hz rate, the image width
 * and the scale.
 */
#include "editor/WaveformRenderer.h"

#include "common/DrumLoopWav.h"
#include "common/MemoryAudioReader.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::waveform;
using zantic::test::MemoryAudioReader;

namespace
{
    constexpr double rate = 48000.0;

    /** A view as the region and clip views use the renderer: the whole component is the area,
        the part being repainted the clip. */
    struct WaveformView  : juce::Component
    {
        explicit WaveformView (std::shared_ptr<Source> s) : source (std::move (s)) {}

        void paint (juce::Graphics& g) override
        {
            // The background is filled here, so images of this view have no transparent pixels;
            // tests on it must compare against the panel colour instead.
            g.fillAll (findColour (ZanticLookAndFeel::panelColourId));
            g.setColour (findColour (ZanticLookAndFeel::accentColourId));
            renderer.paint (g, *source, getLocalBounds().toFloat(), g.getClipBounds().toFloat(), startSeconds, endSeconds);
        }

        std::shared_ptr<Source> source;
        double startSeconds = 0.0, endSeconds = 1.0;
        // Being given the component is what lets the renderer react when the view moves or hides
        // without a paint. It is declared after source, so it is destroyed first, while the view
        // still holds the source.
        Renderer renderer { this };
    };

    juce::AudioBuffer<float> constantSignal (int numChannels, int numSamples, float value)
    {
        // A new AudioBuffer is not cleared, so the loop has to write each channel in full.
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

        return buffer;
    }

    /** Full scale in every channel: each point spans -1 to 1. */
    juce::AudioBuffer<float> fullScaleSignal (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        // Even samples are -1 and odd ones 1, so two neighbouring samples already hold both
        // extremes, whatever the zoom.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, (i & 1) ? 1.0f : -1.0f);

        return buffer;
    }

    // Adds up the alpha of column x over rows y0 up to, but not including, y1. A fully covered
    // pixel counts 255, so a one-pixel line sums to about 255 even when antialiasing spreads it
    // over two rows.
    int alphaSum (const juce::Image& image, int x, int y0, int y1)
    {
        int sum = 0;

        for (int y = y0; y < y1; ++y)
            sum += zantic::test::pixelAt (image, x, y).getAlpha();

        return sum;
    }
}

/** Sources on a stopped worker: the test runs the slices itself. */
struct WaveformRendererTest  : ::testing::Test
{
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    std::shared_ptr<Worker> worker = std::make_shared<Worker> (false);

    std::shared_ptr<Source> makeSource (juce::AudioBuffer<float> samples)
    {
        // The source shares the fixture's worker, and the reader takes over the samples, so the
        // caller's buffer can go.
        auto source = std::make_shared<Source> (worker, true, [] { return 0.0; });
        source->attachReader (std::make_unique<MemoryAudioReader> (std::move (samples), rate));
        return source;
    }

    static void runUntilIdle (Source& source)
    {
        // A return value of 1 is taken as more work to do. The cap of 100000 slices ends the loop
        // if the source never goes idle, so a test then fails on its checks rather than hanging.
        for (int i = 0; i < 100000 && source.useTimeSlice() == 1; ++i) {}
    }

    /** Paints (registering the viewer and any detail request), lets the source compute, and
        paints again: what the view shows once its peaks have arrived. */
    static juce::Image settle (const std::function<juce::Image()>& render, Source& source)
    {
        // The image of this first paint is dropped. Its effect is to tell the source what is
        // wanted; running the source before it would leave a detail request unmade.
        render();
        runUntilIdle (source);
        return render();
    }
};

// Counts queries to show that the renderer keeps its points as long as visible part, time range
// and scale stay the same, and fetches again when one of them changes.
TEST_F (WaveformRendererTest, PaintingTwiceWithTheSameKeyQueriesOnce)
{
    // 96000 samples are 2 s, so the full area shows 320 samples per pixel.
    auto source = makeSource (fullScaleSignal (2, 96000));
    Renderer renderer;
    const juce::Rectangle<float> area { 0, 0, 300, 100 };
    const auto paint = [&] (juce::Rectangle<float> clip, double t1)
    {
        return zantic::test::drawToImage (300, 100, [&] (juce::Graphics& g) { renderer.paint (g, *source, area, clip, 0.0, t1); });
    };

    paint (area, 2.0);   // the first viewer: activates the source, which has nothing yet
    EXPECT_EQ (source->getNumViewers(), 1);
    runUntilIdle (*source);

    paint (area, 2.0);
    // The count is read after a paint that already had the peaks, because the arrival of data may
    // itself call for a new query.
    const auto queries = renderer.getNumQueries();
    EXPECT_EQ (renderer.getNumPoints(), 300);
    paint (area, 2.0);
    EXPECT_EQ (renderer.getNumQueries(), queries);

    struct Case { const char* what; juce::Rectangle<float> clip; double t1; juce::int64 points; };
    // The cases build on each other: the second keeps the first one's clip and changes the end
    // time alone, so its single extra query can come from nothing else. Both expect 50 points, the
    // width of the clip, not the 300 of the area.
    const Case changes[] = {
        { "a narrower clip queries only what is visible", { 100, 0, 50, 100 }, 2.0, 50 },
        { "another time range",                           { 100, 0, 50, 100 }, 1.0, 50 },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        const auto before = renderer.getNumQueries();
        // The first of the two paints should query, the second should reuse its points, which
        // together makes exactly one more.
        paint (c.clip, c.t1);
        paint (c.clip, c.t1);
        EXPECT_EQ (renderer.getNumQueries(), before + 1);
        EXPECT_EQ (renderer.getNumPoints(), c.points);
    }

    // At scale 2 there is one point per physical pixel.
    zantic::test::drawToImage (600, 200, [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        renderer.paint (g, *source, area, area, 0.0, 2.0);
    });
    EXPECT_EQ (renderer.getNumPoints(), 600);
    // Many paints by one renderer still count as one viewer.
    EXPECT_EQ (source->getNumViewers(), 1);
}

// Four channels in 200 pixels give lanes 50 high. Half a lane less two pixels is an amplitude of
// 23, so full scale fills 46 rows around the lane's centre.
TEST_F (WaveformRendererTest, ChannelsGetEqualLanesWithAnAmplitudeOfHalfTheLaneLessTwoPixels)
{
    auto source = makeSource (fullScaleSignal (4, 48000));
    Renderer renderer;

    // The waveform takes the caller's fill, a gradient here, at either scale.
    for (const auto scale : { 1, 2 })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        const auto render = [&]
        {
            return zantic::test::drawToImage (400 * scale, 200 * scale, [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale ((float) scale));
                g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 400.0f, 0.0f, false));
                renderer.paint (g, *source, { 0, 0, 400, 200 }, { 0, 0, 400, 200 }, 0.0, 1.0);
            });
        };

        // The same renderer and source serve both scales, so the second round also covers a change
        // of scale on a renderer that already holds points.
        const auto image = settle (render, *source);
        ASSERT_EQ (renderer.getNumChannels(), 4);
        ASSERT_EQ (renderer.getNumPoints(), 400 * scale);

        for (int c = 0; c < 4; ++c)
        {
            SCOPED_TRACE ("lane " + std::to_string (c));
            // In physical pixels: lane 1 has its centre at 75 at scale 1 and spans rows 52 to 97;
            // at scale 2 the centre is 150 and the rows are 104 to 195.
            const auto centre = (25 + 50 * c) * scale;
            EXPECT_EQ (zantic::test::boundsOf (image, { 0, 50 * c * scale, 400 * scale, 50 * scale },
                                               zantic::test::differsFrom (juce::Colours::transparentBlack, 40)),
                       juce::Rectangle<int> (0, centre - 23 * scale, 400 * scale, 46 * scale));
            // One pixel in from either end the gradient has hardly moved from its end colour, so a
            // tolerance of 8 is enough, and a waveform drawn in one flat colour fails at one of
            // the two ends.
            EXPECT_TRUE (zantic::test::near (zantic::test::pixelAt (image, 1, centre), juce::Colours::red, 8));
            EXPECT_TRUE (zantic::test::near (zantic::test::pixelAt (image, 400 * scale - 2, centre), juce::Colours::blue, 8));
        }
    }
}

TEST_F (WaveformRendererTest, PointsWithoutDataLeaveGaps)
{
    // A run of NaN, as a broken float file holds: its blocks have no data.
    auto signal = fullScaleSignal (1, 8 * 32768);

    // Samples 96000 to 143999 are the time from 2 s up to 3 s.
    for (int i = 96000; i < 144000; ++i)
        signal.setSample (0, i, std::nanf (""));

    auto source = makeSource (std::move (signal));
    Renderer renderer;

    // 400 physical columns from t0 at so many samples per physical pixel; the gap is at 2..3 s.
    struct Case { const char* what; double t0, samplesPerPixel; int scale; };
    // The first two views start before the gap and show both of its edges. The third starts inside
    // it at 2.6 s and, at 100 samples per pixel, ends near 3.43 s, so it shows the right edge
    // alone.
    const Case cases[] = {
        { "the pyramid at scale 1",  1.5, 400.0, 1 },
        { "the pyramid at scale 2",  1.5, 400.0, 2 },
        { "detail peaks at scale 2", 2.6, 100.0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto t1 = c.t0 + 400.0 * c.samplesPerPixel / rate;
        // Turns a time into a physical column. From 1.5 s at 400 samples per pixel, 2 s is column
        // 60 and 3 s is column 180; in the third case 2 s falls at about -288, left of the image.
        const auto columnOf = [&] (double t) { return (t - c.t0) * rate / c.samplesPerPixel; };
        const auto gapStart = (int) std::ceil (columnOf (2.0)), gapEnd = (int) columnOf (3.0);
        const auto render = [&]
        {
            return zantic::test::drawToImage (400, 100 * c.scale, [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale ((float) c.scale));
                g.setColour (juce::Colours::white);
                // The width is divided by the scale so that the image stays 400 physical columns
                // wide, which keeps columnOf valid at either scale.
                const juce::Rectangle<float> area { 0, 0, 400.0f / (float) c.scale, 100 };
                renderer.paint (g, *source, area, area, c.t0, t1);
            });
        };

        // The checks below are about filled outlines, so the view must be zoomed out far enough
        // not to be drawn as a line.
        const auto image = settle (render, *source);
        ASSERT_FALSE (renderer.isStrokingLines());
        const auto height = image.getHeight();

        // Wholly inside the run nothing is drawn; beside it every column is, almost to the lane's edges.
        const auto inside = juce::Range<int> (gapStart + 1, gapEnd - 1).getIntersectionWith ({ 0, 400 });
        // One column is left out at each edge, as it may hold samples from both sides. The length
        // check guards against an empty range, for which counting no pixels would prove nothing;
        // the first case has 118 columns.
        ASSERT_GT (inside.getLength(), 50);
        EXPECT_EQ (zantic::test::countPixels (image, { inside.getStart(), 0, inside.getLength(), height },
                                              zantic::test::differsFrom (juce::Colours::transparentBlack)), 0);

        for (int x : { 0, gapStart - 2, gapEnd + 2, 399 })
        {
            // Skips columns that fall outside the image or in the gap. In the third case this
            // drops column 0, which lies in the run of NaN, and the one left of the gap, which is
            // negative.
            if (x < 0 || x >= 400 || (x >= gapStart - 1 && x <= gapEnd + 1))
                continue;

            // The lane keeps two logical pixels free at top and bottom, so a full-scale column
            // covers the height less 4 times the scale: 96 of 100 rows at scale 1, 192 of 200 at
            // scale 2.
            EXPECT_GE (alphaSum (image, x, 0, height), 255 * (height - 4 * c.scale)) << x;
        }
    }
}

// Neighbouring columns must touch, even where the signal moves so fast that they share no sample
// values.
TEST_F (WaveformRendererTest, SteepStretchesStayOneConnectedTrace)
{
    // A full-scale sine of 12 samples at 1.5 samples per pixel: neighbouring columns hold
    // samples far apart, so each column's own range alone would leave the trace in pieces.
    juce::AudioBuffer<float> signal (1, 4 * 32768);

    // 12 samples at 1.5 per pixel make one cycle in 8 columns, so the trace runs from top to
    // bottom within about 4.
    for (int i = 0; i < signal.getNumSamples(); ++i)
        signal.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 12.0));

    auto source = makeSource (std::move (signal));
    Renderer renderer;
    const auto render = [&]
    {
        return zantic::test::drawToImage (400, 100, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            renderer.paint (g, *source, { 0, 0, 400, 100 }, { 0, 0, 400, 100 }, 1.0, 1.0 + 400.0 * 1.5 / rate);
        });
    };

    const auto image = settle (render, *source);
    ASSERT_FALSE (renderer.isStrokingLines());
    const auto drawn = zantic::test::differsFrom (juce::Colours::transparentBlack, 40);

    // Stops one short of the last column, since each step also looks at x + 1.
    for (int x = 0; x < 399; ++x)
    {
        const auto here = zantic::test::boundsOf (image, { x, 0, 1, 100 }, drawn);
        const auto next = zantic::test::boundsOf (image, { x + 1, 0, 1, 100 }, drawn);
        ASSERT_FALSE (here.isEmpty()) << x;
        // The bottom of a rectangle lies one past its last row, so equality accepts columns that
        // just meet: rows 10 to 19 beside rows 20 to 29 pass, while a free row between them fails.
        EXPECT_TRUE (here.getY() <= next.getBottom() && next.getY() <= here.getBottom()) << x;
    }
}

TEST_F (WaveformRendererTest, ExactResultsAreOnePixelLinesAndOutlinesAreNeverThinner)
{
    // A constant level lands on the middle of a physical pixel row at scale 2: y = 26.25.
    const auto level = (50.0f - 26.25f) / 48.0f;
    auto source = makeSource (constantSignal (1, 8 * 32768, level));
    Renderer renderer;

    // Samples per physical pixel: 200 logical pixels are 400 physical ones.
    struct Case { const char* what; double samplesPerPixel; bool line; };
    // The switch to a stroked line lies between 1.5 and 1 sample per pixel, with 1 itself already
    // a line. All five zooms must give the same thickness for a constant signal, although their
    // peaks come by different routes.
    const Case cases[] = {
        { "zoomed out: the pyramid's outline",  400.0, false },
        { "100 samples per pixel: detail peaks", 100.0, false },
        { "1.5 samples per pixel: raw envelope",  1.5, false },
        { "1 sample per pixel: a line",           1.0, true },
        { "0.5 samples per pixel: a line",        0.5, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto t0 = 0.5, t1 = t0 + 400.0 * c.samplesPerPixel / rate;
        const auto render = [&]
        {
            return zantic::test::drawToImage (400, 200, [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale (2.0f));
                g.setColour (juce::Colours::white);
                renderer.paint (g, *source, { 0, 0, 200, 100 }, { 0, 0, 200, 100 }, t0, t1);
            });
        };

        const auto image = settle (render, *source);
        EXPECT_EQ (renderer.isStrokingLines(), c.line);
        EXPECT_EQ (renderer.getNumPoints(), 400);

        // One physical pixel of coverage in every column, on row 52.
        for (int x : { 20, 200, 380 })
        {
            // The sum bounds total thickness from both sides; the check after it makes sure the
            // coverage sits in row 52 instead of being smeared over its neighbours.
            EXPECT_NEAR (alphaSum (image, x, 0, 200), 255, 40) << x;
            EXPECT_GT (zantic::test::pixelAt (image, x, 52).getAlpha(), 200) << x;
        }
    }
}

// When nothing of the area can be seen, paint must give up the viewer and the detail request and
// drop the points it kept, not just skip the drawing.
TEST_F (WaveformRendererTest, AnEmptyVisiblePartReleasesInsteadOfDrawing)
{
    auto source = makeSource (fullScaleSignal (1, 4 * 32768));
    Renderer renderer;
    const auto paint = [&] (juce::Rectangle<float> area, juce::Rectangle<float> clip)
    {
        return zantic::test::drawToImage (200, 100, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            renderer.paint (g, *source, area, clip, 1.0, 1.01);   // 2.4 samples per pixel: detail
        });
    };

    struct Case { const char* what; juce::Rectangle<float> area, clip; };
    // In the last case the area ends at x = 100 and the clip starts there. Sharing an edge is not
    // overlapping, so the visible part is empty.
    const Case cases[] = {
        { "width 0",                         { 0, 0, 0, 100 },   { 0, 0, 200, 100 } },
        { "negative width",                  { 0, 0, -5, 100 },  { 0, 0, 200, 100 } },
        { "the clip lies beside the area",   { 0, 0, 100, 100 }, { 100, 0, 100, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A normal paint comes first in each round, because the case before has released
        // everything and a release can only be seen from an attached state.
        paint ({ 0, 0, 200, 100 }, { 0, 0, 200, 100 });
        ASSERT_EQ (source->getNumViewers(), 1);
        ASSERT_NE (renderer.getDetailHandle().getRequest(), nullptr);

        const auto image = paint (c.area, c.clip);
        EXPECT_EQ (source->getNumViewers(), 0);
        EXPECT_EQ (renderer.getDetailHandle().getRequest(), nullptr);
        EXPECT_TRUE (renderer.getPaths().empty());
        EXPECT_TRUE (renderer.getSpans().empty());
        EXPECT_EQ (zantic::test::countPixels (image, image.getBounds(), zantic::test::differsFrom (juce::Colours::transparentBlack)), 0);
    }

    // Another source takes the viewer with it.
    auto other = makeSource (fullScaleSignal (1, 1000));
    // Attaches to the first source again, so that its viewer count has to fall from 1 to 0 when
    // the renderer is handed the other one.
    paint ({ 0, 0, 200, 100 }, { 0, 0, 200, 100 });
    zantic::test::drawToImage (200, 100, [&] (juce::Graphics& g) { renderer.paint (g, *other, { 0, 0, 200, 100 }, { 0, 0, 200, 100 }, 0.0, 0.02); });
    EXPECT_EQ (source->getNumViewers(), 0);
    EXPECT_EQ (other->getNumViewers(), 1);

    // A renderer outliving its source only lets go.
    other.reset();
    // The source is let go before this call, so release has to cope with a source that no longer
    // exists.
    renderer.release();
    EXPECT_FALSE (renderer.isAttached());
}

TEST_F (WaveformRendererTest, AViewScrolledOutOfItsParentLetsGoAndComesBackAtItsNextPaint)
{
    auto source = makeSource (fullScaleSignal (2, 10 * 32768));
    juce::Component parent;
    WaveformView view (source);
    view.startSeconds = 1.0;
    view.endSeconds = 1.05;   // 8 samples per pixel: a detail request
    parent.addAndMakeVisible (view);
    // Puts the parent on the desktop at 400 x 120. Declared last, the window is destroyed before
    // the view and the parent it shows.
    zantic::test::DesktopWindow window (parent, { 100, 100, 400, 120 });
    view.setBounds (0, 10, 300, 100);

    zantic::test::renderComponent (parent);
    EXPECT_EQ (source->getNumViewers(), 1);
    ASSERT_NE (view.renderer.getDetailHandle().getRequest(), nullptr);
    runUntilIdle (*source);
    EXPECT_GT (source->getDetailBytes(), 0);

    struct Case { const char* what; juce::Point<int> position; bool attachedAfterMove, attachedAfterPaint; };
    // The moves run in order, each from where the last one ended. The view is 300 wide, so x =
    // -250 leaves 50 pixels in sight and x = -300 leaves none; y = 120 is just past the parent's
    // bottom edge. Scrolling back does not attach by itself, the paint after it does.
    const Case moves[] = {
        { "partly out to the left: still visible", { -250, 10 }, true,  true },
        { "wholly out to the left",                { -300, 10 }, false, false },
        { "scrolled back",                         { 50, 10 },   false, true },
        { "wholly below",                          { 50, 120 },  false, false },
    };

    for (const auto& c : moves)
    {
        SCOPED_TRACE (c.what);
        view.setTopLeftPosition (c.position);
        EXPECT_EQ (view.renderer.isAttached(), c.attachedAfterMove);
        EXPECT_EQ (source->getNumViewers(), c.attachedAfterMove ? 1 : 0);
        EXPECT_EQ (view.renderer.getDetailHandle().getRequest() != nullptr, c.attachedAfterMove);
        // Detail memory has to go as soon as the view leaves, without waiting for a paint or a
        // slice of the source.
        EXPECT_EQ (source->getDetailBytes() > 0, c.attachedAfterMove);

        zantic::test::renderComponent (parent);
        EXPECT_EQ (view.renderer.isAttached(), c.attachedAfterPaint);
        EXPECT_EQ (source->getNumViewers(), c.attachedAfterPaint ? 1 : 0);
        // No slices are run in this loop, so after scrolling back the paint alone must bring the
        // detail bytes back above zero.
        EXPECT_EQ (source->getDetailBytes() > 0, c.attachedAfterPaint);
    }

    // Hiding releases as well.
    view.setTopLeftPosition (0, 10);
    // The last move left the view detached, so it has to be painted in place before hiding can
    // release anything.
    zantic::test::renderComponent (parent);
    ASSERT_EQ (source->getNumViewers(), 1);
    view.setVisible (false);
    EXPECT_EQ (source->getNumViewers(), 0);
    EXPECT_FALSE (view.renderer.isAttached());
}

// Draws a real WAV file through the view at four zooms and two scales, saves each image, and
// checks properties that hold for any loop rather than exact pixels.
TEST_F (WaveformRendererTest, DrumLoopSnapshotsAtEveryZoom)
{
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("loop.wav");
    ASSERT_TRUE (zantic::test::writeDrumLoopWav (file, 8.0, rate));

    // Built without makeSource, which would attach a reader in memory; this source gets the path
    // of a file to read.
    auto source = std::make_shared<Source> (worker, true, [] { return 0.0; });
    source->setPendingFile (file.getFullPathName());
    WaveformView view (source);
    view.setBounds (0, 0, 750, 160);

    // Samples per physical pixel, so each zoom draws the same way at both scales. The snare
    // on beat 2 starts at 0.5 s; 750 pixels keep every time range exact in binary.
    struct Case { const char* name; double t0, samplesPerPixel; bool line; };
    // The two closest zooms start at 0.4921875 s, which is 63/128, just ahead of the snare at 0.5
    // s; at 1.5 samples per pixel the view is 3/128 s wide at scale 1, so the attack is in the
    // picture.
    const Case cases[] = {
        { "zoomed-out",   0.0,       480.0, false },
        { "100-per-px",   0.375,     100.0, false },
        { "1.5-per-px",   0.4921875, 1.5,   false },
        { "1-per-px",     0.4921875, 1.0,   true },
    };

    for (const auto& c : cases)
    {
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            view.startSeconds = c.t0;
            // The scale widens the time range along with the physical width. Zoomed out, that is
            // 7.5 s at scale 1 but 15 s at scale 2, where the 8 s loop fills the left 800 of 1500
            // columns.
            view.endSeconds = c.t0 + 750.0 * scale * c.samplesPerPixel / rate;
            const auto image = settle ([&] { return zantic::test::renderComponent (view, scale); }, *source);
            zantic::test::saveImage (image, "waveform", juce::String (c.name) + (scale > 1.0f ? "@2x" : ""));

            ASSERT_EQ (source->getState().numChannels, 2);
            EXPECT_EQ (view.renderer.isStrokingLines(), c.line);
            EXPECT_EQ (view.renderer.getNumPoints(), (juce::int64) (750 * scale));

            // Drawn in both lanes and only within the amplitude the lanes allow.
            const auto drawn = zantic::test::differsFrom (view.findColour (ZanticLookAndFeel::panelColourId), 30);
            const auto s = (int) scale;
            const auto bounds = zantic::test::boundsOf (image, image.getBounds(), drawn);
            // Two lanes of 80 have an amplitude of 38, which puts the drawing between rows 2 and
            // 158; the limits of 1 and 159 leave one logical pixel for antialiasing.
            EXPECT_GE (bounds.getY(), 1 * s);
            EXPECT_LE (bounds.getBottom(), 159 * s);
            // Each lane is counted on its own, so a channel that is not drawn cannot hide behind
            // the other.
            EXPECT_GT (zantic::test::countPixels (image, { 0, 0, 750 * s, 80 * s }, drawn), 400 * s);
            EXPECT_GT (zantic::test::countPixels (image, { 0, 80 * s, 750 * s, 80 * s }, drawn), 400 * s);
        }
    }
}
