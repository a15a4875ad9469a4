
/*
 * Pins down how juce::ListenerList behaves when its listeners change while it is being called.
 * Each listener appends its name to a shared log and may then run a hook that adds, removes or
 * calls again, so the order and membership of a call can be read from the log. The tests cover
 * changes during a call, duplicate, null and excluded listeners, and a call made from inside
 * another.
 */
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
struct Recorder
{
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> onCall;

    void called()
    {
        // The name is logged before the hook runs, so a listener that removes itself still
        // appears, and names from a nested call follow it.
        log->push_back (name);
        if (onCall)
            onCall();
    }
};
} // namespace

TEST (ListenerList, CallsInOrderOfAdditionAndCopesWithChangesDuringACall)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::ListenerList<Recorder>&, std::vector<Recorder>&)> arrange;
        std::vector<std::string> firstCall, secondCall;
    };

    const Case cases[] = {
        { "order of addition", [] (auto&, auto&) {}, { "a", "b", "c" }, { "a", "b", "c" } },
        { "a listener removes itself",
          [] (auto& list, auto& r) { r[0].onCall = [&list, &r] { list.remove (&r[0]); }; },
          { "a", "b", "c" }, { "b", "c" } },
        { "a listener removes a later one",
          [] (auto& list, auto& r) { r[0].onCall = [&list, &r] { list.remove (&r[1]); }; },
          { "a", "c" }, { "a", "c" } },
        { "a listener removes an earlier one",
          [] (auto& list, auto& r) { r[1].onCall = [&list, &r] { list.remove (&r[0]); }; },
          { "a", "b", "c" }, { "b", "c" } },
        { "a listener added during a call waits for the next call",
          [] (auto& list, auto& r) { r[0].onCall = [&list, &r] { list.add (&r[3]); }; },
          { "a", "b", "c" }, { "a", "b", "c", "d" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::string> log;
        // Only the first three are added below; d is kept for the case that adds during a call.
        // The list holds pointers into this vector, so it must not grow while the list is in use.
        std::vector<Recorder> recorders { { "a", &log, {} }, { "b", &log, {} }, { "c", &log, {} }, { "d", &log, {} } };
        juce::ListenerList<Recorder> list;

        for (int i = 0; i < 3; ++i)
            list.add (&recorders[(size_t) i]);

        c.arrange (list, recorders);
        list.call ([] (Recorder& r) { r.called(); });
        EXPECT_EQ (log, c.firstCall);

        log.clear();
        // With the hooks gone, the second call shows only the membership that the first one left
        // behind.
        for (auto& r : recorders)
            r.onCall = nullptr;
        list.call ([] (Recorder& r) { r.called(); });
        EXPECT_EQ (log, c.secondCall);
    }
}

TEST (ListenerList, AddsEachListenerOnceAndExcludesOnRequest)
{
    std::vector<std::string> log;
    Recorder a { "a", &log, {} }, b { "b", &log, {} };
    juce::ListenerList<Recorder> list;
    list.add (&a);
    list.add (&b);
    list.add (&a);
    list.add (nullptr);
    EXPECT_EQ (list.size(), 2);

    list.callExcluding (&a, [] (Recorder& r) { r.called(); });
    EXPECT_EQ (log, std::vector<std::string> { "b" });
}

TEST (ListenerList, NestedCallsEachSeeRemovals)
{
    std::vector<std::string> log;
    juce::ListenerList<Recorder> list;
    Recorder a { "a", &log, {} }, b { "b", &log, {} }, c { "c", &log, {} };
    bool nested = false;
    a.onCall = [&]
    {
        if (nested)
            return;
        nested = true;
        list.call ([] (Recorder& r) { r.called(); });   // inner: a b c, and removes c
    };
    b.onCall = [&] { list.remove (&c); };
    list.add (&a);
    list.add (&b);
    list.add (&c);

    // The outer call logs a, whose hook logs a and b through the inner call, where b removes c.
    // The outer call then goes on to b and skips c, although c was in the list when it began.
    list.call ([] (Recorder& r) { r.called(); });
    EXPECT_EQ (log, (std::vector<std::string> { "a", "a", "b", "b" }));
}
