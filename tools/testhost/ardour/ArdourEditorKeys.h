#pragma once

#include "ArdourControlFolder.h"

/** Keys in the plug-in's window inside Ardour's, on the instance the road inserted into a new
    session (never saved and reopened): the keys that delete the selected note, and where the
    keys go after the plug-in's own windows open and close. Ardour's session must not change
    from any key of theirs: the session script made an edit of Ardour's own ("zantic probe")
    that a Ctrl+Z reaching Ardour would undo. Screenshots of each step go to the folder.
    Prints FAIL and the reason, and returns 1, at the first fault; 0 when all held. */
int checkEditorKeys (ArdourWindow& ardour, const ControlFolder& control, ArdourWindow::Area ardourEditor,
                     const juce::File& session, const juce::File& screenshots);
