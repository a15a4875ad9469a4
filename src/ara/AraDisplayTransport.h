#pragma once

#include "core/DisplayTransportSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zantic
{
/** Carries the host position from the audio thread of the processors that render a region
    sequence to the editor of a processor that only shows it.

    One per ARA document, made shared by the document controller. Sources publish from their
    audio thread without locks; readers (message thread) ask for the position of the one
    source that plays a given region sequence.
*/
class AraDisplayTransport
{
public:
    /** An opaque key: the ARA region sequence an editor edits; null is no key. */
    using Key = const void*;

    /** Answers whether the source's renderer plays the region sequence of the key; nothing
        when the renderer has nothing to compare with. Runs under the source's mutex. */
    using Predicate = std::function<std::optional<bool> (Key)>;

    //==============================================================================
    /** One editor-renderer processor's published position. */
    class Source
    {
    public:
        Source (Predicate predicate, std::shared_ptr<std::atomic<int>> readerCount);

        /** Audio thread: no lock, no allocation. Does nothing once closed. */
        void publish (const std::optional<juce::AudioPlayHead::PositionInfo>& position, bool nonRealtime) noexcept;

        /** The last published position. Never waits for the publisher: after three torn
            attempts it falls back to the previous snapshot. isPlaying goes false when
            nothing new was published for more than 500 ms. */
        std::optional<DisplayTransportSnapshot> read (double nowMilliseconds);

        /** Publishing then does nothing and reads answer nothing. */
        void close();

        bool isClosed() const noexcept    { return closed.load(); }

        /** Number of open readers in the whole document; nothing need be published while 0. */
        int getReaderCount() const noexcept    { return readerCount->load (std::memory_order_relaxed); }

        struct TestAccess;

    private:
        friend class AraDisplayTransport;

        struct CachedAnswer
        {
            Key key = nullptr;
            std::optional<bool> answer;
            double timeMilliseconds = std::numeric_limits<double>::lowest();
        };

        /** Under the source's mutex; asks the predicate at most every 250 ms per key. */
        std::optional<bool> answerFor (Key key, double nowMilliseconds);

        // Written only by the publishing thread, read under the sequence protocol.
        std::atomic<uint64_t> sequence { 0 };
        std::atomic<uint64_t> invalidPublishes { 0 };
        std::atomic<double> seconds { 0.0 }, loopStart { 0.0 }, loopEnd { 0.0 };
        std::atomic<bool> playing { false }, looping { false }, hasLoopRange { false }, valid { false };
        std::atomic<bool> closed { false };

        // Readers only, under sourceLock.
        std::mutex sourceLock;
        Predicate predicate;
        std::shared_ptr<std::atomic<int>> readerCount;
        std::array<CachedAnswer, 4> answerCache;
        std::optional<DisplayTransportSnapshot> lastSnapshot;
        uint64_t invalidPublishesAtLastSnapshot = 0;
        uint64_t lastSequenceSeen = ~(uint64_t) 0;
        double lastChangeMilliseconds = 0.0;

        JUCE_DECLARE_NON_COPYABLE (Source)
    };

    //==============================================================================
    AraDisplayTransport();

    /** Null once the transport is closed. */
    std::shared_ptr<Source> addSource (Predicate predicate);

    /** Registers a reader for as long as any copy of the token lives. */
    std::shared_ptr<void> addReader();

    /** The position of the one live source whose renderer plays the key's region sequence;
        nothing when none or more than one does. Message thread. */
    std::optional<DisplayTransportSnapshot> read (Key key, double nowMilliseconds);

    /** Refuses new sources and forgets the registered ones; their owners keep them. */
    void close();

private:
    std::mutex transportLock;
    std::vector<std::weak_ptr<Source>> sources;
    std::shared_ptr<std::atomic<int>> readerCount;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AraDisplayTransport)
};
} // namespace zantic
