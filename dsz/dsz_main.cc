// dsz: the protocol driver that the door runs for a download.
//   dsz port N sx|sb|sz FILE
// Sends FILE (found without regard to case) over standard input and output
// with lrzsz's sz: XMODEM, YMODEM batch or ZMODEM. sz is found on PATH (or
// the system's default path), or named by FREQHAVEN_SZ (its settings are
// read in platform/settings.h with the door's). A receiver that never
// answers frees the line after FREQHAVEN_DSZ_IDLE_SECONDS (60 by default);
// once it has answered, a transfer on which no byte moves either way for
// FREQHAVEN_DSZ_STALL_SECONDS (30) is ended. How sz meets the line (beside
// it, fed, or through dsz's relay) is the plan's (dsz/plan.h), from the
// line's kind: the door names a telnet line by FREQHAVEN_DSZ_TELNET, whose
// state the relay carries on around sz. The exit status is sz's own, or
// one of dsz's (common/dsz_status.h).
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

#include "common/dsz_status.h"
#include "common/file_names.h"
#include "common/help_words.h"
#include "dsz/progress.h"
#include "dsz/line_sample.h"
#include "dsz/no_delay.h"
#include "dsz/plan.h"
#include "dsz/relay.h"
#include "dsz/transfer_loop.h"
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
  return freqhaven::StatusCode(freqhaven::DszStatus::kUsage);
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

// What dsz can tell of the caller's line before sz starts.
dsz::LineKind KindOfLine(bool telnet) {
  if (telnet) return dsz::LineKind::kTelnetSocket;
  if (dsz::IsSocket(STDIN_FILENO) && dsz::IsSocket(STDOUT_FILENO)) return dsz::LineKind::kRawSocket;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return dsz::LineKind::kTerminal;
  return dsz::LineKind::kOther;
}

