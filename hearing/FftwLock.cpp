// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/FftwLock.h"

namespace phonara {

std::mutex& fftwPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace phonara
