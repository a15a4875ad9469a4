/*
 * Checks the panel that holds an audio and a MIDI section, each with a volume fader and a pan, for
 * one track of the pitch model. The panel reads the track's mix when it is built, and each control
 * writes back to its own property. It is opened with a track name and must keep to that track
 * while groups are removed around it. The layout is computed by a static function, so it can be
 * tested without a component.
 */
#include "noteeditor/PitchTrackMixControls.h"

#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/Identifiers.h"
#include "model/PitchModel.h"

#include <gtest/gtest.h>

using namespace zantic::test;

class PitchTrackMixControlsTest  : public ::testing::Test
{
protected:
    PitchTrackMixControlsTest()
    {
        // The order sets the indices: Kick is 0, Snare 1 and Toms 2. The removal test depends on
        // this.
        for (auto* name : { "Kick", "Snare", "Toms" })
            model.AddGroup (name, name, juce::Colours::orange);
    }

    // Looks the track up by name on each call, since indices shift when a group is removed.
    float get (const char* track, const juce::Identifier& id) const
    {
        return model.GetGroupFloat (model.FindGroup (track), id);
    }

    std::shared_ptr<ZanticLookAndFeel> laf = GetSharedLookAndFeel();
    PitchModel model { juce::ValueTree ("PitchViewer") };
};

TEST_F (PitchTrackMixControlsTest, IdealSizeLaysOutTwoSectionsOfFaderAndPan)
{
    PitchTrackMixControls panel (model, "Snare");
    int w = 0, h = 0;
    panel.getIdealSize (w, h);
    EXPECT_EQ (w, 150);
    EXPECT_EQ (h, 180);

    // The width adds up as 5 + 67 + 6 + 67 + 5 = 150. Inside a section the controls are inset by
    // 5, and the fader starts 2 below the pan and ends at 68 + 107 = 175, the section's bottom
    // edge.
    const auto l = PitchTrackMixControls::computeLayout (w, h);
    EXPECT_EQ (l.audioSection.toString(), juce::Rectangle<int> (5, 5, 67, 170).toString());
    EXPECT_EQ (l.midiSection.toString(), juce::Rectangle<int> (78, 5, 67, 170).toString());
    EXPECT_EQ (l.audioPan.toString(), juce::Rectangle<int> (10, 36, 57, 30).toString());
    EXPECT_EQ (l.midiPan.toString(), juce::Rectangle<int> (83, 36, 57, 30).toString());
    EXPECT_EQ (l.audioVolume.toString(), juce::Rectangle<int> (10, 68, 57, 107).toString());
    EXPECT_EQ (l.midiVolume.toString(), juce::Rectangle<int> (83, 68, 57, 107).toString());

    // Sizes smaller than the margins, such as a width of 7 against 2 x 5, must be clamped and not
    // give negative rectangles.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (7, 20), juce::Point<int> (12, 40) })
    {
        const auto s = PitchTrackMixControls::computeLayout (size.x, size.y);
        for (const auto& r : { s.audioSection, s.midiSection, s.audioPan, s.audioVolume, s.midiPan, s.midiVolume })
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.toString() << " " << r.toString();
    }
}

TEST_F (PitchTrackMixControlsTest, ReadsTheTracksMixAndWritesEachControlToItsProperty)
{
    const auto snare = model.FindGroup ("Snare");
    // Set before the panel exists, because this part checks the values it picks up on
    // construction.
    model.SetAudioPlayVol (snare, 0.5f);
    model.SetMidiPan (snare, -0.25f);

    PitchTrackMixControls panel (model, "Snare");
    EXPECT_DOUBLE_EQ (panel.getAudioVolume().getValue(), 0.5);
    EXPECT_NEAR (panel.getMidiPan().getValue(), -0.25, 1.0e-9);

    // A synchronous notification writes to the model before setValue returns, so the values can be
    // read straight away.
    panel.getAudioVolume().setValue (1.5, juce::sendNotificationSync);
    panel.getAudioPan().setValue (0.75, juce::sendNotificationSync);
    panel.getMidiVolume().setValue (0.25, juce::sendNotificationSync);
    panel.getMidiPan().setValue (-1.0, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (get ("Snare", IDs::AudioPlayVol), 1.5f);
    EXPECT_FLOAT_EQ (get ("Snare", IDs::AudioPlayPan), 0.75f);
    EXPECT_FLOAT_EQ (get ("Snare", IDs::MidiVol), 0.25f);
    EXPECT_FLOAT_EQ (get ("Snare", IDs::MidiPan), -1.0f);
    // The other tracks must still have the default gain of 1.
    EXPECT_FLOAT_EQ (get ("Kick", IDs::AudioPlayVol), 1.0f);
    EXPECT_FLOAT_EQ (get ("Toms", IDs::AudioPlayVol), 1.0f);
}

TEST_F (PitchTrackMixControlsTest, OpenPanelFollowsItsTrackWhenOthersGoAndWritesNothingOnceItIsGone)
{
    PitchTrackMixControls panel (model, "Snare");

    // Snare moves from index 1 to 0; writing to the index it opened with would reach Toms.
    model.RemoveGroup ("Kick");
    panel.getAudioVolume().setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (get ("Snare", IDs::AudioPlayVol), 0.3f);
    EXPECT_FLOAT_EQ (get ("Toms", IDs::AudioPlayVol), 1.0f);

    // Toms is now the only group and sits at index 0, the last index Snare had. A panel that kept
    // writing by index would change it, so its default gain and pan must survive.
    model.RemoveGroup ("Snare");
    panel.getMidiVolume().setValue (0.1, juce::sendNotificationSync);
    panel.getMidiPan().setValue (0.9, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (get ("Toms", IDs::MidiVol), 1.0f);
    EXPECT_FLOAT_EQ (get ("Toms", IDs::MidiPan), 0.0f);
}

TEST_F (PitchTrackMixControlsTest, SnapshotShowsBothSectionsWithTitles)
{
    model.SetAudioPlayPan (model.FindGroup ("Snare"), 0.5f);
    model.SetMidiVol (model.FindGroup ("Snare"), 0.4f);
    PitchTrackMixControls panel (model, "Snare");
    // The ideal size, so the layout is the one checked in the first test.
    panel.setSize (150, 180);
    const auto image = saveSnapshot (panel, "PitchTrackMixControls", "snare-pan-right-midi-low");

    // The title strip is tinted with the accent, away from the plain panel colour.
    const auto strip = meanColour (image, { 8, 8, 60, 10 });
    EXPECT_FALSE (near (strip, laf->findColour (ZanticLookAndFeel::raisedPanelColourId), 6)) << strip.toDisplayString (true);

    // The audio pan (at 0.5) is filled right of its centre, its left half shows the bare groove.
    const auto pan = panel.getAudioPan().getBounds().getTopLeft();
    const auto filled = differsFrom (panel.getAudioPan().grooveColour, 25);
    // The pan is 57 px wide with its centre at 28.5, so x 30 to 36 lies just right of it, inside
    // the fill for 0.5. All 6 x 2 = 12 pixels must be filled.
    EXPECT_EQ (countPixels (image, { pan.x + 30, pan.y + 16, 6, 2 }, filled), 12);
    EXPECT_EQ (countPixels (image, { pan.x + 15, pan.y + 16, 6, 2 }, filled), 0);

    // The MIDI fader's value box reads the track's gain.
    const auto* box = findChild<juce::Label> (panel.getMidiVolume());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "0.40");
}
