/*
 * Turns item ids into toolbar components. JUCE asks for the default id list and calls createItem
 * for the ids in it. That switch builds plain items itself, passes the note tools and help to
 * createToolItem, and sends icon buttons through createIconItem, which tints, scales and wires
 * them. The drawings held in the icons member are moved out when their item is made, so setIcons
 * has to run before the toolbar is filled. The track chooser and the snapping item are also
 * remembered as raw pointers so that the toolbar component can reach them.
 */
#include "editor/ZanticToolbarFactory.h"

#include "lookandfeel/AssetHelpers.h"

#if ZANTIC_HAS_BINARY_DATA
 #include "ZanticBinaryData.h"
#endif

namespace
{
// Items whose normal drawing is dimmed while they are off. The literals repeat values of ItemIds,
// so renumbering an id there means changing it here too.
bool dimsWhenOff (int id)       { return id == 2 || id == 4 || id == 8 || id == 15 || id == 17 || id == 28; }
// Items that flip their own toggle state on a click instead of triggering a command. Of the three,
// only loop (8) is built by createIconItem; capture and "DAW" have their own classes.
bool togglesOnClick (int id)    { return id == 2 || id == 4 || id == 8; }

// Gives an empty icon when the name is not in the embedded data or the build has no such data;
// createIconItem copes with that.
ToolbarIcon embeddedIcon ([[maybe_unused]] const char* resourceName)
{
   #if ZANTIC_HAS_BINARY_DATA
    int size = 0;
    if (const auto* data = ZanticBinaryData::getNamedResource (resourceName, size))
        return ToolbarIcon::fromData (data, (size_t) size);
   #endif
    return {};
}
} // namespace

ToolbarIcon ToolbarIcon::fromData (const void* data, size_t size)
{
    ToolbarIcon icon;
    icon.normal = juce::Drawable::createFromImageData (data, size);

    if (icon.normal != nullptr)
    {
        // The toggled state needs a drawable of its own because createIconItem tints the two
        // differently for items that dim when off.
        icon.toggled = icon.normal->createCopy();
        icon.toggled->setAlpha (0.85f);
    }

    return icon;
}

ZanticToolbarFactory::Icons ZanticToolbarFactory::loadIcons()
{
    // Initialisation goes by position, so this order must match the member order of Icons: logo,
    // globe, gear, undo, redo, loop, analyze.
    return { embeddedIcon ("zantic_logo_png"), embeddedIcon ("toolbar_globe_svg"), embeddedIcon ("toolbar_gear_svg"),
             embeddedIcon ("toolbar_undo_svg"), embeddedIcon ("toolbar_redo_svg"), embeddedIcon ("toolbar_loop_svg"),
             embeddedIcon ("toolbar_analyze_svg") };
}

ZanticToolbarFactory::ZanticToolbarFactory (juce::Colour colour, juce::ApplicationCommandManager& commandManager,
                                            bool araMode, bool loopIsAllowed)
    : iconColour (colour), commands (commandManager), isAra (araMode), loopAllowed (loopIsAllowed)
{
}

void ZanticToolbarFactory::setIcons (Icons newIcons)
{
    icons = std::move (newIcons);
}

// The order of the ids is the order on the strip. In ARA mode with looping allowed the list begins
// 1, 3, 4, spacer, 6, spacer, 8, spacer, 7. Outside ARA it begins 1, spacer, 2, spacer, 6, spacer,
// 7, and loopAllowed has no effect.
void ZanticToolbarFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    const auto add = [&ids] (std::initializer_list<int> some) { for (auto id : some) ids.add (id); };
    add ({ logoItem });

    if (isAra)
        add ({ trackItem, followDawItem });
    else
        add ({ spacerId, captureItem });

    add ({ spacerId, analyzeItem });

    if (isAra && loopAllowed)
        add ({ spacerId, loopItem });

    add ({ spacerId, snapItemId });
    add ({ flexibleSpacerId, separatorItem, toolGroupItem, separatorItem, quantizeGroupItem });
    add ({ flexibleSpacerId, undoItem, redoItem, settingsItem, helpItem, websiteItem });
}

void ZanticToolbarFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    getAllToolbarItemIds (ids);
}

