/*
 * Creates the concrete editor first because the header is constructed over a reference to it, then
 * moves both into the returned row, which owns them from then on.
 */
#include "noteeditor/NoteRow.h"

#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteEditorHeader.h"

NoteRow makeNoteEditorRow (const NoteRowServices& s)
{
    auto editor = std::make_unique<NoteEditor> (s.playHead, s.pitchModel, s.viewModel, s.songModel, s.settings,
                                                s.commandManager, s.undoManager, s.keyboardState, s.isAra);
    auto header = std::make_unique<NoteEditorHeader> (*editor, s.pitchModel, s.keyboardState);

    NoteRow row;
    row.editor = std::move (editor);
    row.header = std::move (header);
    return row;
}
