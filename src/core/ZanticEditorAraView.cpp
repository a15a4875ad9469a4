#include "core/ZanticEditor.h"

#include "editor/ZanticEditorViewBase.h"

// The ARA editor view is made here once it exists; until then an ARA editor view shows no view.
std::unique_ptr<ZanticEditorViewBase> ZanticEditor::makeAraEditorView()
{
    return {};
}
