/*
 * Answers JUCE's command system for the editor view: which commands exist, how each looks now and
 * what happens when one is invoked. For status and action alike the note editor is asked first,
 * and a command it claims skips the switches here. Enabled states are worked out from the editing
 * track, the note selection and the undo manager at each query, with nothing cached. The key test
 * goes through the same registrations to decide whether a keystroke belongs to the editor. A new
 * command handled here needs its id in getAllCommands and a case in both switches.
 */
#include "editor/ZanticEditorViewBase.h"

#include "core/ProcessWideObjects.h"
#include "core/ZanticPluginProcessor.h"
#include "lookandfeel/ZanticSettingsDialog.h"
#include "noteeditor/NoteLayer.h"
#include "noteeditor/NoteRowEditor.h"

namespace
{
namespace Std = juce::StandardApplicationCommandIDs;

// Published here on the note editor's behalf: the switches below name none of these, so they get
// their info and action only while a note editor exists and claims them through HandlesCommand.
constexpr juce::CommandID noteEditorCommands[] = { 0x302212, 0x302208, 0x302211, 0x302200, 0x302201, 0x302202,
                                                   0x302205, 0x302224, 0x302206, 0x302207, 0x302216, 0x302217,
                                                   0x302213, 0x302214, 0x302215, 0x302225, 0x302226 };

constexpr auto ctrl = juce::ModifierKeys::commandModifier;
} // namespace

juce::ApplicationCommandTarget* ZanticEditorViewBase::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void ZanticEditorViewBase::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    // JUCE offers a command to this view only if its id is in this list, so a case in the switches
    // without an entry here is not reached through the manager.
    ids.addArray ({ analyzeCommand, aboutCommand, settingsCommand, documentationCommand, websiteCommand, toggleLoopCommand,
                    followSelectionCommand, scrollLeftCommand, scrollRightCommand, zoomInCommand, zoomOutCommand });

    for (auto id : noteEditorCommands)
        ids.add (id);

    ids.addArray ({ Std::undo, Std::redo, Std::cut, Std::copy, Std::paste, Std::del, Std::selectAll });
}

// Tells whether the editor takes a key, from the note layer's own keys, the default keys of the
// registered commands and the current mappings. The enabled flag is not looked at: with Paste
// disabled, Ctrl+V is still in the defaults that getCommandInfo adds, so the answer is true.
bool ZanticEditorViewBase::keepsKey (const juce::KeyPress& key)
{
    if (NoteLayer::IsOwnKey (key))
        return true;

    const auto* mappings = commandManager.getKeyMappings();

    for (int i = 0; i < commandManager.getNumCommands(); ++i)
    {
        const auto* registered = commandManager.getCommandForIndex (i);

        if (registered == nullptr)
            continue;

        // Also the keys its target gives now: a command registered before its target existed
        // was given none then.
        juce::ApplicationCommandInfo now (registered->commandID);
        commandManager.getTargetForCommand (registered->commandID, now);

        if (registered->defaultKeypresses.contains (key) || now.defaultKeypresses.contains (key)
            || (mappings != nullptr && mappings->containsMapping (registered->commandID, key)))
            return true;
    }

    return false;
}

