/*
 * Ties the buttons of a track header to the flags of one group in the note model, in both
 * directions. A click finds the group and writes the button's new state to the model; the listener
 * callbacks bring model changes back to the buttons without notification, which keeps the two from
 * triggering each other. The layout is a pure function of the size, so it needs no component.
 */
#include "editor/AudioTrackHeader.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/Identifiers.h"

namespace
{
    // Layer numbers as SetShowLayer takes them; they have to agree with the model.
    constexpr int spectrogramLayer = 0;
    constexpr int midiLayer = 2;
}

AudioTrackHeader::AudioTrackHeader (PitchModel& m, juce::String key, juce::Colour colour)
    : model (m),
      trackKey (std::move (key)),
      trackColour (colour),
      mixButton (m, [this] { return getTrackKey(); })
{
    setHeaderText ("Track");
    addAndMakeVisible (trackLabel);

    // A plain TextButton does not toggle by itself; the onClick handlers below rely on the state
    // having flipped before they read it.
    specButton.setClickingTogglesState (true);
    midiButton.setClickingTogglesState (true);
    // During construction the virtual getTrackKey resolves to this class's version, so a subclass
    // that overrides it has to refresh the buttons again itself.
    refreshButtons();

    soloButton.setTooltip ("Toggle playing/muting audio playback");
    midiPlayButton.setTooltip ("Toggle playing/muting midi playback");
    mixButton.setTooltip ("Display Audio & Midi mix controls");
    specButton.setTooltip ("Show the spectrogram");
    midiButton.setTooltip ("Show midi notes");

    for (juce::Component* c : { (juce::Component*) &soloButton, (juce::Component*) &midiPlayButton,
                                (juce::Component*) &mixButton, (juce::Component*) &specButton,
                                (juce::Component*) &midiButton })
        addAndMakeVisible (c);

    soloButton.onClick = [this] { model.SetPlayAudio (groupIndex(), soloButton.getToggleState()); };
    midiPlayButton.onClick = [this] { model.SetPlayMidi (groupIndex(), midiPlayButton.getToggleState()); };
    specButton.onClick = [this] { model.SetShowLayer (groupIndex(), spectrogramLayer, specButton.getToggleState()); };
    midiButton.onClick = [this] { model.SetShowLayer (groupIndex(), midiLayer, midiButton.getToggleState()); };

    model.addListener (this);
}

AudioTrackHeader::~AudioTrackHeader()
{
    // Without this the model would go on calling a deleted header.
    model.removeListener (this);
}

void AudioTrackHeader::setHeaderText (const juce::String& text)
{
    trackLabel.setText (text, juce::dontSendNotification);
    trackLabel.setTooltip (text);
}

juce::String AudioTrackHeader::getGroupName() const
{
    return getTrackKey().removeCharacters ("|");
}

int AudioTrackHeader::groupIndex() const
{
    // The switches act on the track as named before any "|", as the model keys its groups.
    return model.FindGroup (getTrackKey().upToFirstOccurrenceOf ("|", false, false));
}

bool AudioTrackHeader::isOwnGroup (const juce::String& groupName) const
{
    // Keeps the listener callbacks to this header's track. Letter case is ignored, so "Drums" and
    // "drums" count as the same group.
    return groupName.equalsIgnoreCase (getGroupName());
}

void AudioTrackHeader::refreshButtons()
{
    const auto index = groupIndex();
    soloButton.setToggleState (model.GetGroupBool (index, IDs::PlayAudio), juce::dontSendNotification);
    midiPlayButton.setToggleState (model.GetGroupBool (index, IDs::PlayMidi), juce::dontSendNotification);
    specButton.setToggleState (model.GetGroupBool (index, IDs::ShowSpectrogram), juce::dontSendNotification);
    midiButton.setToggleState (model.GetGroupBool (index, IDs::ShowMidi), juce::dontSendNotification);
}

//==============================================================================
AudioTrackHeader::Layout AudioTrackHeader::computeLayout (int w, int h)
{
    // At 216 x 100, W is 200 and t is 62: solo and midiPlay are 62 wide at x 8 and 76, and mix
    // takes the remaining 64 at x 144. The rows start at y 2, 27 and 52, and spec and midi are 96
    // wide each.
    Layout l;
    const int W = juce::jmax (w - 16, 0);
    int rest = juce::jmax (h - 4, 0);

    // Hands out height from the top until none is left. At a height of 30 the label gets 20, the
    // gap 5, the first button row 1 and the second 0.
    const auto take = [&rest] (int wanted) { const auto v = juce::jmin (rest, wanted); rest -= v; return v; };

    const int labelHeight = take (20);
    l.label = { 8, 2, W, labelHeight };

    const int y1 = 2 + labelHeight + take (5);
    const int row1 = take (20);
    const int t = juce::jmax ((W - 12) / 3, 0);
    const int s = juce::jmin (W, t);
    // Gaps shrink too when space runs out: with W at 4 the first gap takes all 4 and the three
    // buttons get width 0, never less.
    const int a = juce::jmin (W - s, 6);
    const int m = juce::jmin (t, W - s - a);
    const int b = juce::jmin (W - s - a - m, 6);
    l.solo = { 8, y1, s, row1 };
    l.midiPlay = { 8 + s + a, y1, m, row1 };
    l.mix = { 8 + s + a + m + b, y1, W - s - a - m - b, row1 };

    const int y2 = y1 + row1 + take (5);
    const int row2 = take (20);
    const int u = juce::jmax ((W - 8) / 2, 0);
    const int p = juce::jmin (W, u);
    const int c = juce::jmin (W - p, 8);
    l.spec = { 8, y2, p, row2 };
    // Capped at u so both switches stay equally wide; with an odd W the last pixel stays empty.
    l.midi = { 8 + p + c, y2, juce::jmin (W - p - c, u), row2 };
    return l;
}

void AudioTrackHeader::resized()
{
    const auto l = computeLayout (getWidth(), getHeight());
    trackLabel.setBounds (l.label);
    soloButton.setBounds (l.solo);
    midiPlayButton.setBounds (l.midiPlay);
    mixButton.setBounds (l.mix);
    specButton.setBounds (l.spec);
    midiButton.setBounds (l.midi);
}

void AudioTrackHeader::paint (juce::Graphics& g)
{
    const auto fill = findColour (ZanticLookAndFeel::panelColourId);
    g.fillAll (fill);
    g.setColour (fill.darker (0.4f));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

//==============================================================================
void AudioTrackHeader::groupAdded (juce::String key, const juce::String&, juce::Colour, bool, bool, bool,
                                   juce::String, juce::String, bool, bool, float, float, float, float)
{
    // The header may exist before its group does, with its switches off until now. The flags are
    // read back from the model rather than from the arguments.
    if (isOwnGroup (key))
        refreshButtons();
}

void AudioTrackHeader::showLayerChanged (juce::String track, int, bool)
{
    // Rereads all the flags, so the layer number need not be mapped to a button.
    if (isOwnGroup (track))
        refreshButtons();
}

void AudioTrackHeader::playAudioChanged (juce::String track, bool on)
{
    if (isOwnGroup (track))
        soloButton.setToggleState (on, juce::dontSendNotification);
}

void AudioTrackHeader::playMidiChanged (juce::String track, bool on)
{
    if (isOwnGroup (track))
        midiPlayButton.setToggleState (on, juce::dontSendNotification);
}
