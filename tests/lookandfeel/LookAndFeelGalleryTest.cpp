/*
 * Renders the widgets into one picture per theme, meant to be judged by eye, with two pixel probes
 * as the automatic check. Gallery lays ordinary widgets out from top to bottom on a running y,
 * while drawWindows renders menus, tooltips, title bars, call-outs and alerts one at a time and
 * packs them into a second image. The test must apply the theme first, then build and render a
 * Gallery, and only then call drawWindows, which makes the gallery the parent of a call-out. Both
 * images end up side by side on a page filled with the window background.
 */
#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace zantic::test;
using LF = ZanticLookAndFeel;

namespace
{
/** A toolbar item holding a combo box, as the editor's choosers are. */
struct ComboItem  : juce::ToolbarItemComponent
{
    ComboItem (int id, const juce::String& text)
        : juce::ToolbarItemComponent (id, {}, false)
    {
        box.addItem (text, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        addAndMakeVisible (box);
    }

    bool getToolbarItemSizes (int, bool, int& preferred, int& minSize, int& maxSize) override
    {
        // Equal preferred, minimum and maximum sizes stop the toolbar from stretching or shrinking
        // the item when it shares out its length.
        preferred = minSize = maxSize = 130;
        return true;
    }

    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    // Trims 4 px from the left and right and 14 px from the top and bottom, so an area of 120 by
    // 50 gives a box of 112 by 22. An area less than 28 px high leaves no height for the box.
    void contentAreaChanged (const juce::Rectangle<int>& area) override    { box.setBounds (area.reduced (4, 14)); }

    juce::ComboBox box;
};

struct GalleryItems  : juce::ToolbarItemFactory
{
    void getAllToolbarItemIds (juce::Array<int>& ids) override   { ids = { 1, 2, 3, 5, 7 }; }
    void getDefaultItemSet (juce::Array<int>& ids) override      { getAllToolbarItemIds (ids); }

    // The toolbar takes ownership of the returned item. Ids 5 and 7 become choosers, and the
    // remaining ids share the drawn triangle and differ in label and toggle state.
    juce::ToolbarItemComponent* createItem (int id) override
    {
        if (id == 5) return new ComboItem (id, "Drums v2");
        if (id == 7) return new ComboItem (id, "1/16");

        // A 16-unit glyph in a 40-unit frame, sized as the editor's icons are.
        auto icon = std::make_unique<juce::DrawableComposite>();
        auto frame = std::make_unique<juce::DrawableRectangle>();
        frame->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 40, 40)));
        // The frame is invisible but still counts towards the bounds. The triangle alone spans
        // only 14 by 16 units, so without the 40 by 40 frame the button would scale the glyph up
        // to fill its icon area.
        frame->setFill (juce::Colours::transparentBlack);
        auto glyph = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        p.addTriangle (14, 12, 28, 20, 14, 28);
        glyph->setPath (p);
        glyph->setFill (juce::Colour (0xffd5dad8));
        // The composite deletes its children when it is destroyed, which is why the pointers are
        // released to it.
        icon->addAndMakeVisible (frame.release());
        icon->addAndMakeVisible (glyph.release());
        // Has to follow both additions, because it takes the content area from the children
        // present at that moment.
        icon->resetBoundingBoxToContentArea();
        auto* button = new juce::ToolbarButton (id, id == 1 ? "Menu" : id == 2 ? "Play" : "Loop", std::move (icon), nullptr);
        button->setToggleState (id == 3, juce::dontSendNotification);
        return button;
    }
};

