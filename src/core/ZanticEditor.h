#pragma once

#include "platform/EditorKeyboardFocus.h"
#include "platform/OpenedWindowFocus.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/UnusedKeysToHost.h"

#include <juce_audio_processors/juce_audio_processors.h>


#include <memory>

class AraDocumentView;
class DocumentViewInterface;
class GlobalState;
class NonAraGlobalState;
class ZanticDocumentController;
class ZanticEditorViewBase;
class ZanticLookAndFeel;
class ZanticPluginProcessor;

/** The plug-in's editor window: a frame around one editor view, chosen once as it opens. It
    takes its size from the processor's "ui" tree, lets the view restore its state from there,
    and writes both back when the host saves and when it closes.

    In an instance the host bound as an ARA editor view it belongs to the document: it registers
    with the document controller's global state for its life, and the view it shows reads the
    document through getDocumentView(). Otherwise it shows the non-ARA view over the instance's
    own non-ARA state, which it makes when missing, and registers with that state.
    Files dropped on it are refused. Message thread only; owned by the host.
*/
class ZanticEditor  : public juce::AudioProcessorEditor,
                      public juce::AudioProcessorEditorARAExtension,
                      public juce::FileDragAndDropTarget
{
public:
    explicit ZanticEditor (ZanticPluginProcessor&);
    ~ZanticEditor() override;

    void paint (juce::Graphics&) override;
    /** Notes when the first whole frame was painted. */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    /** Ctrl+Z and Ctrl+Shift+Z go to the view's undo and redo, asynchronously. Reached by the
        keys nothing in the editor used: those it does not keep go on to the host's window. */
    bool keyPressed (const juce::KeyPress&) override;
    /** Whether the key is the editor's: its own keys and the view's, and Tab, which moves the
        keyboard focus. */
    bool keepsKey (const juce::KeyPress&);

    bool isInterestedInFileDrag (const juce::StringArray&) override   { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    /** Writes "editorWidth" and "editorHeight" into the processor's "ui" tree, then the view's state. */
    void saveEditorSize();

    /** The view filling the editor; null while it is built or destroyed, and in an ARA editor
        view while this build has no ARA view. */
    ZanticEditorViewBase* getView() const noexcept   { return view.get(); }
    /** Milliseconds from the start of construction to the end of the first painted frame; -1
        until it was painted. */
    double getOpeningMilliseconds() const noexcept    { return openingMilliseconds; }

    /** The document controller whose editor view this is; null outside ARA. */
    ZanticDocumentController* getDocumentController() const noexcept   { return documentController; }
    /** The host's document as this editor's view sees it; null outside ARA. */
    DocumentViewInterface* getDocumentView() const noexcept;

    /** The key of the track this editor edits; empty while none. Set by the editor's view when
        its editing track changes; the document controller reads it to tell editors apart. */
    const juce::String& getEditingTrackKey() const noexcept   { return editingTrackKey; }
    void setEditingTrackKey (const juce::String& trackKey)    { editingTrackKey = trackKey; }

    /** A stored size, kept within the resize limits and the largest display (when one is known):
        a size saved on another machine, or a damaged one, must not open a window nobody can
        reach. Missing values give 1024 x 600. */
    static juce::Rectangle<int> sizeFromUiState (const juce::ValueTree& ui, juce::Rectangle<int> displayArea);

    static constexpr int minWidth = 300, minHeight = 233, maxWidth = 4000, maxHeight = 3000;
    static constexpr int defaultWidth = 1024, defaultHeight = 600;
    static const juce::Identifier editorWidth, editorHeight;

private:
    const double constructionStartMs = juce::Time::getMillisecondCounterHiRes();
    double openingMilliseconds = -1.0;
    ZanticPluginProcessor& processor;
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel;
    juce::ValueTree uiTree;
    ZanticDocumentController* documentController = nullptr;   // not owned; outlives the editor
    std::unique_ptr<AraDocumentView> documentView;
    std::unique_ptr<ZanticEditorViewBase> view;
    juce::TooltipWindow tooltipWindow { this };
    zantic::EditorKeyboardFocus keyboardFocus { *this };
    zantic::OpenedWindowFocus openedWindowFocus { *this };
    zantic::QueuedWindowEvents queuedWindowEvents;
    zantic::UnusedKeysToHost keysToHost { *this };
    NonAraGlobalState* nonAraState = nullptr;   // not owned; the processor's, when the non-ARA view shows
    juce::String editingTrackKey;

    /** The ARA editor view over the bound document; null while this build has none (the
        window then shows its background only). */
    std::unique_ptr<ZanticEditorViewBase> makeAraEditorView();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticEditor)
};
