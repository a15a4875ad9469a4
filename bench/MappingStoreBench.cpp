#include "drummapping/MappingFiles.h"
#include "drummapping/MappingStore.h"

#include <benchmark/benchmark.h>

namespace
{
/** A mapping folder of n user presets, each in its own file. */
struct PresetFolder
{
    explicit PresetFolder (int n)
    {
        folder.createDirectory();

        for (int i = 0; i < n; ++i)
        {
            DrumMidi::Mapping m;
            m.id = "user." + std::to_string (100000 + i);
            m.name = "Kit " + std::to_string (i);
            m.revision = 1;

            auto* document = new juce::DynamicObject();
            document->setProperty ("schemaVersion", 1);
            document->setProperty ("preset", DrumMidi::MappingToVar (m));
            folder.getChildFile ("kit-" + juce::String (i) + ".json").replaceWithText (juce::JSON::toString (juce::var (document)));
        }
    }

    ~PresetFolder()   { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("zantic-mappings");
};
} // namespace

// Each file's check used to run over every preset read before it: the time per reload grew with
// the square of the count. Linear, the time per preset stays flat from 250 to 1,000.
static void BM_MappingFolderReload (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    PresetFolder presets (count);
    DrumMidi::MappingStore store (presets.folder);

    if (store.GetAllMappings().size() < (size_t) count)
        state.SkipWithError ("the presets did not load");

    for (auto _ : state)
        benchmark::DoNotOptimize (store.Reload().wasOk());

    state.SetComplexityN (count);
    state.counters["presets"] = count;
}
BENCHMARK (BM_MappingFolderReload)->Arg (250)->Arg (500)->Arg (1000)->Unit (benchmark::kMillisecond)->Complexity();
