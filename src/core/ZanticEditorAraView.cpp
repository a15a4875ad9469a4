/*
 * Builds the view for an editor bound to an ARA document, from parts owned by the document
 * controller, the processor and the editor itself.
 */
#include "core/ZanticEditor.h"

#include "analysis/WaveformCache.h"
#include "ara/AraDocumentView.h"
#include "ara/ZanticDocumentController.h"
#include "core/ZanticPluginProcessor.h"
#include "editor/ZanticAraEditorView.h"
#include "lookandfeel/ZanticLookAndFeel.h"

std::unique_ptr<ZanticEditorViewBase> ZanticEditor::makeAraEditorView()
{
    auto* song = documentController != nullptr ? documentController->getSongModel() : nullptr;

    // A non-null song already implies a non-null controller, so reading waveformCache here is
    // sound; the song test must stay first.
    if (song == nullptr || documentView == nullptr || documentController->waveformCache == nullptr)
        return {};

    // The last value is false under AAX and true in every other wrapper.
    const ZanticEditorViewBase::Services services { uiTree, processor.getPlayHeadState(), documentController->pitchModel,
                                                    documentController->keyboardState, documentController->settings, *lookAndFeel,
                                                    documentController, &processor,
                                                    processor.wrapperType != juce::AudioProcessor::wrapperType_AAX };
    return std::make_unique<ZanticAraEditorView> (services, *documentView, *song, *documentController->waveformCache);
}
