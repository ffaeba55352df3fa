// linux/tcp.h, not netinet/tcp.h: glibc's tcp_info lacks the byte counters.
#include <linux/sockios.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstddef>

#include "dsz/line_sample.h"

namespace dsz {

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

namespace {

// The kernel's counts of a TCP socket; false on any other descriptor.
bool TcpCounts(int fd, uint64_t* acked, uint64_t* received) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return false;
  *acked = info.tcpi_bytes_acked;
  *received = info.tcpi_bytes_received;
  return true;
}

}  // namespace

LineSample SampleLine(int lineIn, int lineOut) {
  LineSample sample;
  uint64_t unused = 0;
  int level = 0;
  if (!TcpCounts(lineOut, &sample.out, &unused) && ioctl(lineOut, SIOCOUTQ, &level) == 0)
    sample.out = static_cast<uint64_t>(level);
  if (!TcpCounts(lineIn, &unused, &sample.in) && ioctl(lineIn, SIOCINQ, &level) == 0)
    sample.in = static_cast<uint64_t>(level);
  return sample;
}

}  // namespace dsz
