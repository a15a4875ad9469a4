#pragma once

#include "platform/ara/ARAAudioAccessControllerInterface.h"
#include "platform/ara/testing/ContractBreaches.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zantic::ara::testing
{
/** A host's audio served from memory: the samples of each audio source, the host's view of its
    sample access, and the readers the plug-in holds.

    It records every breach of the reader contract: a reader made or read while access is off,
    one reader used by two threads at once, a read beyond the source, readers still open (or a
    read still running) when access ends or the source goes. Reads can be made to fail, and a
    switch holds reads open until released, so that tests can catch the plug-in mid-read.

    Host-side calls on the message thread; reads on any thread.
*/
class SimulatedAudioAccess  : public ARAAudioAccessControllerInterface
{
public:
    using Samples = std::vector<std::vector<float>>;   // one vector per channel

    explicit SimulatedAudioAccess (ContractBreaches& breaches);
    ~SimulatedAudioAccess() override;

    //==============================================================================
    // Host side
    void addSource (ARAAudioSourceHostRef, const std::string& label, Samples samples);
    void setSamples (ARAAudioSourceHostRef, Samples samples);
    /** The host's own flag: turned on before the plug-in hears of it, off after. */
    void setAccessEnabled (ARAAudioSourceHostRef, bool enabled);
    bool isAccessEnabled (ARAAudioSourceHostRef) const;

    /** Records a breach for every reader of the source still open, and for a read still running. */
    void checkReadersClosed (ARAAudioSourceHostRef, const std::string& when);
    /** The same for every source. */
    void checkAllReadersClosed (const std::string& when);

    int getNumOpenReaders (ARAAudioSourceHostRef) const;
    int getNumOpenReaders() const;
    juce::int64 getNumReads() const noexcept   { return reads.load(); }

    //==============================================================================
    // Injected faults
    /** Reads of the source fail while the predicate says so (start sample, sample count). */
    void setReadFailure (ARAAudioSourceHostRef, std::function<bool (ARASamplePosition, ARASampleCount)> shouldFail);
    /** The next n reads of any source fail. */
    void failNextReads (int n) noexcept   { readsToFail = n; }
    /** Runs inside every createAudioReaderForSource, before the reader is made: a test looks at
        the plug-in mid-call there, or throws (an allocation that fails in the call). Set it only
        while no reader is being made. */
    void setReaderCreationHook (std::function<void()> hook)   { readerCreationHook = std::move (hook); }

    /** While on, every read waits inside the host until released. */
    void holdReads (bool shouldHold);
    /** Waits until at least one read is held; false after the timeout. */
    bool waitForHeldRead (int timeoutMilliseconds);

    //==============================================================================
    ARAAudioReaderHostRef createAudioReaderForSource (ARAAudioSourceHostRef, bool use64BitSamples) override;
    bool readAudioSamples (ARAAudioReaderHostRef, ARASamplePosition, ARASampleCount, void* const buffers[]) override;
    void destroyAudioReader (ARAAudioReaderHostRef) override;

private:
    struct Source
    {
        std::string label;
        std::atomic<bool> accessEnabled { false };
        std::mutex dataLock;
        std::shared_ptr<const Samples> samples;
        std::function<bool (ARASamplePosition, ARASampleCount)> shouldFail;
    };

    struct Reader
    {
        std::shared_ptr<Source> source;
        ARAAudioSourceHostRef sourceRef = nullptr;
        bool use64BitSamples = false;
        std::atomic<bool> busy { false };
    };

    ContractBreaches& breaches;
    mutable std::mutex mapLock;
    std::map<ARAAudioSourceHostRef, std::shared_ptr<Source>> sources;
    std::map<ARAAudioReaderHostRef, std::shared_ptr<Reader>> readers;
    std::atomic<juce::int64> reads { 0 };
    std::atomic<int> readsToFail { 0 };
    std::function<void()> readerCreationHook;

    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool holding = false;
    int heldReads = 0;

    std::shared_ptr<Source> findSource (ARAAudioSourceHostRef) const;
    std::shared_ptr<Reader> findReader (ARAAudioReaderHostRef) const;
    void waitWhileHeld();
    bool copySamples (const Reader&, ARASamplePosition, ARASampleCount, void* const buffers[]);

    JUCE_DECLARE_NON_COPYABLE (SimulatedAudioAccess)
};
} // namespace zantic::ara::testing
