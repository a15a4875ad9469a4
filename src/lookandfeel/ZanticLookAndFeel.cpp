/*
 * Supplies the interface's colours and its embedded typefaces. The current theme gives an accent
 * and two gradient colours; setBasePalette writes them into the colour table beside fixed greys,
 * and rebuildColourScheme derives the JUCE widget colours from those entries. The constructor does
 * this once for its starting theme, and applyTheme repeats it for a new one. Both need the theme
 * member to be set before the rebuild. Font requests are answered from the faces the constructor
 * loads, whatever family was asked for.
 */
#include "lookandfeel/ZanticLookAndFeel.h"

#include "ZanticBinaryData.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
// Builds the typeface from font file bytes held in memory, so the font need not be installed on
// the machine.
juce::Typeface::Ptr embeddedTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// Liberation Sans has the same character widths as Arial and stands in for it, so both names lead
// to the same embedded face. Case is ignored for Arial alone.
bool isArialFamily (const juce::String& name)
{
    return name.equalsIgnoreCase ("Arial") || name == "Liberation Sans";
}
} // namespace

ZanticLookAndFeel::ZanticLookAndFeel()
    : theme (findDrumTheme ("violet-hot-pink"))
{
    namespace bd = ZanticBinaryData;
    // Reads the theme's accent and gradient, which is why the theme is already set in the
    // initialiser list.
    rebuildColourScheme();

    defaultTypeface = embeddedTypeface (bd::RobotoMedium_ttf, bd::RobotoMedium_ttfSize);
    boldTypeface = embeddedTypeface (bd::RobotoBold_ttf, bd::RobotoBold_ttfSize);
    condensedTypeface = embeddedTypeface (bd::RobotoCondensedRegular_ttf, bd::RobotoCondensedRegular_ttfSize);
    arialTypeface = embeddedTypeface (bd::LiberationSansRegular_ttf, bd::LiberationSansRegular_ttfSize);
    // Shares the default face rather than loading it a second time.
    buttonTypeface = defaultTypeface;
    setDefaultSansSerifTypeface (defaultTypeface);
}

ZanticLookAndFeel::~ZanticLookAndFeel() = default;

//==============================================================================
void ZanticLookAndFeel::applyTheme (const DrumTheme& newTheme)
{
    // Themes are compared by id alone, so a theme with the current id but other colours changes
    // nothing.
    if (theme.id == newTheme.id)
        return;

    // The theme must be stored before the rebuild, which reads the member and not the argument.
    theme = newTheme;
    rebuildColourScheme();

    // Setting the same default again makes JUCE send a look-and-feel change to the components on
    // the desktop and their children, so they repaint and renew copied colours. The check keeps an
    // instance that is not the default, such as one owned by a single component, from installing
    // itself for the whole process.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (this);
}

void ZanticLookAndFeel::setBasePalette()
{
    const auto accent = theme.accent;

    setColour (gradientStartColourId, theme.gradientStart);
    setColour (gradientEndColourId, theme.gradientEnd);

    // The accent fills five of these entries and the rest are fixed, so a theme change leaves the
    // greys and text colours alone. Values are alpha, red, green, blue: 0xff191b1d is opaque.
    const std::pair<int, juce::Colour> palette[] = {
        { windowBackgroundColourId, juce::Colour (0xff191b1d) },
        { panelColourId,            juce::Colour (0xff232629) },
        { raisedPanelColourId,      juce::Colour (0xff292d30) },
        { textColourId,             juce::Colour (0xffe7e9e8) },
        { accentColourId,           accent },
        { textOnAccentColourId,     juce::Colour (0xff191b1d) },
        { controlColourId,          juce::Colour (0xff303438) },
        { controlTextColourId,      juce::Colour (0xffe7e9e8) },
        { dimTextColourId,          juce::Colour (0xffa2aaa9) },
        { focusColourId,            accent },
        { toolbarButtonColourId,    juce::Colour (0xff232629) },
        { toolbarTextColourId,      juce::Colour (0xffd5dad8) },
        { menuColourId,             juce::Colour (0xff292d30) },
        { menuTextColourId,         juce::Colour (0xffe7e9e8) },
        { bubbleColourId,           juce::Colour (0xff303438) },
        { infoTextColourId,         juce::Colour (0xffe7e9e8) },
        { overlayAccentColourId,    accent },
        { playheadColourId,         accent },
        { loopMarkerShadeColourId,  juce::Colour (0xff191b1d) },
        { loopMarkerColourId,       accent },
        { rulerColourId,            juce::Colour (0xff232629) },
        { rulerTextColourId,        juce::Colour (0xffa2aaa9) },
        { outlineColourId,          juce::Colour (0xff42484c) },
        { gridLineColourId,         juce::Colour (0xff879296) },
    };

    // An id already in the table has its colour replaced, so running this again for a new theme
    // leaves no old accent in these entries.
    for (const auto& [id, colour] : palette)
        setColour (id, colour);
}

