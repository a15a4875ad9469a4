/*
 * Runs the folder watcher against real temporary folders, with kernel notification and with
 * scanning. A background thread finds changes, which wait until they are delivered to listeners on
 * the message thread. Most tests trigger that delivery by hand through deliverUntil and look at
 * what a Recorder collected, while two set the coalescing time to 0 and let messages run. The
 * later tests cover a folder that disappears, destruction with events waiting and a process with
 * no free file descriptors.
 */
#include "platform/FileSystemWatcher.h"
#include "common/AsyncWait.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using zantic::FileSystemWatcher;

namespace
{
// Keeps the callbacks in arrival order without merging repeats, so a test can tell one report from
// two. It has no lock: the tests deliver and read on the same thread. It must outlive its
// registration with the watcher, hence the removeListener calls at the end of the tests.
struct Recorder  : FileSystemWatcher::Listener
{
    struct Seen { juce::File file; FileSystemWatcher::FileSystemEvent kind; bool onMessageThread; };

    void folderChanged (const juce::File& folder) override { folders.add (folder); }

    void fileChanged (const juce::File& file, FileSystemWatcher::FileSystemEvent kind) override
    {
        // The thread is noted at the moment of the callback, since it can't be found out
        // afterwards.
        seen.push_back ({ file, kind, juce::MessageManager::existsAndIsCurrentThread() });
    }

    // Matches both path and kind, so a rename is not counted as a creation of the same file.
    int count (const juce::File& file, FileSystemWatcher::FileSystemEvent kind) const
    {
        return (int) std::count_if (seen.begin(), seen.end(), [&] (const Seen& s) { return s.file == file && s.kind == kind; });
    }

    // Accepts any kind of event. It suits files written with replaceWithText, which goes through a
    // temporary file, so the final name may be reported as a rename rather than a creation.
    bool sawFile (const juce::File& file) const
    {
        return std::any_of (seen.begin(), seen.end(), [&] (const Seen& s) { return s.file == file; });
    }

    juce::Array<juce::File> folders;
    std::vector<Seen> seen;
};

/** Delivers as the timer would, each time the background thread has found something, until
    the condition holds: one change on disk may reach the kernel's queue in several parts. */
void deliverUntil (FileSystemWatcher& watcher, const std::function<bool()>& condition)
{
    // Five seconds bound the whole wait. Each inner wait lasts at most 50 ms, after which the
    // condition and the deadline are looked at again even if nothing was found.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        if (zantic::test::waitUntil ([&] { return watcher.hasPendingEvents(); }, 50))
            watcher.deliverPendingEvents();

    // A fatal assertion here leaves only this helper; the calling test carries on, so a caller
    // that must stop has to ask HasFailure().
    ASSERT_TRUE (condition());
}

// The polled flag is what isPolling should answer for a newly added folder, and it also selects
// how a rename is expected to be reported.
struct BackendCase { const char* name; FileSystemWatcher::Backend backend; bool polled; };

const BackendCase backends[] = {
    { "inotify", FileSystemWatcher::Backend::automatic, false },
    { "polling", FileSystemWatcher::Backend::polling,   true },
};
} // namespace

TEST (FileSystemWatcher, ReportsCreationChangeRenameAndDeletionWithEitherBackend)
{
    for (const auto& b : backends)
    {
        SCOPED_TRACE (b.name);
        zantic::test::ScopedTempFolder temp;
        const auto file = temp.folder.getChildFile ("a.txt");
        const auto renamed = temp.folder.getChildFile ("b.txt");

        FileSystemWatcher watcher (b.backend);
        // Scans every 10 ms, so the polling case does not hold up the test.
        watcher.setPollingInterval (10);
        Recorder recorder;
        watcher.addListener (&recorder);
        watcher.addFolder (temp.folder);
        EXPECT_EQ (watcher.isPolling (temp.folder), b.polled);

        ASSERT_TRUE (file.appendText ("one"));   // created in place, not renamed into place
        // Each step is delivered before the next change is made. Otherwise a scan could compare
        // only the end states and miss the creation or the update in between.
        deliverUntil (watcher, [&] { return recorder.count (file, FileSystemWatcher::fileCreated) > 0; });
        EXPECT_EQ (recorder.count (file, FileSystemWatcher::fileCreated), 1);
        EXPECT_TRUE (recorder.folders.contains (temp.folder));

        // A scan only sees a change when size, time or inode differ: change the size.
        ASSERT_TRUE (file.appendText ("two"));
        deliverUntil (watcher, [&] { return recorder.count (file, FileSystemWatcher::fileUpdated) > 0; });
        // At least one, not exactly one: a single append may reach the watcher as several events
        // spread over several deliveries.
        EXPECT_GE (recorder.count (file, FileSystemWatcher::fileUpdated), 1);

        ASSERT_TRUE (file.moveFileTo (renamed));
        deliverUntil (watcher, [&] { return recorder.sawFile (renamed); });

        // A scan compares two listings and sees one name gone and another appear, so it reports a
        // deletion and a creation. The kernel ties the two names together, which gives the
        // old-name and new-name kinds.
        if (b.polled)
        {
            EXPECT_EQ (recorder.count (file, FileSystemWatcher::fileDeleted), 1);
            EXPECT_EQ (recorder.count (renamed, FileSystemWatcher::fileCreated), 1);
        }
        else
        {
            EXPECT_EQ (recorder.count (file, FileSystemWatcher::fileRenamedOldName), 1);
            EXPECT_EQ (recorder.count (renamed, FileSystemWatcher::fileRenamedNewName), 1);
        }

        ASSERT_TRUE (renamed.deleteFile());
        deliverUntil (watcher, [&] { return recorder.count (renamed, FileSystemWatcher::fileDeleted) > 0; });
        EXPECT_EQ (recorder.count (renamed, FileSystemWatcher::fileDeleted), 1);

        for (auto& s : recorder.seen)
            EXPECT_TRUE (s.onMessageThread);

        watcher.removeListener (&recorder);
    }
}

