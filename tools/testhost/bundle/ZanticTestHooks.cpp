// The test build of the bundle: the shipped plug-in plus these functions, through which the test
// host reaches the capture of the newest processor (the host's copy of the framework cannot see
// our processor). Only this build exports them; the shipped bundle exports the VST3 entry points
// alone. Each runs its work on the plug-in's message thread.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "core/NonAraGlobalState.h"
#include "core/ProcessorTestHook.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "drummapping/BuiltInMappings.h"
#include "editor/WorkspaceComponentNonAra.h"
#include "editor/ZanticNonAraEditorView.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteLayer.h"
#include "noteeditor/NoteRowEditor.h"
#include "platform/HostCountIn.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <typeinfo>
#include <thread>

namespace
{
/** Runs the function on the plug-in's message thread with the newest processor; -1 without one. */
int withNewestProcessor (std::function<int (ZanticPluginProcessor&)> function)
{
    auto call = [&]() -> int
    {
        auto* newest = ProcessorTestHook::newestProcessor();
        return newest != nullptr ? function (*newest) : -1;
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        return call();

    struct Context { decltype (call)* function; int result; } context { &call, -1 };

    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* c) -> void*
    {
        auto& ctx = *static_cast<Context*> (c);
        ctx.result = (*ctx.function)();
        return nullptr;
    }, &context);
    return context.result;
}

juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text != nullptr ? text : "");
}
} // namespace

/** 1 when the newest processor armed a capture for the track, 0 otherwise. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_start_capture (const char* trackKeyUtf8)
{
    const auto track = fromUtf8 (trackKeyUtf8);
    return withNewestProcessor ([&] (ZanticPluginProcessor& p) { return p.startCapture (track).wasOk() ? 1 : 0; });
}

/** 1 when the newest processor's capture became a clip, 0 otherwise. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_stop_capture()
{
    return withNewestProcessor ([] (ZanticPluginProcessor& p)
    {
        const auto result = p.stopCapture();
        return result.file != juce::File() && result.hostPlayed ? 1 : 0;
    });
}

/** 1 while the newest processor's document analyses the track, 0 when idle, -1 without one. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_is_analysing (const char* trackKeyUtf8)
{
    const auto track = fromUtf8 (trackKeyUtf8);
    return withNewestProcessor ([&] (ZanticPluginProcessor& p)
    {
        auto* state = p.getNonAraGlobalState();
        return state == nullptr ? -1 : (state->isAnalysing (track) ? 1 : 0);
    });
}

//==============================================================================
/** Milliseconds from the construction of the newest processor's editor to its first painted
    frame; -1 while there is none or it has not painted yet. */
extern "C" __attribute__ ((visibility ("default"))) double zantic_test_hook_editor_opening_ms()
{
    double ms = -1.0;
    withNewestProcessor ([&] (ZanticPluginProcessor& p)
    {
        if (auto* editor = p.getEditor())
            ms = editor->getOpeningMilliseconds();
        return 0;
    });
    return ms;
}

/** The X window of the newest processor's editor; 0 while it has none. */
extern "C" __attribute__ ((visibility ("default"))) unsigned long zantic_test_hook_editor_window()
{
    unsigned long window = 0;
    withNewestProcessor ([&] (ZanticPluginProcessor& p)
    {
        if (auto* editor = p.getEditor())
            if (auto* peer = editor->getPeer())
                window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();

        return 0;
    });
    return window;
}

