#pragma once

#include "model/DocumentViewInterface.h"
#include <juce_audio_processors/juce_audio_processors.h>

class ZanticDocumentController;
class ZanticEditor;

/** The host's document as the editor view the host bound to one instance shows it: the
    DocumentViewInterface of the ARA editor, over the document controller and that view.

    Made by the editor window of an instance bound as an editor view, and owned by it; the
    controller, the view and the window outlive it. Without a window (tests of the document
    alone) it tells no editor, processor or transport what its view edits. Message thread.
*/
class AraDocumentView  : public DocumentViewInterface,
                         private juce::ARADocumentListener,
                         private juce::ARAEditorView::Listener
{
public:
    AraDocumentView (ZanticDocumentController& controller, juce::ARAEditorView& editorView, ZanticEditor* editor = nullptr);
    ~AraDocumentView() override;

    ZanticDocumentController& getDocumentController() const noexcept   { return controller; }
    juce::ARAEditorView& getEditorView() const noexcept          { return editorView; }

    std::vector<RegionSequenceInterface*> getRegionSequences() const override;
    std::vector<MusicalContextInterface*> getMusicalContexts() const override;
    bool isHostEditing() const override;
    Selection getSelection() const override;
    std::vector<RegionSequenceInterface*> getHiddenRegionSequences() const override;

    juce::String getTrackIdentity (RegionSequenceInterface&) const override;
    RegionSequenceInterface* findRegionSequenceByTrackIdentity (const juce::String& trackIdentity) const override;
    juce::String makeClipKey (PlaybackRegionInterface&) override;
    PlaybackRegionInterface* findPlaybackRegionForClipKey (const juce::String& clipKey, const juce::String& trackName,
                                                           bool positionalOnly) override;
    juce::String chooseFirstFreeTrack() override;
    bool isTrackOpenInEditor (const juce::String& trackKey) const override;
    bool isActiveEditor() const override;
    void setEditedTrack (const juce::String& trackKey, RegionSequenceInterface* sequence) override;
    void setTransportMusicalContext (MusicalContextInterface*) override;
    void setAuditionTrack (const juce::String& trackKey) override;
    void notifyNoteContentChanged (const juce::String& resultKey) override;

private:
    ZanticDocumentController& controller;
    juce::ARAEditorView& editorView;
    ZanticEditor* editor;   // not owned; null without a window

    Selection toSelection (const juce::ARAViewSelection&) const;

    void willBeginEditing (juce::ARADocument*) override;
    void didEndEditing (juce::ARADocument*) override;
    void didAddMusicalContextToDocument (juce::ARADocument*, juce::ARAMusicalContext*) override;
    void didAddRegionSequenceToDocument (juce::ARADocument*, juce::ARARegionSequence*) override;
    void willRemoveRegionSequenceFromDocument (juce::ARADocument*, juce::ARARegionSequence*) override;
    void didReorderRegionSequencesInDocument (juce::ARADocument*) override;
    void onNewSelection (const juce::ARAViewSelection&) override;
    void onHideRegionSequences (const std::vector<juce::ARARegionSequence*>&) override;

    JUCE_DECLARE_NON_COPYABLE (AraDocumentView)
};
