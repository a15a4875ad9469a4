// JUCE's own X declarations: the same display connection and loaded symbols as its windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/QueuedWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_EventLoopInternal_linux.h>
#endif

namespace zantic
{
QueuedWindowEvents::QueuedWindowEvents()
{
    startTimer (intervalMilliseconds);
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
}

int QueuedWindowEvents::dispatchQueued()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return 0;

    auto* x = juce::X11Symbols::getInstance();
    int queued = 0, connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x->xEventsQueued (display, QueuedAlready);
        connection = x->xConnectionNumber (display);
    }

    // The same handler the run loop calls for the connection: it takes events until none is left.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);

    return queued;
   #else
    return 0;
   #endif
}

void QueuedWindowEvents::timerCallback()
{
    dispatchQueued();
}
} // namespace zantic
