// veltrane-lv2-ui-host: a minimal in-process LV2 UI host that checks the
// plug-in's window as a user and a host would meet it. It finds the UI
// through the bundle's description (lilv), loads its library, embeds it in an
// X window of its own, calls its idle function as hosts do, records every
// port write and touch, and drives it with real mouse input (XTest).
//
//   veltrane-lv2-ui-host URI [--no-instance-access]
//   veltrane-lv2-ui-host --close WINDOW_ID
//
// Needs LV2_PATH and an X display with XTest (Xvfb). A DSP instance of the
// plug-in runs a tone in the same process; the UI reaches it through instance
// access unless --no-instance-access is given, when its spectrum must stay
// empty. Prints one line per check and exits 1 at the first that fails.
// --close asks another program's top-level window to close, as a window
// manager's close button does.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "X11TestDisplay.h"

namespace
{
using Area = X11TestDisplay::Area;

// The window as the editor lays it out.
constexpr int windowWidth = 1180;
// Both sizes are compared exactly, with the window's geometry on screen and with the last size the
// UI announced, and they also size the parent window. A changed editor layout must be followed
// here and in the areas below.
constexpr int windowHeight = 780;
// Areas are x, y, width and height in pixels from the window's top left corner. The spectrum, for
// example, spans 16 to 16 + 1148 = 1164, which leaves 16 pixels to the right edge at 1180.
constexpr Area thresholdKnob { 16, 552, 128, 84 };
constexpr Area spectrum { 16, 50, 1148, 498 };
constexpr Area presetSelector { 676, 654, 480, 26 };
// Divides the open menu's height into rows, so it must equal the number of items the menu shows.
constexpr int numFactoryPresets = 6;
// Used as a label to look up the expected values and as a position to click. Both must mean the
// same preset, so a reordered menu needs a new name here or a new row in the click.
constexpr const char* presetToChoose = "Vocal De-Harsh"; // the second item

constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr int idleIntervalMs = 30; // hosts call idle at 25 to 60 Hz
// How long the window may take to react, however loaded the machine.
constexpr int patienceMs = 15000;

struct CheckFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The text states what should hold, as it is printed after FAILED when it does not. It is built
// even when the condition is true, so it must not use a pointer that the condition has just found
// to be null.
void require (bool condition, const std::string& what)
{
    if (! condition)
        throw CheckFailed (what);
}

/** urid:map and urid:unmap over one table. */
class UridMap
{
public:
    // An id is the position in the table plus one, so the first URI gets 1 and 0 stays free as the
    // value that means no URID. Asking again for the same URI finds the old entry and returns the
    // same id.
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    // Gives null for 0 and for ids that were never handed out.
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    // Both features carry this object's address as their handle, so the map must not be copied or
    // moved and must outlive the DSP and the UI that received them.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::vector<std::string> uris;
};

/** The lilv world with the plug-in and its one UI. */
struct Description
{
    // The world owns what plugin and ui point to, so both are valid only until the destructor
    // frees it.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    const LilvUI* ui = nullptr;
    std::string uiBinary;

    explicit Description (const std::string& uri)
    {
        lilv_world_load_all (world);
        LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        require (plugin != nullptr, "the plug-in " + uri + " is not in LV2_PATH");

        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        // Taking the first UI below is unambiguous only because the count is exactly one.
        require (lilv_uis_size (uis) == 1, "the plug-in describes exactly one UI");
        ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        LilvNode* x11 = lilv_new_uri (world, LV2_UI__X11UI);
        require (lilv_ui_is_a (ui, x11), "the UI is a ui:X11UI");
        lilv_node_free (x11);
        // Reads the data files the UI's own entry refers to. Without them uiObjects could miss the
        // feature lists. The call returns the number of files read, so 0 fails here as well as an
        // error.
        require (lilv_world_load_resource (world, lilv_ui_get_uri (ui)) > 0, "the UI's description loads");
        // lilv allocates the parsed path, so it is copied into the string and then released with
        // lilv_free.
        char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        uiBinary = path;
        lilv_free (path);
    }
    ~Description() { lilv_world_free (world); }

