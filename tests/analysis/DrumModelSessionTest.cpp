/*
 * Exercises loading, validating, running, sharing and terminating drum model sessions on ONNX
 * Runtime. Small fixture models each provoke one outcome, and the tests compare the return value,
 * the stored activation blocks and the exact log lines. Where a runtime call must fail or be
 * observed, a copy of the process's function table gets that slot replaced and is bound to a
 * separate InferenceRuntime; the replacements reach the real functions through realApi, which must
 * be set first. The fixture class skips its tests when the runtime library isn't installed; the
 * last test needs no library and stands outside it.
 */
#include "analysis/DrumModelRuntime.h"
#include "analysis/DrumModelSession.h"
#include "analysis/EmbeddedDrumModel.h"
#include "common/ScopedLogCapture.h"
#include "common/TestHome.h"
#include "platform/Platform.h"
#include "platform/onnxruntime/HugePageAllocator.h"
#include "platform/onnxruntime/InferenceRuntime.h"
#include "platform/onnxruntime/OrtEnv.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <sched.h>
#include <sys/fsuid.h>
#include <thread>
#include <unistd.h>

using zantic::ort::Api;
using zantic::ort::InferenceRuntime;

namespace
{
    juce::File model (const char* name)
    {
        return juce::File (ZANTIC_TEST_FIXTURES).getChildFile ("models").getChildFile (name);
    }

    juce::MemoryBlock bytesOf (const char* name)
    {
        juce::MemoryBlock bytes;
        model (name).loadFileAsData (bytes);
        return bytes;
    }

    juce::String digestOf (const juce::File& file)
    {
        return juce::SHA256 (file).toHexString();
    }

    // Looks beside the plugin module, so a runtime installed elsewhere on the system doesn't
    // count.
    bool runtimeInstalled()
    {
        return juce::File (GetPluginModuleFolder()).getChildFile (InferenceRuntime::libraryFileName).existsAsFile();
    }

    // Runtime errors carry the runtime's own text after the prefix.
    bool isRuntimeFailure (const juce::StringArray& lines, const juce::String& prefix)
    {
        // Demands exactly one line and at least one character after the prefix, so an error that
        // lost the runtime's text doesn't pass.
        return lines.size() == 1 && lines[0].startsWith (prefix) && lines[0].length() > prefix.length();
    }

    std::vector<float> noise (int n)
    {
        // The fixed seed gives the same samples on every call, which lets results of separate runs
        // be compared bit for bit.
        juce::Random random (1);
        std::vector<float> samples ((size_t) n);

        for (auto& s : samples)
            s = random.nextFloat() * 2.0f - 1.0f;

        return samples;
    }

    // The replacement calls below are plain C function pointers with no room for context, so they
    // find the real table here. It has to be set before a runtime bound to a swapped table is
    // used.
    const Api* realApi = nullptr;

    OrtStatus* refuseInputTypeInfo (const OrtSession*, size_t, OrtTypeInfo**)
    {
        // The status comes from the real table, so whoever receives it can read and release it
        // like one of the runtime's own.
        return realApi->CreateStatus (ORT_FAIL, "type information unavailable");
    }

    // Filled by the three recorders below in call order. It outlives a test, so a test clears it
    // before the load it wants to observe.
    std::vector<std::string> threadingCalls;

    OrtStatus* recordIntraOp (OrtSessionOptions* o, int n)  { threadingCalls.push_back ("intra-op " + std::to_string (n)); return realApi->SetIntraOpNumThreads (o, n); }
    OrtStatus* recordInterOp (OrtSessionOptions* o, int n)  { threadingCalls.push_back ("inter-op " + std::to_string (n)); return realApi->SetInterOpNumThreads (o, n); }

    OrtStatus* recordConfigEntry (OrtSessionOptions* o, const char* key, const char* value)
    {
        // Only threading keys are recorded; other entries pass through unrecorded, so adding an
        // unrelated session option doesn't upset the expected list.
        if (juce::String (key).contains ("thread") || juce::String (key).contains ("spinning"))
            threadingCalls.push_back (std::string (key) + " " + value);

        return realApi->AddSessionConfigEntry (o, key, value);
    }

    // Counts calls to the runtime's session constructor, not loads: a load served by a shared
    // session leaves it unchanged. Being global, it is reset by the test that uses it.
    int sessionsBuilt = 0;

    OrtStatus* countSessionFromArray (const OrtEnv* e, const void* data, size_t size, const OrtSessionOptions* o, OrtSession** out)
    {
        ++sessionsBuilt;
        return realApi->CreateSessionFromArray (e, data, size, o, out);
    }

    /** The process's threads and the CPUs each may run on. */
    std::map<int, int> threadsAndTheirCpuCounts()
    {
        std::map<int, int> threads;

        for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            const auto tid = entry.getFileName().getIntValue();
            cpu_set_t set;
            CPU_ZERO (&set);

            // A thread may end between the directory listing and this query; the call then fails
            // and the thread is left out.
            if (sched_getaffinity (tid, sizeof (set), &set) == 0)
                threads[tid] = CPU_COUNT (&set);
        }

