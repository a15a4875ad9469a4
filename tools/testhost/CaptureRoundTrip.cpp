/*
 * Plays a drum loop into a plug-in instance twice, then checks what its saved state brings back
 * elsewhere. run() finds the hooks and makes the recorder; recordNextTake() and waitForAnalysis()
 * then hand over to each other through timer callbacks, so the message loop has to keep running.
 * Once the takes are used up, checkRestore() compares a fresh instance with the recorder and
 * checkTruncations() feeds shortened states to one more. The takes share the session's play head
 * and so run in turn. Success and failure both end in the callback given to run().
 */
#include "CaptureRoundTrip.h"

#include "analysis/CaptureClipFile.h"
#include "core/StoredAnalysisResults.h"
#include "model/NoteEventList.h"
#include "model/SongModelNonAra.h"

#include <juce_audio_formats/juce_audio_formats.h>

#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wunused-parameter"
 #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>
#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif

#include <dlfcn.h>

namespace zantic::testhost
{
namespace
{
/** The tracks recorded one after the other, and where on the song each take starts. */
struct Take
{
    // Handed unchanged to the hooks and later compared with the keys in the saved state, so the
    // spelling has to match in both.
    const char* trackKey;
    // Multiplied by the sample rate to place the transport: 12.0 at 48000 Hz starts the take at
    // sample 576000.
    double startSeconds;
};

// The editor opens on the track recorded last, showing the first ten seconds: that take lies there.
const Take takes[] = { { "Percussion", 12.0 }, { "Drums", 1.0 } };

// A null list counts as empty, so null and a list without notes are equal. Order matters, and the
// values are compared exactly: they should come back from storage unchanged, so a tolerance would
// hide a loss.
bool sameNotes (const std::shared_ptr<NoteEventList>& a, const std::shared_ptr<NoteEventList>& b)
{
    const auto size = [] (const std::shared_ptr<NoteEventList>& l) { return l == nullptr ? (size_t) 0 : l->notes.size(); };

    if (size (a) != size (b))
        return false;

    for (size_t i = 0; i < size (a); ++i)
    {
        // Equal sizes were checked above, so the index is valid in both lists, and a null list
        // never gets here because its size is 0.
        const auto& x = *a->notes[i];
        const auto& y = *b->notes[i];

        if (x.startTime != y.startTime || x.endTime != y.endTime || x.note != y.note || x.velocity != y.velocity
            || x.onsetProbability != y.onsetProbability)
            return false;
    }

    return true;
}
/** The plug-in's own state bytes: the host keeps them, base64-encoded, in its XML. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, component;
    instance.getStateInformation (hostState);

    // The result stays empty when the host's bytes hold no XML or the XML has no IComponent child.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

void setComponentState (juce::AudioPluginInstance& instance, const void* data, size_t size)
{
    // Builds the wrapping that componentState() takes apart, so the child's name and the base64
    // form must stay the same in both. Only the component's part is written.
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
/** The plug-in's component, for handing it state bytes without the host's own wrapping. */
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    // getExtensions() calls back the method that fits the plug-in's format; for anything but VST3
    // the pointer stays null. No reference is taken, so the pointer must not be used after the
    // instance is gone.
    struct Visitor  : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override   { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}
} // namespace

//==============================================================================
SavedSong SavedSong::parse (const juce::MemoryBlock& state)
{
    SavedSong song;
    // Reads in place without copying; the block outlives the stream here.
    juce::MemoryInputStream in (state, false);
    in.readString();   // the editor's tree
    // Has to follow the string read above, because the stream is sequential and the tracks come
    // after it. The result is kept so that checkRestore() can tell a partly read state from a
    // whole one.
    song.readWhole = NonAraSongState::readStoredTracks (in, song.currentTrack, song.tracks);
    return song;
}

// Points into `tracks`, so it is valid only while this song exists and its vector is unchanged.
// Null means that the key is absent.
const NonAraSongState::StoredTrack* SavedSong::find (const juce::String& trackKey) const
{
    for (const auto& track : tracks)
        if (track.key == trackKey)
            return &track;

    return nullptr;
}

//==============================================================================
CaptureRoundTrip::CaptureRoundTrip (HostSession& s) : session (s) {}

CaptureRoundTrip::~CaptureRoundTrip()
{
    // Null when takeRecorder() has moved the instance out or it was never made.
    if (recorder != nullptr)
        recorder->releaseResources();

    recorder.reset();
}

bool CaptureRoundTrip::findHooks()
{
    // The instance hides our processor behind the host's copy of the framework: the hook is
    // reached in the plug-in's own binary, which the host already loaded.
    const auto binary = session.options.bundle.getChildFile ("Contents/x86_64-linux/Zantic Drums.so");
    // RTLD_NOLOAD loads nothing: it gives a handle only if the binary is already in the process,
    // so the hooks belong to the same copy that the instances run in.
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

    if (handle == nullptr)
        return false;

    // The casts are unchecked: a changed signature in the plug-in must be changed here too. A name
    // that is not exported gives null, which the return value below reports.
    startCapture = reinterpret_cast<StartCapture> (dlsym (handle, "zantic_test_hook_start_capture"));
    stopCapture = reinterpret_cast<StopCapture> (dlsym (handle, "zantic_test_hook_stop_capture"));
    isAnalysing = reinterpret_cast<IsAnalysing> (dlsym (handle, "zantic_test_hook_is_analysing"));
    dlclose (handle);   // the host's own reference keeps it loaded
    return startCapture != nullptr && stopCapture != nullptr && isAnalysing != nullptr;
}

// Mixes three drum samples into a stereo buffer. A sample file that cannot be opened leaves an
// empty buffer, and place() then adds nothing for it.
juce::AudioBuffer<float> CaptureRoundTrip::makeDrumLoop (double sampleRate, double seconds)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto folder = juce::File (ZANTIC_SOURCE_DIR).getChildFile ("resources/embedded");

