#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vel
{

/** An XML element as the saved state uses them: a name, attributes in order,
    child elements in order. Text between elements carries nothing in the
    state and is not kept. */
struct XmlNode
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;

    /** The attribute's value, or nullptr when there is none. */
    const std::string* attribute (std::string_view key) const noexcept
    {
        for (const auto& [attributeName, value] : attributes)
            if (attributeName == key)
                return &value;
        return nullptr;
    }

    void setAttribute (std::string_view key, std::string value)
    {
        for (auto& [attributeName, existing] : attributes)
            if (attributeName == key)
            {
                existing = std::move (value);
                return;
            }
        attributes.emplace_back (std::string (key), std::move (value));
    }
};

} // namespace vel
