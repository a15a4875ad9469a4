/*
 * Runs a plug-in through a host's life with it and prints a PASS or FAIL line for each check.
 * Scan, processing and state run one after the other in run(); capture and editor steps then go on
 * in timer callbacks, each handing over to the next through a function it is given. The steps
 * share the play head, the plug-in instance, the hook pointers and allPassed, which decides the
 * final result. The free functions at the end talk to the X server over connections of their own
 * to click, press keys and read pixels.
 */
#include "HostSession.h"
#include "CaptureRoundTrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <dlfcn.h>

#include <algorithm>
#include <iostream>
#include <set>

namespace zantic::testhost
{
//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    // Everything is worked out from the sample position. At 48000 Hz and 120 beats per minute,
    // sample 624000 is 13 s and quarter note 26; with four quarters to a bar, the last bar began
    // at 24 and the bar count is 6.
    PositionInfo info;
    const auto seconds = (double) samplePosition / sampleRate;
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    const auto ppq = seconds * bpm / 60.0;
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
    info.setIsPlaying (playing);
    info.setIsRecording (recording);
    return info;
}

void HostPlayHead::advance (int numSamples)
{
    // A stopped transport keeps its position, even though audio is still processed.
    if (playing)
        samplePosition += numSamples;
}

//==============================================================================
HostSession::HostSession (HostOptions o) : options (std::move (o))
{
    // The format manager takes ownership of the raw pointer.
    formats.addFormat (new juce::VST3PluginFormat());
}

HostSession::~HostSession()
{
    // Closing the connection also destroys a focus proxy that closeEditor() has not removed, as
    // the X server drops a client's windows with it.
    if (focusDisplay != nullptr)
        XCloseDisplay (static_cast<Display*> (focusDisplay));

    // The order matters: the capture run refers to this session and may still release an instance,
    // and the window goes before the plug-in whose editor it shows.
    captureRoundTrip.reset();
    window.reset();
    plugin.reset();
}

bool HostSession::report (const juce::String& step, bool passed, const juce::String& detail)
{
    // Standard error: a plug-in's document state leads standard output into its log.
    std::cerr << (passed ? "PASS: " : "FAIL: ") << step;
    if (detail.isNotEmpty())
        std::cerr << " (" << detail << ")";
    std::cerr << std::endl;
    // One failure sticks for the whole run. The step's own result is returned so that callers can
    // stop or go on; std::endl above flushes, so the line is out even if the next step crashes.
    allPassed = allPassed && passed;
    return passed;
}

std::unique_ptr<juce::AudioPluginInstance> HostSession::instantiate (juce::String& error)
{
    // Needs the description that scanStep() fills in. A null result comes with the reason in
    // `error`.
    return formats.createPluginInstance (description, playHead.sampleRate, 512, error);
}

// Feeds the input in blocks and collects the output. The input repeats when it is too short and
// its channels are reused when too few, so it must have at least one channel and one sample. The
// instance must already be prepared for this block size.
juce::AudioBuffer<float> HostSession::process (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& input,
                                               int blockSize, int numBlocks)
{
    // processBlock() works in place, so one buffer has to hold whichever side has more channels.
    const auto channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::AudioBuffer<float> output (p.getTotalNumOutputChannels(), blockSize * numBlocks);
    juce::MidiBuffer midi;
    int readPosition = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // The block still holds the output of the previous round; channels without an input would
        // otherwise feed it back in.
        block.clear();

        for (int ch = 0; ch < p.getTotalNumInputChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, input.getSample (ch % input.getNumChannels(), (readPosition + i) % input.getNumSamples()));

        midi.clear();
        p.processBlock (block, midi);

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);

        readPosition += blockSize;
        // Advanced after the call, so that during processBlock() the play head shows the position
        // of the block's first sample.
        playHead.advance (blockSize);
    }

    return output;
}

