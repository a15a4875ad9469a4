#pragma once

#include "lookandfeel/ZanticLookAndFeel.h"

/** A property row showing one line of text in the accent colour, used as a group heading.
    The row's own name is not drawn. Message thread only.
*/
class ZanticLabelPropertyComponent  : public juce::PropertyComponent
{
public:
    ZanticLabelPropertyComponent (ZanticLookAndFeel& sharedLookAndFeel, const juce::String& text,
                                  const juce::Font&, juce::Justification);
    ~ZanticLabelPropertyComponent() override;

    juce::Label& getLabel() noexcept   { return label; }

    void lookAndFeelChanged() override;
    void resized() override;
    void refresh() override {}

private:
    /** Draws the row like the shared look and feel, without the name. */
    struct LabelLookAndFeel  : ZanticLookAndFeel
    {
        void drawPropertyComponentLabel (juce::Graphics&, int, int, juce::PropertyComponent&) override {}
    };

    ZanticLookAndFeel& shared;
    LabelLookAndFeel ownLookAndFeel;
    juce::Label label;
    bool showColours = true;

    void applyColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticLabelPropertyComponent)
};
