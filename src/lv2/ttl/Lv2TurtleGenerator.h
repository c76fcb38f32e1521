#pragma once

#include <string>

namespace vel
{

/** The plug-in's Turtle description, from the parameter and preset tables
    and the port layout: manifest.ttl, dsp.ttl, presets.ttl and, when the
    bundle has a window, ui.ttl. Runs on the build machine, so a bundle for
    another architecture is described without loading its binary. */
class Lv2TurtleGenerator
{
public:
    struct Bundle
    {
        std::string uri;
        std::string name;
        int minorVersion = 0;
        int microVersion = 0;
        std::string dspBinary; // file name inside the bundle
        std::string uiBinary;  // empty when the bundle has no window
    };

    explicit Lv2TurtleGenerator (Bundle bundle);

    std::string manifest() const;
    std::string dsp() const;
    std::string presets() const;
    std::string ui() const;

    bool hasUi() const { return ! bundle.uiBinary.empty(); }

private:
    std::string uriBelow (const std::string& suffix) const;
    std::string presetUri (int index) const;
    std::string programProperty() const;
    std::string audioPorts() const;
    std::string parameterPort (int index) const;
    std::string hostPorts() const;
    std::string presetBody (int index) const;

    Bundle bundle;
};

} // namespace vel
