#pragma once

#include "model/DocumentViewInterface.h"
#include "platform/ara/ARADocument.h"
#include "platform/ara/ARAPlugInInstanceRoles.h"

class ZanticDocumentController;

/** The host's document as the editor view the host bound to one instance shows it: the
    DocumentViewInterface of the ARA editor, over the document controller and that view.

    Made by the editor window of an instance bound as an editor view, and owned by it; both the
    controller and the view outlive it. Message thread.
*/
class AraDocumentView  : public DocumentViewInterface,
                         private zantic::ara::ARADocumentListener,
                         private zantic::ara::ARAEditorView::Listener
{
public:
    AraDocumentView (ZanticDocumentController& controller, zantic::ara::ARAEditorView& editorView);
    ~AraDocumentView() override;

    ZanticDocumentController& getDocumentController() const noexcept   { return controller; }
    zantic::ara::ARAEditorView& getEditorView() const noexcept          { return editorView; }

    std::vector<RegionSequenceInterface*> getRegionSequences() const override;
    std::vector<MusicalContextInterface*> getMusicalContexts() const override;
    bool isHostEditing() const override;
    Selection getSelection() const override;
    std::vector<RegionSequenceInterface*> getHiddenRegionSequences() const override;

private:
    ZanticDocumentController& controller;
    zantic::ara::ARAEditorView& editorView;

    Selection toSelection (const zantic::ara::ARAViewSelection&) const;

    void willBeginEditing (zantic::ara::ARADocument*) override;
    void didEndEditing (zantic::ara::ARADocument*) override;
    void didAddRegionSequenceToDocument (zantic::ara::ARADocument*, zantic::ara::ARARegionSequence*) override;
    void willRemoveRegionSequenceFromDocument (zantic::ara::ARADocument*, zantic::ara::ARARegionSequence*) override;
    void didReorderRegionSequencesInDocument (zantic::ara::ARADocument*) override;
    void onNewSelection (const zantic::ara::ARAViewSelection&) override;
    void onHideRegionSequences (const std::vector<zantic::ara::ARARegionSequence*>&) override;

    JUCE_DECLARE_NON_COPYABLE (AraDocumentView)
};
