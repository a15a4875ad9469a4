/*
 * Offers a fixed set of toolbar commands and records which ones are performed. A command manager
 * can ask it for the list, for each command's name and tick, and finally to run one. The two
 * public settings are read at each request, so a test can change them in between.
 */
#pragma once

#include "editor/ZanticToolbarFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zantic::test
{
/** The editor view's and the note editor's commands, as a view would answer them; the tool
    commands only while the note editor is there. */
struct ViewCommands  : juce::ApplicationCommandTarget
{
    bool hasNoteEditor = true;
    juce::CommandID currentTool = ZanticToolbarFactory::smartToolCommand;

    // Ends the chain: a command not listed below is not looked for anywhere else.
    juce::ApplicationCommandTarget* getNextCommandTarget() override    { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (juce::CommandID id : { ZanticToolbarFactory::aboutCommand, ZanticToolbarFactory::settingsCommand,
                                    ZanticToolbarFactory::websiteCommand, ZanticToolbarFactory::analyzeCommand })
            ids.add (id);
        ids.add (juce::StandardApplicationCommandIDs::undo);
        ids.add (juce::StandardApplicationCommandIDs::redo);

        if (hasNoteEditor)
            for (juce::CommandID id : { ZanticToolbarFactory::smartToolCommand, ZanticToolbarFactory::deleteToolCommand,
                                        ZanticToolbarFactory::quantizeStartsCommand, ZanticToolbarFactory::velocityToolCommand })
                ids.add (id);
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Command " + juce::String (id), "", "", 0);
        // The tick follows currentTool, so at most one listed command is ticked.
        info.setTicked (id == currentTool);
    }

    // Accepts any command and reports it as handled.
    bool perform (const InvocationInfo& info) override    { performed.add (info.commandID); return true; }

    // Kept in the order performed, repeats included.
    juce::Array<juce::CommandID> performed;
};
} // namespace zantic::test
