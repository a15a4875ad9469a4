/*
 * Plays the host's side of an ARA document from memory: it loads WAV audio, serves samples and
 * archive bytes to the plug-in, and counts what the plug-in reports. The refs it hands out are
 * plain object addresses that the callbacks cast back, so an object must neither move nor die
 * while the plug-in holds its ref. Audio goes from addAudio through createAudioReaderForSource to
 * readAudioSamples, until destroyAudioReader ends the reader.
 */
#include "arahost/MemoryAraHost.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zantic::arahost
{
namespace
{
    // Starts at the highest byte, so the bytes 44 AC give 0xAC44, which is 44100. The cast to
    // unsigned keeps a byte such as AC from being sign-extended into the upper bits. There is no
    // range check, so callers make sure the bytes exist, and at most four fit.
    std::uint32_t readLittleEndian (const std::vector<char>& bytes, size_t at, int numBytes)
    {
        std::uint32_t value = 0;

        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | (std::uint8_t) bytes[at + (size_t) i];

        return value;
    }
} // namespace

MemoryAudio readPcm16Wav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // A file that can't be opened gives no bytes and is turned away by the size check below.
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    MemoryAudio audio;

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return {};

    // Stays zero until a format chunk is read, so a data chunk that comes before it is passed
    // over.
    int numChannels = 0;

    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto size = (size_t) readLittleEndian (bytes, pos + 4, 4);
        const auto body = pos + 8;

        if (body + size > bytes.size())
            return {};

        if (std::memcmp (bytes.data() + pos, "fmt ", 4) == 0 && size >= 16)
        {
            // Only format tag 1, plain PCM, with 16 bits per sample is accepted. The bit depth is
            // the last of the 16 bytes' fields, hence the size condition above.
            if (readLittleEndian (bytes, body, 2) != 1 || readLittleEndian (bytes, body + 14, 2) != 16)
                return {};

            numChannels = (int) readLittleEndian (bytes, body + 2, 2);
            audio.sampleRate = (double) readLittleEndian (bytes, body + 4, 4);
        }
        else if (std::memcmp (bytes.data() + pos, "data", 4) == 0 && numChannels > 0)
        {
            // An incomplete last frame is dropped: 10 bytes of stereo are 10 / 4 = 2 frames.
            const auto frames = size / (2 * (size_t) numChannels);
            audio.channels.assign ((size_t) numChannels, std::vector<float> (frames));

            // Samples are interleaved in the file and split per channel here. The cast to int16
            // restores the sign, so the range runs from -1.0 to just below 1.0.
            for (size_t f = 0; f < frames; ++f)
                for (size_t c = 0; c < (size_t) numChannels; ++c)
                    audio.channels[c][f] = (float) (std::int16_t) readLittleEndian (bytes, body + 2 * (f * (size_t) numChannels + c), 2) / 32768.0f;

            return audio;
        }

        // RIFF pads chunks to an even length without counting the pad byte: a 5-byte chunk at 12
        // is followed by one at 12 + 8 + 5 + 1 = 26.
        pos = body + size + (size & 1);
    }

    return {};
}

MemoryAraHost::MemoryAraHost()
    : hostInstance (this, this, this, this, this)
{
}

ARA::ARAAudioSourceHostRef MemoryAraHost::addAudio (const MemoryAudio& audio)
{
    return reinterpret_cast<ARA::ARAAudioSourceHostRef> (const_cast<MemoryAudio*> (&audio));
}

ARA::ARAArchiveReaderHostRef MemoryAraHost::toReaderRef (MemoryArchive& archive)
{
    return reinterpret_cast<ARA::ARAArchiveReaderHostRef> (&archive);
}

ARA::ARAArchiveWriterHostRef MemoryAraHost::toWriterRef (MemoryArchive& archive)
{
    return reinterpret_cast<ARA::ARAArchiveWriterHostRef> (&archive);
}

//==============================================================================
ARA::ARAAudioReaderHostRef MemoryAraHost::createAudioReaderForSource (ARA::ARAAudioSourceHostRef source, bool use64BitSamples) noexcept
{
    const std::lock_guard<std::mutex> lock (readersLock);
    // The ref is the Reader's own address. Holding it through a unique_ptr keeps that address when
    // the vector grows.
    readers.push_back (std::make_unique<Reader> (Reader { reinterpret_cast<const MemoryAudio*> (source), use64BitSamples }));
    return reinterpret_cast<ARA::ARAAudioReaderHostRef> (readers.back().get());
}