    std::vector<std::string> uiObjects (const char* predicate) const
    {
        // Asks the world for all statements with the UI as subject and the given predicate. The
        // strings are copied because the nodes are freed before returning.
        std::vector<std::string> result;
        LilvNode* p = lilv_new_uri (world, predicate);
        LilvNodes* values = lilv_world_find_nodes (world, lilv_ui_get_uri (ui), p, nullptr);
        LILV_FOREACH (nodes, i, values)
            result.emplace_back (lilv_node_as_string (lilv_nodes_get (values, i)));
        lilv_nodes_free (values);
        lilv_node_free (p);
        return result;
    }

    uint32_t portIndex (const char* symbol) const
    {
        LilvNode* s = lilv_new_string (world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, s);
        lilv_node_free (s);
        // Throws on an unknown symbol, so callers can use the index unchecked. The same index
        // names the port in port events and in the UI's writes.
        require (port != nullptr, std::string ("no port ") + symbol);
        return lilv_port_get_index (plugin, port);
    }

    /** The port values of the factory preset with this label, by port index. */
    std::map<uint32_t, float> presetValues (const char* label, UridMap& urids) const
    {
        LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
        std::map<uint32_t, float> values;
        LILV_FOREACH (nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get (presets, i);
            // A preset's label and port values usually live in a file of their own that the bundle
            // only refers to, so it has to be loaded before a state can be made from it.
            lilv_world_load_resource (world, preset);
            LilvState* state = lilv_state_new_from_world (world, &urids.mapFeature, preset);
            if (state == nullptr || std::strcmp (lilv_state_get_label (state), label) != 0)
            {
                // lilv_state_free accepts null, so one branch serves both a preset that gave no
                // state and one with another label.
                lilv_state_free (state);
                continue;
            }
            // The callback below is a plain C function pointer and cannot capture, so what it
            // needs travels through the void pointer. The struct lives on the stack, which is
            // enough as the values are emitted before the call returns.
            struct Sink
            {
                const Description* description;
                std::map<uint32_t, float>* values;
            } sink { this, &values };
            lilv_state_emit_port_values (
                state,
                [] (const char* symbol, void* data, const void* value, uint32_t size, uint32_t) {
                    auto* s = static_cast<Sink*> (data);
                    // Only values the size of a float are taken, and they are read as one. Each
                    // symbol is turned into a port index so that the result can be compared with
                    // the UI's writes.
                    if (size == sizeof (float))
                        (*s->values)[s->description->portIndex (symbol)] = *static_cast<const float*> (value);
                },
                &sink);
            lilv_state_free (state);
        }
        lilv_nodes_free (presets);
        lilv_node_free (presetClass);
        // An empty map means that no label matched or that the matching preset holds no float
        // values. Either would leave the preset check nothing to compare.
        require (! values.empty(), std::string ("no preset labelled ") + label);
        return values;
    }
};

/** The DSP in this process, running a two-tone signal block by block, every
    port connected (any atom port is left unconnected, as the plug-in allows). */
class DspInstance
{
public:
    DspInstance (const Description& description, UridMap& urids)
    {
        const LilvPlugin* plugin = description.plugin;
        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once for all ports, because control ports are connected to the addresses of its
        // elements and a later reallocation would leave the plug-in with stale pointers.
        controls.assign (numPorts, 0.0f);
        // NAN marks ports without a default. It is replaced by 0 when the control ports are
        // connected.
        std::vector<float> defaults (numPorts, NAN);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        // The option holds a pointer to maxBlock, not its value, which is why that is a member.
        // The zeroed second entry ends the array.
        options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                      urids.map (LV2_ATOM__Int), &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        features = { { LV2_URID__map, &urids.mapFeature }, { LV2_URID__unmap, &urids.unmapFeature },
                     { LV2_OPTIONS__options, options.data() }, { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        // Pointers are taken only after the feature vector is complete, since adding to it could
        // move its elements. The null at the end is how LV2 marks the end of the list.
        for (auto& f : features)
            featureList.push_back (&f);
        featureList.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, sampleRate, featureList.data());
        require (instance != nullptr, "the DSP instantiates");

        LilvWorld* world = description.world;
        LilvNode* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri (world, LV2_CORE__InputPort);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            if (lilv_port_is_a (plugin, port, audio))
            {
                // Growing the outer vector moves the inner ones, but a moved vector keeps its heap
                // storage, so buffers connected earlier stay valid. The inner size is final from
                // the start.
                auto& buffer = lilv_port_is_a (plugin, port, input) ? inputs.emplace_back (blockSize)
                                                                    : outputs.emplace_back (blockSize);
                lilv_instance_connect_port (instance, i, buffer.data());
            }
            else if (lilv_port_is_a (plugin, port, control))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        lilv_node_free (audio);
        lilv_node_free (control);
        lilv_node_free (input);
        // Comes after the loop, so the plug-in is activated with its audio and control ports
        // already connected.
        lilv_instance_activate (instance);
    }

    ~DspInstance()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }

