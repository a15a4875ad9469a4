#include "analysis/CaptureClipFile.h"

#include <gtest/gtest.h>

TEST (CaptureClipFile, StoredNamesNeverLeaveTheCaptureFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("captures");

    struct Case { const char* name; const char* expected; };
    const Case cases[] = {
        { "Zantic_take1.wav",              "Zantic_take1.wav" },
        { "../../etc/passwd",              "passwd" },
        { "..\\..\\Windows\\win.ini",      "win.ini" },
        { "/abs/path/take2.wav",           "take2.wav" },
        { "C:\\Captures\\take3.wav",       "take3.wav" },
        { "mixed/..\\take4.wav",           "take4.wav" },
        // A leading "~" would make the name a home folder rather than a child of the capture folder.
        { "~",                             "~" },
        { "~root",                         "~root" },
        { "~no-such-user.wav",             "~no-such-user.wav" },
        { "..",                            nullptr },
        { "sub/..",                        nullptr },
        { "sub\\.",                        nullptr },
        { "folder/",                       nullptr },
        { "",                              nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = CaptureClipFile::resolve (folder, c.name);

        if (c.expected == nullptr)
        {
            EXPECT_EQ (file, juce::File());
        }
        else
        {
            EXPECT_EQ (file.getParentDirectory(), folder);
            EXPECT_EQ (file.getFileName(), juce::String (c.expected));
        }
    }

    EXPECT_EQ (CaptureClipFile::resolve (juce::File(), "take.wav"), juce::File());
}
