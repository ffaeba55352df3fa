#include "dsz/plan.h"

namespace dsz {
namespace {

constexpr bool kZ = true;

struct Row {
  LineKind line;
  bool zmodem;
  // `verbose` here is "when the sysop sees progress", and reports are read
  // whenever they are shown.
  Plan plan;
};

// One row per case.
constexpr Row kRows[] = {
    //                              meeting           mover          -vv    reports stream relayND 1cpu   fg
    {LineKind::kRawSocket, !kZ, {Meeting::kBeside, Mover::kNone, false, true, false, false, false, true}},
    {LineKind::kRawSocket, kZ, {Meeting::kBeside, Mover::kNone, false, true, true, false, false, true}},
    {LineKind::kTerminal, !kZ, {Meeting::kBeside, Mover::kNone, false, true, false, false, false, true}},
    {LineKind::kTerminal, kZ, {Meeting::kFed, Mover::kFeed, false, true, false, false, false, false}},
    {LineKind::kTelnetSocket, !kZ, {Meeting::kRelay, Mover::kRelay, true, false, false, true, true, false}},
    {LineKind::kTelnetSocket, kZ, {Meeting::kRelay, Mover::kRelay, true, false, true, false, false, false}},
    {LineKind::kOther, !kZ, {Meeting::kRelay, Mover::kRelay, true, false, false, true, true, false}},
    {LineKind::kOther, kZ, {Meeting::kRelay, Mover::kRelay, true, false, false, true, false, false}},
};

}  // namespace

Plan MakePlan(LineKind line, Protocol protocol, bool progressShown) {
  const bool zmodem = protocol == Protocol::kZmodem;
  for (const Row& row : kRows) {
    if (row.line != line || row.zmodem != zmodem) continue;
    Plan plan = row.plan;
    plan.verbose = plan.verbose && progressShown;
    plan.readReports = plan.readReports || progressShown;
    return plan;
  }
  return kRows[6].plan;  // every case has its row
}

}  // namespace dsz
