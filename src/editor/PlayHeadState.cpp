/*
 * Keeps what the host and the display providers report about the transport and tells listeners
 * what differs. update compares a block's position with the atomic flags and queues the changes; a
 * 30 ms timer runs deliverHostChanges, which passes the entries through applyHostChange to the
 * listeners. A display query takes a second path: it asks the providers, caches the answer and
 * posts applySnapshot or restoreHostView when the snapshot changed or ended. Both paths record
 * what they told in notifiedPlaying and notifiedLooping, and a generation number makes a posted
 * change stale once a newer one exists.
 */
#include "editor/PlayHeadState.h"

#include "platform/HostCountIn.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <vector>

// Both records are shared because posted lambdas hold them and may run after this state is gone.
// The owner is set before the timer starts, since deliverHostChanges does nothing without it.
PlayHeadState::PlayHeadState()
    : displayTimeCache (std::make_shared<DisplayTimeCache>()),
      asyncNotifications (std::make_shared<AsyncNotifications>())
{
    asyncNotifications->owner = this;
    startTimer (30);
}

PlayHeadState::~PlayHeadState()
{
    DetachNotifications();
}

// Puts the bits of both floats into one word, start in the low half, so that a single atomic store
// replaces the whole range and no reader pairs an old start with a new end. 1.0 to 2.0 becomes
// 0x400000003F800000.
uint64_t PlayHeadState::packRange (juce::Range<float> r) noexcept
{
    uint32_t start, end;
    const auto s = r.getStart(), e = r.getEnd();
    std::memcpy (&start, &s, 4);
    std::memcpy (&end, &e, 4);
    return (uint64_t) start | ((uint64_t) end << 32);
}

juce::Range<float> PlayHeadState::GetLoopRange() const noexcept
{
    const auto packed = loopRange.load();
    const auto start = (uint32_t) packed, end = (uint32_t) (packed >> 32);
    float s, e;
    std::memcpy (&s, &start, 4);
    std::memcpy (&e, &end, 4);
    return { s, e };
}

//==============================================================================
void PlayHeadState::postNotification (std::function<void (PlayHeadState&)> function) const
{
    juce::MessageManager::callAsync ([records = asyncNotifications, fn = std::move (function)]
    {
        // Held while the function runs, so a detach on another thread waits. The mutex is
        // recursive because the function may itself detach or delete the state; the captured
        // record keeps the mutex alive until it is unlocked.
        const std::lock_guard<std::recursive_mutex> lock (records->mutex);

        if (records->owner != nullptr)
            fn (*records->owner);
    });
}

void PlayHeadState::DetachNotifications()
{
    stopTimer();
    const std::lock_guard<std::recursive_mutex> lock (asyncNotifications->mutex);
    asyncNotifications->owner = nullptr;
}

//==============================================================================
void PlayHeadState::update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, bool boundToAra)
{
    // A host that stops and gives no position is stopped all the same: a display left on
    // "playing" would never hear otherwise.
    if (! position.hasValue())
    {
        // exchange returns the old flag, so only the first block without a position queues a stop;
        // later ones find the flag already false. hostTime keeps its last value.
        if (playing.exchange (false))
            queueHostChange ({ HostChange::playingChange, false, 0.0, 0.0 });

        if (looping.exchange (false))
            queueHostChange ({ HostChange::loopingChange, false, 0.0, 0.0 });

        return;
    }

    const auto hostPlaying = position->getIsPlaying();

    if (hostPlaying != playing.load())
    {
        // Stored before the change is queued: if the queue is full, deliverHostChanges recovers
        // the state from these flags.
        playing = hostPlaying;
        queueHostChange ({ HostChange::playingChange, hostPlaying, 0.0, 0.0 });
    }

    // A time that is not finite or absurdly far is no position: the last good one stands.
    if (const auto seconds = zantic::platform::hostSongSeconds (*position))
        hostTime = *seconds;
    else if (! position->getTimeInSeconds().hasValue())
        hostTime = 0.0;

    // Without ARA the cycle state of a given position is ignored; playing and hostTime are up to
    // date by now.
    if (! boundToAra)
        return;

    const auto hostLooping = position->getIsLooping();

    if (hostLooping != looping.load())
    {
        looping = hostLooping;
        queueHostChange ({ HostChange::loopingChange, hostLooping, 0.0, 0.0 });
    }

    if (const auto points = position->getLoopPoints())
    {
        if (points->ppqStart != hostLoopStart.load() || points->ppqEnd != hostLoopEnd.load())
        {
            hostLoopStart = points->ppqStart;
            hostLoopEnd = points->ppqEnd;
            // The entry carries both ends, so the message thread converts a matching pair even if
            // the two atomics move on meanwhile.
            queueHostChange ({ HostChange::loopPointsChange, false, points->ppqStart, points->ppqEnd });
        }
    }
}

