/*
 * Renders the assigned playback regions from cached audio into the host's blocks. Preparation and
 * the end of an edit cycle build a player per region and a schedule sorted by song start.
 * processBlock then takes the lock, mixes the schedule entries that overlap the block, lets the
 * MIDI renderers add their notes and smooths the return from a dropout. The schedule holds raw
 * pointers to the players, so it must be rebuilt after a player is replaced. Fade state, last
 * output samples and the block counter carry over from block to block.
 */
#include "ara/ZanticAraPlaybackRenderer.h"

#include "ara/AraRenderBlockLock.h"
#include "ara/ZanticAraAudioSource.h"
#include "ara/ZanticDocumentController.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <tuple>


const char* const ZanticAraPlaybackRenderer::offlineFailureMessage =
    "ARA offline rendering failed: source samples could not be prepared. Retained audio was not exported.";

namespace
{
// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3. Positions therefore round alike before and after the song's zero.
juce::int64 roundHalfUp (double x) noexcept   { return (juce::int64) std::floor (x + 0.5); }

ZanticAraAudioSource* audioSourceOf (const juce::ARAPlaybackRegion* region) noexcept
{
    auto* modification = region != nullptr ? region->getAudioModification() : nullptr;
    return modification != nullptr ? dynamic_cast<ZanticAraAudioSource*> (modification->getAudioSource()) : nullptr;
}

template <typename Less>
void stableSort (std::vector<ZanticAraPlaybackRenderer::ResidentScheduleEntry>& entries, Less less)
{
    // Both branches keep entries with equal keys in their given order. The insertion sort works in
    // place, while std::stable_sort may allocate a temporary buffer.
    if (entries.size() <= 32)
    {
        for (size_t i = 1; i < entries.size(); ++i)
        {
            auto entry = entries[i];
            auto j = i;

            // The strict comparison stops at an equal entry. With starts 5, 9, 5 the last one
            // moves past 9 and settles behind the first 5.
            for (; j > 0 && less (entry, entries[j - 1]); --j)
                entries[j] = entries[j - 1];

            entries[j] = entry;
        }

        return;
    }

    std::stable_sort (entries.begin(), entries.end(), less);
}
} // namespace

//==============================================================================
ZanticAraPlaybackRenderer::ZanticAraPlaybackRenderer (ARA::PlugIn::DocumentController* araController, ZanticDocumentController& controller,
                                                      SynthFactory* factory, ProcessingLockInterface& lock)
    : juce::ARAPlaybackRenderer (araController),
      processingLock (&lock),
      lastSamples (2, 0.0f),
      heldSamples (2, 0.0f),
      documentController (&controller),
      pitchModel (&controller.pitchModel),
      synthFactory (factory)
{
    pitchModel->addListener (this);
}

ZanticAraPlaybackRenderer::~ZanticAraPlaybackRenderer()
{
    for (auto& [sequence, label] : listenedSequences)
        sequence->removeListener (this);

    listenedSequences.clear();
    pitchModel->removeListener (this);
    // The schedule goes before the renderers and players its entries point to.
    schedule.clear();
    midiRenderers.clear();
    residentPlayers.clear();
    scratch.reset();
}

//==============================================================================
juce::int64 ZanticAraPlaybackRenderer::computeSongStart (const juce::ARAPlaybackRegion& region, double rate) noexcept
{
    return roundHalfUp (region.getStartInPlaybackTime() * rate);
}

juce::int64 ZanticAraPlaybackRenderer::computeSongEnd (const juce::ARAPlaybackRegion& region, double rate) noexcept
{
    // The source plays at its own speed: a region never plays longer than its audio.
    const auto start = region.getStartInPlaybackTime();
    // Start and duration are summed before rounding, so a region ending at the time another starts
    // gets the same sample. At 48000 Hz, a start of 1 s with 3 s of playback but 2 s of audio ends
    // at min(192000, 144000) = 144000. The outer max turns a negative length into an empty region.
    const auto byPlayback = roundHalfUp ((start + std::max (region.getDurationInPlaybackTime(), 0.0)) * rate);
    const auto byModification = roundHalfUp ((start + region.getDurationInAudioModificationTime()) * rate);
    return std::max (computeSongStart (region, rate), std::min (byPlayback, byModification));
}

