#include "core/ZanticEditor.h"
#include "core/AraDocumentView.h"
#include "core/ZanticDocumentController.h"
#include "core/ZanticPluginProcessor.h"
#include "platform/FontOptions.h"

#include <cmath>

const juce::Identifier ZanticEditor::editorWidth { "editorWidth" };
const juce::Identifier ZanticEditor::editorHeight { "editorHeight" };

namespace
{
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
      zantic::ara::AudioProcessorEditorARAExtension (&p),
      processor (p)
{
    auto* view = getARAEditorView();
    documentController = view != nullptr ? ZanticDocumentController::getSpecialisedDocumentController<ZanticDocumentController> (view->getDocumentController())
                                         : nullptr;

    // The ARA editor view (ZanticAraEditorView) is shown over this document view.
    if (documentController != nullptr)
    {
        documentView = std::make_unique<AraDocumentView> (*documentController, *view, this);
        documentController->registerEditor (this);
    }
    else
    {
        processor.ensureNonAraGlobalState();
    }

    setWantsKeyboardFocus (true);
    setResizable (true, false);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    const auto size = sizeFromUiState (processor.getUiState(), largestDisplayArea());
    setSize (size.getWidth(), size.getHeight());
}

ZanticEditor::~ZanticEditor()
{
    saveEditorSize();

    if (documentController != nullptr)
        documentController->unregisterEditor (this);

    documentView.reset();
    processor.editorClosing (this);
}

DocumentViewInterface* ZanticEditor::getDocumentView() const noexcept
{
    return documentView.get();
}

juce::Rectangle<int> ZanticEditor::sizeFromUiState (const juce::ValueTree& ui, juce::Rectangle<int> displayArea)
{
    auto readDimension = [&ui] (const juce::Identifier& key, int fallback, int low, int high)
    {
        const auto& value = ui.getProperty (key);
        auto number = value.isVoid() ? (double) fallback : (double) value;

        if (! std::isfinite (number))
            number = fallback;

        return (int) juce::jlimit ((double) low, (double) high, number);
    };

    const auto widthLimit = displayArea.isEmpty() ? maxWidth : juce::jlimit (minWidth, maxWidth, displayArea.getWidth());
    const auto heightLimit = displayArea.isEmpty() ? maxHeight : juce::jlimit (minHeight, maxHeight, displayArea.getHeight());

    return { readDimension (editorWidth, defaultWidth, minWidth, widthLimit),
             readDimension (editorHeight, defaultHeight, minHeight, heightLimit) };
}

void ZanticEditor::saveEditorSize()
{
    auto ui = processor.getUiState();
    ui.setProperty (editorWidth, getWidth(), nullptr);
    ui.setProperty (editorHeight, getHeight(), nullptr);
}

void ZanticEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e2127));
    g.setColour (juce::Colour (0xffe8a33d));
    g.setFont (zantic::FontOptions (28.0f, juce::Font::bold));
    g.drawText (processor.getName(), getLocalBounds().removeFromTop (80), juce::Justification::centred);
}

void ZanticEditor::resized() {}
