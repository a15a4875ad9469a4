/*
 * Checks the built-in drum mapping table against a second copy written out by hand, so a changed
 * note, text or position fails here. It also checks that threads asking for the table together all
 * get the same object.
 */
#include "drummapping/BuiltInMappings.h"

#include <gtest/gtest.h>

#include <thread>

using DrumMidi::BuiltInMappings;

TEST (BuiltInMappings, MatchTheTableNoteForNoteInOrder)
{
    // The nine notes run from kick to ride, one per drum class, so swapping two of them is as much
    // an error as a wrong number.
    struct Row { const char* id; const char* name; std::array<int32_t, 9> notes; const char* description; };
    const Row rows[] = {
        { "builtin.general-midi", "General MIDI", { 36, 38, 42, 46, 43, 47, 50, 49, 51 }, "Original nine-class GM mapping." },
        { "builtin.bfd3", "BFD3", { 24, 26, 30, 34, 31, 35, 38, 72, 60 },
          "BFD3: closed/open hi-hat tip, Floor/Mid/High Tom hits, Crash 1 hit and Ride 1 bow." },
        { "builtin.superior-drummer-3", "Superior Drummer 3", { 36, 38, 42, 46, 43, 47, 48, 49, 51 },
          "Toontrack standard mapping: Floor Tom 1, Rack Toms 2/1, Cymbal 2 crash and ride bow tip. Library-specific or e-drum remaps may differ." },
        { "builtin.addictive-drums-2", "Addictive Drums 2", { 36, 38, 49, 57, 65, 69, 71, 77, 60 },
          "AD2 Standard keymap, sticks: closed hi-hat 1 tip, open D, Tom 4/2/1 open hits, Cymbal 1 hit and Ride 1 tip. Not the GM input preset." },
        { "builtin.ezdrummer-3", "EZdrummer 3", { 36, 38, 42, 46, 43, 47, 48, 49, 51 },
          "EZdrummer 3 standard mapping: closed tip/open edge 2 hi-hat, Floor Tom 1, Rack Toms 2/1, Crash 2 and ride bow tip. Custom input maps may differ." },
        { "builtin.abbey-road-50s-80s", "Abbey Road 50s\xE2\x80\x93" "80s", { 36, 38, 42, 78, 41, 45, 47, 55, 51 },
          "Native Instruments Abbey Road Drum VSTi 50s, 60s, 70s and 80s; closed hi-hat, primary crash and ride bow." },
        { "builtin.ssd55", "SSD5.5", { 36, 38, 42, 71, 41, 47, 48, 55, 51 },
          "Qualified acoustic kits; electronic templates without all nine classes are excluded." },
        { "builtin.modo-drum", "MODO DRUM", { 36, 38, 42, 46, 43, 47, 50, 49, 51 }, "" },
    };

    const auto& table = BuiltInMappings();
    // An assertion, because the loop below indexes rows with the table's own length; a longer
    // table would read past the end.
    ASSERT_EQ (table.size(), std::size (rows));

    for (size_t i = 0; i < table.size(); ++i)
    {
        // Names the mapping in each failure, as the loop index alone would not.
        SCOPED_TRACE (rows[i].id);
        EXPECT_EQ (table[i].id, rows[i].id);
        EXPECT_EQ (table[i].name, rows[i].name);
        EXPECT_EQ (table[i].notes, rows[i].notes);
        EXPECT_EQ (table[i].description, rows[i].description);
        EXPECT_TRUE (table[i].builtIn);
        EXPECT_EQ (table[i].revision, 1);
        EXPECT_TRUE (table[i].sourcePresetId.empty());
        EXPECT_TRUE (DrumMidi::ValidateMapping (table[i]).wasOk());
    }

    // The en dash takes three bytes in UTF-8 where a hyphen takes one, hence the 2.
    EXPECT_EQ (table[5].name.size(), std::string ("Abbey Road 50s-80s").size() + 2) << "the dash is an en dash";
    // Compares addresses: the General MIDI accessor must hand out the first table entry itself,
    // not an equal copy.
    EXPECT_EQ (&DrumMidi::GeneralMidiMapping(), &table.front());
}

TEST (BuiltInMappings, IsBuiltOnceWhenManyThreadsAskAtOnce)
{
    // Sized before the threads start, so each one writes its own slot and no lock is needed.
    std::vector<const std::vector<DrumMidi::Mapping>*> seen (8, nullptr);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &BuiltInMappings(); });

    // Every slot is written once the joins are done; only then may they be read.
    for (auto& t : threads)
        t.join();

    for (auto* table : seen)
    {
        EXPECT_EQ (table, seen.front());
        EXPECT_EQ (table->front().id, "builtin.general-midi");
    }
}
