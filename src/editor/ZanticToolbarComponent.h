#pragma once

#include "editor/SnapGridSelector.h"
#include "editor/ZanticToolbarFactory.h"
#include "lookandfeel/PopupMenuCloser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The strip across the top of the editor view: a juce::Toolbar filled once with the factory's
    default items, wired to the view through five callbacks and to the view's command manager.

    The note-tool buttons show the note editor's tool commands: enabled only while the interface
    is enabled and a command target claims them, pressed for the ticked (current) tool.
    Owned by the editor view; the command manager must outlive it. Message thread only.
*/
class ZanticToolbarComponent  : public juce::Component,
                                private juce::ApplicationCommandManagerListener
{
public:
    ZanticToolbarComponent (juce::ApplicationCommandManager&, bool isAra, bool loopAllowed);
    ~ZanticToolbarComponent() override;

    std::function<void (const juce::String& trackKey)> onTrackChosen;   // a key, or "<None>"
    std::function<void (const SnapGridSelector::Choice&)> onSnapChoice;
    std::function<void (bool)> onFollowDawChanged;
    std::function<void (bool)> onLoopChanged;
    std::function<void (bool)> onCaptureChanged;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The item with this id, looking into button groups too; null when there is none. */
    juce::ToolbarItemComponent* getItemWithId (int id);

    /** Disabling keeps the logo, the web site and help reachable. */
    void setInterfaceEnabled (bool enabled);
    /** Whether a track is being edited: the track's actions follow it. */
    void setTrackSelected (bool selected);
    /** Fills the track chooser (ARA) with the keys, shown by their display names, and "<None>";
        selects currentKey, else "<None>". Sends no notification. */
    void setTrackList (const std::vector<juce::String>& trackKeys, const juce::String& currentKey,
                       const std::vector<juce::String>& displayNames);
    /** Selects the entry of this key without notification; an empty key is "<None>". */
    void selectTrack (const juce::String& trackKey);
    void updateToolStates();

    /** Opens the note editor's help page below the help button. */
    void showHelpPopup();

    SnapGridSelector* getSnapSelector() noexcept;
    TrackSelectorToolbarItem* getTrackChooser() noexcept    { return factory.trackChooser; }
    juce::Toolbar& getToolbar() noexcept                     { return toolbar; }

    static const juce::String noTrack;   // "<None>"

private:
    juce::ApplicationCommandManager* commandManager;   // not owned
    juce::Toolbar toolbar;
    ZanticToolbarFactory factory;
    const bool isAra;
    bool interfaceEnabled = true;
    PopupMenuCloser helpMenu;

    void setItemEnabled (int id, bool enabled);
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    void applicationCommandListChanged() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZanticToolbarComponent)
};
