/*
 * Computes bin frequencies as equal steps in pitch from 27.5 Hz and builds the note decoder; at 3
 * bins per semitone, bin 36 gives 55 Hz.
 */
#include "analysis/ZanticDrumsDisplayGeometry.h"

#include "analysis/OVF_Decoder.h"

#include <cmath>

double ZanticDrumsDisplayGeometry::getBinFrequency (int binsPerSemitone, int bin) const
{
    return 27.5 * std::pow (2.0, bin / (12.0 * binsPerSemitone));
}

std::shared_ptr<APitchActivationsToNotes> ZanticDrumsDisplayGeometry::makeDecoder() const
{
    return std::make_shared<OVF_Decoder> (384, 16000.0f, OvfDecoderParams());
}