juce::int64 ZanticAraPlaybackRenderer::computeSourceOffset (const juce::ARAPlaybackRegion& region, double rate) noexcept
{
    // Floating-point noise near a half sample must not move a region by one between rebuilds.
    const auto modificationStart = region.getStartInAudioModificationTime();
    const auto playbackStart = region.getStartInPlaybackTime();
    // At 48000 Hz a region that starts 2 s into its audio and 5 s into the song gets -144000, so
    // song sample 240000 maps to 96000.
    const auto x = (modificationStart - playbackStart) * rate;
    // The allowance grows with the size of the two times, as their rounding error does; 2^-50 is
    // four times the double epsilon.
    const auto tolerance = (std::abs (modificationStart) + std::abs (playbackStart) + 1.0) * rate * std::ldexp (1.0, -50);
    const auto nearestHalf = std::floor (x) + 0.5;

    // A value within the allowance on either side of a half goes up, so 10.5 and a hair below it
    // both give 11.
    if (std::abs (x - nearestHalf) <= tolerance)
        return (juce::int64) std::floor (x) + 1;

    return roundHalfUp (x);
}

ResidentRegionPlayer* ZanticAraPlaybackRenderer::getResidentPlayer (const juce::ARAPlaybackRegion* region) const
{
    const auto found = residentPlayers.find (region);
    return found != residentPlayers.end() ? found->second.get() : nullptr;
}

//==============================================================================
void ZanticAraPlaybackRenderer::prepareToPlay (double rate, int maximumBlock, int channels,
                                               juce::AudioProcessor::ProcessingPrecision, AlwaysNonRealtime)
{
    offlineFailureLogged = false;
    sampleRate = rate;
    maximumSamplesPerBlock = maximumBlock;
    numChannels = channels;

    scratch = std::make_unique<juce::AudioBuffer<float>> (std::max (channels, 0), std::max (maximumBlock, 0));
    lastSamples.resize ((size_t) std::max (channels, 0), 0.0f);
    heldSamples.resize ((size_t) std::max (channels, 0), 0.0f);

    // At 48000 Hz this gives 144 samples. The lower bound also keeps the fades from dividing by
    // zero.
    fadeLength = juce::jlimit (16, 4096, (int) roundHalfUp (rate * 0.003));
    fadeState = fadeCounter = 0;
    lastBlockContinuous = false;
    blockCounter = 0;

    // Entries point into residentPlayers, so they are dropped before the players are destroyed.
    schedule.clear();
    residentPlayers.clear();

    for (auto* region : getPlaybackRegions())
        createResidentSource (region);

    rebuildResidentPlayback (true);

    // Comes after the rebuild, which can create MIDI renderers that need preparing as well.
    for (auto& [sequence, renderer] : midiRenderers)
        renderer->getPlayer().prepareToPlay (maximumSamplesPerBlock, sampleRate);
}

void ZanticAraPlaybackRenderer::releaseResources()
{
    schedule.clear();
    residentPlayers.clear();
    scratch.reset();
    lastBlockContinuous = false;
    // A zero rate marks the renderer as unprepared: playing blocks return false, and no player or
    // schedule is built until prepareToPlay sets a rate again.
    sampleRate = 0.0;

    for (auto& [sequence, renderer] : midiRenderers)
        renderer->getPlayer().releaseResources();
}

void ZanticAraPlaybackRenderer::addPlaybackRegion (ARA::ARAPlaybackRegionRef region) noexcept
{
    // processBlock tries this same lock, so a block that arrives during the change takes its
    // dropout or waiting path instead of reading a half-changed assignment.
    const juce::SpinLock::ScopedLockType assigning (assignmentLock);
    juce::ARAPlaybackRenderer::addPlaybackRegion (region);
}

