/*
 * Three track buttons drawn from SVG text embedded here. Two are toggles that share one colour for
 * their accent; the third looks its track up in the model at each click and opens that track's mix
 * controls in a popup menu.
 */
#include "editor/TrackIconButtons.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/PitchModel.h"
#include "noteeditor/PitchTrackMixControls.h"

namespace
{
    // Filled shapes only: the button recolours every path, so an unfilled outline would fill.
    constexpr const char speakerIcon[] =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 56 56">)"
        R"(<path fill="#ffffff" d="M6 21h9l13-11v36L15 35H6z"/>)"
        R"(<path fill="#ffffff" d="M33 22q5 6 0 12l3 2q7-8 0-16z"/>)"
        R"(<path fill="#ffffff" d="M39 16q10 12 0 24l3 2q12-14 0-28z"/>)"
        R"(<path fill="#ffffff" d="M45 10q15 18 0 36l3 2q17-20 0-40z"/>)"
        R"(</svg>)";

    // The bars fill the 256 units evenly: 20 + 3 * 64 + 2 * 12 + 20.
    constexpr const char pianoKeysIcon[] =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">)"
        R"(<rect fill="#ffffff" x="20" y="36" width="64" height="184" rx="10"/>)"
        R"(<rect fill="#ffffff" x="96" y="36" width="64" height="184" rx="10"/>)"
        R"(<rect fill="#ffffff" x="172" y="36" width="64" height="184" rx="10"/>)"
        R"(</svg>)";

    // Each knob is centred on its rail: 7.25 + 0.75 and 4.5 + 3.5 both give 8, and the other pair
    // meets at 16.
    constexpr const char fadersIcon[] =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
        R"(<rect fill="#ffffff" x="7.25" y="2" width="1.5" height="20"/>)"
        R"(<rect fill="#ffffff" x="15.25" y="2" width="1.5" height="20"/>)"
        R"(<rect fill="#ffffff" x="4.5" y="13" width="7" height="4.5" rx="1"/>)"
        R"(<rect fill="#ffffff" x="12.5" y="5.5" width="7" height="4.5" rx="1"/>)"
        R"(</svg>)";

    const juce::Colour playingGreen { 0xff0c6e1e };
}

// sizeof counts the literal's closing null character, so 1 is taken off to pass the SVG text
// alone. This works only while the icon is an array; for a pointer sizeof would give the pointer's
// size.
SoloButton::SoloButton()
    : SvgButton2 ("audio", speakerIcon, sizeof (speakerIcon) - 1)
{
    setClickingTogglesState (true);
    setColour (ZanticLookAndFeel::accentColourId, playingGreen);
}

MidiPlayButton::MidiPlayButton()
    : SvgButton2 ("mixer", pianoKeysIcon, sizeof (pianoKeysIcon) - 1)
{
    setClickingTogglesState (true);
    setColour (ZanticLookAndFeel::accentColourId, playingGreen);
}

PitchTrackMixControlsButton::PitchTrackMixControlsButton (PitchModel& m, std::function<juce::String()> keySource)
    : SvgButton2 ("mixer", fadersIcon, sizeof (fadersIcon) - 1),
      model (m),
      getTrackKey (std::move (keySource))
{
}

void PitchTrackMixControlsButton::clicked()
{
    // Read once per click, so the lookup and the controls below use the same key even if the
    // source's answer changes later.
    const auto key = getTrackKey != nullptr ? getTrackKey() : juce::String();

    // A negative index means that the model has no such group, and no menu is built.
    if (model.FindGroup (key) < 0)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu takes ownership of the controls. The id only has to differ from 0, which JUCE keeps
    // for a dismissed menu; no callback is passed, so the result is not used.
    menu.addCustomItem (-1, std::make_unique<PitchTrackMixControls> (model, key), nullptr);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards));
}
