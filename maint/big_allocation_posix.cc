#include <sys/mman.h>

#include "maint/big_allocation.h"

namespace freqhaven {

void* AllocateBig(size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  // Both are hints: without them the pages come one fault at a time.
  ::madvise(memory, bytes, MADV_HUGEPAGE);
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
  ::madvise(memory, bytes, MADV_POPULATE_WRITE);
  return memory;
}

void ReleaseBig(void* memory, size_t bytes) { ::munmap(memory, bytes); }

}  // namespace freqhaven
