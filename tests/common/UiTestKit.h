#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The UI test kit: render real components to PNG files a person can look at, probe their
    pixels, and drive them with synthesised mouse and key events.

    Snapshots (no display needed):
        auto image = saveSnapshot (view, "noteeditor", "two-notes");
            // renders view at scale 1 and 2 into build/ui-snapshots/noteeditor/two-notes.png
            // and two-notes@2x.png, and returns the scale-1 image for probing
        renderComponent (view, 2.0f)             // the image only
        drawToImage (w, h, [] (Graphics& g) {})  // what a paint function draws
        saveImage (image, suite, name)           // any image as <suite>/<name>.png

    Probes, on any image (positions in image pixels; at scale 2 multiply by 2):
        pixelAt (image, x, y), meanColour (image, area)
        countPixels (image, area, near (colour)), boundsOf (image, area, differsFrom (colour))
        near (a, b, tolerance) compares every channel, alpha included

    Mouse, with events from the desktop's main mouse source (positions in the target's
    coordinates): MouseDriver mouse; mouse.click (button, { 5, 5 });
        A target whose top-level component is on the desktop (DesktopWindow, under xvfb) gets
        the events through its window, as a real mouse gives them: hit-testing, enter and
        exit, focus, modal blocking, multi-clicks. Any other target gets its own handlers
        called directly (enter, down, drag, up, exit, wheel), which needs no display.
    Keys: pressKey (component, KeyPress ('a', ModifierKeys::commandModifier, 0)), through the
        window's key handling when on the desktop, else up the parent chain's keyPressed.

    Popups and modal boxes (they need a display: run under xvfb-run, as ctest does):
        closePopupMenus(), dismissModalComponents (result), findAlertWindow(),
        clickButton (root, "OK"), dispatchPendingMessages().

    Message thread only. Tests assert with probes and geometry, never whole-image compares.
    gtest prints juce::Colour and Rectangle as raw bytes (a PrintTo overload would break the
    one-definition rule across test files); add << c.toDisplayString (true) where it helps.
*/
namespace zantic::test
{
//==============================================================================
/** Renders the component and its children with createComponentSnapshot. */
juce::Image renderComponent (juce::Component&, float scale = 1.0f);

/** Renders at scale 1 and 2, writes <suite>/<name>.png and <name>@2x.png, returns scale 1. */
juce::Image saveSnapshot (juce::Component&, const juce::String& suite, const juce::String& name);

/** Writes the image as build/ui-snapshots/<suite>/<name>.png and returns the file. */
juce::File saveImage (const juce::Image&, const juce::String& suite, const juce::String& name);

/** The folder build/ui-snapshots/<suite>, created if missing. */
juce::File snapshotFolder (const juce::String& suite);

/** An ARGB image filled with background, then drawn on by paint. */
juce::Image drawToImage (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                         juce::Colour background = juce::Colours::transparentBlack);

//==============================================================================
using PixelTest = std::function<bool (juce::Colour)>;

/** Every channel, alpha included, within tolerance. */
bool near (juce::Colour a, juce::Colour b, int tolerance = 3);
PixelTest near (juce::Colour, int tolerance = 3);
PixelTest differsFrom (juce::Colour, int tolerance = 3);

/** The pixel, un-premultiplied. Outside the image: transparent black. */
juce::Colour pixelAt (const juce::Image&, int x, int y);

/** Pixels of the area (clipped to the image) that pass the test. */
int countPixels (const juce::Image&, juce::Rectangle<int> area, const PixelTest&);

/** The smallest rectangle holding every pixel of the area that passes; empty when none. */
juce::Rectangle<int> boundsOf (const juce::Image&, juce::Rectangle<int> area, const PixelTest&);

/** The mean of each channel over the area. */
juce::Colour meanColour (const juce::Image&, juce::Rectangle<int> area);

//==============================================================================
/** Synthesised mouse gestures on real components; keeps the press position and time between
    down, drag and up as a real mouse source does. */
class MouseDriver
{
public:
    void move (juce::Component&, juce::Point<float>);
    void enter (juce::Component&, juce::Point<float>);
    void exit (juce::Component&, juce::Point<float>);
    void down (juce::Component&, juce::Point<float>, juce::ModifierKeys = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Component&, juce::Point<float>);
    void up (juce::Component&, juce::Point<float>);
    void click (juce::Component&, juce::Point<float>, juce::ModifierKeys = juce::ModifierKeys::leftButtonModifier);
    void doubleClick (juce::Component&, juce::Point<float>);
    void wheel (juce::Component&, juce::Point<float>, float deltaY, float deltaX = 0.0f,
                juce::ModifierKeys = {});

    /** The event a handler of the target would receive for this position. */
    juce::MouseEvent makeEvent (juce::Component& target, juce::Point<float>, juce::ModifierKeys,
                                int numberOfClicks = 1, bool wasDragged = false) const;

private:
    juce::ModifierKeys buttons;
    juce::Point<float> downPosition;
    juce::Time downTime;
    int clicks = 1;
    bool dragged = false;

    void deliverToPeer (juce::Component&, juce::Point<float>, juce::ModifierKeys);
};

/** True when some component took the key. */
bool pressKey (juce::Component& target, const juce::KeyPress&);

//==============================================================================
/** Puts a component on the desktop as its own window for the scope (needs a display). The
    component must outlive the window: one freed first fails the test, as its peer still points
    at it. */
struct DesktopWindow
{
    DesktopWindow (juce::Component&, juce::Rectangle<int> screenBounds);
    ~DesktopWindow();
    juce::Component& component;

private:
    juce::Component::SafePointer<juce::Component> alive;
};

/** Makes X errors non-fatal, as JUCE does only for applications: without a window manager
    (xvfb) some window properties fail. TestMain calls it once; it opens no display. */
void installXErrorHandler();

/** Runs every message already posted (async callbacks, modal ends, repaints) and returns. */
void dispatchPendingMessages();

/** Dismisses every open popup menu and runs their callbacks. True if one was open. */
bool closePopupMenus();

/** Ends every modal component with the result and runs their callbacks. */
void dismissModalComponents (int result = 0);

/** The front-most alert window on the desktop, or nullptr. Runs the posted messages first: JUCE
    shows a box on the next turn of the message loop. */
juce::AlertWindow* findAlertWindow();

/** The first visible button under root whose text or name equals text (ignoring case). */
juce::Button* findButton (juce::Component& root, const juce::String& text);

/** Clicks that button as a user would (asynchronously, then dispatched). False if none. */
bool clickButton (juce::Component& root, const juce::String& text);

/** The first component of type T under root (depth first, root included) that passes. */
template <typename T>
T* findChild (juce::Component& root, const std::function<bool (T&)>& test = {})
{
    if (auto* t = dynamic_cast<T*> (&root))
        if (! test || test (*t))
            return t;

    for (auto* child : root.getChildren())
        if (auto* found = findChild<T> (*child, test))
            return found;

    return nullptr;
}
} // namespace zantic::test
