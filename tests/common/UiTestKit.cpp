/*
 * Renders components to images and PNG files, measures their pixels, and plays mouse and key input
 * into them. Each input call asks peerOf for its route: a showing component goes through its
 * window's peer, where JUCE does the hit-testing, and any other has its handlers called directly.
 * MouseDriver carries the buttons, press position, press time and click count from down to drag
 * and up, so a gesture starts with down. The window, popup and button helpers pump the message
 * queue, because JUCE finishes much of that work asynchronously.
 */
#include "common/UiTestKit.h"
#include "platform/MessageLoopStep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace zantic::test
{
namespace
{
    // Chooses the input route. A component that is hidden, or sits under a hidden parent, counts
    // as having no window even when its top-level component is on the desktop.
    juce::ComponentPeer* peerOf (juce::Component& c)
    {
        return c.isShowing() ? c.getPeer() : nullptr;
    }

    // Maps through all parents up to the window's top-level component: for a child placed at (10,
    // 20) in it, local (5, 5) becomes (15, 25).
    juce::Point<float> positionInPeer (juce::Component& target, juce::Point<float> local, juce::ComponentPeer& peer)
    {
        return peer.getComponent().getLocalPoint (&target, local);
    }

    int64_t nowMillis()
    {
        return juce::Time::currentTimeMillis();
    }
} // namespace

//==============================================================================
juce::Image renderComponent (juce::Component& component, float scale)
{
    // The true clips the image to the component's area. At scale 2 a component of 100 by 50 gives
    // an image of 200 by 100 pixels.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::File snapshotFolder (const juce::String& suite)
{
    auto folder = juce::File (ZANTIC_BINARY_DIR).getChildFile ("ui-snapshots").getChildFile (suite);
    folder.createDirectory();
    return folder;
}

juce::File saveImage (const juce::Image& image, const juce::String& suite, const juce::String& name)
{
    auto file = snapshotFolder (suite).getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so without the delete a second run would write
    // its PNG behind the old one.
    file.deleteFile();

    // If the stream does not open, nothing is written, yet the path is still returned; a caller
    // that depends on the file checks that it exists.
    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);

    return file;
}

juce::Image saveSnapshot (juce::Component& component, const juce::String& suite, const juce::String& name)
{
    auto image = renderComponent (component, 1.0f);
    saveImage (image, suite, name);
    saveImage (renderComponent (component, 2.0f), suite, name + "@2x");
    return image;
}

juce::Image drawToImage (int width, int height, const std::function<void (juce::Graphics&)>& paint, juce::Colour background)
{
    // An image needs a positive size, so a request for 0 by 20 gives 1 by 20.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

//==============================================================================
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    // The bound itself still matches: at tolerance 3, 100 is close to 103 but not to 104.
    auto close = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed())
        && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue());
}

PixelTest near (juce::Colour colour, int tolerance)
{
    // Captures by value, so the returned test can outlive this call.
    return [colour, tolerance] (juce::Colour c) { return near (c, colour, tolerance); };
}

PixelTest differsFrom (juce::Colour colour, int tolerance)
{
    return [colour, tolerance] (juce::Colour c) { return ! near (c, colour, tolerance); };
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    if (! image.getBounds().contains (x, y))
        return juce::Colours::transparentBlack;

    return image.getPixelAt (x, y);
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test)
{
    // getRight and getBottom lie one past the last pixel, hence the strict comparisons below. An
    // area wholly outside the image clips to empty and counts 0.
    area = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++count;

    return count;
}

juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test)
{
    area = area.getIntersection (image.getBounds());
    juce::Rectangle<int> found;
    bool any = false;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // The first hit replaces the empty rectangle and later ones widen it: hits at (3,
                // 4) and (7, 5) give x 3, y 4, width 5, height 2.
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }

    return found;
}

juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    double sums[4] = {};
    const auto n = (double) area.getWidth() * area.getHeight();

    // An empty area would divide by zero below; it gives transparent black instead.
    if (n <= 0)
        return {};

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // The channels are averaged un-premultiplied and independently: a pixel of alpha 255,
            // red 200 and one of alpha 0, red 0 give alpha 128, red 100.
            const auto c = image.getPixelAt (x, y);
            sums[0] += c.getAlpha();
            sums[1] += c.getRed();
            sums[2] += c.getGreen();
            sums[3] += c.getBlue();
        }

    auto channel = [n] (double sum) { return (juce::uint8) juce::roundToInt (sum / n); };
    // The sums start with alpha, but this constructor takes it last.
    return juce::Colour (channel (sums[1]), channel (sums[2]), channel (sums[3]), channel (sums[0]));
}

