/*
 * Checks the text rules behind PitchModel's keys: a result key is a track, a bar and a region,
 * optionally followed by a colon and a layer kind. Table rows are fed to the splitting and lookup
 * functions, and SCOPED_TRACE names the row that failed. Result lookup is exact about case, while
 * tracks, algorithms and instrument profiles match in any case. The last test turns to the
 * clipboard, which must own its notes.
 */
#include "model/PitchModel.h"

#include "PitchModelFixture.h"

using zantic::test::PitchModelTest;

// A suffix counts as a layer only if it is a known kind; otherwise the colon stays in the region,
// so "drums|region:xyz" has two parts. Empty pieces are kept: "drums|" gives two parts and ""
// gives one.
TEST_F (PitchModelTest, SplitsResultAndLayerKeys)
{
    struct Case { const char* key; std::vector<const char*> parts; };
    const Case cases[] = {
        { "drums",                      { "drums" } },
        { "drums|clip.wav",             { "drums", "clip.wav" } },
        { "drums|src~1.50:midi",        { "drums", "src~1.50", "midi" } },
        { "drums|src~1.50:pitch",       { "drums", "src~1.50", "pitch" } },
        { "drums|src~1.50:spec",        { "drums", "src~1.50", "spec" } },
        { "drums|src~1.50:onset",       { "drums", "src~1.50", "onset" } },
        { "drums|region:xyz",           { "drums", "region:xyz" } },
        { "drums|region:MIDI",          { "drums", "region:MIDI" } },      // kind names are case-sensitive
        { "drums|a:b:spec",             { "drums", "a:b", "spec" } },      // cut at the last ":"
        { "drums|a|b:midi",             { "drums", "a|b", "midi" } },      // only the first "|" splits
        { "drums|",                     { "drums", "" } },
        { "|region",                    { "", "region" } },
        { "",                           { "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto parts = PitchModel::SplitResultKey (c.key);
        // Asserted because the loop indexes parts up to the expected count, which would run past a
        // shorter result.
        ASSERT_EQ ((size_t) parts.size(), c.parts.size());

        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ (parts[(int) i], juce::String (c.parts[i]));
    }
}

// SplitTrackKey is stricter than SplitResultKey: without a bar, or with nothing on one side of it,
// both outputs come back empty. "drums|" therefore yields no track here, though SplitResultKey
// still reports "drums".
TEST_F (PitchModelTest, SplitsTrackKeysAndMakesNamesUsableAsTrackKeys)
{
    struct Case { const char* key; const char* track; const char* region; };
    const Case cases[] = {
        { "drums|clip",     "drums", "clip" },
        { "drums|a|b",      "drums", "a|b" },
        { "|clip",          "",      "" },
        { "drums|",         "",      "" },
        { "drums",          "",      "" },
        { "",               "",      "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // Filled beforehand so that a rejected key has to clear both outputs; leaving them
        // untouched would fail.
        juce::String track ("stale"), region ("stale");
        SplitTrackKey (c.key, track, region);
        EXPECT_EQ (track, juce::String (c.track));
        EXPECT_EQ (region, juce::String (c.region));
    }

    // A bar inside a name would move the first cut, so bars are dropped without a substitute.
    EXPECT_EQ (RemoveBarsFromKey ("a|b||c"), "abc");
    EXPECT_EQ (RemoveBarsFromName ("|a|b|"), "ab");
    EXPECT_EQ (RemoveBarsFromName ("plain"), "plain");
}

// The whole name has to match, so "drum" is not the drums algorithm and gets the general
// sensitivity of 0.6. The juce::String and std::string overloads must agree.
TEST_F (PitchModelTest, NamesAndProfilesMatchIgnoringCase)
{
    struct Case { const char* name; bool drums; float sensitivity; };
    const Case cases[] = {
        { "drums", true, 0.5f }, { "DRUMS", true, 0.5f }, { "Drums", true, 0.5f },
        { "guitar dist", false, 0.3f }, { "GUITAR DIST", false, 0.3f },
        { "general", false, 0.6f }, { "", false, 0.6f }, { "drum", false, 0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (IsDrumsAlgorithm (juce::String (c.name)), c.drums);
        EXPECT_EQ (IsDrumsAlgorithm (std::string (c.name)), c.drums);
        EXPECT_FLOAT_EQ (GetDefaultSensitivity (juce::String (c.name)), c.sensitivity);
        EXPECT_FLOAT_EQ (GetDefaultSensitivity (std::string (c.name)), c.sensitivity);
    }

    struct Profile { const char* name; const char* model; float sensitivity; };
    const Profile profiles[] = {
        { "general", "general", 0.6f }, { "GeNeRaL", "general", 0.6f },
        { "Grand Piano", "ac piano", 0.65f }, { "guitar DIST", "guitar dist", 0.3f },
        { "unknown", "general", 0.6f },   // falls back to "general"
    };

    for (const auto& p : profiles)
    {
        SCOPED_TRACE (p.name);
        const auto* settings = model.GetInstrumentSettings (p.name);
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->model, p.model);
        EXPECT_FLOAT_EQ (settings->sensitivity, p.sensitivity);
        EXPECT_EQ (settings->lowestNote, 21);
        EXPECT_EQ (settings->highestNote, 127);
    }

    // The fallback to "general" belongs to GetInstrumentSettings; Find on the map itself reports
    // an unknown name as null.
    EXPECT_EQ (model.GetInstruments().Find ("unknown"), nullptr);
    EXPECT_EQ (model.GetInstruments().size(), 3u);

    model.SetAlgorithmName ("guitar dist");
    EXPECT_EQ (model.GetAlgorithmName(), "drums");
}

TEST_F (PitchModelTest, InstrumentMapSetOverwritesInAnyCaseAndAddsLowerCase)
{
    InstrumentMap map;
    InstrumentSettings s;
    s.sensitivity = 0.1f;
    map.Set ("Snare Kit", s);
    ASSERT_EQ (map.count ("snare kit"), 1u);

    s.sensitivity = 0.2f;
    map.Set ("SNARE KIT", s);
    EXPECT_EQ (map.size(), 1u);
    EXPECT_FLOAT_EQ (map.Find ("snare KIT")->sensitivity, 0.2f);
}

// FindGroup compares only what stands before the first bar, as a whole name, and returns the
// position in order of adding. "KIT|region" finds group 0, while "Kit2" and the empty track of
// "|Kit" give -1.
TEST_F (PitchModelTest, FindsGroupsByTheTrackPartOfAnyKey)
{
    model.AddGroup ("Kit", "Kit", juce::Colours::red);
    model.AddGroup ("Loop", "Loop", juce::Colours::red);

    struct Case { const char* key; int index; };
    const Case cases[] = {
        { "Kit", 0 }, { "kit", 0 }, { "KIT|region", 0 }, { "kit|region:midi", 0 },
        { "loop|x", 1 }, { "Kit2", -1 }, { "", -1 }, { "|Kit", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (model.FindGroup (c.key), c.index);
    }
}

// Unlike FindGroup, the result lookup needs the exact track spelling and a region. A known layer
// suffix is ignored, so "kit|src~1:spec" leads to the results of "kit|src~1", but an unknown
// suffix finds nothing.
TEST_F (PitchModelTest, ResultsAreFoundByResultAndLayerKeysOnly)
{
    addTrackWithRegions ("kit", { "src~1" });
    auto results = drumResults ({ { 0, 1, 1.0f } });
    model.SetResults ({ "src~1", "kit", 1, 0 }, results, PitchModel::restoredResults);

    struct Case { const char* key; bool found; };
    const Case cases[] = {
        { "kit|src~1", true }, { "kit|src~1:midi", true }, { "kit|src~1:spec", true },
        { "kit|src~1:xyz", false }, { "KIT|src~1", false },   // registry keys are exact
        { "kit", false }, { "kit|src~2", false }, { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // Compares pointers, so a hit means the very object that was stored, not one with equal
        // notes.
        EXPECT_EQ (model.GetResults (c.key) == results, c.found);
    }
}

TEST_F (PitchModelTest, ClipboardHoldsIndependentCopies)
{
    NoteEvent a, b;
    a.note = 36; a.startTime = 1.0f; a.points = { 1, 2, 3 };
    b.note = 38; b.startTime = 0.5f;

    // The null pointer is skipped: three entries go in and two notes are held.
    model.SetClipboard ({ &a, nullptr, &b });
    ASSERT_EQ (model.GetClipboard().size(), 2u);
    EXPECT_EQ (model.GetClipboard()[0], a);   // given order, points included
    EXPECT_EQ (model.GetClipboard()[1], b);

    // Changing the source note afterwards, including its points, must not reach the stored copy.
    a.note = 99;
    a.points.clear();
    EXPECT_EQ (model.GetClipboard()[0].note, 36);
    EXPECT_EQ (model.GetClipboard()[0].points.size(), 3u);

    model.SetClipboard ({});
    EXPECT_TRUE (model.GetClipboard().empty());

    model.SetClipboard ({ &b });
    model.ClearClipboard();
    EXPECT_TRUE (model.GetClipboard().empty());
}