// Consumes the icon: both drawables move into the new item, so the caller's icon is empty
// afterwards and a second item made from it would have no drawing. Null drawables are skipped by
// the tinting and scaling steps. A command of 0 means the button triggers none.
ButtonToolbarItemComponent* ZanticToolbarFactory::createIconItem (int itemId, ToolbarIcon& icon, juce::Colour colour,
                                                                  const juce::String& tooltip, juce::CommandID command,
                                                                  int width, int height, bool recolourWhite)
{
    const auto dim = dimsWhenOff (itemId);
    auto normal = std::move (icon.normal);
    auto toggled = std::move (icon.toggled);

    const auto tint = [recolourWhite] (juce::Drawable* d, juce::Colour c)
    {
        if (d == nullptr)
            return;

        // White artwork has just its white replaced. Other artwork goes through ApplyToggleStyle,
        // which recolours paths only; that is why the logo, a PNG, keeps its colours although it
        // passes through here.
        if (recolourWhite)
            d->replaceColour (juce::Colours::white, c);
        else
            AssetHelpers::ApplyToggleStyle (*d, c);
    };

    tint (toggled.get(), colour);
    tint (normal.get(), dim ? ButtonToolbarItemComponent::dimmed (colour) : colour);

    // A drawing with empty bounds has no scale that would fit it to the target size, so it is left
    // untransformed.
    for (auto* d : { normal.get(), toggled.get() })
        if (d != nullptr && ! d->getDrawableBounds().isEmpty())
            d->setTransformToFit ({ 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::centred);

    auto* item = new ButtonToolbarItemComponent (itemId, {}, std::move (normal), std::move (toggled), width);
    item->setPreferredIconSize (width, height);
    item->setTooltip (tooltip);

    if (itemId != logoItem)
    {
        item->setTintColour (colour);
        item->setDimWhenOff (dim);
        item->enableRetint();
    }

    // The two branches exclude each other because JUCE expects a button tied to a command to take
    // its toggle state from the command's ticked flag, not from its own clicks.
    if (togglesOnClick (itemId))
        item->setClickingTogglesState (true);
    else if (command != 0)
        item->setCommandToTrigger (&commands, command, true);

    return item;
}

// Reads its icons from the embedded data on each call, unlike the items fed from the icons member,
// so these can be created repeatedly. Ids not listed here give null.
juce::ToolbarItemComponent* ZanticToolbarFactory::createToolItem (int itemId)
{
    switch (itemId)
    {
        case smartToolItem:
        {
            auto icon = embeddedIcon ("tool_smart_svg");
            return createIconItem (itemId, icon, iconColour, "Use the Smart tool for selecting, moving, and resizing notes",
                                   smartToolCommand, 14, 14, true);
        }
        case deleteToolItem:
        {
            auto icon = embeddedIcon ("tool_delete_svg");
            return createIconItem (itemId, icon, iconColour, "Use the Delete tool; click notes to delete until you switch back to Smart",
                                   deleteToolCommand, 22, 22, true);
        }
        case velocityToolItem:
        {
            auto icon = embeddedIcon ("tool_velocity_svg");
            return createIconItem (itemId, icon, iconColour,
                                   "Edit Velocity: select notes and drag up or down to adjust their velocities",
                                   velocityToolCommand, 22, 18, true);
        }
        case quantizeStartsItem:
        {
            auto* item = new ButtonToolbarItemComponent (itemId, "Qs", nullptr, nullptr, 32);
            item->setTooltip ("Quantize the start time of the selected notes");
            item->setCommandToTrigger (&commands, quantizeStartsCommand, true);
            return item;
        }
        case helpItem:
        {
            auto icon = embeddedIcon ("toolbar_help_svg");
            return createIconItem (itemId, icon, iconColour, "Help and documentation", 0, 22, 22, true);
        }
        default:
            return nullptr;
    }
}

TrackSelectorToolbarItem* ZanticToolbarFactory::createComboItem (int, const juce::String&)
{
    return new TrackSelectorToolbarItem();
}

juce::ToolbarItemComponent* ZanticToolbarFactory::createItem (int itemId)
{
    switch (itemId)
    {
        case logoItem:      return createIconItem (itemId, icons.logo, iconColour, {}, aboutCommand, 97, 56, false);
        case captureItem:   return new CaptureAudioToolbarButton();
        // Remembers the most recently created chooser. The pointer is valid only as long as the
        // toolbar keeps that item.
        case trackItem:     return trackChooser = createComboItem (itemId, "Track:");
        case followDawItem: return new TextToolbarButton (itemId, "DAW", true, "Follow selected track in DAW", 36, true);
        case analyzeItem:   return createIconItem (itemId, icons.analyze, iconColour, "Re-analyze the track", analyzeCommand, 18, 18, false);
        case snapItemId:    return snapItem = new SnapToComboToolbarItem ("Snap:");
        // No command is passed: the id is in togglesOnClick, so a click flips the button itself.
        case loopItem:      return createIconItem (itemId, icons.loop, iconColour, "Toggle Looping", 0, 22, 22, false);
        case undoItem:      return createIconItem (itemId, icons.undo, iconColour, "Undo", juce::StandardApplicationCommandIDs::undo, 18, 18, true);
        case redoItem:      return createIconItem (itemId, icons.redo, iconColour, "Redo", juce::StandardApplicationCommandIDs::redo, 18, 18, true);
        case settingsItem:  return createIconItem (itemId, icons.gear, iconColour, "Settings", settingsCommand, 22, 22, true);
        case websiteItem:   return createIconItem (itemId, icons.globe, iconColour, "Visit our website", websiteCommand, 22, 22, true);

        case smartToolItem: case deleteToolItem: case quantizeStartsItem: case helpItem: case velocityToolItem:
            return createToolItem (itemId);

        case toolGroupItem:
        {
            // The three tools become one toolbar item, so their own ids are not in the toolbar's
            // id list; a lookup by tool id has to search inside the group.
            auto* group = new ToolbarButtonGroup (itemId);
            for (auto id : { smartToolItem, velocityToolItem, deleteToolItem })
                group->addButton (createToolItem (id), 22);
            return group;
        }
        case quantizeGroupItem:
        {
            auto* group = new ToolbarButtonGroup (itemId);
            group->addButton (createToolItem (quantizeStartsItem), 32);
            return group;
        }
        case separatorItem: return new ButtonHeightToolbarSeparator();
        default:            return nullptr;
    }
}
