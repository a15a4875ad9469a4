#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The content of the "About" dialog: the logo, the version with the build date, a credit line
    and the licence notice. Sets no size of its own: the dialog sizes it.
    Message thread only; owned by the dialog, which deletes it when dismissed.
*/
class AboutWindow  : public juce::Component
{
public:
    AboutWindow();
    /** Calls onClose (when set) first. */
    ~AboutWindow() override;

    /** Called once, from the destructor: the editor view forgets its open dialog here. */
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::Image& getLogo() const noexcept           { return logo.getImage(); }
    const juce::Label& getVersionLabel() const noexcept   { return versionLabel; }
    const juce::Label& getCreditLabel() const noexcept    { return creditLabel; }
    const juce::Label& getNoticeLabel() const noexcept    { return noticeLabel; }
    juce::Rectangle<int> getLogoBounds() const            { return logo.getBounds(); }

    /** "Version Zantic Drums  1.0.1    Build date: 1 Dec 2026" from a compiler date such as
        "Dec  1 2026" (the day without its leading blank or zero). */
    static juce::String versionText (const char* compilerDate);

    static constexpr int logoWidth = 455, logoHeight = 226;

private:
    juce::ImageComponent logo;
    juce::Label versionLabel { "version" };
    juce::Label noticeLabel;
    juce::Label creditLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
