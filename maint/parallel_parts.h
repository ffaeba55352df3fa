// Splitting havensort's big loops among a few threads. Every split gives
// the same result as one thread would; on a small machine or a small file
// one thread does it all.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace freqhaven {

// How many parts to cut `items` things into.
inline size_t PartCount(size_t items) {
  // Reading the file and sorting its words are all before the first byte
  // goes out, so on a big machine they use it (the writers keep their own
  // smaller limit).
  constexpr size_t kMaxThreads = 16;
  constexpr size_t kItemsPerThread = 50000;
  // The processors this process may run on, not all the machine has.
  size_t processors = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
  size_t threads = std::clamp<size_t>(processors, 1, kMaxThreads);
  return std::max<size_t>(1, std::min(threads, items / kItemsPerThread));
}

// Runs `work(part)` for parts 0..parts-1, each but the first on a thread of
// its own where one can be had; then rethrows the error of the first part
// that failed. Parts must not wait for each other.
template <class Work>
void RunParts(size_t parts, Work&& work) {
  std::vector<std::exception_ptr> errors(parts);
  auto guarded = [&](size_t part) {
    try {
      work(part);
    } catch (...) {
      errors[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts);
  for (size_t part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(guarded, part);
    } catch (const std::system_error&) {
      guarded(part);  // no thread to be had: this one does the part
    }
  }
  guarded(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

}  // namespace freqhaven