    void run (int numBlocks)
    {
        // The position is kept between calls, so the tones continue without a jump in phase when
        // the second session runs more audio.
        for (int b = 0; b < numBlocks; ++b, position += blockSize)
        {
            for (uint32_t i = 0; i < blockSize; ++i)
            {
                const double t = static_cast<double> (position + i) / sampleRate;
                // The levels add up to 0.5 at most, so the signal stays well below full scale.
                // Every input channel gets the same samples.
                const auto s = static_cast<float> (0.3 * std::sin (2 * M_PI * 440.0 * t) + 0.2 * std::sin (2 * M_PI * 2500.0 * t));
                for (auto& channel : inputs)
                    channel[i] = s;
            }
            lilv_instance_run (instance, blockSize);
        }
    }

private:
    LilvInstance* instance = nullptr;
    int32_t maxBlock = blockSize;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    std::vector<std::vector<float>> inputs, outputs;
    // One slot per port, filled with defaults in the constructor. Values sent with
    // UiSession::portEvent go to the UI and do not change these.
    std::vector<float> controls;
    uint64_t position = 0;
};

/** What the UI asked of the host, in order. */
struct HostCall
{
    // Touches and writes share one list, because the drag check depends on their order relative to
    // each other.
    enum Kind
    {
        write,
        touchBegin,
        touchEnd
    } kind;
    uint32_t port;
    // Meaningful for writes only; touches store 0.
    float value;
};

/** The UI library, loaded and instantiated in the parent window. */
class UiSession
{
public:
    UiSession (const Description& description, const std::string& pluginUri, Window parent, LV2_Handle dsp,
               UridMap& urids)
    {
        // RTLD_NOW makes a missing symbol fail here with a message instead of at some later call.
        // RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries
        // loaded afterwards.
        library = dlopen (description.uiBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw CheckFailed (std::string ("the UI library loads: ") + dlerror());
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        require (entry != nullptr, "the UI library has lv2ui_descriptor");
        descriptor = entry (0);
        // Descriptors are enumerated by index until null, so a null at index 1 shows that there is
        // only the one at index 0.
        require (descriptor != nullptr && entry (1) == nullptr, "the library describes exactly one UI");
        require (std::strcmp (descriptor->URI, lilv_node_as_uri (lilv_ui_get_uri (description.ui))) == 0,
                 "the library's UI URI is the description's");
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        require (idleInterface != nullptr, "the UI offers ui:idleInterface");

        // The parent feature's data is the X window's ID itself, cast to a pointer, not the
        // address of a variable holding it.
        features = { { LV2_UI__parent, reinterpret_cast<void*> (parent) },
                     { LV2_UI__resize, &resize },
                     { LV2_UI__touch, &touch },
                     { LV2_URID__map, &urids.mapFeature } };
        // Without a DSP handle the feature is left out altogether, which is how a UI learns that
        // the host has no instance access. This must precede the loop that takes the features'
        // addresses.
        if (dsp != nullptr)
            features.push_back ({ LV2_INSTANCE_ACCESS_URI, dsp });
        for (auto& f : features)
            featureList.push_back (&f);
        featureList.push_back (nullptr);

        const auto start = std::chrono::steady_clock::now();
        // Passing this as the controller is what lets writeFunction find the session again. The
        // timing around the call covers instantiation alone, not loading the library.
        handle = descriptor->instantiate (descriptor, pluginUri.c_str(), "", &UiSession::writeFunction, this, &widget,
                                          featureList.data());
        instantiateMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        require (handle != nullptr, "the UI instantiates");
    }

    ~UiSession()
    {
        // Cleanup must come first: the descriptor and the code it calls live in the library, which
        // dlclose may unmap.
        if (handle != nullptr)
            descriptor->cleanup (handle);
        if (library != nullptr)
            dlclose (library);
    }

    /** Calls idle for a while, as a host's UI loop does. */
    void pump (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        // Idle runs at least once, however short the time. A pump of 100 ms calls it about four
        // times, at roughly 0, 30, 60 and 90 ms.
        do
        {
            idleInterface->idle (handle);
            std::this_thread::sleep_for (std::chrono::milliseconds (idleIntervalMs));
        } while (std::chrono::steady_clock::now() < end);
    }

    /** Calls idle until done() holds, at most for patienceMs; returns done(). */
    template <typename Condition>
    bool pumpUntil (Condition done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (patienceMs);
        // The condition is tested before the first idle call, so one that already holds costs no
        // waiting.
        while (! done() && std::chrono::steady_clock::now() < end)
            pump (idleIntervalMs);
        // Evaluates the condition once more, also after it has held. Conditions that pump or
        // update captured variables therefore run one extra time.
        return done();
    }

    // Protocol 0 with the size of a float is LV2's form for a plain control value, the same form
    // writeFunction demands in the other direction.
    void portEvent (uint32_t port, float value) { descriptor->port_event (handle, port, sizeof (float), 0, &value); }

    // For an X11 UI the widget is the window's ID in pointer form, so it is cast back, not
    // dereferenced.
    Window window() const { return reinterpret_cast<Window> (widget); }

    // Grows from instantiation on. Checks that expect an empty list rely on the earlier ones
    // clearing it when they finish.
    std::vector<HostCall> calls;
    std::vector<std::pair<int, int>> announcedSizes;
    double instantiateMs = 0.0;

private:
    static void writeFunction (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                               const void* buffer)
    {
        auto* self = static_cast<UiSession*> (controller);
        require (protocol == 0 && size == sizeof (float), "writes are plain float control values");
        self->calls.push_back ({ HostCall::write, port, *static_cast<const float*> (buffer) });
    }

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    // Like touch below, it hands this to the UI as handle, so a session must stay at its address.
    // The return value 0 reports success to the UI.
    LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle h, int width, int height) {
                             static_cast<UiSession*> (h)->announcedSizes.emplace_back (width, height);
                             return 0;
                         } };
    LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                           static_cast<UiSession*> (h)->calls.push_back (
                               { grabbed ? HostCall::touchBegin : HostCall::touchEnd, port, 0.0f });
                       } };
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
};

