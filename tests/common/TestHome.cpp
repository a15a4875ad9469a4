/*
 * Gives the test process a throwaway home folder, kept in one function-local static that install
 * sets and get and remove read, and gives single tests scoped folders that vanish with their
 * object.
 */
#include "common/TestHome.h"

#include <cstdlib>
#include <unistd.h>

namespace zantic::test
{
namespace
{
    juce::File& homeFolder()
    {
        static juce::File folder;
        return folder;
    }
}

void TestHome::install()
{
    // The process id keeps test processes that ctest runs in parallel out of each other's folders.
    auto base = juce::File ("/tmp").getNonexistentChildFile ("zantic-test-home-" + juce::String (getpid()), "", false);
    base.createDirectory();
    homeFolder() = base;
    setenv ("HOME", base.getFullPathName().toRawUTF8(), 1);
    // A set XDG path takes precedence over HOME and would lead past the temporary folder.
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_CACHE_HOME");
    unsetenv ("XDG_DATA_HOME");
}

void TestHome::remove()
{
    // The prefix check keeps the recursive delete off any path install did not name, an unset one
    // included.
    if (homeFolder().isDirectory() && homeFolder().getFileName().startsWith ("zantic-test-home"))
        homeFolder().deleteRecursively();
}

juce::File TestHome::get() { return homeFolder(); }

ScopedTempFolder::ScopedTempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zantic-test-" + juce::String (getpid()), "", false))
{
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder() { folder.deleteRecursively(); }
} // namespace zantic::test
