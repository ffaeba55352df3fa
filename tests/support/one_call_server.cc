/*
 * Listens on a loopback port and forks a child that takes a single connection, then becomes the
 * requested program with the socket on the chosen descriptor. The parent keeps only the port and
 * the pid; WaitExit reaps the child, and the destructor kills and reaps it otherwise.
 */
#include "tests/support/one_call_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/retry_interrupted.h"

namespace freqhaven::testing {

OneCallServer::OneCallServer(OneCallOptions options) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one; getsockname reads it back.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
  }
  port_ = ntohs(addr.sin_port);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    const int call = RetryInterrupted([&] { return accept(listener, nullptr, nullptr); });
    if (call < 0) _exit(126);
    close(listener);
    // The child now leads its own process group, which lets the destructor's kill(-pid_) reach the
    // program's children too.
    setsid();
    // A copy at 100 or above stays clear of the low descriptors overwritten below.
    int high = fcntl(call, F_DUPFD, 100);
    if (options.socketFd == 0) {
      for (int fd : {0, 1, 2}) dup2(high, fd);
    } else {
      int none = open("/dev/null", O_RDWR);
      int err = options.stderrFile.empty() ? none
                                           : open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(none, 0);
      dup2(none, 1);
      dup2(err, 2);
      dup2(high, options.socketFd);
    }
    // Closes the spare copies of the socket as well; one left open would keep the connection up
    // after the program closed its own.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != options.socketFd) close(fd);
    for (auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : options.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit, unlike exit, leaves the stdio buffers and exit handlers copied from the test process
    // alone.
    _exit(127);
  }
  close(listener);
}

OneCallServer::~OneCallServer() {
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGKILL);
    // Before setsid, for instance while still waiting in accept, the child has no group of its own
    // and only this call reaches it.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Gives -1 both on a time-out and for a child ended by a signal; `reaped_` tells them apart for
// the destructor, which must not signal a pid already given back.
int OneCallServer::WaitExit(int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(10000);
  }
  return -1;
}

}  // namespace freqhaven::testing
