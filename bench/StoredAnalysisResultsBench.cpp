#include "core/StoredAnalysisResults.h"
#include "core/LogRouter.h"

#include <benchmark/benchmark.h>

namespace
{
/** Hides its length, so that a reader can't refuse a count up front and must find the end. */
class UnknownLengthStream : public juce::MemoryInputStream
{
public:
    using juce::MemoryInputStream::MemoryInputStream;
    juce::int64 getTotalLength() override   { return -1; }
};

struct SilentLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// Five minutes of drum analysis: 25,840 hops of 512 samples at 44.1 kHz and 2,000 notes.
juce::MemoryBlock fiveMinuteDrumBlock()
{
    auto r = std::make_shared<AAudioToPitch::OutputResults>();
    r->isDrums = true;
    for (const auto* name : { "onset", "velocity" })
    {
        auto b = std::make_shared<Block2d> (9, 25840);
        for (size_t i = 0; i < b->data.size(); ++i)
            b->data[i] = (float) (i % 97) / 97.0f;
        r->activations[name] = b;
    }
    r->notes = std::make_shared<NoteEventList>();
    for (int i = 0; i < 2000; ++i)
    {
        auto n = std::make_unique<NoteEvent>();
        n->startTime = (float) i * 0.15f;
        n->endTime = n->startTime + 0.01f;
        n->note = 36 + i % 9;
        r->notes->notes.push_back (std::move (n));
    }
    r->notes->Sort();

    juce::MemoryOutputStream out;
    writeNoteResults (out, r);
    return out.getMemoryBlock();
}

void BM_ReadFiveMinuteDrumBlock (benchmark::State& state)
{
    const auto block = fiveMinuteDrumBlock();
    for (auto _ : state)
    {
        juce::MemoryInputStream in (block, false);
        benchmark::DoNotOptimize (readNoteResults (in, 7));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}
BENCHMARK (BM_ReadFiveMinuteDrumBlock)->Unit (benchmark::kMillisecond);

void BM_WriteFiveMinuteDrumBlock (benchmark::State& state)
{
    const auto block = fiveMinuteDrumBlock();
    juce::MemoryInputStream in (block, false);
    const auto results = readNoteResults (in, 7);
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        benchmark::DoNotOptimize (writeNoteResults (out, results));
    }
}
BENCHMARK (BM_WriteFiveMinuteDrumBlock)->Unit (benchmark::kMillisecond);

// Arg 0 reads from a stream that knows its length, arg 1 from one that doesn't.
void readRepeatedly (benchmark::State& state, const juce::MemoryBlock& block)
{
    auto silent = std::make_shared<SilentLogger>();
    zantic::LogRouter::getInstance().add (silent);
    for (auto _ : state)
    {
        std::unique_ptr<juce::InputStream> in;
        if (state.range (0) == 0)
            in = std::make_unique<juce::MemoryInputStream> (block, false);
        else
            in = std::make_unique<UnknownLengthStream> (block, false);
        benchmark::DoNotOptimize (readNoteResults (*in, 7));
    }
    zantic::LogRouter::getInstance().remove (silent.get());
}

// A hostile block claiming 1000 x 2,000,000 float activations (8 GB). Arg 0: the stream knows its
// length and the reader refuses at once; arg 1: it doesn't, and the reader reads the 16 MB
// the stream really has before it fails.
void BM_RejectAbsurdActivationCount (benchmark::State& state)
{
    juce::MemoryOutputStream out;
    out.writeInt (1);
    out.writeString ("onset");
    out.writeInt (1000);
    out.writeInt (2000000);
    out.writeRepeatedByte (0x3f, 16 << 20);
    readRepeatedly (state, out.getMemoryBlock());
}
BENCHMARK (BM_RejectAbsurdActivationCount)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_RejectAbsurdNoteCount (benchmark::State& state)
{
    juce::MemoryOutputStream out;
    out.writeInt (0);
    out.writeInt64 (0x7fffffff);
    out.writeRepeatedByte (0x3f, 16 << 20);
    readRepeatedly (state, out.getMemoryBlock());
}
BENCHMARK (BM_RejectAbsurdNoteCount)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_InsertIntoTenThousandNotes (benchmark::State& state)
{
    NoteEventList list;
    for (int i = 0; i < 10000; ++i)
    {
        auto n = std::make_unique<NoteEvent>();
        n->startTime = (float) i * 0.01f;
        n->endTime = n->startTime + 0.05f;
        n->note = 36 + i % 9;
        list.notes.push_back (std::move (n));
    }
    list.Sort();

    int i = 0;
    for (auto _ : state)
    {
        auto n = std::make_unique<NoteEvent>();
        n->startTime = (float) (i++ % 10000) * 0.01f + 0.005f;
        n->endTime = n->startTime + 0.05f;
        const auto index = list.Insert (std::move (n));
        benchmark::DoNotOptimize (list.RemoveAt (index));
    }
}
BENCHMARK (BM_InsertIntoTenThousandNotes);
} // namespace
