#include "playback/CaptureAudioProcessor.h"

CaptureAudioProcessor::CaptureAudioProcessor (StreamFactory factory)
    : streamFactory (std::move (factory))
{
    sem_init (&dataReady, 0, 0);

    if (streamFactory == nullptr)
    {
        streamFactory = [] (const juce::File& file) -> std::unique_ptr<juce::OutputStream>
        {
            auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);

            if (! stream->openedOk())
                return {};

            stream->setPosition (0);
            stream->truncate();
            return stream;
        };
    }
}

CaptureAudioProcessor::~CaptureAudioProcessor()
{
    stopRecording();
    stopThread();
    sem_destroy (&dataReady);
}

void CaptureAudioProcessor::prepare (double rate, int numChannels)
{
    if (writer != nullptr)
        return;

    sampleRate = rate;
    const auto length = (int) (ringSeconds * rate);

    if (length < 1 || numChannels < 1)
    {
        ring.setSize (0, 0);
        ringChannels.clear();
        fifo.reset();
        return;
    }

    if (ring.getNumChannels() != numChannels || ring.getNumSamples() != length)
        ring.setSize (numChannels, length);

    ringChannels.assign (ring.getArrayOfWritePointers(), ring.getArrayOfWritePointers() + numChannels);
    fifo = std::make_unique<juce::AbstractFifo> (length);
}

juce::Result CaptureAudioProcessor::startRecording (const juce::File& file)
{
    if (writer != nullptr)
        return juce::Result::ok();

    if (ring.getNumChannels() < 1 || sampleRate <= 0.0 || fifo == nullptr)
        return juce::Result::fail ("The capture has no audio channels or no sample rate.");

    fifo->reset();

    for (auto* channel : ringChannels)
        juce::FloatVectorOperations::clear (channel, ring.getNumSamples());

    samplesWritten = 0;
    droppedSamples = 0;
    samplesInFile = 0;
    samplesInHeader = 0;
    writeFailed = false;
    gapFifo.reset();
    openGap = {};
    samplesTaken = 0;
    silenceWritten = 0;

    auto stream = streamFactory (file);

    if (stream == nullptr)
        return juce::Result::fail ("Could not open the capture file " + file.getFullPathName());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> newWriter (wav.createWriterFor (stream.get(), sampleRate,
                                                                             (unsigned int) ring.getNumChannels(),
                                                                             16, {}, 0));
    if (newWriter == nullptr)
        return juce::Result::fail ("Could not write a WAV file at " + file.getFullPathName());

    stream.release();   // the writer owns it
    scratch.setSize (ring.getNumChannels(), drainChunk);
    outputPath = file.getFullPathName();
    writer = std::move (newWriter);
    recording = true;

    if (! thread.isThreadRunning())
        thread.startThread();

    return juce::Result::ok();
}

void CaptureAudioProcessor::push (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto channels = std::min (ring.getNumChannels(), block.getNumChannels());

    if (! recording.load() || numSamples <= 0 || fifo == nullptr || channels <= 0)
        return;

    auto toWrite = std::min (fifo->getFreeSpace(), numSamples);

    // A gap goes to the writer before any sample that follows it; while no slot is free the
    // block joins it, which keeps the file's time true all the same.
    if (toWrite > 0 && openGap.length > 0)
    {
        if (publishGap (openGap))
            openGap = {};
        else
            toWrite = 0;
    }

    {
        const auto scope = fifo->write (toWrite);
        int offset = 0;

        for (const auto& [start, size] : { std::pair (scope.startIndex1, scope.blockSize1),
                                          std::pair (scope.startIndex2, scope.blockSize2) })
        {
            // Channels the block lacks are written silent: the ring would otherwise hand the file
            // whatever it held ten seconds ago.
            for (int ch = 0; ch < ring.getNumChannels() && size > 0; ++ch)
            {
                if (ch >= channels || block.hasBeenCleared())
                    juce::FloatVectorOperations::clear (ringChannels[(size_t) ch] + start, size);
                else
                    juce::FloatVectorOperations::copy (ringChannels[(size_t) ch] + start, block.getReadPointer (ch, offset), size);
            }

            offset += size;
        }
    }

    samplesWritten += toWrite;

    if (toWrite < numSamples)
    {
        if (openGap.length == 0)
            openGap.at = samplesWritten.load();

        openGap.length += numSamples - toWrite;
        droppedSamples += numSamples - toWrite;
    }

    sem_post (&dataReady);
}

