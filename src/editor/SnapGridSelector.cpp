/*
 * Fills a combo box from a fixed table of grids and turns the selected item id back into a Choice
 * for the onChoice callback. The table order decides both the ids and the menu order, and the
 * choices array links an id or a label to its grid length.
 */
#include "editor/SnapGridSelector.h"

SnapGridSelector::SnapGridSelector()
{
    struct Row { const char* label; double beats; bool snaps; bool separatorAfter; };
    // Lengths are in quarter-note beats. A triplet grid is two thirds of its straight one: 1/8 is
    // 0.5, 1/8T is 1/3.
    const Row rows[] = {
        { "None", 0.0, false, true },
        { "1/2", 2.0, true, false },         { "1/4", 1.0, true, false },
        { "1/8", 0.5, true, false },         { "1/16", 0.25, true, false },
        { "1/32", 0.125, true, false },      { "1/64", 0.0625, true, true },
        { "1/2T", 4.0 / 3.0, true, false },  { "1/4T", 2.0 / 3.0, true, false },
        { "1/8T", 1.0 / 3.0, true, false },  { "1/16T", 1.0 / 6.0, true, false },
        { "1/32T", 1.0 / 12.0, true, false }, { "1/64T", 1.0 / 24.0, true, false },
    };

    // Ids start at 1 because JUCE's combo box keeps 0 for "nothing selected". "None" gets 1 and
    // "1/8" gets 4.
    int id = 1;

    for (const auto& row : rows)
    {
        const Choice choice { id++, row.label, row.beats, row.snaps, false };
        choices.add (choice);

        if (choice.label.isNotEmpty())
            comboBox.addItem (choice.label, choice.id);

        if (row.separatorAfter)
            comboBox.addSeparator();
    }

    comboBox.setTooltip ("Change the snapping grid used when editing notes");
    comboBox.onChange = [this]
    {
        if (onChoice)
            onChoice (choiceForId (comboBox.getSelectedId()));
    };
    addAndMakeVisible (comboBox);

    // The notification is asynchronous, so an onChoice set right after construction still hears of
    // this first selection.
    selectByLabel ("1/8");
}

SnapGridSelector::Choice SnapGridSelector::choiceForId (int id) const
{
    for (const auto& choice : choices)
        if (choice.id == id)
            return choice;

    return {};
}

void SnapGridSelector::selectByLabel (const juce::String& label)
{
    for (const auto& choice : choices)
    {
        if (choice.label == label)
        {
            comboBox.setSelectedId (choice.id, juce::sendNotificationAsync);
            return;
        }
    }
}

void SnapGridSelector::resized()
{
    comboBox.setBounds (getLocalBounds());
}
