// veltrane-lv2-host: a minimal offline LV2 host on lilv. It loads a plug-in
// by URI from LV2_PATH, sets its input control ports by symbol before the
// first block, and runs a whole file through it.
//
//   veltrane-lv2-host URI INPUT.wav OUTPUT.wav [--set SYMBOL=VALUE]... [--reopen]
//                     [--block N] [--no-features] [--plan-time-limit SECONDS]
//   veltrane-lv2-host --scale-points URI SYMBOL
//   veltrane-lv2-host --defaults URI
//   veltrane-lv2-host --units URI
//
// Values are in the ports' own units. The output is what a host receives:
// delayed by the reported latency. The host prints the latency the plug-in
// reported. --reopen runs the file through a first instance, saves its state
// as a host saving a session does (port values and the plug-in's own state),
// restores it into a new instance, prints each control port value the state
// gave back as `restored SYMBOL=VALUE`, and takes the output from the new
// instance. --block sets the block length (default 512), announced as the
// largest; --no-features offers the plug-in no feature at all.
// --plan-time-limit bounds the system FFTW's planning in this process before
// the plug-in loads, as a program that owns its process may (the renderer
// does): under an emulator, unbounded planning takes minutes. It reaches the
// plug-in only where the build links the modules to the system's FFTW; a
// module with its own copy bounds that itself.
// --scale-points prints `VALUE<TAB>LABEL` for each scale point of a port;
// --defaults prints `SYMBOL=DEFAULT` for each input control port; --units
// prints `SYMBOL<TAB>UNIT` for each port that names a unit (the unit's URI).

#include <array>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fftw3.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

namespace
{
constexpr int32_t defaultBlockSize = 512;

/** urid:map: every URI gets the next number, the same one every time. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto it = ids.find (uri);
        if (it != ids.end())
            return it->second;
        const auto id = static_cast<LV2_URID> (ids.size() + 1);
        ids.emplace (uri, id);
        return id;
    }

    LV2_URID_Map* feature() { return &mapFeature; }

private:
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map mapFeature { this, &UridMap::mapCallback };
};

struct Audio
{
    std::vector<std::vector<float>> channels;
    int sampleRate = 0;
};

Audio readFile (const std::string& path)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        throw std::runtime_error ("cannot read " + path);
    std::vector<float> interleaved (static_cast<size_t> (info.frames * info.channels));
    sf_readf_float (f, interleaved.data(), info.frames);
    sf_close (f);

    Audio a;
    a.sampleRate = info.samplerate;
    a.channels.assign (static_cast<size_t> (info.channels), std::vector<float> (static_cast<size_t> (info.frames)));
    for (size_t i = 0; i < static_cast<size_t> (info.frames); ++i)
        for (size_t c = 0; c < a.channels.size(); ++c)
            a.channels[c][i] = interleaved[i * a.channels.size() + c];
    return a;
}

void writeFile (const std::string& path, const Audio& a)
{
    SF_INFO info {};
    info.samplerate = a.sampleRate;
    info.channels = static_cast<int> (a.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        throw std::runtime_error ("cannot write " + path);
    const size_t frames = a.channels[0].size();
    std::vector<float> interleaved (frames * a.channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < a.channels.size(); ++c)
            interleaved[i * a.channels.size() + c] = a.channels[c][i];
    sf_writef_float (f, interleaved.data(), static_cast<sf_count_t> (frames));
    sf_close (f);
}

/** lilv nodes freed when they go out of scope. */
struct Node
{
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

/** The world, the plug-in and the URID map that every instance shares, so a
    state saved from one instance means the same to the next. */
class PluginWorld
{
public:
    explicit PluginWorld (const std::string& pluginUri) : uri (pluginUri)
    {
        world = lilv_world_new();
        lilv_world_load_all (world);
        const Node uriNode (lilv_new_uri (world, uri.c_str()));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode.node);
        if (plugin == nullptr)
        {
            lilv_world_free (world);
            throw std::runtime_error ("no plug-in " + uri + " on LV2_PATH");
        }
    }

    ~PluginWorld() { lilv_world_free (world); }

    PluginWorld (const PluginWorld&) = delete;
    PluginWorld& operator= (const PluginWorld&) = delete;

    const LilvPort* port (const std::string& symbol) const
    {
        const Node symbolNode (lilv_new_string (world, symbol.c_str()));
        const LilvPort* found = lilv_plugin_get_port_by_symbol (plugin, symbolNode.node);
        if (found == nullptr)
            throw std::runtime_error ("the plug-in has no port " + symbol);
        return found;
    }

    /** `VALUE<TAB>LABEL` for each scale point of a port. */
    void printScalePoints (const std::string& symbol) const
    {
        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port (symbol));
        LILV_FOREACH (scale_points, i, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get (points, i);
            std::cout << lilv_node_as_float (lilv_scale_point_get_value (point)) << '\t'
                      << lilv_node_as_string (lilv_scale_point_get_label (point)) << '\n';
        }
        lilv_scale_points_free (points);
    }

