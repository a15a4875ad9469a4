#pragma once


#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <vector>

namespace zantic
{
/** Watches folders (not recursively) and reports changes of the files in them.

    The kernel's inotify does the watching on a background thread; a folder that inotify
    cannot watch (no inotify, watch limit reached, folder replaced) is polled instead. Events
    are collected, bursts are coalesced (duplicates of one file and kind dropped) and the
    listeners are called on the message thread, never on the background thread.

    Create, use and destroy on the message thread. Listeners are not owned.
*/
class FileSystemWatcher  : private juce::AsyncUpdater,
                           private juce::Timer
{
public:
    enum FileSystemEvent
    {
        fileCreated,
        fileDeleted,
        fileUpdated,
        fileRenamedOldName,
        fileRenamedNewName
    };

    /** polling: never use inotify (tests, and file systems where it sees nothing). */
    enum class Backend { automatic, polling };

    explicit FileSystemWatcher (Backend backend = Backend::automatic);
    ~FileSystemWatcher() override;

    //==============================================================================
    /** Events are held this long after the first of a burst, then delivered together.
        0 delivers at the next message-loop turn. */
    void coalesceEvents (int milliseconds);

    /** How often polled folders are scanned. */
    void setPollingInterval (int milliseconds);

    void addFolder (const juce::File& folder);
    void removeFolder (const juce::File& folder);
    void removeAllFolders();
    juce::Array<juce::File> getWatchedFolders() const;

    /** True when this folder is watched by scanning rather than by inotify. */
    bool isPolling (const juce::File& folder) const;

    //==============================================================================
    /** True when events wait to be delivered. Any thread. */
    bool hasPendingEvents() const;

    /** Delivers every waiting event now, as the coalescing timer would. Message thread. */
    void deliverPendingEvents();

    //==============================================================================
    /** Called on the message thread. */
    struct Listener
    {
        virtual ~Listener() = default;
        /** Once per delivery for each folder in which something changed. */
        virtual void folderChanged (const juce::File& /*folder*/) {}
        virtual void fileChanged (const juce::File& /*file*/, FileSystemEvent /*event*/) {}
    };

    void addListener (Listener* listener)       { listeners.add (listener); }
    void removeListener (Listener* listener)    { listeners.remove (listener); }

private:
    struct Event
    {
        juce::File folder, file;
        FileSystemEvent kind;
    };

    class Worker;

    void post (const juce::File& folder, const juce::File& file, FileSystemEvent kind);
    void handleAsyncUpdate() override;
    void timerCallback() override;

    mutable std::mutex pendingLock;
    std::vector<Event> pending;
    int coalesceMilliseconds = 0;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<Worker> worker;   // last: its thread posts into the members above

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileSystemWatcher)
};
} // namespace zantic