/** The centre of the capture button of the newest processor's editor, in pixels from the
    editor's top left: 1, or 0 when there is no such button. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_capture_button (int* x, int* y)
{
    return withNewestProcessor ([&] (ZanticPluginProcessor& p)
    {
        auto* editor = p.getEditor();
        auto* view = editor != nullptr ? editor->getView() : nullptr;
        auto* button = view != nullptr ? view->getToolbar().getItemWithId (ZanticToolbarFactory::captureItem) : nullptr;

        if (button == nullptr || x == nullptr || y == nullptr)
            return 0;

        const auto centre = editor->getLocalArea (button, button->getLocalBounds()).getCentre();
        *x = centre.x;
        *y = centre.y;
        return 1;
    });
}

/** 1 when the newest processor captures and its editor shows the armed capture overlay, 0 when
    not, -1 without a processor. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_capture_armed()
{
    return withNewestProcessor ([] (ZanticPluginProcessor& p)
    {
        auto* editor = p.getEditor();
        auto* view = editor != nullptr ? dynamic_cast<ZanticNonAraEditorView*> (editor->getView()) : nullptr;
        const auto capturing = p.getNonAraRenderer() != nullptr && p.getNonAraRenderer()->isCapturing();
        auto* overlay = view != nullptr ? &view->getWorkspace().getCaptureOverlay() : nullptr;
        return capturing && overlay != nullptr && overlay->isVisible() && overlay->isArmed() ? 1 : 0;
    });
}

//==============================================================================
/** A point in a part of the newest processor's editor ("lanes" or "notes"), in
    pixels from the editor's top left: 1, or 0 when there is no such part. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_editor_part (const char* partUtf8, int* x, int* y)
{
    const auto part = fromUtf8 (partUtf8);
    return withNewestProcessor ([&] (ZanticPluginProcessor& p)
    {
        auto* editor = p.getEditor();
        auto* view = editor != nullptr ? dynamic_cast<ZanticNonAraEditorView*> (editor->getView()) : nullptr;

        if (view == nullptr || x == nullptr || y == nullptr)
            return 0;

        auto& workspace = view->getWorkspace();
        juce::Component* target = part == "lanes" ? static_cast<juce::Component*> (&workspace.getWaveformsView())
                                : part == "notes" ? &workspace.getNoteEditor().GetComponent()
                                                  : nullptr;

        if (target == nullptr || ! target->isShowing())
            return 0;

        // Low in the part, below a lane's clips.
        const auto area = editor->getLocalArea (target, target->getLocalBounds());
        *x = area.getCentreX();
        *y = area.getBottom() - juce::jmin (12, area.getHeight() / 2);
        return 1;
    });
}

/** Window events that Xlib has read off the plug-in's display connection and JUCE has not yet
    handled; -1 without a display. For a failure message: input that never arrived. Message thread. */
extern "C" __attribute__ ((visibility ("default"))) int zantic_test_hook_x_events_held()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return display != nullptr ? juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) : -1;
}

/** Seconds that the newest processor's editor shows along its time axis; -1 without one. */
extern "C" __attribute__ ((visibility ("default"))) double zantic_test_hook_visible_seconds()
{
    double seconds = -1.0;
    withNewestProcessor ([&] (ZanticPluginProcessor& p)
    {
        if (auto* editor = p.getEditor(); editor != nullptr && editor->getView() != nullptr)
            seconds = editor->getView()->getViewModel().GetVisibleLength();

        return 0;
    });
    return seconds;
}

//==============================================================================
namespace
{
/** The blocks of one processor as its host gave them, from the arm of a capture to its stop: what
    the host said of each block, to set against where the capture put it. The audio thread fills
    a fixed array; the control folder's watcher writes the finished entries out, one line each:
    host sample position, song seconds (a count-in's from its beats), block size, playing, the
    host's beat position and the block's loudest input sample. */
class BlockTrace
{
public:
    /** Watcher thread: starts a new trace of the processor's blocks in the file. */
    void start (const ZanticPluginProcessor* processor, const juce::File& traceFile)
    {
        stop();
        file = traceFile;
        file.replaceWithText ("# host sample position, song seconds, block size, playing, beats, input peak\n");
        claimed = 0;
        writtenOut = 0;
        overflowNoted = false;

        for (auto& entry : entries)
            entry.ready = false;

        traced = processor;
    }

    /** Watcher thread: ends the trace, its file complete. */
    void stop()
    {
        traced = nullptr;
        flush();
        file = juce::File();
    }

    /** Watcher thread: appends the entries the audio thread has finished. */
    void flush()
    {
        if (file == juce::File())
            return;

        juce::String lines;
        const auto end = std::min (claimed.load(), (uint32_t) capacity);

        for (; writtenOut < end && entries[writtenOut].ready.load (std::memory_order_acquire); ++writtenOut)
        {
            const auto& e = entries[writtenOut];
            lines << (e.hasSamples ? juce::String (e.samplePosition) : "-") << " "
                  << (e.hasSeconds ? juce::String (e.songSeconds, 9) : "-") << " " << e.numSamples << " " << (e.playing ? 1 : 0)
                  << " " << (e.hasBeats ? juce::String (e.beats, 9) : "-") << " " << juce::String (e.peak, 6) << "\n";
        }

        if (claimed.load() > capacity && writtenOut == capacity && ! overflowNoted)
        {
            lines << "# the trace is full: later blocks are missing\n";
            overflowNoted = true;
        }

        if (lines.isNotEmpty())
            file.appendText (lines, false, false, "\n");
    }

