#include "playback/RealtimeMidiMessageCollector.h"

#include <gtest/gtest.h>

namespace
{
RealtimeMidiMessageCollector::TimedMessage noteOn (double seconds, int note)
{
    RealtimeMidiMessageCollector::TimedMessage m;
    m.timeSeconds = seconds;
    m.bytes[0] = 0x90;
    m.bytes[1] = (uint8_t) note;
    m.bytes[2] = 100;
    m.numBytes = 3;
    return m;
}

std::vector<int> positions (const juce::MidiBuffer& midi)
{
    std::vector<int> result;
    for (const auto m : midi)
        result.push_back (m.samplePosition);
    return result;
}
} // namespace

TEST (RealtimeMidiMessageCollector, PlacesMessagesWhereTheyArrivedWithinTheBlock)
{
    const double rate = 48000.0;
    const double last = 100.0;   // the previous block, in clock seconds

    struct Case { const char* what; int n; int elapsed; double at; std::vector<int> expected; };
    const std::vector<Case> cases {
        { "half-way between two blocks", 512, 512, last + 256.0 / rate, { 256 } },
        { "just before this block", 512, 512, last + 511.0 / rate, { 511 } },
        { "stamped before the previous block", 512, 512, last - 1.0, { 0 } },
        // Such a message reached the queue after the previous block was collected: a block that came
        // a little late must not lose it.
        { "stamped before the previous block, this block a sample late", 512, 513, last - 0.001, { 0 } },
        { "stamped before the previous block, this block 32 blocks late", 128, 4096, last - 0.001, { 0 } },
        // 100 ms late with 128-sample blocks: the last 4,096 samples are squeezed into the block
        { "too old to keep", 128, 4800, last + 100.0 / rate, {} },
        { "start of the kept span", 128, 4800, last + 704.0 / rate, { 0 } },
        { "middle of the kept span", 128, 4800, last + (704.0 + 2048.0) / rate, { 64 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RealtimeMidiMessageCollector collector (nullptr);
        collector.reset (rate);
        ASSERT_TRUE (collector.getInputQueue().push (noteOn (c.at, 60)));

        juce::MidiBuffer midi;
        collector.collect (collector.getInputQueue(), midi, c.n, last, c.elapsed);
        EXPECT_EQ (positions (midi), c.expected);
        EXPECT_EQ (collector.getInputQueue().size(), 0);
    }
}

TEST (RealtimeMidiMessageCollector, ABlockWithoutSamplesLeavesTheMessagesForTheNextBlock)
{
    // Hosts send empty blocks; the queues were emptied by them, and a note-off lost hung its note.
    RealtimeMidiMessageCollector collector (nullptr);
    collector.reset (48000.0);

    // Stamped after the block that takes them: they land on its last sample.
    const auto later = RealtimeMidiMessageCollector::nowMilliseconds() * 0.001 + 1000.0;
    ASSERT_TRUE (collector.getInputQueue().push (noteOn (later, 60)));
    ASSERT_TRUE (collector.getKeyboardQueue().push (noteOn (later, 62)));

    juce::MidiBuffer midi;
    collector.collectBlock (midi, 0);
    EXPECT_EQ (midi.getNumEvents(), 0);
    EXPECT_EQ (collector.getInputQueue().size(), 1);
    EXPECT_EQ (collector.getKeyboardQueue().size(), 1);

    collector.collectBlock (midi, 256);
    EXPECT_EQ (positions (midi), (std::vector<int> { 255, 255 }));
}

TEST (RealtimeMidiMessageCollector, AFullKeyboardQueueBecomesAllNotesOffOnEveryChannel)
{
    juce::MidiKeyboardState keyboard;
    RealtimeMidiMessageCollector collector (&keyboard);
    collector.reset (48000.0);

    keyboard.noteOn (1, 60, 1.0f);   // not enabled yet: ignored
    EXPECT_EQ (collector.getKeyboardQueue().size(), 0);

    collector.setEnabled (true);
    for (int i = 0; i < 512; ++i)
        keyboard.noteOn (1 + i % 16, i % 128, 0.5f);
    EXPECT_EQ (collector.getKeyboardQueue().size(), 511);

    juce::MidiBuffer midi;
    collector.collectBlock (midi, 256);

    int allOff = 0, other = 0;
    for (const auto m : midi)
    {
        const auto msg = m.getMessage();
        if (msg.isAllNotesOff() && m.samplePosition == 0)
            ++allOff;
        else
            ++other;
    }

    EXPECT_EQ (allOff, 16);
    EXPECT_EQ (other, 0);
    EXPECT_EQ (collector.getKeyboardQueue().size(), 0);

    // The next block gets the notes played since, not another all-notes-off.
    keyboard.noteOn (10, 38, 1.0f);
    midi.clear();
    collector.collectBlock (midi, 256);
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto msg = (*midi.begin()).getMessage();
    EXPECT_TRUE (msg.isNoteOn());
    EXPECT_EQ (msg.getChannel(), 10);
    EXPECT_EQ (msg.getVelocity(), 127);
}

TEST (RealtimeMidiMessageCollector, MidiInputIsMirroredIntoTheKeyboardState)
{
    juce::MidiKeyboardState keyboard;
    RealtimeMidiMessageCollector collector (&keyboard);
    collector.reset (44100.0);
    collector.setEnabled (true);

    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90));
    collector.handleAsyncUpdate();
    EXPECT_TRUE (keyboard.isNoteOn (3, 64));
    // The collector does not collect what it writes into the keyboard state itself.
    EXPECT_EQ (collector.getKeyboardQueue().size(), 0);

    // A note-on with velocity 0 is a note-off.
    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage (0x92, 64, 0));
    collector.handleAsyncUpdate();
    EXPECT_FALSE (keyboard.isNoteOn (3, 64));

    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (5, 70, (juce::uint8) 90));
    collector.handleIncomingMidiMessage (nullptr, juce::MidiMessage::allNotesOff (5));
    collector.handleAsyncUpdate();
    EXPECT_FALSE (keyboard.isNoteOn (5, 70));

    EXPECT_EQ (collector.getInputQueue().size(), 4);   // all of it also went to the audio side
}