void ZanticAraPlaybackRenderer::removePlaybackRegion (ARA::ARAPlaybackRegionRef region) noexcept
{
    const juce::SpinLock::ScopedLockType assigning (assignmentLock);
    juce::ARAPlaybackRenderer::removePlaybackRegion (region);
}

void ZanticAraPlaybackRenderer::createResidentSource (juce::ARAPlaybackRegion* region)
{
    auto* source = audioSourceOf (region);

    // Written as a negated comparison so that NaN is rejected along with zero and negative rates.
    // A region left without a player is skipped by the rebuild.
    if (! (sampleRate > 0.0) || source == nullptr || ! (source->getSampleRate() > 0.0))
        return;

    // Replacing a player destroys the old one while schedule entries may still point to it.
    // Callers must force a rebuild before another block can run.
    residentPlayers[region] = std::make_unique<ResidentRegionPlayer> (source->getPlaybackCache(), source->getSampleRate(),
                                                                      (int) source->getChannelCount(), source->getSampleCount(),
                                                                      sampleRate, maximumSamplesPerBlock);
}

void ZanticAraPlaybackRenderer::rebuildResidentPlayback (bool force)
{
    // Keeps the schedule when its size matches the players and the recomputed values of its
    // entries are unchanged. Player pointers are not compared, which is why replacing a player
    // calls for force.
    if (! force && sampleRate > 0.0 && schedule.size() == residentPlayers.size())
    {
        const auto unchanged = std::all_of (schedule.begin(), schedule.end(), [this] (const ResidentScheduleEntry& e)
        {
            const auto& region = *e.region;
            return audioSourceOf (e.region) == e.audioSource && region.getRegionSequence() == e.regionSequence
                && computeSongStart (region, sampleRate) == e.songStart && computeSongEnd (region, sampleRate) == e.songEnd
                && computeSourceOffset (region, sampleRate) == e.sourceOffset;
        });

        if (unchanged)
            return;
    }

    schedule.clear();

    if (! (sampleRate > 0.0))
        return;

    for (auto* region : getPlaybackRegions())
    {
        const auto player = residentPlayers.find (region);

        if (player == residentPlayers.end())
            continue;

        ResidentScheduleEntry entry;
        entry.region = region;
        entry.audioSource = audioSourceOf (region);
        entry.songStart = computeSongStart (*region, sampleRate);
        entry.songEnd = computeSongEnd (*region, sampleRate);
        entry.sourceOffset = computeSourceOffset (*region, sampleRate);
        entry.player = player->second.get();
        entry.regionSequence = region->getRegionSequence();
        entry.midiRenderer = entry.regionSequence != nullptr ? &ensureMidiRenderer (entry.regionSequence) : nullptr;
        schedule.push_back (entry);
    }

    // The order matters beyond tidiness: a region that another continues is rendered first, so
    // within one block its player is already up to date when the later region takes over its
    // smoothing.
    stableSort (schedule, [] (const ResidentScheduleEntry& a, const ResidentScheduleEntry& b) { return a.songStart < b.songStart; });

    // A region that starts where another ends on the same audio at the same offset was cut
    // from it: the later one takes over the earlier one's smoothing, so the cut is inaudible.
    using JoinKey = std::tuple<const ZanticAraAudioSource*, juce::int64, juce::int64>;
    std::map<JoinKey, ResidentRegionPlayer*> endings;

    for (const auto& e : schedule)
        if (e.songStart != e.songEnd)
        {
            // If two regions of the same audio and offset end at the same sample, it is unclear
            // which one is continued, so the entry becomes null and no smoothing is handed over.
            const auto [it, inserted] = endings.emplace (JoinKey { e.audioSource, e.sourceOffset, e.songEnd }, e.player);

            if (! inserted)
                it->second = nullptr;
        }

    // Empty regions are left out here and above, since their start equals their end and they would
    // find themselves as predecessor.
    for (auto& e : schedule)
        if (e.songStart != e.songEnd)
            if (const auto found = endings.find (JoinKey { e.audioSource, e.sourceOffset, e.songStart }); found != endings.end())
                e.predecessor = found->second;
}

