// veltrane-lv2-host: a minimal offline LV2 host on lilv. It loads a plug-in
// by URI from LV2_PATH, gives it the features it requires (urid:map, options,
// boundedBlockLength), sets parameters through patch:Set messages on its
// control port before the first block, and runs a whole file through it.
//
//   veltrane-lv2-host URI INPUT.wav OUTPUT.wav [--set ID=VALUE]... [--reopen]
//   veltrane-lv2-host --scale-points URI ID
//
// Parameters are the plug-in's properties URI:ID, in their own units. The
// output is what a host receives: delayed by the reported latency. The host
// prints the latency the plug-in reported and, as `announced ID=VALUE`, every
// patch:Set the plug-in sent on its notification output after the first
// block. --reopen runs the file through a first instance, saves its state as
// a host saving a session does, restores it into a new instance and takes the
// output and the announcements from that one. --scale-points prints
// `VALUE<TAB>LABEL` for each scale point the description gives a parameter.

#include <array>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

namespace
{
constexpr int32_t blockSize = 512;
constexpr size_t atomCapacity = 8192;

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

    std::string unmap (LV2_URID id) const
    {
        for (const auto& [uri, known] : ids)
            if (known == id)
                return uri;
        return {};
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

/** An atom sequence buffer, aligned as the atom extension requires. */
struct AtomBuffer
{
    std::vector<uint64_t> storage = std::vector<uint64_t> (atomCapacity / sizeof (uint64_t));
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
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
        LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        if (plugin == nullptr)
        {
            lilv_world_free (world);
            throw std::runtime_error ("no plug-in " + uri + " on LV2_PATH");
        }
    }

    ~PluginWorld() { lilv_world_free (world); }

    PluginWorld (const PluginWorld&) = delete;
    PluginWorld& operator= (const PluginWorld&) = delete;

    /** `VALUE<TAB>LABEL` for each scale point of the parameter URI:ID. */
    void printScalePoints (const std::string& id) const
    {
        lilv_world_load_resource (world, lilv_plugin_get_uri (plugin)); // the plug-in's data, where its parameters are
        LilvNode* parameter = lilv_new_uri (world, (uri + ":" + id).c_str());
        LilvNode* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);
        LilvNode* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        LilvNode* value = lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
        LilvNodes* points = lilv_world_find_nodes (world, parameter, scalePoint, nullptr);
        LILV_FOREACH (nodes, i, points)
        {
            const LilvNode* point = lilv_nodes_get (points, i);
            LilvNode* pointLabel = lilv_world_get (world, point, label, nullptr);
            LilvNode* pointValue = lilv_world_get (world, point, value, nullptr);
            if (pointLabel != nullptr && pointValue != nullptr)
                std::cout << lilv_node_as_float (pointValue) << '\t' << lilv_node_as_string (pointLabel) << '\n';
            lilv_node_free (pointLabel);
            lilv_node_free (pointValue);
        }
        lilv_nodes_free (points);
        for (auto* node : { parameter, scalePoint, label, value })
            lilv_node_free (node);
    }

    const std::string uri;
    UridMap uridMap;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

class OfflineHost
{
public:
    OfflineHost (PluginWorld& pluginWorld, int sampleRate) : world (pluginWorld)
    {
        intType = map (LV2_ATOM__Int);
        chunkType = map (LV2_ATOM__Chunk);
        options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        optionsFeature.data = options.data();
        instance = lilv_plugin_instantiate (world.plugin, sampleRate, features.data());
        if (instance == nullptr)
            throw std::runtime_error ("the plug-in did not instantiate");
        connectPorts();
    }

    ~OfflineHost() { lilv_instance_free (instance); }

    OfflineHost (const OfflineHost&) = delete;
    OfflineHost& operator= (const OfflineHost&) = delete;

    void setParameter (const std::string& property, float value) { pendingSets.emplace_back (map (property.c_str()), value); }

    Audio run (const Audio& input)
    {
        if (input.channels.size() != audioIns.size())
            throw std::runtime_error ("the input's channel count differs from the plug-in's inputs");

        Audio output;
        output.sampleRate = input.sampleRate;
        output.channels.assign (audioOuts.size(), std::vector<float> (input.channels[0].size()));
        lilv_instance_activate (instance);

        for (size_t start = 0; start < input.channels[0].size(); start += blockSize)
        {
            const size_t n = std::min<size_t> (blockSize, input.channels[0].size() - start);
            for (size_t c = 0; c < audioIns.size(); ++c)
                std::memcpy (audioIns[c]->data(), input.channels[c].data() + start, n * sizeof (float));
            writeControlEvents();
            resetOutputSequence();
            lilv_instance_run (instance, static_cast<uint32_t> (n));
            if (start == 0)
                readAnnouncements();
            for (size_t c = 0; c < audioOuts.size(); ++c)
                std::memcpy (output.channels[c].data() + start, audioOuts[c]->data(), n * sizeof (float));
        }

        lilv_instance_deactivate (instance);
        return output;
    }

    float reportedLatency() const { return latency; }

    /** What the plug-in announced after the first block: property, value. */
    const std::vector<std::pair<std::string, float>>& firstAnnouncements() const { return announcements; }

