#pragma once

#include "analysis/ViewableLayer.h"

/** A layer drawn as a picture: one column per time step, one row per frequency band, highest
    band at the top. The picture is shared between copies of a layer and never written once the
    layer is shared.
*/
class SpectrogramBase  : public ViewableLayer
{
public:
    using ViewableLayer::ViewableLayer;

    bool isSpectrogram() const override                      { return true; }
    std::shared_ptr<juce::Image> getImage() const override   { return image; }

    virtual int getNumBins() const = 0;
    virtual int getBinsPerSemitone() const = 0;
    /** The picture column of a time in source seconds. */
    virtual int columnAt (double sourceSeconds) const = 0;
    virtual double getSecondsPerColumn() const = 0;
    virtual bool reservedQuery() const                       { return false; }

    /** A new, independent layer with the same content, sharing the picture; the note model gives
        each region that shows the same audio its own copy. */
    virtual std::shared_ptr<SpectrogramBase> copyLayer() const = 0;

protected:
    std::shared_ptr<juce::Image> image;
};
