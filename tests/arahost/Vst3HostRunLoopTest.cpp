/*
 * Checks when the run loop calls its handlers, using a handler that counts calls, real pipes for
 * readability and a clock moved by hand for timers. The tests walk tables of steps or cases, and
 * SCOPED_TRACE names the one that failed. Expected call counts in the step tables are running
 * totals, so the order of the steps matters.
 */
#include "arahost/Vst3HostRunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zantic::arahost;
using namespace std::chrono_literals;

namespace
{
/** Counts its calls; unregisters itself from its first one when told to. */
struct CountingHandler final : Steinberg::Linux::ITimerHandler, Steinberg::Linux::IEventHandler
{
    Vst3HostRunLoop* unregisterFrom = nullptr;   // not owned
    int timerCalls = 0, fdCalls = 0;
    Steinberg::Linux::FileDescriptor lastFd = -1;

    void PLUGIN_API onTimer() override
    {
        ++timerCalls;

        // Re-enters the run loop from inside pump(), which works only because its lock is
        // recursive.
        if (unregisterFrom != nullptr)
            unregisterFrom->unregisterTimer (this);
    }

    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override
    {
        ++fdCalls;
        lastFd = fd;

        if (unregisterFrom != nullptr)
            unregisterFrom->unregisterEventHandler (this);
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // Handlers live on the test's stack, so references are not counted and nothing is deleted.
    Steinberg::uint32 PLUGIN_API addRef() override   { return 1; }
    Steinberg::uint32 PLUGIN_API release() override  { return 1; }
};

struct Pipe
{
    int fds[2] { -1, -1 };

    Pipe()  { EXPECT_EQ (::pipe (fds), 0); }
    ~Pipe() { ::close (fds[0]); ::close (fds[1]); }

    int readEnd() const { return fds[0]; }
    void write() const  { const char byte = 1; EXPECT_EQ (::write (fds[1], &byte, 1), 1); }
    // Blocks when the pipe is empty, so drain no more bytes than were written.
    void drain() const  { char byte; EXPECT_EQ (::read (fds[0], &byte, 1), 1); }
};

struct ManualClock
{
    std::chrono::steady_clock::time_point now {};

    // The function refers to this object, so moving `now` is seen at the next reading, and the
    // clock must outlive the run loop using it.
    Vst3HostRunLoop::Clock get() { return [this] { return now; }; }
};
} // namespace

TEST (Vst3HostRunLoop, TimersFireAtTheirIntervalOnlyWhenPumped)
{
    struct Step { const char* what; std::chrono::milliseconds advance; bool pump; int expectedCalls; };
    // With a 100 ms interval the pumps at 100 and 200 ms fire. The clock then jumps to 700 ms
    // unpumped; the late pump fires once and sets the next due time to 800, so 799 is quiet and
    // 800 fires.
    const Step steps[] = {
        { "before the interval",        50ms,  true,  0 },
        { "at the interval",            50ms,  true,  1 },
        { "short of the next",          99ms,  true,  1 },
        { "at the next",                1ms,   true,  2 },
        { "due long since, unpumped",   500ms, false, 2 },
        { "pumped late fires once",     0ms,   true,  3 },
        { "interval counts from then",  99ms,  true,  3 },
        { "and then fires",             1ms,   true,  4 },
    };

    ManualClock clock;
    Vst3HostRunLoop runLoop (clock.get());
    CountingHandler handler;
    ASSERT_EQ (runLoop.registerTimer (&handler, 100), Steinberg::kResultOk);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        clock.now += step.advance;

        if (step.pump)
            runLoop.pump();

        EXPECT_EQ (handler.timerCalls, step.expectedCalls);
    }
}

TEST (Vst3HostRunLoop, AnUnregisteredHandlerIsCalledNoMore)
{
    struct Case { const char* what; bool timer; bool unregistersItself; };
    const Case cases[] = {
        { "timer",                               true,  false },
        { "timer unregistering in its call",     true,  true  },
        { "descriptor",                          false, false },
        { "descriptor unregistering in its call", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ManualClock clock;
        Vst3HostRunLoop runLoop (clock.get());
        CountingHandler handler;
        Pipe pipe;
        handler.unregisterFrom = c.unregistersItself ? &runLoop : nullptr;

        if (c.timer)
            ASSERT_EQ (runLoop.registerTimer (&handler, 10), Steinberg::kResultOk);
        else
            ASSERT_EQ (runLoop.registerEventHandler (&handler, pipe.readEnd()), Steinberg::kResultOk);

        // Makes either kind of handler ready: the 10 ms timer is exactly due and the pipe has a
        // byte to read.
        clock.now += 10ms;
        pipe.write();
        EXPECT_EQ (runLoop.pump(), 1);

        if (! c.unregistersItself)
        {
            if (c.timer)
                EXPECT_EQ (runLoop.unregisterTimer (&handler), Steinberg::kResultOk);
            else
                EXPECT_EQ (runLoop.unregisterEventHandler (&handler), Steinberg::kResultOk);
        }

        EXPECT_EQ (runLoop.getNumTimers() + runLoop.getNumEventHandlers(), 0u);
        // Both triggers are set off again, so a registration left behind would show up as work to
        // do or as a second call.
        clock.now += 10ms;
        pipe.write();
        EXPECT_FALSE (runLoop.waitForWork());
        EXPECT_EQ (runLoop.pump(), 0);
        EXPECT_EQ (handler.timerCalls + handler.fdCalls, 1);
    }
}

TEST (Vst3HostRunLoop, DescriptorHandlersAreCalledWhileTheirDescriptorIsReadable)
{
    struct Step { const char* what; int write, drain; bool readable; int expectedCalls; };
    // Readiness follows the unread bytes, not their arrival: one byte left in the pipe brings a
    // call in each of two pumps, and two bytes together bring a single call in one pump.
    const Step steps[] = {
        { "nothing to read",            0, 0, false, 0 },
        { "a byte arrives",             1, 0, true,  1 },
        { "still unread",               0, 0, true,  2 },
        { "read",                       0, 1, false, 2 },
        { "two bytes, one call a pump", 2, 0, true,  3 },
    };

    Vst3HostRunLoop runLoop;
    CountingHandler handler;
    Pipe pipe, otherPipe;
    ASSERT_EQ (runLoop.registerEventHandler (&handler, pipe.readEnd()), Steinberg::kResultOk);
    // The same handler also watches a pipe that is never written to, which shows that only the
    // readable descriptor is reported.
    ASSERT_EQ (runLoop.registerEventHandler (&handler, otherPipe.readEnd()), Steinberg::kResultOk);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        for (int i = 0; i < step.write; ++i)
            pipe.write();

        for (int i = 0; i < step.drain; ++i)
            pipe.drain();

        // Waiting serves nothing, so the pump after it still finds the descriptor readable.
        EXPECT_EQ (runLoop.waitForWork(), step.readable);
        runLoop.pump();
        EXPECT_EQ (handler.fdCalls, step.expectedCalls);
    }

    EXPECT_EQ (handler.lastFd, pipe.readEnd());
}
