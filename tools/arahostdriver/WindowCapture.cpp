/*
 * Finds a visible X11 window by its exact title, copies its pixels into a JUCE image, and counts
 * the colours of an image. The capture opens its own display connection, repeats a search of the
 * window tree until the title turns up or the time is over, and closes the connection again. An
 * empty result means no display, no such window or a failed request for its attributes or pixels.
 */
#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>
#include <thread>

namespace zantic::arahostdriver
{
namespace
{
    Window findByTitle (Display* display, Window window, const juce::String& title)
    {
        // JUCE stores the title as UTF8_STRING, which XFetchName does not return.
        XTextProperty name {};

        if (XGetWMName (display, window, &name) != 0 && name.value != nullptr)
        {
            const auto matches = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems) == title;
            XFree (name.value);

            XWindowAttributes attributes {};

            // A match that is not viewable does not end the search: it goes on with the window's
            // children.
            if (matches && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable)
                return window;
        }

        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        Window found = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &numChildren) != 0)
        {
            // Searches depth first, and the first match ends the loop; the list of children is
            // still freed below.
            for (unsigned int i = 0; i < numChildren && found == 0; ++i)
                found = findByTitle (display, children[i], title);

            if (children != nullptr)
                XFree (children);
        }

        return found;
    }
} // namespace

std::optional<juce::Image> captureWindowByTitle (const juce::String& title, int timeoutMs)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return std::nullopt;

    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    Window window = 0;

    // The search comes before the time test, so even a timeout of 0 looks once.
    while ((window = findByTitle (display, DefaultRootWindow (display), title)) == 0
           && juce::Time::getMillisecondCounter() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

    std::optional<juce::Image> result;
    XWindowAttributes attributes {};

    if (window != 0 && XGetWindowAttributes (display, window, &attributes) != 0)
    {
        if (auto* xImage = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
        {
            juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    // The shifts fit 8-bit channels at bits 16, 8 and 0: 0x336699 gives red 0x33,
                    // green 0x66 and blue 0x99.
                    const auto value = XGetPixel (xImage, x, y);
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value & xImage->red_mask) >> 16),
                                                               (juce::uint8) ((value & xImage->green_mask) >> 8),
                                                               (juce::uint8) (value & xImage->blue_mask)));
                }

            XDestroyImage (xImage);
            result = image;
        }
    }

    XCloseDisplay (display);
    return result;
}

int countColours (const juce::Image& image, int limit)
{
    std::set<juce::uint32> colours;

    // Both loops stop at the limit, so the result is capped: with limit 10, an image of 500
    // colours gives 10 and a plain one gives 1.
    for (int y = 0; y < image.getHeight() && (int) colours.size() < limit; ++y)
        for (int x = 0; x < image.getWidth() && (int) colours.size() < limit; ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return (int) colours.size();
}
} // namespace zantic::arahostdriver
