/*
 * Lets the user choose a colour with a saturation and brightness square, a hue strip, channel
 * sliders, hex text or swatches, all working on one shared state: the colour plus a separate hue,
 * saturation and brightness. Sliders and swatches go through SetCurrentColour, which derives the
 * HSB values from the colour. The square and the strip write HSB values and call setColourFromHsb,
 * which derives the colour from them. Both routes end in UpdateParts, which refreshes the parts
 * built so far and, when asked, sends the change message.
 */
#include "lookandfeel/ColorPicker.h"


#include <juce_gui_extra/juce_gui_extra.h>

/** One channel, 0 to 255, shown and typed as two hex digits. */
class ColourComponentSlider  : public juce::Slider
{
public:
    explicit ColourComponentSlider (const juce::String& channelName)
        : juce::Slider (TRANS (channelName))
    {
        setRange (0.0, 255.0, 1.0);
    }

    juce::String getTextFromValue (double value) override
    {
        // Padding keeps two digits for small values: 10 shows as "0A", not "A".
        return juce::String::toHexString ((int) value).toUpperCase().paddedLeft ('0', 2);
    }

    double getValueFromText (const juce::String& text) override
    {
        // More than two digits can be typed, but the slider holds the result to its range: "1ff"
        // is 511 and becomes 255.
        return (double) text.getHexValue32();
    }
};

namespace
{
/** Markers let clicks through to the square or strip below. */
struct ColourSpaceMarker  : juce::Component
{
    ColourSpaceMarker()   { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        // A dark ring with a light one just inside it, so the marker stands out on both bright and
        // dark parts of the square.
        g.setColour (juce::Colour::greyLevel (0.1f));
        g.drawEllipse (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 1.0f);
        g.setColour (juce::Colour::greyLevel (0.9f));
        g.drawEllipse (2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f, 1.0f);
    }
};

struct HueSelectorMarker  : juce::Component
{
    HueSelectorMarker()   { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        juce::Path p;
        // Two triangles point inward from the left and right edges, leaving the hue between them
        // uncovered.
        p.addTriangle (1.0f, 1.0f, w * 0.3f, h * 0.5f, 1.0f, h - 1.0f);
        p.addTriangle (w - 1.0f, 1.0f, w * 0.7f, h * 0.5f, w - 1.0f, h - 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xbf));
        g.fillPath (p);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xbf));
        g.strokePath (p, juce::PathStrokeType (1.2f));
    }
};

constexpr int markerSize = 14;

// In a small window the layout arithmetic goes below zero, for example a width of 5 less two gaps
// of 4 gives -3; such sizes become 0.
void setBoundsClamped (juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}
} // namespace

//==============================================================================
ColorPicker::ColorPicker (int optionBits, int edge, int inner)
    : edgeGap (edge), innerEdge (inner)
{
    customButton.onClick = [this]
    {
        // The parts are switched first, which lays them out at the old size; setSize then lays
        // them out again if the size really changes.
        ShowComponents (customOptions);
        setSize (300, 400);
    };

    ShowComponents (optionBits);
}

ColorPicker::~ColorPicker() = default;

// Index 0 to 3 is red, green, blue, alpha. Null outside that range, and also before the sliders
// have first been shown.
juce::Slider* ColorPicker::getSlider (int index) const
{
    return juce::isPositiveAndBelow (index, (int) sliders.size()) ? sliders[(size_t) index].get() : nullptr;
}

ColorPicker::SwatchComponent* ColorPicker::getSwatchComponent (int index) const
{
    return juce::isPositiveAndBelow (index, (int) swatches.size()) ? swatches[(size_t) index].get() : nullptr;
}

// A grey has no hue of its own, so this sets hue to 0. It must therefore not run while the square
// or the strip is dragged, or the chosen hue would be lost on reaching grey.
void ColorPicker::recomputeHsb()
{
    colour.getHSB (hue, saturation, brightness);
}

