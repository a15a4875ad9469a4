/*
 * Lays out and paints alert windows, and paints title bars, window borders, tabs, property rows,
 * call-out boxes, progress bars and file browser rows. createAlertWindow lets JUCE build an alert,
 * then measures the text again, fixes the final bounds and places the buttons. drawAlertBox later
 * uses the same text area and, when needed, the same text layout helper, so the height reserved
 * and the text painted agree. Rectangles largely come from LookAndFeelGeometry, and most colours
 * are looked up through the component being drawn, so its own overrides count.
 */
#include "lookandfeel/AssetHelpers.h"
#include "lookandfeel/LookAndFeelGeometry.h"
#include "lookandfeel/ZanticLookAndFeel.h"

namespace geometry = LookAndFeelGeometry;

namespace
{
// Decides both the text area and the justification, so measuring and drawing have to ask the same
// question.
bool hasIcon (const juce::AlertWindow& window)
{
    return window.getAlertType() != juce::MessageBoxIconType::NoIcon;
}

// Looks at direct children only and keeps their order, which becomes the left-to-right order in
// layOutAlertButtons. The pointers are borrowed; the window's children are not owned by the array.
juce::Array<juce::TextButton*> alertButtons (juce::AlertWindow& window)
{
    juce::Array<juce::TextButton*> buttons;

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button);

    return buttons;
}

/** The window's title and message laid out as JUCE lays them out, at the given width. The
    message is read back from the window's description, which JUCE keeps as "title. message". */
juce::TextLayout alertTextLayout (juce::AlertWindow& window, float width)
{
    auto& lf = window.getLookAndFeel();
    const auto prefix = window.getName() + ". ";
    const auto description = window.getDescription();
    // With the name "Save" and the description "Save. Discard changes?", the six-character prefix
    // "Save. " is cut and "Discard changes?" remains. A description without that prefix leaves the
    // message empty, and only the title is laid out.
    const auto message = description.startsWith (prefix) ? description.substring (prefix.length()) : juce::String();

    juce::AttributedString text;
    text.append (window.getName(), lf.getAlertWindowTitleFont());

    if (message.isNotEmpty())
        text.append ("\n\n" + message, lf.getAlertWindowMessageFont());

    // Set after both appends, because it colours the text already in the string.
    text.setColour (window.findColour (juce::AlertWindow::textColourId));
    text.setJustification (hasIcon (window) ? juce::Justification::topLeft : juce::Justification::centredTop);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (text, width);
    return layout;
}
} // namespace

//==============================================================================
juce::AlertWindow* ZanticLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    auto* window = LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                      numButtons, associatedComponent);
    window->setAlwaysOnTop (true);
    window->setBounds (geometry::alertWindowBounds (window->getBounds()));
    // AlertWindow ignores a message equal to its current one, so it is emptied first to force a
    // new layout within the bounds just set.
    window->setMessage ({});
    window->setMessage (message);

    // JUCE's setMessage only ever grows the window, past 800 px for a long message: clamp
    // again, and give a message re-flowed to the narrower text area the height it needs.
    auto bounds = geometry::alertWindowBounds (window->getBounds());
    // Only the width of this area is used below. The later height change therefore does not
    // invalidate the measurement, as the width stays the same.
    const auto area = geometry::alertTextArea (bounds.getWidth(), bounds.getHeight(), hasIcon (*window));
    const auto textHeight = alertTextLayout (*window, (float) area.getWidth()).getHeight();
    // The buttons end at 95% of the height, so the text plus 58 px of spacing and button room has
    // to fit in that part. A text height of 100 gives 158 / 0.95 = 166.3, rounded up to 167.
    const auto neededHeight = (int) std::ceil ((textHeight + 20.0f + 38.0f) / 0.95f);
    // Leaves 50 px of the parent's height free, but never limits the growth to less than 200 px.
    const auto parentHeight = juce::jmax (200, window->getParentHeight() - 50);
    // The height only grows here, around the same centre. With a parent of 800 px a needed height
    // of 900 is cut to 750, and bounds that are already taller than that are kept.
    bounds = bounds.withSizeKeepingCentre (bounds.getWidth(), juce::jmax (bounds.getHeight(), juce::jmin (neededHeight, parentHeight)));

    // The final size must be set before the buttons are placed, since their positions are computed
    // from the window's width and height.
    window->setBounds (bounds);
    layOutAlertButtons (*window);

    for (auto* button : alertButtons (*window))
    {
        // Shifts the centred row 20 px to the right. This has to follow layOutAlertButtons, which
        // assigns absolute positions: calling it again would drop the shift.
        button->setTopLeftPosition (button->getX() + 20, button->getY());
        button->getProperties().set ("HasFocus", true);
    }

    return window;
}

