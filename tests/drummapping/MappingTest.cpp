/*
 * Pins the rules for a drum mapping record: its default values, the order in which validation
 * reports failures, the shape of new user ids, and the checks on a whole list of user presets.
 * ValidateMapping judges a single record, and CheckUserMappings judges the list, passing on the
 * same texts for a bad record inside it. Success shows as an empty error message, so the tables
 * compare text alone. The comparison is exact: rewording a message means changing the tables too.
 */
#include "drummapping/BuiltInMappings.h"
#include "drummapping/MappingStore.h"

#include <gtest/gtest.h>

using DrumMidi::Mapping;

TEST (Mapping, DefaultRecordHoldsGeneralMidiNotesAndRevisionOne)
{
    const Mapping m;
    EXPECT_TRUE (m.id.empty());
    EXPECT_TRUE (m.name.empty());
    EXPECT_EQ (m.notes, (std::array<int32_t, 9> { 36, 38, 42, 46, 43, 47, 50, 49, 51 }));
    EXPECT_FALSE (m.builtIn);
    EXPECT_EQ (m.revision, 1);
    EXPECT_TRUE (m.sourcePresetId.empty());
    EXPECT_TRUE (m.description.empty());
}

TEST (Mapping, ValidationRefusesWhatARecordMayNotHoldFirstFailureFirst)
{
    struct Case { const char* what; const char* name; int revision; int badNoteIndex; int badNote; const char* expected; };
    const Case cases[] = {
        { "a plain record",                  "Kit",    1, -1,   0, "" },
        { "surrounding spaces pass",         "  Kit ", 1, -1,   0, "" },
        { "notes 0 and 127 pass",            "Kit",    1,  0,   0, "" },
        { "note 127 passes",                 "Kit",    1,  8, 127, "" },
        { "empty name",                      "",       1, -1,   0, "A mapping name is required." },
        { "name of spaces only",             "   \t",  1, -1,   0, "A mapping name is required." },
        { "revision 0",                      "Kit",    0, -1,   0, "Mapping revision must be positive." },
        { "note 128",                        "Kit",    1,  3, 128, "MIDI notes must be integers from 0 to 127." },
        { "note -1",                         "Kit",    1,  8,  -1, "MIDI notes must be integers from 0 to 127." },
        { "empty name wins over a bad note", "",       1,  2, 200, "A mapping name is required." },
        { "revision wins over a bad note",   "Kit",   -5,  2, 200, "Mapping revision must be positive." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Mapping m;
        m.name = c.name;
        m.revision = c.revision;

        // Index -1 keeps the valid default notes, so badNote is then ignored and the case tests
        // the name or the revision alone.
        if (c.badNoteIndex >= 0)
            m.notes[(size_t) c.badNoteIndex] = c.badNote;

        EXPECT_EQ (DrumMidi::ValidateMapping (m).getErrorMessage().toStdString(), c.expected);
    }
}

TEST (Mapping, NewUserIdsAreVersionFourUuidsWithoutDashes)
{
    const auto a = DrumMidi::MakeUserMappingId();
    const auto b = DrumMidi::MakeUserMappingId();

    // The prefix has 5 characters, and 16 bytes at two hex digits each give 32 more. This must
    // hold before the fixed indexes below are read.
    ASSERT_EQ (a.size(), 5u + 32u);
    EXPECT_EQ (a.substr (0, 5), "user.");
    EXPECT_NE (a, b);

    const auto hex = juce::String (a.substr (5));
    EXPECT_TRUE (hex.containsOnly ("0123456789abcdef"));
    // With two digits per byte, byte 6 begins at index 12 and byte 8 at index 16. A version 4 UUID
    // has a 4 in the first place and the top bits 10 in the second, which leaves 8, 9, a or b.
    EXPECT_EQ (hex[12], '4') << "version nibble of byte 6";
    EXPECT_TRUE (juce::String ("89ab").containsChar (hex[16])) << "variant bits of byte 8";
}

//==============================================================================
TEST (CheckUserMappings, RefusesBadIdsAndDuplicatesStoppingAtTheFirstFailure)
{
    using mappings = std::vector<Mapping>;
    auto user = [] (std::string id, std::string name = "Kit", bool builtIn = false)
    {
        Mapping m;
        m.id = std::move (id);
        m.name = std::move (name);
        m.builtIn = builtIn;
        return m;
    };
    // This entry shares its id with the one that follows it in the last case. That list has two
    // faults, and the note error must win because it belongs to the earlier entry.
    auto badNote = user ("user.a", "Bad");
    badNote.notes[4] = 128;

    const char* idRule = "User mappings must have a nonempty user. ID and cannot replace built-ins.";

    struct Case { const char* what; mappings list; std::string expected; };
    const Case cases[] = {
        { "empty list",                     {}, "" },
        { "two distinct users",             { user ("user.a"), user ("user.b") }, "" },
        { "prefix alone",                   { user ("user.") }, idRule },
        { "capital U",                      { user ("User.a") }, idRule },
        { "built-in flag on a user entry",  { user ("user.a", "Kit", true) }, idRule },
        { "a built-in id",                  { user ("builtin.bfd3") }, idRule },
        { "duplicate reported for the second", { user ("user.a", "One"), user ("user.a", "Two") }, "Duplicate mapping ID: user.a" },
        { "record check runs first",        { user ("user.a", " ") }, "A mapping name is required." },
        { "bad note before later duplicate", { badNote, user ("user.a") }, "MIDI notes must be integers from 0 to 127." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DrumMidi::MappingStore::State state;
        state.presets = c.list;
        EXPECT_EQ (DrumMidi::CheckUserMappings (state).getErrorMessage().toStdString(), c.expected);
    }
}
