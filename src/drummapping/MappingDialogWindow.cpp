/*
 * Builds the window around a mapping editor panel and shows it from its constructor. The title-bar
 * button and Escape both ask the panel to close, and the panel's onClose then hides the window
 * instead of deleting it. ShowMappingDialog relies on that: a hidden window in the holder counts
 * as closed and is replaced.
 */
#include "drummapping/MappingDialogWindow.h"

namespace DrumMidi
{
MappingDialogWindow::MappingDialogWindow (MappingStore& store, SelectionSettings selection, juce::Component& owner)
    : juce::DialogWindow ("Drum Mapping", owner.findColour (juce::ResizableWindow::backgroundColourId), true, true, 1.0f)
{
    setLookAndFeel (&owner.getLookAndFeel());
    setUsingNativeTitleBar (true);

    auto panel = std::make_unique<MappingEditorComponent> (store, std::move (selection));
    editor = panel.get();
    // The window owns the panel from here on and takes its size from it; editor is a plain
    // pointer, valid only as long as that content is.
    setContentOwned (panel.release(), true);

    const juce::Component::SafePointer<MappingDialogWindow> safeThis (this);
    editor->onClose = [safeThis]
    {
        if (auto* window = safeThis.getComponent())
            window->setVisible (false);
    };

    placement.place (&owner);
    setAlwaysOnTop (true);
    setVisible (true);
    toFront (true);
}

MappingDialogWindow::~MappingDialogWindow()
{
    setLookAndFeel (nullptr);
}

void MappingDialogWindow::closeButtonPressed()
{
    editor->RequestClose();
}

bool MappingDialogWindow::escapeKeyPressed()
{
    // JUCE's own hides the window at once, past the discard question.
    closeButtonPressed();
    return true;
}

std::unique_ptr<MappingDialogWindow> CreateMappingDialog (MappingStore& store, SelectionSettings selection, juce::Component& owner)
{
    return std::make_unique<MappingDialogWindow> (store, std::move (selection), owner);
}

void ShowMappingDialog (std::unique_ptr<juce::Component>& holder, MappingStore& store, SelectionSettings selection,
                        juce::Component& owner)
{
    if (holder != nullptr && holder->isVisible())
    {
        holder->toFront (true);
        return;
    }

    holder = CreateMappingDialog (store, std::move (selection), owner);
}
} // namespace DrumMidi
