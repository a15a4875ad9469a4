/*
 * Plays the receiving end of an XDND drag on the test's own X connection, so a test can see what a
 * drag source offers and delivers. The constructor maps a window that advertises XDND and installs
 * handle as the connection's event handler; events arrive only while that connection's events are
 * being processed. A drag runs through enter, position and drop messages; the drop requests the
 * data, which comes in a later SelectionNotify and is answered with XdndFinished. getDroppedFiles
 * then turns the stored URI list into paths.
 */
#include "XdndDropTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <cctype>

namespace zantic::test
{
namespace
{
    constexpr long xdndVersion = 5;

    // False makes the server create a missing atom, so the result is usable even before another
    // client has named it.
    Atom atom (Display* d, const char* name)   { return XInternAtom (d, name, False); }

    /** data.l[0] is always the sender; rest fills l[1] to l[4]. */
    void sendToSource (Display* d, Window source, Window self, const char* type, std::array<long, 4> rest)
    {
        XEvent reply {};
        reply.xclient.type = ClientMessage;
        reply.xclient.display = d;
        reply.xclient.window = source;
        reply.xclient.message_type = atom (d, type);
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = (long) self;

        for (size_t i = 0; i < rest.size(); ++i)
            reply.xclient.data.l[i + 1] = rest[i];

        // With an empty event mask the server delivers to the client that created the source
        // window. No reply is awaited, so without the flush the message could stay in Xlib's
        // output buffer.
        XSendEvent (d, source, False, NoEventMask, &reply);
        XFlush (d);
    }

    // Collects raw bytes and reads them as UTF-8 only at the end, because one character may span
    // several escapes: "%C3%A9" gives two bytes and one "é". A '%' without two hex digits after it
    // stays as it is, as in "100%".
    juce::String percentDecoded (const juce::String& s)
    {
        juce::MemoryOutputStream bytes;
        const auto utf8 = s.toStdString();

        for (size_t i = 0; i < utf8.size(); ++i)
        {
            if (utf8[i] == '%' && i + 2 < utf8.size() && std::isxdigit ((unsigned char) utf8[i + 1]) && std::isxdigit ((unsigned char) utf8[i + 2]))
            {
                bytes.writeByte ((char) juce::String (utf8.substr (i + 1, 2)).getHexValue32());
                i += 2;
            }
            else
            {
                bytes.writeByte (utf8[i]);
            }
        }

        return bytes.toUTF8();
    }
} // namespace

XdndDropTarget::XdndDropTarget (PrivateXServer& s, juce::Rectangle<int> screenBounds)
    : server (s), bounds (screenBounds)
{
    auto* d = static_cast<Display*> (server.getDisplay());
    const auto w = XCreateSimpleWindow (d, DefaultRootWindow (d), bounds.getX(), bounds.getY(), (unsigned) bounds.getWidth(),
                                        (unsigned) bounds.getHeight(), 0, 0, WhitePixel (d, DefaultScreen (d)));
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;   // placed where asked, with or without a window manager
    XChangeWindowAttributes (d, w, CWOverrideRedirect, &attributes);

    // Xlib reads format 32 property data as an array of long, even where long has 64 bits, so a
    // narrower type would not do.
    const long version = xdndVersion;
    XChangeProperty (d, w, atom (d, "XdndAware"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&version), 1);
    XMapRaised (d, w);
    XSync (d, False);
    window = (std::uintptr_t) w;

    server.setEventHandler ([this] (void* e) { handle (e); });
}

XdndDropTarget::~XdndDropTarget()
{
    // The handler captures this, so it goes before the window and the object do.
    server.setEventHandler ({});
    auto* d = static_cast<Display*> (server.getDisplay());
    XDestroyWindow (d, (Window) window);
    XSync (d, False);
}

void XdndDropTarget::handle (void* e)
{
    auto* d = static_cast<Display*> (server.getDisplay());
    const auto& event = *static_cast<XEvent*> (e);

    if (event.type == SelectionNotify && event.xselection.requestor == (Window) window)
    {
        selectionConverted = event.xselection.property != None;

        if (selectionConverted)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;

            // The length counts 32-bit units, so this reads up to 4 MiB; True deletes the property
            // once it has been read to its end.
            if (XGetWindowProperty (d, (Window) window, event.xselection.property, 0, 1 << 20, True, AnyPropertyType,
                                    &type, &format, &count, &remaining, &data) == Success && data != nullptr)
            {
                if (format == 8)
                    uriList = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

                XFree (data);
            }
        }

        // The drop is over either way: the source may forget its data.
        const bool accepted = uriList.isNotEmpty();
        sendToSource (d, (Window) sourceWindow, (Window) window, "XdndFinished",
                      { accepted ? 1 : 0, accepted ? (long) atom (d, "XdndActionCopy") : (long) None, 0, 0 });
        finished = true;
        return;
    }

    if (event.type != ClientMessage || event.xclient.window != (Window) window)
        return;

    const auto& message = event.xclient;
    const auto type = message.message_type;

    if (type == atom (d, "XdndEnter"))
    {
        ++enters;
        // Kept for XdndFinished, since the SelectionNotify that triggers it does not name the
        // source window.
        sourceWindow = (std::uintptr_t) message.data.l[0];
        offeredTypes.clear();

        // More than three types sit in the source's XdndTypeList; the test asks for them there.
        for (int i = 2; i < 5; ++i)
            if (message.data.l[i] != None)
                if (auto* name = XGetAtomName (d, (Atom) message.data.l[i]))
                {
                    offeredTypes.add (name);
                    XFree (name);
                }
    }
    else if (type == atom (d, "XdndPosition"))
    {
        ++positions;
        const bool accept = offeredTypes.contains ("text/uri-list");
        // Bit 1: keep sending positions inside us (no silent rectangle).
        sendToSource (d, (Window) message.data.l[0], (Window) window, "XdndStatus",
                      { (accept ? 1 : 0) | 2, 0, 0, accept ? (long) atom (d, "XdndActionCopy") : (long) None });
    }
    else if (type == atom (d, "XdndLeave"))
    {
        ++leaves;
    }
    else if (type == atom (d, "XdndDrop"))
    {
        ++drops;
        // Only starts the transfer: the source writes the list into the named property of our
        // window, and the SelectionNotify branch picks it up. The drop's own timestamp goes with
        // the request.
        XConvertSelection (d, atom (d, "XdndSelection"), atom (d, "text/uri-list"), atom (d, "ZANTIC_DROPPED_URIS"),
                           (Window) window, (Time) message.data.l[2]);
        XFlush (d);
    }
}

juce::StringArray XdndDropTarget::getDroppedFiles() const
{
    juce::StringArray files;

    for (const auto& line : juce::StringArray::fromLines (uriList))
    {
        const auto uri = line.trim();

        if (uri.isEmpty() || uri.startsWithChar ('#'))
            continue;

        // file:///path, or file://localhost/path
        if (uri.startsWithIgnoreCase ("file://"))
        {
            auto rest = uri.substring (7);

            // Drops the nine letters of the host but keeps the slash: "localhost/tmp/a" becomes
            // "/tmp/a". Any other host leaves no leading slash, and the entry is skipped.
            if (rest.startsWithIgnoreCase ("localhost/"))
                rest = rest.substring (9);

            if (rest.startsWithChar ('/'))
                files.add (percentDecoded (rest));
        }
    }

    return files;
}
} // namespace zantic::test
