#include "platform/Platform.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    // JUCE's own answer trusts argv[0], so ask the kernel.
    juce::File testExecutable()   { return juce::File ("/proc/self/exe").getLinkedTarget(); }
}

TEST (Platform, ModuleFolderIsTheFolderOfTheBinaryHoldingTheCode)
{
    // The tests link our code statically, so the module is the test executable itself.
    EXPECT_EQ (zantic::platform::getModuleFolder(), testExecutable().getParentDirectory());
}

TEST (Platform, ModuleFolderIsNotTheCurrentFolderWhenRunByNameThroughPath)
{
    // Run by name, argv[0] is a bare name, and the module folder came out as the current folder:
    // the runtime library would then be loaded from wherever the tool was started.
    const zantic::test::ScopedTempFolder elsewhere;
    const auto exe = testExecutable();
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray {
        "/bin/sh", "-c", "cd \"$0\" && PATH=\"$1:$PATH\" exec \"$2\" --gtest_filter=Platform.ModuleFolderIsTheFolderOfTheBinaryHoldingTheCode",
        elsewhere.folder.getFullPathName(), exe.getParentDirectory().getFullPathName(), exe.getFileName() }));

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
}

TEST (Platform, PerUserFoldersLiveUnderHome)
{
    const auto home = zantic::test::TestHome::get();
    ASSERT_TRUE (home.isDirectory());
    EXPECT_EQ (zantic::platform::getZanticDataFolder(), home.getChildFile (".config/Harlune/ZanticDrums"));
    EXPECT_EQ (zantic::platform::getDrumMappingsFolder(), home.getChildFile (".config/Harlune/DrumMidiMappings"));
    EXPECT_TRUE (zantic::platform::getUserMusicFolder().isAChildOf (home) || zantic::platform::getUserMusicFolder() == home);
}

TEST (Platform, ProcessAndMachineFacts)
{
    EXPECT_EQ (zantic::platform::getProcessId(), (int) getpid());
    EXPECT_TRUE (zantic::platform::getExecutableName().startsWith ("tests_platform"));
    EXPECT_GT (zantic::platform::getTotalMemoryMegabytes(), 0);
    EXPECT_FALSE (zantic::platform::getCpuVendor().isEmpty());
    EXPECT_FALSE (zantic::platform::getCpuBrand().isEmpty());

    setenv ("ZANTIC_PLATFORM_TEST", "1", 1);
    EXPECT_EQ (zantic::platform::getEnvironmentVariable ("ZANTIC_PLATFORM_TEST"), "1");
    unsetenv ("ZANTIC_PLATFORM_TEST");
    EXPECT_EQ (zantic::platform::getEnvironmentVariable ("ZANTIC_PLATFORM_TEST"), "");
}

TEST (Platform, FileNamePartAcceptsBothSeparators)
{
    struct Case { const char* path; const char* name; };
    const Case cases[] = {
        { "C:\\Users\\me\\take 1.wav", "take 1.wav" },
        { "/home/me/take 2.wav", "take 2.wav" },
        { "mixed/dir\\take 3.wav", "take 3.wav" },
        { "plain.wav", "plain.wav" },
        { "folder/", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (zantic::platform::fileNamePart (c.path), juce::String (c.name));
    }
}
