/*
 * Paints a filled, rounded label and starts an external file drag when it is pressed. The press
 * asks fileProvider for a path and passes it to startExternalDrag, which the constructor sets to
 * JUCE's own drag and the owner may replace. Without a provider or with an empty path no drag
 * starts.
 */
#include "noteeditor/MidiDragSourceControl.h"

#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>

MidiDragSourceControl::MidiDragSourceControl()
    : juce::Label ({}, {})
{
    setSize (100, 24);
    setTooltip ("Drag from here into another app (DAW) that supports midi.");
    startExternalDrag = [] (const juce::StringArray& files, juce::Component& source)
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source);
    };
}

MidiDragSourceControl::~MidiDragSourceControl() = default;

juce::Colour MidiDragSourceControl::GetFillColour() const
{
    const auto accent = findColour (ZanticLookAndFeel::accentColourId);

    if (isEnabled())
        return accent;

    // An accent brightness of 0.9 becomes grey 0.7, while 0.4 stays 0.4.
    const auto level = juce::jmin (accent.getBrightness(), 0.7f);
    return juce::Colour::greyLevel (level);
}

void MidiDragSourceControl::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void MidiDragSourceControl::mouseExit (const juce::MouseEvent&)
{
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::ParentCursor);
}

void MidiDragSourceControl::mouseDown (const juce::MouseEvent&)
{
    // Tested before the provider is called, because that call writes a file.
    if (! isEnabled() || ! fileProvider)
        return;

    const auto path = fileProvider();

    if (path.isNotEmpty() && startExternalDrag)
        startExternalDrag (juce::StringArray (path), *this);
}

void MidiDragSourceControl::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (GetFillColour());
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colours::black);
    g.setFont (getFont());
    // The label's own text is used when set; the fixed caption stands in for an empty one.
    g.drawText (getText().isEmpty() ? juce::String ("Drag MIDI") : getText(), area, juce::Justification::centred, true);
}
