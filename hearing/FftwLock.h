// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FFTW's planner is not thread-safe (executing a plan on new arrays is): every
// plan made or destroyed in this library holds this lock.

#include <mutex>

namespace phonara {

std::mutex& fftwPlannerMutex();

}  // namespace phonara
