#pragma once

#include "core/ActiveEditorRegistry.h"
#include "core/AppSettings.h"
#include "model/Identifiers.h"
#include "model/PitchModel.h"
#include "model/SongDataModel.h"
#include "platform/MessageBox.h"
#include "playback/SynthFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

class ZanticEditor;
class ZanticLookAndFeel;
class WaveformCache;
class ClipWaveformCache;

/** What all editors and renderers of one document share: the settings, the models, the
    audio formats and sampler factory, the audition keyboard, the open editors and the log.

    One per ARA document (base of the document controller) or per plug-in instance without
    ARA (base of the non-ARA document state); several may live in one process. The first one
    binds the inference runtime for the whole process. While any is open, JUCE's logger leads
    into the log of the newest one still open; the host's std::cout and std::cerr stay its own.
    Message thread only.
*/
class GlobalState  : public ActiveEditorRegistry::Listener
{
public:
    GlobalState();
    ~GlobalState() override;

    //==============================================================================
    /** Called by the editor window's constructor: it becomes the active editor. */
    void registerEditor (ZanticEditor* editor);
    /** Called by the editor window's destructor; the first remaining one becomes active
        when none is. */
    void unregisterEditor (ZanticEditor* editor);

    void activeEditorChanged (juce::Component*) override {}

    //==============================================================================
    /** A dialog of this document: when the document closes it leaves its modal state with
        result 0. Dialogs of other documents and of the host stay open. */
    void adoptDialog (juce::Component& dialog);
    /** An asynchronous warning box that belongs to this document. */
    void showWarning (const juce::String& title, const juce::String& message);

    //==============================================================================
    /** "logs" beside the settings file. */
    static juce::File getLogFolder();

    /** This state's log file; none after destruction began. */
    juce::File getLogFile() const;

    /** How many times this process bound the inference runtime: 1 once any global state was
        made, never more. */
    static int getRuntimeBindCount() noexcept;

    /** Deletes the oldest files of the folder (by modification time) until maxFiles remain. */
    static void keepNewestFiles (const juce::File& folder, int maxFiles);

    //==============================================================================
    // Shared with the rest of the system, in construction order.

    // Shared so that a thread writing a line keeps it alive past our destruction.
    std::shared_ptr<juce::FileLogger> logger;
    AppSettings settings;
    /** Over a new "PitchViewer" tree; the subclass points its document callbacks at itself. */
    PitchModel pitchModel { juce::ValueTree (IDs::PitchViewer) };
    /** Installed by the subclass: the ARA or the non-ARA song model. */
    std::unique_ptr<SongDataModel> songModel;
    juce::AudioFormatManager formatManager;
    std::shared_ptr<WaveformCache> waveformCache;           // peak sources of the host's audio sources
    std::shared_ptr<ClipWaveformCache> clipWaveformCache;   // peak sources of the captured files
    SynthFactory synthFactory { &formatManager };   // usable once the constructor registered the formats
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel;
    juce::MidiKeyboardState keyboardState;
    /** The ARA region sequence whose notes keyboardState shows. */
    std::atomic<const void*> keyboardStateOwner { nullptr };
    ActiveEditorRegistry editorRegistry;
    std::vector<ZanticEditor*> editors;   // not owned, in registration order

protected:
    /** Opens the log (first call only), makes it the process's log
        and writes the header. */
    void initialiseLogger();

    /** Leaves the log of the process and keeps only the ten newest files of the log folder. */
    void pruneLogFiles();

private:
    void writeLogHeader();
    static void bindRuntimeOnce();

    std::vector<juce::Component::SafePointer<juce::Component>> dialogs;
    struct WarningBox
    {
        juce::ScopedMessageBox box;
        std::shared_ptr<bool> answered = std::make_shared<bool> (false);
    };
    std::vector<WarningBox> warningBoxes;

    void closeDialogs();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalState)
};