// Switches the picker to another set of parts. The preview, the sliders and the square with its
// strip are built when first switched on and kept from then on, so their pointers may be null
// until then. Sends no change message.
void ColorPicker::ShowComponents (int newBits)
{
    recomputeHsb();

    // 0x04 and 0x40 only change how parts behave, never which exist.
    const int changed = (newBits & 0xbb) ^ bits;

    if ((changed & showPreview) != 0)
    {
        if ((bits & showPreview) == 0 && preview == nullptr)
        {
            preview = std::make_unique<ColorPreviewComp> (*this, (bits & editablePreview) != 0);
            addAndMakeVisible (*preview);
        }

        if (preview != nullptr)
            preview->setVisible ((newBits & showPreview) != 0);
    }

    if ((changed & showSliders) != 0)
    {
        if ((bits & showSliders) == 0 && sliders.empty())
        {
            for (auto* channel : { "red", "green", "blue", "alpha" })
            {
                auto slider = std::make_unique<ColourComponentSlider> (channel);
                slider->onValueChange = [this] { setColourFromSliders(); };
                // Added invisible; the loop below decides what is shown.
                addChildComponent (*slider);
                sliders.push_back (std::move (slider));
            }
        }

        for (auto& s : sliders)
            s->setVisible ((newBits & showSliders) != 0);

        if (! sliders.empty())
            sliders[3]->setVisible ((newBits & showAlpha) != 0);
    }

    if ((changed & showColourSpace) != 0)
    {
        if ((bits & showColourSpace) == 0 && colourSpace == nullptr)
        {
            // The square and the strip are created together, so a check of colourSpace for null
            // covers hueStrip as well.
            colourSpace = std::make_unique<ColorSpaceView> (*this, innerEdge);
            hueStrip = std::make_unique<HuePickerComp> (*this, innerEdge);
            addAndMakeVisible (*colourSpace);
            addAndMakeVisible (*hueStrip);
        }

        if (colourSpace != nullptr)
        {
            colourSpace->setVisible ((newBits & showColourSpace) != 0);
            hueStrip->setVisible ((newBits & showColourSpace) != 0);
        }
    }

    // The parent check keeps the button from being added again when it is switched off and on.
    if ((newBits & showCustomButton) != 0 && (bits & showCustomButton) == 0 && customButton.getParentComponent() != this)
        addAndMakeVisible (customButton);

    customButton.setVisible ((newBits & showCustomButton) != 0);

    // Must be stored before the layout below, which reads bits to decide which parts take up
    // space.
    bits = newBits;
    UpdateParts (false);
    resized();
}

// Sets the colour from outside, from the sliders or from a swatch, and tells listeners only if it
// really changes. While alpha is hidden the new colour is made opaque first.
void ColorPicker::SetCurrentColour (juce::Colour c)
{
    if (c == colour)
        return;

    if (! isAlphaShown())
        c = c.withAlpha ((juce::uint8) 0xff);

    if (c == colour)   // differed only in an alpha that is not shown
        return;

    colour = c;
    recomputeHsb();
    UpdateParts (true);
}

juce::Colour ColorPicker::GetCurrentColour() const
{
    // The stored colour may still carry an alpha from before alpha was hidden; callers get it as
    // opaque.
    return isAlphaShown() ? colour : colour.withAlpha ((juce::uint8) 0xff);
}

void ColorPicker::UpdateParts (bool send)
{
    if (! sliders.empty())
    {
        // Asynchronous, so that a slider's action sees all four channels already set.
        const auto notification = send ? juce::sendNotificationAsync : juce::dontSendNotification;
        // The callbacks lead to setColourFromSliders, which reads back these same four channels;
        // SetCurrentColour then finds the colour unchanged and stops, so there is no endless loop.
        sliders[0]->setValue (colour.getRed(), notification);
        sliders[1]->setValue (colour.getGreen(), notification);
        sliders[2]->setValue (colour.getBlue(), notification);
        sliders[3]->setValue (colour.getAlpha(), notification);
    }

    if (colourSpace != nullptr)
    {
        colourSpace->hueChanged();
        colourSpace->placeMarker();
        // Called directly because the strip's marker is placed in resized; the strip's size has
        // not changed here.
        hueStrip->resized();
    }

    if (preview != nullptr)
        preview->refresh();

    if (send)
        sendChangeMessage();
}

