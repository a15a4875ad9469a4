#include "analysis/SpectrogramGaborator.h"

#include "platform/Platform.h"
#include "platform/gabor/GaborRender.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Analysis and rendering take turns over this many samples, so only a few seconds of
    // coefficients exist at any time, however long the source.
    constexpr int analysisChunk = 1 << 17;
}

SpectrogramGaborator::SpectrogramGaborator (juce::String layerName, juce::uint32 layerColour)
    : SpectrogramBase (std::move (layerName), layerColour)
{
    resetParameters();
}

SpectrogramGaborator::SpectrogramGaborator (const SpectrogramGaborator& other)
    : SpectrogramBase (other),
      numSamples (other.numSamples),
      sampleRate (other.sampleRate),
      parameters (other.parameters),
      timeStep (other.timeStep),
      bandsPerOctave (other.bandsPerOctave),
      numBins (other.numBins),
      referenceHz (other.referenceHz),
      tuningOffset (other.tuningOffset),
      secondsPerColumn (other.secondsPerColumn)
{
    image = other.image;
    sourceStart = sourceEnd = 0.0;
}

SpectrogramGaborator::~SpectrogramGaborator() = default;

std::shared_ptr<SpectrogramBase> SpectrogramGaborator::copyLayer() const
{
    return std::make_shared<SpectrogramGaborator> (*this);
}

void SpectrogramGaborator::setColour (juce::uint32 argb)
{
    ViewableLayer::setColour (argb);
}

int SpectrogramGaborator::columnAt (double sourceSeconds) const
{
    // Ties go to the even column.
    const auto column = std::nearbyint (sourceSeconds * sampleRate / timeStep);

    if (! (column > 0.0))
        return 0;

    return (int) std::min (column, (double) std::numeric_limits<int>::max());
}

//==============================================================================
void SpectrogramGaborator::resetParameters()
{
    timeStep = 1024;
    bandsPerOctave = 12;
    numBins = 96;
    referenceHz = 440.0;
    tuningOffset = 0.0;
    secondsPerColumn = 0.0;
    parameters = zantic::gabor::parameters (zantic::gabor::log_fq_scale (12, 20.0 / sampleRate, 440.0 / sampleRate), 0.7, 1e-5);
    freeAnalysis();
}

void SpectrogramGaborator::freeAnalysis()
{
    intensities.reset();
    coefficients.clear();
    analyzer.reset();
}

bool SpectrogramGaborator::compute (const float* samples, int count, double rate, int bands, int step,
                                    double reference, float offset, juce::uint32 newColour)
{
    // Whatever happens, the heavy analysis state does not outlive this call.
    struct FreeAnalysisOnExit
    {
        SpectrogramGaborator& layer;
        ~FreeAnalysisOnExit() { layer.freeAnalysis(); }
    } freeOnExit { *this };

    resetParameters();
    colour = newColour;

    bandsPerOctave = bands;
    timeStep = step;
    sampleRate = rate;
    referenceHz = reference;
    tuningOffset = -offset;
    parameters = zantic::gabor::parameters (zantic::gabor::log_fq_scale (bandsPerOctave, 20.0 / sampleRate, referenceHz / sampleRate),
                                            0.7, 1e-5);
    analyzer = std::make_shared<zantic::gabor::analyzer> (parameters);

    // Rows are named against A = 440 Hz whatever the bands were aligned to.
    referenceHz = 440.0;

    // An empty signal still gets its row table and a picture without columns.
    numSamples = samples != nullptr ? std::max (0, count) : 0;
    secondsPerColumn = timeStep / sampleRate;
    coefficients.push_back (std::make_shared<zantic::gabor::coefs> (*analyzer, firstRenderedBand, endRenderedBand));

    render (samples);
    return true;
}

