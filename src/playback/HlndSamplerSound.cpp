/*
 * Decodes samples into memory and shares them between synthesisers through one process-wide cache.
 * getOrLoadSamplerSound looks an entry up by its key and, on a miss, opens a reader on embedded
 * bytes or a file and builds the sound from it. The cache keeps its own reference to each sound
 * until purgeSamplerSoundCache finds no other holder.
 */
#include "playback/HlndSamplerSound.h"

#include "analysis/CaptureClipFile.h"

#include <map>

HlndSamplerSound::HlndSamplerSound (const juce::String& soundName, juce::AudioFormatReader& source,
                                    const juce::BigInteger& notes, int root,
                                    double attackSeconds, double releaseSeconds)
    : name (soundName), sourceSampleRate (source.sampleRate), midiNotes (notes), rootNote (root)
{
    if (sourceSampleRate > 0.0 && source.lengthInSamples > 0)
    {
        // Keeps at most ten seconds: 441000 samples at 44100 Hz.
        length = (int) std::min ((juce::int64) (sourceSampleRate * 10.0), source.lengthInSamples);
        data = std::make_shared<juce::AudioBuffer<float>> ((int) std::min (2u, source.numChannels), length + 4);
        // Reads four samples beyond length; where the source ends first, JUCE fills them with
        // silence.
        source.read (data.get(), 0, length + 4, 0, true, true);

        envelope.attack = (float) attackSeconds;
        envelope.release = (float) releaseSeconds;
    }
}

bool HlndSamplerSound::appliesToNote (int midiNoteNumber)
{
    // An empty note set has highest bit -1, so it matches no note.
    return midiNoteNumber >= 0 && midiNoteNumber <= midiNotes.getHighestBit() && midiNotes[midiNoteNumber];
}

bool HlndSamplerSound::appliesToChannel (int)
{
    return true;
}

//==============================================================================
namespace
{
struct SoundCache
{
    juce::CriticalSection lock;
    std::map<juce::String, HlndSamplerSound::Ptr> sounds;
};

SoundCache& soundCache()
{
    static SoundCache cache;
    return cache;
}

// Through the checked reader, as every WAV is read: a path may name any file.
std::unique_ptr<juce::AudioFormatReader> openEmbedded (const SampleEntry& entry, juce::AudioFormatManager& formats)
{
    // False means the stream reads the bytes in place, so they must outlive the reader.
    return CaptureClipFile::openReader (formats, std::make_unique<juce::MemoryInputStream> (entry.data, (size_t) entry.size, false),
                                        "Sample '" + juce::String (entry.name) + "'");
}

std::unique_ptr<juce::AudioFormatReader> openFile (const SampleEntry& entry, juce::AudioFormatManager& formats)
{
    return CaptureClipFile::openReader (formats, juce::File (juce::String::fromUTF8 ((const char*) entry.data)));
}

juce::String cacheKey (const SampleEntry& entry)
{
    // Embedded samples are known by address, so their bytes must stay where they are while cached.
    return entry.size > 0 ? "bin_" + juce::String ((juce::pointer_sized_uint) entry.data)
                          : juce::String::fromUTF8 ((const char*) entry.data);
}
} // namespace

bool isSamplerSoundCached (const SampleEntry& entry)
{
    auto& cache = soundCache();
    const juce::ScopedLock sl (cache.lock);
    return cache.sounds.count (cacheKey (entry)) > 0;
}

HlndSamplerSound::Ptr getOrLoadSamplerSound (const SampleEntry& entry, juce::AudioFormatManager& formats)
{
    auto& cache = soundCache();
    // Held during decoding too, so two threads asking for the same entry decode it once; the
    // second waits.
    const juce::ScopedLock sl (cache.lock);

    const auto embedded = entry.size > 0;
    const auto key = cacheKey (entry);

    if (const auto found = cache.sounds.find (key); found != cache.sounds.end())
        return found->second;

    auto reader = embedded ? openEmbedded (entry, formats) : openFile (entry, formats);

    // A failure isn't cached, so the next request tries again.
    if (reader == nullptr)
        return nullptr;

    juce::BigInteger notes;
    // Both ends are included: notes 36 to 40 set five bits.
    notes.setRange (entry.lowNote, entry.highNote - entry.lowNote + 1, true);

    HlndSamplerSound::Ptr sound (new HlndSamplerSound (entry.name, *reader, notes, entry.rootNote,
                                                       entry.attackSeconds, entry.releaseSeconds));
    cache.sounds[key] = sound;
    return sound;
}

void purgeSamplerSoundCache()
{
    auto& cache = soundCache();
    const juce::ScopedLock sl (cache.lock);

    for (auto it = cache.sounds.begin(); it != cache.sounds.end();)
    {
        // A count of one is the cache's own reference. The lock stops getOrLoadSamplerSound from
        // handing out another between this check and the erase.
        if (it->second->getReferenceCount() == 1)
            it = cache.sounds.erase (it);
        else
            ++it;
    }
}