        return threads;
    }
}

//==============================================================================
struct DrumModelSessionTest  : ::testing::Test
{
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, and gtest then doesn't run the test body, so the tests
        // below may take a bound runtime for granted.
        if (! runtimeInstalled())
            GTEST_SKIP() << "ONNX Runtime is not installed (scripts/setup --deps)";

        BindInferenceRuntime();
        ASSERT_TRUE (GetInferenceRuntime().isAvailable());
    }

    /** Binds runtime to the process's table with one call swapped (null: the call is missing). */
    static bool bindSwapping (InferenceRuntime& runtime, size_t slot, Api::Slot call)
    {
        // realApi points at the process's own table while api is a copy, so the swap is seen by
        // the given runtime alone and other sessions keep the real calls.
        realApi = &GetInferenceRuntime().getApi();
        auto api = GetInferenceRuntime().getApi();
        api.replaceSlot (slot, call);
        return runtime.bindApi (api, "test");
    }

    bool loadFixture (DrumModelSession& s, const char* name)
    {
        // These bytes are freed on return, yet tests go on to run the session: a load must not
        // leave it depending on the caller's buffer.
        const auto bytes = bytesOf (name);
        return s.LoadDrumModelFromMemory (bytes.getData(), bytes.getSize());
    }

    // gtest builds a new fixture object for every test, so lines captured here don't carry over
    // from one test to the next.
    zantic::test::ScopedLogCapture log;
};

TEST_F (DrumModelSessionTest, ThePassingModelLoadsFromMemoryAndFromItsAcceptedFile)
{
    DrumModelSession fromMemory;
    EXPECT_TRUE (loadFixture (fromMemory, "drum_model_fixture.onnx"));
    EXPECT_TRUE (fromMemory.hasSession());

    DrumModelSession fromFile;
    // the accepted external file is the shipped model itself
    const auto shipped = juce::File (ZANTIC_SOURCE_DIR).getChildFile ("resources/embedded/drum_model.onnx");
    EXPECT_TRUE (fromFile.LoadDrumModelFromFile (shipped.getFullPathName()));
    EXPECT_TRUE (fromFile.hasSession());

    DrumModelSession embedded;
    EXPECT_TRUE (embedded.LoadDrumModelFromMemory (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize()));

    // Success is silent: one line from any of the three loads fails the test.
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
}

TEST_F (DrumModelSessionTest, TheEmbeddedModelIsTheAcceptedExternalFile)
{
    const juce::MemoryBlock embedded (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize());
    // Ties the digest constant to the bytes built into the program. Replacing the model without
    // updating the constant fails here, and so does the reverse.
    EXPECT_EQ (juce::SHA256 (embedded).toHexString(), juce::String (DrumModelSession::expectedDrumModelDigest));
}

