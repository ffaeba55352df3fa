#include "common/codec/rlogin_handshake.h"

#include <iterator>

namespace freqhaven::platform {
namespace {

constexpr char kWindowMagic[] = "\xff\xff" "ss";
constexpr size_t kWindowMagicSize = 4;
constexpr size_t kWindowSizeBytes = 8;  // rows, columns, x and y pixels

// The handshake's fields in the order the client sends them.
constexpr std::string RloginHandshake::*kFields[] = {&RloginHandshake::clientUser, &RloginHandshake::serverUser,
                                                     &RloginHandshake::terminal};

}  // namespace

size_t RloginHandshakeParser::Take(std::string_view bytes) {
  size_t taken = 0;
  while (step_ == Step::kMore && taken < bytes.size()) {
    const char c = bytes[taken++];
    if (!started_) {
      started_ = c == '\0';
      if (!started_) step_ = Step::kBroken;
    } else if (c == '\0') {
      if (++field_ == std::size(kFields)) step_ = Step::kWhole;
    } else if (std::string& field = handshake_.*kFields[field_]; field.size() >= kMostRloginField) {
      step_ = Step::kBroken;
    } else {
      field += c;
    }
  }
  return taken;
}

std::string RloginCallerName(const RloginHandshake& handshake) {
  return handshake.serverUser.empty() ? handshake.clientUser : handshake.serverUser;
}

void RloginWindowFilter::Key(char c, std::string& keys) {
  const bool lineFeed = c == '\n';
  if (!(lineFeed && afterCr_)) keys += lineFeed ? '\r' : c;
  afterCr_ = c == '\r';
}

void RloginWindowFilter::Filter(std::string_view wire, std::string& keys) {
  for (char c : wire) {
    if (skip_ > 0) {
      --skip_;
      continue;
    }
    if (c == kWindowMagic[matched_]) {
      if (++matched_ == kWindowMagicSize) {
        matched_ = 0;
        skip_ = kWindowSizeBytes;
      }
      continue;
    }
    // Not a message after all: what was held is the caller's. FF FF FF
    // keeps the last two as a message's possible start.
    if (matched_ == 2 && c == '\xff') {
      Key('\xff', keys);
      continue;
    }
    for (size_t i = 0; i < matched_; ++i) Key(kWindowMagic[i], keys);
    matched_ = c == '\xff' ? 1 : 0;
    if (matched_ == 0) Key(c, keys);
  }
}

}  // namespace freqhaven::platform
