/*
 * Builds and takes down what the editors of one document share, and keeps the log files behind it.
 * Construction opens a log and adds it to the process-wide router before anything else, so that
 * the lines of the following steps have a file to go to; the inference runtime is then bound once
 * for the process. Editors come and go through a plain list and the registry, which are updated
 * together. Destruction detaches the listener, closes this document's dialogs and only then leaves
 * the router and thins out the log folder.
 */
#include "core/GlobalState.h"

#include "analysis/DrumModelRuntime.h"
#include "analysis/ClipWaveformCache.h"
#include "analysis/WaveformCache.h"

#include "core/LogRouter.h"
#include "core/ProcessWideObjects.h"
#include "core/ProductVersion.h"
#include "core/ZanticEditor.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "playback/HlndSamplerSound.h"
#include "platform/Platform.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <mutex>

namespace
{
    // Raised only inside the call_once block of bindRuntimeOnce, so it counts real bindings and
    // not the states that asked for one.
    std::atomic<int> runtimeBindCount { 0 };

    juce::String yesNo (bool b)   { return b ? "yes" : "no"; }

    juce::String rectangleText (juce::Rectangle<int> r)
    {
        return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " " + juce::String (r.getHeight());
    }

    juce::String systemReport()
    {
        juce::StringArray lines;
        lines.add ("Device type:      Linux (Desktop)");
        lines.add ("CPU vendor:       " + zantic::platform::getCpuVendor());
        lines.add ("CPU model:        " + zantic::platform::getCpuBrand().trim());
        lines.add ("CPU has SSE:      " + yesNo (juce::SystemStats::hasSSE()));
        lines.add ("CPU has SSE2:     " + yesNo (juce::SystemStats::hasSSE2()));
        lines.add ("CPU has SSE3:     " + yesNo (juce::SystemStats::hasSSE3()));
        lines.add ("CPU has SSSE3:    " + yesNo (juce::SystemStats::hasSSSE3()));
        lines.add ("CPU has SSE4.1:   " + yesNo (juce::SystemStats::hasSSE41()));
        lines.add ("CPU has SSE4.2:   " + yesNo (juce::SystemStats::hasSSE42()));
        lines.add ("CPU has AVX2:     " + yesNo (juce::SystemStats::hasAVX2()));
        lines.add ("CPU has Neon:     " + yesNo (juce::SystemStats::hasNeon()));

        // Either value may come back empty from the system; the report then shows US or en, so the
        // line is never blank.
        const auto region = juce::SystemStats::getUserRegion();
        const auto language = juce::SystemStats::getUserLanguage();
        lines.add ("User region:      " + (region.isNotEmpty() ? region : juce::String ("US")));
        lines.add ("User language:    " + (language.isNotEmpty() ? language : juce::String ("en")));
        lines.add ("Display language: " + juce::SystemStats::getDisplayLanguage());

        juce::Array<juce::File> roots;
        juce::File::findFileSystemRoots (roots);
        juce::StringArray rootNames;

        for (auto& root : roots)
            rootNames.add (root.getFullPathName());

        lines.add ("File System roots: " + rootNames.joinIntoString (", "));

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        lines.add ("Free space in home folder: " + juce::File::descriptionOfSizeInBytes (home.getBytesFreeOnVolume()));

        // Counts from 1 for the reader: the first display gives "Display 1 (main):" if it is the
        // main one.
        int number = 0;

        for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
        {
            lines.add ("Display " + juce::String (++number) + (display.isMain ? " (main)" : "") + ":");
            lines.add ("  Total area: " + rectangleText (display.totalArea));
            lines.add ("  User area:  " + rectangleText (display.userArea));
            lines.add ("  DPI: " + juce::String (display.dpi));
            lines.add ("  Scale: " + juce::String (display.scale));
        }

        lines.add ("Orientation: Upright");
        // joinIntoString puts the break between lines only, so the last line gets its own.
        return lines.joinIntoString ("\r\n") + "\r\n";
    }
} // namespace

//==============================================================================
GlobalState::GlobalState()
    : waveformCache (std::make_shared<WaveformCache>()),
      clipWaveformCache (std::make_shared<ClipWaveformCache>()),
      lookAndFeel (GetSharedLookAndFeel())
{
    // Has to come first: the host line below and whatever the runtime binding logs would otherwise
    // miss this document's file.
    initialiseLogger();
    juce::Logger::writeToLog ("Host DAW: " + juce::String (juce::PluginHostType().getHostDescription()));

    bindRuntimeOnce();

    formatManager.registerBasicFormats();

    editorRegistry.addListener (this);
    pitchModel.SetAlgorithmName ("drums");
}

GlobalState::~GlobalState()
{
    // Undoes the constructor's addListener before the rest is taken down, so the registry holds no
    // pointer to a dying listener.
    editorRegistry.removeListener (this);
    purgeSamplerSoundCache();

    // Only this document's own: another document's dialog, or the host's, is none of its business.
    closeDialogs();

    // Last, so that this log stays registered with the router while the steps above run.
    pruneLogFiles();
}

//==============================================================================
void GlobalState::adoptDialog (juce::Component& dialog)
{
    // A SafePointer turns null when its component is deleted. Such entries are swept out here, so
    // the list doesn't grow with each dialog ever opened.
    dialogs.erase (std::remove_if (dialogs.begin(), dialogs.end(), [] (const auto& d) { return d == nullptr; }), dialogs.end());
    dialogs.emplace_back (&dialog);
}