/** Every widget the look and feel draws, in its states. */
struct Gallery  : juce::Component
{
    // Places the widgets row by row: x runs along a row, and y moves down by the height of each
    // finished block plus some space. A taller block needs a larger step in y, and perhaps a
    // larger overall size, or it will cover the next caption.
    Gallery()
    {
        setSize (1180, 790);
        int x = 10;

        auto caption = [this] (const juce::String& text, int cx, int cy)
        {
            auto* l = keep (new juce::Label ({}, text));
            l->setColour (juce::Label::textColourId, juce::Colour (0xffa2aaa9));
            l->setFont (juce::Font (12.0f));
            l->setBounds (cx, cy, 300, 16);
            addAndMakeVisible (l);
        };

        // The name is set apart from the text, so that the look and feel can pick a style by
        // component name while the button still reads the same. Without a name argument the button
        // keeps the name JUCE gave it, which is its text.
        auto button = [this] (const juce::String& text, const juce::String& name, juce::Rectangle<int> r) -> juce::TextButton&
        {
            auto* b = keep (new juce::TextButton (text));
            if (name.isNotEmpty())
                b->setName (name);
            b->setBounds (r);
            addAndMakeVisible (b);
            return *b;
        };

        // Buttons: each style in each state.
        caption ("Buttons: rest, hover, pressed, toggled, disabled", 10, 6);
        const char* styles[] = { "", "Outlined", "Text", "x", "xOutlined", "xText" };
        int y = 24;

        for (auto* style : styles)
        {
            x = 10;
            caption (juce::String (*style ? style : "filled"), x, y + 6);
            x = 90;

            // The states are set by hand because no mouse is involved. Columns are 104 px apart
            // from x = 90, so the toggled button, state 3, starts at x = 402; the probe at the end
            // of the test depends on this position and on the first row starting at y = 24.
            for (int state = 0; state < 5; ++state)
            {
                auto& b = button ("Save", style, { x, y, 96, 28 });
                if (state == 1) b.setState (juce::Button::buttonOver);
                if (state == 2) b.setState (juce::Button::buttonDown);
                if (state == 3) b.setToggleState (true, juce::dontSendNotification);
                if (state == 4) b.setEnabled (false);
                x += 104;
            }

            y += 36;
        }

        caption ("compactAutoFit, secondaryAction, -noUp-, HasFocus, connected", 10, y);
        y += 18;
        auto& compact = button ("Mapping...", {}, { 10, y + 6, 80, 18 });
        // These properties are set on the finished button and are read when it is drawn, so they
        // must be in place before the gallery is rendered.
        compact.getProperties().set ("compactAutoFit", true);
        auto& secondary = button ("Cancel", {}, { 100, y, 90, 28 });
        secondary.getProperties().set ("secondaryAction", true);
        button ("Save MIDI", "Save-noUp-", { 200, y, 100, 28 });
        auto& dialog = button ("OK", "OnDlg", { 310, y, 70, 28 });
        dialog.getProperties().set ("HasFocus", true);
        auto& left = button ("Bar", {}, { 400, y, 60, 28 });
        auto& right = button ("Beat", {}, { 460, y, 60, 28 });
        // The two buttons meet at x = 460 (400 + 60), and each one marks the side it shares as
        // connected. Moving one without the other would open a gap between edges drawn as joined.
        left.setConnectedEdges (juce::Button::ConnectedOnRight);
        right.setConnectedEdges (juce::Button::ConnectedOnLeft);
        left.setToggleState (true, juce::dontSendNotification);
        y += 40;

        // Toggles, labels and text boxes.
        caption ("Toggles, radio, labels, text boxes (24 and 25 px)", 10, y);
        y += 18;
        const char* toggles[] = { "Count-in", "Metronome", "Disabled", "Disabled on" };
        x = 10;
        for (int i = 0; i < 4; ++i)
        {
            auto* t = keep (new juce::ToggleButton (toggles[i]));
            // Indexes 1 and 3 are on and indexes 0 and 1 are enabled, so four boxes cover each
            // pairing of on or off with enabled or disabled.
            t->setToggleState (i == 1 || i == 3, juce::dontSendNotification);
            t->setEnabled (i < 2);
            t->setBounds (x, y, 120, 24);
            addAndMakeVisible (t);
            x += 124;
        }
        for (int i = 0; i < 2; ++i)
        {
            auto* r = keep (new juce::ToggleButton (i == 0 ? "Drums" : "All notes"));
            // Both buttons share group 7 and the same parent, which makes them exclusive. Only the
            // first is switched on, so the group starts in a valid state.
            r->setRadioGroupId (7);
            r->setToggleState (i == 0, juce::dontSendNotification);
            r->setBounds (x, y, 110, 24);
            addAndMakeVisible (r);
            x += 114;
        }
        y += 32;

        auto* label = keep (new juce::Label ({}, "Sensitivity"));
        label->setBounds (10, y, 100, 24);
        auto* dim = keep (new juce::Label ({}, "Disabled"));
        dim->setBounds (110, y, 100, 24);
        dim->setEnabled (false);
        auto* tempo = keep (new juce::Label ("xxTempo", "120 BPM"));
        tempo->setJustificationType (juce::Justification::centred);
        tempo->setColour (juce::Label::outlineColourId, juce::Colour (0xff42484c));
        tempo->setBounds (210, y, 100, 24);
        for (auto* l : { label, dim, tempo })
            addAndMakeVisible (l);

        // The two editors differ by one pixel on purpose: the geometry tests put the change to an
        // underlined text box between 24 and 25 px.
        auto* low = keep (new juce::TextEditor());
        low->setText ("Kit 24 px");
        low->setBounds (330, y, 150, 24);
        auto* tall = keep (new juce::TextEditor());
        tall->setText ("Name 25 px");
        tall->setBounds (490, y, 150, 25);
        addAndMakeVisible (low);
        addAndMakeVisible (tall);
        y += 40;

        // Sliders and knobs.
        caption ("Sliders, knobs (normal, disabled, sensitivity readout), scroll bars", 10, y);
        y += 18;
        auto slider = [this] (juce::Slider::SliderStyle style, juce::Rectangle<int> r, double value) -> juce::Slider&
        {
            auto* s = keep (new juce::Slider (style, juce::Slider::NoTextBox));
            s->setRange (0.0, 1.0);
            // A two-value slider has no single value, and JUCE asserts when setValue is called on
            // one. The value argument is therefore ignored for this style.
            if (style == juce::Slider::TwoValueHorizontal)
                s->setMinAndMaxValues (0.2, 0.7);
            else
                s->setValue (value);
            s->setBounds (r);
            addAndMakeVisible (s);
            return *s;
        };
        slider (juce::Slider::LinearHorizontal, { 10, y, 180, 24 }, 0.6);
        slider (juce::Slider::TwoValueHorizontal, { 10, y + 30, 180, 24 }, 0.0);
        slider (juce::Slider::LinearBar, { 10, y + 64, 180, 20 }, 0.4);
        slider (juce::Slider::LinearVertical, { 200, y, 24, 90 }, 0.3);
        slider (juce::Slider::LinearHorizontal, { 10, y + 90, 180, 24 }, 0.6).setEnabled (false);
        slider (juce::Slider::RotaryHorizontalVerticalDrag, { 240, y, 100, 100 }, 0.65);
        slider (juce::Slider::RotaryHorizontalVerticalDrag, { 350, y + 20, 60, 60 }, 0.3).setEnabled (false);

        auto* readout = keep (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow));
        readout->getProperties().set ("sensitivityReadout", true);
        readout->setRange (0.0, 100.0, 1.0);
        readout->setValue (62.0);
        readout->setBounds (420, y, 80, 100);
        // The slider built its text box in its constructor, before the property existed. This call
        // makes it build its parts again with the property in place.
        readout->lookAndFeelChanged();
        addAndMakeVisible (readout);

