// dsz: the protocol driver that the door runs for a download.
//   dsz port N sx|sb|sz FILE
// Sends FILE (found without regard to case) over standard input and output
// with lrzsz's sz: XMODEM, YMODEM batch or ZMODEM. sz is found on PATH, or
// named by FREQHAVEN_SZ (its settings are read in platform/settings.h with
// the door's). A receiver that never answers frees the line after
// FREQHAVEN_DSZ_IDLE_SECONDS (60 by default); once it has answered, a
// transfer on which no byte moves either way for
// FREQHAVEN_DSZ_STALL_SECONDS (30) is ended. FREQHAVEN_DSZ_TELNET=1 (set by
// the door for a telnet line) keeps the line's telnet going around sz.
// On a raw socket, and on a terminal for XMODEM and YMODEM, sz works the
// line itself and dsz watches beside it; otherwise every byte passes
// through dsz's relay.
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/file_names.h"
#include "common/help_words.h"
#include "dsz/progress.h"
#include "dsz/line_sample.h"
#include "dsz/no_delay.h"
#include "dsz/relay.h"
#include "dsz/watch.h"
#include "platform/child_start_posix.h"
#include "platform/settings.h"
#include "platform/signal_state_posix.h"
#include "platform/terminal_foreground_posix.h"
#include "platform/terminal_settings_posix.h"

