#include "playback/ZanticNonAraPlaybackRenderer.h"

#include "platform/HostCountIn.h"

#include <cmath>

#include <utility>
#include <vector>

ZanticNonAraPlaybackRenderer::ZanticNonAraPlaybackRenderer (SynthFactory* factory, PitchModel& m, juce::MidiKeyboardState& keyboard)
    : currentTrack (std::make_shared<const juce::String>()),
      model (&m),
      midiRenderer (&m, factory, [this] (const juce::String& key) { return isCurrent (key); }),
      audition (keyboard, factory != nullptr ? factory->getFormatManager() : nullptr)
{
    model->addListener (this);
}

ZanticNonAraPlaybackRenderer::~ZanticNonAraPlaybackRenderer()
{
    stopCapture();
    model->removeListener (this);
    snapshotLog.stopDraining();
    capture.reset();
}

juce::String ZanticNonAraPlaybackRenderer::getCurrentTrack() const
{
    return *std::atomic_load (&currentTrack);
}

void ZanticNonAraPlaybackRenderer::setCurrentTrack (const juce::String& trackKey)
{
    const auto previous = getCurrentTrack();
    std::atomic_store (&currentTrack, std::make_shared<const juce::String> (trackKey));

    // The filter now turns away the old track's notifications: its clips left in the player
    // would play on, even once deleted, while this track's own clips were never added.
    if (trackKey != previous)
    {
        std::vector<juce::String> others;

        for (const auto& entry : midiRenderer.getPlayer().getTracks())
            if (! isCurrent (entry.first.upToFirstOccurrenceOf ("|", false, false)))
                others.push_back (entry.first);

        for (const auto& key : others)
            midiRenderer.removeRegionTrack (key);

        if (trackKey.isNotEmpty())
            for (const auto& key : model->GetRegionKeys (trackKey))
                midiRenderer.addRegionTrack (key);
    }

    hasTrackSettings = midiRenderer.syncTrackSettings (trackKey);
}

//==============================================================================
void ZanticNonAraPlaybackRenderer::prepareToPlay (double rate, int blockSize, int numChannels)
{
    sampleRate = rate;

    if (! capturing.load())
        snapshotLog.reset (rate);

    if (capture == nullptr)
        capture = std::make_unique<CaptureAudioProcessor> (captureStreamFactory);

    if (! capture->isCaptureOpen())
        capture->prepare (rate, numChannels);
    else if (rate != capture->getSampleRate() || numChannels != capture->getNumChannels())
        continueInNewTake (rate, numChannels);   // a WAV file has one rate and one channel count

    midiRenderer.getPlayer().prepareToPlay (blockSize, rate);
    audition.prepareToPlay (blockSize, rate);

    if (auditionScratch.getNumChannels() != numChannels || auditionScratch.getNumSamples() != blockSize)
        auditionScratch.setSize (numChannels, blockSize);
}

void ZanticNonAraPlaybackRenderer::releaseResources()
{
    midiRenderer.getPlayer().releaseResources();
    audition.releaseResources();
}

void ZanticNonAraPlaybackRenderer::processBlock (juce::AudioBuffer<float>& buffer,
                                                 const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                                 PlayHeadState& playHead) noexcept
{
    if (playHead.IsHostPlaying())
    {
        const auto recording = capture != nullptr && capture->isRecording();

        if (recording)
        {
            // Only a block that goes into the file starts the capture: blocks played while the
            // file is still being opened would place the clip early on the song. A flag marks it,
            // not a negative start: a count-in plays at negative song times.
            if (! captureStarted.load())
            {
                captureStart = playHead.GetHostTime();
                captureStarted = true;
                captureStartFromBeats = position.hasValue() && zantic::platform::countInSeconds (*position).has_value();
                snapshotLog.restart (captureStart.load());
            }

            // Samples that found the ring full were played all the same: song time counts them.
            const auto before = capture->getSamplesWritten() + capture->getDroppedSamples();

            if (captureStartFromBeats && position.hasValue())
                anchorCaptureStart (*position, before);

            capture->push (buffer);

            if (position.hasValue())
                logPlayHeadSnapshot (*position, before);
        }
        else if (hasTrackSettings.load())
        {
            midiRenderer.applyRegionAudioMix (juce::AudioSourceChannelInfo (buffer), true);
            midiRenderer.renderNotes (buffer, playHead.GetHostTime());
        }
    }

    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    const auto chunk = auditionScratch.getNumSamples();

    if (channels > auditionScratch.getNumChannels() || chunk <= 0)
        return;

    // Hosts may send more samples than they announced: the scratch then takes them in pieces.
    for (int start = 0; start < n; start += chunk)
    {
        const auto count = std::min (chunk, n - start);
        juce::AudioBuffer<float> scratch (auditionScratch.getArrayOfWritePointers(), channels, count);
        audition.getNextAudioBlock (juce::AudioSourceChannelInfo (scratch));

        for (int ch = 0; ch < channels; ++ch)
            buffer.addFrom (ch, start, scratch, ch, 0, count);
    }
}

