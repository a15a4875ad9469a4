/*
 * Checks how the ONNX Runtime library is loaded, bound and given its one shared environment.
 * Binding goes from a library file to its API base and on to a table of calls, and a failure at
 * any of these steps must leave the runtime unavailable with one log line. The later tests bind a
 * copy of the real table in which a few calls are replaced, to slow down, count or refuse them.
 * Those tests are skipped when the library is not installed.
 */
#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"
#include "platform/Platform.h"
#include "platform/onnxruntime/InferenceRuntime.h"
#include "platform/onnxruntime/OrtEnv.h"
#include "platform/onnxruntime/OrtException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <exception>
#include <functional>
#include <thread>

using zantic::ort::Api;
using zantic::ort::InferenceRuntime;

namespace
{
    juce::File installedLibrary()
    {
        return zantic::platform::getModuleFolder().getChildFile (InferenceRuntime::libraryFileName);
    }

    // Asks the loader which file holds std::terminate. That gives a library that certainly loads
    // but lacks the entry point, whatever its path on this system.
    juce::File someLibraryThatIsNoRuntime()
    {
        Dl_info info {};
        dladdr (reinterpret_cast<void*> (&std::terminate), &info);
        return juce::File (juce::String (info.dli_fname));
    }

    const char* testVersion() { return "0.0-test"; }
    const OrtApi* refuseEveryVersion (uint32_t) { return nullptr; }

    // The table itself is not null but its entries are, so a check of the table pointer alone
    // would accept it.
    std::array<void*, Api::numSlots> emptySlots {};
    const OrtApi* tableWithEmptySlots (uint32_t) { return reinterpret_cast<const OrtApi*> (emptySlots.data()); }

    // The real table, for the stand-in calls below to forward to.
    const Api& realApi()
    {
        // Static, because tables copied from it hold pointers into the library, which must stay
        // loaded. Callers check runtimeInstalled() first, since binding is only asserted here.
        static InferenceRuntime runtime;
        static const bool bound = runtime.bindLibrary (installedLibrary());
        jassert (bound);
        juce::ignoreUnused (bound);
        return runtime.getApi();
    }

    std::atomic<int> environmentsCreated { 0 };
    std::atomic<int> environmentsReleased { 0 };

    OrtStatus* slowCountingCreateEnv (OrtLoggingLevel level, const char* logId, OrtEnv** out)
    {
        ++environmentsCreated;
        // Widens the window in which a second first caller could slip in.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        return realApi().CreateEnv (level, logId, out);
    }

    OrtStatus* refuseProjection (const OrtEnv*, OrtLanguageProjection)
    {
        // The status is made by the real runtime, so its message and code can be read and released
        // through the real calls.
        return realApi().CreateStatus (ORT_INVALID_ARGUMENT, "projection refused");
    }

    void countingReleaseEnv (OrtEnv* env)
    {
        ++environmentsReleased;
        // Forwards after counting, so the environment is really freed.
        realApi().ReleaseEnv (env);
    }

    template <typename Function>
    Api::Slot asSlot (Function f) { return reinterpret_cast<Api::Slot> (f); }

    bool runtimeInstalled() { return installedLibrary().existsAsFile(); }
}

