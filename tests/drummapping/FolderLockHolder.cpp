#include "FolderLockHolder.h"

#include "common/TestHome.h"
#include "drummapping/MappingStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace mappingtest
{
namespace
{
    constexpr const char* folderVariable = "ZANTIC_TEST_HOLD_MAPPING_LOCK";
    constexpr const char* releaseVariable = "ZANTIC_TEST_RELEASE_MAPPING_LOCK";
    constexpr const char* heldToken = "ZANTIC-MAPPING-LOCK-HELD";

    /** The child's side: runs before any test when the variable is set, and never returns. */
    struct LockHoldingEnvironment  : ::testing::Environment
    {
        void SetUp() override
        {
            const char* folder = std::getenv (folderVariable);

            if (folder == nullptr)
                return;

            juce::InterProcessLock lock (DrumMidi::MappingStore::LockNameFor (juce::File (juce::CharPointer_UTF8 (folder))));
            const bool locked = lock.enter (10000);

            std::printf ("\n%s\n", locked ? heldToken : "ZANTIC-MAPPING-LOCK-FAILED");
            std::fflush (stdout);

            // Until the parent asks; give up on our own if the parent went away.
            const juce::File release (juce::CharPointer_UTF8 (std::getenv (releaseVariable)));
            const auto parent = ::getppid();

            for (int i = 0; locked && i < 2400 && ::getppid() == parent && ! release.exists(); ++i)
                juce::Thread::sleep (20);

            lock.exit();

            zantic::test::TestHome::remove();
            std::_Exit (0);
        }
    };

    [[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment (new LockHoldingEnvironment);
} // namespace

FolderLockHolder::FolderLockHolder (const juce::File& mappingFolder)
    : releaseFile (juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zantic-lock-release-" + juce::Uuid().toString()))   // tests run in parallel
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    ::setenv (folderVariable, mappingFolder.getFullPathName().toRawUTF8(), 1);
    ::setenv (releaseVariable, releaseFile.getFullPathName().toRawUTF8(), 1);
    // The running test's own name matches in every executable that links this holder, and
    // the environment runs only when some test matches.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::String filter = test != nullptr ? juce::String (test->test_suite_name()) + "." + test->name() : juce::String ("*");
    const bool started = child.start (juce::StringArray { self.getFullPathName(), "--gtest_filter=" + filter },
                                      juce::ChildProcess::wantStdOut);
    ::unsetenv (folderVariable);
    ::unsetenv (releaseVariable);

    if (! started)
        return;

    // One byte at a time: the pipe is read through stdio, which would wait for a full buffer.
    juce::String output;

    while (! output.contains (heldToken))
    {
        char c = 0;

        if (child.readProcessOutput (&c, 1) != 1)
            return;

        output += c;
    }

    holding = true;
}

FolderLockHolder::~FolderLockHolder()
{
    releaseFile.create();

    if (! child.waitForProcessToFinish (5000))
        child.kill();

    releaseFile.deleteFile();
}
} // namespace mappingtest