TEST_F (DrumModelSessionTest, SchemaRulesRefuseEachMismatchWithItsOwnMessage)
{
    // A null message marks a model that must be accepted and log nothing.
    struct Case { const char* file; const char* message; };
    // Several different models are accepted here, so a load from memory is judged by its schema
    // alone; the digest is compared for files. The accepted variants show that a batch size fixed
    // at one is allowed, while a fixed input length or frame count is not.
    const Case cases[] = {
        { "drum_model_fixture.onnx",  nullptr },
        { "batch_fixed_at_one.onnx",  nullptr },
        { "echo_frames.onnx",         nullptr },
        { "three_outputs.onnx",       "Drum ONNX model has an unexpected input/output count" },
        { "two_inputs.onnx",          "Drum ONNX model has an unexpected input/output count" },
        { "wrong_input_name.onnx",    "Drum ONNX input must be named 'audio'" },
        { "fixed_length_input.onnx",  "Drum ONNX input must be a rank-one float tensor" },
        { "rank_two_input.onnx",      "Drum ONNX input must be a rank-one float tensor" },
        { "double_input.onnx",        "Drum ONNX input must be a rank-one float tensor" },
        { "outputs_swapped.onnx",     "Drum ONNX outputs must be named 'onset' and 'velocity'" },
        { "wrong_output_name.onnx",   "Drum ONNX outputs must be named 'onset' and 'velocity'" },
        { "eight_classes.onnx",       "Drum ONNX output schema is incompatible" },
        { "fixed_frame_count.onnx",   "Drum ONNX output schema is incompatible" },
        { "rank_two_output.onnx",     "Drum ONNX output schema is incompatible" },
        { "double_output.onnx",       "Drum ONNX output schema is incompatible" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        log.clear();

        // A failed load must also drop the session an earlier load left.
        DrumModelSession session;
        ASSERT_TRUE (loadFixture (session, "drum_model_fixture.onnx"));

        const bool accepted = c.message == nullptr;
        EXPECT_EQ (loadFixture (session, c.file), accepted);
        EXPECT_EQ (session.hasSession(), accepted);
        // Compares the whole list, so a refused model must log its one message and nothing more,
        // even if it breaks several rules.
        EXPECT_EQ (log.getLines(), accepted ? juce::StringArray() : juce::StringArray (c.message));
    }
}

TEST_F (DrumModelSessionTest, LoadFailuresLeaveNoSessionAndLogTheirLine)
{
    const zantic::test::ScopedTempFolder temp;
    const auto garbage = temp.folder.getChildFile ("garbage.onnx");
    garbage.replaceWithText ("this is not a model");
    const auto missing = temp.folder.getChildFile ("missing.onnx").getFullPathName();
    const auto echo = model ("echo_frames.onnx");

    // With runtimeText set, line is only a prefix, because what follows is worded by the runtime;
    // otherwise it is the complete log line.
    struct Case
    {
        const char* what;
        std::function<bool (DrumModelSession&)> load;
        juce::String line;
        bool runtimeText = false;
    };

    // The file cases follow the order of the checks: the path must name an existing file, which a
    // folder is not, and only then is the digest compared. The mismatch line quotes the digest of
    // the file that was found, here that of the echo model, which would load from memory.
    const Case cases[] = {
        { "null bytes",       [] (auto& s) { return s.LoadDrumModelFromMemory (nullptr, 100); }, "Embedded drum ONNX model data is empty" },
        { "zero bytes",       [] (auto& s) { return s.LoadDrumModelFromMemory ("x", 0); },       "Embedded drum ONNX model data is empty" },
        { "garbage bytes",    [] (auto& s) { return s.LoadDrumModelFromMemory ("not a model", 11); },
          "Failed loading embedded drum ONNX model: ", true },
        { "empty path",       [] (auto& s) { return s.LoadDrumModelFromFile ({}); },             "Drum ONNX model not found: " },
        { "missing file",     [&] (auto& s) { return s.LoadDrumModelFromFile (missing); },       "Drum ONNX model not found: " + missing },
        { "a folder",         [&] (auto& s) { return s.LoadDrumModelFromFile (temp.folder.getFullPathName()); },
          "Drum ONNX model not found: " + temp.folder.getFullPathName() },
        { "another model",    [&] (auto& s) { return s.LoadDrumModelFromFile (echo.getFullPathName()); },
          "Drum ONNX model hash does not match the decoder contract: " + digestOf (echo) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrumModelSession session;
        ASSERT_TRUE (loadFixture (session, "drum_model_fixture.onnx"));
        // Cleared after the good load, so the lines read below belong to the failing one.
        log.clear();

        EXPECT_FALSE (c.load (session));
        EXPECT_FALSE (session.hasSession());

        const auto lines = log.getLines();

        if (c.runtimeText)
            EXPECT_TRUE (isRuntimeFailure (lines, c.line)) << lines.joinIntoString ("\n");
        else
            EXPECT_EQ (lines, juce::StringArray (c.line));

        // The digest that would have been accepted must not appear in any of these messages.
        EXPECT_FALSE (lines.joinIntoString ("\n").contains (DrumModelSession::expectedDrumModelDigest));
    }
}

TEST_F (DrumModelSessionTest, AFileTheRuntimeRefusesAfterItsDigestMatchedIsAFailedLoad)
{
    const zantic::test::ScopedTempFolder temp;
    const auto garbage = temp.folder.getChildFile ("accepted.onnx");
    garbage.replaceWithText ("digest matches, contents are no model");

    // Passing the garbage file's own digest as the accepted one gets it past the hash check, so
    // the refusal has to come from the runtime. The message lacks the word "embedded" that the
    // load from memory uses.
    DrumModelSession session (GetInferenceRuntime(), digestOf (garbage));
    EXPECT_FALSE (session.LoadDrumModelFromFile (garbage.getFullPathName()));
    EXPECT_FALSE (session.hasSession());
    EXPECT_TRUE (isRuntimeFailure (log.getLines(), "Failed loading drum ONNX model: ")) << log.getLines().joinIntoString ("\n");
}

TEST_F (DrumModelSessionTest, AnUnreadableFileHasTheAllZeroDigest)
{
    const zantic::test::ScopedTempFolder temp;
    const auto locked = temp.folder.getChildFile ("locked.onnx");
    // Works on a copy, since the permissions are about to be removed and the fixture must stay
    // readable for other tests.
    ASSERT_TRUE (model ("drum_model_fixture.onnx").copyFileTo (locked));
    ASSERT_TRUE (locked.setReadOnly (true));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);

    // Root reads anything; take a plain user's file rights for the load.
    const bool asRoot = ::geteuid() == 0;
    // On Linux setfsuid changes only the calling thread's rights for file access. The load below
    // therefore has to read the file on this same thread, and the effective user stays root so
    // that the change can be undone.
    if (asRoot)
        ::setfsuid (65534);

    DrumModelSession session;
    const bool loaded = session.LoadDrumModelFromFile (locked.getFullPathName());

    // Restored before the expectations, so a failing one can't leave the thread without its rights
    // for the tests that follow.
    if (asRoot)
        ::setfsuid (0);

    EXPECT_FALSE (loaded);
    // The file exists, so it isn't reported as not found. It fails at the digest comparison
    // instead, where an unreadable file shows up as 64 zeros, one for each hex digit of a SHA-256.
    EXPECT_EQ (log.getLines(), juce::StringArray ("Drum ONNX model hash does not match the decoder contract: " + juce::String::repeatedString ("0", 64)));
}

TEST_F (DrumModelSessionTest, AFailingSchemaQueryIsReportedAsAValidationFailure)
{
    // Declared before the session, which keeps a reference to it in use, so that the runtime is
    // destroyed last.
    InferenceRuntime runtime;
    ASSERT_TRUE (bindSwapping (runtime, Api::slotSessionGetInputTypeInfo, reinterpret_cast<Api::Slot> (&refuseInputTypeInfo)));

    {
        DrumModelSession session (runtime, DrumModelSession::expectedDrumModelDigest);
        EXPECT_FALSE (loadFixture (session, "drum_model_fixture.onnx"));
        EXPECT_FALSE (session.hasSession());
    }

    // The session is already gone here, so a line logged while tearing down the refused one would
    // be caught too. The text after the prefix is the one refuseInputTypeInfo put in its status.
    EXPECT_EQ (log.getLines(), juce::StringArray ("Failed validating drum ONNX model: type information unavailable"));
}

// Left to itself the runtime ran a pool of a thread for every core but one, each pinned to its
// core and spinning: beside an analysis the host's audio thread found no core of its own.
TEST_F (DrumModelSessionTest, AnInferenceUsesTwoThreadsAtMostThatNeitherSpinNorStayOnOneCore)
{
    // Set by hand because bindSwapping replaces a single slot and this test needs three; the
    // recorders would otherwise call through a null or outdated pointer.
    realApi = &GetInferenceRuntime().getApi();
    auto api = GetInferenceRuntime().getApi();
    api.replaceSlot (Api::slotSetIntraOpNumThreads, reinterpret_cast<Api::Slot> (&recordIntraOp));
    api.replaceSlot (Api::slotSetInterOpNumThreads, reinterpret_cast<Api::Slot> (&recordInterOp));
    api.replaceSlot (Api::slotAddSessionConfigEntry, reinterpret_cast<Api::Slot> (&recordConfigEntry));

    InferenceRuntime runtime;
    ASSERT_TRUE (runtime.bindApi (api, "test"));
    threadingCalls.clear();
    // Loaded ahead of the first thread count, so threads the runtime starts once for its
    // environment aren't mistaken for the second session's pool.
    DrumModelSession first (runtime, DrumModelSession::expectedDrumModelDigest);
    ASSERT_TRUE (loadFixture (first, "drum_model_fixture.onnx"));

    const auto intraOp = DrumModelSession::defaultIntraOpThreads();
    EXPECT_LE (intraOp, 2);
    // Compares order as well as values: intra-op count, inter-op count, then spinning switched off
    // for both pools. A further threading option would fail here until it is listed.
    EXPECT_EQ (threadingCalls, (std::vector<std::string> { "intra-op " + std::to_string (intraOp), "inter-op 1",
                                                           "session.intra_op.allow_spinning 0", "session.inter_op.allow_spinning 0" }));

    // A second session adds its own pool: one thread at most, free to run on every core the process may use.
    const auto before = threadsAndTheirCpuCounts();
    // The fixture's bytes aren't the embedded model, so this load builds a session of its own
    // instead of joining a shared one.
    DrumModelSession second (runtime, DrumModelSession::expectedDrumModelDigest);
    ASSERT_TRUE (loadFixture (second, "drum_model_fixture.onnx"));
    const auto samples = noise (44100);
    AAudioToPitch::OutputResults result;
    // Run before the second count, so that threads started only on first use are included.
    ASSERT_TRUE (second.RunDrumInference (samples.data(), (int32_t) samples.size(), result));
    const auto after = threadsAndTheirCpuCounts();

    cpu_set_t process;
    CPU_ZERO (&process);
    // Thread id 0 means the calling thread, whose CPU set stands for the process's. Comparing with
    // it, not with the machine's core count, keeps the test valid in a container or under taskset.
    ASSERT_EQ (sched_getaffinity (0, sizeof (process), &process), 0);
    int added = 0;

    for (const auto& [tid, cpus] : after)
    {
        if (before.count (tid) > 0)
            continue;

        ++added;
        EXPECT_EQ (cpus, CPU_COUNT (&process)) << "thread " << tid << " is pinned";
    }

    // The thread that calls Run does part of the work itself, so a setting of 2 adds one pool
    // thread and a setting of 1 adds none.
    EXPECT_LE (added, intraOp - 1);
}

//==============================================================================
TEST_F (DrumModelSessionTest, InferenceStoresExactlyOnsetAndVelocityOfNineRowsByWholeHops)
{
    DrumModelSession session;
    ASSERT_TRUE (loadFixture (session, "drum_model_fixture.onnx"));

    // 2049 is the shortest length accepted. Columns are whole hops of 512 samples with the
    // remainder dropped: 2049 gives 4, 4096 gives 8, 44100 gives 86 and 441000 gives 861.
    for (const int n : { 2049, 4096, 44100, 441000 })
    {
        SCOPED_TRACE (n);
        const auto samples = noise (n);
        AAudioToPitch::OutputResults result;
        // Leftovers of an earlier result: "note" must disappear and the 1 by 1 "onset" must be
        // replaced, which the size of 2 and the shape checks below confirm.
        result.activations["note"] = std::make_shared<Block2d> (1, 1);
        result.activations["onset"] = std::make_shared<Block2d> (1, 1);

        ASSERT_TRUE (session.RunDrumInference (samples.data(), n, result));
        ASSERT_EQ (result.activations.size(), 2u);

        for (const auto* name : { "onset", "velocity" })
        {
            const auto& block = result.activations.at (name);
            ASSERT_NE (block, nullptr);
            EXPECT_EQ (block->rows, 9);
            EXPECT_EQ (block->cols, n / 512);
            ASSERT_EQ (block->data.size(), (size_t) (9 * (n / 512)));

            for (auto v : block->data)
                EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << v;
        }
    }

    EXPECT_TRUE (log.getLines().isEmpty());
}

// A fresh analysis spent most of its time faulting in the runtime's new memory; the environment's
// huge-page allocator must give the runtime's own arena's results and hand its memory back after
// every run, as the arena was shrunk.
TEST_F (DrumModelSessionTest, TheEnvironmentsAllocatorGivesTheArenasResultsAndItsMemoryBackAfterEveryRun)
{
    InferenceRuntime arenaRuntime, ownRuntime;
    // A table without the registration call makes the environment do without its own allocator, so
    // this runtime falls back to the arena and supplies the reference results.
    ASSERT_TRUE (bindSwapping (arenaRuntime, Api::slotRegisterAllocator, nullptr));
    ASSERT_TRUE (ownRuntime.bindApi (GetInferenceRuntime().getApi(), "test"));

    const auto samples = noise (44100 * 20);
    std::map<std::string, std::vector<float>> expected;

    {
        DrumModelSession session (arenaRuntime, DrumModelSession::expectedDrumModelDigest);
        ASSERT_TRUE (session.LoadDrumModelFromMemory (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize()));
        EXPECT_EQ (arenaRuntime.getSharedEnvironment().getAllocator(), nullptr);
        AAudioToPitch::OutputResults result;
        ASSERT_TRUE (session.RunDrumInference (samples.data(), (int32_t) samples.size(), result));

        // Copies the values out, because the session and its result end with this block, before
        // the second runtime's session is loaded.
        for (const auto& [name, block] : result.activations)
            expected[name] = block->data;
    }

    DrumModelSession session (ownRuntime, DrumModelSession::expectedDrumModelDigest);
    ASSERT_TRUE (session.LoadDrumModelFromMemory (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize()));
    auto* allocator = ownRuntime.getSharedEnvironment().getAllocator();
    ASSERT_NE (allocator, nullptr);
    // The loaded session keeps some memory of its own, so the runs are measured against this level
    // and not against zero.
    const auto afterLoad = allocator->getMappedBytes();

    // The second run starts from memory already returned once, which shows that giving it back
    // neither changes the results nor lets the level creep up.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE (run);
        AAudioToPitch::OutputResults result;
        ASSERT_TRUE (session.RunDrumInference (samples.data(), (int32_t) samples.size(), result));
        ASSERT_EQ (result.activations.size(), expected.size());

        // Exact equality, without a tolerance: where a tensor lives must not alter a single bit of
        // the output.
        for (const auto& [name, block] : result.activations)
            EXPECT_EQ (block->data, expected.at (name)) << name;

        // Without this check the next one would also hold if the runtime had never asked the
        // allocator for anything during the run.
        EXPECT_GT (allocator->getMostMappedBytes(), afterLoad) << "the run's tensors came from the allocator";
        EXPECT_EQ (allocator->getMappedBytes(), afterLoad);
    }

    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST_F (DrumModelSessionTest, SignalsOf2048SamplesOrFewerAreRefusedSilently)
{
    DrumModelSession loaded, empty;
    ASSERT_TRUE (loadFixture (loaded, "drum_model_fixture.onnx"));
    const auto samples = noise (4096);

    struct Case { const char* what; DrumModelSession& session; const float* samples; int n; };
    // 2048 samples would make four whole hops and are still refused; 2049 pass in the test of
    // whole hops. The negative count must be caught while it is still signed, before it can turn
    // into a huge size.
    const Case cases[] = {
        { "2048 samples",   loaded, samples.data(), 2048 },
        { "no samples",     loaded, samples.data(), 0 },
        { "negative count", loaded, samples.data(), -4096 },
        { "null pointer",   loaded, nullptr, 4096 },
        { "no session",     empty,  samples.data(), 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AAudioToPitch::OutputResults result;
        result.activations["onset"] = std::make_shared<Block2d> (1, 1);

        EXPECT_FALSE (c.session.RunDrumInference (c.samples, c.n, result));
        // Unlike a successful run, a refused one leaves the caller's map as it was, with its old
        // "onset" still inside.
        EXPECT_EQ (result.activations.size(), 1u);
    }

    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST_F (DrumModelSessionTest, OutputElementsLandInRowAndColumnOrderClampedToProbabilities)
{
    // The echo model returns velocity (0, r, f) = audio[512 f + r] and onset (0, r, f) = audio[512 f + 9 + r].
    DrumModelSession session;
    ASSERT_TRUE (loadFixture (session, "echo_frames.onnx"));

    constexpr int frames = 6;
    // Makes 3172 samples: six whole hops, enough to pass the 2048-sample minimum, and 100 left
    // over that must not become a seventh column.
    std::vector<float> samples (512 * frames + 100, 0.0f);
    auto onsetAt = [&] (int r, int f) -> float& { return samples[(size_t) (512 * f + 9 + r)]; };
    auto velocityAt = [&] (int r, int f) -> float& { return samples[(size_t) (512 * f + r)]; };

    for (int r = 0; r < 9; ++r)
        for (int f = 0; f < frames; ++f)
        {
            // The two patterns mirror each other, so swapped outputs or exchanged rows and columns
            // give wrong numbers. The largest values are 0.85 and 0.58, so clamping leaves the
            // pattern alone.
            onsetAt (r, f) = (float) (r * 10 + f) / 100.0f;
            velocityAt (r, f) = (float) (f * 10 + r) / 100.0f;
        }

    struct Clamp { const char* what; int row, frame; float in, out; };
    // As a float, 1.0000001 rounds to the next value above 1, the smallest overshoot there is.
    const Clamp clamps[] = {
        { "just above one",  2, 3, 1.0000001f, 1.0f },
        { "just below zero", 4, 1, -0.0001f,   0.0f },
        { "far above one",   8, 5, 250.0f,     1.0f },
        { "exactly one",     0, 0, 1.0f,       1.0f },
    };

    // Overwrites the pattern at these four places in both outputs; the plain values checked at the
    // end lie elsewhere.
    for (const auto& c : clamps)
        onsetAt (c.row, c.frame) = velocityAt (c.row, c.frame) = c.in;

    AAudioToPitch::OutputResults result;
    ASSERT_TRUE (session.RunDrumInference (samples.data(), (int32_t) samples.size(), result));
    const auto& onset = *result.activations.at ("onset");
    const auto& velocity = *result.activations.at ("velocity");
    ASSERT_EQ (onset.cols, frames);

    for (const auto& c : clamps)
    {
        SCOPED_TRACE (c.what);
        // Rows are stored one after another, so row 2, frame 3 is element 2 * 6 + 3 = 15.
        EXPECT_EQ (onset.data[(size_t) (c.row * frames + c.frame)], c.out);
        EXPECT_EQ (velocity.data[(size_t) (c.row * frames + c.frame)], c.out);
    }

    // Row 3, frame 2 was given (3 * 10 + 2) / 100 as onset and (2 * 10 + 3) / 100 as velocity, so
    // a transposed copy would swap 0.32 and 0.23.
    EXPECT_FLOAT_EQ (onset.data[3 * frames + 2], 0.32f);
    EXPECT_FLOAT_EQ (velocity.data[3 * frames + 2], 0.23f);
    EXPECT_FLOAT_EQ (onset.data[7 * frames + 4], 0.74f);
    EXPECT_FLOAT_EQ (velocity.data[1 * frames + 5], 0.51f);
}

TEST_F (DrumModelSessionTest, ANonFiniteValueFailsTheWholeRunAndTheSessionStaysUsable)
{
    DrumModelSession echo, nan;
    ASSERT_TRUE (loadFixture (echo, "echo_frames.onnx"));
    ASSERT_TRUE (loadFixture (nan, "nan_output.onnx"));

    struct Case { const char* what; DrumModelSession& session; size_t index; float value; };
    // By the echo layout, 512 * 3 + 4 is velocity row 4 in frame 3, 512 * 2 + 9 is onset row 0 in
    // frame 2, and 512 * 1 + 12 is onset row 3 in frame 1. Infinities must be noticed before
    // clamping, which would turn them into an ordinary 1 or 0. The last case feeds finite samples,
    // so checking the input would not be enough.
    const Case cases[] = {
        { "NaN in velocity",       echo, 512 * 3 + 4, std::numeric_limits<float>::quiet_NaN() },
        { "infinity in onset",     echo, 512 * 2 + 9, std::numeric_limits<float>::infinity() },
        { "minus infinity",        echo, 512 * 1 + 12, -std::numeric_limits<float>::infinity() },
        { "NaN made by the model", nan,  0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log.clear();
        std::vector<float> samples (512 * 8, 0.25f);
        samples[c.index] = c.value;

        AAudioToPitch::OutputResults result;
        EXPECT_FALSE (c.session.RunDrumInference (samples.data(), (int32_t) samples.size(), result));
        EXPECT_EQ (log.getLines(), juce::StringArray ("Drum ONNX inference returned a non-finite probability"));
        EXPECT_TRUE (c.session.hasSession());
    }

    // The same echo session has failed three times by now and must still run, without being loaded
    // again.
    std::vector<float> finite (512 * 8, 0.25f);
    AAudioToPitch::OutputResults result;
    EXPECT_TRUE (echo.RunDrumInference (finite.data(), (int32_t) finite.size(), result));
}

TEST_F (DrumModelSessionTest, AnOutputOfTheWrongShapeFailsAfterTheOnsetBlockWasStored)
{
    DrumModelSession session;
    // The model passes the schema rules at load; its velocity shape only turns out wrong once a
    // run has produced the tensor.
    ASSERT_TRUE (loadFixture (session, "short_velocity.onnx"));

    const auto samples = noise (512 * 10);
    AAudioToPitch::OutputResults result;
    EXPECT_FALSE (session.RunDrumInference (samples.data(), (int32_t) samples.size(), result));
    EXPECT_EQ (log.getLines(), juce::StringArray ("Drum ONNX inference returned an unexpected tensor shape"));
    // The outputs are stored one by one, onset first, and a failure doesn't undo what is already
    // stored. Callers have to go by the return value, not by which blocks are present.
    EXPECT_EQ (result.activations.count ("onset"), 1u);
    EXPECT_EQ (result.activations.count ("velocity"), 0u);
}

TEST_F (DrumModelSessionTest, ARuntimeErrorDuringRunIsLoggedWithTheRuntimeText)
{
    DrumModelSession session;
    ASSERT_TRUE (loadFixture (session, "reshape_fails.onnx"));

    const auto samples = noise (4096);
    AAudioToPitch::OutputResults result;
    EXPECT_FALSE (session.RunDrumInference (samples.data(), (int32_t) samples.size(), result));
    EXPECT_TRUE (isRuntimeFailure (log.getLines(), "Drum ONNX inference failed: ")) << log.getLines().joinIntoString ("\n");
    // A failed run, unlike a failed load, keeps the session.
    EXPECT_TRUE (session.hasSession());
}

//==============================================================================
TEST_F (DrumModelSessionTest, TerminateFromAnotherThreadStopsALongRunAndEveryLaterOne)
{
    DrumModelSession session;
    ASSERT_TRUE (loadFixture (session, "slow_loop.onnx"));

    // Tens of seconds uninterrupted.
    const auto samples = noise (44100 * 30);
    std::atomic<bool> started { false };
    // Starts as true, so that the false expected below can only come from the run. It needs no
    // atomic, since it is read after the join.
    bool finished = true;

    std::thread worker ([&]
    {
        AAudioToPitch::OutputResults result;
        started = true;
        finished = session.RunDrumInference (samples.data(), (int32_t) samples.size(), result);
    });

    while (! started)
        std::this_thread::yield();

    // Let Run get under way; were it not yet running, it would stop at its start all the same.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    // Called while the worker is still inside RunDrumInference, so Terminate must not wait for a
    // lock which that run holds.
    session.Terminate();
    worker.join();

    EXPECT_FALSE (finished);
    auto lines = log.getLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("Drum ONNX inference failed: ")) << lines[0];
    EXPECT_TRUE (lines[0].containsIgnoreCase ("terminate")) << lines[0];

    log.clear();
    AAudioToPitch::OutputResults result;
    // A stop is permanent for this session object: a one-second signal, started after the long run
    // has ended, is refused with the runtime's terminate text as well.
    EXPECT_FALSE (session.RunDrumInference (samples.data(), 44100, result));
    lines = log.getLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].containsIgnoreCase ("terminate")) << lines[0];
}

// Building the shipped model's session took longer than analysing a minute of audio, and every
// analysis task built its own.
TEST_F (DrumModelSessionTest, HoldersOfTheEmbeddedModelShareOneSessionAndEachStopsOnlyItsOwnRuns)
{
    InferenceRuntime runtime;
    ASSERT_TRUE (bindSwapping (runtime, Api::slotCreateSessionFromArray, reinterpret_cast<Api::Slot> (&countSessionFromArray)));
    sessionsBuilt = 0;

    const auto* embedded = EmbeddedDrumModel::getData();
    const auto size = EmbeddedDrumModel::getSize();
    const juce::String digest (DrumModelSession::expectedDrumModelDigest);
    // The third argument takes part in the sharing: twoThreads differs from the other two only
    // there, and it gets a session of its own below.
    DrumModelSession first (runtime, digest), second (runtime, digest), twoThreads (runtime, digest, 2);
    ASSERT_TRUE (first.LoadDrumModelFromMemory (embedded, size));
    ASSERT_TRUE (second.LoadDrumModelFromMemory (embedded, size));
    EXPECT_EQ (sessionsBuilt, 1);
    ASSERT_TRUE (twoThreads.LoadDrumModelFromMemory (embedded, size));
    EXPECT_EQ (sessionsBuilt, 2);

    // Other bytes may go, and their address later hold another model: never kept.
    {
        // The same content at another address. Both loads build, taking the count from 2 to 4, so
        // sharing goes by where the bytes lie and not by their digest.
        const juce::MemoryBlock copy (embedded, size);
        DrumModelSession fromCopy (runtime, digest), again (runtime, digest);
        ASSERT_TRUE (fromCopy.LoadDrumModelFromMemory (copy.getData(), copy.getSize()));
        ASSERT_TRUE (again.LoadDrumModelFromMemory (copy.getData(), copy.getSize()));
        EXPECT_EQ (sessionsBuilt, 4);
    }

    const auto samples = noise (44100 * 4);
    const auto n = (int32_t) samples.size();
    AAudioToPitch::OutputResults alone, a, b;
    // Run by itself first, as the reference for the two overlapping runs.
    ASSERT_TRUE (first.RunDrumInference (samples.data(), n, alone));

    bool ranA = false, ranB = false;
    // Both threads use one underlying session, but each goes through its own holder and writes to
    // its own result.
    std::thread runA ([&] { ranA = first.RunDrumInference (samples.data(), n, a); });
    std::thread runB ([&] { ranB = second.RunDrumInference (samples.data(), n, b); });
    runA.join();
    runB.join();
    ASSERT_TRUE (ranA && ranB);

    for (const auto* overlapping : { &a, &b })
        for (const auto* name : { "onset", "velocity" })
            EXPECT_EQ (overlapping->activations.at (name)->data, alone.activations.at (name)->data) << name;

    // The stop must act on the holder's runs and not on the shared session, or the second holder's
    // run below would fail too.
    first.Terminate();
    AAudioToPitch::OutputResults afterStop;
    EXPECT_FALSE (first.RunDrumInference (samples.data(), n, afterStop));
    EXPECT_TRUE (second.RunDrumInference (samples.data(), n, afterStop));
    log.clear();
}

TEST_F (DrumModelSessionTest, LoadingAndRunningLeaveNoTelemetryBehind)
{
    const auto home = zantic::test::TestHome::get();
    // The name carries this process's id, so a file left by another process can't be mistaken for
    // ours.
    const auto markerLog = zantic::platform::getTempFolder().getChildFile ("mat-debug-" + juce::String (::getpid()) + ".log");

    DrumModelSession session;
    ASSERT_TRUE (session.LoadDrumModelFromMemory (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize()));
    const auto samples = noise (44100);
    AAudioToPitch::OutputResults result;
    ASSERT_TRUE (session.RunDrumInference (samples.data(), (int32_t) samples.size(), result));

    EXPECT_FALSE (home.getChildFile (".cache").exists());
    EXPECT_FALSE (markerLog.exists());
    // The temp folder in use may be another one, so the usual place is checked as well.
    EXPECT_FALSE (juce::File ("/tmp").getChildFile (markerLog.getFileName()).exists());
}

//==============================================================================
TEST (DrumModelSession, WithoutTheRuntimeLibraryEveryCallFailsQuietlyAfterOneLine)
{
    const zantic::test::ScopedTempFolder emptyFolder;
    // Captures from before the failed bind, so the single line expected at the end covers the
    // bind, both loads and the run together.
    const zantic::test::ScopedLogCapture log;

    InferenceRuntime absent;
    EXPECT_FALSE (absent.bindLibrary (emptyFolder.folder.getChildFile (InferenceRuntime::libraryFileName)));

    DrumModelSession session (absent, DrumModelSession::expectedDrumModelDigest);
    EXPECT_FALSE (session.LoadDrumModelFromMemory (EmbeddedDrumModel::getData(), EmbeddedDrumModel::getSize()));
    EXPECT_FALSE (session.LoadDrumModelFromFile (juce::File (ZANTIC_SOURCE_DIR).getChildFile ("resources/embedded/drum_model.onnx").getFullPathName()));
    // Has to be harmless with no session loaded; it adds no line either.
    session.Terminate();

    const auto samples = noise (44100);
    AAudioToPitch::OutputResults result;
    EXPECT_FALSE (session.RunDrumInference (samples.data(), (int32_t) samples.size(), result));
    // The failed run must not leave empty blocks that a caller could take for an analysis without
    // hits.
    EXPECT_TRUE (result.activations.empty());

    const auto lines = log.getLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("Drum analysis disabled: ")) << lines[0];
}
