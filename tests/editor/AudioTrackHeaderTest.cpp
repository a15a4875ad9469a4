/*
 * Exercises the header of one audio track, whose four switches mirror flags kept in the pitch
 * model. Control runs both ways: a click writes the flag of the header's own track, and a model
 * change moves the switch without counting as a click. The header is tied to its track by key, so
 * the tests add and remove other tracks to shift the group indexes beneath it. Layout and icons
 * are checked by exact rectangles and by pixel counts.
 */
#include "editor/AudioTrackHeader.h"

#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/Identifiers.h"

#include <gtest/gtest.h>

using namespace zantic::test;

namespace
{
    struct ClickCounter  : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override   { ++clicks; }
        int clicks = 0;
    };
}

class AudioTrackHeaderTest  : public ::testing::Test
{
protected:
    AudioTrackHeaderTest()
    {
        // Kick goes in first so that Snare sits at index 1. A header that wrote to the first group
        // by mistake would then change Kick and be noticed.
        model.AddGroup ("Kick", "Kick", juce::Colours::orange);
        model.AddGroup ("Snare", "Snare", juce::Colours::blue);
        header.setHeaderText ("Snare");
        header.setBounds (0, 0, 120, 80);
        header.setVisible (true);
    }

    // Members are built in this order and destroyed in reverse: the header needs the model when it
    // is constructed, and the look and feel has to outlive the header.
    std::shared_ptr<ZanticLookAndFeel> laf = GetSharedLookAndFeel();
    PitchModel model { juce::ValueTree ("PitchViewer") };
    AudioTrackHeader header { model, "Snare", juce::Colours::blue };
    MouseDriver mouse;

    bool flag (const juce::Identifier& id) const   { return model.GetGroupBool (model.FindGroup ("Snare"), id); }
};

