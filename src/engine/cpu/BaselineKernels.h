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
} // namespace vel::baseline
