#include <sys/mman.h>

#include "maint/big_allocation.h"

namespace freqhaven {

void* AllocateBig(size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  // A hint: fewer faults, each clearing a huge page. The pages are not
  // made present ahead: the kernel would clear all of them before the
  // first is used, and the arrays are filled from their start anyway.
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  return memory;
}

void ReleaseBig(void* memory, size_t bytes) { ::munmap(memory, bytes); }

}  // namespace freqhaven
