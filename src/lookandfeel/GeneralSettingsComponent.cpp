/*
 * Edits copies of the stored settings, held as juce::Values, and writes them back only when
 * apply() runs. The constructor loads the copies, builds rows bound to them and only then listens
 * to the theme, whose changes go straight to the shared look and feel as a preview. On apply() a
 * changed capture folder is checked, created and stored before the user is asked about moving old
 * captures. The answer may arrive after the page is gone, so the move is a static function that
 * works without it.
 */
#include "lookandfeel/GeneralSettingsComponent.h"

#include "core/AppSettings.h"
#include "lookandfeel/ColorPicker.h"
#include "lookandfeel/ColourPropertyComponent.h"
#include "lookandfeel/DrumTheme.h"
#include "lookandfeel/FilePathPropertyComponent.h"
#include "lookandfeel/SettingsDialogSession.h"
#include "lookandfeel/ViewCaptureFolderComponent.h"
#include "lookandfeel/ZanticLabelPropertyComponent.h"
#include "lookandfeel/ZanticLookAndFeel.h"

namespace
{
const juce::String moveTitle = "Move Captured Audio Files";

// The prefix must match in case, the extension need not: "Zantic_1.WAV" counts as a capture,
// "zantic_1.wav" does not.
bool isOwnCapture (const juce::File& f)
{
    const auto name = f.getFileName();
    return name.startsWith ("Zantic_") && name.endsWithIgnoreCase (".wav");
}

// Returns the same row, so the call can wrap rows.add() directly.
template <typename Row>
Row& withHelp (Row& row, const juce::String& help)
{
    row.setTooltip (help);
    return row;
}
} // namespace

GeneralSettingsComponent::GeneralSettingsComponent (AppSettings* s, bool nonAra, ZanticLookAndFeel* lf,
                                                    std::shared_ptr<SettingsDialogSession> dialogSession)
    : settings (s), isNonAra (nonAra), lookAndFeel (lf), session (std::move (dialogSession))
{
    // Later calls use the session without a null test, so a page made without one gets its own,
    // with no opener.
    if (session == nullptr)
        session = std::make_shared<SettingsDialogSession> (nullptr);

    group.setBounds (0, 0, 600, 590);
    viewport.setVisible (true);
    addAndMakeVisible (viewport);
    // The false keeps the viewport from deleting the group, which is a member of this page.
    viewport.setViewedComponent (&group, false);
    viewport.setSize (600, 700);

    loadValues();
    buildProperties();
    theme.addListener (this);   // after loading, so that loading previews nothing
}

GeneralSettingsComponent::~GeneralSettingsComponent()
{
    theme.removeListener (this);
    viewport.setViewedComponent (nullptr, false);

    // Undoes a preview; after "Ok" the stored theme is the one picked.
    if (lookAndFeel != nullptr && settings != nullptr)
        lookAndFeel->applyTheme (settings->GetDrumTheme());
}

// The capture and colour values are loaded only without ARA. With ARA they stay void, and apply()
// skips them behind the same test, so the two conditions must stay alike.
void GeneralSettingsComponent::loadValues()
{
    theme = settings->GetDrumTheme().id;

    if (isNonAra)
    {
        midiNoteColour = settings->GetMidiNoteColor();
        waveformColour = settings->GetWaveformColor();
        captureFolder = settings->GetCaptureFolder().getFullPathName();
    }

    mouseWheelAction = settings->GetMouseWheelAction();
    reverseMouseWheel = settings->GetReverseMouseWheel();
}