//==============================================================================
void HostSession::run (std::function<void (bool)> onDone)
{
    done = std::move (onDone);
    // Without a good scan there is no usable description, so the run ends here. Failures in the
    // later steps are only recorded, and those steps still follow.
    scanStep();

    if (! allPassed)
        return done (false);

    processStep();
    stateStep();
    captureRoundTrip = std::make_unique<CaptureRoundTrip> (*this);
    captureRoundTrip->run ([this]
    {
        // The editor opens on the instance that holds the captured clips.
        if (auto recorder = captureRoundTrip->takeRecorder())
        {
            // The instance from processStep() is destroyed by the assignment below, so it is
            // released first. If the capture run has no recorder to give, that instance stays and
            // the editor opens on it.
            if (plugin != nullptr)
                plugin->releaseResources();

            plugin = std::move (recorder);
        }

        editorStep ([this] { done (allPassed); });
    });
}

void HostSession::scanStep()
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (found, options.bundle.getFullPathName());

    if (! report ("scan finds one plug-in", found.size() == 1, juce::String (found.size()) + " found"))
        return;

    // Copied, because `found` owns the entries and goes at the end of this step. The check above
    // makes sure that there is an entry.
    description = *found[0];
    report ("scan: name, channels, no MIDI",
            description.name == "Zantic Drums" && description.numInputChannels == 2
                && description.numOutputChannels == 2 && ! description.isInstrument,
            description.name + " " + juce::String (description.numInputChannels) + " in, "
                + juce::String (description.numOutputChannels) + " out, manufacturer " + description.manufacturerName);
}

void HostSession::processStep()
{
    juce::String error;
    plugin = instantiate (error);

    if (! report ("instantiate", plugin != nullptr, error))
        return;

    // Play head, buses and layout are set up before audio is processed; 512 matches the block size
    // used below.
    plugin->setPlayHead (&playHead);
    plugin->enableAllBuses();
    plugin->prepareToPlay (playHead.sampleRate, 512);
    report ("prepare", plugin->getTotalNumOutputChannels() == 2,
            juce::String (plugin->getTotalNumInputChannels()) + " in, " + juce::String (plugin->getTotalNumOutputChannels()) + " out");

    // The fixed seed gives the same noise in each run, with values from -0.25 up to 0.25.
    juce::AudioBuffer<float> noise (2, 44100);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    // 200 blocks of 512 are 102400 samples, so process() goes round the 44100 samples of noise
    // more than twice.
    const auto out = process (*plugin, noise, 512, 200);
    bool finite = true;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            finite = finite && std::isfinite (out.getSample (ch, i));

    // A single NaN or infinite sample fails the step; the peak is printed for information and not
    // judged.
    report ("process 200 blocks of audio", finite, "peak " + juce::String (out.getMagnitude (0, out.getNumSamples()), 4));
}

void HostSession::stateStep()
{
    // The failed instantiation has already been reported by processStep().
    if (plugin == nullptr)
        return;

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    juce::String error;
    auto fresh = instantiate (error);

    if (! report ("instantiate a second instance", fresh != nullptr, error))
        return;

    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    // Compares the host's whole block byte for byte, so the plug-in must write the same state in
    // the same form each time.
    report ("state round trip into a fresh instance", again == saved, juce::String ((int) saved.getSize()) + " bytes");
    fresh->releaseResources();
}