bool MemoryAraHost::readAudioSamples (ARA::ARAAudioReaderHostRef readerRef, ARA::ARASamplePosition position,
                                      ARA::ARASampleCount count, void* const buffers[]) noexcept
{
    const auto& reader = *reinterpret_cast<const Reader*> (readerRef);
    const auto& audio = *reader.audio;

    // A request is served whole or not at all: of 100 samples, 10 from position 90 succeed, while
    // 20 are counted as out of range and leave the buffers untouched.
    if (position < 0 || count < 0 || position + count > audio.getNumSamples())
    {
        ++readsOutOfRange;
        return false;
    }

    for (size_t c = 0; c < audio.channels.size(); ++c)
    {
        const auto* from = audio.channels[c].data() + position;

        // The buffers are untyped, so the sample size chosen when the reader was created decides
        // how they are written.
        if (reader.use64BitSamples)
            std::copy (from, from + count, static_cast<double*> (buffers[c]));
        else
            std::copy (from, from + count, static_cast<float*> (buffers[c]));
    }

    return true;
}

void MemoryAraHost::destroyAudioReader (ARA::ARAAudioReaderHostRef readerRef) noexcept
{
    const std::lock_guard<std::mutex> lock (readersLock);
    // Erasing frees the Reader, so its ref is dead afterwards; a ref that isn't in the list
    // changes nothing.
    readers.erase (std::remove_if (readers.begin(), readers.end(),
                                   [readerRef] (const auto& r) { return reinterpret_cast<ARA::ARAAudioReaderHostRef> (r.get()) == readerRef; }),
                   readers.end());
}

//==============================================================================
ARA::ARASize MemoryAraHost::getArchiveSize (ARA::ARAArchiveReaderHostRef ref) noexcept
{
    return reinterpret_cast<const MemoryArchive*> (ref)->bytes.size();
}

bool MemoryAraHost::readBytesFromArchive (ARA::ARAArchiveReaderHostRef ref, ARA::ARASize position, ARA::ARASize length, ARA::ARAByte buffer[]) noexcept
{
    const auto& bytes = reinterpret_cast<const MemoryArchive*> (ref)->bytes;

    // Checking the position first keeps the subtraction from wrapping. With 10 bytes, 3 from
    // position 8 fail because only 2 remain.
    if (position > bytes.size() || length > bytes.size() - position)
        return false;

    std::copy_n (bytes.data() + position, length, buffer);
    return true;
}

bool MemoryAraHost::writeBytesToArchive (ARA::ARAArchiveWriterHostRef ref, ARA::ARASize position, ARA::ARASize length, const ARA::ARAByte buffer[]) noexcept
{
    auto& bytes = reinterpret_cast<MemoryArchive*> (ref)->bytes;

    // The archive only grows: writing 2 bytes at 6 into 4 bytes makes 8, with zeros at 4 and 5,
    // and rewriting an earlier part keeps what follows it.
    if (bytes.size() < position + length)
        bytes.resize (position + length);

    std::copy_n (buffer, length, bytes.data() + position);
    return true;
}

ARA::ARAPersistentID MemoryAraHost::getDocumentArchiveID (ARA::ARAArchiveReaderHostRef ref) noexcept
{
    // The text belongs to the archive, so the pointer holds only until its string changes or dies.
    return reinterpret_cast<const MemoryArchive*> (ref)->documentArchiveID.c_str();
}

//==============================================================================
void MemoryAraHost::notifyAudioSourceAnalysisProgress (ARA::ARAAudioSourceHostRef, ARA::ARAAnalysisProgressState state, float) noexcept
{
    if (state == ARA::kARAAnalysisProgressCompleted)
        ++completedAnalyses;
}

void MemoryAraHost::notifyPlaybackRegionContentChanged (ARA::ARAPlaybackRegionHostRef, const ARA::ARAContentTimeRange*, ARA::ContentUpdateScopes) noexcept
{
    ++regionContentChanges;
}
} // namespace zantic::arahost
