/*
 * Exercises the view model that keeps the visible time window, the song range, the zoom, the
 * selections, the note axis and a count of mouse interactions in progress. The table tests set a
 * song and a window, make one request and compare the resulting window and zoom with worked
 * numbers, while a counting listener shows whether the change was announced. Zoom is the window's
 * length divided by the song's, held between 0.003 and 1. The last test covers holds, which tie
 * the interaction count to the state and life of a component.
 */
#include "editor/ViewModel.h"

#include "editor/PlayHeadState.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto inf = std::numeric_limits<double>::infinity();

// Counts the calls of each callback and ignores the values, so a test can tell one notice from two
// or none.
struct Counter  : ViewModel::Listener
{
    int visible = 0, song = 0, selection = 0, daw = 0, axis = 0, noteRange = 0;
    void visibleRangeChanged (const juce::Range<double>&) override       { ++visible; }
    void songRangeChanged (const juce::Range<double>&) override          { ++song; }
    void timeSelectionChanged (const juce::Range<float>&) override       { ++selection; }
    void dawSelectionChanged (const juce::Range<float>&) override        { ++daw; }
    void noteAxisLengthChanged (double) override                         { ++axis; }
    void visibleNoteRangeChanged (const juce::Range<double>&) override   { ++noteRange; }
};

struct ViewModelTest  : ::testing::Test
{
    ViewModelTest()             { model.addListener (&counter); }
    // counter is declared after model and so is destroyed before it; it has to leave the listener
    // list while both still exist.
    ~ViewModelTest() override   { model.removeListener (&counter); }

    // Puts the shared model into a known state before a request. The song is set first because a
    // window request is fitted to the song known at that moment.
    void start (double songSeconds, juce::Range<double> window)
    {
        model.SetSongRange ({ 0.0, songSeconds });
        model.SetVisibleRange (window);
        // Assigning in place zeroes the counts but keeps the object at the address that is
        // registered with the model, and it drops the calls made by the two lines above.
        counter = {};
    }

    PlayHeadState playHead;
    ViewModel model { &playHead };
    Counter counter;
};

/** What a host's block reports while it cycles (or not). */
void setHostLooping (PlayHeadState& p, bool on)
{
    // Only the looping flag is reported here. The loop's range is set separately through
    // SetLoopRange, and a test needs both for a loop that holds the page.
    juce::AudioPlayHead::PositionInfo position;
    position.setIsLooping (on);
    p.update (position, true);
}

void expectWindow (const ViewModel& m, double s, double e, double tolerance = 1.0e-9)
{
    EXPECT_NEAR (m.GetVisibleRange().getStart(), s, tolerance);
    EXPECT_NEAR (m.GetVisibleRange().getEnd(), e, tolerance);
    EXPECT_NEAR (m.GetVisibleLength(), e - s, tolerance);
}
} // namespace

