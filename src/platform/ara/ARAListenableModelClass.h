#pragma once

#include <juce_core/juce_core.h>

namespace zantic::ara
{
/** The listener list of an ARA model object. Listeners are called in the order they were
    added and may remove themselves during a call. Message thread. */
template <class ListenerType>
class ARAListenableModelClass
{
public:
    ARAListenableModelClass() = default;
    virtual ~ARAListenableModelClass() = default;

    void addListener (ListenerType* l)      { listeners.add (l); }
    void removeListener (ListenerType* l)   { listeners.remove (l); }

    template <typename Callback>
    void notifyListeners (Callback&& callback)
    {
        listeners.call (std::forward<Callback> (callback));
    }

private:
    juce::ListenerList<ListenerType> listeners;

    JUCE_DECLARE_NON_COPYABLE (ARAListenableModelClass)
};
} // namespace zantic::ara
