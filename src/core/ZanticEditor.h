#pragma once

#include "platform/ara/AudioProcessorARAExtension.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class AraDocumentView;
class DocumentViewInterface;
class GlobalState;
class ZanticDocumentController;
class ZanticPluginProcessor;

/** The plug-in's editor window. It takes its size from the processor's "ui" tree and writes it
    back there.

    In an instance the host bound as an ARA editor view it belongs to the document: it registers
    with the document controller's global state for its life, and the view it shows reads the
    document through getDocumentView(). Otherwise it works on the instance's own non-ARA state,
    which it makes when missing. Message thread only; owned by the host.
*/
class ZanticEditor  : public juce::AudioProcessorEditor,
                      public zantic::ara::AudioProcessorEditorARAExtension
{
public:
    explicit ZanticEditor (ZanticPluginProcessor&);
    ~ZanticEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Writes "editorWidth" and "editorHeight" into the processor's "ui" tree. */
    void saveEditorSize();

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
    ZanticPluginProcessor& processor;
    ZanticDocumentController* documentController = nullptr;   // not owned; outlives the editor
    std::unique_ptr<AraDocumentView> documentView;
    juce::String editingTrackKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticEditor)
};