    /** Audio thread. */
    static void observe (const ZanticPluginProcessor& processor, const juce::AudioBuffer<float>& buffer,
                         const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;

private:
    struct Entry
    {
        std::atomic<bool> ready { false };
        juce::int64 samplePosition = 0;
        double songSeconds = 0.0, beats = 0.0;
        float peak = 0.0f;
        int numSamples = 0;
        bool hasSamples = false, hasSeconds = false, hasBeats = false, playing = false;
    };

    // Over twenty minutes of blocks of 1,024 samples at 48 kHz; a take of the timing check needs a few hundred.
    static constexpr uint32_t capacity = 1u << 16;
    std::array<Entry, capacity> entries;
    std::atomic<uint32_t> claimed { 0 };
    std::atomic<const ZanticPluginProcessor*> traced { nullptr };
    uint32_t writtenOut = 0;
    bool overflowNoted = false;
    juce::File file;
};

BlockTrace blockTrace;

void BlockTrace::observe (const ZanticPluginProcessor& processor, const juce::AudioBuffer<float>& buffer,
                          const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    auto& trace = blockTrace;

    if (trace.traced.load (std::memory_order_acquire) != &processor)
        return;

    const auto index = trace.claimed.fetch_add (1);

    if (index >= capacity)
        return;

    auto& e = trace.entries[index];
    const auto samples = position.hasValue() ? position->getTimeInSamples() : decltype (position->getTimeInSamples()) {};
    const auto seconds = position.hasValue() ? zantic::platform::hostSongSeconds (*position) : std::nullopt;
    e.hasSamples = samples.hasValue();
    e.samplePosition = samples.hasValue() ? *samples : 0;
    e.hasSeconds = seconds.has_value();
    e.songSeconds = seconds.value_or (0.0);
    e.numSamples = buffer.getNumSamples();
    e.playing = position.hasValue() && position->getIsPlaying();
    const auto beats = position.hasValue() ? position->getPpqPosition() : decltype (position->getPpqPosition()) {};
    e.hasBeats = beats.hasValue();
    e.beats = beats.hasValue() ? *beats : 0.0;
    e.peak = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        e.peak = std::max (e.peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));

    e.ready.store (true, std::memory_order_release);
}

/** A host driven by its own script (a DAW's scripting shell) cannot call these functions: it
    talks to the plug-in through files in the folder that ZANTIC_TEST_CONTROL names. The script
    writes a request file and waits for the answer file, which appears whole (written, then
    renamed):
    - "arm" (a track key): "armed" holds 1 when the newest processor armed a capture for it.
    - "stop": "stopped" holds the capture's file, its song start in seconds and its length.
    - "export" (a MIDI file path): once the capture's analysis has ended, the editor (made when
      there is none) saves the track's notes there as the user's Save MIDI does; "exported"
      holds 1 and the song time the file starts at, or 0 and the reason. "notes.txt" then holds
      the song second of each note as the plug-in holds it.
    - "trace" (a file name): from now on that file in the folder traces the newest processor's
      blocks (BlockTrace), the host's transport among them; "traced" holds 1, or 0 without one.
    - "locate" (a part): "located" holds 1 and the screen pixel of the part, or 0 and the reason:
      "editor" (the open editor's centre), "note" (a note drawn in the open editor), or
      "button:<text>" (a showing button of the plug-in's windows with that text, or a tooltip that starts with it) or "window:<name>"
      (a showing window of the plug-in's with that name).
    - "focus": "focused" says which component of the plug-in has the keyboard focus and which
      X window the input focus, for failure messages.
    From the arm to the stop, "blocks.txt" traces the armed processor's blocks (BlockTrace).
    Without the variable nothing runs. */
class ControlFolder
{
public:
    ControlFolder()
    {
        if (const auto* path = std::getenv ("ZANTIC_TEST_CONTROL"); path != nullptr && *path != 0)
        {
            folder = juce::File (juce::String::fromUTF8 (path));
            ProcessorTestHook::setBlockObserver (BlockTrace::observe);
            watcher = std::thread ([this] { watch(); });
        }
    }

    ~ControlFolder()
    {
        quit = true;

        if (watcher.joinable())
            watcher.join();

        ProcessorTestHook::setBlockObserver (nullptr);
    }

private:
    juce::File folder;
    std::thread watcher;
    std::atomic<bool> quit { false };
    juce::String exportTrack;