// Reads all four sliders whichever one moved, so the other three must already hold the current
// colour; UpdateParts sees to that.
void ColorPicker::setColourFromSliders()
{
    auto channel = [this] (int i) { return (juce::uint8) juce::jlimit (0, 255, (int) sliders[(size_t) i]->getValue()); };
    SetCurrentColour (juce::Colour (channel (0), channel (1), channel (2), channel (3)));
}

// Derives the colour from hue, saturation and brightness without computing them back. Dragging the
// saturation to 0 at hue 0.6 gives a grey, yet hue stays 0.6 and the strip's marker does not jump.
// Alpha is carried over.
void ColorPicker::setColourFromHsb (bool send)
{
    colour = juce::Colour (hue, saturation, brightness, colour.getAlpha());
    UpdateParts (send);
}

//==============================================================================
void ColorPicker::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ColourSelector::backgroundColourId));

    if ((bits & showSliders) == 0)
        return;

    g.setColour (findColour (juce::ColourSelector::labelTextColourId));
    g.setFont (juce::FontOptions (11.0f));

    // The names sit to the left of the sliders, ending 8 px before them: at a width of 300 a
    // slider starts at 60 and its name gets 52 px.
    for (auto& s : sliders)
        if (s->isVisible())
            g.drawText (s->getName() + ":", 0, s->getY(), s->getX() - 8, s->getHeight(),
                        juce::Justification::centredRight, false);
}

// Space for swatches, button and sliders is reserved from the bottom, the preview takes the top
// and the square gets the rest. With 300 x 400, a gap of 4, four sliders, 16 swatches and all
// parts shown, the reserves are 48, 28 and 92, the top is 38, and the square is 247 x 190 with the
// strip 41 wide beside it.
void ColorPicker::resized()
{
    const int W = getWidth(), H = getHeight(), E = edgeGap;
    const int N = GetNumSwatches();
    const int k = isAlphaShown() ? 4 : 3;
    // Rounds up to whole rows of eight: 8 swatches need one row, 9 need two.
    const int swatchRows = (N + 7) / 8;

    const int swatchSpace = ((bits & showSwatches) != 0 && N > 0) ? swatchRows * 22 + E : 0;
    const int buttonSpace = (bits & showCustomButton) != 0 ? E + 24 : 0;
    // Capped at 30 % of the height so that the sliders cannot crowd out the square in a low
    // window: at a height of 100, four sliders share 30 px instead of 92.
    const int sliderSpace = (bits & showSliders) != 0 ? juce::jmin (juce::roundToInt (H * 0.3), k * 22 + E) : 0;
    const int topSpace = (bits & showPreview) != 0 ? juce::jmin (juce::roundToInt (H * 0.2), 2 * E + 30) : E;

    if (preview != nullptr)
        setBoundsClamped (*preview, E, E, W - 2 * E, topSpace - 2 * E);

    int y = topSpace;

    if ((bits & showColourSpace) != 0 && colourSpace != nullptr)
    {
        const int hueWidth = juce::jmin (juce::roundToInt (W * 0.15), 50);
        setBoundsClamped (*colourSpace, E, topSpace, W - hueWidth - E - 4,
                          H - E - topSpace - sliderSpace - swatchSpace - buttonSpace);
        const int right = colourSpace->getRight();
        setBoundsClamped (*hueStrip, right + 4, topSpace, W - E - right - 4, colourSpace->getHeight());
        // This equals the bottom of the square when the space suffices. Without the square, y
        // stays at topSpace and the sliders move up below the preview.
        y = H - E - sliderSpace - swatchSpace - buttonSpace;
    }

    if ((bits & showSliders) != 0 && ! sliders.empty())
    {
        const int sliderHeight = juce::jmax (4, sliderSpace / k);

        for (int i = 0; i < k; ++i)
        {
            setBoundsClamped (*sliders[(size_t) i], juce::roundToInt (W * 0.2), y, juce::roundToInt (W * 0.72), sliderHeight - 2);
            y += sliderHeight;
        }
    }

    if (N == 0 || (bits & showSwatches) == 0)
        return;

    const int u = (W - 8) / 8;
    y += E;

    // Each swatch button is bound to an index, so the set is rebuilt when the count differs;
    // otherwise the existing buttons are just moved.
    if ((int) swatches.size() != N)
    {
        swatches.clear();

        for (int i = 0; i < N; ++i)
        {
            swatches.push_back (std::make_unique<SwatchComponent> (*this, i));
            addAndMakeVisible (*swatches.back());
        }
    }

    // Eight to a row. At a width of 300, u is 36, so the buttons start at 6, 42, 78 and so on and
    // are 32 px wide, which leaves a gap of 4.
    for (int i = 0; i < N; ++i)
        setBoundsClamped (*swatches[(size_t) i], 6 + (i % 8) * u, y + 2 + (i / 8) * 22, u - 4, 18);

    if ((bits & showCustomButton) != 0)
        setBoundsClamped (customButton, 4, y + E + swatchRows * 22, W - 2 * E - 4, 24);
}