// Each way out has to call `next`, or the run would never report its end.
void HostSession::editorStep (std::function<void()> next)
{
    if (plugin == nullptr)
        return next();

    // JUCE's window embedding dereferences a missing X display: say so rather than crash.
    const auto hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    if (! report ("an X display for the editor", hasDisplay, hasDisplay ? juce::String() : juce::String ("none: run under xvfb-run")))
        return next();

    auto* editor = plugin->createEditorIfNeeded();

    if (! report ("create editor", editor != nullptr && editor->getWidth() > 0 && editor->getHeight() > 0,
                  editor != nullptr ? juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) : juce::String()))
        return next();

    window = std::make_unique<juce::DocumentWindow> ("Zantic test host", juce::Colours::black, 0, true);
    window->setUsingNativeTitleBar (true);
    // The window sizes itself to the editor but does not own it: closeEditor() deletes it.
    window->setContentNonOwned (editor, true);
    window->setTopLeftPosition (0, 0);
    window->setVisible (true);

    // Give the foreign editor window time to map and paint (and the clip's peaks to arrive).
    juce::Timer::callAfterDelay (1500, [this, editor, next]
    {
        // A hook that the plug-in does not export stays null, so the timing hook is checked
        // separately. The 150 ms are only printed; a time of zero or more passes.
        if (findHooks() && hooks.openingMs != nullptr)
        {
            const auto ms = hooks.openingMs();
            report ("editor opening: construction to first painted frame", ms >= 0.0,
                    juce::String (ms, 1) + " ms (target 150 ms, single run on a shared machine)");
        }

        // The steps are nested because each waits for events that arrive through the message loop.
        // Picture, arming click, second picture, stopping click, keys and closing follow one
        // another; "editor.png" gets "editor-capture.png" beside it.
        screenshot (options.screenshot, "editor screenshot", [this, editor, next]
        {
            clickCaptureButton (editor, [this, editor, next]
            {
                screenshot (options.screenshot.getSiblingFile (options.screenshot.getFileNameWithoutExtension() + "-capture.png"),
                            "editor screenshot with capture armed", [this, editor, next]
                {
                    // A second click stops the capture the first one armed: nothing was played, no clip.
                    clickCaptureButton (editor, [this, editor, next]
                    {
                        if (hooks.captureArmed != nullptr)
                            report ("a second real click stops the capture", hooks.captureArmed() == 0);

                        keysAfterClicksStep (editor, { "lanes", "notes" }, [this, editor, next] { closeEditor (editor, next); });
                    }, false);
                });
            }, true);
        });
    });
}

void HostSession::screenshot (const juce::File& png, const juce::String& step, std::function<void()> then, int triesLeft)
{
    // No file means that no picture is wanted, which is not a failure.
    if (png == juce::File())
        return then();

    juce::String error;
    // Only the last try is reported. With triesLeft at 3 there are up to four grabs, 200 ms apart.
    const auto ok = grabNativeWindow (window->getPeer() != nullptr ? window->getPeer()->getNativeHandle() : nullptr, png, error);

    // On a busy machine the plug-in's window may not have painted yet: look again for a while.
    if (! ok && triesLeft > 0)
    {
        juce::Timer::callAfterDelay (200, [this, png, step, then, triesLeft] { screenshot (png, step, then, triesLeft - 1); });
        return;
    }

    report (step, ok, ok ? png.getFullPathName() : error);
    then();
}

void HostSession::clickCaptureButton (juce::AudioProcessorEditor* editor, std::function<void()> then, bool expectArmed)
{
    int x = 0, y = 0;

    if (! findHooks() || ! report ("the capture button is found", hooks.captureButton (&x, &y) == 1))
        return then();

    // The hook gives the button's place relative to the editor, while the X server wants screen
    // coordinates.
    const auto screen = editor->getScreenPosition() + juce::Point<int> (x, y);

    // A click that the X server gives to the host's window, because the editor's is not mapped
    // there yet, would be lost: on a loaded machine that can take seconds.
    waitForEditorWindowAt (screen, 100, [this, screen, then, expectArmed] (bool under)
    {
        // Looked up again for the report alone. The list runs from the outermost window to the
        // innermost, so the last entry is the one that would get the click.
        const auto windows = windowsAt (screen);
        if (! report ("the editor's window is under the click point " + screen.toString(), under,
                      "editor window 0x" + juce::String::toHexString ((juce::int64) (hooks.editorWindow != nullptr ? hooks.editorWindow() : 0))
                          + ", innermost there 0x" + juce::String::toHexString ((juce::int64) (windows.empty() ? 0 : windows.back()))))
            return then();

        juce::String error;
        // True means that the events were sent, not that the button reacted. report() takes its
        // detail by reference, so the text that clickAt() puts into `error` is there when it
        // prints.
        report (juce::String ("a real X click on the capture button at ") + screen.toString(), clickAt (screen, error), error);

        // The plug-in's window gets the events through the X server: wait for them to arrive.
        waitForCaptureArmed (expectArmed, 50, [this, then, expectArmed]
        {
            // For the stopping click nothing is reported here, as editorStep() checks that itself.
            // A count of -1 means that the plug-in has no such hook.
            if (expectArmed)
                report ("the click armed the capture: button on, overlay armed", hooks.captureArmed() == 1,
                        juce::String (hooks.xEventsHeld != nullptr ? hooks.xEventsHeld() : -1) + " window events held unread");

            then();
        });
    });
}

