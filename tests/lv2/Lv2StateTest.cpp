/*
 * Checks how the plug-in saves and restores its state, both by calling its LV2 state interface
 * directly and through lilv as a host does. For the direct way, StoredState plays the host's
 * property store: save fills it through store, and restore reads it back through retrieve. The
 * tests on whole sessions and factory presets use lilv states, which also carry port values.
 * Together they settle who wins when a restored state and the control ports disagree. All keys and
 * types are mapped by the fixture's one world, so ids match between instances.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>

#include "lv2/FullState.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/Lv2TestHost.h"

namespace vel::test
{
namespace
{
constexpr size_t signalLength = 48000;
constexpr float sameOutput = 1e-5f;

// Joins the plug-in's URI, the separator and a suffix. Factory presets are named the same way, so
// this also builds the URI of preset3.
std::string keyUri (const char* suffix)
{
    return std::string (VELTRANE_LV2_URI) + Lv2PortLayout::uriSeparator + suffix;
}

/** The properties a plug-in stores, by key, as a host keeps them. */
struct StoredState
{
    struct Property
    {
        LV2_URID type;
        std::vector<uint8_t> bytes;
    };
    std::map<LV2_URID, Property> properties;

    // Copies the bytes, since LV2 lets the plug-in reuse its memory once the call returns. A key
    // stored twice keeps the later value, and the flags are not recorded.
    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                   uint32_t)
    {
        const auto* bytes = static_cast<const uint8_t*> (value);
        static_cast<StoredState*> (handle)->properties[key] = { type, { bytes, bytes + size } };
        return LV2_STATE_SUCCESS;
    }

    // Answers null for a missing key and then leaves size, type and flags unwritten. The returned
    // pointer leads into the map, so the StoredState has to stay alive and unchanged while a
    // restore is reading.
    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& properties = static_cast<StoredState*> (handle)->properties;
        const auto it = properties.find (key);
        if (it == properties.end())
            return nullptr;
        *size = it->second.bytes.size();
        *type = it->second.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.bytes.data();
    }
};

class Lv2State : public ::testing::Test
{
protected:
    StoredState save (Lv2TestInstance& instance)
    {
        StoredState saved;
        EXPECT_EQ (instance.stateInterface().save (instance.handle(), &StoredState::store, &saved, 0, instance.features()),
                   LV2_STATE_SUCCESS);
        return saved;
    }

    LV2_State_Status restore (Lv2TestInstance& instance, StoredState& state)
    {
        return instance.stateInterface().restore (instance.handle(), &StoredState::retrieve, &state, 0,
                                                  instance.features());
    }

    /** The saved FullState of an instance. */
    FullState savedFullState (Lv2TestInstance& instance)
    {
        auto saved = save (instance);
        // A save without this key makes at() throw, which fails the test at once. A blob that
        // cannot be parsed is reported by the expectation below, and the caller then goes on with
        // an empty FullState.
        const auto& property = saved.properties.at (world.map (keyUri (Lv2PortLayout::fullStateKey).c_str()));
        EXPECT_EQ (property.type, world.map (LV2_ATOM__Chunk));
        auto state = FullState::fromBlob (property.bytes.data(), property.bytes.size());
        EXPECT_TRUE (state.has_value());
        return state.value_or (FullState {});
    }

    /** The saved state still holds the fixture's program and two user presets. */
    void expectTheFixturesPresetsAndProgram (Lv2TestInstance& instance)
    {
        const auto saved = savedFullState (instance);
        EXPECT_EQ (saved.currentProgram, 7);
        // A failed ASSERT leaves only this helper, not the test that called it; here it keeps the
        // next line from reading absent presets.
        ASSERT_TRUE (saved.userPresets.has_value());
        EXPECT_EQ (saved.userPresets->children.size(), 2u);
    }

    // Builds what a host would hand back after saving this blob: one chunk under the full-state
    // key.
    StoredState fullStateProperty (const std::vector<uint8_t>& blob)
    {
        StoredState state;
        state.properties[world.map (keyUri (Lv2PortLayout::fullStateKey).c_str())] = { world.map (LV2_ATOM__Chunk), blob };
        return state;
    }

    // Settings go to the ports before activation, so the instance starts with them; ports not
    // named hold the defaults read from the bundle.
    std::unique_ptr<Lv2TestInstance> runningInstance (const std::vector<std::pair<const char*, float>>& settings = {})
    {
        auto instance = std::make_unique<Lv2TestInstance> (world, 512);
        instance->connectAll();
        for (const auto& [id, value] : settings)
            instance->setControl (id, value);
        instance->activate();
        return instance;
    }

    // Instances keep a reference to this world. They are locals of the test bodies, so they are
    // gone before the fixture frees it.
    Lv2TestWorld world;
};