namespace {

constexpr const char* kUsage =
    "usage: dsz port N sx|sb|sz FILE\n"
    "       dsz --help | --version\n"
    "Freqhaven's protocol driver: sends FILE over standard input and output with\n"
    "lrzsz's sz (sx XMODEM, sb YMODEM batch, sz ZMODEM). FREQHAVEN_SZ names sz;\n"
    "FREQHAVEN_DSZ_IDLE_SECONDS is how long a receiver may stay silent (60).\n";

int Usage() {
  std::fputs("usage: dsz port N sx|sb|sz FILE\n", stderr);
  return 2;
}

std::vector<std::string> SzArguments(const std::string& sz, const std::string& protocol, const std::string& file) {
  std::vector<std::string> argv = {sz};
  if (protocol == "sx") argv.push_back("--xmodem");
  if (protocol == "sb") argv.push_back("--ymodem");
  argv.push_back(file);
  return argv;
}

// `fd` non-blocking while the guard lasts, then as it was.
class NonBlocking {
 public:
  explicit NonBlocking(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  ~NonBlocking() {
    if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

 private:
  int fd_, flags_;
};

// How sz meets the caller's line.
enum class LineMode {
  // sz works the line itself, dsz watches from beside it: a socket that
  // needs no translating, or a terminal for XMODEM and YMODEM (lrzsz
  // flushes no input as it starts them, and their last bytes have been
  // answered before sz exits and flushes the line).
  kBeside,
  // sz writes the line itself and reads it through dsz, which watches from
  // beside it: a terminal for ZMODEM. lrzsz's ZMODEM start flushes what
  // it reads from (the receiver's first answer, sent during the door's
  // pause) and its exit flushes it again (on a terminal, often sz's own
  // last "OO" on its way out); it works those on its standard input alone,
  // here dsz's socket, and its stream goes out with no copy.
  kBesideFed,
  // Every byte passes through dsz: a telnet line (its commands out, 255
  // doubled), and a line that is neither a terminal nor a socket.
  kRelay,
};

LineMode ChooseLineMode(bool telnet, const std::string& protocol) {
  if (telnet) return LineMode::kRelay;
  if (dsz::IsSocket(STDIN_FILENO) && dsz::IsSocket(STDOUT_FILENO)) return LineMode::kBeside;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return protocol == "sz" ? LineMode::kBesideFed : LineMode::kBeside;
  return LineMode::kRelay;
}

// dsz, and sz started after it, run on the processor dsz runs on now.
// Nothing is lost if that cannot be had.
void KeepToThisProcessor() {
  const int processor = sched_getcpu();
  if (processor < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  sched_setaffinity(0, sizeof one, &one);
}

std::string ProtocolName(const std::string& protocol) {
  if (protocol == "sx") return "Xmodem";
  if (protocol == "sb") return "Ymodem";
  return "Zmodem";
}

// How sz is started: on the line itself, or reading its end of the socket
// pair `szEnd` and writing the line (fed), or writing the pipe `szOut`
// (relayed), its messages to `szErrors`.
freqhaven::platform::ChildStart SzStart(LineMode mode, std::vector<std::string> argv, int szEnd, int szOut,
                                        int szErrors, int foregroundOf) {
  freqhaven::platform::ChildStart start;
  start.argv = std::move(argv);
  start.searchPath = true;
  start.in = mode == LineMode::kBeside ? STDIN_FILENO : szEnd;
  start.out = mode == LineMode::kRelay ? szOut : STDOUT_FILENO;
  start.err = szErrors;
  start.blockingStreams = mode != LineMode::kRelay;
  // A process group of its own: ending the transfer ends the group, so
  // no child that sz (or a script standing in for it) started lives on.
  start.newProcessGroup = true;
  // On dsz's controlling terminal the group has the foreground while sz
  // reads it: from the background its tcsetattr would stop it (SIGTTOU).
  // A group of its own, not dsz's, so that the end above still holds.
  start.foregroundOf = foregroundOf;
  // Should dsz be killed outright (the door's last resort), sz goes with
  // it instead of working a line that has moved on to the next caller.
  start.dieWithParent = true;
  return start;
}

// Watches sz beside the line, or relays for it, until the transfer ends.
// `toSz` is dsz's end of sz's socket pair, -1 when sz has the line;
// `fromSz` the pipe sz writes when relayed, else -1.
dsz::RelayResult RunTransfer(LineMode mode, int toSz, int fromSz, pid_t child, dsz::ProgressRelay* reports,
                             const dsz::RelayOptions& options) {
  const int signalFd = freqhaven::platform::SignalWakeFd();
  if (mode != LineMode::kRelay) {
    // sz's own writes go as sz makes them, as when it runs alone (on a
    // TCP line a ZMODEM's as dsz's StreamNoDelay says).
    return dsz::WatchTransfer({STDIN_FILENO, STDOUT_FILENO, child, signalFd,
                               [reports] { return reports ? reports->reported() : 0; }, toSz,
                               [reports] { return reports && reports->batchEnded(); }},
                              options);
  }
  // The line never blocks dsz: a caller who stops reading is a stall.
  NonBlocking lineIn(STDIN_FILENO), lineOut(STDOUT_FILENO);
  // Each block goes out as it comes, not held for the last one's ACK.
  dsz::NoDelay noDelay(STDOUT_FILENO);
  return dsz::RelayTransfer({STDIN_FILENO, STDOUT_FILENO, toSz, child, signalFd, fromSz}, options);
}

// sz's own status when it ended the transfer (or the caller hung up), 128
// and its signal when one ended it; 0 when the batch was through and only
// its closing answer missing; 3 when dsz ended a transfer that did
// not go, 4 when sz was stopped, 1 when a signal ended dsz.
int ExitStatus(const dsz::RelayResult& result) {
  switch (result.end) {
    case dsz::RelayEnd::kBatchEnded:
      return 0;
    case dsz::RelayEnd::kChildExited:
    case dsz::RelayEnd::kHangUp:
      if (WIFEXITED(result.childStatus)) return WEXITSTATUS(result.childStatus);
      return 128 + (WIFSIGNALED(result.childStatus) ? WTERMSIG(result.childStatus) : 0);
    case dsz::RelayEnd::kWatchdog:
    case dsz::RelayEnd::kStalled:
      return 3;
    case dsz::RelayEnd::kSignal:
      return 1;
    case dsz::RelayEnd::kChildStopped:
      return 4;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int answered = 0;
  if (freqhaven::AnswerHelpWords(argc, argv, "dsz", kUsage, answered)) return answered;
  if (argc != 5) return Usage();
  const std::string port = argv[1], unit = argv[2], protocol = argv[3];
  if (port != "port" || unit.size() != 1 || unit[0] < '0' || unit[0] > '9') return Usage();
  if (protocol != "sx" && protocol != "sb" && protocol != "sz") return Usage();

  const std::string file = freqhaven::FindFileNoCase(argv[4]);
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "dsz: %s: %s\n", argv[4], std::strerror(errno ? errno : ENOENT));
    return 1;
  }

  freqhaven::platform::InstallSignalHandling();
  if (freqhaven::platform::SignalWakeFd() < 0) return 1;

  const freqhaven::platform::DszSettings settings = freqhaven::platform::ReadDszSettings();
  const LineMode mode = ChooseLineMode(settings.telnet.has_value(), protocol);
  int pair[2] = {-1, -1};
  if (mode != LineMode::kBeside && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  // Relayed, sz writes a pipe: its Zmodem comes in writes of about a
  // kilobyte, and a pipe gathers them in its pages where a socket makes a
  // buffer of each (on two processors a fifth of the transfer's time).
  int szOut[2] = {-1, -1};
  if (mode == LineMode::kRelay) {
    if (pipe2(szOut, O_CLOEXEC) != 0) return 1;
    fcntl(szOut[0], F_SETPIPE_SZ, 1 << 18);  // as sz's socket held; smaller is fine
    fcntl(szOut[0], F_SETFL, fcntl(szOut[0], F_GETFL) | O_NONBLOCK);
  }

  // The line in raw mode while the transfer runs: 8 bits, no translation,
  // no flow-control characters taken out. What the receiver
  // sent while the door paused (its first 'C' or NAK) is kept: it is the
  // answer sz waits for.
  freqhaven::platform::TerminalSettingsGuard raw(STDIN_FILENO);
  if (raw.saved() && !raw.MakeRaw({.keepFormat = false})) {
    // A line that still translates or takes flow-control bytes would
    // corrupt the file on its way.
    std::fprintf(stderr, "dsz: the line could not be set raw: %s\n", std::strerror(errno));
    return 1;
  }

  // sz's messages (several a kilobyte) become one status line on the
  // sysop's screen, if dsz's standard error is one; with nowhere to show
  // them they go straight to /dev/null, and no thread wakes for each.
  const dsz::ProgressScreen screen = dsz::ScreenKind(STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO);
  int fromSz[2] = {-1, -1};
  // sz's ZMODEM straight onto a TCP line: its talk sent at once, its data
  // gathered, as its reports say (it outlives the progress thread).
  std::optional<dsz::NoDelay> streamNoDelay;
  dsz::StreamNoDelay streamPolicy(static_cast<uint64_t>(st.st_size));
  dsz::ProgressRelay::SentWatch sentWatch;
  if (mode == LineMode::kBeside && protocol == "sz") {
    streamNoDelay.emplace(STDOUT_FILENO);
    sentWatch = [&](uint64_t sent, double now) {
      const dsz::StreamNoDelay::Step step = streamPolicy.Next(sent, now);
      streamNoDelay->Set(step.noDelay);
      return step.gatherMs;
    };
  }
  std::optional<dsz::ProgressRelay> progress;
  // Beside sz, its reports are how dsz sees the transfer go: read always.
  if (screen != dsz::ProgressScreen::kNothing || mode != LineMode::kRelay) {
    if (pipe2(fromSz, O_CLOEXEC) != 0) return 1;
    const size_t slash = file.rfind('/');
    progress.emplace(fromSz[0], STDERR_FILENO,
                     dsz::ProgressLine(screen, slash == std::string::npos ? file : file.substr(slash + 1),
                                       static_cast<uint64_t>(st.st_size), ProtocolName(protocol),
                                       dsz::ScreenColumns(STDERR_FILENO)),
                     sentWatch);
  }
  const int szErrors =
      progress && progress->Running() ? fromSz[1] : open("/dev/null", O_WRONLY | O_CLOEXEC);

  std::vector<std::string> szArgv = SzArguments(settings.sz, protocol, file);
  // lrzsz reports progress by itself only when its standard output and
  // standard error differ in kind, and relayed both are pipes.
  if (mode == LineMode::kRelay && szErrors == fromSz[1]) szArgv.insert(szArgv.begin() + 1, "-vv");
  // The foreground of dsz's controlling terminal goes with reading it: to
  // sz's group when sz reads the line itself (from the background it would
  // be stopped), back to dsz's before the line is given back. Fed, dsz
  // reads and keeps it; sz only writes, which the background may.
  std::optional<freqhaven::platform::ForegroundLoan> foreground;
  if (mode == LineMode::kBeside) foreground.emplace(STDIN_FILENO);
  const freqhaven::platform::ChildStart start =
      SzStart(mode, std::move(szArgv), pair[1], szOut[1], szErrors, foreground ? foreground->fd() : -1);
  std::string error;
  // XMODEM and YMODEM through the relay: sz and dsz take turns, never
  // working at once, so on one processor each hands the other a block or
  // its answer without waking a second, idle one.
  if (mode == LineMode::kRelay && protocol != "sz") KeepToThisProcessor();
  const pid_t child = freqhaven::platform::StartChild(start, error);
  if (child < 0) {
    // What a shell would say, on the sysop's screen in sz's place.
    if (progress) progress->Finish("dsz: " + settings.sz + ": " + error);
    return 127;
  }
  if (pair[1] >= 0) close(pair[1]);
  if (szOut[1] >= 0) close(szOut[1]);
  if (fromSz[1] >= 0) close(fromSz[1]);
  if (szErrors != fromSz[1] && szErrors >= 0) close(szErrors);
  if (pair[0] >= 0) fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);

  dsz::RelayOptions options;
  options.idleSeconds = settings.idleSeconds;
  options.stallSeconds = settings.stallSeconds;
  options.lockStep = protocol != "sz";
  options.batch = protocol == "sb";
  // Set by the door when the caller's line is a telnet socket.
  options.telnet = settings.telnet;
  const dsz::RelayResult result = RunTransfer(mode, pair[0], szOut[0], child, progress ? &*progress : nullptr, options);
  if (pair[0] >= 0) close(pair[0]);
  if (szOut[0] >= 0) close(szOut[0]);
  // sz has gone: its last words, then dsz's own on a line of their own.
  if (progress) progress->Finish(dsz::EndMessage(result.end));
  // What sz wrote reaches the caller before the line is given back, as long
  // as the line still moves; not after a hang-up, a signal or a stall.
  if (result.end == dsz::RelayEnd::kChildExited || result.end == dsz::RelayEnd::kBatchEnded)
    dsz::DrainLine(STDOUT_FILENO, settings.stallSeconds);

  return ExitStatus(result);
}
