// The keys road in Ardour's window (ArdourEditorKeys.h). Every click and key goes through XTest;
// the control folder only tells where the plug-in draws its parts and saves its notes as Save
// MIDI does.

#include "ArdourEditorKeys.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
int fail (const juce::String& why)
{
    std::cout << "FAIL: " << why << std::endl;
    return 1;
}

/** The step of the road that a screenshot shows, numbered in order. */
struct Screenshots
{
    ArdourWindow& ardour;
    juce::File folder;
    int taken = 0;

    void take (const juce::String& step)
    {
        folder.createDirectory();
        ardour.saveScreenshot (folder.getChildFile (juce::String (++taken).paddedLeft ('0', 2) + "-" + step + ".png"));
    }
};

juce::String describeFocus (const ControlFolder& control, ArdourWindow& ardour)
{
    return control.askAndAwait ("focus", "", "focused", 10.0, ardour).value_or ("the plug-in did not say where the keys are");
}

/** The notes the plug-in saves now, as Save MIDI does; empty when it saved none. */
std::optional<int> savedNotes (const ControlFolder& control, ArdourWindow& ardour)
{
    const auto file = control.folder.getChildFile ("keys.mid");
    file.deleteFile();

    if (! control.askAndAwait ("export", file.getFullPathName(), "exported", 60.0, ardour).value_or ("0").startsWith ("1"))
        return std::nullopt;

    juce::MidiFile midi;
    juce::FileInputStream in (file);

    if (! in.openedOk() || ! midi.readFrom (in))
        return std::nullopt;

    int notes = 0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            notes += event->message.isNoteOn() ? 1 : 0;

    return notes;
}

/** A point in Ardour's main window beside the plug-in's, which opens at the screen's top left. */
juce::Point<int> ardourBesidePlugin (ArdourWindow::Area editor)
{
    return { editor.x + editor.width - 60, editor.y + editor.height * 4 / 5 };
}

/** Ardour saves its session (Ctrl+S in its editor window, the keys given to it as a click of the
    user's would) and the edit of its own is still on its undo history. */
int checkArdourUnchanged (ArdourWindow& ardour, ArdourWindow::Area editor, const juce::File& session, const juce::String& after)
{
    const auto history = session.getChildFile (session.getFileName() + ".history");
    const auto before = history.getLastModificationTime();
    const auto at = ardourBesidePlugin (editor);
    ardour.focusWindowAt (at.x, at.y);
    ardour.pressKey (at.x, at.y, "ctrl+s");

    for (double waited = 0.0; waited < 20.0 && history.getLastModificationTime() == before; waited += 0.2)
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

    if (history.getLastModificationTime() == before)
        return fail ("Ardour did not save its session to " + history.getFullPathName() + " on Ctrl+S");

    if (! history.loadFileAsString().contains ("zantic probe"))
        return fail ("Ardour's own edit is no longer on its undo history after " + after + ": a key of the plug-in's window undid it");

    return 0;
}

/** Opens the plug-in's window from Ardour's editor mixer strip: a double click on the plug-in,
    the first entry of the strip's processor box, which lies at a fixed place of the editor window
    at this screen size. */
bool openPluginWindow (ArdourWindow& ardour, const ControlFolder& control, ArdourWindow::Area editor)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (control.locate ("editor", 0.0, ardour))
            return true;

        ardour.click (editor.x + 55, editor.y + 189, 2);

        if (control.locate ("editor", 10.0, ardour))
            return true;
    }

    return false;
}
} // namespace

