#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AppSettings;

/** A "View..." row that shows the stored capture folder in the system's file browser.
    Message thread only.
*/
class ViewCaptureFolderComponent  : public juce::ButtonPropertyComponent
{
public:
    explicit ViewCaptureFolderComponent (AppSettings*);
    ~ViewCaptureFolderComponent() override;

    /** Shows the folder instead of juce::File::revealToUser when set (tests). */
    std::function<void (const juce::File&)> revealFolder;

    void buttonClicked() override;
    juce::String getButtonText() const override   { return "View..."; }

private:
    AppSettings* settings;   // not owned; outlives the settings dialog

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewCaptureFolderComponent)
};