void PlayHeadState::queueHostChange (const HostChange& change) noexcept
{
    // The slot is published when scope is destroyed, after the change was copied into it.
    // AbstractFifo keeps one slot free, so 64 slots hold 63 waiting changes and a 64th is dropped
    // and flagged as lost.
    const auto scope = hostChangeFifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
    {
        hostChangesLost = true;
        return;
    }

    hostChanges[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = change;
}

void PlayHeadState::deliverHostChanges()
{
    // A listener may delete this state; the record outlives it and tells.
    const auto records = asyncNotifications;
    const std::lock_guard<std::recursive_mutex> lock (records->mutex);

    while (records->owner == this)
    {
        HostChange change;
        {
            // The inner block ends the read before the listeners run. A listener that calls
            // deliverHostChanges again then gets the next entry, not this one a second time.
            const auto scope = hostChangeFifo.read (1);

            if (scope.blockSize1 + scope.blockSize2 < 1)
                break;

            change = hostChanges[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }

        applyHostChange (change);
    }

    // The owner is tested first because hostChangesLost is a member and may be gone with the
    // state.
    if (records->owner != this || ! hostChangesLost.exchange (false))
        return;

    const auto isPlaying = playing.load(), isLooping = looping.load();

    // Only the end result of lost changes counts: if a start and the following stop were both
    // dropped, the flags agree and nothing is told. Loop points have no notified copy to compare
    // with, so they are applied again regardless.
    if (isPlaying != notifiedPlaying)
        applyHostChange ({ HostChange::playingChange, isPlaying, 0.0, 0.0 });

    if (records->owner == this && isLooping != notifiedLooping)
        applyHostChange ({ HostChange::loopingChange, isLooping, 0.0, 0.0 });

    if (records->owner == this)
        applyHostChange ({ HostChange::loopPointsChange, false, hostLoopStart.load(), hostLoopEnd.load() });
}

void PlayHeadState::applyHostChange (const HostChange& change)
{
    // While a display transport drives the view, the host's own reports are not shown.
    if (displayTimeCache->snapshotPlaying.has_value())
        return;

    switch (change.kind)
    {
        case HostChange::playingChange:
            // Recorded before the call, as a listener may delete this state or start another
            // delivery that compares with this value.
            notifiedPlaying = change.on;
            listeners.call ([&] (Listener& l) { l.playingChanged (change.on); });
            break;

        case HostChange::loopingChange:
            notifiedLooping = change.on;
            listeners.call ([&] (Listener& l) { l.loopingChanged (change.on); });
            break;

        case HostChange::loopPointsChange:
            ApplyHostLoopRange (change.startPpq, change.endPpq);
            break;
    }
}

namespace
{
/** Seconds of a quarter position on the host's tempo map: linear between the two entries that
    enclose it, and along the first or last pair outside them. */
std::optional<double> quarterToSeconds (const std::vector<ARA::ARAContentTempoEntry>& entries, double quarter)
{
    // A tempo is the slope between two entries, so a single entry gives none.
    if (entries.size() < 2)
        return std::nullopt;

    // Stops at the first entry at or after the quarter, or at the last one. With entries at
    // quarters 0, 4 and 8 lying at 0, 2 and 5 s, quarter 6 uses the last pair: 2 + 3 / 4 * 2 = 3.5
    // s. Quarter 10 extends the same pair to 6.5 s, and quarter -2 extends the first pair back to
    // -1 s.
    size_t b = 1;

    while (b + 1 < entries.size() && entries[b].quarterPosition < quarter)
        ++b;

    const auto& a = entries[b - 1];
    const auto& e = entries[b];

    // Two entries on the same quarter would divide by zero. The negated comparison also rejects
    // positions that are not numbers.
    if (! (e.quarterPosition > a.quarterPosition))
        return std::nullopt;

    const auto seconds = a.timePosition + (e.timePosition - a.timePosition) / (e.quarterPosition - a.quarterPosition)
                                            * (quarter - a.quarterPosition);
    return std::isfinite (seconds) ? std::optional<double> (seconds) : std::nullopt;
}
} // namespace

void PlayHeadState::ApplyHostLoopRange (double startPpq, double endPpq)
{
    // Without a musical context, or without its tempo map, the host's loop points are kept and
    // the range in seconds stays as it is.
    if (musicalContext == nullptr)
        return;

    std::vector<ARA::ARAContentTempoEntry> entries;
    {
        const ARA::PlugIn::HostContentReader<ARA::kARAContentTypeTempoEntries> reader (musicalContext);
        const auto count = reader.getEventCount();
        entries.reserve ((size_t) std::max (0, count));

        for (ARA::ARAInt32 i = 0; i < count; ++i)
            if (const auto* entry = reader.getDataPtrForEvent (i))
                entries.push_back (*entry);
    }

    const auto start = quarterToSeconds (entries, startPpq);
    const auto end = quarterToSeconds (entries, endPpq);

    // Both ends or neither: a range with one converted end is not stored.
    if (! start.has_value() || ! end.has_value())
        return;

    const auto s = (float) *start;
    // An end before the start gives an empty range at the start: 5 s and 3 s become 5 to 5.
    const juce::Range<float> range (s, std::max (s, (float) *end));
    // Stored directly, not through SetLoopRange, which would send the host's own range back to it
    // as a request.
    loopRange.exchange (packRange (range));
    listeners.call ([range] (Listener& l) { l.loopRangeChanged (range); });
}

// Null at any step of the chain gives null, so callers test the result and skip their request.
ARA::PlugIn::HostPlaybackController* PlayHeadState::getHostPlaybackController() const noexcept
{
    if (document == nullptr)
        return nullptr;

    auto* controller = document->getDocumentController();
    return controller != nullptr ? controller->getHostPlaybackController() : nullptr;
}

void PlayHeadState::SetAraContext (juce::ARADocument* newDocument, juce::ARAMusicalContext* newMusicalContext)
{
    document = newDocument;
    musicalContext = newMusicalContext;
}

void PlayHeadState::RequestPlaybackPosition (double timeSeconds)
{
    // hostTime is not moved here; it follows when update receives the host's new position.
    if (timeSeconds == GetDisplayPlayheadTime())
        return;

    if (auto* controller = getHostPlaybackController())
        controller->requestSetPlaybackPosition (timeSeconds);
}

//==============================================================================
double PlayHeadState::GetDisplayPlayheadTime() const
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || ! mm->isThisTheMessageThread())
        return hostTime.load();

    auto& cache = *displayTimeCache;

    // The first query in a turn clears the flag and does the work. Later ones, including a query
    // made from inside a provider, get the cached time.
    if (! cache.refreshPending.exchange (false))
        return cache.displayTime;

    std::optional<double> provided;
    std::optional<zantic::DisplayTransportSnapshot> snapshot;

    if (displayTimeProvider != nullptr)
        provided = displayTimeProvider();

    // Asked only when the time provider gave nothing. A provided time therefore also ends a
    // snapshot that drove the view before.
    if (! provided.has_value() && transportSnapshotProvider != nullptr)
        snapshot = transportSnapshotProvider();

    cache.displayTime = provided.has_value() ? *provided : snapshot.has_value() ? snapshot->seconds : hostTime.load();
    cache.snapshotPlaying = snapshot.has_value() ? std::optional<bool> (snapshot->isPlaying) : std::nullopt;

    if (displayTimeObserver != nullptr)
        displayTimeObserver (cache.displayTime, provided.has_value(), snapshot.has_value());

    // Opens the next refresh from a later message. The lambda holds the cache itself, so it may
    // run after this state is destroyed.
    juce::MessageManager::callAsync ([c = displayTimeCache] { c->refreshPending = true; });

    if (snapshot.has_value())
    {
        const auto& last = cache.lastSnapshot;
        // Seconds are left out, so a moving playhead alone posts nothing. The live flags are
        // compared too because update may have overwritten them since the snapshot was applied;
        // the same snapshot is then posted again.
        const auto same = last.has_value()
                       && last->isPlaying == snapshot->isPlaying && last->isLooping == snapshot->isLooping
                       && last->hasLoopRange == snapshot->hasLoopRange
                       && last->loopStartPpq == snapshot->loopStartPpq && last->loopEndPpq == snapshot->loopEndPpq
                       && snapshot->isLooping == looping.load()
                       && (! snapshot->hasLoopRange || (snapshot->loopStartPpq == hostLoopStart.load() && snapshot->loopEndPpq == hostLoopEnd.load()));

        if (! same)
        {
            cache.lastSnapshot = snapshot;
            // Outdates whatever was posted earlier and has not run yet; the number travels with
            // the new post. Posting keeps the listeners out of the query itself.
            const auto generation = ++cache.generation;
            postNotification ([s = *snapshot, generation] (PlayHeadState& state) { state.applySnapshot (s, generation); });
        }
    }
    else if (cache.lastSnapshot.has_value())
    {
        cache.lastSnapshot.reset();
        const auto generation = ++cache.generation;
        postNotification ([generation] (PlayHeadState& state) { state.restoreHostView (generation); });
    }

    return cache.displayTime;
}