TEST (FileSystemWatcher, ABurstOfWritesToOneFileIsDeliveredOnce)
{
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("burst.txt");
    // The file exists before the folder is watched, so the appends below are updates and not a
    // creation.
    ASSERT_TRUE (file.replaceWithText ("x"));

    FileSystemWatcher watcher;
    Recorder recorder;
    watcher.addListener (&recorder);
    watcher.addFolder (temp.folder);

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (file.appendText ("y"));

    // However the burst is split into deliveries, each delivery names the file once.
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return watcher.hasPendingEvents(); }));
    watcher.deliverPendingEvents();
    // One delivery is made by hand, so 50 appends must have shrunk to a single entry for the file
    // and a single folder callback.
    EXPECT_EQ (recorder.count (file, FileSystemWatcher::fileUpdated), 1);
    EXPECT_EQ (recorder.folders.size(), 1);
    watcher.removeListener (&recorder);
}

TEST (FileSystemWatcher, DeliversByItselfOnTheMessageThread)
{
    zantic::test::ScopedTempFolder temp;
    FileSystemWatcher watcher;
    watcher.coalesceEvents (0);   // straight from the posted message, no timer
    Recorder recorder;
    watcher.addListener (&recorder);
    watcher.addFolder (temp.folder);

    const auto file = temp.folder.getChildFile ("posted.txt");
    ASSERT_TRUE (file.replaceWithText ("z"));

    // Nothing here calls deliverPendingEvents: running the message loop has to be enough for the
    // callback to arrive.
    EXPECT_TRUE (zantic::test::dispatchMessagesUntil ([&] { return recorder.sawFile (file); }));
    ASSERT_FALSE (recorder.seen.empty());
    EXPECT_TRUE (recorder.seen.front().onMessageThread);
    watcher.removeListener (&recorder);
}

TEST (FileSystemWatcher, RemovedAndUnwatchedFoldersReportNothing)
{
    zantic::test::ScopedTempFolder watched, other;
    FileSystemWatcher watcher;
    Recorder recorder;
    watcher.addListener (&recorder);
    watcher.addFolder (watched.folder);
    // Adding the same folder again must not create a second watch.
    watcher.addFolder (watched.folder);
    EXPECT_EQ (watcher.getWatchedFolders().size(), 1);

    // The unwatched folder is written first, so a stray event from it has had its chance by the
    // time here.txt is reported.
    ASSERT_TRUE (other.folder.getChildFile ("elsewhere.txt").replaceWithText ("1"));
    ASSERT_TRUE (watched.folder.getChildFile ("here.txt").replaceWithText ("1"));
    deliverUntil (watcher, [&] { return recorder.sawFile (watched.folder.getChildFile ("here.txt")); });
    EXPECT_FALSE (recorder.sawFile (other.folder.getChildFile ("elsewhere.txt")));
    EXPECT_TRUE (recorder.sawFile (watched.folder.getChildFile ("here.txt")));

    watcher.removeFolder (watched.folder);
    EXPECT_TRUE (watcher.getWatchedFolders().isEmpty());
    // Forgets the earlier reports, so that the final check concerns only what happens after the
    // removal.
    recorder.seen.clear();
    ASSERT_TRUE (watched.folder.getChildFile ("after.txt").replaceWithText ("1"));
    juce::Thread::sleep (50);   // room for a stray event to arrive; none may be delivered
    watcher.deliverPendingEvents();
    EXPECT_TRUE (recorder.seen.empty());
    watcher.removeListener (&recorder);
}