// The editing rows get the page's Values, not the settings, so that closing without "Ok" stores
// nothing.
void GeneralSettingsComponent::buildProperties()
{
    PropertyListBuilder rows;

    auto heading = [this, &rows] (const char* text)
    {
        rows.add (std::make_unique<ZanticLabelPropertyComponent> (*lookAndFeel, TRANS (text),
                                                                  juce::FontOptions (16.0f, juce::Font::bold),
                                                                  juce::Justification::centredLeft));
    };

    heading ("Appearance");
    {
        juce::StringArray names;
        juce::Array<juce::var> ids;

        // The two arrays are filled in step: the row shows names[i] and stores ids[i], so both
        // need the same length and order. The ids are what loadValues() puts into the theme value;
        // a different kind of id would leave no choice selected.
        for (const auto& t : getDrumThemes())
        {
            names.add (t.displayName);
            ids.add (t.id);
        }

        withHelp (rows.add (std::make_unique<juce::ChoicePropertyComponent> (theme, "Theme", names, ids)),
                  "Preview the interface accent and MIDI velocity colors immediately. Click OK to keep the theme or Cancel to restore it.");
    }

    if (isNonAra)
    {
        heading ("Colors");
        rows.add (std::make_unique<ColourPropertyComponent> ("Waveform Color", waveformColour, juce::Colours::white,
                                                             std::make_unique<ColorPicker>()));

        heading ("Captured Audio");
        // Folder mode with no root: a chosen or dropped file gives its folder, as the full path
        // that applyCaptureFolder() requires.
        withHelp (rows.add (std::make_unique<FilePathPropertyComponent> (captureFolder, "Capture Audio Path", true, "*", juce::File())),
                  "[non-Ara mode] This is the directory used to save captured audio.");
        withHelp (rows.add (std::make_unique<ViewCaptureFolderComponent> (settings)),
                  juce::String ("View the the Captured audio folder.\n\nAudio captured by Zantic are saved to this folder.")
                      .replace ("Zantic", "Zantic Drums"));
    }

    heading ("Mouse");
    // "Zoom" stores 0 and "Scroll" stores 1, the integers that apply() writes. Reordering the
    // names without the numbers would change what a saved setting means.
    withHelp (rows.add (std::make_unique<juce::ChoicePropertyComponent> (mouseWheelAction, "Mouse Wheel Action",
                                                                        juce::StringArray { "Zoom", "Scroll" },
                                                                        juce::Array<juce::var> { 0, 1 })),
              "This determines what happens when the mouse wheel is moved.");
    withHelp (rows.add (std::make_unique<juce::BooleanPropertyComponent> (reverseMouseWheel, "Reverse mouse wheel", "")),
              "Select this option to reverse the direction when scrolling with the mouse wheel.");

    group.setProperties (std::move (rows));
}

// The rows are laid out 10 pixels narrower than the page: a page 600 wide gives rows 590 wide.
void GeneralSettingsComponent::resized()
{
    viewport.setBounds (getLocalBounds());
    group.layoutRows (0, 0, getWidth() - 10, getHeight());
}

void GeneralSettingsComponent::valueChanged (juce::Value& v)
{
    // A listener may be handed another Value object on the same source, so sources are compared
    // and not addresses. This only changes the look; the stored theme is untouched until apply().
    if (v.refersToSameSourceAs (theme) && lookAndFeel != nullptr)
        lookAndFeel->applyTheme (findDrumTheme (theme.toString()));
}

//==============================================================================
void GeneralSettingsComponent::apply()
{
    // A refused capture folder does not stop the rest: applyCaptureFolder() shows its own box and
    // returns, and the mouse and theme settings are still saved.
    if (isNonAra)
    {
        settings->SetValueAndSave ("MidiNoteColor", midiNoteColour.toString());
        settings->SetValueAndSave ("WaveformColor", waveformColour.toString());
        applyCaptureFolder();
    }

    settings->SetValueAndSave ("MouseWheelAction", (int) mouseWheelAction.getValue());
    settings->SetValueAndSave ("ReverseMouseWheel", (bool) reverseMouseWheel.getValue());
    settings->SetDrumTheme (theme.toString());
}