bool PlayHeadState::IsPlaying() const
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || ! mm->isThisTheMessageThread())
        return playing.load();

    // Called for its side effect: it refreshes snapshotPlaying, which is read next.
    GetDisplayPlayheadTime();
    const auto& snapshotPlaying = displayTimeCache->snapshotPlaying;
    return snapshotPlaying.has_value() ? *snapshotPlaying : playing.load();
}

void PlayHeadState::applySnapshot (const zantic::DisplayTransportSnapshot& snapshot, uint64_t generation)
{
    if (displayTimeCache->generation != generation)
        return;

    // The posted lambda keeps the record alive during this call, so the raw pointer stays valid
    // even if a listener deletes this state. stillOwned only compares this and does not
    // dereference it.
    auto* records = asyncNotifications.get();
    auto stillOwned = [this, records] { return records->owner == this; };

    if (snapshot.isPlaying != notifiedPlaying)
    {
        notifiedPlaying = snapshot.isPlaying;
        listeners.call ([&] (Listener& l) { l.playingChanged (snapshot.isPlaying); });

        if (! stillOwned())
            return;
    }

    // IsLooping follows the snapshot, while playing is left alone so that IsHostPlaying still
    // gives the host's own state.
    looping = snapshot.isLooping;

    if (snapshot.isLooping != notifiedLooping)
    {
        notifiedLooping = snapshot.isLooping;
        listeners.call ([&] (Listener& l) { l.loopingChanged (snapshot.isLooping); });

        if (! stillOwned())
            return;
    }

    if (snapshot.hasLoopRange && (snapshot.loopStartPpq != hostLoopStart.load() || snapshot.loopEndPpq != hostLoopEnd.load()))
    {
        // Remembered so that the next query finds the snapshot unchanged and posts nothing.
        hostLoopStart = snapshot.loopStartPpq;
        hostLoopEnd = snapshot.loopEndPpq;
        ApplyHostLoopRange (snapshot.loopStartPpq, snapshot.loopEndPpq);
    }
}

