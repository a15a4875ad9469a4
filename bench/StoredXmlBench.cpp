#include "core/AppSettings.h"
#include "core/ZanticPluginProcessor.h"
#include "model/StoredXml.h"

#include <benchmark/benchmark.h>

#include <string>

// A stored XML document costs time in proportion to its size, hostile or not: each reader, with
// each input below at 1 MB and at 4 MB, stays within a few times of a valid document of the same
// size. Before the bounds, one element of 100,000 attributes (1.2 MB) took 89 s at every save
// and 1,000,000 entities in one value (5 MB) 16.5 s to restore.
namespace
{
enum Input
{
    valid,                    // many regions as a track tree holds them, names with entities
    oneElementOfManyAttributes,
    elementsOfAsManyAttributesAsMayBe,
    entitiesInOneValue,
    entitiesAfterLongTextAsManyAsMayBe,
    deepPastACountOfTags,
    entitiesInTextThatNeverEnd,
};

const char* const inputNames[] = { "valid", "one element of many attributes", "elements of 256 attributes",
                                   "entities in one value", "entities after long text, as many as may be",
                                   "deep past a count of tags", "entities in text that never end" };

std::string repeatedUpTo (const std::string& piece, size_t bytes)
{
    std::string text;
    text.reserve (bytes + piece.size());

    while (text.size() < bytes)
        text += piece;

    return text;
}

/** Content for inside the root element, about `bytes` long. */
std::string content (Input input, size_t bytes)
{
    switch (input)
    {
        case valid:
            return repeatedUpTo ("<region id=\"M0~12.50\" modification=\"M0\" cachedId=\"M0~12.50\" "
                                 "cachedTrack=\"ara-track:Schlagzeug &#252;\" name=\"Take &amp; 7\"/>", bytes);

        case oneElementOfManyAttributes:
        {
            std::string text = "<a";
            for (int i = 0; text.size() < bytes; ++i)
                text += " a" + std::to_string (i) + "=\"1\"";
            return text + "/>";
        }

        case elementsOfAsManyAttributesAsMayBe:
        {
            std::string element = "<a";
            for (int i = 0; i < StoredXml::maxAttributesPerElement; ++i)
                element += " a" + std::to_string (i) + "=\"1\"";
            return repeatedUpTo (element + "/>", bytes);
        }

        case entitiesInOneValue:
            return "<a v=\"" + repeatedUpTo ("&amp;", bytes) + "\"/>";

        // 200 entities after 64 KB of each value: the parser's copies stay just within the bound.
        case entitiesAfterLongTextAsManyAsMayBe:
            return repeatedUpTo ("<a v=\"" + std::string (1 << 16, 'v') + repeatedUpTo ("&amp;", 200 * 5) + "\"/>", bytes);

        case deepPastACountOfTags:
            return "<R <!-- \" -->>" + repeatedUpTo ("<A>", bytes) + "\">";

        case entitiesInTextThatNeverEnd:
            return "<a>" + repeatedUpTo ("&a", bytes) + "</a>";
    }

    return {};
}

size_t bytesOf (const benchmark::State& s)   { return (size_t) s.range (1) * 1000000; }

void describe (benchmark::State& s, size_t bytes)
{
    s.SetLabel (inputNames[s.range (0)]);
    s.SetBytesProcessed ((int64_t) (bytes * (size_t) s.iterations()));
}

void inputsAtOneAndFourMegabytes (benchmark::internal::Benchmark* b)
{
    for (int input = valid; input <= entitiesInTextThatNeverEnd; ++input)
        for (int megabytes : { 1, 4 })
            b->Args ({ input, megabytes });
}
} // namespace

/** What the track tree and the editor state go through: the check, the parse, the tree, and a
    save of it. */
static void StoredXml_ParseIntoATreeAndSave (benchmark::State& s)
{
    const auto text = juce::String ("<PitchViewer>" + content ((Input) s.range (0), bytesOf (s)) + "</PitchViewer>");

    for (auto _ : s)
    {
        juce::String refusal;
        const auto xml = StoredXml::parse (text, refusal);
        const auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
        benchmark::DoNotOptimize (tree.toXmlString().length());
    }

    describe (s, (size_t) text.getNumBytesAsUTF8());
}
BENCHMARK (StoredXml_ParseIntoATreeAndSave)->Apply (inputsAtOneAndFourMegabytes)->Unit (benchmark::kMillisecond);

/** A host restoring the editor's state, then saving the project. */
static void StoredXml_RestoreAndSaveAPluginState (benchmark::State& s)
{
    const auto text = "<pluginState><ui editorWidth=\"640\"/>" + content ((Input) s.range (0), bytesOf (s)) + "</pluginState>";
    juce::MemoryOutputStream state;
    state.writeInt (0x21324356);
    state.writeInt ((int) text.size());
    state.write (text.c_str(), text.size() + 1);

    ZanticPluginProcessor processor;

    for (auto _ : s)
    {
        processor.setStateInformation (state.getData(), (int) state.getDataSize());
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }

    describe (s, text.size());
}
BENCHMARK (StoredXml_RestoreAndSaveAPluginState)->Apply (inputsAtOneAndFourMegabytes)->Unit (benchmark::kMillisecond);

/** A new instance reading the settings file at its start (a damaged one is moved aside, and put
    back for the next round). */
static void StoredXml_OpenTheSettingsFile (benchmark::State& s)
{
    // Values as ours are, 500 long paths: the document is as large as the others.
    const auto values = (Input) s.range (0) == valid
                            ? repeatedUpTo ("<VALUE name=\"CaptureFolder\" val=\"/home/Gr&#252;n/" + std::string (bytesOf (s) / 500, 'c') + "\"/>", bytesOf (s))
                            : content ((Input) s.range (0), bytesOf (s));
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
    const auto file = makeSettingsFileOptions().getDefaultFile();
    file.getParentDirectory().createDirectory();

    for (auto _ : s)
    {
        s.PauseTiming();
        file.getParentDirectory().deleteRecursively();
        file.getParentDirectory().createDirectory();
        file.replaceWithData (text.data(), text.size());
        s.ResumeTiming();

        AppSettings settings;
        benchmark::DoNotOptimize (settings.GetMouseWheelAction());
    }

    describe (s, text.size());
}
BENCHMARK (StoredXml_OpenTheSettingsFile)->Apply (inputsAtOneAndFourMegabytes)->Unit (benchmark::kMillisecond);
