// veltrane-lv2-host: a minimal offline LV2 host on lilv. It loads a plug-in
// by URI from LV2_PATH, gives it the features it requires (urid:map, options,
// boundedBlockLength), sets parameters through patch:Set messages on its
// control port before the first block, and runs a whole file through it.
//
//   veltrane-lv2-host URI INPUT.wav OUTPUT.wav [--set ID=VALUE]...
//
// Parameters are the plug-in's properties URI:ID, in their own units. The
// output is what a host receives: delayed by the reported latency.

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

namespace
{
constexpr int32_t blockSize = 512;
constexpr size_t atomCapacity = 8192;

/** urid:map: every URI gets the next number, the same one every time. */
struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        const auto it = ids.find (uri);
        if (it != ids.end())
            return it->second;
        const auto id = static_cast<LV2_URID> (ids.size() + 1);
        ids.emplace (uri, id);
        return id;
    }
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

class OfflineHost
{
public:
    OfflineHost (const std::string& uri, int sampleRate)
    {
        world = lilv_world_new();
        lilv_world_load_all (world);
        LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        if (plugin == nullptr)
            throw std::runtime_error ("no plug-in " + uri + " on LV2_PATH");

        intType = map (LV2_ATOM__Int);
        chunkType = map (LV2_ATOM__Chunk);
        options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        optionsFeature.data = options.data();
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            throw std::runtime_error ("the plug-in did not instantiate");
        connectPorts();
    }

    ~OfflineHost()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
        lilv_world_free (world);
    }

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
            for (size_t c = 0; c < audioOuts.size(); ++c)
                std::memcpy (output.channels[c].data() + start, audioOuts[c]->data(), n * sizeof (float));
        }

        lilv_instance_deactivate (instance);
        std::cerr << "reported latency " << latency << " samples\n";
        return output;
    }

private:
    LV2_URID map (const char* uri) { return UridMap::map (static_cast<UridMap*> (&uridMap), uri); }

    void connectPorts()
    {
        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* reportsLatency = lilv_new_uri (world, LV2_CORE__reportsLatency);

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        controls.assign (numPorts, 0.0f);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                auto& list = isInput ? audioIns : audioOuts;
                list.push_back (std::make_unique<std::vector<float>> (blockSize, 0.0f));
                lilv_instance_connect_port (instance, i, list.back()->data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                lilv_instance_connect_port (instance, i, (isInput ? controlIn : controlOut).sequence());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);
                const bool isLatency = ! isInput && lilv_port_has_property (plugin, port, reportsLatency);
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
        lv2_atom_forge_init (&forge, uridMap.mapFeature());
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

    struct MapHolder : UridMap
    {
        LV2_URID_Map feature { static_cast<UridMap*> (this), &UridMap::map };
        LV2_URID_Map* mapFeature() { return &feature; }
    };

    MapHolder uridMap;
    LV2_Feature mapFeature { LV2_URID__map, uridMap.mapFeature() };
    int32_t minBlock = 1, maxBlock = blockSize;
    LV2_URID intType = 0, chunkType = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<std::unique_ptr<std::vector<float>>> audioIns, audioOuts;
    std::vector<float> controls;
    float latency = -1.0f;
    AtomBuffer controlIn, controlOut;
    std::vector<std::pair<LV2_URID, float>> pendingSets;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: veltrane-lv2-host URI INPUT.wav OUTPUT.wav [--set ID=VALUE]...\n";
        return 2;
    }
    try
    {
        const std::string uri = argv[1];
        const auto input = readFile (argv[2]);
        OfflineHost host (uri, input.sampleRate);
        for (int i = 4; i + 1 < argc; i += 2)
        {
            const std::string setting = argv[i + 1];
            const auto eq = setting.find ('=');
            if (std::string (argv[i]) != "--set" || eq == std::string::npos)
                throw std::runtime_error ("expected --set ID=VALUE, got " + setting);
            host.setParameter (uri + ":" + setting.substr (0, eq), std::stof (setting.substr (eq + 1)));
        }
        writeFile (argv[3], host.run (input));
    }
    catch (const std::exception& e)
    {
        std::cerr << "veltrane-lv2-host: " << e.what() << '\n';
        return 2;
    }
    return 0;
}