void ZanticLookAndFeel::rebuildColourScheme()
{
    using namespace juce;
    // Must come first: the rows below read these entries, and would otherwise be derived from the
    // previous theme's accent.
    setBasePalette();

    // Every source is read back from the table, so later rows see the values set just before.
    auto c = [this] (int id) { return findColour (id); };
    // Alpha 0, used below to switch off outlines and the side panel's shadow without changing any
    // drawing code.
    const Colour transparent (0x00000000);

    setColour (timeSelectionColourId, c (overlayAccentColourId));
    setColour (loopBoundaryColourId, c (accentColourId));
    // brighter (0.4) lifts black to 255 - 255 / 1.4, about 72 per channel, and the alpha lets 60
    // percent of what lies beneath show through.
    setColour (loopShadeColourId, Colours::black.brighter (0.4f).withAlpha (0.4f));

    // A fixed colour, so pressed keys look the same in every theme.
    setColour (MidiKeyboardComponent::keyDownOverlayColourId, Colour (0xffbd73ef));
    setColour (SidePanel::backgroundColour, c (raisedPanelColourId));
    setColour (SidePanel::titleTextColour, c (textColourId));
    setColour (SidePanel::shadowBaseColour, transparent);
    // darker (x) divides each channel by 1 + x. The text colour's red of 231 becomes 192 here and
    // 144 in the mouse-over colour below, so the button darkens under the mouse.
    setColour (SidePanel::dismissButtonNormalColour, c (textColourId).darker (0.2f));
    setColour (SidePanel::dismissButtonOverColour, c (textColourId).darker (0.6f));
    setColour (ResizableWindow::backgroundColourId, c (windowBackgroundColourId));
    setColour (DocumentWindow::textColourId, c (textColourId));
    setColour (Label::textColourId, c (textColourId));
    setColour (Label::textWhenEditingColourId, c (textColourId));
    setColour (HyperlinkButton::textColourId, c (accentColourId));
    setColour (TextEditor::backgroundColourId, c (controlColourId));
    setColour (TextEditor::textColourId, c (controlTextColourId));
    setColour (TextEditor::outlineColourId, transparent);
    setColour (TextEditor::focusedOutlineColourId, c (focusColourId));
    // The selection is partly see-through, so a quarter of the control colour behind it mixes into
    // the accent.
    setColour (TextEditor::highlightColourId, c (accentColourId).withAlpha (0.75f));
    setColour (TextEditor::highlightedTextColourId, c (textOnAccentColourId));
    setColour (TextButton::buttonColourId, c (controlColourId));
    setColour (TextButton::buttonOnColourId, c (accentColourId));
    setColour (TextButton::textColourOnId, c (textOnAccentColourId));
    setColour (TextButton::textColourOffId, c (textColourId));
    // Reads the label colour set a few rows up, so it has to stay below that row.
    setColour (ToggleButton::textColourId, c (Label::textColourId));
    setColour (ToggleButton::tickDisabledColourId, Colour::greyLevel (0.5f));
    setColour (ToggleButton::tickColourId, c (accentColourId));
    setColour (ComboBox::backgroundColourId, c (controlColourId));
    setColour (ComboBox::textColourId, c (toolbarTextColourId));
    setColour (ComboBox::outlineColourId, transparent);
    setColour (ComboBox::focusedOutlineColourId, c (focusColourId));
    setColour (ComboBox::buttonColourId, c (accentColourId));
    setColour (ComboBox::arrowColourId, c (textColourId));
    // The panel colour's red of 35 becomes 35 / 1.4 = 25, which makes the slider background darker
    // than the panel around it.
    setColour (Slider::backgroundColourId, c (panelColourId).darker (0.4f));
    setColour (Slider::thumbColourId, c (accentColourId).brighter (0.2f));
    setColour (Slider::trackColourId, c (accentColourId).darker (0.5f));
    setColour (Slider::rotarySliderFillColourId, c (accentColourId));
    setColour (Slider::rotarySliderOutlineColourId, c (outlineColourId));
    setColour (Slider::textBoxTextColourId, c (controlTextColourId));
    setColour (Slider::textBoxHighlightColourId, c (accentColourId).withAlpha (0.75f));
    setColour (Slider::textBoxBackgroundColourId, c (controlColourId));
    setColour (Slider::textBoxOutlineColourId, transparent);
    setColour (PopupMenu::backgroundColourId, c (menuColourId));
    setColour (PopupMenu::textColourId, c (menuTextColourId));
    setColour (PopupMenu::headerTextColourId, c (menuTextColourId));
    setColour (PopupMenu::highlightedBackgroundColourId, c (accentColourId).withAlpha (0.75f));
    setColour (PopupMenu::highlightedTextColourId, c (textOnAccentColourId));
    setColour (GroupComponent::outlineColourId, c (focusColourId));
    setColour (GroupComponent::textColourId, c (focusColourId));
    // Tooltips are dark text on white in every theme, unlike the dark panels; just their outline
    // comes from the palette.
    setColour (TooltipWindow::backgroundColourId, Colour (0xffffffff));
    setColour (TooltipWindow::textColourId, Colour (0xff24282a));
    setColour (TooltipWindow::outlineColourId, c (outlineColourId));
    setColour (BubbleComponent::backgroundColourId, c (bubbleColourId));
    setColour (BubbleComponent::outlineColourId, c (outlineColourId));
    setColour (CaretComponent::caretColourId, c (accentColourId));
    setColour (PropertyComponent::backgroundColourId, c (panelColourId));
    setColour (PropertyComponent::labelTextColourId, c (controlTextColourId));
    setColour (TextPropertyComponent::backgroundColourId, c (panelColourId));
    setColour (TextPropertyComponent::textColourId, c (controlTextColourId));
    setColour (TextPropertyComponent::outlineColourId, transparent);
    setColour (BooleanPropertyComponent::backgroundColourId, c (panelColourId));
    setColour (BooleanPropertyComponent::outlineColourId, transparent);
    setColour (TreeView::backgroundColourId, c (controlColourId));
    setColour (TreeView::linesColourId, c (textOnAccentColourId));
    setColour (TreeView::dragAndDropIndicatorColourId, c (accentColourId));
    setColour (TreeView::selectedItemBackgroundColourId, c (accentColourId).withAlpha (0.3f));
    // Odd and even items get the same colour as the tree's background, so the rows show no
    // stripes.
    setColour (TreeView::oddItemsColourId, c (controlColourId));
    setColour (TreeView::evenItemsColourId, c (controlColourId));
    setColour (ListBox::backgroundColourId, c (controlColourId));
    setColour (ListBox::textColourId, c (controlTextColourId));
    setColour (ListBox::outlineColourId, transparent);
    setColour (ScrollBar::backgroundColourId, c (panelColourId).darker (0.4f));
    // Derived from the slider thumb, itself a brightened accent. Moved above the slider rows, it
    // would pick up the thumb colour from before this rebuild.
    setColour (ScrollBar::thumbColourId, c (Slider::thumbColourId).darker (0.7f));
    setColour (ScrollBar::trackColourId, c (accentColourId).darker (0.5f));
    setColour (TabbedComponent::backgroundColourId, c (panelColourId));
    setColour (TabbedComponent::outlineColourId, transparent);
    setColour (DirectoryContentsDisplayComponent::textColourId, c (controlTextColourId));
    setColour (DirectoryContentsDisplayComponent::highlightColourId, c (accentColourId).withAlpha (0.75f));
    setColour (DirectoryContentsDisplayComponent::highlightedTextColourId, c (textOnAccentColourId));
    setColour (ProgressBar::backgroundColourId, c (panelColourId));
    setColour (ProgressBar::foregroundColourId, c (accentColourId));
    setColour (KeyMappingEditorComponent::textColourId, c (controlTextColourId));
    setColour (AlertWindow::backgroundColourId, c (panelColourId));
    setColour (AlertWindow::textColourId, c (controlTextColourId));
    setColour (AlertWindow::outlineColourId, c (outlineColourId));
    // These four take the text editor colours set earlier, so the path and file name boxes match
    // other text fields and must stay below those rows.
    setColour (FileBrowserComponent::currentPathBoxBackgroundColourId, c (TextEditor::backgroundColourId));
    setColour (FileBrowserComponent::filenameBoxBackgroundColourId, c (TextEditor::backgroundColourId));
    setColour (FileBrowserComponent::currentPathBoxTextColourId, c (TextEditor::textColourId));
    setColour (FileBrowserComponent::filenameBoxTextColourId, c (TextEditor::textColourId));
    setColour (FileBrowserComponent::currentPathBoxArrowColourId, c (accentColourId));
    // The low alpha keeps what lies under the fill visible.
    setColour (lassoFillColourId, c (accentColourId).withAlpha (0.3f));
}

//==============================================================================
juce::Typeface::Ptr ZanticLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();

    // Tested before the weight, so a bold Arial request gets this same regular face. The condensed
    // family below is handled likewise.
    if (isArialFamily (name))
        return arialTypeface;

    // The match is exact, so a name in other case falls through to the default or bold face.
    if (name == "Roboto Condensed")
        return condensedTypeface;

    // Every other family, the machine's included, falls back to ours so drawing is the same
    // on every machine.
    return font.isBold() ? boldTypeface : defaultTypeface;
}
