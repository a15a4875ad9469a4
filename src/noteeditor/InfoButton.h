#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A round "?" button that opens a help text in a call-out box. Message thread only. */
class InfoButton  : public juce::Button
{
public:
    explicit InfoButton (const juce::String& text = {});
    ~InfoButton() override;

    /** An empty text is ignored: the previous one stays. */
    void SetInfoText (const juce::String& text);
    const juce::String& GetInfoText() const noexcept   { return infoText; }

    /** When set, supplies the popup's content instead of the plain text; built at every click. */
    std::function<juce::AttributedString()> infoProvider;

    /** The popup's content, sized to its text. */
    class InfoWindow  : public juce::Component
    {
    public:
        explicit InfoWindow (const juce::AttributedString& text);
        explicit InfoWindow (const juce::String& text);
        ~InfoWindow() override;

        void paint (juce::Graphics&) override;

        const juce::TextLayout& GetLayout() const noexcept   { return layout; }

    private:
        juce::String text;
        juce::TextLayout layout;
        juce::Justification justification { juce::Justification::topLeft };
        bool useLayout = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoWindow)
    };

    std::unique_ptr<InfoWindow> CreateInfoWindow() const;
    /** Opens the popup in a modal call-out box pointing at the button; clicking outside or
        Escape closes it. */
    void ShowInfo();

    void mouseEnter (const juce::MouseEvent&) override;
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::String infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoButton)
};
