/*
 * Stacks property rows under a painted title and gives rows that have a tooltip an info button in
 * the left margin. setProperties takes over the rows and makes the buttons but places nothing;
 * layoutRows then sets all bounds and measures the title. paint draws from the title layout and
 * height that layoutRows stored, so the title shows only after a layout has run.
 */
#include "lookandfeel/PropertyGroupComponent.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "noteeditor/InfoButton.h"

#include <cmath>

namespace
{
/** Rows whose children are one line high: they stay centred when the row grows for its name. */
bool keepsChildrenOneLineHigh (juce::PropertyComponent& row)
{
    // A multi-line text editor uses the full height of its row, so it is left out of the centring.
    if (auto* text = dynamic_cast<juce::TextPropertyComponent*> (&row))
        return ! text->isTextEditorMultiLine();

    return dynamic_cast<juce::ChoicePropertyComponent*> (&row) != nullptr
        || dynamic_cast<juce::ButtonPropertyComponent*> (&row) != nullptr
        || dynamic_cast<juce::BooleanPropertyComponent*> (&row) != nullptr;
}
} // namespace

PropertyGroupComponent::PropertyGroupComponent (const juce::String& groupName)
    : nameFont (juce::FontOptions (14.0f, juce::Font::bold))
{
    // The group has no parent yet, so the title colour below comes from the default look and feel
    // and is fixed in the text.
    header.setName ("ContentViewHeader");
    addAndMakeVisible (header);

    title.setText (groupName);
    title.setFont (juce::FontOptions (18.0f));
    title.setColour (findColour (ZanticLookAndFeel::textColourId));
    title.setLineSpacing (5.0f);
    title.setJustification (juce::Justification::centredLeft);
}

PropertyGroupComponent::~PropertyGroupComponent()
{
    // Unlinks the children without deleting them, before the members that own them are destroyed.
    removeAllChildren();
}

juce::PropertyComponent* PropertyGroupComponent::getRow (int index) const
{
    // A negative index, or one at or past the row count, gives null.
    return juce::isPositiveAndBelow (index, (int) rows.size()) ? rows[(size_t) index].get() : nullptr;
}

InfoButton* PropertyGroupComponent::getInfoButton (const juce::PropertyComponent& row) const
{
    InfoButton* found = nullptr;

    // Matched by address rather than index, since rows without help text have no entry here.
    for (auto& info : infoButtons)
        if (info.row == &row)
            found = info.button.get();

    return found;
}

void PropertyGroupComponent::setProperties (PropertyListBuilder builder)
{
    // The entries in infoButtons hold raw pointers to the rows, so they are dropped before the
    // rows are replaced.
    removeAllChildren();
    infoButtons.clear();
    rows = std::move (builder.rows);

    for (auto& row : rows)
    {
        row->refresh();   // a button row takes its text from here
        addAndMakeVisible (*row);

        if (const auto help = row->getTooltip(); help.isNotEmpty())
        {
            auto button = std::make_unique<InfoButton>();
            button->SetInfoText (help);
            addAndMakeVisible (*button);
            infoButtons.push_back ({ std::move (button), row.get() });
        }

        // A row of this kind changes height when it expands or collapses. The parent places the
        // groups, so it is the one told to lay out again.
        if (auto* multi = dynamic_cast<juce::MultiChoicePropertyComponent*> (row.get()))
            multi->onHeightChange = [this]
            {
                if (auto* parent = getParentComponent())
                    parent->parentSizeChanged();
            };
    }
}

int PropertyGroupComponent::layoutRows (int x, int y, int width, int minimumHeight)
{
    int h = 10;

    if (headerHeight != 0)
    {
        header.setBounds (0, 0, width, headerHeight);
        h = header.getBottom() + 10;
    }

    // The 40 pixels are the 20 pixel margins that paint leaves on both sides of the title.
    titleLayout.createLayout (title, (float) (width - 40));
    titleHeight = (int) titleLayout.getHeight();

    if (titleHeight > 0)
        h += titleHeight + 10;

    for (auto& rowPtr : rows)
    {
        auto& row = *rowPtr;
        const int preferred = row.getPreferredHeight();
        const int nameWidth = (int) std::ceil (nameFont.getStringWidthFloat (row.getName()));
        // A name 450 pixels wide in a 500 pixel row gives 450 / min (250, 200) = 2 extra lines, so
        // a preferred height of 25 becomes 75. A row not yet laid out has width 0, and the check
        // keeps the divisor from being 0.
        const int lines = row.getWidth() < 2 ? 0 : nameWidth / juce::jmin (row.getWidth() / 2, 200);
        const int rowHeight = (lines + 1) * preferred;

        if (auto* info = getInfoButton (row))
        {
            info->setSize (16, 16);
            info->setCentrePosition (16, h + rowHeight / 2);
        }

        row.setBounds (40, h, width - 50, rowHeight);

        if (keepsChildrenOneLineHigh (row))
        {
            // setBounds above has made the row place its children, so this must follow it. With a
            // preferred height of 25, a child at y 1 and 73 high moves to 1 + 48 / 2 = 25. A child
            // already at the preferred height does not move.
            for (int i = row.getNumChildComponents(); --i >= 0;)
            {
                auto* child = row.getChildComponent (i);
                const auto b = child->getBounds();
                child->setBounds (b.getX(), b.getY() + (b.getHeight() - preferred) / 2, b.getWidth(), preferred);
            }
        }

        h += row.getHeight() + 10;
    }

    // The group may be stretched to minimumHeight, but the caller gets the height really needed.
    setBounds (x, y, width, juce::jmax (h, minimumHeight));
    return h;
}

void PropertyGroupComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ZanticLookAndFeel::raisedPanelColourId));
    titleLayout.draw (g, juce::Rectangle<int> (20, headerHeight + 10, juce::jmax (getWidth() - 40, 0),
                                               juce::jmax (titleHeight, 0)).toFloat());
}