    auto load = [&] (const char* name)
    {
        juce::AudioBuffer<float> sample;
        if (auto reader = CaptureClipFile::openReader (formats, folder.getChildFile (name)))
        {
            sample.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&sample, 0, (int) reader->lengthInSamples, 0, true, true);
        }
        return sample;
    };

    const auto kick = load ("drum_kick.wav"), snare = load ("drum_snare.wav"), hat = load ("drum_c_hh.wav");
    juce::AudioBuffer<float> loop (2, (int) (sampleRate * seconds));
    loop.clear();

    auto place = [&] (const juce::AudioBuffer<float>& sample, double atSeconds, float gain)
    {
        const auto start = (int) (atSeconds * sampleRate);
        // A hit that would run past the end of the loop is cut there, as addFrom() must stay
        // inside the buffer. The channel modulo below puts a mono sample on both sides.
        const auto n = juce::jmin (sample.getNumSamples(), loop.getNumSamples() - start);

        for (int ch = 0; ch < 2 && n > 0 && sample.getNumChannels() > 0; ++ch)
            loop.addFrom (ch, start, sample, ch % sample.getNumChannels(), 0, n, gain);
    };

    // 120 beats per minute: kick on 1 and 3, snare on 2 and 4, closed hi-hat on every eighth.
    for (int eighth = 0; eighth * 0.25 < seconds - 0.5; ++eighth)
    {
        // Hits stop half a second before the end so that the last ones can ring out. For 8 seconds
        // the eighths run from 0 to 29, the last at 7.25 s.
        const auto t = eighth * 0.25;
        place (hat, t, 0.5f);
        if (eighth % 4 == 0) place (kick, t, 0.9f);
        if (eighth % 4 == 2) place (snare, t, 0.8f);
    }

    return loop;
}

//==============================================================================
void CaptureRoundTrip::run (std::function<void()> next)
{
    done = std::move (next);

    if (! session.report ("capture: the plug-in's test hook is exported", findHooks()))
        return done();

    juce::String error;
    recorder = session.instantiate (error);

    if (! session.report ("capture: instantiate the recording instance", recorder != nullptr, error))
        return done();

    // The instance keeps a pointer to the session's play head, which must therefore outlive it.
    // Buses are enabled before prepareToPlay(), and 512 is the block size that recordNextTake()
    // later processes with.
    auto& playHead = session.playHead;
    recorder->setPlayHead (&playHead);
    recorder->enableAllBuses();
    recorder->prepareToPlay (playHead.sampleRate, 512);

    recordNextTake();
}

void CaptureRoundTrip::recordNextTake()
{
    if (takesRecorded == std::size (takes))
        return checkRestore();

    // Counted before the take runs, so a take that fails is not tried again and the sequence still
    // moves on.
    const auto& take = takes[takesRecorded++];
    const juce::String track (take.trackKey);
    auto& playHead = session.playHead;

    session.report ("capture: arm track " + track + " through the processor's capture API", startCapture (take.trackKey) == 1);

    // The transport must be running before process(), which advances the position after each block
    // only while it plays.
    playHead.playing = true;
    playHead.samplePosition = (juce::int64) (playHead.sampleRate * take.startSeconds);
    const auto loop = makeDrumLoop (playHead.sampleRate, 8.0);
    // Whole blocks only: at 44100 Hz the loop has 352800 samples, which makes 689 blocks and
    // leaves out the last 32 samples.
    session.process (*recorder, loop, 512, loop.getNumSamples() / 512);
    playHead.playing = false;

    // The analysis is asked about only after the stop has succeeded, since && evaluates left to
    // right.
    session.report ("capture: stop makes a clip on " + track + " and starts its analysis",
                    stopCapture() == 1 && isAnalysing (take.trackKey) == 1);
    waitStarted = juce::Time::getMillisecondCounter();
    waitForAnalysis (track);
}