int checkEditorKeys (ArdourWindow& ardour, const ControlFolder& control, ArdourWindow::Area ardourEditor,
                     const juce::File& session, const juce::File& screenshots)
{
    Screenshots shots { ardour, screenshots };
    shots.take ("ardour");

    if (! openPluginWindow (ardour, control, ardourEditor))
    {
        shots.take ("no-plugin-window");
        return fail ("the plug-in's window did not open from Ardour's mixer strip");
    }

    shots.take ("plugin-window");
    auto notes = savedNotes (control, ardour);

    if (! notes.has_value() || *notes < 4)
        return fail ("the plug-in saved " + juce::String (notes.value_or (0)) + " notes before the keys");

    // A click on a toolbar control first, as the capture's buttons take one on the user's road.
    for (int i = 0; i < 2; ++i)
    {
        const auto compact = control.locate ("button:Compact drums", 5.0, ardour);

        if (! compact.has_value())
            return fail ("the plug-in's window shows no Compact drums button");

        ardour.clickFocusingWindow (compact->x, compact->y);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }

    // Each key deletes the note just clicked (selected) from the notes the plug-in saves.
    struct Key { const char* keys; const char* name; };

    for (const auto& key : { Key { "Delete", "Delete" }, Key { "BackSpace", "BackSpace" }, Key { "ctrl+d", "Ctrl+D" } })
    {
        const auto note = control.locate ("note", 5.0, ardour);

        if (! note.has_value())
            return fail ("the plug-in's window shows no note to click before " + juce::String (key.name));

        ardour.clickFocusingWindow (note->x, note->y);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        ardour.typeKey (key.keys);
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        shots.take (juce::String (key.name).replace ("+", "-") + "-on-a-note");
        const auto after = savedNotes (control, ardour);

        if (after != *notes - 1)
            return fail (juce::String (key.name) + " on a selected note of a new instance left " + juce::String (after.value_or (-1))
                         + " notes saved, " + juce::String (*notes) + " before (" + describeFocus (control, ardour) + ")");

        notes = after;
    }

    // After each window of ours closes, Ctrl+Z without a click undoes the plug-in's last
    // deletion, not Ardour's edit. Where the closed window leaves no window the keys, the test
    // plays the window manager and gives them to Ardour's main window.
    const auto besideThePlugin = ardourBesidePlugin (ardourEditor);
    const auto undoAfterClosing = [&] (const juce::String& window, const juce::String& shot)
    {
        ardour.fallBackFocusTo (besideThePlugin.x, besideThePlugin.y);
        const auto focusAfterClose = describeFocus (control, ardour);
        ardour.typeKey ("ctrl+z");
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        shots.take (shot);

        if (const auto after = savedNotes (control, ardour); after != *notes + 1)
        {
            checkArdourUnchanged (ardour, ardourEditor, session, window + " closed");
            return fail ("Ctrl+Z after " + window + " closed did not reach the plug-in: " + juce::String (after.value_or (-1))
                         + " notes saved, " + juce::String (*notes) + " before (after the close: " + focusAfterClose + ")");
        }

        notes = *notes + 1;
        return 0;
    };

    // The Save MIDI file chooser, closed with Cancel.
    const auto saveMidi = control.locate ("button:Save MIDI", 5.0, ardour);

    if (! saveMidi.has_value())
        return fail ("the plug-in's window shows no Save MIDI button");

    ardour.clickFocusingWindow (saveMidi->x, saveMidi->y);
    const auto cancel = control.locate ("button:Cancel", 10.0, ardour);
    shots.take ("save-midi-chooser");

    if (! cancel.has_value())
        return fail ("Save MIDI showed no file chooser with a Cancel button");

    ardour.clickFocusingWindow (cancel->x, cancel->y);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    if (undoAfterClosing ("the Save MIDI chooser", "ctrl-z-after-the-chooser") != 0)
        return 1;

    // The mapping window, not modal, takes the keys the click that opened it leaves: Escape
    // closes it. Once closed, the keys are the editor's again.
    const auto mapping = control.locate ("button:Mapping...", 5.0, ardour);

    if (! mapping.has_value())
        return fail ("the plug-in's window shows no Mapping... button");

    ardour.clickFocusingWindow (mapping->x, mapping->y);

    if (! control.locate ("window:Drum Mapping", 10.0, ardour))
    {
        shots.take ("no-mapping-window");
        return fail ("Mapping... showed no Drum Mapping window");
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    shots.take ("mapping-window");
    const auto focusInMapping = describeFocus (control, ardour);
    ardour.typeKey ("Escape");
    std::this_thread::sleep_for (std::chrono::milliseconds (800));
    shots.take ("escape-in-the-mapping-window");

    if (control.locate ("window:Drum Mapping", 0.0, ardour))
        return fail ("Escape after the click that opened the mapping window did not reach it: the window still shows (" + focusInMapping + ")");

    if (undoAfterClosing ("the mapping window", "ctrl-z-after-the-mapping-window") != 0)
        return 1;

    // The settings, from the toolbar's gear (found by its tooltip), closed with their Cancel button.
    const auto settings = control.locate ("button:Show the settings dialog", 5.0, ardour);

    if (! settings.has_value())
        return fail ("the plug-in's window shows no Settings button");

    ardour.clickFocusingWindow (settings->x, settings->y);

    if (! control.locate ("window:Settings", 10.0, ardour))
    {
        shots.take ("no-settings-window");
        return fail ("the toolbar's Settings showed no Settings window");
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    shots.take ("settings-window");
    const auto settingsCancel = control.locate ("button:Cancel", 5.0, ardour);

    if (! settingsCancel.has_value())
        return fail ("the Settings window shows no Cancel button");

    ardour.clickFocusingWindow (settingsCancel->x, settingsCancel->y);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    if (control.locate ("window:Settings", 0.0, ardour))
        return fail ("Cancel in the Settings window did not close it");

    if (undoAfterClosing ("the Settings window", "ctrl-z-after-the-settings-window") != 0)
        return 1;

    // The editor's other keys, still without a click: redo deletes again what the undo brought
    // back, select-all and Delete empty the track and an undo brings it back; the arrows page
    // and zoom the view and Escape clears, none of which changes the notes.
    struct Step { const char* keys; int notesAfter; };
    const auto all = *notes - 1;
    const Step steps[] { { "ctrl+shift+z", all }, { "ctrl+a", all }, { "Delete", 0 }, { "ctrl+z", all },
                         { "Up", all }, { "Down", all }, { "Left", all }, { "Right", all }, { "Escape", all } };

    for (const auto& step : steps)
    {
        ardour.typeKey (step.keys);
        std::this_thread::sleep_for (std::chrono::milliseconds (400));
        shots.take (juce::String ("key-") + step.keys);

        if (const auto after = savedNotes (control, ardour); after != step.notesAfter)
            return fail (juce::String (step.keys) + " in the plug-in's window left " + juce::String (after.value_or (-1))
                         + " notes saved, not " + juce::String (step.notesAfter) + " (" + describeFocus (control, ardour) + ")");
    }

    const auto unchanged = checkArdourUnchanged (ardour, ardourEditor, session, "the plug-in's windows closed and its keys");
    shots.take ("ardour-saved");
    return unchanged;
}
