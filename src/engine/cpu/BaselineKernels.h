/*
 * Declares one function per kernel slot of CpuKernels through that struct's function-type aliases,
 * so parameters and noexcept follow the alias and each address fits its table pointer.
 * CpuKernels::baseline() collects these addresses; a definition with other parameters would be a
 * separate overload, leaving the declared one undefined.
 */
#pragma once

#include "engine/cpu/CpuKernels.h"

// The scalar reference kernels, which CpuKernels documents.
namespace vel::baseline
{
CpuKernels::LevelsDb levelsDb;
CpuKernels::DbToGain dbToGain;
CpuKernels::GainToDb gainToDb;
CpuKernels::Select select;
CpuKernels::SpreadDense spreadDense;
CpuKernels::Medians medians;
CpuKernels::ThresholdCuts thresholdCuts;
CpuKernels::DeeperGains deeperGains;
CpuKernels::SmoothGains smoothGains;
CpuKernels::ScaleBins scaleBins;
CpuKernels::Envelope envelope;
CpuKernels::ListPeakCandidates listPeakCandidates;
CpuKernels::SelectPeaks selectPeaks;
CpuKernels::LoudestInWindows loudestInWindows;
CpuKernels::FiveBinMeans fiveBinMeans;
CpuKernels::BrightTrim brightTrim;
CpuKernels::HarmonicCuts harmonicCuts;
CpuKernels::Multiply multiply;
CpuKernels::MultiplyAdd multiplyAdd;
CpuKernels::HoldFinite holdFinite;
CpuKernels::MixAndClip mixAndClip;
} // namespace vel::baseline