TEST_F (AudioTrackHeaderTest, LayoutFollowsTheRowsAndNeverGoesNegative)
{
    struct Case { int w, h; AudioTrackHeader::Layout expected; };
    // Width 120 less 8 at each side leaves 104. Two gaps of 6 leave 92 for three buttons: 30, 30,
    // and 32 for the last, which takes the remainder. The lower row has one gap of 8 and two
    // buttons of 48. At width 26 only 10 remain, so the upper buttons get no width and the lower
    // ones 1 each. At height 30 the second row starts at 27 and stops at 28, 2 above the bottom
    // edge.
    const Case cases[] = {
        { 120, 80, { { 8, 2, 104, 20 }, { 8, 27, 30, 20 }, { 44, 27, 30, 20 }, { 80, 27, 32, 20 },
                     { 8, 52, 48, 20 }, { 64, 52, 48, 20 } } },
        // A narrow header squeezes the buttons to nothing rather than to negative widths.
        { 16, 80, { { 8, 2, 0, 20 }, { 8, 27, 0, 20 }, { 8, 27, 0, 20 }, { 8, 27, 0, 20 },
                    { 8, 52, 0, 20 }, { 8, 52, 0, 20 } } },
        { 3, 30, { { 8, 2, 0, 20 }, { 8, 27, 0, 1 }, { 8, 27, 0, 1 }, { 8, 27, 0, 1 },
                   { 8, 28, 0, 0 }, { 8, 28, 0, 0 } } },
        { 26, 0, { { 8, 2, 10, 0 }, { 8, 2, 0, 0 }, { 14, 2, 0, 0 }, { 18, 2, 0, 0 },
                   { 8, 2, 1, 0 }, { 17, 2, 1, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto l = AudioTrackHeader::computeLayout (c.w, c.h);
        const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> boxes[] = {
            { l.label, c.expected.label }, { l.solo, c.expected.solo }, { l.midiPlay, c.expected.midiPlay },
            { l.mix, c.expected.mix }, { l.spec, c.expected.spec }, { l.midi, c.expected.midi } };

        for (const auto& [got, want] : boxes)
        {
            EXPECT_EQ (got.toString(), want.toString());
            EXPECT_GE (got.getWidth(), 0);
            EXPECT_GE (got.getHeight(), 0);
        }
    }
}

TEST_F (AudioTrackHeaderTest, ButtonsWriteTheirOwnTracksFourFlags)
{
    // The header was constructed before the fixture added the groups, so its switches are brought
    // in line with the model before a click toggles them. Two flags start on and two off, which
    // tests both directions.
    header.refreshButtons();
    ASSERT_TRUE (flag (IDs::PlayAudio));
    ASSERT_FALSE (flag (IDs::PlayMidi));
    ASSERT_FALSE (flag (IDs::ShowSpectrogram));
    ASSERT_TRUE (flag (IDs::ShowMidi));

    mouse.click (header.getSoloButton(), { 5, 5 });
    mouse.click (header.getMidiPlayButton(), { 5, 5 });
    mouse.click (header.getSpecButton(), { 5, 5 });
    mouse.click (header.getMidiButton(), { 5, 5 });

    EXPECT_FALSE (flag (IDs::PlayAudio));
    EXPECT_TRUE (flag (IDs::PlayMidi));
    EXPECT_TRUE (flag (IDs::ShowSpectrogram));
    EXPECT_FALSE (flag (IDs::ShowMidi));

    const auto kick = model.FindGroup ("Kick");
    EXPECT_TRUE (model.GetGroupBool (kick, IDs::PlayAudio)) << "the other track is left alone";
    EXPECT_FALSE (model.GetGroupBool (kick, IDs::PlayMidi));
}

TEST_F (AudioTrackHeaderTest, FollowsModelChangesWithoutCallingBack)
{
    ClickCounter counter;
    for (juce::Button* b : { (juce::Button*) &header.getSoloButton(), (juce::Button*) &header.getMidiPlayButton(),
                             (juce::Button*) &header.getSpecButton(), (juce::Button*) &header.getMidiButton() })
        b->addListener (&counter);

    const auto snare = model.FindGroup ("Snare");
    // Each value is the opposite of the flag's starting value, so every switch has to move. Layer
    // 0 belongs to the spectrogram switch and layer 2 to the MIDI one.
    model.SetPlayAudio (snare, false);
    model.SetPlayMidi (snare, true);
    model.SetShowLayer (snare, 0, true);
    model.SetShowLayer (snare, 2, false);

    EXPECT_FALSE (header.getSoloButton().getToggleState());
    EXPECT_TRUE (header.getMidiPlayButton().getToggleState());
    EXPECT_TRUE (header.getSpecButton().getToggleState());
    EXPECT_FALSE (header.getMidiButton().getToggleState());

    // Another track's changes (here a name that only starts alike) leave the switches alone.
    model.AddGroup ("Snare2", "Snare2", juce::Colours::red);
    // The last value written to each other track is the opposite of Snare's, so a header that
    // followed the wrong track would end up visibly different.
    model.SetPlayAudio (model.FindGroup ("Kick"), false);
    model.SetPlayAudio (model.FindGroup ("Kick"), true);
    model.SetPlayMidi (model.FindGroup ("Snare2"), true);
    model.SetPlayMidi (model.FindGroup ("Snare2"), false);
    EXPECT_FALSE (header.getSoloButton().getToggleState());
    EXPECT_TRUE (header.getMidiPlayButton().getToggleState());

    // The switches must be set without notifying their listeners; otherwise a model change would
    // come back as a click and write to the model again.
    EXPECT_EQ (counter.clicks, 0);
}

TEST_F (AudioTrackHeaderTest, ClicksFindTheTrackByKeyAfterOthersAreRemoved)
{
    // The group index of "Snare" moves from 1 to 0; a removed track is written to nowhere.
    model.RemoveGroup ("Kick");
    mouse.click (header.getMidiPlayButton(), { 5, 5 });
    EXPECT_TRUE (flag (IDs::PlayMidi));

    model.RemoveGroup ("Snare");
    // Toms now holds index 0, the place Snare had a moment ago. A header that remembered the index
    // would switch on MIDI for Toms.
    model.AddGroup ("Toms", "Toms", juce::Colours::green);
    mouse.click (header.getMidiPlayButton(), { 5, 5 });
    EXPECT_FALSE (model.GetGroupBool (model.FindGroup ("Toms"), IDs::PlayMidi));
}

TEST_F (AudioTrackHeaderTest, SnapshotShowsNameIconsAndPlayingSwitchInGreen)
{
    header.setSize (140, 80);
    const auto image = saveSnapshot (header, "AudioTrackHeader", "snare-playing-audio");

    // The audio switch is on: its button is filled with the playing green, the MIDI one is not.
    const auto solo = header.getSoloButton().getBounds().reduced (1);
    const auto midiPlay = header.getMidiPlayButton().getBounds().reduced (1);
    // Given a colour and a tolerance, near returns a test for countPixels to apply to each pixel.
    // A quarter of the button is enough, since the icon covers part of the fill.
    const auto green = near (juce::Colour (0xff0c6e1e), 40);
    EXPECT_GT (countPixels (image, solo, green), solo.getWidth() * solo.getHeight() / 4);
    EXPECT_EQ (countPixels (image, midiPlay, green), 0);

    // Every icon button shows a drawing over its background.
    for (juce::Component* b : { (juce::Component*) &header.getSoloButton(), (juce::Component*) &header.getMidiPlayButton(),
                                (juce::Component*) &header.getMixButton() })
    {
        // The inset of 4 keeps the button's edge out of the count, so the matching pixels come
        // from the icon.
        const auto area = b->getBounds().reduced (4);
        const auto textColour = near (laf->findColour (ZanticLookAndFeel::toolbarTextColourId), 60);
        EXPECT_GT (countPixels (image, area, textColour), 4) << b->getName();
    }
}