void ZanticAraPlaybackRenderer::updateAfterEditCycle()
{
    syncMidiRenderers();
    bool recreated = false;

    if (sampleRate > 0.0)
    {
        for (auto* region : getPlaybackRegions())
        {
            auto* source = audioSourceOf (region);
            auto* player = getResidentPlayer (region);

            // A player is built for one rate, channel count and length, so a change in the
            // source's values calls for a new one. If the region has no source, an existing player
            // stays.
            if (player == nullptr
                || (source != nullptr
                    && (source->getSampleRate() != player->getReader().sampleRate
                        || (unsigned int) source->getChannelCount() != player->getReader().numChannels
                        || source->getSampleCount() != player->getReader().lengthInSamples)))
            {
                createResidentSource (region);
                recreated = true;
            }
        }
    }

    // Forced after a replacement, because the old entries hold pointers to destroyed players.
    rebuildResidentPlayback (recreated);
}

//==============================================================================
bool ZanticAraPlaybackRenderer::processBlock (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtimeFlag,
                                              const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto isPlaying = position.getIsPlaying();
    const auto realtime = realtimeFlag == juce::AudioProcessor::Realtime::yes;
    const auto l = position.getTimeInSamples().orFallback (0);

    // An empty block while playing leaves the fade and continuity as they are; while stopped it
    // resets them, so a later dropout fades from silence.
    if (n == 0)
    {
        if (isPlaying)
            return true;

        fadeState = fadeCounter = 0;
        lastBlockContinuous = false;
        std::fill (lastSamples.begin(), lastSamples.end(), 0.0f);
        return true;
    }

    AraRenderBlockLock lock (assignmentLock, *processingLock);

    if (! lock.isLocked())
    {
        if (realtime)
        {
            // blockCounter does not advance on a dropout, so the next rendered block would look
            // like the direct successor of the last one. Clearing this flag is what reveals the
            // gap to the smoothing hand-over.
            lastBlockContinuous = false;
            runDropoutFade (buffer, isPlaying);
            return true;
        }

        // A host that bounces while its message thread is stuck in an edit cycle must get an
        // answer, not a hang.
        const auto waitStart = juce::Time::getMillisecondCounterHiRes();

        // Retries about once a millisecond until the lock is held or the limit is reached.
        while (! lock.isLocked())
        {
            if (juce::Time::getMillisecondCounterHiRes() - waitStart >= offlineWaitLimitMs)
                return failOfflineBlock (buffer);

            juce::Thread::sleep (1);
            lock.retry();
        }
    }

    const auto t = ++blockCounter;
    // True when the last block rendered through and this one starts where it ended: after 512
    // samples from 1000, the next must start at 1512.
    const auto continuous = lastBlockContinuous && l == expectedBlockStart;
    // Cleared up front so that the early returns below leave it false; a completed block sets it
    // again at the end.
    lastBlockContinuous = false;

    if (! isPlaying)
    {
        buffer.clear();
        runEndOfBlockFade (buffer, realtime, false);
        return true;
    }

    // Nothing is enlarged on this thread, so a block beyond what prepareToPlay set up is answered
    // with silence and false.
    if (! (sampleRate > 0.0) || maximumSamplesPerBlock < 1 || n > maximumSamplesPerBlock || buffer.getNumChannels() < numChannels
        || scratch == nullptr || scratch->getNumSamples() < n || scratch->getNumChannels() < numChannels)
    {
        buffer.clear();
        runEndOfBlockFade (buffer, realtime, false);
        return false;
    }

    bool failed = false;
    const auto result = renderSchedule (buffer, realtime, l, continuous, t, failed);

    if (failed)
        return failOfflineBlock (buffer);

    const auto blockStartSeconds = (double) l / sampleRate;

    for (auto& [sequence, renderer] : midiRenderers)
        renderer->renderNotes (buffer, blockStartSeconds);

    // Runs after audio and notes are mixed, so the crossfade covers both.
    runEndOfBlockFade (buffer, realtime, true);

    expectedBlockStart = std::max (l, l + n);
    lastBlockContinuous = true;

    // A successful offline block re-arms the message, so the next run of failures is logged again.
    if (! realtime)
        offlineFailureLogged = false;

    return result;
}

