#include "drummapping/MappingFiles.h"

#include <benchmark/benchmark.h>

namespace
{
enum class JsonKind { importList, oneObjectOfManyKeys, objectsOfKeysOfTheirOwn, objectsAtTheLimits };

/** A document of about the given size: a valid import list of presets, or what a hostile file
    holds to make JUCE's reader slow. Its keys start with the prefix: JUCE keeps every key it has
    read in one pool, and a key it holds already costs less the next time. */
juce::String documentOf (JsonKind kind, size_t bytes, const juce::String& prefix)
{
    juce::MemoryOutputStream text;

    if (kind == JsonKind::importList)
    {
        DrumMidi::Mapping m;
        m.name = "Kit";
        m.description = "Made for the rooms of a studio";
        text << "{\"schemaVersion\": 1, \"presets\": [";

        for (int i = 0; text.getDataSize() < bytes; ++i)
        {
            m.id = "user." + std::to_string (100000 + i);
            text << (i > 0 ? ", " : "") << DrumMidi::MappingContentText (m);
        }

        text << "]}";
    }
    else if (kind == JsonKind::objectsAtTheLimits)
    {
        // The worst a document the checks let through can do: every object as many keys as
        // allowed, with as many names as allowed among them.
        const auto keys = DrumMidi::maxMappingJsonKeysPerObject;
        text << "[";

        for (int i = 0; text.getDataSize() < bytes; ++i)
        {
            text << (i > 0 ? ",{" : "{");

            for (int k = 0; k < keys; ++k)
                text << (k > 0 ? "," : "") << "\"" << prefix << (i * keys + k) % DrumMidi::maxMappingJsonKeyNames << "\":0";

            text << "}";
        }

        text << "]";
    }
    else
    {
        const auto many = kind == JsonKind::oneObjectOfManyKeys;
        text << (many ? "{" : "[");

        for (int i = 0; text.getDataSize() < bytes; ++i)
            text << (i > 0 ? "," : "") << (many ? "" : "{") << "\"" << prefix << i << "\":0" << (many ? "" : "}");

        text << (many ? "}" : "]");
    }

    return text.toUTF8();
}
} // namespace

// JUCE's reader looks every key up among those of its object before it, so one object of many
// keys cost the square of their count. A hostile document must cost no more than a few times a
// valid one of its size, at 1 MB as at 4 MB. Kinds: 0 a valid import list, 1 one object of many
// keys, 2 objects of a key name each, 3 objects at both limits the reader allows (the worst read).
static void BM_MappingJsonParse (benchmark::State& state)
{
    const auto kind = (JsonKind) state.range (0);
    const auto bytes = (size_t) state.range (1) << 20;
    juce::Result result = juce::Result::ok();
    int64_t read = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto text = documentOf (kind, bytes, "k" + juce::String (read) + "_");
        read += (int64_t) text.getNumBytesAsUTF8();
        juce::var document;
        state.ResumeTiming();

        result = DrumMidi::ParseMappingJson (text, document);
        benchmark::DoNotOptimize (document);
    }

    state.SetBytesProcessed (read);
    state.SetLabel (result.wasOk() ? "read" : result.getErrorMessage().toStdString());
}
BENCHMARK (BM_MappingJsonParse)
    ->ArgNames ({ "kind", "MiB" })
    ->ArgsProduct ({ { (int) JsonKind::importList, (int) JsonKind::oneObjectOfManyKeys, (int) JsonKind::objectsOfKeysOfTheirOwn,
                       (int) JsonKind::objectsAtTheLimits }, { 1, 4 } })
    ->Iterations (4)   // each makes its document anew, untimed: far longer than a refused one takes
    ->Unit (benchmark::kMillisecond);
