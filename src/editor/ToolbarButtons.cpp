/*
 * Draws the toolbar's text and icon buttons in theme colours on top of JUCE's ToolbarButton. The
 * text buttons hand the base an invisible image and paint their own label. The icon button gives
 * its images to the base but keeps plain pointers to them, through which it refits them after each
 * base update and recolours them when the theme changes. Recolouring works by exact match, so the
 * stored tint must always be the colour the icon has now.
 */
#include "editor/ToolbarButtons.h"

#include "lookandfeel/ZanticLookAndFeel.h"

namespace
{
/** JUCE's toolbar buttons want an image; a text button gets an invisible one. */
std::unique_ptr<juce::Drawable> blankImage()
{
    auto blank = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    // The rectangle gives the image bounds that are not empty, so it can be scaled to fit a box
    // like a real icon.
    p.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    blank->setPath (p);
    blank->setFill (juce::Colours::transparentBlack);
    return blank;
}

juce::Font arial (float height)
{
    return juce::FontOptions ("Arial", height, juce::Font::plain);
}
} // namespace

TextToolbarButton::TextToolbarButton (int itemId, const juce::String& text, bool clickToggles, const juce::String& tooltip,
                                      int buttonWidth, bool accent)
    : juce::ToolbarButton (itemId, text, blankImage(), nullptr), width (buttonWidth), useAccent (accent)
{
    setClickingTogglesState (clickToggles);
    setTooltip (tooltip);
}

bool TextToolbarButton::getToolbarItemSizes (int, bool, int& preferred, int& minSize, int& maxSize)
{
    // Equal preferred, minimum and maximum sizes keep the toolbar from stretching or shrinking the
    // button.
    preferred = minSize = maxSize = width;
    return true;
}

void TextToolbarButton::paintButtonArea (juce::Graphics& g, int w, int h, bool, bool)
{
    auto colour = findColour (useAccent ? ZanticLookAndFeel::accentColourId : ZanticLookAndFeel::toolbarTextColourId);

    // Only a toggling button is dimmed; one that merely clicks has no off state and keeps the full
    // colour.
    if (getClickingTogglesState() && ! getToggleState())
        colour = ButtonToolbarItemComponent::dimmed (colour);

    g.setColour (colour);
    g.setFont (arial (14.0f));
    g.drawText (getButtonText(), 0, 0, w, h, juce::Justification::centred, true);
}

//==============================================================================
CaptureAudioToolbarButton::CaptureAudioToolbarButton()
    : TextToolbarButton (itemId, "Capture Audio", true, "Click to record audio for processing", 120, false)
{
}

juce::Colour CaptureAudioToolbarButton::dotColour (bool capturing)
{
    return capturing ? juce::Colours::red.brighter (0.3f) : juce::Colours::darkred.darker (0.2f);
}

juce::Colour CaptureAudioToolbarButton::textColour (juce::Colour toolbarText, bool enabled)
{
    if (enabled)
        return toolbarText;

    // Disabled text loses its hue: the mean of the three channels becomes a grey, which is then
    // darkened and made opaque. A mean of 200 ends at about 153.
    const auto level = (toolbarText.getRed() + toolbarText.getGreen() + toolbarText.getBlue()) / 3;
    return juce::Colour::greyLevel (level / 255.0f).darker (0.3f).withAlpha (1.0f);
}

void CaptureAudioToolbarButton::paintButtonArea (juce::Graphics& g, int w, int h, bool, bool)
{
    const auto capturing = getToggleState();

    g.setColour (dotColour (capturing));
    // The dot spans x 8 to 18 and is centred vertically. The text starts at 26 and stops 4 pixels
    // before the right edge, so at width 120 it has 90 pixels.
    g.fillEllipse (8.0f, (float) (h - 10) / 2.0f, 10.0f, 10.0f);

    g.setColour (textColour (findColour (ZanticLookAndFeel::toolbarTextColourId), isEnabled()));
    g.setFont (arial (14.0f));
    g.drawFittedText (capturing ? "Stop Capture" : "Capture Audio", 26, 0, w - 30, h, juce::Justification::centredLeft, 1);
}

//==============================================================================
ButtonToolbarItemComponent::Images ButtonToolbarItemComponent::takeImages (std::unique_ptr<juce::Drawable> normalImage,
                                                                          std::unique_ptr<juce::Drawable> toggledImage)
{
    Images images;
    // The normal image is never null after this, while the toggled one may be.
    images.normal = normalImage != nullptr ? std::move (normalImage) : blankImage();
    images.toggled = std::move (toggledImage);
    // The plain pointers are taken here because the constructor moves the owning ones into the
    // base before it sets its own members. Moving a unique_ptr leaves the drawable at its address,
    // so they stay valid.
    images.normalView = images.normal.get();
    images.toggledView = images.toggled.get();
    return images;
}