/** A picture of an area once the window has finished painting it: two
    pictures in a row, a few idle calls apart, are the same. */
X11TestDisplay::Picture settledPicture (const X11TestDisplay& x, UiSession& ui, Area area)
{
    auto picture = x.capture (ui.window(), area);
    // Each round compares with the picture before it, not with the first one. If the area never
    // comes to rest, waiting ends after patienceMs and the latest picture is returned without an
    // error.
    ui.pumpUntil ([&] {
        ui.pump (150);
        auto next = x.capture (ui.window(), area);
        const bool same = next == picture;
        picture = std::move (next);
        return same;
    });
    return picture;
}

// std::endl flushes each line, so the checks already passed stay visible if the plug-in brings the
// process down later.
void passed (const std::string& what) { std::cout << "ok: " << what << std::endl; }

// The checks, in the order a session meets them.

void checkDescription (const Description& description)
{
    // An X11 host always gives a parent and calls idle; anything else must stay optional.
    for (const auto& feature : description.uiObjects (LV2_CORE__requiredFeature))
        require (feature == LV2_UI__parent || feature == LV2_UI__idleInterface,
                 "the UI requires only what every X11 host gives, not " + feature);
    const auto optional = description.uiObjects (LV2_CORE__optionalFeature);
    for (const char* wanted : { LV2_UI__resize, LV2_UI__touch, LV2_INSTANCE_ACCESS_URI, LV2_UI__noUserResize })
        require (std::find (optional.begin(), optional.end(), wanted) != optional.end(),
                 std::string ("the UI names the optional feature ") + wanted);
    passed ("description: one X11 UI, required features " + std::to_string (description.uiObjects (LV2_CORE__requiredFeature).size()));
}

