/*
 * Builds the plug-in window around one of two views and keeps its size in the UI state tree. The
 * constructor asks for the ARA editor view first: with a document controller the window shows that
 * document, otherwise it shows the processor's non-ARA state. Whichever object supplies the
 * content also registers the editor, and the destructor unregisters from the same one. Key presses
 * are split between undo and redo, keys the view keeps, and keys offered to the host.
 */
#include "core/ZanticEditor.h"
#include "ara/AraDocumentView.h"
#include "core/NonAraGlobalState.h"
#include "ara/ZanticDocumentController.h"
#include "core/ZanticPluginProcessor.h"
#include "editor/ZanticNonAraEditorView.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>

const juce::Identifier ZanticEditor::editorWidth { "editorWidth" };
const juce::Identifier ZanticEditor::editorHeight { "editorHeight" };

namespace
{
// Compares by area, and the first display wins a tie. With no displays the result is empty, which
// sizeFromUiState() takes as no screen limit.
juce::Rectangle<int> largestDisplayArea()
{
    juce::Rectangle<int> largest;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.userArea.getWidth() * display.userArea.getHeight() > largest.getWidth() * largest.getHeight())
            largest = display.userArea;

    return largest;
}
} // namespace

ZanticEditor::ZanticEditor (ZanticPluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      juce::AudioProcessorEditorARAExtension (&p),
      processor (p),
      lookAndFeel (GetSharedLookAndFeel()),
      uiTree (p.getUiState())
{
    auto* araView = getARAEditorView();
    documentController = araView != nullptr ? ZanticDocumentController::getSpecialisedDocumentController<ZanticDocumentController> (araView->getDocumentController())
                                            : nullptr;

    if (documentController != nullptr)
    {
        documentView = std::make_unique<AraDocumentView> (*documentController, *araView, this);
        view = makeAraEditorView();
    }

    GlobalState* registry = documentController;

    // An editor view of the document shows the document or nothing: never a state of its own.
    if (documentController == nullptr)
    {
        // Must come before the fetch below, which hands out the state that the view and the
        // registration rely on.
        processor.ensureNonAraGlobalState();
        nonAraState = processor.getNonAraGlobalState();
        jassert (nonAraState != nullptr);

        const ZanticEditorViewBase::Services services { uiTree, processor.getPlayHeadState(), nonAraState->pitchModel,
                                                        nonAraState->keyboardState, nonAraState->settings, *lookAndFeel,
                                                        nonAraState, &processor };
        view = std::make_unique<ZanticNonAraEditorView> (services, *nonAraState);
        registry = nonAraState;
    }

    if (registry != nullptr)
        registry->registerEditor (this);

    addAndMakeVisible (tooltipWindow);

    if (view != nullptr)
    {
        view->restoreState();
        addAndMakeVisible (*view);
    }

    setWantsKeyboardFocus (true);
    // The second argument adds a resize corner inside the window, here for the two Audio Unit
    // wrappers only.
    setResizable (true, processor.wrapperType == juce::AudioProcessor::wrapperType_AudioUnit
                           || processor.wrapperType == juce::AudioProcessor::wrapperType_AudioUnitv3);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // Sizing comes last because setSize() calls resized(), which can lay out the view only once it
    // exists.
    const auto size = sizeFromUiState (uiTree, largestDisplayArea());
    setSize (size.getWidth(), size.getHeight());
}

ZanticEditor::~ZanticEditor()
{
    // Runs while the view is still alive, since it also saves the view's own state.
    saveEditorSize();

    if (documentController != nullptr)
        documentController->unregisterEditor (this);
    else if (nonAraState != nullptr)
        nonAraState->unregisterEditor (this);

    // An editor that is no longer the processor's current one leaves the display time alone.
    if (processor.getEditor() == this)
        processor.getPlayHeadState().InvalidateDisplayTime();

    processor.editorClosing (this);

    removeChildComponent (&tooltipWindow);
    // The reverse of construction: the view goes before the document view that was made ahead of
    // it.
    view.reset();
    documentView.reset();
}

DocumentViewInterface* ZanticEditor::getDocumentView() const noexcept
{
    return documentView.get();
}

juce::Rectangle<int> ZanticEditor::sizeFromUiState (const juce::ValueTree& ui, juce::Rectangle<int> displayArea)
{
    // A stored size below the resize limits is the user's and is kept; only sizes no window
    // could take are mended, and none may be larger than the screen.
    auto readDimension = [&ui] (const juce::Identifier& key, int fallback, int low, int high)
    {
        const auto& value = ui.getProperty (key);
        auto number = value.isVoid() ? (double) fallback : (double) value;

        if (! std::isfinite (number))
            number = fallback;

        // Zero, negatives and text that isn't a number (which converts to 0) become the minimum,
        // not the default; a stored 1 or more passes.
        if (number < 1.0)
            number = low;

        // Capped as a double before the cast, so a huge stored value can't overflow int: 1e12 with
        // a limit of 1920 gives 1920. The cap also applies to the fallback and the minimum.
        return (int) juce::jmin ((double) high, number);
    };

    const auto widthLimit = displayArea.isEmpty() ? maxWidth : juce::jmin (maxWidth, displayArea.getWidth());
    const auto heightLimit = displayArea.isEmpty() ? maxHeight : juce::jmin (maxHeight, displayArea.getHeight());

    return { readDimension (editorWidth, defaultWidth, minWidth, widthLimit),
             readDimension (editorHeight, defaultHeight, minHeight, heightLimit) };
}

void ZanticEditor::saveEditorSize()
{
    // The null undo manager keeps window sizes out of the undo history.
    uiTree.setProperty (editorWidth, getWidth(), nullptr);
    uiTree.setProperty (editorHeight, getHeight(), nullptr);

    if (view != nullptr)
        view->saveState();
}

void ZanticEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    if (getARAEditorView() == nullptr)
    {
        g.setColour (juce::Colours::white);
        g.setFont (15.0f);
        g.drawFittedText (TRANS ("ARA host isn't detected. This plugin only supports ARA mode"), getLocalBounds(),
                          juce::Justification::centred, 1);
    }
}

void ZanticEditor::paintOverChildren (juce::Graphics&)
{
    // Runs after the children have painted, so the first pass measures up to a fully drawn editor;
    // a negative value means not measured yet.
    if (openingMilliseconds < 0.0)
        openingMilliseconds = juce::Time::getMillisecondCounterHiRes() - constructionStartMs;
}

void ZanticEditor::resized()
{
    if (view != nullptr)
        view->setBounds (getLocalBounds());
}

// True for keys that must not reach the host: Tab, command-Z with or without shift, and whatever
// the view claims.
bool ZanticEditor::keepsKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if (code == juce::KeyPress::tabKey || ((code == 'Z' || code == 'z') && mods.isCommandDown()))
        return true;

    return view != nullptr && view->keepsKey (key);
}

bool ZanticEditor::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if ((code == 'Z' || code == 'z') && mods.isCommandDown() && view != nullptr)
    {
        const auto id = mods.isShiftDown() ? juce::StandardApplicationCommandIDs::redo : juce::StandardApplicationCommandIDs::undo;
        // Invoked asynchronously, so the key press returns before the command runs.
        view->getCommandManager().invoke (juce::ApplicationCommandTarget::InvocationInfo (id), true);
        return true;
    }

    // A kept key returns false without being offered to the host. That includes command-Z when
    // there is no view, as the branch above is then skipped.
    return ! keepsKey (key) && keysToHost.handOn (key);
}
