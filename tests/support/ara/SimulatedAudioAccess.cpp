/*
 * Serves audio to a plug-in from memory through handles it looks up in two maps, one for sources
 * and one for readers. A read claims its reader, checks the source's access, may wait at the hold
 * gate, and then copies from a snapshot of the samples. mapLock guards the maps, dataLock a
 * source's samples and failure predicate, and holdLock the gate; no two of them are held together
 * here. Lookups return shared pointers, so a source or reader in use outlives its map entry. A
 * source has to be added, and its access turned on, before readers can be made.
 */
#include "support/ara/SimulatedAudioAccess.h"

#include <cstring>

namespace zantic::ara::testing
{
SimulatedAudioAccess::SimulatedAudioAccess (ContractBreaches& b)
    : breaches (b)
{
}

SimulatedAudioAccess::~SimulatedAudioAccess() = default;

std::shared_ptr<SimulatedAudioAccess::Source> SimulatedAudioAccess::findSource (ARA::ARAAudioSourceHostRef ref) const
{
    const std::lock_guard<std::mutex> lock (mapLock);
    const auto it = sources.find (ref);
    return it != sources.end() ? it->second : nullptr;
}

std::shared_ptr<SimulatedAudioAccess::Reader> SimulatedAudioAccess::findReader (ARA::ARAAudioReaderHostRef ref) const
{
    const std::lock_guard<std::mutex> lock (mapLock);
    const auto it = readers.find (ref);
    return it != readers.end() ? it->second : nullptr;
}

//==============================================================================
void SimulatedAudioAccess::addSource (ARA::ARAAudioSourceHostRef ref, const std::string& label, Samples samples)
{
    auto source = std::make_shared<Source>();
    source->label = label;
    source->samples = std::make_shared<const Samples> (std::move (samples));

    const std::lock_guard<std::mutex> lock (mapLock);
    // Adding a known handle again replaces its entry, with access off again; readers already open
    // keep the old source through their own pointer.
    sources[ref] = std::move (source);
}

void SimulatedAudioAccess::setSamples (ARA::ARAAudioSourceHostRef ref, Samples samples)
{
    if (auto source = findSource (ref))
    {
        // The samples are swapped as a whole and never edited in place, so a read that already
        // took the old pointer finishes on the old data.
        auto shared = std::make_shared<const Samples> (std::move (samples));
        const std::lock_guard<std::mutex> lock (source->dataLock);
        source->samples = std::move (shared);
    }
}

void SimulatedAudioAccess::setAccessEnabled (ARA::ARAAudioSourceHostRef ref, bool enabled)
{
    if (auto source = findSource (ref))
        source->accessEnabled = enabled;
}

bool SimulatedAudioAccess::isAccessEnabled (ARA::ARAAudioSourceHostRef ref) const
{
    const auto source = findSource (ref);
    // An unknown source counts as having no access.
    return source != nullptr && source->accessEnabled;
}

void SimulatedAudioAccess::setReadFailure (ARA::ARAAudioSourceHostRef ref, std::function<bool (ARA::ARASamplePosition, ARA::ARASampleCount)> shouldFail)
{
    if (auto source = findSource (ref))
    {
        const std::lock_guard<std::mutex> lock (source->dataLock);
        source->shouldFail = std::move (shouldFail);
    }
}

void SimulatedAudioAccess::checkReadersClosed (ARA::ARAAudioSourceHostRef ref, const std::string& when)
{
    const std::lock_guard<std::mutex> lock (mapLock);

    for (const auto& [readerRef, reader] : readers)
    {
        if (reader->sourceRef != ref)
            continue;

        // Any reader still in the map counts as open, even an idle one. One that is also in the
        // middle of a read gets a second breach below.
        breaches.record (ContractBreaches::readerLeftOpen, "a reader of " + reader->source->label + " was still open " + when);

        if (reader->busy)
            breaches.record (ContractBreaches::readWithoutSampleAccess, "a read of " + reader->source->label + " was still running " + when);
    }
}

void SimulatedAudioAccess::checkAllReadersClosed (const std::string& when)
{
    // The handles are copied out first because checkReadersClosed takes mapLock itself, and
    // locking a std::mutex twice on one thread is undefined.
    std::vector<ARA::ARAAudioSourceHostRef> refs;

    {
        const std::lock_guard<std::mutex> lock (mapLock);

        for (const auto& entry : sources)
            refs.push_back (entry.first);
    }

    for (auto ref : refs)
        checkReadersClosed (ref, when);
}

int SimulatedAudioAccess::getNumOpenReaders (ARA::ARAAudioSourceHostRef ref) const
{
    const std::lock_guard<std::mutex> lock (mapLock);
    int n = 0;

    for (const auto& entry : readers)
        n += entry.second->sourceRef == ref ? 1 : 0;

    return n;
}

int SimulatedAudioAccess::getNumOpenReaders() const
{
    const std::lock_guard<std::mutex> lock (mapLock);
    return (int) readers.size();
}

//==============================================================================
void SimulatedAudioAccess::holdReads (bool shouldHold)
{
    {
        const std::lock_guard<std::mutex> lock (holdLock);
        holding = shouldHold;
    }

    // Wakes every held read, and also waitForHeldRead, which shares this condition variable and
    // goes back to waiting if its own condition is not met.
    holdChanged.notify_all();
}

bool SimulatedAudioAccess::waitForHeldRead (int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock (holdLock);
    // The predicate is tested before waiting, so a read that was held before this call is not
    // missed.
    return holdChanged.wait_for (lock, std::chrono::milliseconds (timeoutMilliseconds), [this] { return heldReads > 0; });
}

void SimulatedAudioAccess::waitWhileHeld()
{
    std::unique_lock<std::mutex> lock (holdLock);

    if (! holding)
        return;

    // Counted under holdLock before the wait gives the lock up, so whoever sees heldReads above
    // zero knows that a read has reached the gate. The notification is for waitForHeldRead.
    ++heldReads;
    holdChanged.notify_all();
    // Waking is not enough to leave: if holding is turned on again before this thread gets the
    // lock back, the read stays held.
    holdChanged.wait (lock, [this] { return ! holding; });
    --heldReads;
}

//==============================================================================
ARA::ARAAudioReaderHostRef SimulatedAudioAccess::createAudioReaderForSource (ARA::ARAAudioSourceHostRef ref, bool use64BitSamples) noexcept
{
    // Nothing may be thrown through the ARA API: a hook that throws stands for a host that
    // cannot make the reader.
    if (readerCreationHook != nullptr)
    {
        try
        {
            readerCreationHook();
        }
        catch (...)
        {
            return nullptr;
        }
    }

    // Looked up after the hook, so a source added or switched by the hook is seen in its new
    // state.
    auto source = findSource (ref);

    if (source == nullptr)
    {
        breaches.record (ContractBreaches::readerMadeWithoutAccess, "a reader was asked for an unknown audio source");
        return nullptr;
    }

    if (! source->accessEnabled)
    {
        breaches.record (ContractBreaches::readerMadeWithoutAccess, "a reader of " + source->label + " was asked for while access was off");
        return nullptr;
    }

    auto reader = std::make_shared<Reader>();
    reader->source = std::move (source);
    reader->sourceRef = ref;
    reader->use64BitSamples = use64BitSamples;

    const std::lock_guard<std::mutex> lock (mapLock);
    // The reader's address is its handle. It is unique among open readers because the map keeps
    // each one alive until it is destroyed.
    auto handle = reinterpret_cast<ARA::ARAAudioReaderHostRef> (reader.get());
    readers[handle] = std::move (reader);
    return handle;
}

void SimulatedAudioAccess::destroyAudioReader (ARA::ARAAudioReaderHostRef ref) noexcept
{
    // Taken out of the map under the lock but kept alive here, so that busy and the label can
    // still be read after the erase. A read in progress holds its own pointer too.
    std::shared_ptr<Reader> reader;

    {
        const std::lock_guard<std::mutex> lock (mapLock);
        const auto it = readers.find (ref);

        if (it == readers.end())
            return;

        reader = it->second;
        readers.erase (it);
    }

    if (reader->busy)
        breaches.record (ContractBreaches::readerUsedConcurrently, "a reader of " + reader->source->label + " was destroyed during a read");
}

bool SimulatedAudioAccess::readAudioSamples (ARA::ARAAudioReaderHostRef ref, ARA::ARASamplePosition position, ARA::ARASampleCount count, void* const buffers[]) noexcept
{
    ++reads;
    const auto reader = findReader (ref);

    if (reader == nullptr)
    {
        breaches.record (ContractBreaches::readWithoutSampleAccess, "a read through a reader that does not exist");
        return false;
    }

    // Tests and claims the reader in one atomic step, so only one of two threads gets through. The
    // loser returns before the guard below exists and so cannot clear the winner's flag.
    if (reader->busy.exchange (true))
    {
        breaches.record (ContractBreaches::readerUsedConcurrently, "a reader of " + reader->source->label + " was used by two threads at once");
        return false;
    }

    // Clears busy on every later return. It is declared after reader and so destroyed before it,
    // which keeps the flag alive while it is written.
    struct Release { std::atomic<bool>& flag; ~Release() { flag = false; } } release { reader->busy };

    if (! reader->source->accessEnabled)
    {
        breaches.record (ContractBreaches::readWithoutSampleAccess, "a read of " + reader->source->label + " while its access was off");
        return false;
    }

    // Access was checked before the gate and is not checked again, so a held read still goes on if
    // access is turned off meanwhile. busy stays set while it waits, which lets checkReadersClosed
    // report it as running.
    waitWhileHeld();
    return copySamples (*reader, position, count, buffers);
}

bool SimulatedAudioAccess::copySamples (const Reader& reader, ARA::ARASamplePosition position, ARA::ARASampleCount count, void* const buffers[])
{
    std::shared_ptr<const Samples> samples;
    std::function<bool (ARA::ARASamplePosition, ARA::ARASampleCount)> shouldFail;

    {
        // Only the pointer and the predicate are copied under the lock. The copying and the
        // predicate run without it, so setSamples and setReadFailure need not wait for them.
        const std::lock_guard<std::mutex> lock (reader.source->dataLock);
        samples = reader.source->samples;
        shouldFail = reader.source->shouldFail;
    }

    // The first channel gives the length for all, so the others must be at least as long. A source
    // without channels has length 0.
    const auto length = samples->empty() ? (ARA::ARASampleCount) 0 : (ARA::ARASampleCount) samples->front().size();

    // With 100 samples, 10 from position 90 pass and 11 do not. Checked before the injected
    // failures, so a read out of range is recorded and does not use up one of failNextReads.
    if (position < 0 || count < 0 || position + count > length)
    {
        breaches.record (ContractBreaches::readOutsideSource, "a read of " + reader.source->label + " beyond its samples");
        return false;
    }

    // The first test stops the counter from falling with every normal read. The second settles a
    // race: if two reads both see 1, one gets 1 back from fetch_sub and fails, the other gets 0
    // and goes on.
    if (readsToFail.load() > 0 && readsToFail.fetch_sub (1) > 0)
        return false;

    if (shouldFail != nullptr && shouldFail (position, count))
        return false;

    for (size_t ch = 0; ch < samples->size(); ++ch)
    {
        // buffers needs one pointer per channel of the source, each with room for count samples of
        // the type chosen when the reader was made.
        const auto* from = (*samples)[ch].data() + position;

        if (reader.use64BitSamples)
        {
            auto* to = static_cast<double*> (buffers[ch]);

            // Samples are stored as float, so each one is widened on its own; a memcpy would only
            // fit the 32-bit case.
            for (ARA::ARASampleCount i = 0; i < count; ++i)
                to[i] = from[i];
        }
        else
        {
            std::memcpy (buffers[ch], from, (size_t) count * sizeof (float));
        }
    }

    return true;
}
} // namespace zantic::ara::testing
