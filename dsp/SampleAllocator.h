// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Allocator of the engine's sample arrays.
//
// A minute of sound is 9.6 MB per channel and a run touches a dozen such
// arrays, freshly mapped each time. Arrays of 2 MiB or more are therefore
// aligned on 2 MiB and offered to the kernel for transparent huge pages:
// touching a new 100 MB bank then takes a few dozen page faults instead of
// tens of thousands, which on virtual machines cost more than the simulation
// itself. Smaller arrays come from operator new. Stateless; all instances
// are equal.

#include <cstddef>
#include <limits>
#include <new>

namespace phonara {

void* allocateSamples(std::size_t bytes);
void releaseSamples(void* memory, std::size_t bytes) noexcept;
// The same hint for an array allocated elsewhere (a std::vector's reserved
// buffer): the whole pages inside [memory, memory + bytes) are offered for
// huge pages. Only a hint; nothing changes where it is not supported.
void offerHugePages(void* memory, std::size_t bytes) noexcept;

template <class T>
class SampleAllocator {
public:
    using value_type = T;

    SampleAllocator() = default;
    template <class U>
    SampleAllocator(const SampleAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateSamples(n * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t n) noexcept { releaseSamples(memory, n * sizeof(T)); }

    template <class U>
    bool operator==(const SampleAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace phonara
