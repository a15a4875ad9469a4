#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class InfoButton;

/** The rows handed to a PropertyGroupComponent, which takes them over. */
struct PropertyListBuilder
{
    std::vector<std::unique_ptr<juce::PropertyComponent>> rows;

    template <typename Row>
    Row& add (std::unique_ptr<Row> row)
    {
        auto& r = *row;
        rows.push_back (std::move (row));
        return r;
    }
};

/** A titled group of property rows, one under the other. A row with a tooltip gets an info
    button left of it that shows the tooltip as help text.

    The owner places the rows by calling layoutRows from its own resized(). Message thread only.
*/
class PropertyGroupComponent  : public juce::Component
{
public:
    explicit PropertyGroupComponent (const juce::String& groupName);
    ~PropertyGroupComponent() override;

    /** Replaces every row (and info button) by the given rows. */
    void setProperties (PropertyListBuilder);

    /** Places the rows for this width and sets the group's bounds to (x, y, width, at least
        minimumHeight). Returns the height the rows need. A row whose name is wide for it grows
        by whole multiples of its preferred height. */
    int layoutRows (int x, int y, int width, int minimumHeight);

    int getNumRows() const noexcept   { return (int) rows.size(); }
    juce::PropertyComponent* getRow (int index) const;
    /** The info button beside the row, or null when the row has no help text. */
    InfoButton* getInfoButton (const juce::PropertyComponent& row) const;

    void paint (juce::Graphics&) override;

private:
    struct RowInfo
    {
        std::unique_ptr<InfoButton> button;
        juce::PropertyComponent* row = nullptr;   // not owned
    };

    std::vector<std::unique_ptr<juce::PropertyComponent>> rows;
    std::vector<RowInfo> infoButtons;
    juce::Label header;   // stays empty and unplaced while headerHeight is 0
    juce::AttributedString title;
    juce::TextLayout titleLayout;
    int headerHeight = 0;
    int titleHeight = 0;
    juce::Font nameFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyGroupComponent)
};