void checkWindowOpens (X11TestDisplay& x, UiSession& ui, Window parent)
{
    const auto children = x.childrenOf (parent);
    require (std::find (children.begin(), children.end(), ui.window()) != children.end(),
             "the UI's widget is a child window of the host's parent");
    // The window may be mapped some time after instantiation, so this waits, and the geometry is
    // read only once the window is viewable.
    require (ui.pumpUntil ([&] { return x.isViewable (ui.window()); }), "the UI's window is shown");
    const auto area = x.geometryOnScreen (ui.window());
    require (area.width == windowWidth && area.height == windowHeight, "the window is 1180 x 780");
    // Only the last announcement counts; the UI may have asked for other sizes before it.
    require (! ui.announcedSizes.empty() && ui.announcedSizes.back() == std::make_pair (windowWidth, windowHeight),
             "the UI announced 1180 x 780 through ui:resize");
    passed ("window embedded in the parent at 1180 x 780 (instantiated in " + std::to_string (std::lround (ui.instantiateMs))
            + " ms)");
}

void checkHostValuesMoveControlsWithoutEcho (X11TestDisplay& x, UiSession& ui, const Description& d,
                                             const std::map<uint32_t, float>& defaults)
{
    for (const auto& [port, value] : defaults) // as a host does when a UI opens
        ui.portEvent (port, value);
    // Taken once the defaults are painted, so that their repainting is not mistaken for the
    // movement caused by the next event.
    const auto before = settledPicture (x, ui, thresholdKnob);
    ui.portEvent (d.portIndex ("thr"), -30.0f);
    require (ui.pumpUntil ([&] {
        // The knob's area has 128 x 84 = 10752 pixels, so at least 54 of them must change.
        return X11TestDisplay::differingFraction (before, x.capture (ui.window(), thresholdKnob)) > 0.005;
    }),
             "a host value moves the knob on screen");
    // Nothing has cleared the list since the session began, so this also catches writes made while
    // the UI was opening.
    require (ui.calls.empty(), "host values are not written back (" + std::to_string (ui.calls.size()) + " calls)");
    passed ("host values move the controls and are not echoed");
}

void checkDragWritesBetweenTouches (X11TestDisplay& x, UiSession& ui, const Description& d)
{
    const uint32_t port = d.portIndex ("thr");
    const auto origin = x.geometryOnScreen (ui.window());
    // The area's middle: 16 + 128 / 2 = 80 pixels from the window's left edge, and 552 + 34 = 586
    // from its top on the next line. Screen coordinates are needed as the mouse is moved on the
    // screen.
    const int cx = origin.x + thresholdKnob.x + thresholdKnob.width / 2;
    const int cy = origin.y + thresholdKnob.y + 34; // the dial's centre, above the value box
    x.moveMouse (cx, cy);
    ui.pump (100);
    x.pressButton (true);
    ui.pump (100);
    // Moves up 60 pixels in six steps with idle calls between them, so the UI can handle the
    // motion as a drag and not as one jump.
    for (int step = 1; step <= 6; ++step)
    {
        x.moveMouse (cx, cy - 10 * step);
        ui.pump (60);
    }
    x.pressButton (false);
    // The result is not tested here, because the requirements below tell more exactly which part
    // of the gesture is missing.
    ui.pumpUntil ([&] { return ! ui.calls.empty() && ui.calls.back().kind == HostCall::touchEnd; });

    // Three is the least a drag can give: touch, one write, release.
    require (ui.calls.size() >= 3, "a drag reaches the host");
    require (ui.calls.front().kind == HostCall::touchBegin && ui.calls.front().port == port, "the drag starts with a touch");
    require (ui.calls.back().kind == HostCall::touchEnd && ui.calls.back().port == port, "the drag ends with a release");
    // The value the previous check left the knob at, so that check must run first in the session.
    float last = -30.0f;
    // Skips the first and last calls, which are the touches checked above.
    for (size_t i = 1; i + 1 < ui.calls.size(); ++i)
    {
        require (ui.calls[i].kind == HostCall::write && ui.calls[i].port == port, "only the dragged port is written");
        last = ui.calls[i].value;
    }
    require (last > -30.0f && last <= 0.0f, "dragging up raised the threshold (to " + std::to_string (last) + ")");
    passed ("a drag writes port " + std::to_string (port) + " up to " + std::to_string (last) + " dB between touches");
    ui.calls.clear();
}

