/*
 * Tests the bridge between the plug-in model and a host's control ports. An edit in the model goes
 * out as a touch, a write in the parameter's own units and a release; a value from the host goes
 * into the model and must not come back as a write. HostRecord stands in for the host and keeps
 * both the order of calls and the written values. The tests drive the bridge through parameter
 * gestures, a program change and the real editor's controls, and check the record and the model
 * afterwards.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "effect/ParameterIds.h"
#include "lv2/ui/HostPortBridge.h"

namespace vel
{
namespace
{
constexpr uint32_t firstPort = 4;
// With the first port at 4, parameters occupy ports 4 to 18.
constexpr uint32_t numParameters = 15;

/** What the bridge told the host, in order: "w<port>=<value>" for a write,
    "t<port>+" / "t<port>-" for a touch. */
struct HostRecord
{
    // Holds the order of touches and writes by port only; the values are kept in the list below.
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, float>> writes;

    // The callbacks capture this record's address, so it must outlive the bridge and stay where it
    // is. Without touch support the touch callback is left unset.
    HostPortBridge::HostCalls hostCalls (bool withTouch)
    {
        HostPortBridge::HostCalls host;
        host.write = [this] (uint32_t port, float value)
        {
            writes.emplace_back (port, value);
            calls.push_back ("w" + std::to_string (port));
        };
        if (withTouch)
            host.touch = [this] (uint32_t port, bool grabbed)
            { calls.push_back ("t" + std::to_string (port) + (grabbed ? "+" : "-")); };
        return host;
    }
};

// The bridge is declared last because it is built from the model and the record, and is destroyed
// before them.
struct BridgeFixture : ::testing::Test
{
    PluginProcessor model;
    HostRecord host;
    HostPortBridge bridge { model, firstPort, host.hostCalls (true) };

    // The id must name an existing parameter, because the result is dereferenced unchecked.
    juce::RangedAudioParameter& parameter (const char* id) { return *model.getParameterState().getParameter (id); }
    // Reads the value in the parameter's own units, not the normalised 0 to 1 value.
    float value (const char* id) { return model.getParameterState().getRawParameterValue (id)->load(); }
    uint32_t portOf (const char* id)
    {
        // Takes the index from the processor's own parameter list, so the expected ports follow
        // the order the model really has.
        return firstPort + static_cast<uint32_t> (parameter (id).getParameterIndex());
    }
};

TEST_F (BridgeFixture, AnEditGoesToItsPortInTheParametersOwnUnitsBetweenTouches)
{
    struct Case
    {
        const char* id;
        float value; // in the parameter's own units
    };
    // A knob, a choice and a switch; the ports follow the table order.
    for (const auto& c : { Case { ParamIds::threshold, -31.5f }, Case { ParamIds::fftSize, 2.0f },
                           Case { ParamIds::bypass, 1.0f } })
    {
        SCOPED_TRACE (c.id);
        // Clears the previous case's calls. Assigning in place keeps the address the bridge's
        // callbacks captured.
        host = {};
        auto& p = parameter (c.id);
        p.beginChangeGesture();
        // JUCE takes a normalised value here, while the port must receive the original units:
        // -31.5 goes in as a fraction and has to come out as -31.5.
        p.setValueNotifyingHost (p.convertTo0to1 (c.value));
        p.endChangeGesture();

        const auto port = std::to_string (portOf (c.id));
        EXPECT_EQ (host.calls, (std::vector<std::string> { "t" + port + "+", "w" + port, "t" + port + "-" }));
        ASSERT_EQ (host.writes.size(), 1u);
        EXPECT_FLOAT_EQ (host.writes[0].second, c.value);
    }
    // Pins both ends of the range: index 0 gives port 4 and index 14 gives port 18. Reordering the
    // parameters would break the ports hosts address by number.
    EXPECT_EQ (portOf (ParamIds::fftSize), 4u);
    EXPECT_EQ (portOf (ParamIds::bypass), 18u);
}

