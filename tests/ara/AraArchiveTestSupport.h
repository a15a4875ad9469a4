#pragma once

#include "core/StoredAnalysisResults.h"
#include "ara/ZanticDocumentController.h"
#include "support/ara/SimulatedAraHost.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace zantic::test
{
/** Drum results with the given hits (note, start second), as the analysis stores them for a
    region: they match the track's default settings, so the note model keeps them. */
inline PitchModel::ResultsPtr drumResults (const std::vector<std::pair<int, float>>& hits, double songStart = 0.0, double length = 4.0,
                                          double sourceStart = 0.0)
{
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->isDrums = true;
    results->notes = std::make_shared<NoteEventList>();
    results->hiddenNotes = std::make_shared<NoteEventList>();
    results->sensitivity = 0.5f;
    results->thresholds = PitchModel::getDefaultDrumThresholds();
    results->thresholdsSet = true;
    results->songStart = songStart;
    results->songEnd = songStart + length;
    results->sourceStart = sourceStart;
    results->sourceEnd = sourceStart + length;
    results->duration = length;

    for (const auto& [note, start] : hits)
    {
        auto event = std::make_unique<NoteEvent>();
        event->note = note;
        event->startTime = start;
        event->endTime = start + 0.1f;
        event->velocity = 0.75f;
        event->onsetProbability = 0.9f;
        results->notes->Insert (std::move (event));
    }

    return results;
}

/** "36@0.50 38@1.00": the visible notes of results, "none" for null. */
inline std::string notesText (const PitchModel::ResultsPtr& results)
{
    if (results == nullptr || results->notes == nullptr)
        return "none";

    std::string text;

    for (const auto& n : results->notes->notes)
        text += (text.empty() ? "" : " ") + std::to_string (n->note) + "@" + juce::String (n->startTime, 2).toStdString();

    return text.empty() ? "empty" : text;
}

/** Writes archives by hand, in the layout of any stored version. */
struct ArchiveWriter
{
    struct Region
    {
        std::string name, clipKey, trackName, reference;
        PitchModel::ResultsPtr results;
        bool breakBlock = false;   // a results block whose note count runs past the archive
    };

    struct Modification
    {
        std::string id, sourceId;
        std::vector<Region> regions;
    };

    int version = 8;
    std::optional<std::string> treeXml;   // written where the version has a tree
    std::vector<Modification> modifications;

    ara::testing::SimulatedArchive write() const
    {
        juce::MemoryOutputStream out;
        out.writeInt (version);

        if (treeXml.has_value() && (version == 3 || version == 4))
            writeText (out, *treeXml);
        else if (treeXml.has_value() && version >= 5)
            out.writeInt (1), writeText (out, *treeXml);

        out.writeInt64 ((juce::int64) modifications.size());

        for (const auto& m : modifications)
        {
            writeText (out, m.id);

            if (version >= 4)
                writeText (out, m.sourceId);

            out.writeInt ((int) m.regions.size());

            for (const auto& r : m.regions)
            {
                writeText (out, r.name);
                writeText (out, r.clipKey);
                writeText (out, r.trackName);

                if (version >= 8)
                    writeText (out, r.reference);

                writeBlock (out, r);
            }
        }

        ara::testing::SimulatedArchive archive;
        archive.documentArchiveID = ZanticDocumentController::documentArchiveID;
        archive.bytes.assign ((const uint8_t*) out.getData(), (const uint8_t*) out.getData() + out.getDataSize());
        return archive;
    }

    /** The bytes as they stand and a zero byte: damaged text is written as damaged as it is. */
    static void writeText (juce::MemoryOutputStream& out, const std::string& text)
    {
        out.write (text.c_str(), text.size() + 1);
    }

    void writeBlock (juce::MemoryOutputStream& out, const Region& r) const
    {
        if (r.breakBlock)
        {
            out.writeInt (0);                  // no activations
            out.writeInt64 (1000000);          // far more notes than follow
            return;
        }

        juce::MemoryOutputStream block;
        EXPECT_TRUE (writeNoteResults (block, r.results));

        // Without activations, the older layouts differ only in the drum flag and duration at the end.
        const auto size = block.getDataSize() - (version < 6 ? 9u : 0u);
        out.write (block.getData(), size);
    }
};

/** Reads the version-8 layout back into its fields, for checks on what a store wrote. */
struct StoredArchive
{
    struct Region { std::string name, clipKey, trackName, reference; PitchModel::ResultsPtr results; };
    struct Modification { std::string id, sourceId; std::vector<Region> regions; };

    int version = 0, documentFlag = 0;
    std::string treeXml;
    std::vector<Modification> modifications;
    bool whole = false;

    static StoredArchive read (const ara::testing::SimulatedArchive& archive, bool withDocument)
    {
        StoredArchive stored;
        juce::MemoryInputStream in (archive.bytes.data(), archive.bytes.size(), false);
        stored.version = in.readInt();

        if (withDocument)
        {
            stored.documentFlag = in.readInt();
            stored.treeXml = in.readString().toStdString();
        }

        const auto count = in.readInt64();

        for (juce::int64 i = 0; i < count && ! in.isExhausted(); ++i)
        {
            Modification m;
            m.id = in.readString().toStdString();
            m.sourceId = in.readString().toStdString();

            for (int j = 0, k = in.readInt(); j < k; ++j)
            {
                Region r;
                r.name = in.readString().toStdString();
                r.clipKey = in.readString().toStdString();
                r.trackName = in.readString().toStdString();
                r.reference = in.readString().toStdString();
                r.results = readNoteResults (in, 8);
                m.regions.push_back (r);
            }

            stored.modifications.push_back (m);
        }

        stored.whole = in.isExhausted() && (juce::int64) stored.modifications.size() == count;
        return stored;
    }
};
} // namespace zantic::test