bool ZanticAraPlaybackRenderer::renderSchedule (juce::AudioBuffer<float>& buffer, bool realtime, juce::int64 l, bool continuous,
                                                juce::int64 t, bool& failed) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto w = std::max (l, l + n);
    bool result = true;
    bool renderedAny = false;

    for (const auto& e : schedule)
    {
        // Clips the region to the block. For a block from 1000 to 1512, a region from 1200 to 5000
        // gives a = 1200 and b = 1512, hence 312 samples at offset 200. A region that ended at 800
        // gives a = b = 1000 and is skipped.
        const auto a = std::max (l, e.songStart);
        const auto b = std::max (a, std::min (e.songEnd, w));

        if (a == b)
            continue;

        if (e.player == nullptr)
        {
            result = false;
            continue;
        }

        auto& player = *e.player;
        const auto k = (int) (b - a);
        const auto offset = (int) (a - l);
        // The sum is in output samples and is scaled to the source's rate: 96000 at 48000 Hz
        // becomes 88200 for a 44100 Hz source.
        const auto sourcePosition = (juce::int64) std::nearbyint (e.audioSource->getSampleRate() / sampleRate
                                                                  * (double) (a + e.sourceOffset));
        // The first overlapping region renders straight into the host's buffer; later ones go
        // through scratch and are added.
        auto& destination = renderedAny ? *scratch : buffer;

        player.getReader().strict = ! realtime;

        if (! realtime)
        {
            const auto range = player.computeSourceRange (sourcePosition, a, e.sourceOffset, k);

            // On a timeout, failed makes the caller silence the whole block, including regions
            // already mixed into it.
            if (! e.audioSource->waitForPreparedRange (range.getStart(), range.getEnd(), offlineWaitLimitMs))
            {
                failed = true;
                return false;
            }
        }

        player.seekTo (sourcePosition, a, e.sourceOffset);

        // Smoothing passes on only if this block contains the region's start and the predecessor
        // played right up to it: either earlier in this block, or in the previous one with no gap
        // between. A cut at 1200 in a block from 1000 is the first case, a cut at 1000 the second.
        if (realtime && e.predecessor != nullptr && a == e.songStart
            && (e.predecessor->lastRenderedBlock == t || (e.predecessor->lastRenderedBlock == t - 1 && continuous)))
            player.takeOverSmoothingFrom (*e.predecessor);

        const juce::AudioSourceChannelInfo info (&destination, offset, k);
        const auto ok = player.render (info);
        player.lastRenderedBlock = t;

        // Offline, one incomplete region fails the whole block. In realtime the rest is still
        // mixed and only the return value reports it.
        if (! realtime && ! ok)
        {
            failed = true;
            return false;
        }

        result = result && ok;

        // Applied before the sum, while these samples hold this region alone; afterwards the mix
        // would also change other tracks.
        if (e.midiRenderer != nullptr)
            e.midiRenderer->applyRegionAudioMix (info, true);

        if (&destination == scratch.get())
        {
            // A buffer still flagged as cleared is silent, so adding it can be skipped.
            if (! scratch->hasBeenCleared())
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.addFrom (ch, offset, *scratch, ch, offset, k);
        }
        else
        {
            // The host's buffer may hold old content around the first region, and later regions
            // are added on top of it. With offset 200 and 100 samples in a block of 512, samples 0
            // to 199 and 300 to 511 are silenced.
            if (! buffer.hasBeenCleared())
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.clear (ch, 0, offset);
            }

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.clear (ch, offset + k, n - offset - k);

            renderedAny = true;
        }
    }

    // No region wrote to the buffer, so whatever the host passed in must be removed before the
    // notes are added.
    if (! renderedAny)
        buffer.clear();

    return result;
}