//==============================================================================
juce::MouseEvent MouseDriver::makeEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                         int numberOfClicks, bool wasDragged) const
{
    // While a button is down the event carries the press position and time, so handlers measure a
    // drag from the press: down at (10, 10) and a drag to (40, 50) give a distance of 50. With no
    // button down it carries its own position and time.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now,
                             buttons.isAnyMouseButtonDown() ? downPosition : position,
                             buttons.isAnyMouseButtonDown() ? downTime : now, numberOfClicks, wasDragged);
}

// The one way into a window for moves, presses, drags and releases. JUCE's mouse source compares
// the buttons in mods with those it saw before and works out from the change which handlers to
// call. Callers check peerOf first.
void MouseDriver::deliverToPeer (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    auto* peer = peerOf (target);
    jassert (peer != nullptr);
    const auto inPeer = positionInPeer (target, position, *peer);

    // Components ask the pointer's live position (isMouseOver): move the display's pointer too.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (peer->localToGlobal (inPeer));
    // JUCE code without an event at hand reads this global, so it is set before the peer handles
    // the event. It keeps its value afterwards, and the next move takes its keyboard modifiers
    // from it.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nowMillis());
}

void MouseDriver::move (juce::Component& target, juce::Point<float> position)
{
    // Without the buttons the peer sees a hover and not a drag; held keys such as shift stay in.
    if (peerOf (target) != nullptr)
        return deliverToPeer (target, position, juce::ModifierKeys::currentModifiers.withoutMouseButtons());

    target.mouseMove (makeEvent (target, position, {}));
}

void MouseDriver::enter (juce::Component& target, juce::Point<float> position)
{
    // The move makes JUCE send mouseEnter itself, but only if the pointer was not already over the
    // target.
    if (peerOf (target) != nullptr)
        return move (target, position);

    target.mouseEnter (makeEvent (target, position, {}));
}

void MouseDriver::exit (juce::Component& target, juce::Point<float> position)
{
    if (auto* peer = peerOf (target))
    {
        // Moving outside every component of the window is how a real pointer leaves.
        const auto outside = peer->getComponent().getLocalBounds().toFloat().getBottomRight() + juce::Point<float> (50.0f, 50.0f);
        return deliverToPeer (peer->getComponent(), outside, juce::ModifierKeys::currentModifiers.withoutMouseButtons());
    }

    target.mouseExit (makeEvent (target, position, {}));
}

void MouseDriver::down (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // Only a press at exactly the same position within the double-click time continues the run,
    // which counts 1, 2, 3, 4 and then starts at 1 again. The count reaches handlers on the direct
    // route; through a window JUCE counts for itself.
    const bool again = clicks < 4 && downPosition == position && (now - downTime).inMilliseconds() < juce::MouseEvent::getDoubleClickTimeout();
    clicks = again ? clicks + 1 : 1;
    // Stored before the event is made, since makeEvent reads the buttons, position and time of the
    // press.
    buttons = mods;
    downPosition = position;
    downTime = now;
    dragged = false;

    if (peerOf (target) != nullptr)
        return deliverToPeer (target, position, mods);

    target.mouseDown (makeEvent (target, position, mods, clicks));
}

void MouseDriver::drag (juce::Component& target, juce::Point<float> position)
{
    // Once set it stays set until the next down, even if the pointer returns. From (10, 10), a
    // drag to (12, 10) is not yet one, to (13, 10) it is.
    dragged = dragged || position.getDistanceFrom (downPosition) > 2.0f;

    if (peerOf (target) != nullptr)
        return deliverToPeer (target, position, buttons);

    target.mouseDrag (makeEvent (target, position, buttons, clicks, dragged));
}

void MouseDriver::up (juce::Component& target, juce::Point<float> position)
{
    const auto released = buttons;

    if (peerOf (target) != nullptr)
    {
        // To the peer, the missing buttons are the release; keyboard modifiers given to down still
        // go along.
        buttons = {};
        return deliverToPeer (target, position, released.withoutMouseButtons());
    }

    // The event of a release still carries the buttons that were down, as JUCE's does.
    const auto e = makeEvent (target, position, released, clicks, dragged);
    // Cleared only once the event exists: with no button held, makeEvent would report the release
    // position as the press position.
    buttons = {};
    target.mouseUp (e);

    // JUCE too sends the double click after mouseUp. The third and fourth click of a run send it
    // again.
    if (clicks >= 2)
        target.mouseDoubleClick (e);
}

