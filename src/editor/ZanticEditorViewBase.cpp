/*
 * Connects a toolbar, a command manager, the application settings, the play head and the note
 * model into the common half of an editor view. Toolbar callbacks run into setters here, which
 * update the play head, the song model or the settings; changes coming back from listeners only
 * repaint or set button states, so the two directions do not feed each other. View state travels
 * through a ValueTree: saveState writes it as text and restoreVisibleRanges reads the ranges back.
 * The subclass has to call setupToolbar and registerCommands itself, because both rely on virtual
 * functions or members it completes.
 */
#include "editor/ZanticEditorViewBase.h"

#include "core/ZanticPluginProcessor.h"
#include "editor/AboutWindow.h"
#include "editor/EditorRangeText.h"
#include "lookandfeel/DrumTheme.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/SongDataModel.h"
#include "noteeditor/NoteRowEditor.h"
#include "noteeditor/RegenerateNotesConfirmation.h"
#include "platform/WindowPlacement.h"


// These names are the property keys in the stored editor state. Changing a string makes values
// saved under the old one unreachable.
const juce::Identifier ZanticEditorViewBase::editingTrackKey { "editingTrack" };
const juce::Identifier ZanticEditorViewBase::isLoopKey { "isLoop" };
const juce::Identifier ZanticEditorViewBase::loopRangeKey { "loopRange" };
const juce::Identifier ZanticEditorViewBase::visTimeKey { "visTime" };
const juce::Identifier ZanticEditorViewBase::visNoteKey { "visNote" };

namespace
{
constexpr double fallbackNoteAxisLength = 792.0;
} // namespace

// The toolbar's constructor receives commandManager, so the class must keep declaring
// commandManager before toolbar. The theme is applied here, before a subclass constructor builds
// its workspace.
ZanticEditorViewBase::ZanticEditorViewBase (const Services& s, bool ara)
    : editorState (s.editorState),
      appSettings (s.settings),
      playHead (s.playHead),
      viewModel (&s.playHead),
      pitchModel (s.pitchModel),
      keyboardState (s.keyboardState),
      processor (s.processor),
      globalState (s.globalState),
      lookAndFeel (s.lookAndFeel),
      isAra (ara),
      toolbar (commandManager, ara, s.notAax)
{
    lookAndFeel.applyTheme (appSettings.GetDrumTheme());
    appSettings.addListener (this);
    pitchModel.addListener (this);
}

// The note model and the settings outlive the view, so both registrations must go before the
// object does.
ZanticEditorViewBase::~ZanticEditorViewBase()
{
    pitchModel.removeListener (this);
    appSettings.removeListener (this);
    confirmation.close();

    // The dialog is modal and deletes itself after dismissal, possibly later than this view. Its
    // onClose holds a SafePointer to the view and then does nothing.
    if (auto* dialog = aboutDialog.getComponent())
        dialog->exitModalState (0);

    aboutDialog = nullptr;
    commandManager.setFirstCommandTarget (nullptr);
}

//==============================================================================
bool ZanticEditorViewBase::hasEditingTrack() const
{
    return editingTrack.isNotEmpty() && editingTrack != ZanticToolbarComponent::noTrack;
}

void ZanticEditorViewBase::saveState()
{
    // Without a track the whole save is skipped, so the values already in the tree stay as they
    // were.
    if (editingTrack.isEmpty())
        return;

    const auto loop = playHead.GetLoopRange();
    const auto visible = viewModel.GetVisibleRange();
    auto notes = viewModel.GetVisibleNoteRange();

    // When the note editor keeps a full-view range of its own, that one is saved in place of the
    // view model's current range. restoreVisibleRanges makes the same distinction on the way back.
    if (auto* editor = getNoteEditor())
        if (const auto kept = editor->GetFullViewNoteRange())
            notes = *kept;

    // ValueTree copies share their data, so these writes reach the tree handed in through
    // Services. The null undo manager keeps them out of the undo history.
    editorState.setProperty (editingTrackKey, editingTrack, nullptr);
    editorState.setProperty (isLoopKey, playHead.IsLooping(), nullptr);
    editorState.setProperty (loopRangeKey, EditorRangeText::write (loop), nullptr);
    editorState.setProperty (visTimeKey, EditorRangeText::write (visible), nullptr);
    editorState.setProperty (visNoteKey, EditorRangeText::write (notes), nullptr);
}