//==============================================================================
ColorPicker::ColorPreviewComp::ColorPreviewComp (ColorPicker& o, bool editable)
    : owner (o), font (juce::FontOptions (14.0f, juce::Font::bold))
{
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);

    if (editable)
    {
        // A single click starts editing, and losing the focus keeps the typed text instead of
        // discarding it.
        label.setEditable (true, false, false);

        // The limits are set each time an editor opens, because whether alpha is shown can change
        // between edits.
        label.onEditorShow = [this]
        {
            if (auto* editor = label.getCurrentTextEditor())
                editor->setInputRestrictions (owner.isAlphaShown() ? 8 : 6, "1234567890ABCDEFabcdef");
        };

        label.onTextChange = [this]
        {
            auto c = juce::Colour ((juce::uint32) label.getText().getHexValue32());

            if (c == shown || c == owner.colour)
                return;

            // Six typed digits carry no alpha: "336699" is read as 00336699 and would be
            // invisible, so it becomes ff336699.
            if (! owner.isAlphaShown())
                c = c.withAlpha ((juce::uint8) 0xff);

            owner.colour = c;
            // The colour was written directly, not through SetCurrentColour, so the HSB values
            // have to be brought in line before the parts are updated from them.
            owner.recomputeHsb();
            owner.UpdateParts (true);
        };
    }

    addAndMakeVisible (label);
}

ColorPicker::ColorPreviewComp::~ColorPreviewComp() = default;

void ColorPicker::ColorPreviewComp::refresh()
{
    const auto c = owner.GetCurrentColour();

    if (c == shown)
        return;

    shown = c;
    // Measured against the colour laid over white, so the text stays readable on a nearly
    // transparent colour.
    const auto textColour = juce::Colours::white.overlaidWith (c).contrasting (1.0f);
    label.setColour (juce::Label::textColourId, textColour);
    label.setColour (juce::Label::textWhenEditingColourId, textColour);

    const auto text = c.toDisplayString (owner.isAlphaShown());
    // Sent without notification, or the label's onTextChange would treat this refresh as typed
    // input.
    label.setText (text, juce::dontSendNotification);
    // Rounded up so that a fraction of a pixel does not cut the last digit; resized uses the width
    // to centre the label.
    labelWidth = (int) std::ceil (font.getStringWidthFloat (text));
    resized();
    repaint();
}

void ColorPicker::ColorPreviewComp::paint (juce::Graphics& g)
{
    g.fillCheckerBoard (getLocalBounds().toFloat(), 10.0f, 10.0f,
                        juce::Colour (0xffdddddd).overlaidWith (shown),
                        juce::Colour (0xffffffff).overlaidWith (shown));
}

void ColorPicker::ColorPreviewComp::resized()
{
    label.setBounds (getLocalBounds().withSizeKeepingCentre (labelWidth + 10, (int) font.getHeight() + 10));
}

