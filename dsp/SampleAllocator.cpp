// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SampleAllocator.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace phonara {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* allocateSamples(std::size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage) throw std::bad_alloc();
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory == nullptr) throw std::bad_alloc();
#if defined(__linux__)
    // Only a hint: without transparent huge pages the array works the same.
    ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void offerHugePages(void* memory, std::size_t bytes) noexcept {
#if defined(__linux__)
    if (bytes < kHugePage) return;
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(kPage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

void releaseSamples(void* memory, std::size_t bytes) noexcept {
    if (bytes < kHugePage)
        ::operator delete(memory);
    else
        std::free(memory);
}

}  // namespace phonara