ButtonToolbarItemComponent::ButtonToolbarItemComponent (int itemId, const juce::String& buttonText,
                                                        std::unique_ptr<juce::Drawable> normalImage,
                                                        std::unique_ptr<juce::Drawable> toggledImage, int size)
    : ButtonToolbarItemComponent (itemId, buttonText, takeImages (std::move (normalImage), std::move (toggledImage)), size)
{
}

ButtonToolbarItemComponent::ButtonToolbarItemComponent (int itemId, const juce::String& buttonText, Images images, int size)
    : juce::ToolbarButton (itemId, buttonText, std::move (images.normal), std::move (images.toggled)),
      text (buttonText), normal (images.normalView), toggled (images.toggledView),
      preferredWidth (size), preferredHeight (size)
{
}

juce::Colour ButtonToolbarItemComponent::dimmed (juce::Colour c)
{
    // Multiplying before dividing matters in whole numbers, as 5 / 7 alone would be 0. A channel
    // of 255 becomes 1275 / 7 = 182.
    return juce::Colour ((juce::uint8) (c.getRed() * 5 / 7), (juce::uint8) (c.getGreen() * 5 / 7),
                         (juce::uint8) (c.getBlue() * 5 / 7), c.getAlpha());
}

bool ButtonToolbarItemComponent::getToolbarItemSizes (int, bool, int& preferred, int& minSize, int& maxSize)
{
    preferred = minSize = maxSize = preferredWidth;
    return true;
}

void ButtonToolbarItemComponent::paintButtonArea (juce::Graphics& g, int w, int h, bool, bool)
{
    if (text.isEmpty())
        return;

    // An opaque accent gives 0.85, stored as 217 of 255. Disabled, it falls to 0.34, stored as 87.
    auto alpha = findColour (ZanticLookAndFeel::accentColourId).getFloatAlpha() * 0.85f;

    if (! isEnabled())
        alpha *= 0.4f;

    g.setColour (findColour (ZanticLookAndFeel::accentColourId).withAlpha ((juce::uint8) std::min (juce::roundToInt (alpha * 255.0f), 255)));
    g.setFont (arial (18.0f));
    g.drawText (text, 0, 0, w, h, juce::Justification::centred, false);
}

void ButtonToolbarItemComponent::fitImages()
{
    const auto area = getContentArea();
    // The box never exceeds the content area: an icon size of 24 in an area 40 wide and 20 high
    // gives a box of 24 by 20, and the image keeps its proportions inside it.
    const auto box = area.withSizeKeepingCentre (std::min (area.getWidth(), preferredWidth),
                                                 std::min (area.getHeight(), preferredHeight)).toFloat();

    for (auto* image : { normal, toggled })
    {
        if (image == nullptr)
            continue;

        // Fitting would divide by the image's size, so an empty image or box gets the identity
        // transform instead.
        if (image->getDrawableBounds().isEmpty() || box.isEmpty())
            image->setTransform ({});
        else
            image->setTransformToFit (box, juce::RectanglePlacement::centred);
    }
}

void ButtonToolbarItemComponent::resized()
{
    // The base fits the shown image to the whole content area, so fitImages has to run after it to
    // bring back the preferred size. The same order holds in the two methods below.
    juce::ToolbarButton::resized();
    fitImages();
}

void ButtonToolbarItemComponent::buttonStateChanged()
{
    juce::ToolbarButton::buttonStateChanged();
    fitImages();
}

void ButtonToolbarItemComponent::enablementChanged()
{
    juce::ToolbarButton::enablementChanged();
    fitImages();
}

void ButtonToolbarItemComponent::enableRetint()
{
    // The tint colour and the dimming must be set before this call, because the first replacement
    // runs at once and looks for them.
    retint = true;
    applyRetint();
}

void ButtonToolbarItemComponent::applyRetint()
{
    if (! retint)
        return;

    const auto accent = findColour (ZanticLookAndFeel::accentColourId);

    if (normal != nullptr)
    {
        // A button dimmed when off has its normal image drawn in the dimmed tint, so that is the
        // colour to look for. With a white tint it is grey 182. Both sides go through dimmed, so
        // the rounding matches.
        if (dimWhenOff != 0.0f)
            normal->replaceColour (dimmed (tintColour), dimmed (accent));
        else
            normal->replaceColour (tintColour, accent);
    }

    // The toggled image shows the on state and so carries the full tint, whatever dimWhenOff says.
    if (toggled != nullptr)
        toggled->replaceColour (tintColour, accent);

    // Remembers what the icon is drawn in now; without this the next theme change would search for
    // a colour that is no longer there.
    tintColour = accent;
    repaint();
}

void ButtonToolbarItemComponent::lookAndFeelChanged()
{
    juce::ToolbarButton::lookAndFeelChanged();
    applyRetint();
}

void ButtonToolbarItemComponent::parentHierarchyChanged()
{
    juce::ToolbarButton::parentHierarchyChanged();
    // A component can inherit its look and feel from its parent, so the accent may differ once the
    // button is added or moved.
    applyRetint();
}
