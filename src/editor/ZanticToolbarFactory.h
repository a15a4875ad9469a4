#pragma once

#include "editor/ToolbarButtons.h"
#include "editor/ToolbarComboItems.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** An icon of the toolbar: the drawing and a copy of it at 85 % opacity for the toggled state.
    Move-only; moving it into an item hands both drawables over. */
struct ToolbarIcon
{
    std::unique_ptr<juce::Drawable> normal, toggled;

    /** Parses image data (SVG or PNG); both drawables stay empty when it cannot be read. */
    static ToolbarIcon fromData (const void* data, size_t size);
    bool isValid() const noexcept   { return normal != nullptr; }
};

/** Knows the toolbar's items: their ids, icons, texts, sizes and commands.

    The default set is the only set: the logo, capture (non-ARA) or track chooser and "DAW"
    (ARA), re-analyse, loop (ARA, when looping is allowed), snapping, the note tools, undo,
    redo, settings, help and the web site. Icon buttons follow the accent colour; the logo keeps
    its colours. Owned by the toolbar component. Message thread only.
*/
class ZanticToolbarFactory  : public juce::ToolbarItemFactory
{
public:
    /** Item ids (JUCE's spacers are -2 and -3). */
    enum ItemIds
    {
        logoItem = 1, captureItem = 2, trackItem = 3, followDawItem = 4, analyzeItem = 6, snapItemId = 7,
        loopItem = 8, undoItem = 9, redoItem = 10, settingsItem = 11, websiteItem = 13, smartToolItem = 15,
        deleteToolItem = 17, quantizeStartsItem = 18, helpItem = 24, toolGroupItem = 25, quantizeGroupItem = 26,
        separatorItem = 27, velocityToolItem = 28
    };

    /** Commands the items trigger: the editor view's and the note editor's. */
    enum Commands : juce::CommandID
    {
        aboutCommand = 0x200001, settingsCommand = 0x200003, websiteCommand = 0x200009, analyzeCommand = 0x302000,
        quantizeStartsCommand = 0x302201, velocityToolCommand = 0x302208, smartToolCommand = 0x302213,
        deleteToolCommand = 0x302215
    };

    ZanticToolbarFactory (juce::Colour iconColour, juce::ApplicationCommandManager&, bool isAra, bool loopAllowed);

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;

    ButtonToolbarItemComponent* createIconItem (int itemId, ToolbarIcon& icon, juce::Colour colour, const juce::String& tooltip,
                                                juce::CommandID command, int width, int height, bool recolourWhite);
    juce::ToolbarItemComponent* createToolItem (int itemId);
    TrackSelectorToolbarItem* createComboItem (int itemId, const juce::String& label);

    struct Icons { ToolbarIcon logo, globe, gear, undo, redo, loop, analyze; };
    void setIcons (Icons);
    /** The logo, globe, gear, undo, redo, loop and re-analyse icons from the embedded data. */
    static Icons loadIcons();

    TrackSelectorToolbarItem* trackChooser = nullptr;   // owned by the toolbar
    SnapToComboToolbarItem* snapItem = nullptr;         // owned by the toolbar

private:
    juce::Colour iconColour;
    juce::ApplicationCommandManager& commands;
    Icons icons;
    const bool isAra, loopAllowed;

    JUCE_DECLARE_NON_COPYABLE (ZanticToolbarFactory)
};
