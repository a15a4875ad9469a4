#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The note editor's help page inside a pop-up menu: a link to the online documentation and,
    below it, scrollable text on the mouse tools, the note header and the note actions.
    Clicking inside it keeps the menu open. The menu owns it. Message thread only. */
class ZanticNoteEditorHelpPopup  : public juce::PopupMenu::CustomComponent
{
public:
    ZanticNoteEditorHelpPopup();

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    /** The help text, with its five styles in the colours of the look and feel. */
    static juce::AttributedString buildHelpText (juce::LookAndFeel&);

    /** The text's drawn area: the text laid out at width - 20, plus 16, at least 400 high. */
    class HelpContent  : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        int heightForWidth (int width);
    };

    /** The link opens its address through this; the default starts the user's browser. */
    std::function<void (const juce::URL&)> openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    juce::HyperlinkButton& getDocumentationLink() noexcept   { return documentationLink; }
    HelpContent& getContent() noexcept                       { return content; }
    juce::Viewport& getViewport() noexcept                   { return viewport; }

private:
    /** A link whose click goes through openUrl, so that tests never start a browser. */
    struct DocumentationLink  : juce::HyperlinkButton
    {
        using juce::HyperlinkButton::HyperlinkButton;
        std::function<void()> onOpen;
        void clicked() override    { if (onOpen) onOpen(); }
    };

    DocumentationLink documentationLink;
    HelpContent content;
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticNoteEditorHelpPopup)
};
