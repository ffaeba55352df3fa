// Main-menu choice 3: the whole database sent to the caller by the
// protocol driver dsz, a child program on the caller's line (or, with the
// lists on, the caller's export of it: list_download.h).
#include "door/features/download.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/dsz_status.h"
#include "common/file_names.h"
#include "door/features/list_download.h"
#include "door/features/screen_pieces.h"
#include "door/leaving/activity_log.h"
#include "door/sysop/time_limit.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/key_wait.h"
#include "door/terminal/line_input.h"
#include "platform/program_search.h"

namespace freqhaven {
namespace {

constexpr const char* kDriverName = "dsz";

struct Protocol {
  const char* answer;
  const char* shown;
  const char* command;
};
constexpr Protocol kProtocols[] = {
    {"X", " - Xmodem chosen - ", "sx"},
    {"Y", " - Ymodem chosen - ", "sb"},
    {"Z", " - Zmodem chosen - ", "sz"},
};

void DrawDownloadScreen(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  PrintLine(ctx, kFormFeed);
  s.currentColour = 10;
  PrintLine(ctx, "");
  PrintLine(ctx, "   Freqhaven v1.00 allows you to download the list in the following format:");
  PrintLine(ctx, "");
  PrintLine(ctx, "\"134.5678\",\"Example Frequency Description\"");
  PrintLine(ctx, "");
  PrintLine(ctx, "");
  PrintLine(ctx, "The program will pause to allow you to begin your download sequence");
  PrintText(ctx, "and then will begin the transfer of the file named ");
  s.currentColour = 15;
  PrintText(ctx, kDatabaseFileName);
  s.currentColour = 10;
  PrintLine(ctx, ". ");
  PrintLine(ctx, "");
  PrintLine(ctx, "This file contains ALL of the frequencies currently online in our database.");
  PrintLine(ctx, "");
  PrintLine(ctx, "The screen will ask you to choose which protocol you wish to use.");
  PrintLine(ctx, "The screen will pause for 5 seconds, and then the process of sending");
  PrintLine(ctx, "you the file will begin.");
  PrintLine(ctx, "");
  PrintText(ctx, "Which protocol to use (X)modem, (Y)modem, or (Z)modem: ");
  MakeColourCurrent(ctx, 15);
}

// What the sysop is told of a driver that did not send the file.
std::string DriverEndText(int status) {
  const std::string head = std::string(kDriverName) + " gave up (status " + std::to_string(status) + ")";
  if (status == StatusCode(DszStatus::kAbandoned))
    return head + ": the receiver never answered, or the line stood still";
  return head + ": the file was not sent";
}

// The driver's exit status, none when the caller's time ran out meanwhile.
// The door waits for it as for a key, so the sysop's F8 and F9 act at once;
// every way out but the driver's own end stops it first, so its cancel
// reaches a line still up, and logs the download with how it ended.
std::optional<int> WaitForDriver(DoorContext& ctx, const Protocol& protocol, const SentList* sent) {
  auto logStopped = [&](int exitStatus) { LogDownloadStopped(ctx, protocol.answer, exitStatus, sent); };
  std::optional<int> status;
  bool timeUp = false;
  try {
    while (!status && !timeUp) {
      // The caller's time is looked at without its warnings: a line of
      // text sent now would land in the middle of the transfer.
      NextKey(ctx, {.fromCaller = false, .lineWait = false, .timed = false, .extraFd = -1, .done = [&] {
                      status = ctx.runner.Poll();
                      timeUp = !status && CallerTimeIsUp(ctx);
                      return status || timeUp;
                    }});
    }
  } catch (const DoorExit& exit) {
    ctx.runner.Stop();
    logStopped(exit.status);
    throw;
  } catch (const platform::CarrierLost&) {
    ctx.runner.Stop();
    logStopped(kExitCarrierLost);
    throw;
  } catch (...) {
    ctx.runner.Stop();
    throw;
  }
  if (timeUp) {
    ctx.runner.Stop();
    logStopped(kExitTimeLimit);
  }
  return status;
}

// Sends the database, or the caller's export when `list` is given.
void RunProtocolDriver(DoorContext& ctx, const Protocol& protocol, const ListDownload* list) {
  const std::string driver = FindProtocolDriver(ctx);
  if (driver.empty()) {
    LocalPrintLine(ctx, std::string(kDriverName) + ": " + std::strerror(ENOENT));
    return;
  }
  std::vector<std::string> argv = {driver};
  for (std::string& word : DriverArguments(ctx.session.portName, protocol.command,
                                           list ? list->path() : std::string(kDatabaseFileName))) {
    argv.push_back(std::move(word));
  }
  FlushOutput(ctx);
  std::string error;
  std::optional<int> status = -1;
  const std::optional<SentList> sent = list ? std::optional(list->Logged()) : std::nullopt;
  const SentList* logged = sent ? &*sent : nullptr;
  if (ctx.runner.Start(argv, ctx.console.diagnosticFd(), error)) status = WaitForDriver(ctx, protocol, logged);
  if (status) LogDownload(ctx, protocol.answer, *status, logged);
  // The driver may have written on the sysop's terminal.
  ctx.console.Invalidate();
  // The transfer's time counts: the caller may have run out meanwhile.
  CheckCallerTime(ctx);
  if (!status) return;
  if (*status < 0) {
    LocalPrintLine(ctx, std::string(kDriverName) + ": " + error);
    return;
  }
  // dsz's own reason went with the redrawn screen: the sysop reads why
  // the transfer failed here, above the pause.
  if (*status != 0) LocalPrintLine(ctx, DriverEndText(*status));
  // The caller's program may send a few more protocol frames after the
  // driver has gone; they must not be taken as typed input.
  DoorPause(ctx, ctx.lineSettleMs);
  if (ctx.session.IsRemote()) ctx.line.DiscardInput();
}

}  // namespace

std::string FindProtocolDriver(const DoorContext& ctx) {
  if (!ctx.programDir.empty()) {
    // Beside the door (a build tree), then where an installation keeps the
    // driver: a program named dsz is not for everyone's PATH.
    for (const char* where : {"/", "/../libexec/freqhaven/"}) {
      const std::string candidate = ctx.programDir + where + kDriverName;
      if (platform::IsExecutableFile(candidate)) return candidate;
    }
  }
  return platform::FindOnPath(kDriverName);
}

std::string PortDigit(const std::string& portName) {
  if (!portName.empty() && portName.back() >= '0' && portName.back() <= '9') {
    return std::string(1, portName.back());
  }
  return "0";
}

std::vector<std::string> DriverArguments(const std::string& portName, const std::string& protocolCommand) {
  return DriverArguments(portName, protocolCommand, kDatabaseFileName);
}

std::vector<std::string> DriverArguments(const std::string& portName, const std::string& protocolCommand,
                                         const std::string& file) {
  return {"port", PortDigit(portName), protocolCommand, file};
}

void DownloadList(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  // With the lists on, the caller first chooses one; the export is removed
  // when this returns or unwinds, however the download ended.
  std::unique_ptr<ListDownload> list;
  if (ctx.settings.formats) {
    list = ChooseListDownload(ctx);
    if (list && list->written() == 0) return TellListEmpty(ctx);
  }
  const Protocol* chosen = nullptr;
  while (chosen == nullptr) {
    if (list) {
      DrawListDownloadScreen(ctx, *list);
    } else {
      DrawDownloadScreen(ctx);
    }
    const std::string answer = ReadLine(ctx);
    PrintLine(ctx, "");
    PrintLine(ctx, "");
    for (const Protocol& protocol : kProtocols) {
      if (answer == protocol.answer) chosen = &protocol;
    }
  }
  PrintLine(ctx, chosen->shown);
  DoorPause(ctx, ctx.transferStartPauseMs);
  RunProtocolDriver(ctx, *chosen, list.get());
  WaitForReturn(ctx);
}

}  // namespace freqhaven