void PlayHeadState::restoreHostView (uint64_t generation)
{
    if (displayTimeCache->generation != generation)
        return;

    // The host's changes were dropped while the snapshot drove the view, so the current flag is
    // compared with what listeners last heard.
    if (playing.load() != notifiedPlaying)
    {
        notifiedPlaying = playing.load();
        listeners.call ([&] (Listener& l) { l.playingChanged (notifiedPlaying); });

        if (asyncNotifications->owner != this)
            return;
    }

    if (looping.load() != notifiedLooping)
    {
        notifiedLooping = looping.load();
        listeners.call ([&] (Listener& l) { l.loopingChanged (notifiedLooping); });
    }
}

//==============================================================================
void PlayHeadState::SetLooping (bool on)
{
    if (on == looping.load())
        return;

    if (auto* controller = getHostPlaybackController())
        controller->requestEnableCycle (on);

    listeners.call ([on] (Listener& l) { l.loopingChanged (on); });
}

bool PlayHeadState::RequestStopPlayback()
{
    auto* controller = getHostPlaybackController();

    if (controller != nullptr)
        controller->requestStopPlayback();

    // Tells whether a request was sent, not whether the host has stopped.
    return controller != nullptr;
}

void PlayHeadState::SetLoopRange (const juce::Range<float>& range)
{
    const auto old = GetLoopRange();

    // Ends the circle when a listener hands the range it was just told back to this method.
    if (old.getStart() == range.getStart() && old.getEnd() == range.getEnd())
        return;

    loopRange.exchange (packRange (range));

    if (auto* controller = getHostPlaybackController())
    {
        // The new range decides: a range dragged out of nothing cycles like a moved one, and
        // only an emptied range switches the cycle off. The host's own report of its cycle
        // state updates looping afterwards.
        controller->requestEnableCycle (range.getStart() != range.getEnd());
        // The host takes a start and a length, not an end: 4 to 12 s is sent as 4 and 8.
        controller->requestSetCycleRange ((double) range.getStart(), (double) range.getEnd() - (double) range.getStart());
    }

    listeners.call ([range] (Listener& l) { l.loopRangeChanged (range); });
}

void PlayHeadState::SetHostTimeProvider (std::function<std::optional<double>()> provider)
{
    displayTimeProvider = std::move (provider);
    // Without this, a query later in the same turn would still return the former provider's time.
    displayTimeCache->refreshPending = true;
}

void PlayHeadState::SetDocumentTransportProvider (std::function<std::optional<zantic::DisplayTransportSnapshot>()> provider)
{
    transportSnapshotProvider = std::move (provider);
    displayTimeCache->refreshPending = true;
}

// The observer runs when a query refreshes the cache, not when it returns the cached time. Its
// flags tell whether the time came from the time provider or from a snapshot.
void PlayHeadState::SetDisplayQueryObserver (std::function<void (double, bool, bool)> observer)
{
    displayTimeObserver = std::move (observer);
    displayTimeCache->refreshPending = true;
}
