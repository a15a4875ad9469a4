/*
 * Connects one host audio source to two consumers: the waveform side, through an adapter that
 * forwards host notifications and makes its own readers, and playback, through a cache filled by
 * background jobs. A job is staged with the current format, content revision and region ranges,
 * then released to the workers as a separate step. The job reads through a raw pointer to the
 * playback reader, so preparation has to be cancelled before that reader is destroyed. restageFlag
 * links the two halves: stopping or invalidating sets it, and a successful staging clears it.
 */
#include "ara/ZanticAraAudioSource.h"

#include "playback/PlaybackCacheLease.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>

namespace
{
/** One reader of the interface: a host reader of its own, 32-bit float. */
class HostSampleReader  : public AudioSourceInterface::Reader
{
public:
    HostSampleReader (std::unique_ptr<AraAudioReader> r, int numChannels)
        : reader (std::move (r)), channels (numChannels)
    {
    }

    bool readSamples (juce::int64 startSample, juce::int64 numSamples, float* const* destinations) override
    {
        // A fixed array avoids an allocation on each read. A source with more than 64 channels
        // fails here, before any pointer is written past its end.
        std::array<void*, 64> buffers {};

        if (channels > (int) buffers.size())
            return false;

        for (int ch = 0; ch < channels; ++ch)
            buffers[(size_t) ch] = destinations[ch];

        return reader->readAudioSamples (startSample, numSamples, buffers.data());
    }

private:
    std::unique_ptr<AraAudioReader> reader;
    int channels;
};
} // namespace

/** The source as the waveform caches see it; hears the host's notifications after the controller. */
class ZanticAraAudioSource::HostAudio  : public AudioSourceInterface,
                                         private juce::ARAAudioSourceListener
{
public:
    // The listener registration lasts exactly as long as this object, which keeps a plain
    // reference to the source and so must not outlive it.
    explicit HostAudio (ZanticAraAudioSource& s)  : source (s)   { source.juce::ARAAudioSource::addListener (this); }
    ~HostAudio() override                                       { source.juce::ARAAudioSource::removeListener (this); }

    juce::String getName() const override
    {
        // The host may leave a source unnamed; a null name becomes an empty string.
        const ARA::ARAUtf8String name = source.juce::ARAAudioSource::getName();
        return name != nullptr ? juce::String::fromUTF8 (name) : juce::String();
    }

    double getSampleRate() const override                { return source.getSampleRate(); }
    int getChannelCount() const override                 { return source.getChannelCount(); }
    juce::int64 getSampleCount() const override          { return source.getSampleCount(); }
    bool isSampleAccessEnabled() const override          { return source.isSampleAccessEnabled(); }
    bool isDeactivatedForUndoHistory() const override    { return source.isDeactivatedForUndoHistory(); }

    std::unique_ptr<Reader> createReader() override
    {
        // Callers must expect null, both while sample access is off and when the new reader turns
        // out invalid.
        if (! source.isSampleAccessEnabled())
            return nullptr;

        auto reader = std::make_unique<AraAudioReader> (&source, false);

        if (! reader->isValid())
            return nullptr;

        return std::make_unique<HostSampleReader> (std::move (reader), source.getChannelCount());
    }

    ZanticAraAudioSource& source;

private:
    void willUpdateAudioSourceProperties (juce::ARAAudioSource*,
                                          ARA::PlugIn::PropertiesPtr<ARA::ARAAudioSourceProperties> p) override
    {
        // The source still holds its old values at this point, so the coming ones are taken from
        // the host's property struct, not from the getters.
        Properties next;
        next.name = p->name != nullptr ? juce::String::fromUTF8 (p->name) : juce::String();
        next.sampleRate = p->sampleRate;
        next.channelCount = p->channelCount;
        next.sampleCount = p->sampleCount;
        notifyWillUpdateProperties (next);
    }

    void didUpdateAudioSourceProperties (juce::ARAAudioSource*) override                        { notifyDidUpdateProperties(); }
    void doUpdateAudioSourceContent (juce::ARAAudioSource*, juce::ARAContentUpdateScopes scopes) override
    {
        notifyContentChanged ((ARA::ARAContentUpdateFlags) scopes);
    }

    void willEnableAudioSourceSamplesAccess (juce::ARAAudioSource*, bool enable) override       { notifyWillEnableSamplesAccess (enable); }
    void didEnableAudioSourceSamplesAccess (juce::ARAAudioSource*, bool enable) override        { notifyDidEnableSamplesAccess (enable); }
    void willDeactivateAudioSourceForUndoHistory (juce::ARAAudioSource*, bool deactivate) override { notifyWillDeactivateForUndoHistory (deactivate); }
    void didDeactivateAudioSourceForUndoHistory (juce::ARAAudioSource*, bool deactivate) override  { notifyDidDeactivateForUndoHistory (deactivate); }
    void willDestroyAudioSource (juce::ARAAudioSource*) override                                { notifyWillDestroy(); }
};