void CaptureRoundTrip::waitForAnalysis (const juce::String& track)
{
    // A state of 1 means still running and is polled every 200 ms, for at most 240000 ms, or four
    // minutes. After that the report fails, because only 0 counts as ended, and the next take
    // starts all the same.
    const auto state = isAnalysing (track.toRawUTF8());
    const auto waited = juce::Time::getMillisecondCounter() - waitStarted;

    if (state == 1 && waited < 240000)
    {
        juce::Timer::callAfterDelay (200, [this, track] { waitForAnalysis (track); });
        return;
    }

    session.report ("capture: the analysis of " + track + " ends", state == 0, juce::String (waited) + " ms");

    // Filled while empty, so the state after the second take does not replace it.
    if (firstTakeState.isEmpty())
        firstTakeState = componentState (*recorder);

    recordNextTake();
}

void CaptureRoundTrip::checkRestore()
{
    const auto saved = componentState (*recorder);
    const auto original = SavedSong::parse (saved);

    const auto countNotes = [] (const NonAraSongState::StoredTrack* track)
    {
        int notes = 0;

        if (track != nullptr)
            for (const auto& clip : track->clips)
                notes += clip.second->notes != nullptr ? (int) clip.second->notes->notes.size() : 0;

        return notes;
    };

    for (const auto& take : takes)
    {
        // One capture should make exactly one clip, so a second clip fails the check just as a
        // missing one does.
        const auto* track = original.find (take.trackKey);
        const auto clips = track != nullptr ? (int) track->clips.size() : 0;
        session.report ("capture: the saved state holds track " + juce::String (take.trackKey) + " with its clip and notes",
                        original.readWhole && clips == 1 && countNotes (track) > 0,
                        juce::String ((int) saved.getSize()) + " bytes, " + juce::String (clips) + " clip(s), "
                            + juce::String (countNotes (track)) + " notes");
    }

    session.report ("capture: the current track is the one recorded last",
                    original.currentTrack == takes[std::size (takes) - 1].trackKey, original.currentTrack);

    juce::String error;
    auto fresh = session.instantiate (error);

    if (! session.report ("capture: instantiate a fresh instance", fresh != nullptr, error))
        return finish();

    setComponentState (*fresh, saved.getData(), saved.getSize());
    const auto again = componentState (*fresh);
    const auto restored = SavedSong::parse (again);

    for (const auto& take : takes)
    {
        const auto* a = original.find (take.trackKey);
        const auto* b = restored.find (take.trackKey);
        // The equal clip counts also make the index below valid for both songs. Clips are compared
        // in stored order.
        auto same = restored.readWhole && a != nullptr && b != nullptr && a->clips.size() == b->clips.size();

        for (size_t i = 0; same && i < a->clips.size(); ++i)
        {
            const auto& x = a->clips[i];
            const auto& y = b->clips[i];
            same = x.first == y.first && x.second->songStart == y.second->songStart && x.second->songEnd == y.second->songEnd
                && sameNotes (x.second->notes, y.second->notes) && sameNotes (x.second->hiddenNotes, y.second->hiddenNotes);
        }

        session.report ("capture: the fresh instance has track " + juce::String (take.trackKey) + " with the same clips and notes", same);
    }

    // Stricter than the comparison above, which covers only clips and notes: any other difference
    // in the component's state shows up here.
    session.report ("capture: the fresh instance saves the same bytes", again == saved);

    fresh->releaseResources();
    fresh.reset();
    checkTruncations (firstTakeState);
}

void CaptureRoundTrip::checkTruncations (const juce::MemoryBlock& saved)
{
    juce::String error;
    auto target = session.instantiate (error);

    if (! session.report ("truncations: instantiate the target instance", target != nullptr, error))
        return finish();

    target->setPlayHead (&session.playHead);
    target->prepareToPlay (session.playHead.sampleRate, 512);
    const auto started = juce::Time::getMillisecondCounter();

    auto* component = componentOf (*target);

    if (! session.report ("truncations: the target's component is reachable", component != nullptr))
        return finish();

    // Runs from 0 bytes to one short of the whole: a state of 3 bytes gives cuts of 0, 1 and 2.
    // They all go into the same instance, so each restore starts from what the one before left.
    for (size_t length = 0; length < saved.getSize(); ++length)
    {
        // The stream works on the saved block itself and does not own it; the cast is there
        // because the constructor wants a mutable pointer. What setState() returns is ignored, as
        // a cut state may well be refused.
        Steinberg::MemoryStream stream (const_cast<void*> (saved.getData()), (Steinberg::TSize) length);
        component->setState (&stream);
    }

    juce::AudioBuffer<float> noise (2, 512);
    noise.clear();
    const auto out = session.process (*target, noise, 512, 4);
    const auto after = componentState (*target);

    session.report ("truncations: every cut of the saved state restores and the instance keeps working",
                    after.getSize() > 0 && out.getNumSamples() == 2048,
                    juce::String ((int) saved.getSize()) + " cuts in " + juce::String (juce::Time::getMillisecondCounter() - started) + " ms");
    target->releaseResources();
    target.reset();
    finish();
}

// Reached after the last check or when an instance could not be made. The recorder is still held
// here, so the callback can fetch it with takeRecorder().
void CaptureRoundTrip::finish()
{
    done();
}
} // namespace zantic::testhost