void ZanticLookAndFeel::layOutAlertButtons (juce::AlertWindow& window) const
{
    // JUCE's own placement, for the window's final size: centred in a row near the bottom.
    const auto buttons = alertButtons (window);
    // Starts one gap below zero to cancel the gap added after the last button. Two 80 px buttons
    // give -16 + 96 + 96 = 176, so in a 400 px window they start at x = 112 and x = 208. Without
    // buttons neither loop does anything.
    int total = -16;

    for (auto* b : buttons)
        total += b->getWidth() + 16;

    auto x = (window.getWidth() - total) / 2;

    for (auto* b : buttons)
    {
        // Aligns the bottom edges at 95% of the height, whatever each button's height. The divisor
        // in createAlertWindow's height calculation relies on the same fraction.
        b->setTopLeftPosition (x, window.proportionOfHeight (0.95f) - b->getHeight());
        x += b->getWidth() + 16;
    }
}

// JUCE's proposed text area is ignored in favour of the geometry helper's, the one
// createAlertWindow measured with.
void ZanticLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    const auto w = (float) window.getWidth(), h = (float) window.getHeight();
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const auto background = window.findColour (juce::AlertWindow::backgroundColourId);
    g.setGradientFill (juce::ColourGradient (background.brighter (0.1f), (w - 2.0f) * 0.5f, 0.0f,
                                             background.darker (0.05f), (w - 2.0f) * 0.55f, h - 2.0f, false));
    g.fillPath (shape);
    g.setColour (window.findColour (accentColourId));
    // The stroke is centred on the window's edge, so only its inner 1 px is visible.
    g.strokePath (shape, juce::PathStrokeType (2.0f));

    // No icon is drawn when the helper returns none for the alert's type.
    if (auto icon = AssetHelpers::createAlertIcon (window.getAlertType()))
    {
        AssetHelpers::ApplyToggleStyle (*icon, window.findColour (accentColourId), 1.0f, 1.0f, 1.0f);
        icon->drawWithin (g, geometry::alertIconArea(), juce::RectanglePlacement::stretchToFit, 1.0f);
    }

    const auto area = geometry::alertTextArea (window.getWidth(), window.getHeight(), hasIcon (window));

    // JUCE may have laid the text out for a wider window than the final one. The replacement is
    // written through the reference into the window's own layout, so later paints find one that
    // fits and skip this step.
    if (textLayout.getWidth() > (float) area.getWidth())
        textLayout = alertTextLayout (window, (float) area.getWidth());

    textLayout.draw (g, area.toFloat());
}

// alertTextLayout measures with the title and message fonts, so changing either size also changes
// the height of alert windows.
juce::Font ZanticLookAndFeel::getAlertWindowTitleFont()     { return juce::Font (20.0f, juce::Font::bold); }
juce::Font ZanticLookAndFeel::getAlertWindowMessageFont()   { return juce::Font (18.0f); }
juce::Font ZanticLookAndFeel::getAlertWindowFont()          { return juce::Font (18.0f); }