//==============================================================================
ZanticAraAudioSource::ZanticAraAudioSource (juce::ARADocument* document, ARA::ARAAudioSourceHostRef hostRef)
    : juce::ARAAudioSource (document, hostRef),
      playbackCache (std::make_unique<PlaybackCache>()),
      preparationClient (std::make_unique<PreparationClient> (*playbackCache)),
      hostAudio (std::make_unique<HostAudio> (*this))
{
}

ZanticAraAudioSource::~ZanticAraAudioSource()
{
    // The order matters: the client refers to the cache, and its job reads through playbackReader,
    // so it goes before both. hostAudio is destroyed after this body, while the
    // juce::ARAAudioSource base it unregisters from still exists.
    preparationClient.reset();   // no worker reads the host from here on
    playbackCache.reset();
    playbackReader.reset();
    analysisReader.reset();
}

AudioSourceInterface& ZanticAraAudioSource::asInterface() noexcept   { return *hostAudio; }

ZanticAraAudioSource* ZanticAraAudioSource::fromInterface (AudioSourceInterface* i) noexcept
{
    // The cast fails for null and for other implementations of the interface, which gives null in
    // both cases.
    auto* audio = dynamic_cast<HostAudio*> (i);
    return audio != nullptr ? &audio->source : nullptr;
}

void ZanticAraAudioSource::createHostReaders()
{
    if (! isSampleAccessEnabled() || isDeactivatedForUndoHistory())
        return;

    // An invalid reader (a host that refused) is not kept, so that a later call asks again.
    const auto make = [this]() -> std::unique_ptr<AraAudioReader>
    {
        auto reader = std::make_unique<AraAudioReader> (this, false);
        return reader->isValid() ? std::move (reader) : nullptr;
    };

    // Each reader is tested on its own, so a call after a partial failure makes just the missing
    // one and leaves a reader already in use untouched.
    if (analysisReader == nullptr)
        analysisReader = make();

    if (playbackReader == nullptr)
        playbackReader = make();
}

void ZanticAraAudioSource::destroyHostReaders()
{
    analysisReader.reset();
    playbackReader.reset();
}

//==============================================================================
void ZanticAraAudioSource::stopPlaybackPreparation()
{
    // Set first so that the next stagePlaybackCache cannot be skipped as already under way. The
    // cancel has to precede the destruction below, because a running job still reads through
    // playbackReader.
    restageFlag = true;
    preparationClient->cancel();
    destroyHostReaders();
}

void ZanticAraAudioSource::invalidatePlaybackContent()
{
    // A job staged earlier carries the old content revision; the flag lets the next staging go
    // ahead even while that job is pending or running.
    restageFlag = true;
    playbackCache->invalidateContent();
}