TEST_F (Lv2State, SavesTheFullStateWithTheLiveValuesUserPresetsAndProgram)
{
    auto first = runningInstance();
    auto fixture = fullStateProperty (fileBytes (VELTRANE_FIXTURES_DIR "/two_user_presets.state"));
    ASSERT_EQ (restore (*first, fixture), LV2_STATE_SUCCESS);
    first->setControl ("thr", -7.5f);
    first->setControl ("fft", 0);
    // Runs a block between the port changes and the save, as in a session that is playing.
    first->run (512);

    const auto saved = savedFullState (*first);
    EXPECT_EQ (saved.currentProgram, 7);
    ASSERT_TRUE (saved.userPresets.has_value());
    ASSERT_EQ (saved.userPresets->children.size(), 2u);
    EXPECT_EQ (*saved.userPresets->children[0].attribute ("name"), "Warm Vocal");
    EXPECT_EQ (*saved.userPresets->children[1].attribute ("name"), "Tight Snare");
    ASSERT_TRUE (saved.parameters.has_value());
    const auto live = FullState::completeValuesIn (*saved.parameters);
    EXPECT_EQ (live[ParameterTable::threshold], -7.5f) << "the port's value, not the fixture's -12";
    EXPECT_EQ (live[ParameterTable::fftSize], 0.0f);
    EXPECT_EQ (live[ParameterTable::amount], 60.0f) << "the port's default, not the fixture's 55";

    // Into a new instance: the presets and the program come back.
    auto second = runningInstance();
    auto stored = save (*first);
    ASSERT_EQ (restore (*second, stored), LV2_STATE_SUCCESS);
    expectTheFixturesPresetsAndProgram (*second);
}

TEST_F (Lv2State, PortsWinOverTheParametersOfARestoredState)
{
    const auto input = testSignal (signalLength);
    auto plain = runningInstance();
    // An instance that never saw a state is the yardstick: restoring must leave the sound where
    // the ports put it.
    const auto expected = plain->process (input, { 512 });

    // The fixture's parameters (FFT 8192, Threshold -12, ...) are not applied over the ports' defaults.
    auto restored = runningInstance();
    auto fixture = fullStateProperty (fileBytes (VELTRANE_FIXTURES_DIR "/two_user_presets.state"));
    ASSERT_EQ (restore (*restored, fixture), LV2_STATE_SUCCESS);
    // Both outputs come from the same module with the same blocks, so they must match exactly and
    // need no rounding tolerance.
    EXPECT_EQ (largestDifference (restored->process (input, { 512 }), expected), 0.0f);
    EXPECT_EQ (restored->control ("latency"), 4096.0f);
}

