#pragma once

#include <cmath>

#include <juce_graphics/juce_graphics.h>

namespace vel
{

/** Walks a polyline in dashes and gaps of equal length. The pattern runs on
    across the vertices instead of restarting at each one, so a curve made of
    many short segments still reads as a dashed line. */
class DashedPolyline
{
public:
    static constexpr float dashLengthPx = 5.0f;

    /** Calls drawDash (from, to) for every visible piece, in order. */
    template <typename DrawDash>
    static void walk (const juce::Point<float>* points, int numPoints, DrawDash&& drawDash)
    {
        if (numPoints <= 0)
            return;

        bool drawing = true;
        float lengthLeft = dashLengthPx;
        auto previous = points[0];

        for (int i = 1; i < numPoints; ++i)
        {
            const auto delta = points[i] - previous;
            const float length = std::hypot (delta.x, delta.y);

            for (float pos = 0.0f; pos < length;)
            {
                const float seg = juce::jmin (length - pos, lengthLeft);
                const float end = pos + seg;

                if (drawing)
                    drawDash (previous + delta * (pos / length), previous + delta * (end / length));

                lengthLeft -= seg;
                if (lengthLeft <= 0.0f)
                {
                    drawing = ! drawing;
                    lengthLeft = dashLengthPx;
                }
                pos = end;
            }

            previous = points[i];
        }
    }
};

} // namespace vel