        auto* vertical = keep (new juce::ScrollBar (true));
        vertical->setRangeLimits (0.0, 300.0);
        // The second argument is a size, not an end: the thumb covers 40 to 140 of the 0 to 300
        // range.
        vertical->setCurrentRange (40.0, 100.0);
        vertical->setBounds (520, y, 8, 110);
        auto* horizontal = keep (new juce::ScrollBar (false));
        horizontal->setRangeLimits (0.0, 300.0);
        horizontal->setCurrentRange (150.0, 80.0);
        horizontal->setBounds (540, y + 100, 200, 8);
        addAndMakeVisible (vertical);
        addAndMakeVisible (horizontal);
        y += 130;

        // Combo boxes off and on a toolbar.
        caption ("Combo boxes (rest, disabled), a toolbar with its choosers and overflow button", 10, y);
        y += 18;
        for (int i = 0; i < 2; ++i)
        {
            auto* c = keep (new juce::ComboBox());
            c->addItem (i == 0 ? "General MIDI" : "Disabled", 1);
            c->setSelectedId (1, juce::dontSendNotification);
            c->setEnabled (i == 0);
            c->setBounds (10 + i * 170, y, 160, 26);
            addAndMakeVisible (c);
        }
        toolbar.addDefaultItems (items);
        toolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff232629));
        // The toolbar starts 14 px above the combo boxes, level with the caption. They do not
        // collide, because the caption ends at x = 310 and the toolbar begins at x = 350.
        toolbar.setBounds (350, y - 14, 560, 56);
        addAndMakeVisible (toolbar);
        narrowToolbar.addDefaultItems (items);
        narrowToolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff232629));
        // At 200 px this toolbar cannot hold its items, since the two choosers alone need 2 * 130
        // = 260 px. That is what brings up the overflow button.
        narrowToolbar.setBounds (920, y - 14, 200, 56);
        addAndMakeVisible (narrowToolbar);
        y += 60;

        // Tabs, a property panel, a progress bar.
        caption ("Tabs, property panel, progress bar", 10, y);
        y += 18;
        tabs.addTab ("General", juce::Colours::black, -1);
        tabs.addTab ("Mouse", juce::Colours::black, -1);
        tabs.setCurrentTabIndex (0);
        tabs.setBounds (10, y, 400, 30);
        addAndMakeVisible (tabs);

        juce::Array<juce::PropertyComponent*> rows;
        rows.add (new juce::TextPropertyComponent (name, "Capture folder", 200, false));
        rows.add (new juce::BooleanPropertyComponent (flag, "Reverse wheel", "On"));
        rows.add (new juce::ChoicePropertyComponent (choice, "Mouse wheel", { "Zoom", "Scroll" }, { 0, 1 }));
        rows.add (new juce::SliderPropertyComponent (amount, "Velocity", 0.0, 127.0, 1.0));
        // The panel takes ownership of the rows, so they are not passed to keep(). They must be
        // added before the next line asks for the content height, which sizes the panel to show
        // them without scrolling.
        panel.addProperties (rows);
        panel.setBounds (10, y + 40, 420, panel.getTotalContentHeight());
        addAndMakeVisible (panel);

        progress.setBounds (450, y, 260, 22);
        addAndMakeVisible (progress);
    }

    template <typename T>
    T* keep (T* c)
    {
        owned.add (c);
        return c;
    }

    // Members are destroyed before the Component base, so these widgets are deleted and leave
    // their parent while the gallery still exists as a component.
    juce::OwnedArray<juce::Component> owned;
    GalleryItems items;
    juce::Toolbar toolbar, narrowToolbar;
    juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::Value name { juce::var ("~/Music/Captures") }, flag { juce::var (true) }, choice { juce::var (1) }, amount { juce::var (96) };
    juce::PropertyPanel panel;
    // The progress bar keeps a reference to this number, so it is declared first and outlives the
    // bar.
    double progressValue = 0.62;
    juce::ProgressBar progress { progressValue };
};

