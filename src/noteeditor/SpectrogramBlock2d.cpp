/*
 * Converts a block of activation values into a tinted, partly transparent image and maps time to
 * its columns. SetBlock only marks the picture as out of date, and getImage draws it on demand,
 * while setColour redraws immediately. The drawing methods are const because the picture and its
 * flag are mutable caches. Both the note table and the picture run from the highest bin at the top
 * to the lowest.
 */
#include "noteeditor/SpectrogramBlock2d.h"

#include <algorithm>
#include <cmath>

// The clamps keep later divisions by bins, hop and sample rate away from zero. binCount is
// computed from the clamped binsPerSemitone, so that member must stay declared before it.
SpectrogramBlock2d::SpectrogramBlock2d (juce::String name, std::shared_ptr<Block2d> newBlock, int bins,
                                        juce::uint32 argb, const AAudioToPitch& geometry)
    : SpectrogramBase (std::move (name), argb),
      binsPerSemitone (juce::jmax (1, bins)),
      minFrequency (geometry.getMinFrequency()),
      binCount (geometry.getNumBins (binsPerSemitone)),
      hopSamples (juce::jmax (1, geometry.getHopSamples())),
      sampleRate (geometry.getSampleRate() > 0.0 ? geometry.getSampleRate() : 16000.0)
{
    SetBlock (std::move (newBlock));
}

SpectrogramBlock2d::~SpectrogramBlock2d() = default;

void SpectrogramBlock2d::SetBlock (std::shared_ptr<Block2d> newBlock)
{
    block = std::move (newBlock);

    // A null block leaves the picture as it is, so getImage keeps returning the last one drawn.
    if (block != nullptr)
    {
        pictureOutOfDate = true;
        rebuildBinNotes();
    }
}

void SpectrogramBlock2d::setColour (juce::uint32 argb)
{
    colour = argb;

    if (block != nullptr)
        rebuildPicture();
}

std::shared_ptr<juce::Image> SpectrogramBlock2d::getImage() const
{
    if (pictureOutOfDate && block != nullptr)
        rebuildPicture();

    return picture;
}

int SpectrogramBlock2d::columnAt (double sourceSeconds) const
{
    // With a hop of 384 at 16000 Hz, 1 s gives 41.67 and so column 42. There is no upper limit, so
    // a late time can lie beyond the picture.
    return juce::jmax ((int) std::nearbyint (sourceSeconds * sampleRate / hopSamples), 0);
}

std::shared_ptr<SpectrogramBase> SpectrogramBlock2d::copyLayer() const
{
    // The copy shares block and picture with this layer. Recolouring either one is harmless to the
    // other, as rebuildPicture installs a new image rather than drawing into the old.
    return std::make_shared<SpectrogramBlock2d> (*this);
}

juce::uint8 SpectrogramBlock2d::alphaOf (float value) noexcept
{
    const auto v = juce::jlimit (0.0f, 1.0f, value);
    // Squaring dims weak activations: 0.5 becomes 0.25 and an alpha of 64.
    const auto a = v * v;

    if (a <= 0.0f)
        return 0;

    if (a >= 1.0f)
        return 255;

    return (juce::uint8) std::nearbyint (a * 255.0f);
}

void SpectrogramBlock2d::rebuildBinNotes()
{
    const auto b = binsPerSemitone;
    // Starts half a semitone's bins lower, truncated towards zero, so that a semitone's bins
    // surround its centre. With b = 3, k is -1 and the first three bins lie at -1/3, 0 and +1/3
    // semitone, all rounding to one note.
    const auto k = b / -2;
    const auto base = minFrequency * std::pow (2.0, (double) k / (12.0 * b));
    const auto count = b * (binCount / b);

    std::vector<double> frequencies;
    frequencies.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        frequencies.push_back (base * std::pow (2.0, (double) i / (12.0 * b)));

    std::reverse (frequencies.begin(), frequencies.end());

    rowNotes.assign ((size_t) juce::jmax (0, binCount), 0);

    for (size_t i = 0; i < rowNotes.size() && i < frequencies.size(); ++i)
    {
        // 8.781359 is log2 (440), so 440 Hz gives MIDI note 69 and 27.5 Hz gives 21.
        const auto semis = 12.0f * (std::log2 ((float) frequencies[i]) - 8.781359f) + 69.0f;
        rowNotes[i] = (int) std::round (semis);
    }
}

void SpectrogramBlock2d::rebuildPicture() const
{
    // Callers make sure block is not null. The flag is cleared before the size check, so an empty
    // block is not retried on each getImage.
    pictureOutOfDate = false;
    const auto rows = block->getNumRows();
    const auto columns = block->getNumColumns();

    if (rows <= 0 || columns <= 0)
    {
        picture = std::make_shared<juce::Image>();
        return;
    }

    auto image = std::make_shared<juce::Image> (juce::Image::ARGB, columns, rows, true);
    const juce::Image::BitmapData pixels (*image, juce::Image::BitmapData::writeOnly);
    const auto base = juce::Colour (colour);

    for (int r = 0; r < rows; ++r)
    {
        const auto* row = block->getRow (r);

        // Image rows count downwards, so block row 0 lands at the bottom: with 88 rows it is drawn
        // at y = 87. The cell's alpha replaces that of the layer's colour.
        for (int c = 0; c < columns; ++c)
            pixels.setPixelColour (c, rows - 1 - r, base.withAlpha (alphaOf (row[c])));
    }

    picture = std::move (image);
}
