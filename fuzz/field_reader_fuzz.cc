// The database's field rules and line count over any bytes: reading in
// memory, streaming from a file in small chunks and the quick path for
// written lines must agree, and the count must not depend on how the
// bytes are split.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/database/field_reader.h"
#include "common/run_error.h"

using namespace freqhaven;
using namespace freqhaven::database;

namespace {

struct Fields {
  std::vector<std::string> fields;
  int error = 0;
};

Fields ReadAll(ByteCursor& cursor, bool quick) {
  Fields out;
  try {
    for (int i = 0; i < 100000 && cursor.Peek() >= 0; ++i) {
      std::string_view f, d, line;
      if (quick && cursor.TakeWrittenLine(&f, &d, &line)) {
        out.fields.emplace_back(f);
        out.fields.emplace_back(d);
        continue;
      }
      StringSink sink;
      ReadField(cursor, sink);
      out.fields.push_back(std::move(sink.text));
    }
  } catch (const RunError& e) {
    out.error = e.number();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);

  ByteCursor memory(bytes, size);
  Fields inMemory = ReadAll(memory, false);
  ByteCursor quick(bytes, size);
  Fields withQuickPath = ReadAll(quick, true);

  static int fd = memfd_create("fuzz", 0);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes, size, 0) != static_cast<ssize_t>(size)) abort();
  lseek(fd, 0, SEEK_SET);
  char buffer[7];
  ByteCursor streaming(fd, buffer, sizeof buffer);
  Fields streamed = ReadAll(streaming, false);

  // Fields read past a stop in one chunk and not the other are the fault
  // this catches; an error past the end is the same error either way.
  if (inMemory.fields != streamed.fields || inMemory.error != streamed.error) abort();
  if (inMemory.fields != withQuickPath.fields || inMemory.error != withQuickPath.error) abort();

  LineCounter whole;
  whole.Feed(bytes, size);
  LineCounter split;
  const size_t cut = size ? data[0] % (size + 1) : 0;
  if (split.Feed(bytes, cut)) split.Feed(bytes + cut, size - cut);
  if (whole.Lines() != split.Lines()) abort();
  return 0;
}
