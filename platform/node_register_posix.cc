#include "platform/node_register_posix.h"

#include <fcntl.h>
#include <unistd.h>

namespace freqhaven::platform {
namespace {

struct flock Byte(short type, int node) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = node;
  range.l_len = 1;
  return range;
}

}  // namespace

NodeRegister::NodeRegister() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

NodeRegister::~NodeRegister() {
  if (!keep_) Drop();
}

void NodeRegister::Drop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool NodeRegister::Claim(int node) {
  if (fd_ < 0) return true;
  struct flock mine = Byte(F_RDLCK, node);
  struct flock other = Byte(F_WRLCK, node);
  // Taken first, then looked at: of two claims at once each sees the other,
  // so at worst both pass the node over, never both keep it. A lock of this
  // description's own never conflicts with the test.
  if (fcntl(fd_, F_OFD_SETLK, &mine) != 0 || fcntl(fd_, F_OFD_GETLK, &other) != 0) {
    Drop();
    return true;
  }
  if (other.l_type == F_UNLCK) return true;
  mine.l_type = F_UNLCK;
  if (fcntl(fd_, F_OFD_SETLK, &mine) != 0) Drop();
  return false;
}

}  // namespace freqhaven::platform