void HostSession::waitForEditorWindowAt (juce::Point<int> screenPosition, int triesLeft, std::function<void (bool)> then)
{
    // The editor's window may be anywhere in the chain, since a child of it can lie innermost at
    // that point.
    const auto editorWindow = hooks.editorWindow != nullptr ? hooks.editorWindow() : 0;
    const auto windows = windowsAt (screenPosition);

    if (editorWindow != 0 && std::find (windows.begin(), windows.end(), editorWindow) != windows.end())
        return then (true);

    // Without the hook the window can never be recognised, so waiting is pointless.
    if (triesLeft <= 0 || hooks.editorWindow == nullptr)
        return then (false);

    juce::Timer::callAfterDelay (100, [this, screenPosition, triesLeft, then]
    {
        waitForEditorWindowAt (screenPosition, triesLeft - 1, then);
    });
}

// Polls every 200 ms, first after one delay. It goes on in the same way when the tries run out, so
// the caller has to read the hook again to learn the outcome. hooks.captureArmed must not be null.
void HostSession::waitForCaptureArmed (bool armed, int triesLeft, std::function<void()> then)
{
    juce::Timer::callAfterDelay (200, [this, armed, triesLeft, then]
    {
        if ((hooks.captureArmed() == 1) == armed || triesLeft <= 0)
            return then();

        waitForCaptureArmed (armed, triesLeft - 1, then);
    });
}

void HostSession::keysAfterClicksStep (juce::AudioProcessorEditor* editor, juce::StringArray parts, std::function<void()> then)
{
    // Handles the first part and calls itself with the rest, until none is left. If a part cannot
    // be looked up, the remaining ones are skipped and `then` runs at once.
    if (parts.isEmpty())
        return then();

    const auto part = parts[0];
    parts.remove (0);
    int x = 0, y = 0;

    if (! findHooks() || hooks.editorPart == nullptr || hooks.visibleSeconds == nullptr
        || ! report ("the editor's " + part + " are found", hooks.editorPart (part.toRawUTF8(), &x, &y) == 1))
        return then();

    // As a DAW's window manager does, the host's own window has the keyboard: the editor must
    // take it when the user clicks into it.
    juce::String error;
    report ("the host's window has the keyboard", focusHostWindow (error), error);
    report ("a real X click into the editor's " + part, clickAt (editor->getScreenPosition() + juce::Point<int> (x, y), error), error);

    // Half a second lets the click reach the editor before the key is sent.
    juce::Timer::callAfterDelay (500, [this, editor, parts, part, then]
    {
        // "Up" zooms in: the editor shows a shorter stretch of time once the key has reached it.
        const auto before = hooks.visibleSeconds();
        juce::String error;
        report ("the Up key through X", tapKey ("Up", error), error);

        waitForZoomIn (before, 50, [this, editor, parts, part, then, before]
        {
            const auto after = hooks.visibleSeconds();
            // At least a tenth must go: from 10 s shown, anything under 9 s passes.
            // waitForZoomIn() uses the same limit, and the two should change together.
            report ("after a click into the " + part + " the editor takes its keys: Up zooms in",
                    before > 0.0 && after > 0.0 && after < before * 0.9,
                    juce::String (before, 3) + " s shown before, " + juce::String (after, 3) + " s after; "
                        + juce::String (hooks.xEventsHeld != nullptr ? hooks.xEventsHeld() : -1) + " window events held unread");
            keysAfterClicksStep (editor, parts, then);
        });
    });
}

