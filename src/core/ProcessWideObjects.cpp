/*
 * Defines the objects that live as long as the plug-in is loaded. The const ones are visible to
 * other files only because the header, included here, declares them extern.
 */
#include "core/ProcessWideObjects.h"

#include "noteeditor/VolumeFader.h"

dbg_stream_for_cout coutLogBuffer;

const juce::URL productPageUrl ("https://example.com/pages/zantic-drums");
const juce::URL documentationUrl ("https://docs.example.com/zantic/intro");

const juce::NormalisableRange<double> volumeFaderRange = VolumeFader::logarithmicRange (0.0f, 2.0f, 2.0f);

const juce::Colour pianoWhite (0xffffffff);
const juce::Colour pianoBlack (0xff000000);

const InstrumentSettings defaultInstrumentSettings { "", 21, 127, false, false, 0.6f, 0.3f, -2.0f, 5, 0 };