void MouseDriver::click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    down (target, position, mods);
    up (target, position);
}

void MouseDriver::doubleClick (juce::Component& target, juce::Point<float> position)
{
    click (target, position);
    click (target, position);
}

void MouseDriver::wheel (juce::Component& target, juce::Point<float> position, float deltaY, float deltaX, juce::ModifierKeys mods)
{
    juce::MouseWheelDetails details {};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;

    if (auto* peer = peerOf (target))
    {
        // Puts the pointer over the target first. This has to precede the modifiers, as the move
        // overwrites them.
        move (target, position);
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, positionInPeer (target, position, *peer),
                                nowMillis(), details);
        // Otherwise the wheel's modifiers would carry over into the next move.
        juce::ModifierKeys::currentModifiers = {};
        return;
    }

    target.mouseWheelMove (makeEvent (target, position, mods), details);
}

bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    if (auto* peer = peerOf (target))
    {
        // The peer hands a key to whichever component has the focus. A target that does not want
        // the focus leaves it where it is, and the key goes there.
        if (target.getWantsKeyboardFocus())
            target.grabKeyboardFocus();

        return peer->handleKeyPress (key);
    }

    // Asks keyPressed alone, from the target upwards, and stops at the first component that takes
    // the key; key listeners are not called on this route.
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;

    return false;
}

//==============================================================================
DesktopWindow::DesktopWindow (juce::Component& c, juce::Rectangle<int> screenBounds)
    : component (c), alive (&c)
{
    // The bounds come first, so the window is created at its final place and size.
    component.setBounds (screenBounds);
    component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    component.setVisible (true);
    dispatchPendingMessages();
}

DesktopWindow::~DesktopWindow()
{
    // The pointer turns null when the component is deleted. The reference then dangles, so nothing
    // below may run.
    if (alive == nullptr)
    {
        ADD_FAILURE() << "the component was freed before the window that shows it";
        return;
    }

    component.removeFromDesktop();
    dispatchPendingMessages();
}

// Does nothing if the library or the symbol is not found. Xlib holds one handler per process, so a
// later XSetErrorHandler call replaces this one. The library stays loaded.
void installXErrorHandler()
{
    // Xlib's own handler ends the process. Reached through dlsym, like JUCE's own X calls, so
    // the tests need not link X11 nor include its macro-heavy headers.
    using Handler = int (*) (void* display, void* event);
    using SetHandler = Handler (*) (Handler);

    // Loading the library opens no display: tests that never show a window stay off it.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

// The true makes the dispatch return false on an empty queue instead of waiting, which ends the
// loop.
void dispatchPendingMessages()
{
    // Bounded: a message that posts another (a repainting timer) must not keep us here.
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

bool closePopupMenus()
{
    const bool any = juce::PopupMenu::dismissAllActiveMenus();
    dispatchPendingMessages();
    return any;
}

void dismissModalComponents (int result)
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    // Counts down so that a component leaving the modal stack does not shift the indices still to
    // be visited.
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* c = modal.getModalComponent (i))
            c->exitModalState (result);

    dispatchPendingMessages();
}

juce::AlertWindow* findAlertWindow()
{
    dispatchPendingMessages();
    auto& desktop = juce::Desktop::getInstance();

    // The desktop lists its components from back to front, so counting down meets the front-most
    // first.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;

    return nullptr;
}

juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    return findChild<juce::Button> (root, [&text] (juce::Button& b)
    {
        // Asks for the button's own visible flag only: one inside a hidden parent still matches.
        return b.isVisible() && (b.getButtonText().equalsIgnoreCase (text) || b.getName().equalsIgnoreCase (text));
    });
}

bool clickButton (juce::Component& root, const juce::String& text)
{
    auto* button = findButton (root, text);

    if (button == nullptr)
        return false;

    // Only posts the click; the handler runs in the dispatch below and may delete the button, so
    // the pointer is not used after this. True means that a button was found, not that its handler
    // did anything.
    button->triggerClick();
    dispatchPendingMessages();
    return true;
}
} // namespace zantic::test