//==============================================================================
ColorPicker::ColorSpaceView::ColorSpaceView (ColorPicker& o, int e)
    : owner (o), edge (e), marker (std::make_unique<ColourSpaceMarker>())
{
    addAndMakeVisible (*marker);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

ColorPicker::ColorSpaceView::~ColorSpaceView() = default;

// The shading depends on the hue alone, apart from the size, so changes of saturation or
// brightness only move the marker and keep the cached image.
void ColorPicker::ColorSpaceView::hueChanged()
{
    if (owner.hue == lastHue)
        return;

    lastHue = owner.hue;
    image = {};
    repaint();
}

void ColorPicker::ColorSpaceView::placeMarker()
{
    // The marker is centred on the current saturation and brightness, brightest at the top. With a
    // width of 214 and saturation 0.5 the centre is at 100 + 7 = 107.
    const int s = juce::jmax (markerSize, 2 * edge);
    marker->setBounds ((int) ((float) juce::jmax (getWidth() - 14, 0) * owner.saturation) + 7 - s / 2,
                       (int) ((1.0f - owner.brightness) * (float) juce::jmax (getHeight() - 14, 0)) + 7 - s / 2,
                       s, s);
}

void ColorPicker::ColorSpaceView::mouseDown (const juce::MouseEvent& e)
{
    mouseDrag (e);
}

void ColorPicker::ColorSpaceView::mouseDrag (const juce::MouseEvent& e)
{
    // At least 1, so that a view no larger than its margins does not cause a division by zero.
    const auto spanX = (float) juce::jmax (1, getWidth() - 2 * edge);
    const auto spanY = (float) juce::jmax (1, getHeight() - 2 * edge);
    // Clamping lets a drag run past the border and stay at the extreme. With an edge of 7 and a
    // width of 214, x = 107 gives 100 / 200 = 0.5.
    const auto s = juce::jlimit (0.0f, 1.0f, (e.position.x - (float) edge) / spanX);
    const auto b = juce::jlimit (0.0f, 1.0f, 1.0f - (e.position.y - (float) edge) / spanY);

    // A drag along or beyond a border often gives the same values again; stopping here avoids a
    // needless update and change message.
    if (s == owner.saturation && b == owner.brightness)
        return;

    owner.saturation = s;
    owner.brightness = b;
    owner.setColourFromHsb (true);
}

void ColorPicker::ColorSpaceView::paint (juce::Graphics& g)
{
    const int iw = getWidth() / 2, ih = getHeight() / 2;

    // Built on demand, after hueChanged or resized has dropped the old image. A view less than 2
    // px wide or high gets none, and nothing is drawn.
    if (image.isNull() && iw > 0 && ih > 0)
    {
        // Half resolution: the shading is smooth, and this is what a hue drag pays for.
        image = juce::Image (juce::Image::RGB, iw, ih, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < iw; ++x)
                pixels.setPixelColour (x, y, juce::Colour (lastHue, (float) x / (float) iw,
                                                           1.0f - (float) y / (float) ih, 1.0f));
        ++imageBuilds;
    }

    if (image.isNull())
        return;

    // drawImage uses the context's current opacity, so it is set explicitly.
    g.setOpacity (1.0f);
    g.drawImage (image, getLocalBounds().reduced (edge).toFloat(), juce::RectanglePlacement::stretchToFit);
}

void ColorPicker::ColorSpaceView::resized()
{
    // The image is built for one size and the marker's place depends on it too, so both are
    // renewed.
    image = {};
    placeMarker();
}

//==============================================================================
ColorPicker::HuePickerComp::HuePickerComp (ColorPicker& o, int e)
    : owner (o), edge (e), marker (std::make_unique<HueSelectorMarker>())
{
    addAndMakeVisible (*marker);
}

ColorPicker::HuePickerComp::~HuePickerComp() = default;

void ColorPicker::HuePickerComp::mouseDown (const juce::MouseEvent& e)
{
    mouseDrag (e);
}

void ColorPicker::HuePickerComp::mouseDrag (const juce::MouseEvent& e)
{
    // As in the square, the span is at least 1 to avoid dividing by zero, and positions beyond the
    // ends are held at 0 or 1.
    const auto span = (float) juce::jmax (1, getHeight() - 2 * edge);
    const auto h = juce::jlimit (0.0f, 1.0f, (e.position.y - (float) edge) / span);

    if (h == owner.hue)
        return;

    owner.hue = h;
    owner.setColourFromHsb (true);
}

void ColorPicker::HuePickerComp::paint (juce::Graphics& g)
{
    juce::ColourGradient gradient;
    gradient.isRadial = false;
    gradient.point1 = { 0.0f, (float) edge };
    gradient.point2 = { 0.0f, (float) getHeight() };

    // Blending straight from one end to the other cannot run through the hues, so 51 stops, 0.02
    // apart, carry the fully saturated colours.
    for (int i = 0; i <= 50; ++i)
    {
        const auto position = (float) i * 0.02f;
        gradient.addColour (position, juce::Colour (position, 1.0f, 1.0f, 1.0f));
    }

    g.setGradientFill (gradient);
    g.fillRect (getLocalBounds().reduced (edge));
}

void ColorPicker::HuePickerComp::resized()
{
    // Also run by UpdateParts whenever the hue may have moved. With a height of 214 and hue 0.25
    // the centre is at 50 + 7 = 57, so the 14 px marker starts at 50.
    const int centreY = (int) ((float) juce::jmax (getHeight() - 14, 0) * owner.hue) + 7;
    marker->setBounds (0, centreY - markerSize / 2, getWidth(), markerSize);
}

//==============================================================================
ColorPicker::SwatchComponent::SwatchComponent (ColorPicker& o, int i)
    : juce::Button ("cp"), owner (o), index (i)
{
    // The text is fetched once, when the button is built; a swatch that needs another tooltip
    // later has to set it anew.
    setTooltip (owner.GetSwatchTooltip (index));
}

ColorPicker::SwatchComponent::~SwatchComponent() = default;

void ColorPicker::SwatchComponent::pick()
{
    owner.SetCurrentColour (owner.GetSwatchColour (index));
}

// Does not call the base class, so a swatch acts as soon as the mouse goes down and juce::Button's
// own click handling is not involved. In one-click mode every button picks and reports; otherwise
// a right click opens the menu and other buttons just pick.
void ColorPicker::SwatchComponent::mouseDown (const juce::MouseEvent& e)
{
    if ((owner.bits & oneClickSwatches) != 0)
    {
        pick();

        if (owner.onSwatchPicked)
            owner.onSwatchPicked (&owner);

        return;
    }

    if (! e.mods.isRightButtonDown())
    {
        pick();
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Use this swatch as the current colour"));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Set this swatch to the current colour"));
    // The menu is answered later, and the swatch may have been rebuilt by a new layout in the
    // meantime; the safe pointer then drops the answer.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safeThis = juce::Component::SafePointer<SwatchComponent> (this)] (int result)
                        {
                            if (auto* swatch = safeThis.getComponent())
                                swatch->menuResult (result);
                        });
}

