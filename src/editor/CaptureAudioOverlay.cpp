/*
 * Covers the timeline with capture instructions or the capture's current state. Two flags decide
 * what is painted: armed, set by the owner, and playingSeen, which latches once the host plays
 * while armed. Changes come in through setArmed() and the play head's callback; both bring the
 * progress bar in line and repaint, and paint() then asks getState() what to draw. The bar is a
 * child component only while it is shown.
 */
#include "editor/CaptureAudioOverlay.h"

#include "lookandfeel/ZanticLookAndFeel.h"

namespace
{
juce::Font boldFont (float height)
{
    return juce::FontOptions (height).withStyle ("Bold");
}

// Both texts go into one layout so that they are centred as a single block; the line breaks that
// open rest keep it apart from the headline.
void drawHeadline (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& headline, const juce::String& rest)
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (headline, boldFont (28.0f), juce::Colour (0xffff0000));
    text.append (rest, boldFont (24.0f), juce::Colour (0xff7cfc00));
    text.draw (g, area.toFloat());
}
} // namespace

CaptureAudioOverlay::CaptureAudioOverlay (PlayHeadState& state)
    : playHead (state)
{
    setInterceptsMouseClicks (false, false);
    progressBar.setPercentageDisplay (false);
    playHead.addListener (this);
}

CaptureAudioOverlay::~CaptureAudioOverlay()
{
    playHead.removeListener (this);
}

// The flags are stored even while the overlay is hidden, but the bar is not touched then. Make the
// overlay visible first if the bar is to follow this call.
void CaptureAudioOverlay::setArmed (bool shouldBeArmed, bool hostPlaying)
{
    armed = shouldBeArmed;
    playingSeen = hostPlaying;

    if (! isVisible())
        return;

    showProgressBar (armed && playingSeen);
    repaint();
}

CaptureAudioOverlay::State CaptureAudioOverlay::getState() const
{
    if (! armed)
        return State::instructions;

    // The live query covers a host that started while the overlay was hidden, when
    // playingChanged() returns before it sets the flag.
    return playingSeen || playHead.IsHostPlaying() ? State::inProgress : State::ready;
}

void CaptureAudioOverlay::showProgressBar (bool show)
{
    if (! isVisible())
        return;

    if (! show)
    {
        // Removed rather than just hidden, because isProgressBarShown() goes by the bar's parent.
        removeChildComponent (&progressBar);
        return;
    }

    if (isProgressBarShown())
        return;

    addAndMakeVisible (progressBar);
    progressBar.setBounds (progressBarBounds (getWidth()));
}

juce::Point<int> CaptureAudioOverlay::instructionsOrigin (int width, int height)
{
    // 185 is half of the 370-pixel title. An 800 x 600 overlay gives (215, 225); at a width of
    // 300, 150 - 185 is negative and x becomes 0.
    return { juce::jmax (width / 2 - 185, 0), juce::jmax (height / 2 - 75, 0) };
}

juce::Rectangle<int> CaptureAudioOverlay::progressBarBounds (int width)
{
    return { width / 2 - 100, 50, 200, 20 };
}

void CaptureAudioOverlay::playingChanged (bool isPlaying)
{
    if (! isVisible())
        return;

    // Only ever set here, never cleared: a stop leaves it as it was, and a start while not armed
    // does not count.
    if (isPlaying)
        playingSeen = armed || playingSeen;

    if (armed && playingSeen)
        showProgressBar (true);

    repaint();
}

void CaptureAudioOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 178));

    const auto area = getLocalBounds();

    switch (getState())
    {
        case State::inProgress:
            drawHeadline (g, area, "** Audio Capture In Progress **", "\n\nPress 'Stop Capture' when finished.");
            return;
        case State::ready:
            drawHeadline (g, area, "Ready to Capture Audio", "\n\nStart DAW Playback to begin. ");
            return;
        case State::instructions:
            break;
    }

    g.setColour (findColour (ZanticLookAndFeel::toolbarTextColourId, true));
    const auto origin = instructionsOrigin (getWidth(), getHeight());
    g.setFont (boldFont (24.0f));
    g.drawText ("To Capture Audio and convert to Midi:", origin.x, origin.y, 370, 40, juce::Justification::centredLeft, false);

    const auto steps = boldFont (20.0f);
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (6.0f);
    text.append ("1. Position DAW's playhead to start of audio\n2. Press 'Capture Audio' button\n3. Start DAW Playback\n"
                 "4. Press 'Capture Audio' at end of audio",
                 steps, findColour (ZanticLookAndFeel::toolbarTextColourId, true));

    // The layout's first line sits its ascent below the top: place that baseline at y + 58.
    const auto top = (float) origin.y + 58.0f - steps.getAscent();
    text.draw (g, { (float) origin.x + 10.0f, top, 350.0f, (float) getHeight() - top });
}

void CaptureAudioOverlay::resized()
{
    // A bar that is not shown needs no bounds yet, as showProgressBar() sets them when it adds the
    // bar.
    if (isProgressBarShown())
        progressBar.setBounds (progressBarBounds (getWidth()));
}
