#pragma once

#include "lookandfeel/PropertyGroupComponent.h"
#include "lookandfeel/ZanticSettingsPage.h"

#include <functional>
#include <memory>

class AppSettings;
class SettingsDialogSession;
class ZanticLookAndFeel;

/** The "General" page of the settings dialog: theme, mouse wheel and, without ARA, the
    waveform colour and the capture folder.

    Values are written only by apply() ("Ok"). A theme picked here is shown at once and the
    stored theme is put back when the page goes. Message thread only; owned by the dialog's
    tab component. The settings and the look and feel outlive the dialog (the session closes
    the dialog when its opener goes).
*/
class GeneralSettingsComponent  : public juce::Component,
                                  public ZanticSettingsPage,
                                  private juce::Value::Listener
{
public:
    GeneralSettingsComponent (AppSettings*, bool isNonAra, ZanticLookAndFeel*,
                              std::shared_ptr<SettingsDialogSession> session = {});
    ~GeneralSettingsComponent() override;

    void apply() override;

    /** Asks whether to move the captures, in a box that outlives the page. */
    void promptAndMoveCaptureFiles (const juce::File& oldFolder, const juce::File& newFolder);

    /** Moves the plug-in's own captures ("Zantic_*.wav") lying directly in oldFolder into
        newFolder. Never replaces a file in newFolder, never moves a file being recorded.
        When newFolder cannot be made, stores oldFolder again. Returns how many captures
        stayed behind. */
    static int moveCaptureFiles (AppSettings&, const juce::File& oldFolder, const juce::File& newFolder,
                                 const std::function<bool (const juce::File&)>& isBeingRecorded);

    /** Tells the move which file a capture is writing (the processor knows it); unset, none is. */
    std::function<bool (const juce::File&)> isBeingRecorded;

    PropertyGroupComponent& getPropertyGroup() noexcept   { return group; }
    juce::Value& getThemeValue() noexcept                 { return theme; }
    juce::Value& getCaptureFolderValue() noexcept         { return captureFolder; }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    juce::Value theme, midiNoteColour, waveformColour, captureFolder, reverseMouseWheel, mouseWheelAction;
    PropertyGroupComponent group { "General Settings" };
    juce::Viewport viewport;
    AppSettings* settings;            // not owned
    bool isNonAra;
    ZanticLookAndFeel* lookAndFeel;   // not owned: the shared one
    std::shared_ptr<SettingsDialogSession> session;

    void loadValues();
    void buildProperties();
    void applyCaptureFolder();
    void valueChanged (juce::Value&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralSettingsComponent)
};