void GeneralSettingsComponent::applyCaptureFolder()
{
    const auto typed = captureFolder.toString().trim();

    // A relative path would land wherever the host happens to run.
    if (typed.isNotEmpty() && ! juce::File::isAbsolutePath (typed))
    {
        session->showBox (juce::MessageBoxIconType::WarningIcon, "Capture Audio Path",
                          "The capture folder must be a full path: " + typed, { "OK" });
        return;
    }

    const auto oldFolder = settings->GetCaptureFolder();
    // An empty field stands for the default folder.
    const auto newFolder = typed.isEmpty() ? AppSettings::GetDefaultCaptureFolder() : juce::File (typed);

    // Leaves before anything is stored or asked. Clearing the field while the default folder is
    // already in use ends here.
    if (newFolder.getFullPathName() == oldFolder.getFullPathName())
        return;

    // The folder is made before it is stored, so a failure leaves the old setting in force.
    if (! newFolder.isDirectory() && (newFolder.createDirectory().failed() || ! newFolder.isDirectory()))
    {
        session->showBox (juce::MessageBoxIconType::WarningIcon, "Capture Audio Path",
                          "Cannot create the capture folder: " + newFolder.getFullPathName(), { "OK" });
        return;
    }

    // A cleared field is stored as an empty string, while the move below works with the default
    // folder's real path. Storing comes before the question, so "No" keeps the new folder and
    // leaves the old files where they are.
    settings->SetCaptureFolder (typed.isEmpty() ? juce::String() : newFolder.getFullPathName());
    promptAndMoveCaptureFiles (oldFolder, newFolder);
}

void GeneralSettingsComponent::promptAndMoveCaptureFiles (const juce::File& oldFolder, const juce::File& newFolder)
{
    // The box outlives the page: it keeps the folders, the settings and the session, never
    // the page, and is dismissed unanswered when the opener goes.
    auto* s = settings;
    // Held weakly so that a waiting answer does not keep the session alive.
    const std::weak_ptr<SettingsDialogSession> weakSession = session;
    auto recording = isBeingRecorded;

    session->showBox (juce::MessageBoxIconType::QuestionIcon, moveTitle,
                      "Do you want to move all files from the current capture folder to the new one?", { "Yes", "No" },
                      [s, oldFolder, newFolder, weakSession, recording] (int result)
                      {
                          // Any result other than 1 leaves the files alone.
                          if (result != 1)
                              return;

                          const auto left = moveCaptureFiles (*s, oldFolder, newFolder, recording);

                          // The move is already done here, so a session that has gone costs only
                          // this message.
                          if (auto live = weakSession.lock(); live != nullptr && left > 0)
                              live->showBox (juce::MessageBoxIconType::WarningIcon, moveTitle,
                                             juce::String (left) + (left == 1 ? " captured file was" : " captured files were")
                                                 + " not moved and stay in " + oldFolder.getFullPathName() + ".",
                                             { "OK" });
                      });
}

int GeneralSettingsComponent::moveCaptureFiles (AppSettings& s, const juce::File& oldFolder, const juce::File& newFolder,
                                                const std::function<bool (const juce::File&)>& isBeingRecorded)
{
    // With equal folders, or no old folder on disk, there is nothing to move.
    if (oldFolder.getFullPathName() == newFolder.getFullPathName() || oldFolder.getFullPathName().isEmpty()
        || ! oldFolder.isDirectory())
        return 0;

    if (newFolder.getFullPathName().isNotEmpty() && ! newFolder.exists())
        newFolder.createDirectory();

    if (newFolder.getFullPathName().isEmpty() || ! newFolder.isDirectory())
    {
        // applyCaptureFolder() has already stored the new folder, so the old one is put back and
        // the setting points to where the captures still lie.
        s.SetCaptureFolder (oldFolder.getFullPathName());
        return 0;
    }

    int left = 0;

    // Only our own captures: the old folder may be the user's Music or Documents folder.
    for (const auto& f : oldFolder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        // The list was complete before the loop began, so moving files out does not disturb it.
        // Other files are passed over without being counted.
        if (! isOwnCapture (f))
            continue;

        const auto target = newFolder.getChildFile (f.getFileName());

        // The exists() test must come before the move, because moveFileTo() replaces an existing
        // target. With five captures, one being recorded and one whose name is taken, three move
        // and left becomes 2.
        if ((isBeingRecorded && isBeingRecorded (f)) || target.exists() || ! f.moveFileTo (target))
            ++left;
    }

    return left;
}
