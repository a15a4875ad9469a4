/*
 * Gives a test a mapping store on a temporary folder, with helpers to write raw files, save drafts
 * and read mappings back. The store is null until open() runs, so save() and published() need that
 * call first.
 */
#pragma once

#include "MappingTestSupport.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

/** A store over a mapping folder inside a temporary folder. */
struct MappingStoreTest  : ::testing::Test
{
    /* Declared first because folder is initialised from it; store, declared last, is destroyed
       before both. */
    zantic::test::ScopedTempFolder temp;
    juce::File folder = temp.folder.getChildFile ("DrumMidiMappings");
    std::unique_ptr<DrumMidi::MappingStore> store;

    juce::File file (const juce::String& name) const { return juce::File (folder.getFullPathName() + "/" + name); }
    void put (const juce::String& name, const std::string& bytes) const { mappingtest::writeRaw (file (name), bytes); }

    DrumMidi::MappingStore& open()
    {
        store = std::make_unique<DrumMidi::MappingStore> (folder);
        return *store;
    }

    /** Saves a draft the way the editor does; the id output is returned beside the result. */
    std::pair<juce::Result, std::string> save (DrumMidi::Mapping draft, bool asNew = false,
                                               const DrumMidi::MappingStore::SaveConflict* confirmed = nullptr,
                                               const DrumMidi::Mapping* source = nullptr)
    {
        /* A sentinel: if SaveUserPreset leaves the output alone, the caller gets "unchanged" back,
           distinct from an empty id. */
        std::string id = "unchanged";
        auto result = store->SaveUserPreset (std::move (draft), id, source, confirmed, asNew);
        return { result, id };
    }

    DrumMidi::Mapping published (const std::string& id) const
    {
        const auto m = store->FindMapping (id);
        return m.has_value() ? *m : DrumMidi::Mapping();
    }
};