void GlobalState::showWarning (const juce::String& title, const juce::String& message)
{
    // Boxes the user has answered are dropped when the next warning comes, not inside their own
    // callback. Those still open must stay in the list, because destroying a ScopedMessageBox
    // closes its box.
    warningBoxes.erase (std::remove_if (warningBoxes.begin(), warningBoxes.end(), [] (const auto& b) { return *b.answered; }),
                        warningBoxes.end());
    WarningBox warning;
    // The callback holds its own share of the flag, so it can still set it after the WarningBox
    // was moved into the vector or destroyed.
    warning.box = zantic::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message, { "Ok" }, nullptr,
                                          [answered = warning.answered] (int) { *answered = true; });
    warningBoxes.push_back (std::move (warning));
}

void GlobalState::closeDialogs()
{
    // Destroying the ScopedMessageBox objects closes the boxes still on screen.
    warningBoxes.clear();

    // Dialogs deleted meanwhile read as null and are skipped. Passing false asks whether the
    // dialog is modal at all, not whether it is the foremost one, so a dialog underneath another
    // is ended too.
    for (auto& dialog : dialogs)
        if (auto* d = dialog.getComponent(); d != nullptr && d->isCurrentlyModal (false))
            d->exitModalState (0);

    dialogs.clear();
}

//==============================================================================
juce::File GlobalState::getLogFolder()
{
    return makeSettingsFileOptions().getDefaultFile().getParentDirectory().getChildFile ("logs");
}

juce::File GlobalState::getLogFile() const
{
    // pruneLogFiles resets the logger, and from then on this gives an empty File.
    return logger != nullptr ? logger->getLogFile() : juce::File();
}

int GlobalState::getRuntimeBindCount() noexcept   { return runtimeBindCount.load(); }

void GlobalState::bindRuntimeOnce()
{
    // One flag for all instances: a second document made at the same moment waits here until the
    // first has finished binding.
    static std::once_flag once;

    std::call_once (once, []
    {
        ++runtimeBindCount;
        BindInferenceRuntime();   // a missing library logs one line and leaves analysis off
    });
}

void GlobalState::initialiseLogger()
{
    // A further call keeps the open file and only writes the header again.
    if (logger == nullptr)
    {
        const auto name = "Zantic Drums_" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S");
        auto file = getLogFolder().getChildFile (name + ".txt");

        // The name is exact to the second, so two documents opened within one second would share
        // it. FileLogger with a size limit of 0 deletes a file already at its path, hence the move
        // to a numbered sibling.
        if (file.exists())
            file = file.getNonexistentSibling (true);

        const juce::String welcome = juce::String ("Zantic Drums ") + zantic::productVersion + "  ---  Build date: " + __DATE__;
        logger = std::make_shared<juce::FileLogger> (file, welcome, 0);
        // From here on juce::Logger::writeToLog ends in this file, which the header written below
        // depends on.
        zantic::LogRouter::getInstance().add (logger);
    }

    writeLogHeader();
}

void GlobalState::writeLogHeader()
{
    juce::Logger::writeToLog (zantic::platform::getOperatingSystemName());
    juce::Logger::writeToLog ("CPU: " + juce::String (juce::SystemStats::getCpuSpeedInMegahertz()) + "MHz  Cores: "
                              + juce::String (juce::SystemStats::getNumCpus()) + "  "
                              + juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + "MB");
    juce::Logger::writeToLog (systemReport());
}

void GlobalState::keepNewestFiles (const juce::File& folder, int maxFiles)
{
    // Looks at plain files directly in the folder, whatever their names; subfolders are left
    // alone.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");

    if (files.size() <= maxFiles)
        return;

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getLastModificationTime() < b.getLastModificationTime();
    });

    // Sorted oldest first, so the surplus is at the front: 13 files with a limit of 10 delete
    // indices 0, 1 and 2.
    for (int i = 0; i < files.size() - maxFiles; ++i)
        files.getReference (i).deleteFile();   // a file still open elsewhere may stay
}

void GlobalState::pruneLogFiles()
{
    // The log of the state opened before this one (if any) takes the lines again.
    zantic::LogRouter::getInstance().remove (logger.get());

    if (logger != nullptr)
    {
        // Uses the folder this log really lies in. The log itself counts as one of the ten.
        keepNewestFiles (logger->getLogFile().getParentDirectory(), 10);
        logger.reset();   // a thread still writing a line holds it until that line is done
    }
}

//==============================================================================
void GlobalState::registerEditor (ZanticEditor* editor)
{
    // The registry must know the editor before globalFocusChanged names it as the focused
    // component.
    editors.push_back (editor);
    editorRegistry.registerEditor (editor);
    editorRegistry.globalFocusChanged (editor);
}

void GlobalState::unregisterEditor (ZanticEditor* editor)
{
    editors.erase (std::remove (editors.begin(), editors.end(), editor), editors.end());
    editorRegistry.unregisterEditor (editor);

    // Checked only after the editor has left the registry. Closing one in the background leaves
    // the active editor as it is.
    if (editorRegistry.getActiveEditor() == nullptr && ! editorRegistry.getEntries().isEmpty())
        editorRegistry.setActiveEditor (editorRegistry.getEntries().getFirst().editor);
}