void ZanticEditorViewBase::trackIdChanged (const juce::String& oldKey, const juce::String& newKey)
{
    // Only the key is replaced; nothing is selected again. A rename of another track leaves the
    // view untouched.
    if (editingTrack == oldKey)
        editingTrack = newKey;
}

void ZanticEditorViewBase::setInterfaceEnabled (bool enabled)
{
    if (! enabled)
    {
        if (playHead.IsPlaying())
            playHead.RequestStopPlayback();

        repaint();
    }

    commandManager.commandStatusChanged();
}

//==============================================================================
void ZanticEditorViewBase::setupToolbar()
{
    toolbar.onSnapChoice = [this] (const SnapGridSelector::Choice& choice) { applySnapChoice (choice); };

    if (isAra)
    {
        // Initial button states are set without notification, so that building the toolbar does
        // not act like a user click. The casts yield null for an absent item, which is then
        // skipped.
        if (auto* follow = dynamic_cast<juce::Button*> (toolbar.getItemWithId (ZanticToolbarFactory::followDawItem)))
            follow->setToggleState (followDawSelection, juce::dontSendNotification);

        if (auto* loop = dynamic_cast<juce::Button*> (toolbar.getItemWithId (ZanticToolbarFactory::loopItem)))
            loop->setToggleState (playHead.IsLooping(), juce::dontSendNotification);

        toolbar.onTrackChosen = [this] (const juce::String& key)
        {
            // The placeholder entry becomes an empty key, which saveState treats as no track.
            setEditingTrack (key == ZanticToolbarComponent::noTrack ? juce::String() : key);
        };
        toolbar.onFollowDawChanged = [this] (bool on) { setFollowDawSelection (on, true); };
        toolbar.onLoopChanged = [this] (bool on) { playHead.SetLooping (on); };
    }
    else
    {
        toolbar.onCaptureChanged = [this] (bool on) { setCaptureActive (on); };
    }

    toolbar.setVisible (true);
    addAndMakeVisible (toolbar);
}

void ZanticEditorViewBase::registerCommands()
{
    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    addKeyListener (commandManager.getKeyMappings());
}

void ZanticEditorViewBase::applySnapChoice (const SnapGridSelector::Choice& choice)
{
    snapChoice = choice;

    // The song model is set by the subclass and may still be null; the choice is then only
    // remembered and saved. With snapping off the model gets nullopt instead of a grid length.
    if (songModel != nullptr)
    {
        songModel->SetSnapSettings (choice.snapEnabled ? std::optional<double> (choice.gridBeats) : std::nullopt,
                                    choice.adaptive, choice.label);
        songModel->SetSnapEnabled (choice.snapEnabled);
    }

    appSettings.SetValueAndSave ("SnapSettings", snapSettingsText (choice));
}

juce::String ZanticEditorViewBase::snapSettingsText (const SnapGridSelector::Choice& choice)
{
    const auto grid = choice.snapEnabled ? choice.gridBeats : 1.0;
    return juce::String (choice.id) + "|" + choice.label + "|" + juce::String::formatted ("%g", grid) + "|"
           + (choice.adaptive ? "1" : "0");
}

void ZanticEditorViewBase::restoreSnapChoice()
{
    // The label must not contain "|": a label "a|b" would give five fields, and the stored text
    // would be ignored on reading.
    const auto fields = juce::StringArray::fromTokens (appSettings.GetSnapSettings(), "|", {});

    if (fields.size() != 4)
        return;

    snapChoice.id = fields[0].getIntValue();
    snapChoice.label = fields[1];
    snapChoice.gridBeats = fields[2].getDoubleValue();
    snapChoice.snapEnabled = true;
    snapChoice.adaptive = fields[3].getIntValue() != 0;

    if (auto* selector = toolbar.getSnapSelector())
        selector->selectByLabel (snapChoice.label);
}

