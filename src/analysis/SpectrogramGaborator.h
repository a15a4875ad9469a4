#pragma once

#include "analysis/SpectrogramBase.h"
#include "platform/gabor/GaborAnalyzer.h"
#include "platform/gabor/GaborCoefs.h"

#include <memory>
#include <vector>

/** A constant-Q spectrogram of one audio source, rendered once into a picture: one column per
    time step, one row per band from 4295 Hz (MIDI 108) at the top down to 26.8 Hz (MIDI 21),
    nine rows a semitone with the task's settings. Each pixel is the layer colour with an alpha
    that grows with the band's level there.

    Made and computed on a task's thread, then handed over and only read and re-ranged on the
    message thread. After compute it holds just the picture and the row table; copies share the
    picture.
*/
class SpectrogramGaborator  : public SpectrogramBase
{
public:
    SpectrogramGaborator (juce::String layerName, juce::uint32 layerColour);
    /** Same content and song range, source range 0..0, the same picture (not a copy of it). */
    SpectrogramGaborator (const SpectrogramGaborator&);
    ~SpectrogramGaborator() override;

    /** Analyses count samples at sampleRate and renders the picture; always true. What it
        cannot do throws: std::bad_alloc when the picture (4 bytes a pixel) and the band levels
        beside it (4 more while rendering) cannot be had, std::invalid_argument for a rate that
        gives no bands. The analysis state is gone when it returns, either way. */
    bool compute (const float* samples, int count, double sampleRate, int bandsPerOctave, int timeStep,
                  double referenceHz, float tuningOffset, juce::uint32 colour);

    //==============================================================================
    /** Stores the colour; a computed picture keeps the colour it was rendered with. */
    void setColour (juce::uint32 argb) override;
    int getNumBins() const override                  { return numBins; }
    int getBinsPerSemitone() const override          { return bandsPerOctave / 12; }
    int columnAt (double sourceSeconds) const override;
    double getSecondsPerColumn() const override      { return (double) timeStep / sampleRate; }
    std::shared_ptr<SpectrogramBase> copyLayer() const override;

    int getNumSamples() const noexcept               { return numSamples; }
    double getSampleRate() const noexcept            { return sampleRate; }
    int getTimeStep() const noexcept                 { return timeStep; }

    /** Rows and their bands: row r shows band firstRenderedBand + r of the analyzer. */
    static constexpr int firstRenderedBand = 268;
    static constexpr int endRenderedBand = 1060;

private:
    void resetParameters();
    void render (const float* samples);
    void makeImage (int columns, int rows, float minimum, float maximum);
    void freeAnalysis();

    int numSamples = 0;
    double sampleRate = 44100.0;
    std::unique_ptr<float[]> intensities;          // rows * columns, only during render
    std::vector<std::shared_ptr<zantic::gabor::coefs>> coefficients;
    std::shared_ptr<zantic::gabor::analyzer> analyzer;
    zantic::gabor::parameters parameters { zantic::gabor::log_fq_scale (12, 20.0 / 44100.0, 440.0 / 44100.0) };
    int timeStep = 1024;
    int bandsPerOctave = 12;
    int numBins = 96;
    double referenceHz = 440.0;
    double tuningOffset = 0.0;
    double secondsPerColumn = 0.0;

    SpectrogramGaborator& operator= (const SpectrogramGaborator&) = delete;
    JUCE_LEAK_DETECTOR (SpectrogramGaborator)
};
