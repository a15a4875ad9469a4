/*
 * Checks that each listed constant in IDs holds its own name as text and works as the same key as
 * an Identifier built separately from that text. juce::Identifier compares pooled strings by
 * address, so a match depends on both names reaching the same pool entry.
 */
#include "model/Identifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

TEST (Identifiers, ConstantsCarryTheirOwnNamesAndMatchIdentifiersMadeElsewhere)
{
    struct Case { const juce::Identifier& id; const char* text; };
    const Case cases[] = {
        { IDs::PitchViewer, "PitchViewer" },        { IDs::MidiEditMode, "MidiEditMode" },
        { IDs::PitchGroup, "PitchGroup" },          { IDs::GroupName, "GroupName" },
        { IDs::StemDisplayName, "StemDisplayName" },{ IDs::PitchAlgoName, "PitchAlgoName" },
        { IDs::Profile, "Profile" },                { IDs::NoteStart, "NoteStart" },
        { IDs::ShowSpectrogram, "ShowSpectrogram" },{ IDs::ShowNotes, "ShowNotes" },
        { IDs::ShowMidi, "ShowMidi" },              { IDs::ShowOnsets, "ShowOnsets" },
        { IDs::ShowPitchbends, "ShowPitchbends" },  { IDs::NotesEdited, "NotesEdited" },
        { IDs::PlayAudio, "PlayAudio" },            { IDs::AudioPlayVol, "AudioPlayVol" },
        { IDs::AudioPlayPan, "AudioPlayPan" },      { IDs::PlayMidi, "PlayMidi" },
        { IDs::MidiVol, "MidiVol" },                { IDs::MidiPan, "MidiPan" },
        { IDs::MultiMidiTrackPlayer, "MultiMidiTrackPlayer" },
        { IDs::SettingsVersion, "SettingsVersion" },{ IDs::WindowPos, "WindowPos" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.id.toString(), juce::String (c.text));

        // A property written through the constant is found through a name made elsewhere.
        juce::ValueTree tree (IDs::PitchGroup);
        tree.setProperty (c.id, 42, nullptr);
        // A missing property would come back as a void var, which converts to 0, so 42 shows that
        // the lookup found the value. The tree is new for each case, so no earlier write can
        // answer.
        EXPECT_EQ ((int) tree.getProperty (juce::Identifier (c.text)), 42);
    }
}