TEST_F (BridgeFixture, HostValuesMoveTheModelWithoutAnEcho)
{
    bridge.receivePortValue (portOf (ParamIds::threshold), -30.0f);
    bridge.receivePortValue (portOf (ParamIds::mode), 1.0f);
    bridge.receivePortValue (portOf (ParamIds::soloRemoved), 1.0f);
    EXPECT_FLOAT_EQ (value (ParamIds::threshold), -30.0f);
    EXPECT_EQ (value (ParamIds::mode), 1.0f);
    EXPECT_EQ (value (ParamIds::soloRemoved), 1.0f);

    // Out of range values are held to the range, as the DSP holds them.
    bridge.receivePortValue (portOf (ParamIds::mix), 250.0f);
    // 250 is above the top of the range and ends at 100.
    EXPECT_EQ (value (ParamIds::mix), 100.0f);
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (BridgeFixture, PortsThatCarryNoParameterAreIgnored)
{
    // Comparing the whole saved state catches a change to any parameter it holds, not just one
    // picked for the test.
    juce::MemoryBlock before;
    model.getStateInformation (before);
    // Covers both sides of the valid range: 0 and 3 lie below it, 19 and 20 just above it, and
    // 1000 far beyond.
    for (uint32_t port : { 0u, 3u, firstPort + numParameters, firstPort + numParameters + 1, 1000u })
        bridge.receivePortValue (port, 1.0f);

    juce::MemoryBlock after;
    model.getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (BridgeFixture, AHeldControlIgnoresTheHostUntilReleased)
{
    auto& p = parameter (ParamIds::amount);
    // The open gesture marks the control as held. The host's 80 must not pull it away from the
    // user's 20 until the gesture ends.
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.convertTo0to1 (20.0f));
    bridge.receivePortValue (portOf (ParamIds::amount), 80.0f); // a late report of an older value
    EXPECT_FLOAT_EQ (value (ParamIds::amount), 20.0f);
    p.endChangeGesture();

    bridge.receivePortValue (portOf (ParamIds::amount), 80.0f);
    EXPECT_FLOAT_EQ (value (ParamIds::amount), 80.0f);
    // The one write is the user's 20; neither of the host's reports is echoed.
    EXPECT_EQ (host.writes.size(), 1u);
}

TEST_F (BridgeFixture, AFactoryPresetWritesEveryValueItChanges)
{
    const std::pair<const char*, float> vocalDeHarsh[] {
        { ParamIds::threshold, -24.0f }, { ParamIds::amount, 70.0f },    { ParamIds::maxReduction, 18.0f },
        { ParamIds::focus, 60.0f },      { ParamIds::deHarsh, 80.0f },   { ParamIds::brightTrim, -3.0f },
        { ParamIds::mix, 100.0f },
    };
    std::map<uint32_t, float> expected;
    for (const auto& [id, v] : vocalDeHarsh)
    {
        // As the parameter holds it; a value left as it was needs no write.
        const float held = parameter (id).convertFrom0to1 (parameter (id).convertTo0to1 (v));
        if (value (id) != held)
            expected[portOf (id)] = held;
    }
    // Keeps the test from passing on an almost empty map, where the loop below would check next to
    // nothing.
    ASSERT_GE (expected.size(), 5u);

    model.setCurrentProgram (1);
    // A map keeps one entry per port, so equal sizes prove that no port was written twice.
    std::map<uint32_t, float> written (host.writes.begin(), host.writes.end());
    EXPECT_EQ (written.size(), host.writes.size()) << "each port written once";
    for (const auto& [port, v] : expected)
    {
        SCOPED_TRACE (port);
        ASSERT_EQ (written.count (port), 1u);
        EXPECT_FLOAT_EQ (written[port], v);
    }
    // Anything else written is the value the port already had (Bright Trim's
    // -3 dB is held at 0 dB, its default).
    for (const auto& [port, v] : written)
    {
        // The inverse of portOf: port 10, for example, is parameter index 6.
        auto& p = dynamic_cast<juce::RangedAudioParameter&> (*model.getParameters()[static_cast<int> (port - firstPort)]);
        if (expected.count (port) == 0)
        {
            EXPECT_EQ (v, p.convertFrom0to1 (p.getDefaultValue())) << port;
        }
    }
}

TEST (HostPortBridge, WritesWithoutTouchWhenTheHostOffersNone)
{
    PluginProcessor model;
    HostRecord host;
    HostPortBridge bridge { model, firstPort, host.hostCalls (false) };
    auto* p = model.getParameterState().getParameter (ParamIds::release);
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (300.0f));
    p->endChangeGesture();
    // Release has index 6, so the record is just "w10", with no touch entries around it.
    EXPECT_EQ (host.calls, (std::vector<std::string> { "w" + std::to_string (firstPort + 6) }));
}

TEST_F (BridgeFixture, TheEditorsControlsFollowTheHostAndTheirEditsReachIt)
{
    PluginEditor editor (model);
    // The editor's controls carry their parameter's id as component id. A control of another type
    // makes the reference cast throw, which fails the test.
    auto& knob = dynamic_cast<juce::Slider&> (*editor.findChildWithID (ParamIds::threshold));
    auto& toggle = dynamic_cast<juce::Button&> (*editor.findChildWithID (ParamIds::bypass));
    auto& selector = dynamic_cast<juce::ComboBox&> (*editor.findChildWithID (ParamIds::fftSize));

    bridge.receivePortValue (portOf (ParamIds::threshold), -12.0f);
    bridge.receivePortValue (portOf (ParamIds::bypass), 1.0f);
    bridge.receivePortValue (portOf (ParamIds::fftSize), 0.0f);
    // No message loop runs between the host's values and these checks, so the controls must follow
    // synchronously.
    EXPECT_DOUBLE_EQ (knob.getValue(), -12.0);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_TRUE (host.calls.empty());

    knob.setValue (-20.0, juce::sendNotificationSync); // as a drag's last position
    toggle.setToggleState (false, juce::sendNotificationSync);
    selector.setSelectedItemIndex (2, juce::sendNotificationSync);
    // One write for each edit, in the order made. The switch goes out as 0 or 1 and the selector
    // as its item index, so choosing item 2 writes 2.
    ASSERT_EQ (host.writes.size(), 3u);
    EXPECT_EQ (host.writes[0], std::make_pair (portOf (ParamIds::threshold), -20.0f));
    EXPECT_EQ (host.writes[1], std::make_pair (portOf (ParamIds::bypass), 0.0f));
    EXPECT_EQ (host.writes[2], std::make_pair (portOf (ParamIds::fftSize), 2.0f));
}

} // namespace
} // namespace vel