void checkPresetSelectorWritesThePreset (X11TestDisplay& x, UiSession& ui, const std::map<uint32_t, float>& defaults,
                                         const std::map<uint32_t, float>& preset)
{
    // Undoes the drag. The expected writes are worked out as differences from the defaults, so the
    // UI has to start from them.
    for (const auto& [port, value] : defaults)
        ui.portEvent (port, value);
    ui.pump (200);
    require (ui.calls.empty(), "host values are not written back");

    // The menu opens as a top-level window of its own and is recognised as the one that was not
    // viewable before the click.
    const auto windowsBefore = x.viewableTopLevels();
    const auto origin = x.geometryOnScreen (ui.window());
    x.moveMouse (origin.x + presetSelector.x + presetSelector.width / 2, origin.y + presetSelector.y + presetSelector.height / 2);
    ui.pump (100);
    x.pressButton (true);
    x.pressButton (false);
    Window menu = 0;
    ui.pumpUntil ([&] {
        for (auto w : x.viewableTopLevels())
            if (windowsBefore.count (w) == 0)
                menu = w;
        return menu != 0;
    });
    require (menu != 0, "clicking the preset selector opens its menu");
    // The menu lists the factory presets in rows of equal height, once it has
    // taken its place.
    auto list = x.geometryOnScreen (menu);
    // Waits until two readings 150 ms apart agree, since a click worked out from a menu still
    // moving or growing would hit the wrong row.
    ui.pumpUntil ([&] {
        ui.pump (150);
        const auto next = x.geometryOnScreen (menu);
        const bool same = next.x == list.x && next.y == list.y && next.width == list.width && next.height == list.height;
        list = next;
        return same;
    });
    const int row = list.height / numFactoryPresets;
    // One full row plus half of the next is the middle of the second item. With a menu 156 pixels
    // high a row is 26, so the click lands 39 pixels down.
    x.moveMouse (list.x + list.width / 2, list.y + row + row / 2);
    ui.pump (200);
    x.pressButton (true);
    x.pressButton (false);
    // Counts the ports whose preset value differs from the default, as only those must be written.
    // A preset port that is no control input makes at() throw, which ends the run as a failure.
    const auto changedPorts = [&] {
        size_t n = 0;
        for (const auto& [port, value] : preset)
            n += value != defaults.at (port) ? 1u : 0u;
        return n;
    }();
    ui.pumpUntil ([&] { return ui.calls.size() >= changedPorts; });
    ui.pump (300); // anything written after them

    std::map<uint32_t, float> written;
    for (const auto& call : ui.calls)
    {
        require (call.kind == HostCall::write, "choosing a preset writes values, touching nothing");
        // A port written more than once keeps its last value, which is where the control ends up.
        written[call.port] = call.value;
    }
    for (const auto& [port, value] : preset)
    {
        const auto it = written.find (port);
        if (value != defaults.at (port))
            require (it != written.end(), "the preset's value for port " + std::to_string (port) + " is written");
        // A port whose preset value equals the default may be left unwritten, but if it is written
        // the value must still be right.
        if (it != written.end())
            require (std::abs (it->second - value) < 1e-4f,
                     "port " + std::to_string (port) + " gets the preset's " + std::to_string (value) + ", not "
                         + std::to_string (it->second));
    }
    require (! written.empty(), "the preset changed something");
    passed (std::string ("choosing \"") + presetToChoose + "\" writes its values (" + std::to_string (written.size()) + " writes)");
    ui.calls.clear();
}

/** Runs a second of audio through the DSP; with instance access the spectrum
    must then differ from the empty one (the picture of a window opened before
    any audio ran), without it stay exactly that. */
void checkSpectrum (X11TestDisplay& x, UiSession& ui, DspInstance& dsp, bool instanceAccess,
                    const X11TestDisplay::Picture& empty)
{
    // 48000 / 512 = 93.75 is cut to 93 whole blocks, about 0.99 seconds.
    dsp.run (static_cast<int> (sampleRate / blockSize));
    const auto difference = [&] { return X11TestDisplay::differingFraction (empty, x.capture (ui.window(), spectrum)); };
    if (instanceAccess)
        ui.pumpUntil ([&] { return difference() > 0.02; });
    else
        ui.pump (1000); // a timer's worth of ticks many times over
    // Measured afresh after waiting, so the verdict and the printed figure come from the same
    // picture.
    const double changed = difference();
    if (instanceAccess)
        require (changed > 0.02, "the spectrum shows the DSP's analysis (" + std::to_string (changed) + " of it changed)");
    else
        require (changed == 0.0, "without instance access the spectrum stays empty");
    passed (std::string ("spectrum ") + (instanceAccess ? "drawn from the DSP instance" : "empty without instance access")
            + ", " + std::to_string (changed * 100.0) + " % of its pixels differ from the empty one");
}

