/*
 * Checks which editor the registry calls active, feeding it focus changes by hand instead of
 * opening windows. The fixture gives each editor its own processor and attaches a recorder to the
 * registry. The tests register editors, report a focused component and compare both the active
 * editor and the recorded notifications, so a missing or repeated notification fails as well as a
 * wrong editor.
 */
#include "core/ActiveEditorRegistry.h"
#include "core/ZanticPluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct PlainEditor  : juce::AudioProcessorEditor
{
    explicit PlainEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        addAndMakeVisible (child);
        child.addAndMakeVisible (grandChild);
    }

    // Nested two deep, so the registry has to search upwards from a focused component to find its
    // editor.
    juce::Component child, grandChild;
};

struct Recorder  : ActiveEditorRegistry::Listener
{
    void activeEditorChanged (juce::Component* e) override   { changes.push_back (e); }
    // One entry per call, in order; nullptr means that no editor is active any more.
    std::vector<juce::Component*> changes;
};
} // namespace

struct ActiveEditorRegistryTest  : ::testing::Test
{
    ActiveEditorRegistryTest()    { registry.addListener (&recorder); }
    ~ActiveEditorRegistryTest() override   { registry.removeListener (&recorder); }

    // Members are destroyed in reverse order, so the registry goes before the editors and the
    // editors before their processors.
    ZanticPluginProcessor p1, p2, p3;
    PlainEditor first { p1 }, second { p2 }, unregistered { p3 };
    ActiveEditorRegistry registry;
    Recorder recorder;
};

TEST_F (ActiveEditorRegistryTest, FocusInsideARegisteredEditorMakesItActive)
{
    registry.registerEditor (&first);
    registry.registerEditor (&second);
    // The repeat is deliberate: the count below must stay at 2.
    registry.registerEditor (&second);
    EXPECT_EQ (registry.getEntries().size(), 2);
    EXPECT_EQ (registry.getActiveEditor(), nullptr);   // neither had focus

    struct Step { const char* what; juce::Component* focused; juce::Component* expectedActive; };
    const Step steps[] = {
        { "grandchild of the first",   &first.grandChild,        &first },
        { "the second itself",         &second,                  &second },
        { "an unregistered editor",    &unregistered.grandChild, &second },
        { "nothing",                   nullptr,                  &second },
        { "the second again",          &second.child,            &second },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        registry.globalFocusChanged (s.focused);
        EXPECT_EQ (registry.getActiveEditor(), s.expectedActive);
    }

    // Five steps give two notifications, because the last three leave the second editor active.
    EXPECT_EQ (recorder.changes, (std::vector<juce::Component*> { &first, &second }));
}

TEST_F (ActiveEditorRegistryTest, UnregisteringTheActiveEditorClearsItAndTellsListeners)
{
    registry.registerEditor (&first);
    registry.registerEditor (&second);
    registry.globalFocusChanged (&second);

    // Removing an inactive editor must not notify anyone.
    registry.unregisterEditor (&first);
    EXPECT_EQ (registry.getActiveEditor(), &second);

    registry.unregisterEditor (&second);
    EXPECT_EQ (registry.getActiveEditor(), nullptr);
    EXPECT_TRUE (registry.getEntries().isEmpty());
    EXPECT_EQ (recorder.changes, (std::vector<juce::Component*> { &second, nullptr }));

    // Editors that never had a window don't become active by the focus check.
    registry.registerEditor (&first);
    registry.timerCallback();
    EXPECT_EQ (registry.getActiveEditor(), nullptr);
    registry.unregisterEditor (&first);
}
