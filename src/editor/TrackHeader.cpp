/*
 * Draws a lane's name panel and opens its context menu on a right-click. The owner fills the menu
 * through one callback and gets the chosen id through another, which runs later because the menu
 * is asynchronous.
 */
#include "editor/TrackHeader.h"

#include "lookandfeel/ZanticLookAndFeel.h"

TrackHeader::TrackHeader (const juce::String& name, juce::Component* target)
    : menuTarget (target)
{
    setName (name);
    label.setName (name);
    label.setText (name, juce::dontSendNotification);
    label.setFont (juce::FontOptions (16.0f).withStyle ("Regular"));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false);
    // Lets clicks on the text fall through to the header, whose mouseDown() opens the menu.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

TrackHeader::~TrackHeader() = default;

void TrackHeader::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isRightButtonDown() || menuTarget == nullptr || ! menuTarget->isEnabled()
        || onFillContextMenu == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    onFillContextMenu (menu);

    // Must be read before the menu opens, since the menu itself becomes modal.
    auto* modalBefore = juce::Component::getCurrentlyModalComponent();
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [safeThis = juce::Component::SafePointer<TrackHeader> (this)] (int result)
                        {
                            // The header may be deleted while the menu is open, so the pointer is
                            // tested before the callback is.
                            if (safeThis != nullptr && safeThis->onContextMenuResult != nullptr)
                                safeThis->onContextMenuResult (result);
                        });
    contextMenu.remember (modalBefore);
}

void TrackHeader::resized()
{
    // The limit keeps the label's width from going below 0 in a header narrower than 5 pixels.
    const auto inset = juce::jmin (getWidth(), 5);
    label.setBounds (inset, 0, getWidth() - inset, getHeight());

    // Placed only if visible at this moment: a button shown later needs another resized().
    if (menuButton.isVisible())
        menuButton.setTopLeftPosition (getWidth() - menuButton.getWidth() - 2, 1);
}

void TrackHeader::paint (juce::Graphics& g)
{
    const auto top = findColour (ZanticLookAndFeel::raisedPanelColourId);
    const auto h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, top.darker (0.3f), h));
    g.fillAll();

    g.setColour (findColour (ZanticLookAndFeel::outlineColourId).withAlpha (0.65f));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
}
