/*
 * Passes the toolbar's clicks to its owner through callbacks, each checked before use because the
 * owner may leave it unset, and brings the owner's state back to the items. setInterfaceEnabled
 * and setTrackSelected switch items by id, and an id this mode's toolbar lacks is passed over. The
 * note tools are different: updateToolStates reads their enabled and ticked state from the command
 * manager, after both of those setters and after command notices. The track chooser pairs its box
 * entries with a key list by position, so both have to be filled together.
 */
#include "editor/ZanticToolbarComponent.h"

#include "editor/ZanticNoteEditorHelpPopup.h"
#include "lookandfeel/ZanticLookAndFeel.h"

const juce::String ZanticToolbarComponent::noTrack ("<None>");

using Ids = ZanticToolbarFactory::ItemIds;

ZanticToolbarComponent::ZanticToolbarComponent (juce::ApplicationCommandManager& commands, bool araMode, bool loopAllowed)
    : commandManager (&commands),
      factory (findColour (ZanticLookAndFeel::toolbarTextColourId), commands, araMode, loopAllowed),
      isAra (araMode)
{
    // The factory makes the items inside addDefaultItems, so it needs its icons before that call,
    // and the lookups below find items only after it.
    factory.setIcons (ZanticToolbarFactory::loadIcons());
    addAndMakeVisible (toolbar);
    toolbar.addDefaultItems (factory);

    if (auto* snap = getSnapSelector())
        snap->onChoice = [this] (const SnapGridSelector::Choice& choice) { if (onSnapChoice) onSnapChoice (choice); };

    if (isAra)
    {
        if (auto* tracks = factory.trackChooser)
            tracks->onChange = [this] (const juce::String& key)
            {
                // The items that need a track follow the choice before the owner hears of it. The
                // key goes on unchanged, so the owner can receive noTrack.
                setTrackSelected (key.isNotEmpty() && key != noTrack);
                if (onTrackChosen)
                    onTrackChosen (key);
            };

        if (auto* daw = getItemWithId (Ids::followDawItem))
            daw->onClick = [this, daw] { if (onFollowDawChanged) onFollowDawChanged (daw->getToggleState()); };

        if (auto* loop = getItemWithId (Ids::loopItem))
            loop->onClick = [this, loop] { if (onLoopChanged) onLoopChanged (loop->getToggleState()); };
    }
    else if (auto* capture = getItemWithId (Ids::captureItem))
    {
        capture->onClick = [this, capture] { if (onCaptureChanged) onCaptureChanged (capture->getToggleState()); };
    }

    if (auto* help = getItemWithId (Ids::helpItem))
        help->onClick = [this] { showHelpPopup(); };

    commandManager->addListener (this);
    updateToolStates();
}

ZanticToolbarComponent::~ZanticToolbarComponent()
{
    commandManager->removeListener (this);
    // The menu uses this component's look and feel, so it is closed before the component goes.
    helpMenu.close();
}

void ZanticToolbarComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ZanticLookAndFeel::panelColourId));
}

void ZanticToolbarComponent::resized()
{
    toolbar.setBounds (getLocalBounds());
}

//==============================================================================
juce::ToolbarItemComponent* ZanticToolbarComponent::getItemWithId (int id)
{
    for (int i = 0; i < toolbar.getNumItems(); ++i)
    {
        auto* item = toolbar.getItemComponent (i);

        if (item == nullptr)
            continue;

        if (item->getItemId() == id)
            return item;

        // Grouped buttons are not toolbar items themselves, so the group's members are searched
        // too; otherwise their ids would come back null.
        if (auto* group = dynamic_cast<ToolbarButtonGroup*> (item))
            for (int b = 0; b < group->getNumButtons(); ++b)
                if (auto* member = group->getButton (b); member != nullptr && member->getItemId() == id)
                    return member;
    }

    return nullptr;
}

SnapGridSelector* ZanticToolbarComponent::getSnapSelector() noexcept
{
    return factory.snapItem != nullptr ? &factory.snapItem->selector : nullptr;
}

void ZanticToolbarComponent::setItemEnabled (int id, bool enabled)
{
    if (auto* item = getItemWithId (id))
        item->setEnabled (enabled);
}

void ZanticToolbarComponent::setInterfaceEnabled (bool enabled)
{
    // Kept for updateToolStates, which runs again on later command notices and must leave the
    // tools off while the interface is disabled.
    interfaceEnabled = enabled;

    for (auto id : { Ids::logoItem, Ids::websiteItem, Ids::helpItem })
        setItemEnabled (id, true);

    for (auto id : { Ids::analyzeItem, Ids::snapItemId, Ids::undoItem, Ids::redoItem, Ids::settingsItem })
        setItemEnabled (id, enabled);

    if (isAra)
        for (auto id : { Ids::trackItem, Ids::followDawItem, Ids::loopItem })
            setItemEnabled (id, enabled);
    else
        setItemEnabled (Ids::captureItem, enabled);

    updateToolStates();
}

