#pragma once

#include "core/dbg_stream_for_cout.h"
#include "model/InstrumentMap.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** Objects that exist once per process, made when the plug-in is loaded and destroyed when
    it is unloaded. None depends on another. */

/** Our own diagnostics stream into the log through it; never the host's std::cout. */
extern dbg_stream_for_cout coutLogBuffer;

/** Opened in the default browser by the editor's "Goto website" command. */
extern const juce::URL productPageUrl;
/** Opened by the "Documentation" command and the note editor's help pop-up. */
extern const juce::URL documentationUrl;

/** 0 to 2 with curve factor 2: the middle of the travel is 2/3, unity gain sits at ~0.661. */
extern const juce::NormalisableRange<double> volumeFaderRange;

/** The drum-lane piano's key colours. */
extern const juce::Colour pianoWhite;
extern const juce::Colour pianoBlack;

/** Stands in for a missing instrument profile: the "general" settings without a model name. */
extern const InstrumentSettings defaultInstrumentSettings;