//==============================================================================
void ZanticLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                    bool drawTitleTextOnLeft)
{
    if (w == 0 || h == 0)
        return;

    g.setColour (window.findColour (raisedPanelColourId));
    g.fillAll();

    // The title scales with the bar: a height of 30 gives a font height of 18.
    const juce::Font font (0.6f * (float) h);
    // Rounded up so that the space reserved is not a fraction of a pixel narrower than the text.
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (window.getName()));
    const auto layout = geometry::titleBar (w, h, titleSpaceX, titleSpaceW, textWidth, icon != nullptr, drawTitleTextOnLeft);

    // The geometry may leave no room for the icon even when there is one, hence both tests.
    if (icon != nullptr && ! layout.icon.isEmpty())
        g.drawImageWithin (*icon, layout.icon.getX(), layout.icon.getY(), layout.icon.getWidth(), layout.icon.getHeight(),
                           juce::RectanglePlacement::centred, false);

    auto colour = window.findColour (juce::DocumentWindow::textColourId);

    // An inactive window's title is dimmed to 70% of its opacity.
    if (! window.isActiveWindow())
        colour = colour.withMultipliedAlpha (0.7f);

    g.setColour (colour);
    g.setFont (font);
    g.drawText (window.getName(), layout.text, juce::Justification::centredLeft, true);
}

void ZanticLookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                                   juce::ResizableWindow& window)
{
    // A full-screen window or one with an empty border has no frame to paint.
    if (window.isFullScreen() || border.isEmpty())
        return;

    const juce::Rectangle<int> whole (w, h);
    juce::RectangleList<int> frame (whole);
    // Cuts the content area out so that only the frame is filled. A 200 by 100 window with 4 px
    // borders keeps everything outside the inner 192 by 92 rectangle.
    frame.subtract (border.subtractedFrom (whole));

    g.setColour (window.findColour (raisedPanelColourId));
    g.fillRectList (frame);
    g.setColour (window.findColour (accentColourId));
    // Drawn after the frame fill, which would otherwise cover this outermost pixel line.
    g.drawRect (whole, 1);
}

//==============================================================================
int ZanticLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // The width depends on the bar's width and its number of tabs; the tab's text and the
    // suggested depth play no part.
    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>())
        return geometry::tabBestWidth (bar->getWidth(), bar->getNumTabs());

    // A button outside any bar has no width to share, so -1 and 0 are passed in place of real
    // measurements.
    return geometry::tabBestWidth (-1, 0);
}

void ZanticLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const bool enabled = button.isEnabled();
    const bool front = button.isFrontTab();
    // Applies to the text of the tabs behind only: the front tab is written in the full accent
    // colour below.
    const auto alpha = ! enabled ? 0.3f : (isMouseOver || isMouseDown) ? 1.0f : 0.8f;
    const auto w = button.getWidth(), h = button.getHeight();

    g.setColour (stateFill (button.findColour (raisedPanelColourId), ! enabled, isMouseDown, isMouseOver));
    g.fillRect (button.getActiveArea());

    if (front)
    {
        g.setColour (findColour (focusColourId));
        g.fillRect (0, h - 1, w, 1);

        // Tall tabs get a thicker marker: at a height of 30, row 29 is filled above and rows 27
        // and 28 here, 3 px together.
        if (h > 24)
            g.fillRect (0, h - 3, w, 2);
    }

    const auto textArea = button.getTextArea();
    // Above 24 px the font is half the tab's height, so 30 gives 15; a lower tab uses a fixed 16.
    auto font = h > 24 ? juce::Font ((float) h * 0.5f) : juce::Font (16.0f).withTypefaceStyle ("Regular");

    if (h > 24)
        font.setUnderline (button.hasKeyboardFocus (false));

    const auto accent = findColour (accentColourId);
    g.setColour (front ? accent : accent.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawText (button.getButtonText().trim(), textArea, juce::Justification::centred, true);
}

void ZanticLookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height, juce::PropertyComponent& component)
{
    g.setColour (component.findColour (juce::PropertyComponent::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

juce::Rectangle<int> ZanticLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // The editor's place within the row is computed from the row's size alone.
    return geometry::propertyContentArea (component.getWidth(), component.getHeight());
}

void ZanticLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                                  juce::Image& cachedImage)
{
    // Blurring the shadow is costly, so it is rendered once into the image the caller keeps and
    // reused on later paints. The image is valid only for the path and box size it was made with;
    // a null image asks for a new one.
    if (cachedImage.isNull())
    {
        // The final true clears the image to transparent, so that it holds nothing but the shadow.
        cachedImage = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics shadow (cachedImage);
        juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 2 }).drawForPath (shadow, path);
    }

    // Images are drawn with the opacity of the current colour, so an opaque one is set to show the
    // shadow at full strength.
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);
    g.setColour (box.findColour (bubbleColourId));
    g.fillPath (path);
    g.setColour (box.findColour (accentColourId));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

void ZanticLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                         const juce::String& textToShow)
{
    // The text is withheld from the base class, which would otherwise draw it in its own colour
    // beneath ours.
    LookAndFeel_V2::drawProgressBar (g, bar, width, height, progress, {});

    // JUCE's own text colour here contrasts with neither the dark track nor the accent: light
    // text with a dark edge reads on both.
    if (textToShow.isNotEmpty())
    {
        g.setFont ((float) height * 0.6f);
        g.setColour (bar.findColour (windowBackgroundColourId));
        // The dark copy goes 1 px lower and first, so the light text painted over it leaves only
        // an edge showing.
        g.drawText (textToShow, 0, 1, width, height, juce::Justification::centred, false);
        g.setColour (bar.findColour (textColourId));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==============================================================================
void ZanticLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                            const juce::String& filename, juce::Image* icon,
                                            const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                                            bool isDirectory, bool isItemSelected, int,
                                            juce::DirectoryContentsDisplayComponent& list)
{
    // The list interface is not itself a Component, so the cast is needed to reach colours set on
    // the list. If it fails, the look and feel's own colours are used.
    auto* listComponent = dynamic_cast<juce::Component*> (&list);
    auto colour = [this, listComponent] (int id) { return listComponent != nullptr ? listComponent->findColour (id) : findColour (id); };

    if (isItemSelected)
        g.fillAll (colour (juce::DirectoryContentsDisplayComponent::highlightColourId));

    // The icon column ends at x = 30 and the file name starts at 32.
    const auto iconArea = juce::Rectangle<int> (2, 2, 28, height - 4);
    // Small icons stay at their own size, centred; larger ones are shrunk to fit.
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    // Without a usable icon of its own, the row falls back on the default folder or document
    // drawing, if there is one.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(), placement, false);
    else if (auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin (g, iconArea.toFloat(), placement, 1.0f);

    g.setColour (colour (isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                        : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (0.7f * (float) height);

    // Folders and rows of up to 450 px show the name alone, across the whole row. The minimum of 5
    // keeps the text width positive in a very narrow list.
    if (isDirectory || width <= 450)
    {
        g.drawFittedText (filename, 32, 0, juce::jmax (5, width - 32), height, juce::Justification::centredLeft, 1);
        return;
    }

    // The columns start at 70% and 80% of the width. At 600 px the size column starts at 420 and
    // the date at 480, which leaves 388 px for the name, 52 for the size and 112 for the date
    // after the 8 px gaps.
    const auto sizeX = juce::roundToInt (0.7f * (float) width);
    const auto dateX = juce::roundToInt (0.8f * (float) width);
    g.drawFittedText (filename, 32, 0, sizeX - 32, height, juce::Justification::centredLeft, 1);

    g.setFont (0.5f * (float) height);
    g.setColour (juce::Colour (0xff555555));
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - dateX - 8, height, juce::Justification::centredRight, 1);
}

void ZanticLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser, juce::DirectoryContentsDisplayComponent* list,
                                                    juce::FilePreviewComponent* preview, juce::ComboBox* pathBox,
                                                    juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    // The preview and the list may be null; the path box, the file name box and the up button must
    // exist, as they are positioned without a test.
    const auto layout = geometry::fileBrowser (browser.getWidth(), browser.getHeight(), preview != nullptr, browser.isSaveMode());

    if (preview != nullptr)
        preview->setBounds (layout.preview);

    pathBox->setBounds (layout.pathBox);
    goUpButton->setBounds (layout.upButton);

    // Casting a null list gives null as well, so this test covers both a missing list and one that
    // is not a Component.
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
        listComponent->setBounds (layout.list);

    filenameBox->setBounds (layout.filenameBox);
}