void ZanticToolbarComponent::setTrackSelected (bool selected)
{
    for (auto id : { Ids::logoItem, Ids::snapItemId, Ids::websiteItem, Ids::helpItem })
        setItemEnabled (id, true);

    if (isAra)
    {
        setItemEnabled (Ids::trackItem, true);
        setItemEnabled (Ids::followDawItem, true);
        setItemEnabled (Ids::loopItem, selected);
    }
    else
    {
        setItemEnabled (Ids::captureItem, true);
    }

    for (auto id : { Ids::analyzeItem, Ids::undoItem, Ids::redoItem })
        setItemEnabled (id, selected);

    updateToolStates();
}

void ZanticToolbarComponent::updateToolStates()
{
    const std::pair<int, juce::CommandID> tools[] = {
        { Ids::smartToolItem, ZanticToolbarFactory::smartToolCommand },
        { Ids::deleteToolItem, ZanticToolbarFactory::deleteToolCommand },
        { Ids::quantizeStartsItem, ZanticToolbarFactory::quantizeStartsCommand },
        { Ids::velocityToolItem, ZanticToolbarFactory::velocityToolCommand },
    };

    for (const auto& [id, command] : tools)
    {
        auto* item = getItemWithId (id);

        if (item == nullptr)
            continue;

        juce::ApplicationCommandInfo info (command);
        const auto* target = commandManager->getTargetForCommand (command, info);
        // Without a target the info keeps its initial flags, in which the disabled bit is clear,
        // so the test for a target is what turns the tool off.
        item->setEnabled (interfaceEnabled && target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
        item->setToggleState ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0, juce::dontSendNotification);
    }

    setItemEnabled (Ids::helpItem, true);
}

void ZanticToolbarComponent::applicationCommandListChanged()
{
    // The buttons bound to commands update themselves from the same notice, in an order JUCE
    // does not promise: decide the tools' states once they all have.
    juce::Component::SafePointer<ZanticToolbarComponent> safeThis (this);
    // callAsync runs the function after the present message, by which time this component may be
    // deleted; the pointer is null then.
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->updateToolStates();
    });
}

//==============================================================================
void ZanticToolbarComponent::setTrackList (const std::vector<juce::String>& trackKeys, const juce::String& currentKey,
                                           const std::vector<juce::String>& displayNames)
{
    auto* chooser = factory.trackChooser;

    if (chooser == nullptr)
        return;

    auto& box = chooser->comboBox;
    box.clear (juce::dontSendNotification);
    // Entry i has box id i + 1, because a ComboBox uses 0 for no selection. With tracks A and B
    // the ids are 1 and 2, and noTrack gets 3.
    chooser->trackKeys = trackKeys;
    chooser->trackKeys.push_back (noTrack);

    int id = 1;

    for (size_t i = 0; i < trackKeys.size(); ++i, ++id)
    {
        const auto text = i < displayNames.size() ? displayNames[i] : trackKeys[i];

        // A track without any text gets no entry, but its id is still used up, so the later ids
        // keep matching trackKeys.
        if (text.isNotEmpty())
            box.addItem (text, id);
    }

    box.addItem (noTrack, id);
    selectTrack (currentKey);

    // 0 here means the current key is not in the list or has no entry; the box then shows noTrack.
    if (box.getSelectedId() == 0)
        box.setSelectedId (id, juce::dontSendNotification);
}

void ZanticToolbarComponent::selectTrack (const juce::String& trackKey)
{
    auto* chooser = factory.trackChooser;

    if (chooser == nullptr)
        return;

    const auto key = trackKey.isEmpty() ? noTrack : trackKey;

    for (size_t i = 0; i < chooser->trackKeys.size(); ++i)
    {
        if (chooser->trackKeys[i] == key)
        {
            chooser->comboBox.setSelectedId ((int) i + 1, juce::dontSendNotification);
            return;
        }
    }
}

void ZanticToolbarComponent::showHelpPopup()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // JUCE keeps item id 0 for a dismissed menu, so the entry has another one. The menu takes over
    // the popup, and each call makes a new one.
    menu.addCustomItem (-1, std::make_unique<ZanticNoteEditorHelpPopup>());

    auto options = juce::PopupMenu::Options().withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);

    if (auto* help = getItemWithId (Ids::helpItem))
        options = options.withTargetComponent (help);

    // Read before showMenuAsync, because the open menu becomes the modal component itself;
    // helpMenu receives the one from before.
    auto* modalBefore = juce::Component::getCurrentlyModalComponent();
    menu.showMenuAsync (options);
    helpMenu.remember (modalBefore);
}