TEST (FileSystemWatcher, AFolderThatIsReplacedIsStillWatchedByScanning)
{
    zantic::test::ScopedTempFolder temp;
    const auto folder = temp.folder.getChildFile ("settings");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    FileSystemWatcher watcher;
    watcher.setPollingInterval (10);
    Recorder recorder;
    watcher.addListener (&recorder);
    watcher.addFolder (folder);
    ASSERT_FALSE (watcher.isPolling (folder));

    ASSERT_TRUE (folder.deleteRecursively());
    // An inotify watch belongs to the deleted directory itself, not to its path, so it would not
    // notice a new folder of the same name. Waiting for the change to scanning before recreating
    // the folder makes sure that this path is the one tested.
    ASSERT_TRUE (zantic::test::waitUntil ([&] { return watcher.isPolling (folder); }));

    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("back.txt");
    ASSERT_TRUE (file.replaceWithText ("again"));
    deliverUntil (watcher, [&] { return recorder.sawFile (file); });
    EXPECT_EQ (recorder.count (file, FileSystemWatcher::fileCreated), 1);
    watcher.removeListener (&recorder);
}

TEST (FileSystemWatcher, DestroyingItWithEventsWaitingCallsNobody)
{
    zantic::test::ScopedTempFolder temp;
    Recorder recorder;

    {
        FileSystemWatcher watcher;
        // With no coalescing time the update is posted as a message. This thread runs no message
        // loop inside the block, so the message is still waiting when the watcher is destroyed,
        // with its listener still registered.
        watcher.coalesceEvents (0);
        watcher.addListener (&recorder);
        watcher.addFolder (temp.folder);
        ASSERT_TRUE (temp.folder.getChildFile ("late.txt").replaceWithText ("1"));
        ASSERT_TRUE (zantic::test::waitUntil ([&] { return watcher.hasPendingEvents(); }));
    }

    // The posted update must have been cancelled with the watcher.
    zantic::test::dispatchMessagesUntil ([] { return false; }, 50);
    EXPECT_TRUE (recorder.seen.empty());
}

TEST (FileSystemWatcher, WithoutAnyFreeDescriptorItStillScansAndStops)
{
    zantic::test::ScopedTempFolder temp;
    Recorder recorder;
    rlimit limits {};
    ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &limits), 0);

    // The undefined-behaviour sanitizer probes a vtable through a pipe the first time it checks a
    // type: let it see the watcher's types while descriptors are still free, or it reports them.
    std::make_unique<FileSystemWatcher>().reset();

    // The lowest free descriptor becomes the limit, so neither eventfd nor inotify can open.
    const auto lowestFree = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE (lowestFree, 0);
    ::close (lowestFree);
    // Only the soft limit is lowered. The hard limit stays as it was, which is what lets the
    // process raise the soft one again afterwards.
    auto exhausted = limits;
    // The limit is one above the highest number that may be opened. If 7 is the lowest free
    // descriptor, 0 to 6 are taken and a limit of 7 leaves none to hand out.
    exhausted.rlim_cur = (rlim_t) lowestFree;
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &exhausted), 0);
    auto watcher = std::make_unique<FileSystemWatcher>();
    // Restored right after construction, because the temporary files and the rest of the test need
    // descriptors. The watcher has already had to start without them.
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &limits), 0);
    juce::Thread::sleep (100);   // the worker now waits with nothing to watch

    watcher->setPollingInterval (20);
    watcher->coalesceEvents (0);
    watcher->addListener (&recorder);
    // The worker is already waiting at this point, so the new folder has to reach it without the
    // descriptor that would normally wake it.
    watcher->addFolder (temp.folder);
    const auto file = temp.folder.getChildFile ("seen.txt");
    ASSERT_TRUE (file.replaceWithText ("1"));
    deliverUntil (*watcher, [&] { return recorder.sawFile (file); });
    watcher->removeListener (&recorder);

    // Also catches a timeout inside deliverUntil, whose assertion does not end this test.
    if (HasFailure())
    {
        (void) watcher.release();   // its worker waits for ever: destroying it would hang the test
        return;
    }

    // Puts the worker back into the state of having nothing to scan, which is the one the
    // destructor must be able to end.
    watcher->removeFolder (temp.folder);
    watcher.reset();   // returns: nothing left to poll must not mean waiting forever
}
