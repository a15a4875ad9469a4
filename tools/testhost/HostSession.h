#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace zantic::testhost
{
class CaptureRoundTrip;

struct HostOptions
{
    juce::File bundle;
    juce::File screenshot;      // none: the editor step still runs, nothing is saved
    juce::String session;       // name of an extra scripted session, empty for none
};

/** The transport the host shows the plug-in: a moving position while playing. */
class HostPlayHead  : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples);

    double sampleRate = 44100.0, bpm = 120.0;
    bool playing = true, recording = false;
    juce::int64 samplePosition = 0;
};

/** Runs the steps of a DAW session one after another on the message thread. */
class HostSession
{
public:
    explicit HostSession (HostOptions);
    ~HostSession();

    /** Starts the steps; `onDone` gets whether every step passed. */
    void run (std::function<void (bool)> onDone);

    //==============================================================================
    bool report (const juce::String& step, bool passed, const juce::String& detail = {});

    std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::String& error);
    /** Runs `numBlocks` blocks of `blockSize` through the plug-in with `input` cycled as input. */
    juce::AudioBuffer<float> process (juce::AudioPluginInstance&, const juce::AudioBuffer<float>& input,
                                      int blockSize, int numBlocks);

    HostOptions options;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    HostPlayHead playHead;
    bool allPassed = true;

private:
    void scanStep();
    void processStep();
    void stateStep();
    void editorStep (std::function<void()> next);
    /** Looks again for up to 10 s while the window shows nothing painted, then calls then. */
    void screenshot (const juce::File& png, const juce::String& step, std::function<void()> then, int triesLeft = 50);
    /** A real X click on the capture button of the editor, then `then` once it arrived. */
    void clickCaptureButton (juce::AudioProcessorEditor*, std::function<void()> then, bool expectArmed);
    void waitForCaptureArmed (bool armed, int triesLeft, std::function<void()> then);
    /** Calls then (true) once the editor's own X window lies under the screen point, or (false)
        when it still does not after the tries; the window maps on the plug-in's schedule. */
    void waitForEditorWindowAt (juce::Point<int> screenPosition, int triesLeft, std::function<void (bool)> then);
    void waitForZoomIn (double before, int triesLeft, std::function<void()> then);
    /** Real X clicks into parts of the editor, each followed by a key of the editor's commands. */
    void keysAfterClicksStep (juce::AudioProcessorEditor*, juce::StringArray parts, std::function<void()> then);
    void closeEditor (juce::AudioProcessorEditor*, std::function<void()> next);
    /** Puts the X keyboard focus on a focus window of the host's, as a DAW's toolkit does. */
    bool focusHostWindow (juce::String& error);
    bool findHooks();

    /** What the test build of the bundle tells about its editor. */
    struct EditorHooks
    {
        double (*openingMs)() = nullptr;
        int (*captureButton) (int*, int*) = nullptr;
        int (*captureArmed)() = nullptr;
        int (*editorPart) (const char*, int*, int*) = nullptr;
        double (*visibleSeconds)() = nullptr;
        unsigned long (*editorWindow)() = nullptr;
        int (*xEventsHeld)() = nullptr;
    };

    EditorHooks hooks;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<CaptureRoundTrip> captureRoundTrip;
    std::unique_ptr<juce::DocumentWindow> window;
    std::function<void (bool)> done;
    void* focusDisplay = nullptr;     // our own X connection (a Display*) for the focus window
    unsigned long focusProxy = 0;
};

/** The windows at the screen position, from the root's child down to the innermost: empty
    without a display. */
std::vector<unsigned long> windowsAt (juce::Point<int> screenPosition);

/** Presses and releases the first mouse button at the screen position through XTest. */
bool clickAt (juce::Point<int> screenPosition, juce::String& error);

/** Presses and releases a key ("Up") through XTest. */
bool tapKey (const char* keySymbolName, juce::String& error);

/** Saves what the X server shows of a native window (and its foreign children) as PNG. */
bool grabNativeWindow (void* nativeHandle, const juce::File& png, juce::String& error);
} // namespace zantic::testhost
