/*
 * Lays out the wrapped content above a band of buttons and funnels clicks and keys into close().
 * There onClose may refuse; otherwise the enclosing dialog window, if there is one, leaves its
 * modal state with 1 for Ok or 0 for Cancel. Once a close has gone through, later ones are
 * ignored.
 */
#include "lookandfeel/DialogPanelWithOkClose.h"

namespace
{
constexpr int buttonBand = 50;
} // namespace

DialogPanelWithOkClose::DialogPanelWithOkClose (std::unique_ptr<juce::Component> c, int b, juce::Colour bg)
    : content (std::move (c)), background (bg), border (b)
{
    addAndMakeVisible (*content);

    // "OnDlg" selects the look and feel's dialog button style.
    for (auto* button : { &okButton, &cancelButton })
    {
        button->setName ("OnDlg");
        addAndMakeVisible (*button);
    }

    okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    okButton.onClick = [this] { close (true); };
    cancelButton.onClick = [this] { close (false); };

    // The content must arrive with its size set, as the panel's size derives from it: 300 x 200
    // with border 10 gives 320 x 270.
    setSize (content->getWidth() + 2 * border, content->getHeight() + 2 * border + buttonBand);
}

DialogPanelWithOkClose::~DialogPanelWithOkClose() = default;

void DialogPanelWithOkClose::close (bool ok)
{
    // A second click (or Return and the button's own shortcut) queued before the window went.
    if (closed)
        return;

    // A refusal returns before closed is set, so the user can try again.
    if (onClose && ! onClose (ok))
        return;

    closed = true;

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (ok ? 1 : 0);
}

void DialogPanelWithOkClose::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

bool DialogPanelWithOkClose::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancelButton.triggerClick();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        okButton.triggerClick();
        return true;
    }

    return false;
}

void DialogPanelWithOkClose::resized()
{
    const int W = juce::jmax (getWidth() - 2 * border, 0);
    const int H = juce::jmax (getHeight() - 2 * border, 0);
    // At 320 x 270 with border 10, H is 250 and r is 40, so the content gets 300 x 210 and the
    // buttons start at y 230.
    const int r = juce::jmin (H, buttonBand - border);

    content->setBounds (border, border, W, H - r);

    const int y = border + H - r + juce::jmin (r, 10);
    int remaining = W;

    // Right to left: Cancel takes the rightmost slot, Ok the one before it.
    for (auto* button : { &cancelButton, &okButton })
    {
        if (! button->isVisible())
            continue;

        // A slot is at most 100 wide and insets its button by 10 on each side: in that example
        // Cancel starts at x 220, Ok at 120.
        const int w = juce::jmin (remaining, 100);
        button->setBounds (border + remaining - w + 10, y, juce::jmax (w - 20, 0), 30);
        remaining -= w;
    }
}
