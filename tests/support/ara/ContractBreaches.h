#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zantic::ara::testing
{
/** Every breach of the ARA contract a simulated host saw the plug-in make, counted by kind and
    described in a log. Any thread may record; tests read the counts once the threads stopped.
*/
class ContractBreaches
{
public:
    enum Kind
    {
        readWithoutSampleAccess,     // a read while the source's sample access was off, or of an unknown reader
        readerUsedConcurrently,      // one reader used by two threads at once
        readerLeftOpen,              // a reader still open when access ended, the source or the controller went
        readerMadeWithoutAccess,     // a reader asked for while sample access was off
        readOutsideSource,           // a read beyond the source's samples
        notificationAboutDestroyedObject,
        contentReaderLeftOpen,       // a content reader still open when its context or the controller went
        contentOfferedButNotServed,  // content said to be available, but no reader for it
        archiveReadOutsideArchive,   // an archive read beyond its end, or through an unknown reader
        archiveProgressOutOfOrder,   // archive progress outside 0 to 1, going back, or outside a store or restore
        numKinds
    };

    void record (Kind kind, const std::string& description)
    {
        ++counts[(size_t) kind];
        const std::lock_guard<std::mutex> lock (logLock);
        log.push_back (description);
    }

    int count (Kind kind) const noexcept   { return counts[(size_t) kind].load(); }

    int total() const noexcept
    {
        int sum = 0;

        for (const auto& c : counts)
            sum += c.load();

        return sum;
    }

    std::vector<std::string> getLog() const
    {
        const std::lock_guard<std::mutex> lock (logLock);
        return log;
    }

    /** The log as one text, for test failure messages. */
    std::string describe() const
    {
        std::string text;

        for (const auto& line : getLog())
            text += line + "\n";

        return text.empty() ? "no breach" : text;
    }

private:
    std::array<std::atomic<int>, numKinds> counts {};
    mutable std::mutex logLock;
    std::vector<std::string> log;
};
} // namespace zantic::ara::testing
