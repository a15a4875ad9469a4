#pragma once

#include "noteeditor/NoteRowEditor.h"
#include "noteeditor/NoteRowHeader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AppSettings;
class PitchModel;
class PlayHeadState;
class SongDataModel;
class ViewModel;

/** The note editor and its header as a workspace owns them. The header goes first: its lane
    column talks to the editor until it is deleted. */
struct NoteRow
{
    std::unique_ptr<NoteRowEditor> editor;
    std::unique_ptr<NoteRowHeader> header;
};

/** Everything a note row is built over; all must outlive the row. */
struct NoteRowServices
{
    PlayHeadState& playHead;
    PitchModel& pitchModel;
    ViewModel& viewModel;
    SongDataModel& songModel;
    AppSettings& settings;
    juce::ApplicationCommandManager& commandManager;
    juce::UndoManager& undoManager;
    juce::MidiKeyboardState& keyboardState;
    bool isAra = false;
};

/** Makes a workspace's note row; tests pass their own to watch the calls. */
using NoteRowFactory = std::function<NoteRow (const NoteRowServices&)>;

/** The real note editor with its drum-lane header. */
NoteRow makeNoteEditorRow (const NoteRowServices&);