void ZanticEditorViewBase::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    auto* noteEditor = getNoteEditor();

    // perform makes the same test, so a command's status and its action come from the same place.
    // A standard id such as copy can be claimed this way too, and its case below then goes unused.
    if (noteEditor != nullptr && noteEditor->HandlesCommand (id))
    {
        noteEditor->GetCommandInfo (id, info);
        return;
    }

    // A track key is enough for analysis, scrolling and zooming; the editing commands ask
    // hasEditingTrack() as well, and cut, copy and delete also need a selection.
    const auto trackNamed = editingTrack.isNotEmpty();
    const auto selectionReady = hasEditingTrack() && noteEditor != nullptr && noteEditor->HasNoteSelection();
    const auto set = [&info] (const juce::String& name, const juce::String& description, const char* category, bool enabled)
    {
        // setInfo overwrites the flags with 0, so the enabled and ticked flags have to follow it,
        // and a case that wants a tick sets it after calling set.
        info.setInfo (name, description, TRANS (category), 0);
        info.setActive (enabled);
        info.setTicked (false);
    };

    switch (id)
    {
        case analyzeCommand:
            set (TRANS ("Analyze"), TRANS ("Re-analyze audio to determine midi notes"), "Analyzers", trackNamed);
            break;
        case aboutCommand:
            set (TRANS ("About ") + "Zantic Drums", {}, "General", true);
            break;
        case settingsCommand:
            set (TRANS ("Settings..."), TRANS ("Show the settings dialog"), "General", canShowSettings());
            info.addDefaultKeypress ('s', ctrl | juce::ModifierKeys::shiftModifier);
            break;
        case documentationCommand:
            set (TRANS ("Documentation"), {}, "General", true);
            break;
        case websiteCommand:
            set (TRANS ("Goto website"), {}, "General", true);
            break;
        case toggleLoopCommand:
            set (TRANS ("Toggle Loop"), TRANS ("Toggle looping audio over the selected time"), "Looping", true);
            info.addDefaultKeypress ('l', juce::ModifierKeys::noModifiers);
            break;
        case followSelectionCommand:
            set (TRANS ("Selection"), TRANS ("Make the current editing track follow selection in DAW"), "General", true);
            info.setTicked (followDawSelection);
            break;
        case scrollLeftCommand:
            set (TRANS ("Scroll left"), TRANS ("Scroll song to the left"), "View", trackNamed);
            info.addDefaultKeypress (juce::KeyPress::leftKey, juce::ModifierKeys::noModifiers);
            break;
        case scrollRightCommand:
            set (TRANS ("Scroll right"), TRANS ("scroll song to the right"), "View", trackNamed);
            info.addDefaultKeypress (juce::KeyPress::rightKey, juce::ModifierKeys::noModifiers);
            break;
        case zoomInCommand:
            set (TRANS ("Zoom in"), TRANS ("Zoom in on the song"), "View", trackNamed);
            info.addDefaultKeypress (juce::KeyPress::upKey, juce::ModifierKeys::noModifiers);
            break;
        case zoomOutCommand:
            set (TRANS ("Zoom out"), TRANS ("Zoom out on the song"), "View", trackNamed);
            info.addDefaultKeypress (juce::KeyPress::downKey, juce::ModifierKeys::noModifiers);
            break;
        case Std::undo:
            // The step's description is read at query time: with a description of Move the entry
            // reads Undo Move, with none just Undo.
            set (TRANS ("Undo ") + undoManager.getUndoDescription(), TRANS ("Undo"), "Editing", hasEditingTrack() && undoManager.canUndo());
            info.addDefaultKeypress ('z', ctrl);
            break;
        case Std::redo:
            set (TRANS ("Redo ") + undoManager.getRedoDescription(), TRANS ("Redo"), "Editing", hasEditingTrack() && undoManager.canRedo());
            info.addDefaultKeypress ('z', ctrl | juce::ModifierKeys::shiftModifier);
            break;
        case Std::cut:
            set (TRANS ("Cut"), {}, "Editing", selectionReady);
            info.addDefaultKeypress ('x', ctrl);
            break;
        case Std::copy:
            set (TRANS ("Copy"), {}, "Editing", selectionReady);
            info.addDefaultKeypress ('c', ctrl);
            break;
        case Std::paste:
            set (TRANS ("Paste"), {}, "Editing", false);
            info.addDefaultKeypress ('v', ctrl);
            break;
        case Std::del:
            set (TRANS ("Delete"), {}, "Editing", selectionReady);
            break;
        case Std::selectAll:
            set (TRANS ("Select All"), {}, "Editing",
                 hasEditingTrack() && noteEditor != nullptr && noteEditor->GetActiveNoteLayerKey().isNotEmpty());
            info.addDefaultKeypress ('a', ctrl);
            break;
        default:
            break;
    }
}

bool ZanticEditorViewBase::perform (const InvocationInfo& invocation)
{
    const auto id = invocation.commandID;
    auto* noteEditor = getNoteEditor();

    if (noteEditor != nullptr && noteEditor->HandlesCommand (id))
        return noteEditor->PerformCommand (invocation);

    switch (id)
    {
        case analyzeCommand:        analyzeSelectedTrack(); return true;
        case aboutCommand:          showAboutWindow(); return true;
        case documentationCommand:  if (openUrl) openUrl (documentationUrl); return true;
        case websiteCommand:        if (openUrl) openUrl (productPageUrl); return true;
        case toggleLoopCommand:     playHead.SetLooping (! playHead.IsLooping()); return true;
        case followSelectionCommand: setFollowDawSelection (! followDawSelection, true); return true;
        case scrollLeftCommand:     viewModel.ScrollLeft(); return true;
        case scrollRightCommand:    viewModel.ScrollRight(); return true;
        case zoomInCommand:         viewModel.ZoomIn(); return true;
        case zoomOutCommand:        viewModel.ZoomOut(); return true;

        case settingsCommand:
            // Checked again at the moment of the call: no dialog opens over one that is already
            // modal, and a state that changed since the last status query is respected.
            if (juce::Component::getCurrentlyModalComponent() == nullptr && canShowSettings())
                showSettings();

            return true;

        case Std::undo:
        case Std::redo:
            // Goes through the note editor and not straight to the undo manager, so without a note
            // editor nothing is undone.
            if (noteEditor != nullptr)
                noteEditor->PerformUndoRedo (id == Std::undo);

            return true;

        case Std::cut:
        case Std::copy:
        case Std::paste:
        case Std::del:
            // Reached only when the note editor does not claim the id: the command is taken and
            // nothing changes.
            return true;

        case Std::selectAll:
            return noteEditor != nullptr && noteEditor->SelectAllNotes();

        default:
            return false;
    }
}

void ZanticEditorViewBase::showSettings()
{
    // The move prompt is dismissed when this view goes, so the processor outlives every answer;
    // without the view, nothing is moved that might be recording.
    ZanticSettingsDialog (&appSettings).showSettings (this, ! isAra, lookAndFeel,
                                                      [safeThis = juce::Component::SafePointer<ZanticEditorViewBase> (this)] (const juce::File& f)
                                                      {
                                                          // The answer true holds the file back. The weak
                                                          // pointer turns null when the view is deleted, so
                                                          // the callback can run after that without touching a
                                                          // dead object; a view with no processor answers
                                                          // false, and otherwise only the file now being
                                                          // captured is held back.
                                                          if (safeThis == nullptr)
                                                              return true;

                                                          auto* p = safeThis->processor;
                                                          return p != nullptr && p->getCaptureFileBeingWritten() == f;
                                                      });
}