void ZanticNonAraPlaybackRenderer::anchorCaptureStart (const juce::AudioPlayHead::PositionInfo& position,
                                                       int64_t samplesBefore) noexcept
{
    if (zantic::platform::countInSeconds (position).has_value())
        return;

    captureStartFromBeats = false;
    const auto samples = position.getTimeInSamples();
    const auto rate = capture->getSampleRate();

    if (! samples.hasValue() || rate <= 0.0)
        return;

    // Beat positions are rounded to a few samples; a start further off means the host jumped
    // after the count-in, and the count-in's own reading stays.
    constexpr double largestBeatRoundingSeconds = 0.01;
    const auto start = (double) (*samples - samplesBefore) / rate;

    if (std::abs (start - captureStart.load()) <= largestBeatRoundingSeconds)
        captureStart = start;
}

//==============================================================================
void ZanticNonAraPlaybackRenderer::setCaptureStreamFactory (CaptureAudioProcessor::StreamFactory factory)
{
    jassert (! capturing.load());
    captureStreamFactory = std::move (factory);

    if (capture == nullptr || capture->isCaptureOpen())
        return;

    const auto rate = capture->getSampleRate();
    const auto channels = capture->getNumChannels();
    capture = std::make_unique<CaptureAudioProcessor> (captureStreamFactory);
    capture->prepare (rate, channels);
}

juce::Result ZanticNonAraPlaybackRenderer::startCapture (const juce::File& file)
{
    // A second start would move the running capture's start and reset its log under the audio thread.
    if (capturing.load())
        return juce::Result::ok();

    if (capture == nullptr)
        capture = std::make_unique<CaptureAudioProcessor> (captureStreamFactory);

    snapshotLog.reset (sampleRate);
    snapshotLog.clearDrained();
    captureStart = -1.0;
    captureStarted = false;
    firstTakeFile = file;
    earlierTakes.clear();

    const auto opened = capture->isRecording() ? juce::Result::ok() : capture->startRecording (file);
    capturing = capture->isRecording();

    if (capturing.load())
        snapshotLog.startDraining();

    return opened;
}

CaptureResult ZanticNonAraPlaybackRenderer::stopCapture()
{
    snapshotLog.stopDraining();

    if (capture == nullptr || ! capturing.exchange (false))
        return {};

    CaptureResult result;
    static_cast<CaptureTake&> (result) = finishTake();
    drainPlayHeadSnapshots();
    result.earlierTakes = std::exchange (earlierTakes, {});
    return result;
}

CaptureTake ZanticNonAraPlaybackRenderer::finishTake()
{
    const auto rate = capture->getSampleRate();
    const auto path = capture->stopRecording();

    CaptureTake take;
    take.file = path.isNotEmpty() ? juce::File (path) : juce::File();
    take.hostPlayed = captureStarted.load();
    take.start = take.hostPlayed ? captureStart.load() : -1.0;
    // The file's own length: with its gaps filled by silence it spans the song time it was played over.
    take.length = rate > 0.0 ? (double) capture->getSamplesInFile() / rate : 0.0;
    take.droppedSeconds = rate > 0.0 ? (double) capture->getDroppedSamples() / rate : 0.0;
    take.error = capture->getWriteError();
    return take;
}

void ZanticNonAraPlaybackRenderer::continueInNewTake (double rate, int numChannels)
{
    earlierTakes.push_back (finishTake());
    capture->prepare (rate, numChannels);
    snapshotLog.startNewTake (rate);
    captureStart = -1.0;
    captureStarted = false;

    const auto next = firstTakeFile.getParentDirectory().getNonexistentChildFile (
        firstTakeFile.getFileNameWithoutExtension() + "_" + juce::String ((int) earlierTakes.size() + 1), ".wav", false);
    const auto opened = capture->startRecording (next);

    // Nothing more is recorded; the stop still hands over the takes made so far.
    if (opened.failed())
        earlierTakes.back().error = (earlierTakes.back().error + "\nThe capture could not go on after the host changed its "
                                     "sample rate or channel count: " + opened.getErrorMessage()).trim();
}

//==============================================================================
void ZanticNonAraPlaybackRenderer::groupAdded (juce::String trackKey, const juce::String&, juce::Colour,
                                               bool, bool, bool, juce::String, juce::String,
                                               bool, bool, float, float, float, float)
{
    if (isCurrent (trackKey))
        hasTrackSettings = midiRenderer.syncTrackSettings (trackKey);
}

void ZanticNonAraPlaybackRenderer::groupRemoved (juce::String trackKey)
{
    if (isCurrent (trackKey))
        hasTrackSettings = false;
}

void ZanticNonAraPlaybackRenderer::regionPlaced (const juce::String& track, const juce::String& region, double, double)
{
    if (! isCurrent (track))
        return;

    midiRenderer.addRegionTrack (track + "|" + region);
    hasTrackSettings = midiRenderer.syncTrackSettings (track);
}

void ZanticNonAraPlaybackRenderer::regionRemoved (const juce::String& track, const juce::String& region)
{
    if (isCurrent (track))
        midiRenderer.removeRegionTrack (track + "|" + region);
}
