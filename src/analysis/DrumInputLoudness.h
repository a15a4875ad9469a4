#pragma once

#include <vector>

/** Brings a drum signal to -27 dB RMS measured over its active 0.1 s windows (those at or
    above RMS 0.001), without boosting its peak above -1 dB full scale. Attenuation is not
    limited. Works in place; returns the gain applied in dB, 0 when nothing changed. */
double NormaliseDrumInputLoudness (std::vector<float>& samples);