bool CaptureAudioProcessor::publishGap (const Gap& gap) noexcept
{
    const auto scope = gapFifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;

    gaps[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = gap;
    return true;
}

bool CaptureAudioProcessor::writeSilence (int64_t numSamples)
{
    scratch.clear();

    for (int64_t done = 0; done < numSamples;)
    {
        const auto n = (int) std::min<int64_t> (drainChunk, numSamples - done);

        if (! writer->writeFromAudioSampleBuffer (scratch, 0, n))
            return false;

        done += n;
        silenceWritten += n;
        samplesInFile += n;
    }

    return true;
}

void CaptureAudioProcessor::drain()
{
    if (writer == nullptr || fifo == nullptr || ring.getNumChannels() < 1)
        return;

    for (;;)
    {
        // The ring's count first: a gap published after it lies past every sample it counts.
        const auto ready = fifo->getNumReady();
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        gapFifo.prepareToRead (1, start1, size1, start2, size2);
        const auto* gap = size1 + size2 > 0 ? &gaps[(size_t) (size1 > 0 ? start1 : start2)] : nullptr;

        if (gap != nullptr && gap->at <= samplesTaken)
        {
            if (! writeFailed.load() && ! writeSilence (gap->length))
                failWriting();

            gapFifo.finishedRead (1);
            continue;
        }

        if (ready <= 0)
            break;

        const auto n = (int) std::min<int64_t> ({ (int64_t) ready, (int64_t) drainChunk,
                                                  gap != nullptr ? gap->at - samplesTaken : (int64_t) drainChunk });
        samplesTaken += n;

        {
            // The ring is handed back before the disk is touched: a slow write then costs the
            // audio thread no space.
            const auto scope = fifo->read (n);
            int offset = 0;

            for (const auto& [start, size] : { std::pair (scope.startIndex1, scope.blockSize1),
                                              std::pair (scope.startIndex2, scope.blockSize2) })
            {
                for (int ch = 0; ch < ring.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::copy (scratch.getWritePointer (ch, offset), ringChannels[(size_t) ch] + start, size);

                offset += size;
            }
        }

        if (writeFailed.load())
            continue;   // discard: the file ends where writing failed

        if (! writer->writeFromAudioSampleBuffer (scratch, 0, n))
        {
            failWriting();
            continue;
        }

        samplesInFile += n;

        if (samplesInFile.load() - samplesInHeader >= (int64_t) sampleRate)
            updateHeader();
    }
}

void CaptureAudioProcessor::updateHeader()
{
    if (writer == nullptr || writeFailed.load() || samplesInHeader == samplesInFile.load())
        return;

    // A host that crashes mid-take would otherwise leave a header that calls the file empty.
    if (writer->flush())
        samplesInHeader = samplesInFile.load();
    else
        failWriting();   // the stream could not seek back: later samples would land in the wrong place
}

void CaptureAudioProcessor::failWriting()
{
    // Keep the file as far as it got and tell the user, rather than carry on writing holes.
    writeFailed = true;
    recording = false;
}

void CaptureAudioProcessor::CaptureWriterThread::run()
{
    while (! threadShouldExit())
    {
        // Woken by each block, or after a quiet second to bring the header up to the last samples.
        timespec until {};
        clock_gettime (CLOCK_REALTIME, &until);
        until.tv_sec += 1;
        const auto woken = sem_timedwait (&owner.dataReady, &until) == 0;

        if (threadShouldExit())
            break;

        if (woken)
            owner.drain();
        else
            owner.updateHeader();
    }

    owner.drain();
}

void CaptureAudioProcessor::stopThread()
{
    if (! thread.isThreadRunning())
        return;

    thread.signalThreadShouldExit();
    sem_post (&dataReady);

    // Never killed: the thread may be inside the writer, which must outlive it.
    if (! thread.waitForThreadToExit (5000))
    {
        juce::Logger::writeToLog ("CaptureWriterThread is slow to finish; waiting for it");
        thread.waitForThreadToExit (-1);
    }
}

juce::String CaptureAudioProcessor::stopRecording()
{
    if (writer == nullptr)
        return {};

    recording = false;
    stopThread();   // it drains what remains before it ends

    // Audio dropped at the very end was played all the same: the take lasts until the stop.
    if (const auto owed = droppedSamples.load() - silenceWritten; owed > 0 && ! writeFailed.load() && ! writeSilence (owed))
        failWriting();

    const auto path = outputPath;
    writer.reset();   // completes the WAV header
    outputPath.clear();
    return path;
}

juce::String CaptureAudioProcessor::getWriteError() const
{
    return writeFailed.load() ? juce::String ("Writing the capture file failed; the file keeps the audio written before the failure.")
                              : juce::String();
}
