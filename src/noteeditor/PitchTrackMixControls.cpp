/*
 * Shows four sliders, volume and pan for audio and for MIDI, and carries their changes into the
 * pitch model. The constructor loads the track's values silently and then connects the callbacks,
 * which all end in writeToTrack. computeLayout is a pure function of the size; resized applies its
 * slider bounds and keeps the two section rectangles for paint. Values flow from the model to the
 * sliders just once, so later model changes do not move them.
 */
#include "noteeditor/PitchTrackMixControls.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/Identifiers.h"
#include "model/PitchModel.h"

// Passing false to CustomComponent turns off automatic triggering, so a click inside does not pick
// the item and dismiss the menu.
PitchTrackMixControls::PitchTrackMixControls (PitchModel& model, const juce::String& key)
    : juce::PopupMenu::CustomComponent (false),
      pitchModel (&model),
      trackKey (key)
{
    // The casts give the list one element type, since faders and pan sliders are different
    // classes.
    for (juce::Slider* s : { (juce::Slider*) &midiVolume, (juce::Slider*) &midiPan,
                             (juce::Slider*) &audioVolume, (juce::Slider*) &audioPan })
        addAndMakeVisible (s);

    const auto index = model.FindGroup (trackKey);
    // Loading without notification keeps the opening of the panel from counting as an edit.
    audioVolume.setValue (model.GetGroupFloat (index, IDs::AudioPlayVol), juce::dontSendNotification);
    audioPan.setValue (model.GetGroupFloat (index, IDs::AudioPlayPan), juce::dontSendNotification);
    midiVolume.setValue (model.GetGroupFloat (index, IDs::MidiVol), juce::dontSendNotification);
    midiPan.setValue (model.GetGroupFloat (index, IDs::MidiPan), juce::dontSendNotification);

    audioVolume.onValueChange = [this] { writeToTrack (&PitchModel::SetAudioPlayVol, audioVolume.getValue()); };
    audioPan.onValueChange = [this] { writeToTrack (&PitchModel::SetAudioPlayPan, audioPan.getValue()); };
    midiVolume.onValueChange = [this] { writeToTrack (&PitchModel::SetMidiVol, midiVolume.getValue()); };
    midiPan.onValueChange = [this] { writeToTrack (&PitchModel::SetMidiPan, midiPan.getValue()); };

    audioVolume.setTooltip ("Audio volume (double-click for unity gain)");
    audioPan.setTooltip ("Audio pan (double-click to center)");
    midiVolume.setTooltip ("MIDI volume (double-click for unity gain)");
    midiPan.setTooltip ("MIDI pan (double-click to center)");

    // The pan sliders have no text box, so their value appears in a bubble while hovering or
    // dragging. The null parent makes it a desktop window, and the hover bubble goes after 2000
    // ms.
    for (auto* pan : { &audioPan, &midiPan })
        pan->setPopupDisplayEnabled (true, true, nullptr, 2000);

    // Makes the sliders take up the theme's colours now instead of waiting for the next theme
    // change.
    lookAndFeelChanged();
}

PitchTrackMixControls::~PitchTrackMixControls() = default;

void PitchTrackMixControls::writeToTrack (void (PitchModel::*setter) (int, float), double value)
{
    // The index is looked up afresh because it shifts when tracks are removed or reordered; a
    // negative one means the track is gone and the value is dropped.
    const auto index = pitchModel->FindGroup (trackKey);

    if (index >= 0)
        (pitchModel->*setter) (index, (float) value);
}

//==============================================================================
PitchTrackMixControls::Layout PitchTrackMixControls::computeLayout (int W, int H)
{
    Layout l;
    // A 5 pixel margin leaves a by c, split in halves that each give up 3 pixels to the gap. At
    // the ideal 150 by 180, a is 140 and c is 170, so audio spans x 5 to 72 and MIDI 78 to 145.
    const int a = juce::jmax (0, W - 10), c = juce::jmax (0, H - 10);
    const int g = juce::jmin (a - a / 2, 3);
    l.audioSection = { 5, 5, a / 2 - juce::jmin (a / 2, 3), c };
    l.midiSection = { 5 + a / 2 + g, 5, a - a / 2 - g, c };

    const auto place = [] (juce::Rectangle<int> s, juce::Rectangle<int>& pan, juce::Rectangle<int>& volume)
    {
        // Each part takes at most what is left, so no height goes negative. A section 170 high
        // gives 31 to the title, 30 to the pan, 2 to the gap and 107 to the fader; one 40 high
        // gives 31, 9, 0 and 0.
        const int t = juce::jmin (s.getHeight(), 31);
        const int p = juce::jmin (s.getHeight() - t, 30);
        const int gap = juce::jmin (s.getHeight() - t - p, 2);
        const int width = juce::jmax (0, s.getWidth() - 10);
        pan = { s.getX() + 5, s.getY() + t, width, p };
        volume = { s.getX() + 5, s.getY() + t + p + gap, width, s.getHeight() - t - p - gap };
    };

    place (l.audioSection, l.audioPan, l.audioVolume);
    place (l.midiSection, l.midiPan, l.midiVolume);
    return l;
}

void PitchTrackMixControls::resized()
{
    const auto l = computeLayout (getWidth(), getHeight());
    audioSection = l.audioSection;
    midiSection = l.midiSection;
    audioPan.setBounds (l.audioPan);
    audioVolume.setBounds (l.audioVolume);
    midiPan.setBounds (l.midiPan);
    midiVolume.setBounds (l.midiVolume);
}

void PitchTrackMixControls::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 150;
    idealHeight = 180;
}

void PitchTrackMixControls::lookAndFeelChanged()
{
    // Forwards the change by direct call so that each slider reads its colours again before the
    // panel repaints.
    for (juce::Slider* s : { (juce::Slider*) &audioVolume, (juce::Slider*) &audioPan,
                             (juce::Slider*) &midiVolume, (juce::Slider*) &midiPan })
        s->lookAndFeelChanged();

    repaint();
}

//==============================================================================
void PitchTrackMixControls::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ZanticLookAndFeel::raisedPanelColourId));
    paintSection (g, audioSection, juce::translate ("Audio"));
    paintSection (g, midiSection, juce::translate ("MIDI"));
}

void PitchTrackMixControls::paintSection (juce::Graphics& g, juce::Rectangle<int> section, const juce::String& title)
{
    const auto base = findColour (ZanticLookAndFeel::raisedPanelColourId);
    const auto area = section.toFloat();
    g.setGradientFill (juce::ColourGradient (base.brighter (0.1f), area.getCentreX(), area.getY(),
                                             base.darker (0.05f), area.getCentreX(), area.getBottom(), false));
    g.fillRect (section);

    // The title strip stays within the 31 pixels that computeLayout reserves, leaving 7 above the
    // pan slider at full height.
    const auto strip = section.withHeight (juce::jmin (section.getHeight(), 24));
    g.setColour (findColour (ZanticLookAndFeel::accentColourId).withAlpha ((juce::uint8) 102));
    g.fillRect (strip);

    g.setColour (findColour (ZanticLookAndFeel::textColourId));
    g.setFont (juce::FontOptions (14.0f, juce::Font::bold));
    g.drawText (title, strip, juce::Justification::centred, false);
}
