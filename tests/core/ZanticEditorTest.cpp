/*
 * Covers what the plugin window keeps between openings and which keys it handles. Editors come and
 * go while the processor stays: a test opens one, changes it, closes it by destroying it and opens
 * another on the same processor, which has to show the same size, track, visible range and loop.
 * The size calculation is also checked alone with missing, odd and extreme values. Keys go
 * straight to the editor, and undo or redo takes effect only once pending messages are dispatched.
 */
#include "core/ZanticEditor.h"
#include "core/NonAraGlobalState.h"
#include "core/ZanticPluginProcessor.h"
#include "editor/ZanticEditorViewBase.h"

#include "common/PluginStateFixtures.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ZanticEditor, ARestoredSizeIsKeptUnlessNoWindowCouldTakeItOrTheDisplayIsSmaller)
{
    // An empty rectangle stands for no known display, which leaves 4000 x 3000 as the only upper
    // bound.
    const juce::Rectangle<int> noDisplay, fullHd (0, 0, 1920, 1050);
    const juce::var none;

    struct Case { const char* what; juce::var width, height; juce::Rectangle<int> display; int expectedWidth, expectedHeight; };
    // Sizes from one pixel up are taken as they are, zero and below give the minimum of 300 x 233,
    // and numbers that are not finite fall back to 1024 x 600. "wide" counts as 0, while "1e12"
    // has to be parsed as a floating-point number to reach the cap of 3000. The display has the
    // last word, even over the minimum: 640 x 480 on a 200 x 150 display gives 200 x 150.
    const Case cases[] = {
        { "nothing stored",                  none, none,            noDisplay, 1024, 600 },
        { "a size within the limits",        800, 500,              noDisplay, 800, 500 },
        { "below the resize limits is kept", 200, 100,              noDisplay, 200, 100 },
        { "one pixel is kept",               1, 1,                  fullHd,    1, 1 },
        { "zero",                            0, 0,                  noDisplay, 300, 233 },
        { "far beyond the maximum",          100000, 99999,         noDisplay, 4000, 3000 },
        { "beyond the display",              3000, 2000,            fullHd,    1920, 1050 },
        { "negative",                        -50, -1,               noDisplay, 300, 233 },
        { "not a number",                    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), noDisplay, 1024, 600 },
        { "text",                            "wide", "1e12",        noDisplay, 300, 3000 },
        { "a display smaller than the minimum", 640, 480, juce::Rectangle<int> (0, 0, 200, 150), 200, 150 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree ui ("ui");
        // A void value leaves the property out altogether, as in a state that has never stored a
        // size.
        if (! c.width.isVoid())  ui.setProperty (ZanticEditor::editorWidth, c.width, nullptr);
        if (! c.height.isVoid()) ui.setProperty (ZanticEditor::editorHeight, c.height, nullptr);

        const auto size = ZanticEditor::sizeFromUiState (ui, c.display);
        EXPECT_EQ (size.getWidth(), c.expectedWidth);
        EXPECT_EQ (size.getHeight(), c.expectedHeight);
    }
}

// Opening must not pull the stored size up to the constrainer's minimum, although the constrainer
// is in place by the time the editor is returned.
TEST (ZanticEditor, OpensAtAStoredSizeBelowTheResizeLimits)
{
    ZanticPluginProcessor p;
    p.getUiState().setProperty (ZanticEditor::editorWidth, 200, nullptr);
    p.getUiState().setProperty (ZanticEditor::editorHeight, 100, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_EQ (editor->getWidth(), 200);
    EXPECT_EQ (editor->getHeight(), 100);

    // The host's later resizes still meet the limits.
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 300);
    EXPECT_EQ (limits->getMinimumHeight(), 233);
}

// Nothing is saved explicitly: resizing and closing alone have to bring the size into the UI
// state. The processor reports the editor for as long as it exists and null once it is destroyed.
TEST (ZanticEditor, ReopeningShowsTheSizeItWasClosedAt)
{
    ZanticPluginProcessor p;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        EXPECT_EQ (p.getEditor(), editor.get());
        editor->setSize (700, 450);
    }
    EXPECT_EQ (p.getEditor(), nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> again (p.createEditor());
    EXPECT_EQ (again->getWidth(), 700);
    EXPECT_EQ (again->getHeight(), 450);
}

//==============================================================================
namespace
{
// The caller owns the editor, so a test closes it by ending the scope of the pointer.
std::unique_ptr<ZanticEditor> openEditor (ZanticPluginProcessor& p)
{
    return std::unique_ptr<ZanticEditor> (dynamic_cast<ZanticEditor*> (p.createEditor()));
}
} // namespace

