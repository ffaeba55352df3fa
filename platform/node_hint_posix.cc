#include "platform/node_hint_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "common/retry_interrupted.h"
#include "platform/settings.h"

namespace freqhaven::platform {
namespace {

// "FHNODES1": the layout below, version 1.
constexpr uint64_t kMagic = 0x31534544'4F4E4846ULL;

// A slot's mutex is made once, by whichever process first needs it.
enum SlotState : uint32_t { kNew = 0, kMaking = 1, kReady = 2 };

struct Slot {
  std::atomic<uint32_t> state;
  // The node's lock file was found broken and noted; cleared when the node
  // is next taken.
  std::atomic<uint32_t> noted;
  pthread_mutex_t mutex;
};

static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "the map is shared between processes");

}  // namespace

struct NodeHint::Map {
  std::atomic<uint64_t> magic;
  Slot slots[kMostNodes + 1];
};

NodeHint::NodeHint() {
  const int fd = RetryInterrupted([] {
    return open(kNodeHintName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  });
  if (fd < 0) return;
  struct stat st;
  // A new map is all zeros: no magic yet, every slot new. Only an empty
  // file is grown to it: a file of another size is not the door's to write.
  const off_t size = sizeof(Map);
  const bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      (st.st_size == size || (st.st_size == 0 && ftruncate(fd, size) == 0));
  void* at = usable ? mmap(nullptr, sizeof(Map), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  close(fd);
  if (at == MAP_FAILED) return;
  map_ = static_cast<Map*>(at);
  uint64_t magic = 0;
  if (!map_->magic.compare_exchange_strong(magic, kMagic) && magic != kMagic) {
    // Some other file by this name: not ours to read.
    munmap(map_, sizeof(Map));
    map_ = nullptr;
  }
}

NodeHint::~NodeHint() {
  if (!map_ || keep_) return;
  // Never unmapped while a mutex in it is on this thread's robust list.
  if (held_ > 0) Release(held_);
  munmap(map_, sizeof(Map));
}

NodeHint::Look NodeHint::Hold(int node) {
  if (!map_ || node < 1 || node > kMostNodes) return Look::kUnknown;
  Slot& slot = map_->slots[node];
  uint32_t state = slot.state.load(std::memory_order_acquire);
  if (state == kNew && slot.state.compare_exchange_strong(state, kMaking)) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&slot.mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    state = kReady;
    slot.state.store(kReady, std::memory_order_release);
  }
  // A slot still being made (or whose maker ended halfway) gives no hint.
  if (state != kReady) return Look::kUnknown;
  switch (pthread_mutex_trylock(&slot.mutex)) {
    case 0: held_ = node; return Look::kHeld;
    case EOWNERDEAD:
      // Its session ended without letting go: the node is free again.
      pthread_mutex_consistent(&slot.mutex);
      held_ = node;
      return Look::kHeld;
    case EBUSY: return Look::kTaken;
    default: return Look::kUnknown;
  }
}

bool NodeHint::FirstToNote(int node) {
  if (!map_ || node < 1 || node > kMostNodes) return true;
  return map_->slots[node].noted.exchange(1) == 0;
}

void NodeHint::ClearNote(int node) {
  if (!map_ || node < 1 || node > kMostNodes) return;
  std::atomic<uint32_t>& noted = map_->slots[node].noted;
  if (noted.load(std::memory_order_relaxed) != 0) noted.store(0);
}

void NodeHint::Release(int node) {
  if (!map_ || node != held_) return;
  pthread_mutex_unlock(&map_->slots[node].mutex);
  held_ = 0;
}

}  // namespace freqhaven::platform
