#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "effect/ParameterValues.h"
#include "lv2/XmlNode.h"

namespace vel
{

/** The processor's saved state without a framework: root "FullState" with
    "currentProgram", the parameter tree "Params" (one "PARAM" with "id" and
    "value" per parameter) and the user presets "Presets" (each a "Params"
    tree with a "name"), as XML in the binary wrapping. Reads what the
    framework's processor writes and writes what it reads. */
struct FullState
{
    static constexpr const char* rootType = "FullState";
    static constexpr const char* currentProgramProperty = "currentProgram";
    static constexpr const char* parametersType = "Params";
    static constexpr const char* presetsType = "Presets";
    static constexpr const char* parameterType = "PARAM";
    static constexpr const char* idProperty = "id";
    static constexpr const char* valueProperty = "value";
    static constexpr const char* nameProperty = "name";

    using PartialValues = std::array<std::optional<float>, ParameterTable::numParameters>;

    int currentProgram = 0;
    /** The last "Params" child, when there is one. */
    std::optional<XmlNode> parameters;
    /** The last "Presets" child, when there is one. */
    std::optional<XmlNode> userPresets;

    /** Every parameter's value, in a tree of the parameter state's type. */
    static XmlNode parameterTree (const ParameterValues& values);
    /** Only the parameters that have a value. */
    static XmlNode parameterTree (const PartialValues& values);

    /** A parameter tree's values as a parameter state takes them: constrained
        to each range; a value that is not a finite number gives the default,
        one beyond the float range the nearer end; a parameter the tree lacks
        gives nothing. */
    static PartialValues valuesIn (const XmlNode& parameterTree);
    /** The same with every missing parameter at its default. */
    static ParameterValues completeValuesIn (const XmlNode& parameterTree);

    std::vector<uint8_t> toBlob() const;

    /** Nothing when the data is not a wrapped, well-formed XML document. The
        root may have any name; its children are found by type. */
    static std::optional<FullState> fromBlob (const void* data, size_t size);
    static FullState fromXml (const XmlNode& root);
};

} // namespace vel
