/*
 * Fills the about dialog's content once, in the constructor, and afterwards only paints and lays
 * it out. Colours come from the default look and feel, with fixed fallbacks. The build date is
 * worked out from the compiler's own date string.
 */
#include "editor/AboutWindow.h"

#include "core/ProductVersion.h"
#include "lookandfeel/ZanticLookAndFeel.h"

#if ZANTIC_HAS_BINARY_DATA
 #include "ZanticBinaryData.h"
#endif

namespace
{
// Returns a null image when the binary data is not built in, the resource is not found or it
// cannot be decoded.
juce::Image decodeLogo()
{
   #if ZANTIC_HAS_BINARY_DATA
    int size = 0;

    if (const auto* data = ZanticBinaryData::getNamedResource ("zantic_about_logo_png", size))
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
   #endif

    return {};
}

// Asks first whether the look defines the colour, because findColour asserts on an unknown id;
// another look then gets the fallback.
juce::Colour paletteColour (int colourId, juce::Colour fallback)
{
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    return laf.isColourSpecified (colourId) ? laf.findColour (colourId) : fallback;
}
} // namespace

AboutWindow::AboutWindow()
{
    logo.setImage (decodeLogo(), juce::RectanglePlacement::centred);
    // __DATE__ is fixed when this source is compiled, so that is the day shown.
    versionLabel.setText (versionText (__DATE__), juce::dontSendNotification);
    creditLabel.setText (TRANS ("Drum model trained on the Groove MIDI performances (CC BY 4.0) and free drum kits."),
                         juce::dontSendNotification);
    noticeLabel.setText (TRANS ("Free software under the GNU Affero General Public License, version 3."),
                         juce::dontSendNotification);

    const auto text = paletteColour (ZanticLookAndFeel::menuTextColourId, juce::Colours::black);

    for (auto* label : { &versionLabel, &noticeLabel, &creditLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, text);
    }

    for (auto* child : std::initializer_list<juce::Component*> { &logo, &versionLabel, &noticeLabel, &creditLabel })
        addAndMakeVisible (child);
}

AboutWindow::~AboutWindow()
{
    if (onClose)
        onClose();
}

juce::String AboutWindow::versionText (const char* compilerDate)
{
    // "Dec  1 2026" splits into an empty token too, which must go before the parts are indexed.
    // Reading the day as a number turns "01" into "1".
    auto parts = juce::StringArray::fromTokens (juce::String (compilerDate), " ", {});
    parts.removeEmptyStrings();
    const auto month = parts[0];
    const auto day = juce::String (parts[1].getIntValue());
    const auto year = parts[2];

    return juce::String ("Version Zantic Drums  ") + zantic::productVersion + "    Build date: " + day + " " + month + " " + year;
}

void AboutWindow::paint (juce::Graphics& g)
{
    g.fillAll (paletteColour (ZanticLookAndFeel::panelColourId, juce::Colours::white));
}

void AboutWindow::resized()
{
    auto area = getLocalBounds();
    // Never takes more than is left. At a height of 300 the rows and gaps down to the credit line
    // use 291, so the notice gets 9 pixels instead of 16.
    const auto take = [&area] (int height) { return area.removeFromTop (std::min (height, area.getHeight())); };

    logo.setBounds (take (logoHeight));
    take (10);
    versionLabel.setBounds (take (24));
    take (15);
    creditLabel.setBounds (take (16));
    noticeLabel.setBounds (take (16));
}
