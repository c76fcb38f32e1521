#pragma once

#include <cstdlib>

#include <juce_graphics/juce_graphics.h>

namespace vel::test
{

/** Reads pixels of a rendered image and compares them with expected colours. */
struct PixelProbe
{
    juce::Image image;

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    /** True when every channel lies within the tolerance of the expected colour. */
    static bool near (juce::Colour actual, juce::Colour expected, int tolerance = 6)
    {
        auto close = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) <= tolerance; };
        return close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
               && close (actual.getBlue(), expected.getBlue());
    }

    bool isNear (int x, int y, juce::uint32 expectedArgb, int tolerance = 6) const
    {
        return near (at (x, y), juce::Colour (expectedArgb), tolerance);
    }

    /** The number of pixels in the box for which the predicate holds. */
    template <typename Predicate>
    int count (juce::Rectangle<int> box, Predicate&& predicate) const
    {
        int n = 0;
        box = box.getIntersection (image.getBounds());
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (predicate (at (x, y)))
                    ++n;
        return n;
    }
};

/** Paints a component into an opaque image of its own size. */
inline juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

} // namespace vel::test