    void watch()
    {
        while (! quit.load())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

            // The message thread exists only once the host made a plug-in.
            if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                continue;

            for (const auto* request : { "arm", "stop", "export", "trace", "locate", "focus" })
            {
                const auto file = folder.getChildFile (request);

                if (! file.existsAsFile())
                    continue;

                const auto text = file.loadFileAsString().trim();
                file.deleteFile();
                answer (request, text);
            }

            blockTrace.flush();
        }
    }

    void answer (const juce::String& request, const juce::String& text)
    {
        if (request == "arm")
        {
            exportTrack = text;
            const ZanticPluginProcessor* armed = nullptr;
            withNewestProcessor ([&] (ZanticPluginProcessor& p) { armed = &p; return 1; });
            blockTrace.start (armed, folder.getChildFile ("blocks.txt"));
            return reply ("armed", juce::String (zantic_test_hook_start_capture (text.toRawUTF8())));
        }

        if (request == "trace")
        {
            const ZanticPluginProcessor* newest = nullptr;
            withNewestProcessor ([&] (ZanticPluginProcessor& p) { newest = &p; return 1; });

            if (newest != nullptr)
                blockTrace.start (newest, folder.getChildFile (text));

            return reply ("traced", newest != nullptr ? "1" : "0");
        }

        if (request == "stop")
        {
            juce::String result = "0";
            withNewestProcessor ([&] (ZanticPluginProcessor& p)
            {
                const auto take = p.stopCapture();
                result = take.file.getFullPathName() + "\n" + juce::String (take.start, 9) + "\n" + juce::String (take.length, 9);
                return 1;
            });
            blockTrace.stop();
            return reply ("stopped", result);
        }

        if (request == "locate")
            return reply ("located", locate (text));

        if (request == "focus")
            return reply ("focused", describeFocus());

        // export: the analysis starts after the stop and runs in the background; poll for it off
        // the message thread.
        juce::String result = "0 no processor";

        for (int waited = 0; waited < 120000 && ! quit.load(); waited += 100)
        {
            if (zantic_test_hook_is_analysing (exportTrack.toRawUTF8()) != 1)
            {
                result = exportNotes (text);

                if (! result.startsWith ("0 Nothing to export"))
                    break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        reply ("exported", result);
    }

    /** Message thread work: "1" and the song time the file starts at, or "0" and the reason. */
    juce::String exportNotes (const juce::String& path)
    {
        juce::String result = "0 no processor";
        withNewestProcessor ([&] (ZanticPluginProcessor& p)
        {
            // An editor the host shows stays; one made here goes again.
            const auto madeHere = p.getEditor() == nullptr;
            auto* editor = dynamic_cast<ZanticEditor*> (p.createEditorIfNeeded());
            auto* view = editor != nullptr ? dynamic_cast<ZanticNonAraEditorView*> (editor->getView()) : nullptr;

            if (view == nullptr)
                return (result = "0 no editor view"), 0;

            view->setEditingTrack (exportTrack);
            auto* notes = dynamic_cast<NoteEditor*> (view->getNoteEditor());

            if (notes == nullptr)
                return (result = "0 no note editor"), 0;

            const auto range = notes->GetExportRange();
            const auto written = notes->ExportMidi (path);
            result = written.wasOk() ? "1\n" + juce::String (range.getStart(), 9) : "0 " + written.getErrorMessage();

            // The notes where the plug-in holds them, in song seconds: what its editor shows and
            // its sampler plays, to set the file against.
            juce::String songNotes;
            const auto held = notes->BuildExportSequence (notes->GetCurrentTrack(), -1.0e9, 1.0e9, {}, DrumMidi::GeneralMidiMapping());

            for (const auto* event : *held.sequence)
                if (event->message.isNoteOn())
                    songNotes << juce::String (event->message.getTimeStamp(), 9) << "\n";

            folder.getChildFile ("notes.txt").replaceWithText (songNotes, false, false, "\n");

            // The host never saw this editor: it goes before the host deletes the processor.
            if (madeHere)
            {
                p.editorBeingDeleted (editor);
                delete editor;
            }

            return 1;
        });
        return result;
    }

    /** Message thread work: "1" and the screen pixel "x y", or "0" and the reason. */
    static juce::String locate (const juce::String& part)
    {
        juce::String result;
        std::pair<const juce::String*, juce::String*> context { &part, &result };
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* c) -> void*
        {
            auto& [what, answer] = *static_cast<std::pair<const juce::String*, juce::String*>*> (c);
            const auto found = findPart (*what);
            *answer = found.has_value() ? "1\n" + juce::String (found->x) + " " + juce::String (found->y)
                                        : "0 no " + *what + " shows";
            return nullptr;
        }, &context);
        return result;
    }