    /** The plug-in's state as a host saves it with a session. */
    LilvState* saveState()
    {
        return lilv_state_new_from_instance (world.plugin, instance, world.uridMap.feature(), nullptr, nullptr, nullptr,
                                             nullptr, &OfflineHost::portValue, this,
                                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }

    void restoreState (const LilvState* state)
    {
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
    }

private:
    LV2_URID map (const char* uri) { return world.uridMap.map (uri); }

    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<OfflineHost*> (self);
        LilvNode* symbolNode = lilv_new_string (host.world.world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (host.world.plugin, symbolNode);
        lilv_node_free (symbolNode);
        const auto index = port != nullptr ? lilv_port_get_index (host.world.plugin, port) : host.controls.size();
        if (index >= host.controls.size())
            return nullptr;
        *size = sizeof (float);
        *type = host.map (LV2_ATOM__Float);
        return &host.controls[index];
    }

    void connectPorts()
    {
        LilvNode* audioClass = lilv_new_uri (world.world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world.world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri (world.world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world.world, LV2_CORE__InputPort);
        LilvNode* reportsLatency = lilv_new_uri (world.world, LV2_CORE__reportsLatency);

        const uint32_t numPorts = lilv_plugin_get_num_ports (world.plugin);
        controls.assign (numPorts, 0.0f);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (world.plugin, i);
            const bool isInput = lilv_port_is_a (world.plugin, port, inputClass);
            if (lilv_port_is_a (world.plugin, port, audioClass))
            {
                auto& list = isInput ? audioIns : audioOuts;
                list.push_back (std::make_unique<std::vector<float>> (blockSize, 0.0f));
                lilv_instance_connect_port (instance, i, list.back()->data());
            }
            else if (lilv_port_is_a (world.plugin, port, atomClass))
            {
                lilv_instance_connect_port (instance, i, (isInput ? controlIn : controlOut).sequence());
            }
            else if (lilv_port_is_a (world.plugin, port, controlClass))
            {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (world.plugin, port, &defaultValue, nullptr, nullptr);
                controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);
                const bool isLatency = ! isInput && lilv_port_has_property (world.plugin, port, reportsLatency);
                lilv_instance_connect_port (instance, i, isLatency ? &latency : &controls[i]);
            }
        }

        for (auto* node : { audioClass, controlClass, atomClass, inputClass, reportsLatency })
            lilv_node_free (node);
    }

    // The parameters are set before the first block; later blocks get an empty sequence.
    void writeControlEvents()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, world.uridMap.feature());
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.sequence()), atomCapacity);
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        for (const auto& [property, value] : pendingSets)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_object (&forge, &objectFrame, 0, map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &objectFrame);
        }
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        pendingSets.clear();
    }

    void resetOutputSequence()
    {
        auto* out = controlOut.sequence();
        out->atom.type = chunkType;
        out->atom.size = static_cast<uint32_t> (atomCapacity - sizeof (LV2_Atom));
    }

    void readAnnouncements()
    {
        LV2_ATOM_SEQUENCE_FOREACH (controlOut.sequence(), event)
        {
            if (event->body.type != map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != map (LV2_ATOM__URID)
                || value->type != map (LV2_ATOM__Float))
                continue;
            const auto propertyUrid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
            announcements.emplace_back (world.uridMap.unmap (propertyUrid), reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
    }

    PluginWorld& world;
    LV2_Feature mapFeature { LV2_URID__map, world.uridMap.feature() };
    int32_t minBlock = 1, maxBlock = blockSize;
    LV2_URID intType = 0, chunkType = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::array<const LV2_Feature*, 4> features { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = nullptr;
    std::vector<std::unique_ptr<std::vector<float>>> audioIns, audioOuts;
    std::vector<float> controls;
    float latency = -1.0f;
    AtomBuffer controlIn, controlOut;
    std::vector<std::pair<LV2_URID, float>> pendingSets;
    std::vector<std::pair<std::string, float>> announcements;
};

struct Options
{
    std::vector<std::pair<std::string, float>> settings; // ID, value
    bool reopen = false;
};

Options parseOptions (int argc, char** argv)
{
    Options options;
    for (int i = 4; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--reopen")
        {
            options.reopen = true;
            continue;
        }
        const std::string setting = i + 1 < argc ? argv[++i] : "";
        const auto eq = setting.find ('=');
        if (argument != "--set" || eq == std::string::npos)
            throw std::runtime_error ("expected --set ID=VALUE or --reopen, got " + argument + " " + setting);
        options.settings.emplace_back (setting.substr (0, eq), std::stof (setting.substr (eq + 1)));
    }
    return options;
}

void report (const OfflineHost& host, const std::string& uri)
{
    std::cerr << "reported latency " << host.reportedLatency() << " samples\n";
    const auto prefix = uri + ":";
    for (const auto& [property, value] : host.firstAnnouncements())
        if (property.rfind (prefix, 0) == 0)
            std::cerr << "announced " << property.substr (prefix.size()) << '=' << value << '\n';
}

void runFile (const std::string& uri, const std::string& inputPath, const std::string& outputPath,
              const Options& options)
{
    const auto input = readFile (inputPath);
    PluginWorld world (uri);
    auto host = std::make_unique<OfflineHost> (world, input.sampleRate);
    for (const auto& [id, value] : options.settings)
        host->setParameter (uri + ":" + id, value);
    auto output = host->run (input);

    if (options.reopen)
    {
        LilvState* state = host->saveState();
        if (state == nullptr)
            throw std::runtime_error ("the plug-in's state could not be saved");
        host.reset();
        host = std::make_unique<OfflineHost> (world, input.sampleRate);
        host->restoreState (state);
        lilv_state_free (state);
        output = host->run (input);
    }

    report (*host, uri);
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
    std::cerr << "usage: veltrane-lv2-host URI INPUT.wav OUTPUT.wav [--set ID=VALUE]... [--reopen]\n"
                 "       veltrane-lv2-host --scale-points URI ID\n";
    return 2;
}
