// CountRecords on a database file: count_records_bench FILE [RUNS].
// With RUNS 1 it is one count in one process, to time beside `wc -l`.
// Prints the count and the best time in seconds, for comparing with wc -l.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/database/frequency_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: count_records_bench FILE [RUNS]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  double best = 1e9;
  int64_t count = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    count = freqhaven::CountRecords(argv[1]);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  std::printf("%lld %.6f\n", static_cast<long long>(count), best);
  return 0;
}
