/*
 * Builds one window and wires it to the host. Edits run from the editor to the model, through the
 * bridge and out by the host's write function; port events take the opposite way into the model.
 * With instance access, the display and the programs come from the DSP instance instead. Messages
 * of the framework run only when the host calls idle().
 */
#include "lv2/ui/Lv2UiInstance.h"

#include "editor/PluginEditor.h"
#include "lv2/Lv2Plugin.h"

namespace vel
{

Lv2UiInstance::Lv2UiInstance (const Host& host, uint32_t firstParameterPort)
    : resizeFeature (host.resize),
      bridge (model, firstParameterPort, hostCallsFor (host))
{
    auto editor = std::make_unique<PluginEditor> (model);
    // Without instance access the model's own engine, never prepared, is
    // read (the display stays empty) and its own programs are offered.
    if (host.dsp != nullptr)
    {
        dspFeed = std::make_unique<InstanceSnapshotSource> (host.dsp->processor());
        editor->readDisplayFrom (*dspFeed);
        dspPrograms = std::make_unique<DspPrograms> (host.dsp->programs(), model);
        editor->takeProgramsFrom (*dspPrograms);
    }

    // The window takes over the editor, which still refers to the model, the feed and the
    // programs. As the last member declared, window is destroyed first, so the editor goes before
    // all of these.
    window = std::make_unique<EmbeddedEditorWindow> (std::move (editor), host.parentWindow);
    announceSize();
}

HostPortBridge::HostCalls Lv2UiInstance::hostCallsFor (const Host& host)
{
    HostPortBridge::HostCalls calls;
    // The function and the controller are captured by value, since the calls outlive the Host
    // struct that the caller passed in.
    calls.write = [write = host.write, controller = host.controller] (uint32_t port, float value)
    {
        write (controller, port, sizeof (float), floatProtocol, &value);
    };
    // An empty touch function tells the bridge that the host has none. The feature struct is
    // copied, so only its handle must stay valid.
    if (host.touch != nullptr && host.touch->touch != nullptr)
        calls.touch = [touch = *host.touch] (uint32_t port, bool grabbed) { touch.touch (touch.handle, port, grabbed); };
    return calls;
}

void Lv2UiInstance::announceSize()
{
    // Reads the window's size, so it can run only once the window exists.
    if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
        resizeFeature->ui_resize (resizeFeature->handle, window->getWidth(), window->getHeight());
}

LV2UI_Widget Lv2UiInstance::widget()
{
    // An X11 UI's widget is its X window ID.
    return reinterpret_cast<LV2UI_Widget> (window->getWindowHandle());
}

void Lv2UiInstance::portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    // The format and the size are checked before the buffer is read as a float.
    if (format != floatProtocol || bufferSize != sizeof (float) || buffer == nullptr)
        return;
    bridge.receivePortValue (port, *static_cast<const float*> (buffer));
}

int Lv2UiInstance::idle()
{
    messageLoop->dispatchPending();
    return 0;
}

} // namespace vel
