/*
 * Builds the Turtle text that describes an LV2 bundle to hosts. manifest, dsp, presets and ui each
 * return a complete document as a string, starting with the same prefixes; they change no state
 * and depend only on the bundle description and the shared parameter, preset and port tables. A
 * port is put together from portStart, property lines that end in a semicolon, and portEnd, which
 * closes the block. Subjects named in more than one document come from the same URI helpers, so
 * that the documents refer to the same things.
 */
#include "lv2/ttl/Lv2TurtleGenerator.h"

#include <cmath>
#include <utility>

#include "effect/FactoryPresetTable.h"
#include "effect/ParameterTable.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/NumberText.h"

namespace vel
{
namespace
{
// Turtle needs a prefix declared before its first use, so this text opens every document. A
// property from a vocabulary not listed here needs its line added first.
constexpr const char* prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix owl:   <http://www.w3.org/2002/07/owl#> .\n"
                                 "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                 "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                                 "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
                                 "\n";

// Fragments that uriBelow appends to the plug-in's URI. The audio ports and the plug-in's main
// input and output refer to the groups by them.
constexpr const char* inputGroup = "#in";
constexpr const char* outputGroup = "#out";

/** A Turtle decimal: hosts read it as a float. */
std::string decimal (float value)
{
    auto text = NumberText::fromFloat (value);
    // Without a point or an exponent, Turtle would read the number as an integer, so 3 is written
    // as 3.0. Text with an exponent is left alone, since Turtle takes that as a double.
    if (text.find_first_of (".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string integer (long long value)
{
    return NumberText::fromInt (value);
}

// Escapes the quote and the backslash only. The text must hold no line break, which a Turtle
// string in single double quotes cannot contain raw.
std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string unitOf (ParameterInfo::Unit unit)
{
    switch (unit)
    {
        case ParameterInfo::Unit::decibels: return "units:db";
        case ParameterInfo::Unit::percent: return "units:pc";
        case ParameterInfo::Unit::milliseconds: return "units:ms";
        case ParameterInfo::Unit::none: break;
    }
    // Empty means no unit; parameterPort then leaves the unit line out.
    return {};
}

/** The points of a linear range with the parameter's step, both ends included. */
long long rangeSteps (const ParameterInfo& info)
{
    // A range from 0 to 10 in steps of 0.5 gives 20 + 1 = 21 points. Rounding matters because a
    // float quotient can land just below the whole number, and truncating it would lose a point.
    // The step must not be zero.
    return std::llround ((info.maximum - info.minimum) / info.step) + 1;
}

// Opens a port's block and leaves it open: the last line ends in a semicolon, so that more
// properties can follow, and portEnd has to close it.
std::string portStart (const char* classes, uint32_t index, const char* symbol, const std::string& name)
{
    return std::string ("\t[\n\t\ta ") + classes + " ;\n\t\tlv2:index " + integer (index) + " ;\n\t\tlv2:symbol "
           + quoted (symbol) + " ;\n\t\tlv2:name " + quoted (name) + " ;\n";
}

std::string range (float minimum, float maximum, float defaultValue)
{
    return "\t\tlv2:default " + decimal (defaultValue) + " ;\n\t\tlv2:minimum " + decimal (minimum)
           + " ;\n\t\tlv2:maximum " + decimal (maximum) + " ;\n";
}

/** Ends a port's block: Turtle wants no " ;" before the closing bracket. */
std::string portEnd (std::string body)
{
    // Only a semicolon at the very end is taken off. The comparison with the body's size leaves a
    // body that ends in anything else, such as a nested bracket, as it is.
    const auto last = body.rfind (" ;\n");
    if (last != std::string::npos && last + 3 == body.size())
        body.replace (last, 3, "\n");
    return body + "\t]";
}
} // namespace

Lv2TurtleGenerator::Lv2TurtleGenerator (Bundle bundleToDescribe) : bundle (std::move (bundleToDescribe)) {}

std::string Lv2TurtleGenerator::uriBelow (const std::string& suffix) const
{
    // Adds nothing between the URI and the suffix, so the suffix brings its own separator or
    // fragment sign.
    return "<" + bundle.uri + suffix + ">";
}

// Used both where the property is defined and where a preset's state sets it; the two must stay
// the same URI.
std::string Lv2TurtleGenerator::programProperty() const
{
    return uriBelow (std::string (Lv2PortLayout::uriSeparator) + Lv2PortLayout::programKey);
}

std::string Lv2TurtleGenerator::presetUri (int index) const
{
    // Preset URIs count from 1 while programs count from 0: program 0 has the URI ending in 1, yet
    // its state in presetBody holds 0.
    return uriBelow (std::string (Lv2PortLayout::uriSeparator) + Lv2PortLayout::presetSuffix + integer (index + 1));
}

// A host reads the manifest first and follows its seeAlso links for the rest, so it holds just
// enough to find each plug-in, window and preset. The file names in those links must be the ones
// the other texts are saved under.
std::string Lv2TurtleGenerator::manifest() const
{
    std::string out = prefixes;
    out += "<" + bundle.uri + ">\n\ta lv2:Plugin ;\n\tlv2:binary <" + bundle.dspBinary + "> ;\n\trdfs:seeAlso <dsp.ttl> .\n";
    // Without a window neither this entry nor the link in dsp is written, so no document points to
    // a window the bundle lacks.
    if (hasUi())
        out += "\n" + uriBelow (std::string (Lv2PortLayout::uriSeparator) + Lv2PortLayout::uiSuffix)
               + "\n\ta ui:X11UI ;\n\tlv2:binary <" + bundle.uiBinary + "> ;\n\trdfs:seeAlso <ui.ttl> .\n";
    for (int i = 0; i < FactoryPresetTable::count; ++i)
        out += "\n" + presetUri (i) + "\n\ta pset:Preset ;\n\tlv2:appliesTo <" + bundle.uri + "> ;\n\trdfs:label "
               + quoted (FactoryPresetTable::preset (i).name) + " ;\n\trdfs:seeAlso <presets.ttl> .\n";
    return out;
}

std::string Lv2TurtleGenerator::dsp() const
{
    std::string out = prefixes;
    // The two groups are subjects of their own and end with a full stop before the plug-in's
    // statement begins. The output group names the input group as its source, which tells hosts
    // that the one is the processed form of the other.
    out += uriBelow (inputGroup) + "\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:symbol \"in\" ;\n\tlv2:name \"Input\" .\n\n";
    out += uriBelow (outputGroup) + "\n\ta pg:StereoGroup , pg:OutputGroup ;\n\tlv2:symbol \"out\" ;\n"
           "\tlv2:name \"Output\" ;\n\tpg:source " + uriBelow (inputGroup) + " .\n\n";

    // From here to the full stop after the host ports everything is one statement about the
    // plug-in, so each property has to end in a semicolon. The features are optional: a host that
    // lacks them may still load the plug-in.
    out += "<" + bundle.uri + ">\n"
           "\ta lv2:Plugin , lv2:DynamicsPlugin , doap:Project ;\n"
           "\tdoap:name " + quoted (bundle.name) + " ;\n"
           "\trdfs:comment \"Tames resonances and harshness with spectral frames; latency is the FFT size.\" ;\n"
           "\tdoap:license <https://spdx.org/licenses/GPL-3.0-only> ;\n"
           "\tdoap:maintainer [\n\t\tfoaf:name \"Veltrane developers\" ;\n"
           "\t\tfoaf:homepage <https://veltrane.example> ;\n\t\tfoaf:mbox <mailto:packages@veltrane.example>\n\t] ;\n"
           "\tlv2:minorVersion " + integer (bundle.minorVersion) + " ;\n"
           "\tlv2:microVersion " + integer (bundle.microVersion) + " ;\n"
           "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
           "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
           "\tlv2:extensionData state:interface ;\n"
           "\tpg:mainInput " + uriBelow (inputGroup) + " ;\n"
           "\tpg:mainOutput " + uriBelow (outputGroup) + " ;\n";
    if (hasUi())
        out += "\tui:ui " + uriBelow (std::string (Lv2PortLayout::uriSeparator) + Lv2PortLayout::uiSuffix) + " ;\n";

    // All ports are objects of a single lv2:port property, separated by commas. Their order in the
    // text does not number them; the index written in each block does.
    out += "\tlv2:port\n" + audioPorts();
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        out += " ,\n" + parameterPort (i);
    out += " ,\n" + hostPorts() + " .\n";
    return out;
}

std::string Lv2TurtleGenerator::audioPorts() const
{
    struct Audio
    {
        uint32_t index;
        const char* classes;
        const char* symbol;
        const char* name;
        const char* group;
        const char* side;
    };
    // Hosts identify ports by symbol in presets and may do so in saved sessions, so a changed
    // symbol loses those values, while the display name can change freely.
    static constexpr Audio ports[] = {
        { Lv2PortLayout::audioInLeft, "lv2:InputPort , lv2:AudioPort", "audio_in_1", "Input L", inputGroup, "pg:left" },
        { Lv2PortLayout::audioInRight, "lv2:InputPort , lv2:AudioPort", "audio_in_2", "Input R", inputGroup, "pg:right" },
        { Lv2PortLayout::audioOutLeft, "lv2:OutputPort , lv2:AudioPort", "audio_out_1", "Output L", outputGroup, "pg:left" },
        { Lv2PortLayout::audioOutRight, "lv2:OutputPort , lv2:AudioPort", "audio_out_2", "Output R", outputGroup, "pg:right" },
    };
    std::string out;
    for (const auto& port : ports)
    {
        // The separator goes before every block but the first, so the list ends without a comma
        // and the caller can add its own.
        if (! out.empty())
            out += " ,\n";
        out += portEnd (portStart (port.classes, port.index, port.symbol, port.name) + "\t\tpg:group "
                        + uriBelow (port.group) + " ;\n\t\tlv2:designation " + port.side + " ;\n");
    }
    return out;
}

std::string Lv2TurtleGenerator::parameterPort (int index) const
{
    // The index is not checked here and must be a row of the table, from 0 to numParameters - 1.
    const auto& info = ParameterTable::rows()[static_cast<size_t> (index)];
    // The parameter's id serves as the port symbol. presetBody writes the same id, which is how a
    // preset's value finds its port.
    auto out = portStart ("lv2:InputPort , lv2:ControlPort", Lv2PortLayout::parameterPort (index), info.id, info.name)
               + range (info.minimum, info.maximum, info.defaultValue);

    switch (info.kind)
    {
        case ParameterInfo::Kind::floating:
            if (const auto unit = unitOf (info.unit); ! unit.empty())
                out += "\t\tunits:unit " + unit + " ;\n";
            out += "\t\tpprop:rangeSteps " + integer (rangeSteps (info)) + " ;\n";
            break;

        case ParameterInfo::Kind::toggle:
            out += "\t\tlv2:portProperty lv2:toggled ;\n";
            break;

        case ParameterInfo::Kind::choice:
            // Each choice becomes a labelled point at the minimum plus its position: with a
            // minimum of 0, three choices stand at 0.0, 1.0 and 2.0. The labels must be in the
            // order of the values.
            out += "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
            for (int c = 0; c < info.numChoices; ++c)
                out += std::string (c > 0 ? " , " : "") + "[\n\t\t\trdfs:label "
                       + quoted (info.choiceLabels[static_cast<size_t> (c)]) + " ;\n\t\t\trdf:value "
                       + decimal (info.minimum + static_cast<float> (c)) + "\n\t\t]";
            out += " ;\n";
            break;
    }
    return portEnd (out);
}

std::string Lv2TurtleGenerator::hostPorts() const
{
    // A host that knows this designation can use the port as its bypass switch. The default of 1
    // means processing is on, and being optional, the port may be left unconnected.
    const auto enabled = portStart ("lv2:InputPort , lv2:ControlPort", Lv2PortLayout::enabled, "enabled", "Enabled")
                         + range (0, 1, 1)
                         + "\t\tlv2:designation lv2:enabled ;\n"
                           "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";

    // Takes the last entry as the largest, so fftSizes has to end with its biggest size for the
    // stated maximum to hold.
    const auto largestFft = static_cast<float> (ParameterTable::fftSizes.back());
    const auto latency = portStart ("lv2:OutputPort , lv2:ControlPort", Lv2PortLayout::latency, "latency", "Latency")
                         + "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum " + decimal (largestFft)
                         + " ;\n\t\tlv2:designation lv2:latency ;\n"
                           "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , "
                           "pprop:notOnGUI ;\n\t\tunits:unit units:frame ;\n";

    // Like the latency port, this is an output, so its bounds are written out directly: range
    // would add a default, which only an input has use for.
    const auto meter = portStart ("lv2:OutputPort , lv2:ControlPort", Lv2PortLayout::gainReduction, "gain_reduction",
                                  "Gain Reduction")
                       + "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum " + decimal (Lv2PortLayout::gainReductionMaxDb)
                       + " ;\n\t\tunits:unit units:db ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n";

    return portEnd (enabled) + " ,\n" + portEnd (latency) + " ,\n" + portEnd (meter);
}

std::string Lv2TurtleGenerator::presets() const
{
    std::string out = prefixes;
    // Defines the property before the presets use it. Its range is an integer, matching the type
    // presetBody gives the value.
    out += programProperty() + "\n\ta rdf:Property , owl:DatatypeProperty ;\n\trdfs:label \"program\" ;\n"
           "\trdfs:comment \"The number of the factory program a preset selects.\" ;\n\trdfs:range xsd:int .\n\n";
    for (int i = 0; i < FactoryPresetTable::count; ++i)
        out += presetBody (i);
    return out;
}

std::string Lv2TurtleGenerator::presetBody (int index) const
{
    const auto& preset = FactoryPresetTable::preset (index);
    std::string out = presetUri (index) + "\n\ta pset:Preset ;\n\tlv2:appliesTo <" + bundle.uri + "> ;\n\trdfs:label "
                      + quoted (preset.name) + " ;\n";
    // The values the preset sets, as the parameters take them (clamped to
    // their ranges); a preset that sets none changes no port.
    for (int s = 0; s < preset.numSettings; ++s)
    {
        const auto& setting = preset.settings[static_cast<size_t> (s)];
        // The first setting opens the port list and later ones continue it with a comma. The
        // values are constrained first, so a table entry outside its parameter's range still gives
        // a preset within the port's bounds.
        out += std::string (s == 0 ? "\tlv2:port " : " , ") + "[\n\t\tlv2:symbol "
               + quoted (ParameterTable::rows()[static_cast<size_t> (setting.parameter)].id) + " ;\n\t\tpset:value "
               + decimal (ParameterTable::constrain (setting.parameter, setting.value)) + "\n\t]";
    }
    // The label line already ended in a semicolon, so only a port list that was really written
    // needs one before the state; without this check an empty preset would get two.
    if (preset.numSettings > 0)
        out += " ;\n";
    // The state names the program, so the plug-in shows it as current.
    out += "\tstate:state [\n\t\t" + programProperty() + " \"" + integer (index) + "\"^^xsd:int\n\t] .\n\n";
    return out;
}

std::string Lv2TurtleGenerator::ui() const
{
    std::string out = prefixes;
    // The window's type and binary stand in the manifest. This document adds to the same subject,
    // so both must build its URI from the same suffix.
    out += uriBelow (std::string (Lv2PortLayout::uriSeparator) + Lv2PortLayout::uiSuffix)
           // The window lives in the host's parent window and runs on the
           // host's idle calls; it announces its fixed size, brackets drags
           // with touches, and reads the DSP's spectrum where it can reach it.
           + "\n\tlv2:requiredFeature ui:parent , ui:idleInterface ;\n"
             "\tlv2:optionalFeature ui:resize , ui:noUserResize , ui:touch , "
             "<http://lv2plug.in/ns/ext/instance-access> ;\n"
             "\tlv2:extensionData ui:idleInterface .\n";
    return out;
}

} // namespace vel
