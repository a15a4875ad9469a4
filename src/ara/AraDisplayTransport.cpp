/*
 * Passes playhead positions from publishing sources to display readers without making the
 * publisher wait. Source::publish writes atomics framed by a sequence counter, and Source::read
 * accepts them only if it sees the same even number before and after. AraDisplayTransport::read
 * asks the live sources, through a short-lived answer cache, which of them claims a key, and
 * returns the position of the one that does. It takes transportLock before a source's sourceLock,
 * so code holding a sourceLock must not call back into the transport.
 */
#include "ara/AraDisplayTransport.h"

#include <cmath>

namespace zantic
{
namespace
{
    constexpr double answerLifetimeMilliseconds = 250.0;
    constexpr double stalePlayingMilliseconds = 500.0;
    constexpr int readAttempts = 3;
}

//==============================================================================
AraDisplayTransport::Source::Source (Predicate p, std::shared_ptr<std::atomic<int>> count)
    : predicate (std::move (p)), readerCount (std::move (count))
{
}

void AraDisplayTransport::Source::publish (const std::optional<juce::AudioPlayHead::PositionInfo>& position, bool nonRealtime) noexcept
{
    if (closed.load())
        return;

    const auto timeSeconds = position.has_value() ? position->getTimeInSeconds() : juce::Optional<double>();
    const bool isValid = ! nonRealtime && timeSeconds.hasValue() && std::isfinite (*timeSeconds);

    double start = 0.0, end = 0.0;
    bool hasRange = false;

    if (isValid)
    {
        if (const auto loop = position->getLoopPoints())
        {
            start = loop->ppqStart;
            end = loop->ppqEnd;
            hasRange = true;
        }
    }

    // An odd number marks a write under way: 4 becomes 5 here and 6 at the end. The separate load
    // and store allow only one publishing thread at a time.
    const auto s = sequence.load (std::memory_order_relaxed);
    sequence.store (s + 1, std::memory_order_release);
    std::atomic_thread_fence (std::memory_order_release);   // keeps the field stores after the odd mark

    if (! isValid)
        invalidPublishes.fetch_add (1, std::memory_order_relaxed);

    valid.store (isValid, std::memory_order_relaxed);
    seconds.store (isValid ? *timeSeconds : 0.0, std::memory_order_relaxed);
    playing.store (isValid && position->getIsPlaying(), std::memory_order_relaxed);
    looping.store (isValid && position->getIsLooping(), std::memory_order_relaxed);
    hasLoopRange.store (hasRange, std::memory_order_relaxed);
    loopStart.store (start, std::memory_order_relaxed);
    loopEnd.store (end, std::memory_order_relaxed);

    sequence.store (s + 2, std::memory_order_release);
}

std::optional<DisplayTransportSnapshot> AraDisplayTransport::Source::read (double now)
{
    const std::lock_guard<std::mutex> lock (sourceLock);

    if (closed.load())
        return std::nullopt;

    std::optional<DisplayTransportSnapshot> result;
    bool succeeded = false;

    for (int attempt = 0; attempt < readAttempts && ! succeeded; ++attempt)
    {
        const auto before = sequence.load (std::memory_order_acquire);

        if ((before & 1) != 0)
            continue;

        const bool isValid = valid.load (std::memory_order_relaxed);
        DisplayTransportSnapshot snap;
        snap.seconds = seconds.load (std::memory_order_relaxed);
        snap.isPlaying = playing.load (std::memory_order_relaxed);
        snap.isLooping = looping.load (std::memory_order_relaxed);
        snap.hasLoopRange = hasLoopRange.load (std::memory_order_relaxed);
        snap.loopStartPpq = loopStart.load (std::memory_order_relaxed);
        snap.loopEndPpq = loopEnd.load (std::memory_order_relaxed);
        const auto invalid = invalidPublishes.load (std::memory_order_relaxed);

        // Keeps the field loads before the second look at sequence; otherwise fields from two
        // publishes could pass as one snapshot.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (sequence.load (std::memory_order_relaxed) != before)
            continue;

        succeeded = true;

        // Each completed publish raises sequence, even with an unchanged position, so it also
        // shows that positions are still arriving.
        if (before != lastSequenceSeen)
        {
            lastChangeMilliseconds = now;
            lastSequenceSeen = before;
        }

        if (isValid)
            result = snap;

        invalidPublishesAtLastSnapshot = invalid;
        lastSnapshot = result;
    }

    // All attempts met a publish, so the source is alive; the last snapshot stands in unless an
    // invalid publish came since.
    if (! succeeded)
    {
        lastChangeMilliseconds = now;

        if (invalidPublishes.load (std::memory_order_relaxed) == invalidPublishesAtLastSnapshot)
            result = lastSnapshot;
    }

    // Without a new publish for more than 500 ms the transport counts as stopped: after a last
    // change at 1000 it may still play at 1500 but not at 1501. Only the returned copy changes.
    if (result.has_value() && now - lastChangeMilliseconds > stalePlayingMilliseconds)
        result->isPlaying = false;

    return result;
}

void AraDisplayTransport::Source::close()
{
    // Set before the lock is taken, so publish, which takes none, stops early. answerFor calls the
    // predicate under this same lock, so once close returns no call is running or can start; a
    // predicate that closed its own source would deadlock.
    closed.exchange (true);

    const std::lock_guard<std::mutex> lock (sourceLock);
    predicate = nullptr;
    answerCache = {};
    lastSnapshot.reset();
}

std::optional<bool> AraDisplayTransport::Source::answerFor (Key key, double now)
{
    const std::lock_guard<std::mutex> lock (sourceLock);

    if (closed.load() || key == nullptr || ! predicate)
        return std::nullopt;

    auto* entry = &answerCache[0];
    bool found = false;

    for (auto& e : answerCache)
    {
        if (e.key == key)
        {
            entry = &e;
            found = true;
            break;
        }
    }

    // A new key replaces the oldest answer; an expired one is overwritten in place, so a key never
    // fills two entries.
    if (! found)
        for (auto& e : answerCache)
            if (e.timeMilliseconds < entry->timeMilliseconds)
                entry = &e;

    if (found && now - entry->timeMilliseconds < answerLifetimeMilliseconds)
        return entry->answer;

    *entry = { key, predicate (key), now };
    return entry->answer;
}

//==============================================================================
AraDisplayTransport::AraDisplayTransport()
    : readerCount (std::make_shared<std::atomic<int>> (0))
{
}

std::shared_ptr<AraDisplayTransport::Source> AraDisplayTransport::addSource (Predicate predicate)
{
    const std::lock_guard<std::mutex> lock (transportLock);

    if (closed)
        return nullptr;

    sources.erase (std::remove_if (sources.begin(), sources.end(), [] (const std::weak_ptr<Source>& s) { return s.expired(); }),
                   sources.end());

    // Held weakly here: the source lives only as long as the caller keeps the returned pointer.
    auto source = std::make_shared<Source> (std::move (predicate), readerCount);
    sources.push_back (source);
    return source;
}

std::shared_ptr<void> AraDisplayTransport::addReader()
{
    readerCount->fetch_add (1);

    // A shared_ptr runs its deleter even for a null pointer, so the count falls when the last copy
    // goes. The captured counter lets that happen after the transport is gone.
    return std::shared_ptr<void> (nullptr, [count = readerCount] (void*) { count->fetch_sub (1); });
}

std::optional<DisplayTransportSnapshot> AraDisplayTransport::read (Key key, double now)
{
    const std::lock_guard<std::mutex> lock (transportLock);

    if (closed)
        return std::nullopt;

    std::optional<DisplayTransportSnapshot> found;
    int live = 0;
    std::shared_ptr<Source> first;
    std::optional<bool> firstAnswer;

    for (auto& weak : sources)
    {
        const auto source = weak.lock();

        if (source == nullptr || source->isClosed())
            continue;

        const auto answer = source->answerFor (key, now);

        if (++live == 1)
        {
            first = source;
            firstAnswer = answer;
        }

        if (answer == true)
        {
            if (auto snap = source->read (now))
            {
                if (found.has_value())
                    return std::nullopt;   // two renderers claim the region sequence

                found = snap;
            }
        }
    }

    if (found.has_value())
        return found;

    // A lone source that cannot tell whether the key is its own is used anyway; one that answered
    // false is not.
    if (live == 1 && ! firstAnswer.has_value())
        return first->read (now);

    return std::nullopt;
}

// Sources stay open for their holders; only the transport stops reading them and accepts no new
// ones.
void AraDisplayTransport::close()
{
    const std::lock_guard<std::mutex> lock (transportLock);
    closed = true;
    sources.clear();
}
} // namespace zantic
