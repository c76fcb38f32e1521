/*
 * A small LV2 host built on lilv, together with the signal and file helpers the tests share.
 * Lv2TestWorld loads the built bundle and hands out the ids for URIs; each Lv2TestInstance borrows
 * that world, instantiates the plug-in and owns the audio buffers and control values its ports
 * point to. process copies input into those buffers, runs block by block and collects the output,
 * while the state functions let lilv read and write the same control values. Two mutexes allow use
 * from several threads: one for the URI table, one around lilv calls such as instantiation and
 * port lookup.
 */
#include "lv2/Lv2TestHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

namespace vel::test
{
namespace
{
// The caller owns the node and frees it with lilv_node_free.
LilvNode* uriNode (LilvWorld* world, const std::string& uri)
{
    return lilv_new_uri (world, uri.c_str());
}
} // namespace

// The lambdas capture nothing, so they convert to the C callbacks LV2 expects, and the object
// travels as the handle. Its address is therefore fixed in both features, and the world must not
// be moved or copied.
Lv2TestWorld::Lv2TestWorld()
    : uridMap { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2TestWorld*> (h)->map (uri); } },
      uridUnmap { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Lv2TestWorld*> (h)->unmap (id); } }
{
    world = lilv_world_new();
    // Only the built bundle: nothing installed on the machine takes part.
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, VELTRANE_LV2_BUNDLE_DIR "/");
    lilv_world_load_plugin_classes (world);
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
    LilvNode* uri = uriNode (world, VELTRANE_LV2_URI);
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    if (plugin == nullptr)
        throw std::runtime_error ("the built bundle has no plug-in " VELTRANE_LV2_URI);
    // lilv reads the plug-in's data on first use; done here, before any thread instantiates.
    lilv_plugin_get_num_ports (plugin);
}

Lv2TestWorld::~Lv2TestWorld()
{
    lilv_world_free (world);
}

// Gives a URI the same id each time it is asked for; a new one gets its position in uris. With
// five entries there, the next URI becomes id 5.
LV2_URID Lv2TestWorld::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto it = ids.find (uri);
    if (it != ids.end())
        return it->second;
    uris.emplace_back (uri);
    const auto id = static_cast<LV2_URID> (uris.size() - 1);
    ids.emplace (uri, id);
    return id;
}

// LV2 reserves id 0 as no URI, so it gives null, as does an id not handed out yet.
const char* Lv2TestWorld::unmap (LV2_URID id) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return id > 0 && id < uris.size() ? uris[id].c_str() : nullptr;
}

