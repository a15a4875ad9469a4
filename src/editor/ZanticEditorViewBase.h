#pragma once

#include "core/AppSettings.h"
#include "editor/PlayHeadState.h"
#include "editor/SnapGridSelector.h"
#include "editor/ViewModel.h"
#include "editor/ZanticToolbarComponent.h"
#include "model/PitchModel.h"
#include "noteeditor/NoteEditor.h"
#include "platform/MessageBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GlobalState;
class NoteRowEditor;
class SongDataModel;
class ZanticLookAndFeel;
class ZanticPluginProcessor;

/** What both editor views share under the editor window: the command set with its key
    mappings, the undo manager of note edits, the toolbar, the view model, the editing-track key,
    and the glue between toolbar, commands, settings and the note model.

    A subclass (the ARA view or the view for hosts without ARA) adds its workspace below the
    toolbar, then calls setupToolbar and registerCommands, and listens to the play-head state
    and the undo manager itself. Message thread only; owned by the editor window, and every
    service handed in outlives it.
*/
class ZanticEditorViewBase  : public juce::Component,
                              public juce::ApplicationCommandTarget,
                              public PlayHeadState::Listener,
                              public NoteEditor::Listener,
                              public juce::ChangeListener,
                              public AppSettings::Listener,
                              public PitchModel::Listener
{
public:
    /** Everything a view is built over. */
    struct Services
    {
        juce::ValueTree editorState;    // the processor's "ui" tree: the view's keys live here
        PlayHeadState& playHead;
        PitchModel& pitchModel;
        juce::MidiKeyboardState& keyboardState;
        AppSettings& settings;
        ZanticLookAndFeel& lookAndFeel;
        GlobalState* globalState = nullptr;            // not owned; null in tests without a document
        ZanticPluginProcessor* processor = nullptr;    // not owned; null in tests without a processor
        bool notAax = true;
    };

    ZanticEditorViewBase (const Services&, bool isAra);
    ~ZanticEditorViewBase() override;

    //==============================================================================
    /** Writes the view's keys into the editor state; nothing without an editing track. */
    virtual void saveState();
    /** Called by the editor window right after it built the view. */
    virtual void restoreState() = 0;
    virtual void setEditingTrack (const juce::String& trackKey) = 0;
    virtual void trackIdChanged (const juce::String& oldKey, const juce::String& newKey);
    /** Disabling stops an ARA host that plays and repaints; both refresh the command states. */
    virtual void setInterfaceEnabled (bool enabled);
    virtual void applyColourSettings() = 0;
    virtual void setCaptureActive (bool /*active*/) {}
    /** The note editor of the view's workspace; null while there is none. */
    virtual NoteRowEditor* getNoteEditor() = 0;
    virtual void setFollowDawSelection (bool /*on*/, bool /*applyNow*/) {}

    //==============================================================================
    const juce::String& getEditingTrack() const noexcept     { return editingTrack; }
    /** An editing track that is neither empty nor "<None>". */
    bool hasEditingTrack() const;
    bool getFollowDawSelection() const noexcept              { return followDawSelection; }
    bool isAraView() const noexcept                          { return isAra; }

    juce::ApplicationCommandManager& getCommandManager() noexcept   { return commandManager; }
    /** Whether the key is the view's: a key of any of its commands, whether or not the command
        is enabled now, or one of the note layer's own. The editor never hands it to the host. */
    bool keepsKey (const juce::KeyPress&);
    juce::UndoManager& getUndoManager() noexcept                    { return undoManager; }
    ZanticToolbarComponent& getToolbar() noexcept                   { return toolbar; }
    ViewModel& getViewModel() noexcept                              { return viewModel; }
    const SnapGridSelector::Choice& getSnapChoice() const noexcept  { return snapChoice; }
    /** The open About dialog, or null. */
    juce::DialogWindow* getAboutDialog() const noexcept             { return aboutDialog.getComponent(); }

    //==============================================================================
    /** The "Analyze" command: re-analyses the editing track, asking first when its notes were
        edited by hand. */
    void analyzeSelectedTrack();
    /** The "About" command: one dialog at most; a second call brings it to the front. */
    void showAboutWindow();
    /** The toolbar's snap choice: applied to the song model and kept in the settings. */
    void applySnapChoice (const SnapGridSelector::Choice&);

    /** Where the web commands open their pages; tests replace it so that no browser starts. */
    std::function<void (const juce::URL&)> openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    //==============================================================================
    /** "5|1/16|0.25|0": id, label, grid length (%g; 1 when snapping is off), adaptive. */
    static juce::String snapSettingsText (const SnapGridSelector::Choice&);

    static const juce::Identifier editingTrackKey, isLoopKey, loopRangeKey, visTimeKey, visNoteKey;
    /** The command ids of the view's own rows. */
    enum CommandIds : juce::CommandID
    {
        analyzeCommand = 0x302000, aboutCommand = 0x200001, settingsCommand = 0x200003, documentationCommand = 0x200007,
        websiteCommand = 0x200009, toggleLoopCommand = 0x300050, followSelectionCommand = 0x20000a,
        scrollLeftCommand = 0x300074, scrollRightCommand = 0x300075, zoomInCommand = 0x300071, zoomOutCommand = 0x300072
    };

    //==============================================================================
    // juce::Component
    void paint (juce::Graphics&) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    // PlayHeadState::Listener
    void loopingChanged (bool isLooping) override;

    // AppSettings::Listener: the theme; the subclasses extend it
    void settingsChanged() override;

    // PitchModel::Listener: edits the host must save
    void showLayerChanged (juce::String, int, bool) override                   { markHostProjectDirty(); }
    void notesEditedChanged (juce::String, bool) override                      { markHostProjectDirty(); }
    void regionNotesChanged (const juce::String&, juce::String) override       { markHostProjectDirty(); }
    void playAudioChanged (juce::String, bool) override                        { markHostProjectDirty(); }
    void playMidiChanged (juce::String, bool) override                         { markHostProjectDirty(); }
    void midiVolChanged (juce::String, float) override                         { markHostProjectDirty(); }
    void midiPanChanged (juce::String, float) override                         { markHostProjectDirty(); }
    void audioPlayVolChanged (juce::String, float) override                    { markHostProjectDirty(); }
    void audioPlayPanChanged (juce::String, float) override                    { markHostProjectDirty(); }

protected:
    /** Installs the toolbar's callbacks and shows it; called by the subclass once its workspace exists. */
    void setupToolbar();
    /** Registers the command set (the note editor's ids included), makes the view the first
        command target and listens to its key mappings; called once the workspace exists. */
    void registerCommands();
    /** The settings' "SnapSettings" as the current snap choice, selected in the toolbar; a
        value without exactly four fields changes nothing. */
    void restoreSnapChoice();
    /** "visTime" and "visNote" into the view model (or the note editor's full-view range while
        compact drum rows show). Too short a time range gives 0..10 s, an empty note range the
        note editor's whole axis. */
    void restoreVisibleRanges();
    void markHostProjectDirty();

    juce::ValueTree editorState;
    AppSettings& appSettings;
    PlayHeadState& playHead;
    ViewModel viewModel;
    SongDataModel* songModel = nullptr;              // not owned; set by the subclass
    PitchModel& pitchModel;
    juce::MidiKeyboardState& keyboardState;
    ZanticPluginProcessor* processor = nullptr;      // not owned; may be null
    GlobalState* globalState = nullptr;              // not owned; may be null
    ZanticLookAndFeel& lookAndFeel;
    const bool isAra;
    juce::String editingTrack;
    bool followDawSelection = true;
    juce::ApplicationCommandManager commandManager;
    juce::UndoManager undoManager;
    ZanticToolbarComponent toolbar;
    SnapGridSelector::Choice snapChoice;
    juce::Component::SafePointer<juce::DialogWindow> aboutDialog;
    juce::ScopedMessageBox confirmation;

private:
    bool canShowSettings() const   { return true; }
    /** Opens the settings dialog over this view; it closes unapplied if the view goes first. */
    void showSettings();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticEditorViewBase)
};