/** The parts that are windows of their own, each rendered alone and placed in a column of
    their own beside the gallery's widgets, so none covers another. */
juce::Image drawWindows (LF& lf, juce::Component& calloutParent)
{
    juce::Array<std::pair<juce::Image, juce::Point<int>>> parts;
    const int gap = 20;

    // A popup menu, drawn by the look and feel as a menu window draws itself.
    const int menuW = 200, itemH = 24;
    const char* menuItems[] = { "Cut", "Copy", "", "Paste", "Quantise", "Export MIDI..." };
    parts.add ({ drawToImage (menuW, itemH * 6, [&] (juce::Graphics& mg)
    {
        lf.drawPopupMenuBackground (mg, menuW, itemH * 6);
        for (int i = 0; i < 6; ++i)
            lf.drawPopupMenuItem (mg, { 0, i * itemH, menuW, itemH }, juce::String (menuItems[i]).isEmpty(), i != 4,
                                  i == 1, i == 3, i == 5, menuItems[i], i == 0 ? "Ctrl+X" : "", nullptr, nullptr);
    }), { 0, 0 } });

    const juce::String tipText ("Snap the notes to the grid");
    // Only the size of these bounds is used. The mouse position and screen area are there because
    // the call needs them.
    const auto tip = lf.getTooltipBounds (tipText, { 600, 100 }, { 0, 0, 1200, 900 });
    parts.add ({ drawToImage (tip.getWidth(), tip.getHeight(), [&] (juce::Graphics& tg)
    {
        lf.drawTooltip (tg, tipText, tip.getWidth(), tip.getHeight());
    }), { menuW + gap, 0 } });

    // A document window's title bar, active look.
    juce::DocumentWindow window ("Drum Mapping", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    parts.add ({ drawToImage (300, 26, [&] (juce::Graphics& tg) { lf.drawDocumentWindowTitleBar (window, tg, 300, 26, 4, 260, nullptr, false); }),
                 { menuW + gap, tip.getHeight() + gap } });

    juce::Label content ({}, "Sensitivity sets how many soft hits become notes.");
    // The call-out takes its size from the content, so the content is sized first. It is also
    // declared first because the box refers to it without owning it.
    content.setSize (220, 50);
    // Given a parent, the box becomes a child of the gallery instead of a desktop window. It
    // leaves the gallery again when this function returns.
    juce::CallOutBox box (content, { 600, 40, 10, 10 }, &calloutParent);
    parts.add ({ renderComponent (box), { menuW + gap, tip.getHeight() + 26 + 2 * gap } });

    // Alerts with each icon, two to a row.
    int y = itemH * 6 + gap;
    juce::Array<juce::Image> alerts;
    const std::pair<juce::MessageBoxIconType, const char*> kinds[] = {
        { juce::MessageBoxIconType::WarningIcon, "The mapping folder is locked by another program." },
        { juce::MessageBoxIconType::QuestionIcon, "Replace the edited notes with new results?" },
        { juce::MessageBoxIconType::InfoIcon, "The MIDI file was saved." },
        { juce::MessageBoxIconType::NoIcon, "Analysis is off: the runtime library is missing." },
    };

    for (size_t i = 0; i < std::size (kinds); ++i)
    {
        std::unique_ptr<juce::AlertWindow> alert (lf.createAlertWindow ("Zantic Drums", kinds[i].second, "OK",
                                                                         i == 1 ? "Cancel" : "", {}, kinds[i].first,
                                                                         i == 1 ? 2 : 1, nullptr));
        alerts.add (renderComponent (*alert));
    }

    // parts[3] is the call-out, so a part inserted before it would break this line. The alerts
    // start below whichever column is taller; the menu column asks for 6 * 24 + 20 = 164.
    y = juce::jmax (y, parts[3].second.y + parts[3].first.getHeight() + gap);

    // Takes the alerts in pairs, which relies on an even number of kinds. The taller alert of a
    // pair decides where the next row starts.
    for (int row = 0; row < alerts.size(); row += 2)
    {
        parts.add ({ alerts[row], { 0, y } });
        parts.add ({ alerts[row + 1], { alerts[row].getWidth() + gap, y } });
        y += juce::jmax (alerts[row].getHeight(), alerts[row + 1].getHeight()) + gap;
    }

    juce::Rectangle<int> extent;
    for (const auto& [image, at] : parts)
        extent = extent.getUnion (image.getBounds() + at);

    // The parts start at 0, 0, so the right and bottom edges of the union are the image's width
    // and height.
    juce::Image result (juce::Image::ARGB, extent.getRight(), extent.getBottom(), true);
    juce::Graphics g (result);

    for (const auto& [image, at] : parts)
        g.drawImageAt (image, at.x, at.y);

    return result;
}
} // namespace

