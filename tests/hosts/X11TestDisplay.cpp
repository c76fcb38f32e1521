/*
 * Drives an X display over a connection of its own: it makes top-level windows, reads the window
 * tree and pixels, and feeds in pointer input. The constructor also installs an error handler for
 * the whole process, so all objects share one error count. Windows made here are remembered and
 * destroyed before the connection closes. Methods that change something end in XSync, so the
 * server has handled their requests when they return.
 */
#include "X11TestDisplay.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
// Never reset, so judging a single step takes the count before and after it.
int errorsSeen = 0;

int countError (Display* display, XErrorEvent* error)
{
    // Later errors are still counted but not printed: the sixth raises errorsSeen to 6 without a
    // line of output.
    constexpr int errorsShown = 5;
    if (++errorsSeen <= errorsShown)
    {
        char text[256] {};
        XGetErrorText (display, error->error_code, text, sizeof (text));
        std::cerr << "X error: " << text << ", request " << int (error->request_code) << "."
                  << int (error->minor_code) << ", resource 0x" << std::hex << error->resourceid << std::dec << "\n";
    }
    return 0;
}
} // namespace

X11TestDisplay::X11TestDisplay()
{
    // For every connection in the process, the UI's own included.
    XSetErrorHandler (countError);
    connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        throw std::runtime_error ("no X display");
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (connection, &eventBase, &errorBase, &major, &minor))
        throw std::runtime_error ("the X display has no XTest extension");
}

X11TestDisplay::~X11TestDisplay()
{
    for (auto window : created)
        XDestroyWindow (connection, window);
    XCloseDisplay (connection);
}

Window X11TestDisplay::createParent (int width, int height)
{
    const int screen = DefaultScreen (connection);
    const auto window = XCreateSimpleWindow (connection, RootWindow (connection, screen), 0, 0,
                                             static_cast<unsigned> (width), static_cast<unsigned> (height), 0,
                                             BlackPixel (connection, screen), WhitePixel (connection, screen));
    XStoreName (connection, window, "lv2 ui test host");
    // As every toolkit's top-level window does.
    Atom deleteWindow = XInternAtom (connection, "WM_DELETE_WINDOW", False);
    XSetWMProtocols (connection, window, &deleteWindow, 1);
    // A desktop's window manager makes this atom; on a bare virtual display
    // nobody does, and the framework would then ask windows for a property
    // with no name.
    XInternAtom (connection, "WM_STATE", False);
    XMapWindow (connection, window);
    // Once the server has processed the creation, the ID is valid on other connections too.
    XSync (connection, False);
    created.push_back (window);
    return window;
}

std::vector<Window> X11TestDisplay::childrenOf (Window window) const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    // A window without children gives a null list and a failed query returns 0; both end in an
    // empty result.
    if (XQueryTree (connection, window, &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        result.assign (children, children + count);
        XFree (children);
    }
    return result;
}

bool X11TestDisplay::isViewable (Window window) const
{
    XWindowAttributes attributes {};
    // Viewable means that all ancestors are mapped too, so a mapped child of an unmapped parent
    // gives false.
    return XGetWindowAttributes (connection, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

X11TestDisplay::Area X11TestDisplay::geometryOnScreen (Window window) const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (connection, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // The attributes hold a position relative to the parent, so the window's own origin is
    // translated to root coordinates instead.
    XTranslateCoordinates (connection, window, DefaultRootWindow (connection), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

std::set<Window> X11TestDisplay::viewableTopLevels() const
{
    std::set<Window> result;
    for (auto window : childrenOf (DefaultRootWindow (connection)))
        if (isViewable (window))
            result.insert (window);
    return result;
}

X11TestDisplay::Picture X11TestDisplay::capture (Window window, Area area) const
{
    // The area is relative to the given window, so screen coordinates go with the root window. A
    // rectangle reaching outside makes the request fail and the image null.
    XImage* image = XGetImage (connection, window, area.x, area.y, static_cast<unsigned> (area.width),
                               static_cast<unsigned> (area.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        throw std::runtime_error ("could not read the window's pixels");

    Picture grey;
    grey.reserve (static_cast<size_t> (area.width * area.height));
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
        {
            // Presumes eight bits each of red, green and blue in the low 24 bits. Pixel 0xff8000
            // gives 255 + 128 + 0 = 383, stored as 383 / 3 = 127.
            const auto pixel = XGetPixel (image, x, y);
            const auto sum = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
            grey.push_back (static_cast<uint8_t> (sum / 3));
        }
    XDestroyImage (image);
    return grey;
}

double X11TestDisplay::differingFraction (const Picture& a, const Picture& b)
{
    // Pictures that cannot be compared count as wholly different, which also keeps the division
    // below from dividing by zero.
    if (a.size() != b.size() || a.empty())
        return 1.0;
    constexpr int noticeable = 8; // grey levels
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs (int (a[i]) - int (b[i])) > noticeable)
            ++differing;
    return static_cast<double> (differing) / static_cast<double> (a.size());
}

void X11TestDisplay::moveMouse (int x, int y)
{
    // -1 picks the screen the pointer is on; the last argument is a delay, and CurrentTime is 0,
    // so the move is immediate.
    XTestFakeMotionEvent (connection, -1, x, y, CurrentTime);
    flush();
}

// Acts wherever the pointer is, and the button stays down until a call with false.
void X11TestDisplay::pressButton (bool down)
{
    XTestFakeButtonEvent (connection, 1, down ? True : False, CurrentTime);
    flush();
}

void X11TestDisplay::flush() { XSync (connection, False); }

void X11TestDisplay::requestClose (Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, which decides
    // itself whether to close.
    XSendEvent (connection, window, False, NoEventMask, &event);
    flush();
}

int X11TestDisplay::errorCount() { return errorsSeen; }