bool ZanticAraPlaybackRenderer::failOfflineBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    buffer.clear();
    fadeState = fadeCounter = 0;
    // Records the silence just written, so a later fade does not start from a sample heard before
    // the failure.
    storeLastSamples (buffer);

    if (! offlineFailureLogged)
    {
        offlineFailureLogged = true;
        juce::Logger::writeToLog (offlineFailureMessage);
    }

    return false;
}

//==============================================================================
void ZanticAraPlaybackRenderer::runDropoutFade (juce::AudioBuffer<float>& buffer, bool isPlaying) noexcept
{
    if (isPlaying)
    {
        // The level is captured once, at the start of the dropout. lastSamples is overwritten
        // after each block, so the ramp needs its own copy to continue over several dropped
        // blocks. A dropout during recovery starts a new ramp from the latest output.
        if (fadeState != 1)
        {
            heldSamples = lastSamples;
            fadeState = 1;
            fadeCounter = 0;
        }

        const auto channels = buffer.getNumChannels();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // With a length of 144 the first sample has gain 143/144 and the 144th reaches zero;
            // the capped counter then holds silence.
            const auto d = std::min (fadeCounter + 1, fadeLength);
            const auto g = 1.0f - (float) d / (float) fadeLength;

            for (int j = 0; j < channels; ++j)
                buffer.setSample (j, i, j < (int) heldSamples.size() ? g * heldSamples[(size_t) j] : 0.0f);

            fadeCounter = std::min (fadeCounter + 1, fadeLength);
        }
    }
    else
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();

        fadeState = fadeCounter = 0;
    }

    storeLastSamples (buffer);
}

void ZanticAraPlaybackRenderer::runEndOfBlockFade (juce::AudioBuffer<float>& buffer, bool realtime, bool rendered) noexcept
{
    const auto n = buffer.getNumSamples();

    if (n == 0)
        return;

    if (realtime && rendered)
    {
        // First rendered block after a dropout: the crossfade starts from the last sample sent
        // out, which is above silence if the ramp was cut short.
        if (fadeState == 1)
        {
            heldSamples = lastSamples;
            fadeState = 2;
            fadeCounter = 0;
        }

        for (int i = 0; i < n && fadeState == 2; ++i)
        {
            // The weight runs from 0 to 143/144 for a length of 144, so the first sample equals
            // the held one and there is no jump. An unfinished crossfade resumes in the next
            // block.
            const auto w = (float) fadeCounter / (float) fadeLength;

            for (int j = 0; j < buffer.getNumChannels(); ++j)
            {
                const auto h = j < (int) heldSamples.size() ? heldSamples[(size_t) j] : 0.0f;
                buffer.setSample (j, i, (buffer.getSample (j, i) - h) * w + h);
            }

            // Returning to state 0 also ends the loop, leaving the remaining samples as rendered.
            if (++fadeCounter >= fadeLength)
                fadeState = fadeCounter = 0;
        }
    }
    else
    {
        // Offline and silent blocks abandon a pending fade instead of resuming it later.
        fadeState = fadeCounter = 0;
    }

    storeLastSamples (buffer);
}

void ZanticAraPlaybackRenderer::storeLastSamples (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();

    // Must run after the fades, so that it stores what was really sent out. Channels the buffer
    // lacks count as silent.
    for (size_t j = 0; j < lastSamples.size(); ++j)
        lastSamples[j] = (int) j < buffer.getNumChannels() && n > 0 ? buffer.getSample ((int) j, n - 1) : 0.0f;
}