TEST (ZanticLookAndFeelGallery, EveryThemeIsDrawnForAPersonToLookAt)
{
    auto lf = GetSharedLookAndFeel();

    for (const auto& theme : getDrumThemes())
    {
        SCOPED_TRACE (theme.id);
        lf->applyTheme (theme);

        // A new gallery for each theme means that no widget carries over colours it took from the
        // previous one.
        Gallery gallery;
        const auto widgets = renderComponent (gallery);
        const auto windows = drawWindows (*lf, gallery);
        juce::Image page (juce::Image::ARGB, widgets.getWidth() + 20 + windows.getWidth(),
                          juce::jmax (widgets.getHeight(), windows.getHeight()), true);
        {
            // The inner block ends the graphics context before the page is saved and probed, so
            // that pending drawing has reached the image.
            juce::Graphics g (page);
            g.fillAll (lf->findColour (LF::windowBackgroundColourId));
            g.drawImageAt (widgets, 0, 0);
            g.drawImageAt (windows, widgets.getWidth() + 20, 0);
        }
        saveImage (page, "lookandfeel", "gallery-" + theme.id);

        // A few probes that catch a gallery drawn in the wrong colours.
        EXPECT_EQ (pixelAt (page, 5, page.getHeight() - 5), lf->findColour (LF::windowBackgroundColourId));
        // x = 90 + 3 * 104 + 8 = 410 and y = 38 lie inside the toggled button of the first row, 8
        // px from its left edge and clear of the centred text.
        EXPECT_TRUE (near (pixelAt (page, 90 + 3 * 104 + 8, 24 + 14), theme.accent, 14)) << "toggled filled button";
    }

    // The look and feel is shared, so it is put on a fixed theme here. Otherwise later tests would
    // start with whichever theme came last in the list.
    lf->applyTheme (findDrumTheme ("violet-hot-pink"));
}
