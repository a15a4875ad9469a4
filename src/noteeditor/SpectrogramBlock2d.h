#pragma once

#include "analysis/SpectrogramBase.h"
#include "model/AAudioToPitch.h"
#include "model/Block2d.h"

#include <memory>

/** A note-editor layer that shows a block of activations between 0 and 1 (rows: semitone bins
    from the lowest up; columns: analysis frames) as a picture behind the notes. Each cell becomes
    a pixel of the layer's colour whose alpha grows with the square of the value.

    The picture is built on first use and again only when the block or the colour changes.
    Owned through std::shared_ptr by the note editor; message thread only.
*/
class SpectrogramBlock2d  : public SpectrogramBase
{
public:
    SpectrogramBlock2d (juce::String name, std::shared_ptr<Block2d> block, int binsPerSemitone,
                        juce::uint32 colour, const AAudioToPitch& geometry);
    ~SpectrogramBlock2d() override;

    void SetBlock (std::shared_ptr<Block2d> newBlock);
    std::shared_ptr<Block2d> GetBlock() const   { return block; }

    //==============================================================================
    /** Stores the colour and, while a block is held, rebuilds the picture at once. */
    void setColour (juce::uint32 argb) override;
    /** The picture, rebuilt first when it is out of date; empty while no block was drawn. */
    std::shared_ptr<juce::Image> getImage() const override;

    int getNumBins() const override              { return binCount; }
    int getBinsPerSemitone() const override      { return binsPerSemitone; }
    /** max (round (t * sampleRate / hop), 0), halves to even. */
    int columnAt (double sourceSeconds) const override;
    double getSecondsPerColumn() const override  { return (double) hopSamples / sampleRate; }
    std::shared_ptr<SpectrogramBase> copyLayer() const override;

    /** Alpha of a cell value: 0 at or below 0, 255 at or above 1, round (v * v * 255) between. */
    static juce::uint8 alphaOf (float value) noexcept;

private:
    std::shared_ptr<Block2d> block;
    int binsPerSemitone = 1;
    double minFrequency = 27.5;
    int binCount = 88;
    int hopSamples = 384;
    double sampleRate = 16000.0;
    mutable std::shared_ptr<juce::Image> picture;
    mutable bool pictureOutOfDate = true;

    void rebuildBinNotes();
    void rebuildPicture() const;

    JUCE_LEAK_DETECTOR (SpectrogramBlock2d)
};
