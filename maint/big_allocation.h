// Memory for the big arrays of havensort's general reader (the record
// table, the sort's keys): asked of the system whole, in huge pages where
// it allows, so that filling it does not stop on a page fault every 4 KiB.
// Small requests go to the ordinary heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace freqhaven {

// Memory of `bytes` (at least kBigAllocation) ready to be written, or
// throws std::bad_alloc; give it back with ReleaseBig.
inline constexpr size_t kBigAllocation = size_t{1} << 21;
void* AllocateBig(size_t bytes);
void ReleaseBig(void* memory, size_t bytes);

// An allocator for std::vector over AllocateBig. Elements made without a
// value are left as the memory holds them (zero, or what was written).
template <class T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    size_t bytes = n * sizeof(T);
    if (bytes < kBigAllocation) return std::allocator<T>().allocate(n);
    return static_cast<T*>(AllocateBig(bytes));
  }
  void deallocate(T* p, size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < kBigAllocation) return std::allocator<T>().deallocate(p, n);
    ReleaseBig(p, bytes);
  }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const BigAllocator<U>&) const {
    return true;
  }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

}  // namespace freqhaven
