#pragma once

#include <string>

#include <juce_core/juce_core.h>

namespace vel
{

/** What a path names once links are seen through: the file that writing to it
    would replace, and a key equal for two paths exactly when they name one file. */
class FileIdentity
{
public:
    /** The path with every symbolic link followed, the last component's too
        (also when it points to a file yet to be made), and every folder that
        exists made canonical. */
    static juce::File resolved (const juce::File& file);

    /** An existing file is known by its device and inode, so that every hard
        or symbolic link to it has its key; a file yet to be made by its
        resolved path. */
    static std::string key (const juce::File& file);
};

} // namespace vel