    /** `SYMBOL=DEFAULT` for each input control port. */
    void printDefaults() const
    {
        const Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
        const Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
        {
            const LilvPort* p = lilv_plugin_get_port_by_index (plugin, i);
            if (! lilv_port_is_a (plugin, p, controlClass.node) || ! lilv_port_is_a (plugin, p, inputClass.node))
                continue;
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, p, &defaultValue, nullptr, nullptr);
            std::cout << lilv_node_as_string (lilv_port_get_symbol (plugin, p)) << '='
                      << (defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f) << '\n';
            lilv_node_free (defaultValue);
        }
    }

    /** `SYMBOL<TAB>UNIT` for each port with a unit. */
    void printUnits() const
    {
        const Node unitProperty (lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit"));
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
        {
            const LilvPort* p = lilv_plugin_get_port_by_index (plugin, i);
            LilvNodes* units = lilv_port_get_value (plugin, p, unitProperty.node);
            LILV_FOREACH (nodes, u, units)
                std::cout << lilv_node_as_string (lilv_port_get_symbol (plugin, p)) << '\t'
                          << lilv_node_as_uri (lilv_nodes_get (units, u)) << '\n';
            lilv_nodes_free (units);
        }
    }

    const std::string uri;
    UridMap uridMap;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

class OfflineHost
{
public:
    OfflineHost (PluginWorld& pluginWorld, int sampleRate, int32_t blockLength, bool offerFeatures)
        : world (pluginWorld), blockSize (blockLength)
    {
        const auto intType = map (LV2_ATOM__Int);
        options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockSize },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &blockSize },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        optionsFeature.data = options.data();
        if (! offerFeatures)
            features = { nullptr };

        instance = lilv_plugin_instantiate (world.plugin, sampleRate, features.data());
        if (instance == nullptr)
            throw std::runtime_error ("the plug-in did not instantiate");
        connectPorts();
    }

    ~OfflineHost() { lilv_instance_free (instance); }

    OfflineHost (const OfflineHost&) = delete;
    OfflineHost& operator= (const OfflineHost&) = delete;

    void setControl (const std::string& symbol, float value)
    {
        controls.at (lilv_port_get_index (world.plugin, world.port (symbol))) = value;
    }

    Audio run (const Audio& input)
    {
        if (input.channels.size() != audioIns.size())
            throw std::runtime_error ("the input's channel count differs from the plug-in's inputs");

        Audio output;
        output.sampleRate = input.sampleRate;
        output.channels.assign (audioOuts.size(), std::vector<float> (input.channels[0].size()));
        lilv_instance_activate (instance);

        const auto length = input.channels[0].size();
        const auto block = static_cast<size_t> (blockSize);
        for (size_t start = 0; start < length; start += block)
        {
            const size_t n = std::min (block, length - start);
            for (size_t c = 0; c < audioIns.size(); ++c)
                std::memcpy (audioIns[c]->data(), input.channels[c].data() + start, n * sizeof (float));
            lilv_instance_run (instance, static_cast<uint32_t> (n));
            for (size_t c = 0; c < audioOuts.size(); ++c)
                std::memcpy (output.channels[c].data() + start, audioOuts[c]->data(), n * sizeof (float));
        }

        lilv_instance_deactivate (instance);
        return output;
    }

    float reportedLatency() const { return latency; }

    /** The plug-in's state as a host saves it with a session. */
    LilvState* saveState()
    {
        return lilv_state_new_from_instance (world.plugin, instance, world.uridMap.feature(), nullptr, nullptr, nullptr,
                                             nullptr, &OfflineHost::portValue, this,
                                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }

    /** Restores a state: its port values, then the plug-in's own state. */
    void restoreState (const LilvState* state)
    {
        lilv_state_restore (state, instance, &OfflineHost::setPortValue, this, 0, features.data());
    }

    const std::vector<std::pair<std::string, float>>& restoredPorts() const { return restored; }

private:
    LV2_URID map (const char* uri) { return world.uridMap.map (uri); }

    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<OfflineHost*> (self);
        const auto index = lilv_port_get_index (host.world.plugin, host.world.port (symbol));
        *size = sizeof (float);
        *type = host.map (LV2_ATOM__Float);
        return &host.controls.at (index);
    }

    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<OfflineHost*> (self);
        if (type != host.map (LV2_ATOM__Float) || size != sizeof (float))
            throw std::runtime_error (std::string ("the state gives ") + symbol + " a value that is not a float");
        float v = 0.0f;
        std::memcpy (&v, value, sizeof (v));
        host.setControl (symbol, v);
        host.restored.emplace_back (symbol, v);
    }

    void connectPorts()
    {
        const Node audioClass (lilv_new_uri (world.world, LV2_CORE__AudioPort));
        const Node controlClass (lilv_new_uri (world.world, LV2_CORE__ControlPort));
        const Node inputClass (lilv_new_uri (world.world, LV2_CORE__InputPort));
        const Node reportsLatency (lilv_new_uri (world.world, LV2_CORE__reportsLatency));

        const uint32_t numPorts = lilv_plugin_get_num_ports (world.plugin);
        controls.assign (numPorts, 0.0f);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (world.plugin, i);
            const bool isInput = lilv_port_is_a (world.plugin, port, inputClass.node);
            if (lilv_port_is_a (world.plugin, port, audioClass.node))
            {
                auto& list = isInput ? audioIns : audioOuts;
                list.push_back (std::make_unique<std::vector<float>> (static_cast<size_t> (blockSize), 0.0f));
                lilv_instance_connect_port (instance, i, list.back()->data());
            }
            else if (lilv_port_is_a (world.plugin, port, controlClass.node))
            {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (world.plugin, port, &defaultValue, nullptr, nullptr);
                controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);
                const bool isLatency = ! isInput && lilv_port_has_property (world.plugin, port, reportsLatency.node);
                lilv_instance_connect_port (instance, i, isLatency ? &latency : &controls[i]);
            }
        }
    }

    PluginWorld& world;
    int32_t blockSize;
    int32_t minBlock = 1;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, world.uridMap.feature() };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    std::vector<const LV2_Feature*> features { &mapFeature, &optionsFeature, nullptr };

    LilvInstance* instance = nullptr;
    std::vector<std::unique_ptr<std::vector<float>>> audioIns, audioOuts;
    std::vector<float> controls;
    float latency = -1.0f;
    std::vector<std::pair<std::string, float>> restored;
};