// Picks again and reports the choice through onSwatchPicked, which in the ordinary mode a single
// click does not do.
void ColorPicker::SwatchComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    pick();

    if (owner.onSwatchPicked)
        owner.onSwatchPicked (&owner);
}

// A result of 0, which JUCE sends when the menu is closed without a choice, matches neither branch
// and changes nothing.
void ColorPicker::SwatchComponent::menuResult (int result)
{
    if (result == 1)
    {
        pick();
    }
    else if (result == 2)
    {
        const auto c = owner.GetCurrentColour();

        if (c != owner.GetSwatchColour (index))
        {
            owner.SetSwatchColour (index, c);
            // The swatch holds no colour of its own and gets it from the owner when painting, so a
            // stored change shows only after a repaint.
            repaint();
        }
    }
}

void ColorPicker::SwatchComponent::paintButton (juce::Graphics& g, bool, bool)
{
    const auto c = owner.GetSwatchColour (index);
    // Overlaying both checker shades lets the pattern show through a translucent colour, while an
    // opaque one covers it completely.
    g.fillCheckerBoard (getLocalBounds().toFloat(), 6.0f, 6.0f,
                        juce::Colour (0xffdddddd).overlaidWith (c), juce::Colour (0xffffffff).overlaidWith (c));
}