void HostSession::waitForZoomIn (double before, int triesLeft, std::function<void()> then)
{
    juce::Timer::callAfterDelay (200, [this, before, triesLeft, then]
    {
        // Running out of tries also calls `then`; the caller measures again and decides.
        if (hooks.visibleSeconds() < before * 0.9 || triesLeft <= 0)
            return then();

        waitForZoomIn (before, triesLeft - 1, then);
    });
}

bool HostSession::focusHostWindow (juce::String& error)
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    // The comma expression stores the reason and returns false.
    if (peer == nullptr)
        return (error = "no host window"), false;

    // This connection stays open between calls, unlike those of the free functions below, because
    // the proxy window lives only as long as the connection that made it.
    if (focusDisplay == nullptr)
        focusDisplay = XOpenDisplay (nullptr);

    auto* display = static_cast<Display*> (focusDisplay);

    if (display == nullptr)
        return (error = "no X display"), false;

    // A toolkit's focus proxy: a tiny child of the host's window beside the editor's, so keys go
    // to the host wherever the pointer is until the editor takes the focus itself.
    if (focusProxy == 0)
    {
        // At -1, -1 and one pixel in size it lies outside the visible area of its parent. It must
        // be mapped before it can take the focus, hence the XMapWindow() and the sync first.
        focusProxy = XCreateSimpleWindow (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), -1, -1, 1, 1, 0, 0, 0);
        XSelectInput (display, focusProxy, KeyPressMask | KeyReleaseMask);
        XMapWindow (display, focusProxy);
        XSync (display, False);
    }

    // A later call only moves the focus back to the existing proxy, after a click has taken it
    // away.
    XSetInputFocus (display, focusProxy, RevertToParent, CurrentTime);
    XSync (display, False);
    return true;
}

void HostSession::closeEditor (juce::AudioProcessorEditor* editor, std::function<void()> next)
{
    // The proxy is a child of the host's window and would vanish with it, leaving a stale id, so
    // it goes first.
    if (focusProxy != 0)
    {
        XDestroyWindow (static_cast<Display*> (focusDisplay), focusProxy);
        XSync (static_cast<Display*> (focusDisplay), False);
        focusProxy = 0;
    }

    // The window lets go of the editor, the processor is told, and only then is the editor
    // deleted: JUCE expects the processor to have forgotten its editor by the time that is
    // destroyed.
    window->clearContentComponent();
    plugin->editorBeingDeleted (editor);
    delete editor;
    window.reset();

    // JUCE's VST3 host run loop goes with the last instance, yet a round of events it is part of
    // still calls the callbacks it took for the plug-in's file descriptors: the instance outlives
    // the message loop (our destructor) rather than going from inside a round.
    juce::Timer::callAfterDelay (100, [this, next]
    {
        plugin->releaseResources();
        report ("close editor and release", true);
        next();
    });
}

bool HostSession::findHooks()
{
    // The lookup is done once; a later call finds the pointer set. While the binary is not loaded
    // it stays null and the next call tries again.
    if (hooks.captureButton != nullptr)
        return true;

    const auto binary = options.bundle.getChildFile ("Contents/x86_64-linux/Zantic Drums.so");
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

    if (handle == nullptr)
        return false;

    // The casts must match the signatures in the plug-in, as nothing checks them. The pointers
    // stay usable for as long as the host keeps the binary loaded.
    hooks.openingMs = reinterpret_cast<double (*)()> (dlsym (handle, "zantic_test_hook_editor_opening_ms"));
    hooks.captureButton = reinterpret_cast<int (*) (int*, int*)> (dlsym (handle, "zantic_test_hook_capture_button"));
    hooks.captureArmed = reinterpret_cast<int (*)()> (dlsym (handle, "zantic_test_hook_capture_armed"));
    hooks.editorPart = reinterpret_cast<int (*) (const char*, int*, int*)> (dlsym (handle, "zantic_test_hook_editor_part"));
    hooks.visibleSeconds = reinterpret_cast<double (*)()> (dlsym (handle, "zantic_test_hook_visible_seconds"));
    hooks.editorWindow = reinterpret_cast<unsigned long (*)()> (dlsym (handle, "zantic_test_hook_editor_window"));
    hooks.xEventsHeld = reinterpret_cast<int (*)()> (dlsym (handle, "zantic_test_hook_x_events_held"));
    dlclose (handle);   // the host's own reference keeps it loaded
    return hooks.captureButton != nullptr && hooks.captureArmed != nullptr;
}