struct Options
{
    std::vector<std::pair<std::string, float>> settings; // symbol, value
    bool reopen = false;
    bool offerFeatures = true;
    int32_t blockSize = defaultBlockSize;
    double planTimeLimitSeconds = FFTW_NO_TIMELIMIT;
};

Options parseOptions (int argc, char** argv)
{
    Options options;
    for (int i = 4; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--reopen")
            options.reopen = true;
        else if (argument == "--no-features")
            options.offerFeatures = false;
        else if (argument == "--block" && i + 1 < argc)
            options.blockSize = std::stoi (argv[++i]);
        else if (argument == "--plan-time-limit" && i + 1 < argc)
            options.planTimeLimitSeconds = std::stod (argv[++i]);
        else if (argument == "--set" && i + 1 < argc)
        {
            const std::string setting = argv[++i];
            const auto eq = setting.find ('=');
            if (eq == std::string::npos)
                throw std::runtime_error ("expected --set SYMBOL=VALUE, got " + setting);
            options.settings.emplace_back (setting.substr (0, eq), std::stof (setting.substr (eq + 1)));
        }
        else
            throw std::runtime_error ("unknown option " + argument);
    }
    if (options.blockSize < 1)
        throw std::runtime_error ("the block length must be positive");
    return options;
}

void runFile (const std::string& uri, const std::string& inputPath, const std::string& outputPath,
              const Options& options)
{
    const auto input = readFile (inputPath);
    fftwf_set_timelimit (options.planTimeLimitSeconds);
    PluginWorld world (uri);
    auto host = std::make_unique<OfflineHost> (world, input.sampleRate, options.blockSize, options.offerFeatures);
    for (const auto& [symbol, value] : options.settings)
        host->setControl (symbol, value);
    auto output = host->run (input);

    if (options.reopen)
    {
        LilvState* state = host->saveState();
        if (state == nullptr)
            throw std::runtime_error ("the plug-in's state could not be saved");
        host.reset();
        host = std::make_unique<OfflineHost> (world, input.sampleRate, options.blockSize, options.offerFeatures);
        host->restoreState (state);
        lilv_state_free (state);
        for (const auto& [symbol, value] : host->restoredPorts())
            std::cerr << "restored " << symbol << '=' << value << '\n';
        output = host->run (input);
    }

    std::cerr << "reported latency " << host->reportedLatency() << " samples\n";
    writeFile (outputPath, output);
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        if (argc == 4 && std::string (argv[1]) == "--scale-points")
        {
            PluginWorld (argv[2]).printScalePoints (argv[3]);
            return 0;
        }
        if (argc == 3 && std::string (argv[1]) == "--defaults")
        {
            PluginWorld (argv[2]).printDefaults();
            return 0;
        }
        if (argc == 3 && std::string (argv[1]) == "--units")
        {
            PluginWorld (argv[2]).printUnits();
            return 0;
        }
        if (argc >= 4)
        {
            runFile (argv[1], argv[2], argv[3], parseOptions (argc, argv));
            return 0;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "veltrane-lv2-host: " << e.what() << '\n';
        return 2;
    }
    std::cerr << "usage: veltrane-lv2-host URI INPUT.wav OUTPUT.wav [--set SYMBOL=VALUE]... [--reopen] [--block N]"
                 " [--no-features]\n"
                 "       veltrane-lv2-host --scale-points URI SYMBOL\n"
                 "       veltrane-lv2-host --defaults URI\n"
                 "       veltrane-lv2-host --units URI\n";
    return 2;
}
