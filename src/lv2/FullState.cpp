/*
 * Converts between the effect's saved state and a binary blob, going through a tree of XML nodes.
 * Saving fills a root node, writes it as text and wraps that; loading undoes those steps in
 * reverse and gives up at the first that fails. Parameter trees are kept as they were read, so
 * their values are checked only when valuesIn or completeValuesIn turns them into numbers.
 */
#include "lv2/FullState.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "lv2/NumberText.h"
#include "lv2/StateBlob.h"
#include "lv2/XmlText.h"

namespace vel
{
namespace
{
XmlNode parameterNode (int index, float value)
{
    XmlNode node { FullState::parameterType, {}, {} };
    node.setAttribute (FullState::idProperty, ParameterTable::rows()[static_cast<size_t> (index)].id);
    node.setAttribute (FullState::valueProperty, NumberText::fromFloat (value));
    return node;
}

/** A stored value as the parameter takes it; text that is no number reads as 0. */
float storedValue (int index, const std::string& text)
{
    const auto& info = ParameterTable::rows()[static_cast<size_t> (index)];
    const double value = NumberText::leadingNumber (text).value_or (0.0);
    // Text without a number becomes 0 and is still constrained below, whereas an infinity or NaN
    // takes the default.
    if (! std::isfinite (value))
        return info.defaultValue;
    // Tested while still a double, because converting a value beyond float's range is undefined:
    // 1e39 gives the maximum, -1e39 the minimum.
    if (std::abs (value) > static_cast<double> (std::numeric_limits<float>::max()))
        return value > 0.0 ? info.maximum : info.minimum;
    return ParameterTable::constrain (index, static_cast<float> (value));
}
} // namespace

XmlNode FullState::parameterTree (const ParameterValues& values)
{
    XmlNode tree { parametersType, {}, {} };
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        tree.children.push_back (parameterNode (i, values.values[static_cast<size_t> (i)]));
    return tree;
}

XmlNode FullState::parameterTree (const PartialValues& values)
{
    XmlNode tree { parametersType, {}, {} };
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        if (const auto& value = values[static_cast<size_t> (i)])
            tree.children.push_back (parameterNode (i, *value));
    return tree;
}

FullState::PartialValues FullState::valuesIn (const XmlNode& parameterTree)
{
    PartialValues values {};
    for (const auto& child : parameterTree.children)
    {
        const auto* id = child.attribute (idProperty);
        const auto* value = child.attribute (valueProperty);
        const int index = id != nullptr ? ParameterTable::indexOf (*id) : -1;
        // Entries with an unknown id or no value are skipped; when an id occurs twice, the later
        // entry wins.
        if (index >= 0 && value != nullptr)
            values[static_cast<size_t> (index)] = storedValue (index, *value);
    }
    return values;
}

ParameterValues FullState::completeValuesIn (const XmlNode& parameterTree)
{
    const auto partial = valuesIn (parameterTree);
    ParameterValues values;
    for (size_t i = 0; i < partial.size(); ++i)
        if (partial[i])
            values.values[i] = *partial[i];
    return values;
}

std::vector<uint8_t> FullState::toBlob() const
{
    XmlNode root { rootType, {}, {} };
    root.setAttribute (currentProgramProperty, NumberText::fromInt (currentProgram));
    // A state without parameters is written with every default, and one without presets with an
    // empty list, so the blob always has both children, parameters first.
    root.children.push_back (parameters.value_or (parameterTree (ParameterValues())));
    root.children.push_back (userPresets.value_or (XmlNode { presetsType, {}, {} }));
    return StateBlob::wrap (XmlText::write (root));
}

std::optional<FullState> FullState::fromBlob (const void* data, size_t size)
{
    const auto text = StateBlob::unwrap (data, size);
    if (! text)
        return std::nullopt;
    const auto root = XmlText::parse (*text);
    if (! root)
        return std::nullopt;
    return fromXml (*root);
}

FullState FullState::fromXml (const XmlNode& root)
{
    FullState state;
    if (const auto* program = root.attribute (currentProgramProperty))
        state.currentProgram = NumberText::leadingInt (*program);
    for (const auto& child : root.children)
    {
        // Assigning on each match makes the last child of a type win; children of other types are
        // ignored.
        if (child.name == parametersType)
            state.parameters = child;
        else if (child.name == presetsType)
            state.userPresets = child;
    }
    return state;
}

} // namespace vel
