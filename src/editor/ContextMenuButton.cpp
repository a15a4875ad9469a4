/*
 * Builds the track headers' menu button, with its icon drawn as a path in code.
 */
#include "editor/ContextMenuButton.h"

ContextMenuButton::ContextMenuButton()
    : juce::DrawableButton ("Text", juce::DrawableButton::ImageOnButtonBackground)
{
    setEdgeIndent (3);
    setTooltip ("Display the context menu");
    setWantsKeyboardFocus (false);

    juce::Path chevron;
    chevron.startNewSubPath (0.1f, 0.3f);
    chevron.lineTo (0.5f, 0.8f);
    chevron.startNewSubPath (0.9f, 0.3f);
    chevron.lineTo (0.5f, 0.8f);

    juce::Path stroked;
    // DrawablePath is given a fill here, so the open lines are first turned into an outline 0.1
    // units thick.
    juce::PathStrokeType (0.1f).createStrokedPath (stroked, chevron);

    juce::DrawablePath icon;
    icon.setPath (stroked);
    icon.setFill (findColour (juce::TextButton::textColourOffId).darker (0.4f));
    // setImages() keeps its own copy, so the local icon may go.
    setImages (&icon);

    setSize (16, 12);
}