//==============================================================================
void SpectrogramGaborator::render (const float* samples)
{
    if (coefficients.empty() || analyzer == nullptr)
        return;

    // Far from a hit, filter tails reach sizes where denormal arithmetic would crawl.
    const juce::ScopedNoDenormals noDenormals;

    int e = 0;

    while (((int64_t) 2 << e) <= timeStep)
        ++e;

    timeStep = 1 << e;
    const auto columns = numSamples >> e;
    const auto rows = juce::jlimit (0, endRenderedBand - firstRenderedBand, analyzer->bands_end() - firstRenderedBand);

    // Every value is written once by the rendering below, so the memory starts untouched.
    const auto numValues = (size_t) rows * (size_t) columns;
    intensities.reset (new float[numValues]);
    zantic::platform::adviseHugePages (intensities.get(), numValues * sizeof (float));
    auto& coefs = *coefficients.front();
    std::vector<int64_t> rendered ((size_t) rows, 0);
    auto lowest = std::numeric_limits<float>::max();
    auto highest = std::numeric_limits<float>::lowest();

    for (int64_t t0 = 0; t0 < numSamples;)
    {
        const auto t1 = std::min ((int64_t) numSamples, t0 + analysisChunk);
        analyzer->analyze (samples + t0, t0, t1, coefs);
        t0 = t1;

        if (t0 == numSamples)
            analyzer->finish (coefs);

        for (int r = 0; r < rows; ++r)
        {
            const auto band = firstRenderedBand + r;
            const auto ready = std::min ((int64_t) columns, coefs.columns_ready (band, e));
            auto& done = rendered[(size_t) r];

            if (ready <= done)
                continue;

            auto* segment = intensities.get() + (size_t) r * (size_t) columns + (size_t) done;
            zantic::gabor::render_magnitudes (*analyzer, coefs, band, band + 1, done, ready, e, segment, (size_t) columns);
            coefs.forget_before (band, ready << e);

            // Compressed while the values are still in the cache.
            for (auto* v = segment; v < segment + (ready - done); ++v)
            {
                *v = std::log10 (1.0f + 250.0f * *v);
                lowest = std::min (lowest, *v);
                highest = std::max (highest, *v);
            }

            done = ready;
        }
    }

    // Every column is ready once the analysis has finished; this only guards the picture
    // against memory that was never written.
    for (int r = 0; r < rows; ++r)
    {
        if (rendered[(size_t) r] < columns)
        {
            std::fill (intensities.get() + (size_t) r * (size_t) columns + (size_t) rendered[(size_t) r],
                       intensities.get() + (size_t) (r + 1) * (size_t) columns, 0.0f);
            lowest = std::min (lowest, 0.0f);
            highest = std::max (highest, 0.0f);
        }
    }

    coefficients.clear();
    makeImage (columns, rows, lowest, highest);

    rowNotes.resize ((size_t) rows);
    const auto referenceLog = std::log2 ((float) referenceHz);

    for (int r = 0; r < rows; ++r)
    {
        const auto hz = (float) (analyzer->band_ff (firstRenderedBand + r) * sampleRate);
        rowNotes[(size_t) r] = hz > 0.0f ? (int) std::roundf (12.0f * (std::log2 (hz) - referenceLog) + 69.0f) : 0;
    }

    freeAnalysis();
}

void SpectrogramGaborator::makeImage (int columns, int rows, float minimum, float maximum)
{
    if (columns <= 0 || rows <= 0)
    {
        image = std::make_shared<juce::Image>();
        return;
    }

    // A picture that a copy already shows is never written again.
    if (image == nullptr || image.use_count() > 1 || image->getWidth() != columns || image->getHeight() != rows)
    {
        image = std::make_shared<juce::Image> (juce::SoftwareImageType().create (juce::Image::ARGB, columns, rows, false));
        const juce::Image::BitmapData fresh (*image, juce::Image::BitmapData::writeOnly);
        zantic::platform::adviseHugePages (fresh.data, (size_t) fresh.lineStride * (size_t) rows);
    }

    const auto scale = 1.0f / (maximum - minimum);

    // Pixels are premultiplied: one table entry per alpha.
    juce::PixelARGB pixels[256];

    for (int a = 0; a < 256; ++a)
        pixels[a] = juce::Colour (colour).withAlpha ((juce::uint8) a).getPixelARGB();

    const juce::Image::BitmapData bitmap (*image, juce::Image::BitmapData::writeOnly);

    for (int r = 0; r < rows; ++r)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (r));
        const auto* values = intensities.get() + (size_t) r * (size_t) columns;

        for (int c = 0; c < columns; ++c)
        {
            auto n = (values[c] - minimum) * scale;

            // A silent source has max == min: 0 * inf is not a number, and so transparent.
            if (! (n >= 1.0f / 65536.0f))
                n = 0.0f;

            line[c] = pixels[(int) (std::sqrt (std::min (n, 1.0f)) * 255.0f)];
        }
    }
}
