#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <X11/Xlib.h>

/** What a test host needs of an X display: a top-level window to embed a
    plug-in UI in, the windows below it, pictures of screen areas, and the
    mouse as a user moves it (XTest), so the UI sees real input events. */
class X11TestDisplay
{
public:
    struct Area
    {
        int x, y, width, height;
    };

    /** A grey image of an area: one byte per pixel, row by row. */
    using Picture = std::vector<uint8_t>;

    /** Opens $DISPLAY; throws when there is none or it lacks XTest. */
    X11TestDisplay();
    ~X11TestDisplay();

    /** A mapped top-level window at the screen's top left. */
    Window createParent (int width, int height);

    /** The window's child windows, mapped or not. */
    std::vector<Window> childrenOf (Window window) const;
    bool isViewable (Window window) const;
    Area geometryOnScreen (Window window) const;
    std::set<Window> viewableTopLevels() const;

    Picture capture (Window window, Area area) const;
    /** The fraction of pixels whose grey level differs by more than a little. */
    static double differingFraction (const Picture& a, const Picture& b);

    /** Mouse input at screen coordinates, the left button. */
    void moveMouse (int x, int y);
    void pressButton (bool down);
    void flush();

    /** Asks a top-level window's owner to close it, as a window manager does
        when the user clicks the close button (WM_DELETE_WINDOW). */
    void requestClose (Window window);

    Display* display() const noexcept { return connection; }

    /** X errors reported so far on any connection of the process (the
        default handler would have ended it at the first). */
    static int errorCount();

private:
    Display* connection = nullptr;
    std::vector<Window> created;
};
