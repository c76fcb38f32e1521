/*
 * Runs an effect between buffers that belong to the host. Connecting a port only stores its
 * pointer; activate() and run() read the parameter ports through those pointers. Each run takes
 * one set of values, cuts the block into pieces that fit the prepared length, processes them in
 * place in the outputs, and then writes latency and meter. The values used are also published as
 * atomics, from which the state object reads them when it saves.
 */
#include "lv2/Lv2Plugin.h"

#include <algorithm>
#include <cstring>

namespace vel
{
namespace
{
constexpr float hostBypassBelow = 0.5f; // lv2:enabled is a toggle: 0 means the host bypasses
}

// Members initialise in their declared order: host must precede pieceLength, which is computed
// from it. The state object keeps references to two members and a lambda holding this, so the
// instance must stay at one address.
Lv2Plugin::Lv2Plugin (double rate, const LV2_Feature* const* features)
    : sampleRate (rate),
      host (features),
      pieceLength (static_cast<uint32_t> (host.blockLength())),
      state (host.uridMap(), programStore, restoredParameters, [this] { return liveValues(); })
{
    // Gives liveValues() something defined to return if the host saves before the first activate()
    // or run().
    for (size_t i = 0; i < published.size(); ++i)
        published[i].store (lastPortValues.values[i], std::memory_order_relaxed);
    for (auto& buffer : scratch)
        buffer.assign (pieceLength, 0.0f);
    effect.prepare (sampleRate, static_cast<int> (pieceLength), lastPortValues);
}

void Lv2Plugin::connectPort (uint32_t port, void* data) noexcept
{
    if (Lv2PortLayout::isParameterPort (port))
    {
        // Port 4 is parameter 0, port 5 parameter 1, and so on.
        parameterPorts[port - Lv2PortLayout::firstParameter] = static_cast<const float*> (data);
        return;
    }
    switch (port)
    {
        case Lv2PortLayout::audioInLeft: audioInputs[0] = static_cast<const float*> (data); break;
        case Lv2PortLayout::audioInRight: audioInputs[1] = static_cast<const float*> (data); break;
        case Lv2PortLayout::audioOutLeft: audioOutputs[0] = static_cast<float*> (data); break;
        case Lv2PortLayout::audioOutRight: audioOutputs[1] = static_cast<float*> (data); break;
        case Lv2PortLayout::enabled: enabledPort = static_cast<const float*> (data); break;
        case Lv2PortLayout::latency: latencyPort = static_cast<float*> (data); break;
        case Lv2PortLayout::gainReduction: gainReductionPort = static_cast<float*> (data); break;
        default: break;
    }
}

void Lv2Plugin::activate()
{
    // A fresh start: the lanes, the dry path and the meter forget what came before.
    effect.prepare (sampleRate, static_cast<int> (pieceLength), readParameterPorts());
    writeOutputPorts (effect.latencySamples());
}

void Lv2Plugin::deactivate() noexcept {}

ParameterValues Lv2Plugin::readParameterPorts() noexcept
{
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        if (const float* port = parameterPorts[static_cast<size_t> (i)])
            lastPortValues.values[static_cast<size_t> (i)] = ParameterTable::constrain (i, *port);
    // Restored values are applied to a copy, so lastPortValues keeps only what the ports delivered
    // and an owed value never passes for a port's.
    auto values = lastPortValues;
    restoredParameters.apply (values);
    // Relaxed order makes each float whole but not the set: a reader on another thread may see
    // values from two successive blocks.
    for (size_t i = 0; i < published.size(); ++i)
        published[i].store (values.values[i], std::memory_order_relaxed);
    return values;
}

ParameterValues Lv2Plugin::liveValues() const noexcept
{
    ParameterValues values;
    for (size_t i = 0; i < published.size(); ++i)
        values.values[i] = published[i].load (std::memory_order_relaxed);
    return values;
}

void Lv2Plugin::run (uint32_t numSamples) noexcept
{
    const auto values = readParameterPorts();
    // An unconnected port means not bypassed; a value of exactly 0.5 also counts as enabled.
    const bool hostBypassed = enabledPort != nullptr && *enabledPort < hostBypassBelow;

    Channels outputs {};
    for (size_t c = 0; c < outputs.size(); ++c)
        outputs[c] = audioOutputs[c];
    // With a pieceLength of 4096, a block of 10000 samples runs as 4096, 4096 and 1808, at offsets
    // 0, 4096 and 8192. All pieces share the values read above.
    for (uint32_t done = 0; done < numSamples; done += pieceLength)
        processPiece (outputs, done, std::min (pieceLength, numSamples - done), values, hostBypassed);

    // The size the next block will use, also when this one had no samples
    // (hosts ask for the latency that way).
    writeOutputPorts (numSamples > 0 ? effect.latencySamples()
                                      : ParameterTable::fftSizeForChoice (values[ParameterTable::fftSize]));
}

// The offset applies to the host's buffers only. Scratch is used from its start for every piece,
// which fits because length never exceeds pieceLength.
void Lv2Plugin::processPiece (const Channels& outputs, uint32_t offset, uint32_t length, const ParameterValues& values,
                              bool hostBypassed) noexcept
{
    Channels channels {};
    for (size_t c = 0; c < channels.size(); ++c)
    {
        // The effect works in place: the output takes the input first, unless
        // the host gave one buffer for both.
        float* target = outputs[c] != nullptr ? outputs[c] + offset : scratch[c].data();
        const float* source = audioInputs[c] != nullptr ? audioInputs[c] + offset : nullptr;
        // Silence has to be written out: the target may still hold processed samples, as scratch
        // does from the piece before.
        if (source == nullptr)
            std::fill (target, target + length, 0.0f);
        else if (source != target)
            std::memmove (target, source, length * sizeof (float));
        channels[c] = target;
    }
    effect.process (values, channels.data(), Lv2PortLayout::numAudioChannels, Lv2PortLayout::numAudioChannels,
                    static_cast<int> (length), hostBypassed);
}

void Lv2Plugin::writeOutputPorts (int latency) noexcept
{
    if (latencyPort != nullptr)
        *latencyPort = static_cast<float> (latency);
    // Keeps the meter inside the range its port declares: a reduction of 34 dB is shown as 30.
    if (gainReductionPort != nullptr)
        *gainReductionPort = std::clamp (effect.gainReductionDb(), 0.0f, Lv2PortLayout::gainReductionMaxDb);
}

LV2_State_Status Lv2Plugin::saveState (LV2_State_Store_Function store, LV2_State_Handle handle) const
{
    return state.save (store, handle);
}

LV2_State_Status Lv2Plugin::restoreState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    return state.restore (retrieve, handle);
}

} // namespace vel
