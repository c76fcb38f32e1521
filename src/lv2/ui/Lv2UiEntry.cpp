// The LV2 UI library's entry point: one X11 UI for the plug-in, the editor
// embedded in the host's window.

#include <cstring>
#include <string>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/ui/Lv2UiInstance.h"

namespace
{
// Held for the life of the library, because the descriptor keeps a pointer into this string.
const std::string uiUri = std::string (VELTRANE_LV2_URI) + vel::Lv2PortLayout::uriSeparator + vel::Lv2PortLayout::uiSuffix;

// Walks the host's feature array, which ends with a null pointer; the array itself may be null. A
// nullptr result means that the feature is absent or that it carries no data.
const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*,
                          LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                          LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    using namespace vel;
    // The library serves this one plug-in only, and without a write function the window could not
    // send its changes to the host.
    if (pluginUri == nullptr || std::strcmp (pluginUri, VELTRANE_LV2_URI) != 0 || writeFunction == nullptr)
        return nullptr;

    Lv2UiInstance::Host host;
    host.write = writeFunction;
    host.controller = controller;
    host.parentWindow = const_cast<void*> (featureData (features, LV2_UI__parent));
    host.resize = static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize));
    host.touch = static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch));
    // The DSP instance of this bundle, in the same process: what its
    // instantiate returned.
    host.dsp = static_cast<Lv2Plugin*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));
    // The parent is the one feature the UI cannot do without. Leaving here means that nothing has
    // been built yet that would need undoing.
    if (host.parentWindow == nullptr)
        return nullptr;

    // Exceptions never cross into the host: a window that cannot be made is
    // a failed instantiation.
    try
    {
        // The host holds the instance as an opaque handle from here on and gives it back to the
        // callbacks below; cleanup() deletes it.
        auto* instance = new Lv2UiInstance (host, Lv2PortLayout::firstParameter);
        *widget = instance->widget();
        return instance;
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanup (LV2UI_Handle ui) { delete static_cast<vel::Lv2UiInstance*> (ui); }

void portEvent (LV2UI_Handle ui, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    static_cast<vel::Lv2UiInstance*> (ui)->portEvent (port, bufferSize, format, buffer);
}

int idle (LV2UI_Handle ui) { return static_cast<vel::Lv2UiInstance*> (ui)->idle(); }

// The host asks for an extension by URI and gets nullptr for one that is not offered. The
// interface is static because the host keeps using the pointer after the call returns.
const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    return nullptr;
}
} // namespace

// A host counts up from index 0 until it gets nullptr, so index 1 ends the list after the single
// UI. The descriptor is static, so its address stays valid between calls.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor descriptor { uiUri.c_str(), instantiate, cleanup, portEvent, extensionData };
    return index == 0 ? &descriptor : nullptr;
}
