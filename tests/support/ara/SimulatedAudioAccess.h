#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <ARA_Library/Dispatch/ARAHostDispatch.h>

#include "support/ara/ContractBreaches.h"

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
class SimulatedAudioAccess  : public ARA::Host::AudioAccessControllerInterface
{
public:
    using Samples = std::vector<std::vector<float>>;   // one vector per channel

    explicit SimulatedAudioAccess (ContractBreaches& breaches);
    ~SimulatedAudioAccess() override;

    //==============================================================================
    // Host side
    void addSource (ARA::ARAAudioSourceHostRef, const std::string& label, Samples samples);
    void setSamples (ARA::ARAAudioSourceHostRef, Samples samples);
    /** The host's own flag: turned on before the plug-in hears of it, off after. */
    void setAccessEnabled (ARA::ARAAudioSourceHostRef, bool enabled);
    bool isAccessEnabled (ARA::ARAAudioSourceHostRef) const;

    /** Records a breach for every reader of the source still open, and for a read still running. */
    void checkReadersClosed (ARA::ARAAudioSourceHostRef, const std::string& when);
    /** The same for every source. */
    void checkAllReadersClosed (const std::string& when);

    int getNumOpenReaders (ARA::ARAAudioSourceHostRef) const;
    int getNumOpenReaders() const;
    juce::int64 getNumReads() const noexcept   { return reads.load(); }

    //==============================================================================
    // Injected faults
    /** Reads of the source fail while the predicate says so (start sample, sample count). */
    void setReadFailure (ARA::ARAAudioSourceHostRef, std::function<bool (ARA::ARASamplePosition, ARA::ARASampleCount)> shouldFail);
    /** The next n reads of any source fail. */
    void failNextReads (int n) noexcept   { readsToFail = n; }
    /** Runs inside every createAudioReaderForSource, before the reader is made: a test looks at
        the plug-in mid-call there. Nothing crosses the ARA API: a hook that throws makes the
        host refuse the reader. Set it only while no reader is being made. */
    void setReaderCreationHook (std::function<void()> hook)   { readerCreationHook = std::move (hook); }

    /** While on, every read waits inside the host until released. */
    void holdReads (bool shouldHold);
    /** Waits until at least one read is held; false after the timeout. */
    bool waitForHeldRead (int timeoutMilliseconds);

    //==============================================================================
    ARA::ARAAudioReaderHostRef createAudioReaderForSource (ARA::ARAAudioSourceHostRef, bool use64BitSamples) noexcept override;
    bool readAudioSamples (ARA::ARAAudioReaderHostRef, ARA::ARASamplePosition, ARA::ARASampleCount, void* const buffers[]) noexcept override;
    void destroyAudioReader (ARA::ARAAudioReaderHostRef) noexcept override;

private:
    struct Source
    {
        std::string label;
        std::atomic<bool> accessEnabled { false };
        std::mutex dataLock;
        std::shared_ptr<const Samples> samples;
        std::function<bool (ARA::ARASamplePosition, ARA::ARASampleCount)> shouldFail;
    };

    struct Reader
    {
        std::shared_ptr<Source> source;
        ARA::ARAAudioSourceHostRef sourceRef = nullptr;
        bool use64BitSamples = false;
        std::atomic<bool> busy { false };
    };

    ContractBreaches& breaches;
    mutable std::mutex mapLock;
    std::map<ARA::ARAAudioSourceHostRef, std::shared_ptr<Source>> sources;
    std::map<ARA::ARAAudioReaderHostRef, std::shared_ptr<Reader>> readers;
    std::atomic<juce::int64> reads { 0 };
    std::atomic<int> readsToFail { 0 };
    std::function<void()> readerCreationHook;

    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool holding = false;
    int heldReads = 0;

    std::shared_ptr<Source> findSource (ARA::ARAAudioSourceHostRef) const;
    std::shared_ptr<Reader> findReader (ARA::ARAAudioReaderHostRef) const;
    void waitWhileHeld();
    bool copySamples (const Reader&, ARA::ARASamplePosition, ARA::ARASampleCount, void* const buffers[]);

    JUCE_DECLARE_NON_COPYABLE (SimulatedAudioAccess)
};
} // namespace zantic::ara::testing
