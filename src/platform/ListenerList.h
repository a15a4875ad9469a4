#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace zantic
{
/** A list of listeners that calls them in the order they were added.

    A listener removed during a call is not called afterwards in that call; one added during a
    call is first called by the next call. Not thread-safe: one thread (usually the message
    thread) owns each list. Does not own its listeners.
*/
template <class ListenerClass>
class ListenerList
{
public:
    ListenerList() = default;
    ~ListenerList() { jassert (iterators.empty()); }

    /** Adds a listener once; adding it again does nothing. */
    void add (ListenerClass* listener)
    {
        if (listener != nullptr && ! contains (listener))
            listeners.push_back (listener);
    }

    void remove (ListenerClass* listener)
    {
        const auto it = std::find (listeners.begin(), listeners.end(), listener);

        if (it == listeners.end())
            return;

        const auto index = (int) std::distance (listeners.begin(), it);
        listeners.erase (it);

        for (auto* active : iterators)
        {
            if (index < active->end)
                --active->end;

            if (index <= active->index)
                --active->index;   // keeps the next listener from being skipped
        }
    }

    bool contains (ListenerClass* listener) const noexcept
    {
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    int size() const noexcept        { return (int) listeners.size(); }
    bool isEmpty() const noexcept    { return listeners.empty(); }
    void clear()                     { listeners.clear(); for (auto* a : iterators) a->end = 0; }

    template <typename Callback>
    void call (Callback&& callback)
    {
        callExcluding (nullptr, std::forward<Callback> (callback));
    }

    template <typename Callback>
    void callExcluding (ListenerClass* listenerToExclude, Callback&& callback)
    {
        Iterator it { 0, (int) listeners.size() };
        iterators.push_back (&it);

        // Removes our iterator even if a listener throws.
        struct Unregister
        {
            std::vector<Iterator*>& list; Iterator* item;
            ~Unregister() { list.erase (std::find (list.begin(), list.end(), item)); }
        } unregister { iterators, &it };

        for (; it.index < it.end; ++it.index)
        {
            auto* listener = listeners[(size_t) it.index];

            if (listener != listenerToExclude)
                callback (*listener);
        }
    }

private:
    struct Iterator { int index = 0, end = 0; };

    std::vector<ListenerClass*> listeners;
    std::vector<Iterator*> iterators;

    JUCE_DECLARE_NON_COPYABLE (ListenerList)
};
} // namespace zantic
