#pragma once

#include "engine/cpu/CpuKernels.h"

// The functions of each kernel set, which CpuKernels documents. The portable
// set is plain C++ for any processor; the avx2 set lives in source files
// built with -mavx2 -mfma and is called only through the table that
// CpuKernels::x86Avx2() hands out after checking the processor.

namespace vel::portable
{
CpuKernels::LevelsDb levelsDb;
CpuKernels::DbToGain dbToGain;
CpuKernels::GainToDb gainToDb;
CpuKernels::Select select;
CpuKernels::SpreadDense spreadDense;
} // namespace vel::portable

namespace vel::avx2
{
CpuKernels::LevelsDb levelsDb;
CpuKernels::DbToGain dbToGain;
CpuKernels::GainToDb gainToDb;
CpuKernels::Select select;
CpuKernels::SpreadDense spreadDense;
} // namespace vel::avx2
