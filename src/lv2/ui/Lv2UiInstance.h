#pragma once

#include <cstdint>
#include <memory>

#include <lv2/ui/ui.h>

#include "core/PluginProcessor.h"
#include "lv2/ui/DspPrograms.h"
#include "lv2/ui/EmbeddedEditorWindow.h"
#include "lv2/ui/HostDrivenMessageLoop.h"
#include "lv2/ui/HostPortBridge.h"
#include "lv2/ui/InstanceSnapshotSource.h"

namespace vel
{

class Lv2Plugin;

/** One open window of the plug-in in an LV2 host: the editor, bound to a
    processor that serves only as its parameter model (never prepared, it
    runs no audio), shown inside the host's parent window; the model kept in
    step with the DSP instance's control ports. When the host lets the UI
    reach the DSP instance, the spectrum and the meter are read from it and
    the preset selector shows its programs, user presets included; without,
    the spectrum stays empty and the selector offers the factory presets. */
class Lv2UiInstance
{
public:
    /** What the host gave at instantiation. */
    struct Host
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        void* parentWindow = nullptr;            // ui:parent, required
        const LV2UI_Resize* resize = nullptr;    // optional
        const LV2UI_Touch* touch = nullptr;      // optional
        Lv2Plugin* dsp = nullptr;                // through instance access, optional
    };

    Lv2UiInstance (const Host& host, uint32_t firstParameterPort);

    LV2UI_Widget widget();

    /** port_event: a float control value (format 0); anything else is ignored. */
    void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);

    /** ui:idleInterface: runs the framework's waiting messages. Returns 0: the
        window stays open until the host closes it. */
    int idle();

private:
    /** The format of a plain float control value in writes and port events. */
    static constexpr uint32_t floatProtocol = 0;

    static HostPortBridge::HostCalls hostCallsFor (const Host& host);
    void announceSize();

    juce::SharedResourcePointer<HostDrivenMessageLoop> messageLoop; // up first, down last
    const LV2UI_Resize* resizeFeature;
    PluginProcessor model;
    HostPortBridge bridge;
    std::unique_ptr<InstanceSnapshotSource> dspFeed;
    std::unique_ptr<DspPrograms> dspPrograms;
    std::unique_ptr<EmbeddedEditorWindow> window;
};

} // namespace vel