    static std::optional<juce::Point<int>> findPart (const juce::String& part)
    {
        auto* processor = ProcessorTestHook::newestProcessor();
        auto* editor = processor != nullptr ? processor->getEditor() : nullptr;

        if (part.startsWith ("button:"))
        {
            const auto text = part.fromFirstOccurrenceOf (":", false, false);
            auto& desktop = juce::Desktop::getInstance();

            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* found = findButton (*desktop.getComponent (i), text))
                    return found->localPointToGlobal (found->getLocalBounds().getCentre());

            return std::nullopt;
        }

        if (part.startsWith ("window:"))
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* window = desktop.getComponent (i); window->isShowing() && window->getName() == part.fromFirstOccurrenceOf (":", false, false))
                    return window->localPointToGlobal (window->getLocalBounds().getCentre());

            return std::nullopt;
        }

        if (editor == nullptr || ! editor->isShowing())
            return std::nullopt;

        if (part == "editor")
            return editor->localPointToGlobal (editor->getLocalBounds().getCentre());

        auto* zanticEditor = dynamic_cast<ZanticEditor*> (editor);
        auto* view = zanticEditor != nullptr ? dynamic_cast<ZanticNonAraEditorView*> (zanticEditor->getView()) : nullptr;
        auto* notes = view != nullptr ? dynamic_cast<NoteEditor*> (view->getNoteEditor()) : nullptr;

        if (part != "note" || notes == nullptr || ! notes->isShowing())
            return std::nullopt;

        // The note nearest the middle of the view, hit where the editor's own press would hit it.
        const auto area = notes->getLocalBounds().reduced (8);
        std::optional<juce::Point<int>> best;

        for (const auto& layer : notes->GetShownLayers())
            if (const auto* noteLayer = dynamic_cast<const NoteLayer*> (layer.get()))
                for (int y = area.getY(); y < area.getBottom(); y += 2)
                    for (int x = area.getX(); x < area.getRight(); x += 2)
                        if (noteLayer->HitTest ({ (float) x, (float) y }) != nullptr
                            && (! best || std::abs (x - area.getCentreX()) < std::abs (best->x - area.getCentreX())))
                            best = juce::Point<int> (x, y);

        return best.has_value() ? std::optional<juce::Point<int>> (notes->localPointToGlobal (*best)) : std::nullopt;
    }

    static juce::Button* findButton (juce::Component& component, const juce::String& text)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&component); button != nullptr && button->isShowing()
                                                                    && (button->getButtonText().equalsIgnoreCase (text) || button->getTooltip().startsWithIgnoreCase (text)))
            return button;

        for (auto* child : component.getChildren())
            if (auto* found = findButton (*child, text))
                return found;

        return nullptr;
    }

    static juce::String describeFocus()
    {
        juce::String result;
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* context) -> void*
        {
            auto& answer = *static_cast<juce::String*> (context);
            const auto* focused = juce::Component::getCurrentlyFocusedComponent();
            const auto describe = [] (const juce::Component* c)
            {
                return c == nullptr ? juce::String ("none")
                                    : juce::String (typeid (*c).name()) + (c->getName().isNotEmpty() ? " \"" + c->getName() + "\"" : juce::String());
            };

            answer << "keyboard focus: " << describe (focused) << " in window " << describe (focused != nullptr ? focused->getTopLevelComponent() : nullptr);

            auto* display = juce::XWindowSystem::getInstance()->getDisplay();
            ::Window window = 0;
            int revert = 0;

            if (display != nullptr)
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                juce::X11Symbols::getInstance()->xGetInputFocus (display, &window, &revert);
            }

            answer << "; X input focus 0x" << juce::String::toHexString ((juce::int64) window) << ", the editor's window 0x"
                   << juce::String::toHexString ((juce::int64) zantic_test_hook_editor_window());
            return nullptr;
        }, &result);
        return result;
    }

    void reply (const juce::String& name, const juce::String& text)
    {
        const auto temporary = folder.getChildFile (name + ".part");
        temporary.replaceWithText (text, false, false, "\n");
        temporary.moveFileTo (folder.getChildFile (name));
    }
};

ControlFolder controlFolder;
} // namespace