void ZanticEditorViewBase::restoreVisibleRanges()
{
    // The length must exceed 1.0, so a stored 4.0 to 4.5 gives 0 to 10, and so does a length of
    // exactly 1.0.
    const auto time = EditorRangeText::read (editorState.getProperty (visTimeKey));
    viewModel.SetVisibleRange (time.getLength() > 1.0 ? time : juce::Range<double> (0.0, 10.0));

    const auto storedNotes = EditorRangeText::read (editorState.getProperty (visNoteKey));
    // If the view model reports no positive axis length, an empty stored note range becomes 0 to
    // 792.
    const auto axis = viewModel.GetNoteAxisLength() > 0.0 ? viewModel.GetNoteAxisLength() : fallbackNoteAxisLength;
    const auto notes = storedNotes.getLength() > 0.0 ? storedNotes : juce::Range<double> (0.0, axis);

    auto* editor = getNoteEditor();

    if (editor != nullptr && editor->GetFullViewNoteRange().has_value())
        editor->SetFullViewNoteRange (notes);
    else if (viewModel.GetVisibleNoteRange() != notes)
        viewModel.SetVisibleNoteRange (notes);
}

//==============================================================================
void ZanticEditorViewBase::analyzeSelectedTrack()
{
    // A negative index means the note model has no group for this key, which covers a view without
    // a track.
    if (pitchModel.FindGroup (editingTrack) < 0)
        return;

    // Unedited notes lose nothing by a new analysis, so their results are invalidated at once,
    // without a question.
    if (! pitchModel.GetNotesEdited (pitchModel.FindGroup (editingTrack)))
    {
        pitchModel.InvalidateResults (editingTrack);
        return;
    }

    const auto suffix = RegenerateNotesQuestionSuffix (pitchModel, editingTrack, isAra);

    // The returned handle is kept in a member because the message box closes when its
    // ScopedMessageBox is destroyed. The callback checks the view first and acts only on result 1;
    // any other answer leaves the notes alone.
    confirmation = ShowRegenerateNotesConfirmation (this, suffix, [safeThis = juce::Component::SafePointer<ZanticEditorViewBase> (this)] (int result)
    {
        // The editing track may have changed while the box was open: the answer is for the current one.
        if (auto* view = safeThis.getComponent(); view != nullptr && result == 1)
            view->pitchModel.InvalidateResults (view->editingTrack);
    });
}

void ZanticEditorViewBase::showAboutWindow()
{
    if (auto* open = aboutDialog.getComponent())
    {
        open->toFront (true);
        return;
    }

    auto about = std::make_unique<AboutWindow>();
    // Forgetting the dialog on close lets the next call build a new one, even if the old window
    // has not been deleted yet.
    about->onClose = [safeThis = juce::Component::SafePointer<ZanticEditorViewBase> (this)]
    {
        if (auto* view = safeThis.getComponent())
            view->aboutDialog = nullptr;
    };
    about->setSize (450, 360);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("About");
    options.dialogBackgroundColour = lookAndFeel.findColour (ZanticLookAndFeel::raisedPanelColourId);
    // Ownership of the content passes to the dialog here, so about must not be used afterwards.
    options.content.setOwned (about.release());
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;

    auto* dialog = options.launchAsync();

    if (dialog == nullptr)
        return;

    dialog->setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    // On the display that shows this editor, which need not be the main one.
    zantic::placeWindowOnDisplayOf (*dialog, this, true);
    aboutDialog = dialog;
    dialog->setAlwaysOnTop (true);
}

//==============================================================================
void ZanticEditorViewBase::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void ZanticEditorViewBase::loopingChanged (bool isLooping)
{
    // Setting the state without notification keeps a loop change that came from the play head from
    // being sent back to it through onLoopChanged.
    if (auto* loop = dynamic_cast<juce::Button*> (toolbar.getItemWithId (ZanticToolbarFactory::loopItem)))
        loop->setToggleState (isLooping, juce::dontSendNotification);
}

void ZanticEditorViewBase::settingsChanged()
{
    // The theme has to be applied before the change is sent, since child components read their new
    // colours while handling it.
    lookAndFeel.applyTheme (appSettings.GetDrumTheme());
    sendLookAndFeelChange();
}

void ZanticEditorViewBase::markHostProjectDirty()
{
    // The note model callbacks declared in the header end here, so a view built without a
    // processor can still receive them.
    if (processor != nullptr)
        processor->markStateDirty();
}