TEST_F (Lv2State, UnreadableStatesChangeNothing)
{
    auto instance = runningInstance();
    auto fixture = fullStateProperty (fileBytes (VELTRANE_FIXTURES_DIR "/two_user_presets.state"));
    // Loads a known state first, so that a later change can be noticed: program 7 and two user
    // presets must survive each case.
    ASSERT_EQ (restore (*instance, fixture), LV2_STATE_SUCCESS);

    const auto chunk = world.map (LV2_ATOM__Chunk);
    const auto string = world.map (LV2_ATOM__String);
    const auto fullStateKey = world.map (keyUri (Lv2PortLayout::fullStateKey).c_str());
    const auto legacyKey = world.map (keyUri (Lv2PortLayout::legacyStateKey).c_str());
    // It names program 3, which differs from the 7 in place, so accepting it by mistake would show
    // in the saved state.
    const std::string notXml = "<FullState currentProgram=\"3\"><Presets>";
    const std::string legacyGarbage = "12.not base64 of a state";

    struct Case
    {
        const char* name;
        LV2_URID key, type;
        std::vector<uint8_t> bytes;
    };
    // Each case has a single fault: a foreign key, a blob cut to 60 bytes, text without the
    // wrapping, valid bytes under the wrong type, or undecodable legacy text. The instance is
    // shared, so damage done by one case would also show in the next.
    const Case cases[] = {
        { "no property of ours", world.map ("urn:other"), chunk, { 1, 2, 3 } },
        { "a wrapping of text that is not XML", fullStateKey, chunk,
          [&] { auto b = fileBytes (VELTRANE_FIXTURES_DIR "/two_user_presets.state"); b.resize (60); return b; }() },
        { "XML without the wrapping", fullStateKey, chunk, { notXml.begin(), notXml.end() } },
        { "the state as a string", fullStateKey, string, fileBytes (VELTRANE_FIXTURES_DIR "/two_user_presets.state") },
        { "1.0's text, not base64 of a state", legacyKey, string, { legacyGarbage.begin(), legacyGarbage.end() } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoredState state;
        state.properties[c.key] = { c.type, c.bytes };
        // Any status but success will do; the particular error code is not pinned.
        EXPECT_NE (restore (*instance, state), LV2_STATE_SUCCESS);
        expectTheFixturesPresetsAndProgram (*instance);
    }
}

TEST_F (Lv2State, AFactoryPresetSetsItsPortsAndBecomesTheCurrentProgram)
{
    // Both ports start at values that tell the outcomes apart: odd must move from 12 to the
    // preset's 30, while fft must stay at 2.
    auto instance = runningInstance ({ { "odd", 12 }, { "fft", 2 } });
    LilvNode* presetUri = lilv_new_uri (world.world, keyUri ("preset3").c_str());
    lilv_world_load_resource (world.world, presetUri); // as hosts do: presets.ttl is read on demand
    LilvState* preset = lilv_state_new_from_world (world.world, world.mapFeature(), presetUri);
    lilv_node_free (presetUri);
    ASSERT_NE (preset, nullptr);
    EXPECT_STREQ (lilv_state_get_label (preset), "Drum Tight");
    // lilv hands each port value of the preset to the host's callback, which writes it into the
    // control the port is connected to.
    instance->restoreState (preset);
    lilv_state_free (preset);

    const std::pair<const char*, float> drumTight[] = { { "thr", -12 }, { "amt", 55 }, { "maxred", 10 }, { "focus", 40 },
                                                        { "atk", 2 },   { "rel", 80 }, { "odd", 30 },    { "mix", 85 } };
    for (const auto& [id, value] : drumTight)
        EXPECT_EQ (instance->control (id), value) << id;
    EXPECT_EQ (instance->control ("fft"), 2.0f) << "no factory preset touches the FFT size";
    EXPECT_EQ (instance->control ("harsh"), 40.0f);
    instance->run (64);
    // Programs count from zero, so preset3 is program 2.
    EXPECT_EQ (savedFullState (*instance).currentProgram, 2);
}

TEST_F (Lv2State, ASessionOfVersion10ReopensWithItsSettings)
{
    const auto input = testSignal (signalLength);
    // What 1.0 saved: the fixture's values, then Threshold -20.5 and FFT 2048 set in the host.
    const std::vector<std::pair<const char*, float>> saved10 {
        { "fft", 0 }, { "thr", -20.5f }, { "amt", 55 }, { "maxred", 10 }, { "focus", 40 }, { "atk", 2 },
        { "rel", 80 }, { "harsh", 40 }, { "odd", 30 }, { "mix", 85 } };
    const auto expected = runningInstance (saved10)->process (input, { 512 });
    const auto defaults = runningInstance()->process (input, { 512 });
    // Guards the test itself: the old settings must sound clearly different from the defaults, by
    // more than a hundred times sameOutput, or a session that lost its settings could still pass.
    ASSERT_GT (largestDifference (expected, defaults), 1e-3f);

    LilvState* session = lilv_state_new_from_file (world.world, world.mapFeature(), nullptr,
                                                   VELTRANE_FIXTURES_DIR "/lv2-1.0-state/state.ttl");
    ASSERT_NE (session, nullptr);
    auto reopened = runningInstance();
    reopened->restoreState (session);
    lilv_state_free (session);
    EXPECT_LE (largestDifference (reopened->process (input, { 512 }), expected), sameOutput);
    EXPECT_EQ (reopened->control ("latency"), 2048.0f);
    EXPECT_EQ (savedFullState (*reopened).currentProgram, 7);

    // Saved again and reopened in the new version: still the 1.0 settings,
    // although the host's ports hold their defaults.
    LilvState* resaved = reopened->saveState();
    auto again = runningInstance();
    again->restoreState (resaved);
    lilv_state_free (resaved);
    // The host's port still shows -18 while the session was made at -20.5. The sound checked next
    // must follow the restored value, so the plug-in has to keep it apart from the port.
    EXPECT_EQ (again->control ("thr"), -18.0f);
    EXPECT_LE (largestDifference (again->process (input, { 512 }), expected), sameOutput);

    // A port the host moves wins from then on; the others keep the 1.0 values.
    auto moved = saved10;
    // Entry 1 is the threshold; the other entries stay as the old session had them.
    moved[1].second = -30.0f;
    const auto expectedMoved = runningInstance (moved)->process (input, { 512 });
    again->setControl ("thr", -30.0f);
    // LV2 has activate reset the plug-in's internal state, so the next run starts as fresh as the
    // instance that made expectedMoved. Deactivating first keeps the calls paired as LV2 requires.
    lilv_instance_deactivate (again->lilvInstance());
    again->activate();
    EXPECT_LE (largestDifference (again->process (input, { 512 }), expectedMoved), sameOutput);
}

} // namespace
} // namespace vel::test