namespace
{
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. A time of 1.00001 s at 48000 Hz is
// 48000.48 and gives sample 48000.
juce::int64 roundToSample (double x) noexcept   { return (juce::int64) std::floor (x + 0.5); }

/** The host read of one block; an exception here cannot be handled sensibly, so it ends the process. */
bool readFromHost (const AraAudioReader& reader, std::vector<void*>& pointers,
                   juce::AudioBuffer<float>& block, juce::int64 start, int count) noexcept
{
    // The pointer list was sized from the channel count at staging. A block of another width fails
    // the read instead of writing outside the list.
    if (block.getNumChannels() != (int) pointers.size())
        return false;

    for (int c = 0; c < block.getNumChannels(); ++c)
        pointers[(size_t) c] = block.getWritePointer (c);

    return reader.readAudioSamples (start, count, pointers.data());
}
} // namespace

void ZanticAraAudioSource::stagePlaybackCache()
{
    // Returning here leaves restageFlag as it was, so a request made while the source cannot be
    // read is kept for a later call.
    if (playbackReader == nullptr || ! isSampleAccessEnabled() || isDeactivatedForUndoHistory())
        return;

    // Without the flag, work already pending or running is left alone. With it, a new job is
    // staged regardless, since the old one may describe outdated regions or samples.
    if (! restageFlag && (preparationClient->isPending() || preparationClient->isRunning()))
        return;

    PreparationJob job;
    job.sampleRate = getSampleRate();
    job.channels = getChannelCount();
    job.lengthInSamples = getSampleCount();
    // Records which content the job belongs to, as invalidatePlaybackContent may be called after
    // staging.
    job.contentRevision = playbackCache->contentRevision.load();

    const auto rate = job.sampleRate;

    // Ranges are positions in the source, not in the song: a region using 1.5 s to 2.0 s at 48000
    // Hz gives 72000 to 96000. Modifications deactivated for undo add nothing, and overlapping
    // regions are passed on unmerged.
    for (auto* modification : getAudioModifications())
        if (! modification->isDeactivatedForUndoHistory())
            for (auto* region : modification->getPlaybackRegions())
                job.ranges.emplace_back (roundToSample (region->getStartInAudioModificationTime() * rate),
                                         roundToSample (region->getEndInAudioModificationTime() * rate));

    // The job owns its pointer list, so reading a block needs no allocation, but it only borrows
    // the reader. jmax keeps a negative channel count from turning into a huge vector size.
    job.read = [reader = playbackReader.get(), pointers = std::vector<void*> ((size_t) juce::jmax (0, job.channels))]
               (juce::AudioBuffer<float>& block, juce::int64 start, int count) mutable
    {
        return readFromHost (*reader, pointers, block, start, count);
    };

    preparationClient->stage (std::move (job));
    // Cleared only once a job has been staged; a change that sets it again afterwards leads to a
    // fresh job.
    restageFlag = false;
}

void ZanticAraAudioSource::startPlaybackPreparation()
{
    preparationClient->release();
}

bool ZanticAraAudioSource::isRangePrepared (juce::int64 start, juce::int64 end)
{
    // The lease covers this one query, so the answer holds for the moment of the call and does not
    // keep the range ready afterwards.
    const PlaybackCacheLease lease (*playbackCache);
    return lease.isRangeReady (getSampleRate(), getChannelCount(), getSampleCount(), start, end);
}

bool ZanticAraAudioSource::waitForPreparedRange (juce::int64 start, juce::int64 end, int stallTimeoutMs)
{
    if (isRangePrepared (start, end))
        return true;

    const auto waitStart = juce::Time::getMillisecondCounterHiRes();

    // With nothing pending there is nothing to wait for, and control goes straight to the last
    // check.
    while (preparationClient->isPending())
    {
        juce::Thread::sleep (1);

        if (isRangePrepared (start, end))
            return true;

        // Progress on any block of the source restarts the timeout, even outside the requested
        // range. With 10000 ms, a block published 7000 ms into the wait moves the limit to 17000
        // ms. Taking the later of the two times keeps an old publish time from ending the wait at
        // once.
        const auto lastProgress = juce::jmax (waitStart, playbackCache->getLastPublishTimeMs());

        if (juce::Time::getMillisecondCounterHiRes() - lastProgress >= stallTimeoutMs)
            break;
    }

    // The range may have become ready between the check in the loop and the end of the pending
    // state, so leaving the loop does not by itself mean failure.
    return isRangePrepared (start, end);
}
