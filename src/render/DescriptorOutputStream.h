#pragma once

#include <vector>

#include <juce_core/juce_core.h>

namespace vel
{

/** A buffered stream into an open file that it does not own. The first
    failure's errno is kept in firstError, which outlives the stream (a format
    writer owns and deletes its stream), and every later write is refused. */
class DescriptorOutputStream : public juce::OutputStream
{
public:
    DescriptorOutputStream (int fileDescriptor, int& firstError);
    ~DescriptorOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeOut (const char* data, size_t numBytes);
    bool drain();

    int fd;
    int& error;
    std::vector<char> buffer;
    juce::int64 position = 0;
};

} // namespace vel
