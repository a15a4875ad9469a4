/*
 * Change events travel from a background thread to listeners on the message thread. The worker's
 * loop sleeps in poll until the kernel reports something, a wake-up arrives or a scan is due, then
 * turns inotify records, or the differences between two directory scans, into events. Its sink
 * calls post, which queues them and triggers the async update; that either delivers at once or
 * opens a timer window. foldersLock guards the worker's folder list and pendingLock the queue, and
 * neither is held while the other is taken.
 */
#include "platform/FileSystemWatcher.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantic
{
namespace
{
    constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB
                                 | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

    /** What a scan remembers of one directory entry; an atomic replace changes the inode. */
    struct Stamp
    {
        ino_t inode = 0;
        off_t size = 0;
        long long mtimeNs = 0;

        bool operator== (const Stamp& o) const { return inode == o.inode && size == o.size && mtimeNs == o.mtimeNs; }
    };

    using Snapshot = std::map<std::string, Stamp>;

    // A folder that cannot be opened gives the same empty result as an empty one, so when a polled
    // folder vanishes its known entries are reported as deleted.
    Snapshot scanFolder (const juce::File& folder)
    {
        Snapshot result;
        const std::string path = folder.getFullPathName().toStdString();

        if (auto* dir = ::opendir (path.c_str()))
        {
            while (auto* entry = ::readdir (dir))
            {
                const std::string name (entry->d_name);

                if (name == "." || name == "..")
                    continue;

                struct stat info {};

                // lstat describes a symbolic link itself, not its target. An entry that vanishes
                // between readdir and this call is left out, as if already deleted.
                if (::lstat ((path + "/" + name).c_str(), &info) == 0)
                    result[name] = { info.st_ino, info.st_size,
                                     (long long) info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec };
            }

            ::closedir (dir);
        }

        return result;
    }
} // namespace

//==============================================================================
class FileSystemWatcher::Worker
{
public:
    using Sink = std::function<void (const juce::File&, const juce::File&, FileSystemEvent)>;

    // Both descriptors exist before the thread starts and are closed after it is joined, so the
    // loop can read them without a lock.
    Worker (Backend backend, Sink sinkToUse)
        : sink (std::move (sinkToUse))
    {
        wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (backend == Backend::automatic)
            inotifyFd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

        thread = std::thread ([this] { run(); });
    }

    ~Worker()
    {
        // The flag must be set before the wake-up: the thread checks it right after poll returns,
        // and could otherwise go back to sleep and leave join waiting.
        shouldStop = true;
        wake();
        thread.join();

        if (inotifyFd >= 0)
            ::close (inotifyFd);

        if (wakeFd >= 0)
            ::close (wakeFd);
    }

    void setPollingInterval (int ms)
    {
        // Zero would make poll return at once and spin, and a negative value would wait for ever.
        // The wake-up ends a wait still running with the old interval.
        pollIntervalMs = juce::jmax (1, ms);
        wake();
    }

    void add (const juce::File& folder)
    {
        {
            // The lock spans both adding the watch and storing its entry. Without it the thread
            // could read an event whose descriptor is not in the list yet and drop it.
            const std::lock_guard<std::mutex> lock (foldersLock);

            for (auto& f : folders)
                if (f.folder == folder)
                    return;

            Folder entry;
            entry.folder = folder;

            if (inotifyFd >= 0)
                entry.wd = ::inotify_add_watch (inotifyFd, folder.getFullPathName().toRawUTF8(), watchMask);

            // This first scan is the baseline, so files already there are not reported as created.
            if (entry.wd < 0)
                entry.snapshot = scanFolder (folder);

            folders.push_back (std::move (entry));
        }

        wake();
    }

    void remove (const juce::File& folder)
    {
        const std::lock_guard<std::mutex> lock (foldersLock);

        for (auto it = folders.begin(); it != folders.end(); ++it)
        {
            if (it->folder == folder)
            {
                // The kernel answers with an IN_IGNORED event; by then no entry has this
                // descriptor, so handleInotifyEvent drops it.
                if (it->wd >= 0)
                    ::inotify_rm_watch (inotifyFd, it->wd);

                folders.erase (it);
                return;
            }
        }
    }

    juce::Array<juce::File> getFolders() const
    {
        const std::lock_guard<std::mutex> lock (foldersLock);
        juce::Array<juce::File> result;

        for (auto& f : folders)
            result.add (f.folder);

        return result;
    }

    bool isPolled (const juce::File& folder) const
    {
        const std::lock_guard<std::mutex> lock (foldersLock);

        for (auto& f : folders)
            if (f.folder == folder)
                return f.wd < 0;

        return false;
    }

private:
    struct Folder
    {
        juce::File folder;
        int wd = -1;          // -1: polled
        Snapshot snapshot;    // polled folders only
    };

    void wake()
    {
        const uint64_t one = 1;

        if (wakeFd >= 0)
            (void) ! ::write (wakeFd, &one, sizeof (one));
    }

    bool anyPolled()
    {
        const std::lock_guard<std::mutex> lock (foldersLock);

        for (auto& f : folders)
            if (f.wd < 0)
                return true;

        return false;
    }

    void run()
    {
        auto lastScan = std::chrono::steady_clock::now();

        while (! shouldStop)
        {
            const bool polling = anyPolled();
            const int interval = pollIntervalMs.load();

            pollfd fds[2] {};
            fds[0] = { wakeFd, POLLIN, 0 };
            fds[1] = { inotifyFd, POLLIN, 0 };

            // Without the wake descriptor nothing can interrupt an endless wait: not a new folder,
            // not the destructor. Look again every interval instead.
            ::poll (fds, inotifyFd >= 0 ? 2 : 1, polling || wakeFd < 0 ? interval : -1);

            if (shouldStop)
                break;

            if ((fds[0].revents & POLLIN) != 0)
            {
                // Reading resets the counter to zero; otherwise poll would keep returning at once.
                uint64_t count = 0;
                (void) ! ::read (wakeFd, &count, sizeof (count));
            }

            if (inotifyFd >= 0 && (fds[1].revents & POLLIN) != 0)
                readInotify();

            // Wake-ups and inotify events end the wait early, so the clock decides whether a scan
            // is due. With an interval of 500 ms and a wake-up at 200 ms, nothing is scanned then;
            // the next full wait brings the scan at about 700 ms.
            const auto now = std::chrono::steady_clock::now();

            if (polling && now - lastScan >= std::chrono::milliseconds (interval))
            {
                scanPolledFolders();
                lastScan = now;
            }
        }
    }

    void readInotify()
    {
        alignas (inotify_event) char buffer[16384];

        // Reads until the queue is drained; the descriptor is non-blocking, so an empty queue
        // gives -1 instead of stalling the loop.
        for (;;)
        {
            const auto length = ::read (inotifyFd, buffer, sizeof (buffer));

            if (length <= 0)
                return;

            for (ssize_t offset = 0; offset < length;)
            {
                const auto* e = reinterpret_cast<const inotify_event*> (buffer + offset);
                handleInotifyEvent (*e);
                // Records vary in size, as len counts the name with its padding zeros: with len 16
                // the next record starts 32 bytes further on.
                offset += (ssize_t) sizeof (inotify_event) + (ssize_t) e->len;
            }
        }
    }

    void handleInotifyEvent (const inotify_event& e)
    {
        juce::File folder;

        {
            const std::lock_guard<std::mutex> lock (foldersLock);

            auto it = std::find_if (folders.begin(), folders.end(), [&] (const Folder& f) { return f.wd == e.wd; });

            if (it == folders.end())
                return;

            folder = it->folder;

            // The folder itself went away or the kernel dropped the watch: scanning still
            // notices when it comes back.
            if ((e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0)
            {
                // IN_IGNORED says the watch is already gone. After a move it would otherwise live
                // on and follow the folder to its new place.
                if ((e.mask & IN_IGNORED) == 0)
                    ::inotify_rm_watch (inotifyFd, it->wd);

                // From here on the folder is polled, until it is removed and added again. The
                // empty snapshot makes each entry found by the next scan count as created.
                it->wd = -1;
                it->snapshot = {};
                return;
            }
        }

        if (e.len == 0 || e.name[0] == 0)
            return;

        const auto file = folder.getChildFile (juce::String (juce::CharPointer_UTF8 (e.name)));

        // A rename inside the folder arrives as two records, old name and new name; a move into or
        // out of it gives just one of them.
        if ((e.mask & IN_CREATE) != 0)        sink (folder, file, fileCreated);
        if ((e.mask & IN_MOVED_FROM) != 0)    sink (folder, file, fileRenamedOldName);
        if ((e.mask & IN_MOVED_TO) != 0)      sink (folder, file, fileRenamedNewName);
        if ((e.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) != 0)
            sink (folder, file, fileUpdated);
        if ((e.mask & IN_DELETE) != 0)        sink (folder, file, fileDeleted);
    }

    // Compares each polled folder with its last snapshot. A rename from a to b shows as b created,
    // then a deleted, since scans match entries by name alone.
    void scanPolledFolders()
    {
        struct Change { juce::File folder, file; FileSystemEvent kind; };
        std::vector<Change> changes;

        {
            // Held during the disk scans too, so add, remove and the getters wait until these are
            // done.
            const std::lock_guard<std::mutex> lock (foldersLock);

            for (auto& f : folders)
            {
                if (f.wd >= 0)
                    continue;

                auto now = scanFolder (f.folder);

                for (auto& [name, stamp] : now)
                {
                    const auto before = f.snapshot.find (name);
                    const auto file = f.folder.getChildFile (juce::String (juce::CharPointer_UTF8 (name.c_str())));

                    if (before == f.snapshot.end())
                        changes.push_back ({ f.folder, file, fileCreated });
                    else if (! (before->second == stamp))
                        changes.push_back ({ f.folder, file, fileUpdated });
                }

                for (auto& [name, stamp] : f.snapshot)
                    if (now.find (name) == now.end())
                        changes.push_back ({ f.folder, f.folder.getChildFile (juce::String (juce::CharPointer_UTF8 (name.c_str()))), fileDeleted });

                f.snapshot = std::move (now);
            }
        }

        // Called after the lock is released, so the sink can take pendingLock without nesting the
        // two.
        for (auto& c : changes)
            sink (c.folder, c.file, c.kind);
    }

    Sink sink;
    int inotifyFd = -1;
    int wakeFd = -1;
    std::atomic<int> pollIntervalMs { 500 };
    std::atomic<bool> shouldStop { false };
    mutable std::mutex foldersLock;
    std::vector<Folder> folders;
    std::thread thread;
};

//==============================================================================
FileSystemWatcher::FileSystemWatcher (Backend backend)
{
    worker = std::make_unique<Worker> (backend, [this] (const juce::File& folder, const juce::File& file, FileSystemEvent kind)
    {
        post (folder, file, kind);
    });
}

FileSystemWatcher::~FileSystemWatcher()
{
    worker.reset();   // joins the thread: nothing posts after this
    cancelPendingUpdate();
    stopTimer();
}

void FileSystemWatcher::coalesceEvents (int milliseconds)   { coalesceMilliseconds = juce::jmax (0, milliseconds); }
void FileSystemWatcher::setPollingInterval (int milliseconds) { worker->setPollingInterval (milliseconds); }
void FileSystemWatcher::addFolder (const juce::File& folder) { worker->add (folder); }

void FileSystemWatcher::removeFolder (const juce::File& folder)
{
    worker->remove (folder);

    const std::lock_guard<std::mutex> lock (pendingLock);
    pending.erase (std::remove_if (pending.begin(), pending.end(), [&] (const Event& e) { return e.folder == folder; }),
                   pending.end());
}

void FileSystemWatcher::removeAllFolders()
{
    for (auto& folder : getWatchedFolders())
        removeFolder (folder);
}

juce::Array<juce::File> FileSystemWatcher::getWatchedFolders() const   { return worker->getFolders(); }
bool FileSystemWatcher::isPolling (const juce::File& folder) const     { return worker->isPolled (folder); }

bool FileSystemWatcher::hasPendingEvents() const
{
    const std::lock_guard<std::mutex> lock (pendingLock);
    return ! pending.empty();
}

void FileSystemWatcher::post (const juce::File& folder, const juce::File& file, FileSystemEvent kind)
{
    {
        const std::lock_guard<std::mutex> lock (pendingLock);

        // A duplicate returns without a trigger: the event already queued has its delivery on the
        // way.
        for (auto& e : pending)
            if (e.kind == kind && e.file == file)
                return;

        pending.push_back ({ folder, file, kind });
    }

    triggerAsyncUpdate();
}

void FileSystemWatcher::handleAsyncUpdate()
{
    // With 200 ms, events at 0, 50 and 190 ms go out together at about 200 ms.
    if (coalesceMilliseconds <= 0)
        deliverPendingEvents();
    else if (! isTimerRunning())
        startTimer (coalesceMilliseconds);   // a fixed window, so a steady stream can't starve delivery
}

void FileSystemWatcher::timerCallback()
{
    // JUCE timers repeat, so stopping makes this one-shot and lets the next event open a new
    // window.
    stopTimer();
    deliverPendingEvents();
}

void FileSystemWatcher::deliverPendingEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<Event> events;

    {
        // Swapping empties the queue under a short lock; listeners then run without it, and events
        // posted meanwhile wait for the next delivery.
        const std::lock_guard<std::mutex> lock (pendingLock);
        events.swap (pending);
    }

    // An event the worker found just before its folder was removed is dropped here.
    const auto watched = getWatchedFolders();
    juce::Array<juce::File> folders;

    // Groups the batch by folder in order of first appearance: for A/x, B/y, A/z listeners hear
    // folder A, x, z, then folder B, y.
    for (auto& e : events)
        if (watched.contains (e.folder))
            folders.addIfNotAlreadyThere (e.folder);

    for (auto& folder : folders)
    {
        listeners.call ([&] (Listener& l) { l.folderChanged (folder); });

        for (auto& e : events)
            if (e.folder == folder)
                listeners.call ([&] (Listener& l) { l.fileChanged (e.file, e.kind); });
    }
}
} // namespace zantic