void checkClosing (X11TestDisplay& x, std::unique_ptr<UiSession>& ui, Window parent)
{
    // Read before the session is destroyed, as the ID is needed afterwards to look for the window
    // among the parent's children.
    const Window window = ui->window();
    ui.reset();
    x.flush();
    const auto children = x.childrenOf (parent);
    require (std::find (children.begin(), children.end(), window) == children.end(), "closing removes the window");
    passed ("closed");
}

int run (const std::string& uri, bool instanceAccess)
{
    // Declaration order matters: locals are destroyed in reverse, so the DSP goes before the lilv
    // world and the URID table it was created with.
    X11TestDisplay x;
    UridMap urids;
    Description description (uri);
    checkDescription (description);

    std::map<uint32_t, float> defaults;
    {
        const uint32_t n = lilv_plugin_get_num_ports (description.plugin);
        std::vector<float> values (n, NAN);
        lilv_plugin_get_port_ranges_float (description.plugin, nullptr, nullptr, values.data());
        LilvNode* control = lilv_new_uri (description.world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri (description.world, LV2_CORE__InputPort);
        for (uint32_t i = 0; i < n; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (description.plugin, i);
            // Only control inputs are kept, because these are the values a host sets; audio ports
            // and control outputs have no place in the port events.
            if (lilv_port_is_a (description.plugin, port, control) && lilv_port_is_a (description.plugin, port, input))
                defaults[i] = values[i];
        }
        lilv_node_free (control);
        lilv_node_free (input);
    }
    const auto preset = description.presetValues (presetToChoose, urids);

    // One instance serves both sessions, so by the second one it has already processed audio.
    DspInstance dsp (description, urids);
    const Window parent = x.createParent (windowWidth, windowHeight);

    // Twice: the second window finds the framework stopped by the first one's closing.
    X11TestDisplay::Picture emptySpectrum;
    for (int session = 1; session <= 2; ++session)
    {
        auto ui = std::make_unique<UiSession> (description, uri, parent, instanceAccess ? dsp.handle() : nullptr, urids);
        checkWindowOpens (x, *ui, parent);
        // Has to come before checkSpectrum runs the DSP. The second session reuses this picture,
        // since its own window could already show a spectrum.
        if (session == 1) // no audio has run yet
            emptySpectrum = settledPicture (x, *ui, spectrum);
        // Leaves the threshold at -30, the starting point the drag check assumes, so the order of
        // these calls is fixed.
        checkHostValuesMoveControlsWithoutEcho (x, *ui, description, defaults);
        if (session == 1)
        {
            checkDragWritesBetweenTouches (x, *ui, description);
            checkPresetSelectorWritesThePreset (x, *ui, defaults, preset);
        }
        checkSpectrum (x, *ui, dsp, instanceAccess, emptySpectrum);
        checkClosing (x, ui, parent);
    }
    // Asked last, so that it covers both sessions and their closing.
    require (X11TestDisplay::errorCount() == 0, std::to_string (X11TestDisplay::errorCount()) + " X errors");
    passed ("no X errors");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: veltrane-lv2-ui-host URI [--no-instance-access] | --close WINDOW_ID\n";
        return 2;
    }
    if (std::string (argv[1]) == "--close" && argc == 3)
    {
        // Base 0 lets the window ID be given in decimal or, with 0x, in hexadecimal, the form X
        // tools usually print.
        X11TestDisplay().requestClose (static_cast<Window> (std::stoul (argv[2], nullptr, 0)));
        return 0;
    }
    // Any other second argument is ignored and leaves instance access on.
    const bool instanceAccess = ! (argc > 2 && std::string (argv[2]) == "--no-instance-access");
    try
    {
        return run (argv[1], instanceAccess);
    }
    catch (const std::exception& e)
    {
        std::cerr << "FAILED: " << e.what() << std::endl;
        return 1;
    }
}
