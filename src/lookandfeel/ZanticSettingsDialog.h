#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AppSettings;
class ZanticLookAndFeel;

/** Opens the settings dialog: a modal "Settings" window with the "General" page, "Ok" and
    "Cancel". Made for one call by the editor view's "Settings..." command.

    The dialog follows its parent: when the parent is deleted the dialog closes without
    applying and any move prompt is dismissed. Message thread only.
*/
class ZanticSettingsDialog
{
public:
    explicit ZanticSettingsDialog (AppSettings* settingsToEdit) : settings (settingsToEdit) {}

    /** Returns at once; the window deletes itself when closed. isBeingRecorded names the
        capture file a running capture writes, which a move of the capture folder leaves alone. */
    juce::Component::SafePointer<juce::DialogWindow> showSettings (juce::Component* parent, bool isNonAra, ZanticLookAndFeel&,
                                                                   std::function<bool (const juce::File&)> isBeingRecorded = {});

private:
    AppSettings* settings;   // not owned: the global state's

    JUCE_DECLARE_NON_COPYABLE (ZanticSettingsDialog)
};