TEST (InferenceRuntime, EveryBindingFailureLogsOneLineAndLeavesAnalysisOff)
{
    const zantic::test::ScopedTempFolder temp;
    const OrtApiBase refusingBase { &refuseEveryVersion, &testVersion };
    const OrtApiBase incompleteBase { &tableWithEmptySlots, &testVersion };

    struct Case { const char* what; std::function<bool (InferenceRuntime&)> bind; juce::String expected; };
    const Case cases[] = {
        { "library missing", [&] (auto& r) { return r.bindLibrary (temp.folder.getChildFile (InferenceRuntime::libraryFileName)); },
          "cannot load ONNX Runtime from " + temp.folder.getChildFile (InferenceRuntime::libraryFileName).getFullPathName() },
        { "library without OrtGetApiBase", [] (auto& r) { return r.bindLibrary (someLibraryThatIsNoRuntime()); },
          someLibraryThatIsNoRuntime().getFullPathName() + " does not export OrtGetApiBase" },
        { "no API base", [] (auto& r) { return r.bindApiBase (nullptr); }, "ONNX Runtime gave no API base" },
        { "null table for version 13", [&] (auto& r) { return r.bindApiBase (&refusingBase); },
          "ONNX Runtime 0.0-test does not offer API version 13" },
        { "table missing calls", [&] (auto& r) { return r.bindApiBase (&incompleteBase); },
          "ONNX Runtime 0.0-test lacks calls of API version 13" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Made anew for each case and before the runtime, so the count below covers this binding
        // alone, including the later request for an environment, which must add no line.
        const zantic::test::ScopedLogCapture log;
        InferenceRuntime runtime;

        EXPECT_FALSE (c.bind (runtime));
        EXPECT_FALSE (runtime.isAvailable());
        EXPECT_TRUE (runtime.getVersionString().isEmpty());
        EXPECT_THROW (runtime.getSharedEnvironment(), zantic::ort::Exception);

        const auto lines = log.getLines();
        ASSERT_EQ (lines.size(), 1);
        EXPECT_TRUE (lines[0].startsWith ("Drum analysis disabled: " + c.expected)) << lines[0];
    }
}

TEST (InferenceRuntime, BindsOurCopyBesideTheBinaryAndSwitchesTelemetryOff)
{
    if (! runtimeInstalled())
        GTEST_SKIP() << "ONNX Runtime is not installed (scripts/setup --deps)";

    const zantic::test::ScopedLogCapture log;
    InferenceRuntime runtime;

    ASSERT_TRUE (runtime.bindLibrary (installedLibrary()));
    EXPECT_TRUE (runtime.isAvailable());
    EXPECT_TRUE (runtime.getVersionString().containsChar ('.')) << runtime.getVersionString();
    EXPECT_STREQ (std::getenv ("ORT_DISABLE_TELEMETRY"), "1");
    EXPECT_NE (runtime.getSharedEnvironment().get(), nullptr);
    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST (InferenceRuntime, SharedEnvironmentIsMadeOnceWhenFirstCallsOverlap)
{
    if (! runtimeInstalled())
        GTEST_SKIP() << "ONNX Runtime is not installed (scripts/setup --deps)";

    auto api = realApi();
    api.replaceSlot (Api::slotCreateEnv, asSlot (&slowCountingCreateEnv));

    InferenceRuntime runtime;
    ASSERT_TRUE (runtime.bindApi (api, "test"));
    environmentsCreated = 0;

    constexpr int numThreads = 8;
    // A starting gate. Each thread counts itself in and spins until the last one has arrived, so
    // the first calls overlap inside the 50 ms that creation is made to take.
    std::atomic<int> waiting { numThreads };
    std::array<const OrtEnv*, numThreads> seen {};
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&, i]
        {
            --waiting;
            while (waiting.load() > 0) {}
            // Each thread writes its own element, and they are read only after the joins, so no
            // lock is needed.
            seen[(size_t) i] = runtime.getSharedEnvironment().get();
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (environmentsCreated.load(), 1);

    for (auto* env : seen)
        EXPECT_EQ (env, seen[0]);
}

TEST (InferenceRuntime, HalfMadeEnvironmentIsReleasedAndALaterCallTriesAgain)
{
    if (! runtimeInstalled())
        GTEST_SKIP() << "ONNX Runtime is not installed (scripts/setup --deps)";

    auto api = realApi();
    // Creation still succeeds and the step after it fails, which leaves an environment that has to
    // be given back.
    api.replaceSlot (Api::slotSetLanguageProjection, asSlot (&refuseProjection));
    api.replaceSlot (Api::slotReleaseEnv, asSlot (&countingReleaseEnv));

    InferenceRuntime runtime;
    ASSERT_TRUE (runtime.bindApi (api, "test"));
    environmentsReleased = 0;

    // The count must go to 1 and then 2. If the first failure were remembered, or the half-made
    // environment kept, the second attempt would release nothing.
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        SCOPED_TRACE (attempt);

        try
        {
            runtime.getSharedEnvironment();
            ADD_FAILURE() << "no exception";
        }
        catch (const zantic::ort::Exception& e)
        {
            EXPECT_STREQ (e.what(), "projection refused");
            EXPECT_EQ (e.getCode(), ORT_INVALID_ARGUMENT);
        }

        EXPECT_EQ (environmentsReleased.load(), attempt);
    }
}
