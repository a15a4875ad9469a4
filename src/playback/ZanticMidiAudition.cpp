/*
 * Plays keyboard notes through two synthesisers that share one output region. Each block takes the
 * events from the keyboard state, sorts them by channel into a piano and a drum buffer, and
 * renders both. prepareToPlay must run first, as it loads the sample sets.
 */
#include "playback/ZanticMidiAudition.h"

ZanticMidiAudition::ZanticMidiAudition (juce::MidiKeyboardState& state, juce::AudioFormatManager* formats)
    : keyboardState (&state), pianoSynth (nullptr, formats), drumSynth (nullptr, formats)
{
}

ZanticMidiAudition::~ZanticMidiAudition() = default;

void ZanticMidiAudition::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    pianoSynth.loadSampleSet ("piano", chooseSampleSet ("piano"));
    drumSynth.loadSampleSet ("drums", chooseSampleSet ("drums"));

    pianoSynth.prepareToPlay (samplesPerBlockExpected, sampleRate);
    drumSynth.prepareToPlay (samplesPerBlockExpected, sampleRate);

    for (auto* buffer : { &blockEvents, &pianoEvents, &drumEvents })
        buffer->ensureSize (2048);

    stopAllNotes();
}

void ZanticMidiAudition::stopAllNotes()
{
    // Channel 0 addresses all channels, and false leaves out the release tail.
    pianoSynth.getSynthesiser().allNotesOff (0, false);
    drumSynth.getSynthesiser().allNotesOff (0, false);
}

void ZanticMidiAudition::releaseResources()
{
    stopAllNotes();
    pianoSynth.releaseResources();
    drumSynth.releaseResources();
}

void ZanticMidiAudition::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer != nullptr)
        info.clearActiveBufferRegion();

    if (info.numSamples <= 0 || info.buffer == nullptr)
        return;

    blockEvents.clear();
    pianoEvents.clear();
    drumEvents.clear();

    // Events are placed from startSample on, matching the start passed to both render calls; true
    // also injects notes pressed on the keyboard state.
    keyboardState->processNextMidiBuffer (blockEvents, info.startSample, info.numSamples, true);

    for (const auto event : blockEvents)
    {
        // The low nibble counts channels from 0: 0x99 is channel 10 and goes to the drums. From
        // 0xf0 on it is no channel, so 0xf9 goes to the piano.
        const auto status = event.numBytes > 0 ? event.data[0] : 0;
        auto& target = (status < 0xf0 && (status & 0x0f) == 9) ? drumEvents : pianoEvents;
        target.addEvent (event.data, event.numBytes, event.samplePosition);
    }

    pianoSynth.getSynthesiser().renderNextBlock (*info.buffer, pianoEvents, info.startSample, info.numSamples);
    drumSynth.getSynthesiser().renderNextBlock (*info.buffer, drumEvents, info.startSample, info.numSamples);
}