// The options and features hold pointers to members of this object, so it has to stay at its
// address while the plug-in lives. Throws if instantiation fails.
Lv2TestInstance::Lv2TestInstance (Lv2TestWorld& testWorld, int32_t largestBlock)
    : world (testWorld), maxBlock (largestBlock), mapFeature { LV2_URID__map, world.mapFeature() },
      optionsFeature { LV2_OPTIONS__options, nullptr }
{
    const auto intType = world.map (LV2_ATOM__Int);
    options = { { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    optionsFeature.data = options.data();
    // With a largest block of 0 the list holds only its terminator, so the plug-in is offered
    // neither options nor URID mapping.
    if (maxBlock > 0)
        featureList = { &mapFeature, &optionsFeature, nullptr };
    else
        featureList = { nullptr };

    const std::lock_guard<std::mutex> guard (world.lilvCalls);
    instance = lilv_plugin_instantiate (world.plugin, sampleRate, featureList.data());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    const uint32_t numPorts = lilv_plugin_get_num_ports (world.plugin);
    controls.assign (numPorts, 0.0f);
    // Two inputs and two outputs of fixed capacity; a block longer than capacity must not be run.
    audio.assign (4, std::vector<float> (capacity, 0.0f));
    // Presets every control to the default the bundle declares, or to 0 where a port has none. The
    // range call returns a new node, which has to be freed.
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        LilvNode* defaultValue = nullptr;
        lilv_port_get_range (world.plugin, lilv_plugin_get_port_by_index (world.plugin, i), &defaultValue, nullptr, nullptr);
        controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
        lilv_node_free (defaultValue);
    }
}

Lv2TestInstance::~Lv2TestInstance()
{
    const std::lock_guard<std::mutex> guard (world.lilvCalls);
    lilv_instance_free (instance);
}

void Lv2TestInstance::connect (uint32_t port, void* data)
{
    lilv_instance_connect_port (instance, port, data);
}

// The plug-in keeps the raw pointers it gets here, so the audio and control vectors must not be
// resized afterwards. In place, ports 0 and 2 share buffer 0, and ports 1 and 3 share buffer 1.
void Lv2TestInstance::connectAll (bool inPlace)
{
    inPlaceAudio = inPlace;
    // Ports 0-3 are the audio inputs and outputs; in place, each output shares its input's buffer.
    for (uint32_t i = 0; i < 4; ++i)
        connect (i, audio[inPlace ? i % 2 : i].data());
    for (uint32_t i = 4; i < controls.size(); ++i)
        connect (i, &controls[i]);
}

// Takes the lilvCalls mutex, which is not recursive, so code already holding it must not call
// this. Throws for an unknown symbol, so a misspelt name in a test cannot go unnoticed.
uint32_t Lv2TestInstance::portIndex (const std::string& symbol) const
{
    const std::lock_guard<std::mutex> guard (world.lilvCalls);
    LilvNode* symbolNode = lilv_new_string (world.world, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol (world.plugin, symbolNode);
    lilv_node_free (symbolNode);
    if (port == nullptr)
        throw std::runtime_error ("no port " + symbol);
    return lilv_port_get_index (world.plugin, port);
}

void Lv2TestInstance::setControl (const std::string& symbol, float value)
{
    controls.at (portIndex (symbol)) = value;
}

float Lv2TestInstance::control (const std::string& symbol) const
{
    return controls.at (portIndex (symbol));
}

// Cycles through blockLengths until the input is used up: 12000 samples with lengths 512 and 4000
// run as 512, 4000, 512, 4000, 512 and 2464. A length of 0 gives an empty run and moves nothing
// forward. The list must not be empty or all zeros, and both input channels need the same length.
std::vector<std::vector<float>> Lv2TestInstance::process (const std::vector<std::vector<float>>& input,
                                                          const std::vector<uint32_t>& blockLengths)
{
    std::vector<std::vector<float>> output (2, std::vector<float> (input[0].size()));
    size_t start = 0;
    for (size_t b = 0; start < input[0].size(); ++b)
    {
        const auto n = std::min<size_t> (blockLengths[b % blockLengths.size()], input[0].size() - start);
        for (int c = 0; c < 2; ++c)
            std::memcpy (audioIn (c).data(), input[static_cast<size_t> (c)].data() + start, n * sizeof (float));
        run (static_cast<uint32_t> (n));
        for (int c = 0; c < 2; ++c)
        {
            // In place, the plug-in has overwritten the input buffers with its output, so the
            // result is read from there.
            const auto& out = inPlaceAudio ? audioIn (c) : audioOut (c);
            std::memcpy (output[static_cast<size_t> (c)].data() + start, out.data(), n * sizeof (float));
        }
        start += n;
    }
    return output;
}

const LV2_State_Interface& Lv2TestInstance::stateInterface() const
{
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        throw std::runtime_error ("the plug-in offers no state interface");
    return *state;
}

// Called by lilv while saving. It returns a pointer into controls rather than a copy, so the value
// stays readable after the call.
const void* Lv2TestInstance::portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    auto& host = *static_cast<Lv2TestInstance*> (self);
    *size = sizeof (float);
    *type = host.world.map (LV2_ATOM__Float);
    return &host.controls.at (host.portIndex (symbol));
}

void Lv2TestInstance::setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
{
    auto& host = *static_cast<Lv2TestInstance*> (self);
    // Looks the port up itself instead of using portIndex, which would lock this mutex a second
    // time and throws where an unknown port has to be skipped.
    const std::lock_guard<std::mutex> guard (host.world.lilvCalls);
    LilvNode* symbolNode = lilv_new_string (host.world.world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol (host.world.plugin, symbolNode);
    lilv_node_free (symbolNode);
    // A state from another version may name ports this one does not have.
    if (port == nullptr || type != host.world.map (LV2_ATOM__Float) || size != sizeof (float))
        return;
    std::memcpy (&host.controls.at (lilv_port_get_index (host.world.plugin, port)), value, sizeof (float));
}

// The state holds the control values fetched through portValue as well as the properties the
// plug-in stores. The caller frees it with lilv_state_free.
LilvState* Lv2TestInstance::saveState()
{
    return lilv_state_new_from_instance (world.plugin, instance, world.mapFeature(), nullptr, nullptr, nullptr, nullptr,
                                         &Lv2TestInstance::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                         featureList.data());
}

void Lv2TestInstance::restoreState (const LilvState* state)
{
    lilv_state_restore (state, instance, &Lv2TestInstance::setPortValue, this, 0, featureList.data());
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> fileBytes (const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen (path.c_str(), "rb"))
    {
        uint8_t buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), file)) > 0;)
            bytes.insert (bytes.end(), buffer, buffer + n);
        std::fclose (file);
    }
    return bytes;
}

// b needs at least the channels and samples of a, whose sizes drive the loops. Empty input gives
// 0.
float largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    float largest = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
        {
            const float d = std::abs (a[c][i] - b[c][i]);
            // Written as a negation because every comparison with NaN is false: a NaN difference
            // gets in here and counts as infinite, so it fails any tolerance. A plain greater-than
            // would pass over it.
            if (! (d <= largest))
                largest = std::isnan (d) ? INFINITY : d;
        }
    return largest;
}

// The same seed repeats the same signal within a build, so separate calls can feed instances that
// are compared. The right channel has half the tone and noise draws of its own, so swapped or
// merged channels would show.
std::vector<std::vector<float>> testSignal (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    std::vector<std::vector<float>> signal (2, std::vector<float> (length));
    for (size_t i = 0; i < length; ++i)
    {
        const float tone = 0.3f * std::sin (static_cast<float> (i) * 0.2f);
        signal[0][i] = tone + noise (rng);
        signal[1][i] = 0.5f * tone + noise (rng);
    }
    return signal;
}

} // namespace vel::test
