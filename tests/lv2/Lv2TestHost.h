#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace vel::test
{

/** The built LV2 bundle in this process, through lilv, as a host loads it:
    one world with only that bundle, and instances whose ports are plain
    vectors and floats the test sets and reads. */
class Lv2TestWorld
{
public:
    Lv2TestWorld();
    ~Lv2TestWorld();

    Lv2TestWorld (const Lv2TestWorld&) = delete;
    Lv2TestWorld& operator= (const Lv2TestWorld&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID id) const;
    LV2_URID_Map* mapFeature() { return &uridMap; }
    LV2_URID_Unmap* unmapFeature() { return &uridUnmap; }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

    /** lilv is not thread-safe: its library reference counts and its node
        table are plain data. Instances on several threads take this around
        every lilv call that may touch them. */
    std::mutex lilvCalls;

private:
    mutable std::mutex lock; // instances may be made on several threads
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris { "" };
    LV2_URID_Map uridMap;
    LV2_URID_Unmap uridUnmap;
};

class Lv2TestInstance
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr uint32_t capacity = 32768; // samples per audio port buffer

    /** maxBlock 0 offers no features at all (no map, no options). */
    Lv2TestInstance (Lv2TestWorld& world, int32_t maxBlock);
    ~Lv2TestInstance();

    Lv2TestInstance (const Lv2TestInstance&) = delete;
    Lv2TestInstance& operator= (const Lv2TestInstance&) = delete;

    /** Connects every port to its own storage, or leaves some unconnected. */
    void connectAll (bool inPlace = false);
    void connect (uint32_t port, void* data);
    void disconnect (uint32_t port) { connect (port, nullptr); }

    void activate() { lilv_instance_activate (instance); }
    void run (uint32_t numSamples) { lilv_instance_run (instance, numSamples); }

    void setControl (const std::string& symbol, float value);
    float control (const std::string& symbol) const;
    float& controlAt (uint32_t port) { return controls.at (port); }

    /** Runs a stereo signal through in blocks of the given lengths (repeated
        until the signal ends) and returns the output. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input,
                                             const std::vector<uint32_t>& blockLengths);

    const LV2_State_Interface& stateInterface() const;
    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }
    LilvInstance* lilvInstance() { return instance; }
    const LV2_Feature* const* features() const { return featureList.data(); }

    /** Session save and reopen as lilv hosts do: port values and the plug-in's state. */
    LilvState* saveState();
    void restoreState (const LilvState* state);

    std::vector<float>& audioIn (int channel) { return audio[static_cast<size_t> (channel)]; }
    std::vector<float>& audioOut (int channel) { return audio[static_cast<size_t> (2 + channel)]; }

private:
    uint32_t portIndex (const std::string& symbol) const;
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

    Lv2TestWorld& world;
    int32_t minBlock = 1, maxBlock;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, optionsFeature;
    std::vector<const LV2_Feature*> featureList;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    bool inPlaceAudio = false;
};

/** A file's bytes; empty when it cannot be read. */
std::vector<uint8_t> fileBytes (const std::string& path);

/** The largest absolute difference between two stereo signals. */
float largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b);

/** Noise with a ringing tone in it: something for the effect to cut. */
std::vector<std::vector<float>> testSignal (size_t length, unsigned seed = 1);

} // namespace vel::test