// Runs two rounds of opening and closing. The first sets the values, the second changes nothing,
// and the properties after both are compared as text, so a number that lost digits on its way
// through the state would show.
TEST (ZanticEditor, ReopeningRestoresSizeTrackRangesAndLoopAndEveryWrittenFieldReadsBackEqual)
{
    ZanticPluginProcessor p;
    p.prepareToPlay (44100.0, 512);
    zantic::test::silenceAnalysis (*p.getNonAraGlobalState());
    auto& state = *p.getNonAraGlobalState();
    juce::String track;

    {
        auto editor = openEditor (p);
        ASSERT_NE (editor->getView(), nullptr);
        EXPECT_EQ (state.editors, std::vector<ZanticEditor*> { editor.get() });
        EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/tmp/take.wav" }));

        auto* view = editor->getView();
        track = view->getEditingTrack();
        // A long take, so that the song holds the ranges below.
        ASSERT_TRUE (state.addCapturedClip (track, "long-take.wav", 0.0, 1500.0));
        // Lets messages posted so far run before the size and ranges are set, so that none of them
        // is left to act on these later.
        zantic::test::dispatchPendingMessages();
        editor->setSize (900, 500);
        view->getViewModel().SetVisibleRange (1234.5678, 1250.123456789);
        p.getPlayHeadState().SetLoopRange ({ 1234.5678f, 1240.25f });
    }

    EXPECT_TRUE (state.editors.empty());
    // A ValueTree is a handle to shared data. Without the copy, the second round would change this
    // one too and the comparison would prove nothing.
    const auto firstClose = p.getUiState().createCopy();
    EXPECT_EQ (firstClose[ZanticEditorViewBase::editingTrackKey].toString(), track);

    {
        auto editor = openEditor (p);
        auto* view = editor->getView();
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 500);
        EXPECT_EQ (view->getEditingTrack(), track);
        EXPECT_EQ (view->getViewModel().GetVisibleRange(), juce::Range<double> (1234.5678, 1250.123456789));
        EXPECT_EQ (p.getPlayHeadState().GetLoopRange(), juce::Range<float> (1234.5678f, 1240.25f));
    }

    const auto secondClose = p.getUiState();
    // The loop walks only the names of the first close and would miss a property that the second
    // one added, so the counts have to match first.
    ASSERT_EQ (secondClose.getNumProperties(), firstClose.getNumProperties());

    for (int i = 0; i < firstClose.getNumProperties(); ++i)
    {
        const auto name = firstClose.getPropertyName (i);
        EXPECT_EQ (secondClose[name].toString(), firstClose[name].toString()) << name.toString();
    }
}

TEST (ZanticEditor, CtrlZAndCtrlShiftZReachTheViewAsynchronouslyAndNoOtherKeyDoes)
{
    ZanticPluginProcessor p;
    auto editor = openEditor (p);
    auto& undo = editor->getView()->getUndoManager();
    int undos = 0, redos = 0;

    // UndoManager calls perform for the first run as well as for a redo, so both raise the same
    // counter.
    struct Step  : juce::UndoableAction
    {
        Step (int& u, int& r) : undone (u), redone (r) {}
        bool perform() override   { ++redone; return true; }
        bool undo() override      { ++undone; return true; }
        int& undone;
        int& redone;
    };

    undo.perform (new Step (undos, redos), "Add Note");
    // The first run has just raised the counter to 1; from here on it counts redos alone.
    redos = 0;
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

    struct Case { const char* what; juce::KeyPress key; bool handled; int undosAfter, redosAfter; };
    // The rows build on one another: the counts are running totals, and the redo has a step to
    // repeat only because Ctrl+Z came right before it.
    const Case cases[] = {
        { "Z alone", juce::KeyPress ('z'), false, 0, 0 },
        { "Shift+Z", juce::KeyPress ('Z', shift, 0), false, 0, 0 },
        { "Ctrl+Y", juce::KeyPress ('y', ctrl, 0), false, 0, 0 },
        { "Ctrl+Z undoes", juce::KeyPress ('z', ctrl, 0), true, 1, 0 },
        { "Ctrl+Shift+Z redoes", juce::KeyPress ('Z', ctrl | shift, 0), true, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto undosBefore = undos, redosBefore = redos;
        EXPECT_EQ (editor->keyPressed (c.key), c.handled);
        EXPECT_EQ (undos, undosBefore) << "nothing runs before the message loop turns";
        EXPECT_EQ (redos, redosBefore);
        zantic::test::dispatchPendingMessages();
        EXPECT_EQ (undos, c.undosAfter);
        EXPECT_EQ (redos, c.redosAfter);
    }
}

TEST (ZanticEditor, KeepsItsOwnKeysTheViewsAndTabAndHandsOnNoOther)
{
    // What it does not keep goes to the host's window: the note editor's keys among them on a
    // fresh instance, whose commands were registered before it had notes.
    ZanticPluginProcessor p;
    auto editor = openEditor (p);
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    using K = juce::KeyPress;

    // No key is pressed here, only the question is asked, so unlike in the undo test the rows
    // don't depend on their order.
    struct Case { const char* what; juce::KeyPress key; bool kept; };
    const Case cases[] = {
        { "Ctrl+Z", K ('z', ctrl, 0), true },
        { "Ctrl+Shift+Z", K ('Z', ctrl | shift, 0), true },
        { "Tab", K (K::tabKey), true },
        { "Shift+Tab", K (K::tabKey, shift, 0), true },
        { "Delete", K (K::deleteKey), true },
        { "Ctrl+D", K ('d', ctrl, 0), true },
        { "join", K ('j'), true },
        { "quantize", K ('q', juce::ModifierKeys::altModifier, 0), true },
        { "Space", K (' '), false },
        { "Home", K (K::homeKey), false },
        { "Ctrl+S", K ('s', ctrl, 0), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (editor->keepsKey (c.key), c.kept);
    }
}