TEST_F (ViewModelTest, RequestsAreRepairedIntoAFiniteWindowOfAtLeastTenMilliseconds)
{
    // before must differ from the expected window, because a request that changes nothing calls no
    // listener and the count of 1 would fail. That is why the row ending at 0 to 10 starts from 5
    // to 15.
    struct Case { const char* what; double song; juce::Range<double> before; double s, e; double expectedS, expectedE, expectedZoom; };
    // A start below 0 shifts the window and keeps its length: -2 to 8 becomes 0 to 10. An end past
    // the song is cut instead: 50 to 70 becomes 50 to 60. With a 2 s song, 50 to 70 is kept as
    // asked, and its zoom of 20 / 2 = 10 is clamped to 1. 5 to 5.001 grows to 10 ms, whose zoom of
    // 0.01 / 60 is raised to 0.003.
    const Case cases[] = {
        { "too short is lengthened",            60.0, { 0, 10 }, 5.0,   5.001, 5.0,  5.01, 0.003 },
        { "before 0 moves right",               60.0, { 5, 15 }, -2.0,  8.0,   0.0,  10.0, 10.0 / 60.0 },
        { "past the end is cut",                60.0, { 0, 10 }, 50.0,  70.0,  50.0, 60.0, 10.0 / 60.0 },
        { "short songs may be overshot",        2.0,  { 0, 10 }, 50.0,  70.0,  50.0, 70.0, 1.0 },
        { "wholly past the end keeps 10 ms",    60.0, { 0, 10 }, 70.0,  80.0,  59.99, 60.0, 0.003 },
        { "inverted is 10 ms from its start",   60.0, { 0, 10 }, 8.0,   3.0,   8.0,  8.01, 0.003 },
        { "NaN start counts as 0",              60.0, { 5, 10 }, notANumber,   20.0,  0.0,  20.0, 20.0 / 60.0 },
        { "NaN end is the song's end",          60.0, { 5, 10 }, 10.0,  notANumber,   10.0, 60.0, 50.0 / 60.0 },
        { "both NaN show the song",             60.0, { 5, 10 }, notANumber,   notANumber,   0.0,  60.0, 1.0 },
        { "-inf start counts as 0",             60.0, { 5, 10 }, -inf,  30.0,  0.0,  30.0, 0.5 },
        { "+inf end is the song's end",         60.0, { 5, 10 }, 30.0,  inf,   30.0, 60.0, 0.5 },
        { "+inf start counts as 0",             60.0, { 5, 10 }, inf,   inf,   0.0,  60.0, 1.0 },
        { "an empty song's window is 10 ms",    0.0,  { 5, 10 }, notANumber,   notANumber,   0.0,  0.01, 1.0 },
        { "huge values stay usable",            2.0,  { 5, 10 }, 1e300, 1e300, 1e9,  1e9 + 0.01, 0.005 },
        { "zoom is clamped at the minimum",     60.0, { 5, 10 }, 1.0,   1.01,  1.0,  1.01, 0.003 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        start (c.song, c.before);
        model.SetVisibleRange (c.s, c.e);
        // Doubles near 1e9 are about 1.2e-7 apart, so the default tolerance of 1e-9 would be too
        // strict for the row with huge values.
        expectWindow (model, c.expectedS, c.expectedE, 1.0e-6);
        EXPECT_NEAR (model.GetZoom(), c.expectedZoom, 1.0e-6);
        EXPECT_EQ (counter.visible, 1);
    }
}

TEST_F (ViewModelTest, ZoomScrollAndFollowingMoveTheWindowAsTheUserExpects)
{
    // One action on a fresh model. An empty before means that no window is set at all, and
    // expectedCalls is 0 where the action must leave the window alone.
    struct Case
    {
        const char* what;
        double song;
        juce::Range<double> before;
        std::function<void (ViewModel&, PlayHeadState&)> act;
        double expectedS, expectedE, expectedZoom;
        int expectedCalls;
    };

    // ZoomIn takes 1 to 0.8, a 48 s window around 30 s, and ZoomOut takes 0.8 to 0.96, so the two
    // do not undo each other. From 50 to 60 s, a zoom of 0.5 around the centre would give 40 to 70
    // s; the window slides back to 30 to 60 s and keeps its 30 s length.
    const Case cases[] = {
        { "zoom in around the centre",        60.0, { 0, 60 },  [] (ViewModel& m, PlayHeadState&) { m.ZoomIn(); },              6.0, 54.0, 0.8, 1 },
        { "zoom out around the centre",       60.0, { 6, 54 },  [] (ViewModel& m, PlayHeadState&) { m.ZoomOut(); },             1.2, 58.8, 0.96, 1 },
        { "zoom is clamped to 0.003",         60.0, { 0, 60 },  [] (ViewModel& m, PlayHeadState&) { m.SetZoom (0.0001); },      29.91, 30.09, 0.003, 1 },
        { "zoom above the whole song",        60.0, { 20, 30 }, [] (ViewModel& m, PlayHeadState&) { m.SetZoom (5.0); },         0.0, 60.0, 1.0, 1 },
        { "zoom out at the end slides back", 60.0, { 50, 60 }, [] (ViewModel& m, PlayHeadState&) { m.SetZoom (0.5); },         30.0, 60.0, 0.5, 1 },
        { "the whole song from its end",      60.0, { 50, 60 }, [] (ViewModel& m, PlayHeadState&) { m.SetZoom (1.0); },         0.0, 60.0, 1.0, 1 },
        { "zoom with the start as anchor",    60.0, { 20, 30 }, [] (ViewModel& m, PlayHeadState&) { m.SetZoomAnchor (1); m.SetZoom (0.5); }, 20.0, 50.0, 0.5, 1 },
        { "NaN zoom does nothing",            60.0, { 20, 30 }, [] (ViewModel& m, PlayHeadState&) { m.SetZoom (notANumber); },         20.0, 30.0, 10.0 / 60.0, 0 },
        { "+inf zoom shows the song",         60.0, { 20, 30 }, [] (ViewModel& m, PlayHeadState&) { m.SetZoom (inf); },         0.0, 60.0, 1.0, 1 },
        { "zoom on an empty song does nothing", 0.0, { 0, 0 },  [] (ViewModel& m, PlayHeadState&) { m.ZoomIn(); },              0.0, 0.0, 1.0, 0 },
        { "zoom from a window never set",     60.0, { 0, 0 },   [] (ViewModel& m, PlayHeadState&) { m.ZoomAround (0.5, 0.0); }, 0.0, 30.0, 0.5, 1 },
        { "zoom around a NaN anchor",         60.0, { 20, 30 }, [] (ViewModel& m, PlayHeadState&) { m.ZoomAround (0.5, notANumber); }, 10.0, 40.0, 0.5, 1 },
        { "scroll to near the end",           60.0, { 0, 10 },  [] (ViewModel& m, PlayHeadState&) { m.SetVisibleStart (55.0); }, 50.0, 60.0, 10.0 / 60.0, 1 },
        { "scroll before 0",                  60.0, { 5, 15 },  [] (ViewModel& m, PlayHeadState&) { m.SetVisibleStart (-3.0); }, 0.0, 10.0, 10.0 / 60.0, 1 },
        { "scroll to NaN does nothing",       60.0, { 5, 15 },  [] (ViewModel& m, PlayHeadState&) { m.SetVisibleStart (notANumber); }, 5.0, 15.0, 10.0 / 60.0, 0 },
        { "scroll right by 3 %",              60.0, { 10, 20 }, [] (ViewModel& m, PlayHeadState&) { m.ScrollRight(); },         10.3, 20.3, 10.0 / 60.0, 1 },
        { "scroll left by 3 %",               60.0, { 10, 20 }, [] (ViewModel& m, PlayHeadState&) { m.ScrollLeft(); },          9.7, 19.7, 10.0 / 60.0, 1 },
        { "page follow jumps at the edge",    60.0, { 0, 10 },  [] (ViewModel& m, PlayHeadState&) { m.FollowPlayhead (9.5); },  8.5, 18.5, 10.0 / 60.0, 1 },
        { "page follow waits before the edge", 60.0, { 0, 10 }, [] (ViewModel& m, PlayHeadState&) { m.FollowPlayhead (8.9); },  0.0, 10.0, 10.0 / 60.0, 0 },
        { "page follow before the window",    60.0, { 20, 30 }, [] (ViewModel& m, PlayHeadState&) { m.FollowPlayhead (5.0); },  4.0, 14.0, 10.0 / 60.0, 1 },
        { "page follow stops at the end",     60.0, { 0, 10 },  [] (ViewModel& m, PlayHeadState&) { m.FollowPlayhead (58.0); }, 50.0, 60.0, 10.0 / 60.0, 1 },
        { "page follow with a loop in view",  60.0, { 0, 10 },  [] (ViewModel& m, PlayHeadState& p) { p.SetLoopRange ({ 2.0f, 6.0f }); setHostLooping (p, true); m.FollowPlayhead (9.5); },
                                                                                                                                 0.0, 10.0, 10.0 / 60.0, 0 },
        { "continuous follow centres",        60.0, { 0, 10 },  [] (ViewModel& m, PlayHeadState&) { m.SetFollowMode (2); m.FollowPlayhead (20.0); }, 15.0, 25.0, 10.0 / 60.0, 1 },
        { "no following",                     60.0, { 0, 10 },  [] (ViewModel& m, PlayHeadState&) { m.SetFollowMode (0); m.FollowPlayhead (20.0); }, 0.0, 10.0, 10.0 / 60.0, 0 },
        { "follow to NaN does nothing",       60.0, { 0, 10 },  [] (ViewModel& m, PlayHeadState&) { m.FollowPlayhead (notANumber); },  0.0, 10.0, 10.0 / 60.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The zoom anchor and follow mode set by one row would carry over to the next, so each row
        // gets its own model and playhead.
        PlayHeadState playHeadOfCase;
        ViewModel m (&playHeadOfCase);
        Counter calls;
        m.SetSongRange ({ 0.0, c.song });

        // Passing an empty range would be repaired to a 10 ms window, which is not the same as a
        // window never set.
        if (! c.before.isEmpty())
            m.SetVisibleRange (c.before);

        // Added only after the setup, so the setup's own changes are not counted.
        m.addListener (&calls);
        // Rows that set no follow mode get page following, which puts the playhead a tenth of the
        // window in from the left: 9.5 s gives 9.5 - 1 = 8.5 to 18.5. For 58 s the page would
        // start at 57, so it is held at 50 to keep its 10 s inside the song.
        c.act (m, playHeadOfCase);
        expectWindow (m, c.expectedS, c.expectedE, 1.0e-6);
        EXPECT_NEAR (m.GetZoom(), c.expectedZoom, 1.0e-9);
        EXPECT_EQ (calls.visible, c.expectedCalls);
        m.removeListener (&calls);
    }
}

TEST_F (ViewModelTest, PageFollowingIgnoresALoopThatTheHostDoesNotPlay)
{
    // The loop range is only a loop while the host cycles: a range in view does not hold the page.
    start (60.0, { 0.0, 10.0 });
    playHead.SetLoopRange ({ 2.0f, 6.0f });
    // The test means something only if the host is not cycling; otherwise the range in view would
    // rightly hold the page.
    ASSERT_FALSE (playHead.IsLooping());
    model.FollowPlayhead (9.5);
    expectWindow (model, 8.5, 18.5, 1.0e-6);
}

TEST_F (ViewModelTest, EachChangeCallsItsListenerOnceAndRepeatsCallNone)
{
    start (60.0, { 0.0, 10.0 });

    // The second pass repeats the same values, so the counts below must come from the first pass
    // alone.
    for (int i = 0; i < 2; ++i)
    {
        model.SetVisibleRange (2.0, 12.0);
        model.SetSongRange ({ 0.0, 90.0 });
        model.SetTimeSelection ({ 1.0f, 2.0f });
        model.SetDawSelection ({ 3.0f, 4.0f });
        model.SetNoteAxisLength (792.0);
        model.SetVisibleNoteRange ({ 100.0, 300.0 });
        // Already a repeat in the first pass, as the window starts at 2. The playhead at 5 s is
        // also well inside 2 to 12 s, so following has nothing to move, and visible stays at 1.
        model.SetVisibleStart (2.0);
        model.FollowPlayhead (5.0);
    }

    EXPECT_EQ (counter.visible, 1);
    EXPECT_EQ (counter.song, 1);
    EXPECT_EQ (counter.selection, 1);
    EXPECT_EQ (counter.daw, 1);
    EXPECT_EQ (counter.axis, 1);
    EXPECT_EQ (counter.noteRange, 1);

    // The song range does not move the window, and a non-finite song bound counts as 0.
    expectWindow (model, 2.0, 12.0);
    model.SetSongRange ({ 0.0, inf });
    EXPECT_EQ (model.GetSongRange(), juce::Range<double> (0.0, 0.0));
}

TEST_F (ViewModelTest, TimeAndPixelsMapThroughTheVisibleWindowAndGuardEmptySizes)
{
    EXPECT_EQ (model.TimeToX (5.0, 1000.0), 0.0) << "no window yet";

    start (60.0, { 10.0, 20.0 });
    // 15 s is halfway through 10 to 20 s, hence 500 of 1000 pixels; going back, 250 pixels are a
    // quarter of the window, 10 + 2.5 s.
    EXPECT_DOUBLE_EQ (model.TimeToX (15.0, 1000.0), 500.0);
    EXPECT_DOUBLE_EQ (model.XToTime (250.0, 1000.0), 12.5);
    // A width of 0 gives 0, not the window's start of 10, and avoids a division by zero.
    EXPECT_EQ (model.XToTime (250.0, 0.0), 0.0);
}

TEST_F (ViewModelTest, InteractionHoldsRaiseOncePerPressAndLowerExactlyOnce)
{
    juce::Component parent;

    // Held by pointer, like its hold, so that the component can be deleted first at the end of the
    // test.
    auto scrollbarComponent = std::make_unique<juce::Component>();
    juce::Component rulerComponent;
    parent.addAndMakeVisible (*scrollbarComponent);
    parent.addAndMakeVisible (rulerComponent);

    auto scrollbar = std::make_unique<ViewModel::InteractionHold> (model, *scrollbarComponent);
    ViewModel::InteractionHold ruler (model, rulerComponent);

    // A hold counts once however often it is raised: three calls on two holds give 2.
    scrollbar->hold();
    scrollbar->hold();   // a second press whose release never came
    ruler.hold();
    EXPECT_EQ (model.GetInteractionCount(), 2);

    scrollbar->release();
    // A second decrement here would use up the ruler's share and leave 0 instead of 1.
    scrollbar->release();
    EXPECT_EQ (model.GetInteractionCount(), 1);

    ruler.release();
    ruler.hold();
    rulerComponent.setEnabled (false);   // disabled mid-press: no mouse-up will come
    EXPECT_EQ (model.GetInteractionCount(), 0);

    rulerComponent.setEnabled (true);
    ruler.hold();
    // Taking the component out of its parent ends the press just as disabling it does.
    parent.removeChildComponent (&rulerComponent);
    EXPECT_EQ (model.GetInteractionCount(), 0);

    scrollbar->hold();
    scrollbarComponent.reset();   // deleted mid-press, before its hold
    EXPECT_EQ (model.GetInteractionCount(), 0);
    // The hold outlives its component here, so its destruction must not lower the count a second
    // time.
    scrollbar.reset();
    EXPECT_EQ (model.GetInteractionCount(), 0);
}
