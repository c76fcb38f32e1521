#pragma once

#include <stdexcept>
#include <string>

namespace vel
{

/** A problem with the renderer's input that ends the run with one line on
    stderr and exit code 2. */
class RenderError : public std::runtime_error
{
public:
    explicit RenderError (const std::string& message) : std::runtime_error (message) {}
};

} // namespace vel