dsz::Protocol ProtocolOf(const std::string& word) {
  if (word == "sx") return dsz::Protocol::kXmodem;
  if (word == "sb") return dsz::Protocol::kYmodem;
  return dsz::Protocol::kZmodem;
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
freqhaven::platform::ChildStart SzStart(dsz::Meeting meeting, std::vector<std::string> argv, int szEnd, int szOut,
                                        int szErrors, int foregroundOf) {
  freqhaven::platform::ChildStart start;
  start.argv = std::move(argv);
  start.searchPath = true;
  start.in = meeting == dsz::Meeting::kBeside ? STDIN_FILENO : szEnd;
  start.out = meeting == dsz::Meeting::kRelay ? szOut : STDOUT_FILENO;
  start.err = szErrors;
  start.blockingStreams = meeting != dsz::Meeting::kRelay;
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

// The descriptors dsz and sz share for a transfer, closed with it.
struct SzPipes {
  int pair[2] = {-1, -1};     // fed or relayed: sz's input (and dsz's end)
  int szOut[2] = {-1, -1};    // relayed: sz's output
  int reports[2] = {-1, -1};  // sz's messages, for the progress line
  ~SzPipes() {
    for (int fd : {pair[0], pair[1], szOut[0], szOut[1], reports[0], reports[1]})
      if (fd >= 0) close(fd);
  }
  // sz has started with its own copies: dsz's of sz's ends go.
  void SzStarted() {
    for (int* fd : {&pair[1], &szOut[1], &reports[1]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    if (pair[0] >= 0) fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  }
};

// Makes what the plan's meeting needs; false when the system would not.
bool OpenSzPipes(const dsz::Plan& plan, SzPipes& pipes) {
  if (plan.meeting != dsz::Meeting::kBeside &&
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipes.pair) != 0)
    return false;
  // Relayed, sz writes a pipe: its Zmodem comes in writes of about a
  // kilobyte, and a pipe gathers them in its pages where a socket makes a
  // buffer of each (on two processors a fifth of the transfer's time).
  if (plan.meeting == dsz::Meeting::kRelay) {
    if (pipe2(pipes.szOut, O_CLOEXEC) != 0) return false;
    fcntl(pipes.szOut[0], F_SETPIPE_SZ, 1 << 18);  // as sz's socket held; smaller is fine
    fcntl(pipes.szOut[0], F_SETFL, fcntl(pipes.szOut[0], F_GETFL) | O_NONBLOCK);
  }
  return !plan.readReports || pipe2(pipes.reports, O_CLOEXEC) == 0;
}

// Runs the plan's mover until the transfer ends. `toSz` is dsz's end of
// sz's socket pair, -1 when sz has the line; `fromSz` the pipe sz writes
// when relayed, else -1.
dsz::RelayResult RunTransfer(const dsz::Plan& plan, int toSz, int fromSz, pid_t child,
                             dsz::ProgressRelay* reports, const dsz::RelayOptions& options) {
  const int signalFd = freqhaven::platform::SignalWakeFd();
  if (plan.mover != dsz::Mover::kRelay) {
    // sz's own writes go as sz makes them, as when it runs alone (on a
    // TCP line a ZMODEM's as dsz's StreamNoDelay says).
    return dsz::WatchTransfer({STDIN_FILENO, STDOUT_FILENO, child, signalFd,
                               [reports] { return reports ? reports->reported() : 0; },
                               plan.mover == dsz::Mover::kFeed ? toSz : -1,
                               [reports] { return reports && reports->batchEnded(); }},
                              options);
  }
  // The line never blocks dsz: a caller who stops reading is a stall.
  NonBlocking lineIn(STDIN_FILENO), lineOut(STDOUT_FILENO);
  // Each block goes out as it comes, not held for the last one's ACK.
  std::optional<dsz::NoDelay> noDelay;
  if (plan.relayNoDelay) noDelay.emplace(STDOUT_FILENO);
  return dsz::RelayTransfer({STDIN_FILENO, STDOUT_FILENO, toSz, child, signalFd, fromSz}, options);
}

// sz's own status when it ended the transfer (or the caller hung up), 128
// and its signal when one ended it; dsz's own (DszStatus) otherwise.
int ExitStatus(const dsz::RelayResult& result) {
  using freqhaven::DszStatus;
  using freqhaven::StatusCode;
  switch (result.end) {
    case dsz::RelayEnd::kBatchEnded:  // through, only the closing answer missing
      return StatusCode(DszStatus::kSent);
    case dsz::RelayEnd::kChildExited:
    case dsz::RelayEnd::kHangUp:
      if (WIFEXITED(result.childStatus)) return WEXITSTATUS(result.childStatus);
      return 128 + (WIFSIGNALED(result.childStatus) ? WTERMSIG(result.childStatus) : 0);
    case dsz::RelayEnd::kWatchdog:
    case dsz::RelayEnd::kStalled:
      return StatusCode(DszStatus::kAbandoned);
    case dsz::RelayEnd::kSignal:
      return StatusCode(DszStatus::kFailed);
    case dsz::RelayEnd::kChildStopped:
      return StatusCode(DszStatus::kSzStopped);
  }
  return StatusCode(freqhaven::DszStatus::kFailed);
}

// The file to send, found without regard to case; empty (with the reason
// told) when it is not a regular file.
std::string FileToSend(const char* named, struct stat& st) {
  const std::string file = freqhaven::FindFileNoCase(named);
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "dsz: %s: %s\n", named, std::strerror(errno ? errno : ENOENT));
    return {};
  }
  return file;
}

// What the door asked for: `dsz port N sx|sb|sz FILE`.
struct Request {
  std::string protocol;
  std::string file;
  struct stat st {};
};

bool IsProtocolWord(const std::string& word) { return word == "sx" || word == "sb" || word == "sz"; }

// True with `request` filled in; otherwise `status` is what dsz ends with
// (its help answered, its usage or the missing file told).
bool ReadRequest(int argc, char** argv, Request& request, int& status) {
  if (freqhaven::AnswerHelpWords(argc, argv, "dsz", kUsage, status)) return false;
  const bool wellFormed = argc == 5 && std::string(argv[1]) == "port" && std::strlen(argv[2]) == 1 &&
                          argv[2][0] >= '0' && argv[2][0] <= '9' && IsProtocolWord(argv[3]);
  if (!wellFormed) {
    status = Usage();
    return false;
  }
  request.protocol = argv[3];
  request.file = FileToSend(argv[4], request.st);
  status = freqhaven::StatusCode(freqhaven::DszStatus::kFailed);
  return !request.file.empty();
}

// The line in raw mode while the transfer runs: 8 bits, no translation,
// no flow-control characters taken out. What the receiver sent while the
// door paused (its first 'C' or NAK) is kept: it is the answer sz waits
// for. False (told) when a terminal would not be made raw: a line that
// still translates or takes flow-control bytes would corrupt the file.
bool MakeLineRaw(freqhaven::platform::TerminalSettingsGuard& raw) {
  if (!raw.saved() || raw.MakeRaw({.keepFormat = false})) return true;
  std::fprintf(stderr, "dsz: the line could not be set raw: %s\n", std::strerror(errno));
  return false;
}

// sz's ZMODEM onto a TCP line, straight or relayed: its talk sent at once,
// its data gathered, as its reports say (it outlives the progress thread);
// with no reports read, every write sent at once. Relayed, a kilobyte a
// segment cost the caller's side a wake-up for each.
class StreamGathering {
 public:
  explicit StreamGathering(uint64_t fileSize) : policy_(fileSize) {}
  void Start() { noDelay_.emplace(STDOUT_FILENO); }
  // After Start: what the progress relay tells of what sz has sent.
  dsz::ProgressRelay::SentWatch Watch() {
    return [this](uint64_t sent, double now) {
      const dsz::StreamNoDelay::Step step = policy_.Next(sent, now);
      noDelay_->Set(step.noDelay);
      return step.gatherMs;
    };
  }

 private:
  dsz::StreamNoDelay policy_;
  std::optional<dsz::NoDelay> noDelay_;
};

// sz's reports read into the sysop's progress line on a thread of their
// own; the pipe's reading end is the relay's from then on.
void ShowProgress(const Request& request, dsz::ProgressScreen screen, dsz::ProgressRelay::SentWatch sentWatch,
                  SzPipes& pipes, std::optional<dsz::ProgressRelay>& progress) {
  const size_t slash = request.file.rfind('/');
  progress.emplace(pipes.reports[0], STDERR_FILENO,
                   dsz::ProgressLine(screen, slash == std::string::npos ? request.file : request.file.substr(slash + 1),
                                     static_cast<uint64_t>(request.st.st_size), ProtocolName(request.protocol),
                                     dsz::ScreenColumns(STDERR_FILENO)),
                   std::move(sentWatch));
  pipes.reports[0] = -1;
}

// Starts sz as the plan says, its messages to the progress line when it is
// read (with -vv where the plan wants them) or else to /dev/null; -1 with
// the reason in `error` when it cannot be run.
pid_t StartSz(const dsz::Plan& plan, const std::string& sz, const Request& request, bool reportsRead,
              int foregroundOf, SzPipes& pipes, std::string& error) {
  std::vector<std::string> szArgv = SzArguments(sz, request.protocol, request.file);
  if (plan.verbose && reportsRead) szArgv.insert(szArgv.begin() + 1, "-vv");
  const int szErrors = reportsRead ? pipes.reports[1] : open("/dev/null", O_WRONLY | O_CLOEXEC);
  const freqhaven::platform::ChildStart start =
      SzStart(plan.meeting, std::move(szArgv), pipes.pair[1], pipes.szOut[1], szErrors, foregroundOf);
  // XMODEM and YMODEM through the relay: sz and dsz take turns, never
  // working at once, so on one processor each hands the other a block or
  // its answer without waking a second, idle one.
  if (plan.oneProcessor) KeepToThisProcessor();
  const pid_t child = freqhaven::platform::StartChild(start, error);
  if (!reportsRead && szErrors >= 0) close(szErrors);
  return child;
}

dsz::RelayOptions TransferOptions(const freqhaven::platform::DszSettings& settings, const std::string& protocol) {
  dsz::RelayOptions options;
  options.idleSeconds = settings.idleSeconds;
  options.stallSeconds = settings.stallSeconds;
  options.lockStep = protocol != "sz";
  options.batch = protocol == "sb";
  // Set by the door when the caller's line is a telnet socket.
  options.telnet = settings.telnet;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using freqhaven::DszStatus;
  using freqhaven::StatusCode;
  Request request;
  int status = 0;
  if (!ReadRequest(argc, argv, request, status)) return status;

  freqhaven::platform::InstallSignalHandling();
  if (freqhaven::platform::SignalWakeFd() < 0) return StatusCode(DszStatus::kFailed);

  const freqhaven::platform::DszSettings settings = freqhaven::platform::ReadDszSettings();
  // sz's messages (several a kilobyte) become one status line on the
  // sysop's screen, if dsz's standard error is one; with nowhere to show
  // them they go straight to /dev/null, and no thread wakes for each.
  const dsz::ProgressScreen screen = dsz::ScreenKind(STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO);
  const dsz::Plan plan = dsz::MakePlan(KindOfLine(settings.telnet.has_value()), ProtocolOf(request.protocol),
                                       screen != dsz::ProgressScreen::kNothing);
  SzPipes pipes;
  if (!OpenSzPipes(plan, pipes)) return StatusCode(DszStatus::kFailed);
  freqhaven::platform::TerminalSettingsGuard raw(STDIN_FILENO);
  if (!MakeLineRaw(raw)) return StatusCode(DszStatus::kFailed);

  StreamGathering gathering(static_cast<uint64_t>(request.st.st_size));
  if (plan.streamNoDelay) gathering.Start();
  std::optional<dsz::ProgressRelay> progress;
  if (plan.readReports)
    ShowProgress(request, screen, plan.streamNoDelay ? gathering.Watch() : nullptr, pipes, progress);
  const bool reportsRead = progress && progress->Running();

  // sz on the terminal that is dsz's controlling terminal: the foreground
  // goes with reading it, back to dsz's before the line is given back.
  std::optional<freqhaven::platform::ForegroundLoan> foreground;
  if (plan.lendForeground) foreground.emplace(STDIN_FILENO);
  std::string error;
  const pid_t child =
      StartSz(plan, settings.sz, request, reportsRead, foreground ? foreground->fd() : -1, pipes, error);
  if (child < 0) {
    // What a shell would say, on the sysop's screen in sz's place.
    if (progress) progress->Finish("dsz: " + settings.sz + ": " + error);
    return StatusCode(DszStatus::kNoSz);
  }
  pipes.SzStarted();

  const dsz::RelayResult result = RunTransfer(plan, pipes.pair[0], pipes.szOut[0], child,
                                              progress ? &*progress : nullptr, TransferOptions(settings, request.protocol));
  // sz has gone: its last words, then dsz's own on a line of their own.
  if (progress) progress->Finish(dsz::EndMessage(result.end));
  // What sz wrote reaches the caller before the line is given back, as long
  // as the line still moves; not after a hang-up, a signal or a stall.
  if (result.end == dsz::RelayEnd::kChildExited || result.end == dsz::RelayEnd::kBatchEnded)
    dsz::DrainLine(STDOUT_FILENO, settings.stallSeconds);

  return ExitStatus(result);
}
