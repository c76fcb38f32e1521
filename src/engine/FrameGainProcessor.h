#pragma once

namespace vel
{

/** The per-frame contract between an StftLane and its gain stage: given the
    frame's bin levels in dB, fill one linear gain per bin. */
class FrameGainProcessor
{
public:
    virtual ~FrameGainProcessor() = default;

    virtual void computeGains (const float* magnitudesDb, float* gains, int numBins) = 0;
};

} // namespace vel