std::vector<unsigned long> windowsAt (juce::Point<int> screenPosition)
{
    // Filled from the outermost window to the innermost, without the root. Empty when there is no
    // display or nothing lies at the point.
    std::vector<unsigned long> windows;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return windows;

    // Each step finds the mapped child of the last window that holds the point, topmost first.
    const auto root = DefaultRootWindow (display);
    ::Window parent = root, child = 0;
    int x = 0, y = 0;

    // Translating the same screen point into each window found also gives its child there; None
    // ends the descent.
    while (XTranslateCoordinates (display, root, parent, screenPosition.x, screenPosition.y, &x, &y, &child) && child != None)
    {
        windows.push_back (child);
        parent = child;
    }

    XCloseDisplay (display);
    return windows;
}

bool clickAt (juce::Point<int> screenPosition, juce::String& error)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return (error = "no X display"), false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    // Without XTEST no input can be faked, so this is reported as a reason instead of sending
    // requests that the server does not know.
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        return (error = "the X server has no XTEST extension"), false;
    }

    // The pointer moves first, because the server gives a button event to the window under it; -1
    // means the screen the pointer is on. Each XSync() waits until the server has handled the
    // request, which keeps move, press and release in order.
    XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XSync (display, False);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

// Takes a key symbol's X name, such as "Up". The key goes to the window that has the keyboard
// focus, wherever the pointer is.
bool tapKey (const char* keySymbolName, juce::String& error)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return (error = "no X display"), false;

    const auto code = XKeysymToKeycode (display, XStringToKeysym (keySymbolName));

    // Zero stands for an unknown name as well as for a symbol that the current keyboard map lacks.
    if (code == 0)
    {
        XCloseDisplay (display);
        return (error = juce::String ("no key code for ") + keySymbolName), false;
    }

    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XSync (display, False);
    // Without the release the server would take the key as still held down.
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

//==============================================================================
bool grabNativeWindow (void* nativeHandle, const juce::File& png, juce::String& error)
{
    if (nativeHandle == nullptr)
        return (error = "no native window"), false;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return (error = "no X display"), false;

    const auto window = (::Window) (juce::pointer_sized_uint) nativeHandle;
    XSync (display, False);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    // Copies the window's pixels from the server at the size just asked for; null is passed on as
    // an error, with the connection closed first.
    auto* ximage = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

    if (ximage == nullptr)
    {
        XCloseDisplay (display);
        return (error = "XGetImage failed"), false;
    }

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    std::set<juce::uint32> colours;

    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = (juce::uint32) XGetPixel (ximage, x, y);
            // Takes the low 24 bits as red, green and blue: 0xff8000 becomes 255, 128 and 0.
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
            // Two colours are enough for the check at the end, so the set stops growing at 16 and
            // stays cheap on a large window.
            if (colours.size() < 16)
                colours.insert (pixel & 0xffffff);
        }

    XDestroyImage (ximage);
    XCloseDisplay (display);

    // FileOutputStream appends to an existing file, so an older picture has to go first.
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;

    // The picture is written before the colour check, so a blank one stays on disk to look at when
    // the last try fails.
    if (! out.openedOk() || ! format.writeImageToStream (image, out))
        return (error = "cannot write " + png.getFullPathName()), false;

    // A blank grab means the editor never painted into the window.
    if (colours.size() < 2)
        return (error = "the window shows a single colour"), false;

    return true;
}
} // namespace zantic::testhost
