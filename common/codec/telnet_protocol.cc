#include "common/codec/telnet_protocol.h"

#include <cstring>

namespace freqhaven::platform {
namespace {

using namespace telnet;

// A subnegotiation longer than this is cut: only the window size is read.
constexpr size_t kSubnegotiationLimit = 64;

// The server echoes, suppresses go-ahead and sends binary.
bool AgreeLocal(unsigned char option) {
  return option == kEcho || option == kSuppressGoAhead || option == kBinary;
}

// The client may suppress go-ahead, send binary and report its window.
// It never echoes for us; its terminal type is not asked for.
bool AgreeRemote(unsigned char option) {
  return option == kSuppressGoAhead || option == kBinary || option == kWindowSize;
}

// The state text: fields split by ';', each a letter and its values.
constexpr char kHex[] = "0123456789abcdef";

// Reads a decimal number of at most `max` at `at`, moving past it.
bool Number(std::string_view text, size_t& at, unsigned max, unsigned& value) {
  size_t start = at;
  value = 0;
  while (at < text.size() && at - start < 6 && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + (text[at++] - '0');
  return at > start && value <= max;
}

bool Take(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void Command(std::string& out, unsigned char verb, unsigned char option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

TelnetCodec TelnetCodec::Negotiated() {
  TelnetCodec codec;
  for (unsigned char o : {kEcho, kSuppressGoAhead, kBinary}) codec.local_[o].state = kYes;
  for (unsigned char o : {kSuppressGoAhead, kBinary, kWindowSize}) codec.remote_[o].state = kYes;
  return codec;
}

// "L0=1,1=1,3=1;R0=1,3=1,31=1;P0,0,0,;C00;W80,24": the options each way
// (option=state, a q after it when a request is queued; options off are
// left out), the parser's step, verb, subnegotiation option and bytes (in
// hex), the two CR flags, the window.
std::string TelnetCodec::State() const {
  std::string text;
  auto options = [&](char side, const std::array<Option, 256>& all) {
    text += side;
    bool first = true;
    for (unsigned i = 0; i < all.size(); ++i) {
      if (all[i].state == kNo && !all[i].opposite) continue;
      if (!first) text += ',';
      first = false;
      text += std::to_string(i) + '=' + std::to_string(all[i].state);
      if (all[i].opposite) text += 'q';
    }
    text += ';';
  };
  options('L', local_);
  options('R', remote_);
  text += 'P' + std::to_string(parse_) + ',' + std::to_string(verb_) + ',' + std::to_string(sbOption_) + ',';
  for (unsigned char c : sb_) {
    text += kHex[c >> 4];
    text += kHex[c & 15];
  }
  text += ";C";
  text += afterCr_ ? '1' : '0';
  text += afterDataCr_ ? '1' : '0';
  text += ";W" + std::to_string(windowColumns_) + ',' + std::to_string(windowRows_);
  return text;
}

std::optional<TelnetCodec> TelnetCodec::FromState(std::string_view text) {
  if (text.size() > kStateLimit) return std::nullopt;
  TelnetCodec codec;
  size_t at = 0;
  auto options = [&](char side, std::array<Option, 256>& all) {
    if (!Take(text, at, side)) return false;
    if (Take(text, at, ';')) return true;
    for (;;) {
      unsigned option = 0, state = 0;
      if (!Number(text, at, 255, option) || !Take(text, at, '=') || !Number(text, at, kWantYes, state))
        return false;
      all[option].state = static_cast<OptionState>(state);
      all[option].opposite = Take(text, at, 'q');
      if (Take(text, at, ';')) return true;
      if (!Take(text, at, ',')) return false;
    }
  };
  if (!options('L', codec.local_) || !options('R', codec.remote_)) return std::nullopt;
  unsigned parse = 0, verb = 0, sbOption = 0;
  if (!Take(text, at, 'P') || !Number(text, at, kInSbAfterIac, parse) || !Take(text, at, ',') ||
      !Number(text, at, 255, verb) || !Take(text, at, ',') || !Number(text, at, 255, sbOption) ||
      !Take(text, at, ','))
    return std::nullopt;
  codec.parse_ = static_cast<Parse>(parse);
  codec.verb_ = static_cast<unsigned char>(verb);
  codec.sbOption_ = static_cast<unsigned char>(sbOption);
  while (!Take(text, at, ';')) {
    if (at + 1 >= text.size() || codec.sb_.size() >= kSubnegotiationLimit) return std::nullopt;
    const int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    codec.sb_ += static_cast<char>(high << 4 | low);
    at += 2;
  }
  unsigned columns = 0, rows = 0;
  if (!Take(text, at, 'C') || at + 2 > text.size()) return std::nullopt;
  for (bool* flag : {&codec.afterCr_, &codec.afterDataCr_}) {
    if (text[at] != '0' && text[at] != '1') return std::nullopt;
    *flag = text[at++] == '1';
  }
  if (!Take(text, at, ';') || !Take(text, at, 'W') || !Number(text, at, 65535, columns) || !Take(text, at, ',') ||
      !Number(text, at, 65535, rows) || at != text.size())
    return std::nullopt;
  codec.windowColumns_ = static_cast<int>(columns);
  codec.windowRows_ = static_cast<int>(rows);
  return codec;
}

std::string TelnetCodec::Offer() {
  std::string out;
  Ask(true, kEcho, out);
  Ask(true, kSuppressGoAhead, out);
  Ask(false, kSuppressGoAhead, out);
  Ask(true, kBinary, out);
  Ask(false, kBinary, out);
  Ask(false, kWindowSize, out);
  return out;
}

void TelnetCodec::Ask(bool local, unsigned char option, std::string& out) {
  Option& o = local ? local_[option] : remote_[option];
  switch (o.state) {
    case kNo:
      o.state = kWantYes;
      Command(out, local ? kWill : kDo, option);
      break;
    case kYes:
      break;
    case kWantNo:
      o.opposite = true;
      break;
    case kWantYes:
      o.opposite = false;
      break;
  }
}

// RFC 1143's Q method: an answer goes out only when the state changes, so
// a client that repeats a request (or answers an answer) gets no echo war.
void TelnetCodec::Received(unsigned char verb, unsigned char option, std::string& replies) {
  const bool local = verb == kDo || verb == kDont;
  const bool enable = verb == kWill || verb == kDo;
  Option& o = local ? local_[option] : remote_[option];
  const unsigned char yes = local ? kWill : kDo, no = local ? kWont : kDont;
  if (enable) {
    switch (o.state) {
      case kNo:
        if (local ? AgreeLocal(option) : AgreeRemote(option)) {
          o.state = kYes;
          Command(replies, yes, option);
        } else {
          Command(replies, no, option);
        }
        break;
      case kYes:
        break;
      case kWantNo:
        // Without a queued request this is the client's error; either way
        // nothing is sent.
        o.state = o.opposite ? kYes : kNo;
        o.opposite = false;
        break;
      case kWantYes:
        if (o.opposite) {
          o.state = kWantNo;
          o.opposite = false;
          Command(replies, no, option);
        } else {
          o.state = kYes;
        }
        break;
    }
  } else {
    switch (o.state) {
      case kNo:
        break;
      case kYes:
        o.state = kNo;
        Command(replies, no, option);
        break;
      case kWantNo:
        if (o.opposite) {
          o.state = kWantYes;
          o.opposite = false;
          Command(replies, yes, option);
        } else {
          o.state = kNo;
        }
        break;
      case kWantYes:
        o.state = kNo;
        o.opposite = false;
        break;
    }
  }
}

void TelnetCodec::Subnegotiation() {
  if (sbOption_ == kWindowSize && sb_.size() >= 4) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(sb_[i]); };
    windowColumns_ = at(0) << 8 | at(1);
    windowRows_ = at(2) << 8 | at(3);
  }
  sb_.clear();
}

void TelnetCodec::Decode(std::string_view wire, std::string& data, std::string& replies) {
  auto put = [&](unsigned char c) {
    // Enter is CR LF or CR NUL in telnet; the door counts one CR. The CR
    // goes at once, its partner is dropped when it comes.
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\n' || c == 0) return;
    }
    if (afterDataCr_) {
      afterDataCr_ = false;
      if (c == 0) return;
    }
    data += static_cast<char>(c);
    if (c != '\r') return;
    if (!transfer_) afterCr_ = true;
    else afterDataCr_ = !RemoteEnabled(kBinary);
  };
  auto afterIac = [&](unsigned char c) {
    if (c == kIac) {
      put(c);
      parse_ = kData;
    } else if (c >= kWill && c <= kDont) {
      verb_ = c;
      parse_ = kAfterVerb;
    } else if (c == kSb) {
      parse_ = kAfterSb;
    } else {
      parse_ = kData;  // NOP, GA, AYT, a stray SE ...: nothing for the door
    }
  };
  for (char byte : wire) {
    const unsigned char c = static_cast<unsigned char>(byte);
    switch (parse_) {
      case kData:
        if (c == kIac) parse_ = kAfterIac;
        else put(c);
        break;
      case kAfterIac:
        afterIac(c);
        break;
      case kAfterVerb:
        Received(verb_, c, replies);
        parse_ = kData;
        break;
      case kAfterSb:
        sbOption_ = c;
        sb_.clear();
        parse_ = kInSb;
        break;
      case kInSb:
        if (c == kIac) parse_ = kInSbAfterIac;
        else if (sb_.size() < kSubnegotiationLimit) sb_ += static_cast<char>(c);
        break;
      case kInSbAfterIac:
        if (c == kSe) {
          Subnegotiation();
          parse_ = kData;
        } else if (c == kIac) {
          if (sb_.size() < kSubnegotiationLimit) sb_ += static_cast<char>(c);
          parse_ = kInSb;
        } else {
          // A command inside a subnegotiation: the client never closed it.
          // End it here and take the command, so the input is not lost.
          sb_.clear();
          afterIac(c);
        }
        break;
    }
  }
}

void TelnetCodec::Encode(std::string_view data, std::string& wire) const {
  const bool binary = LocalEnabled(kBinary);
  wire.reserve(wire.size() + data.size() + data.size() / 64);
  // Runs of plain bytes are copied whole: a transfer is mostly such runs,
  // and a byte at a time cost a fast line a good part of its speed.
  size_t from = 0;
  while (from < data.size()) {
    size_t at = from;
    if (binary) {
      const void* iac = std::memchr(data.data() + from, kIac, data.size() - from);
      at = iac ? static_cast<size_t>(static_cast<const char*>(iac) - data.data()) : data.size();
    } else {
      while (at < data.size() && static_cast<unsigned char>(data[at]) != kIac && data[at] != '\r') ++at;
    }
    wire.append(data, from, at - from);
    if (at == data.size()) break;
    wire += data[at];
    if (static_cast<unsigned char>(data[at]) == kIac) wire += data[at];
    else if (at + 1 == data.size() || data[at + 1] != '\n') wire += '\0';  // a CR outside binary
    from = at + 1;
  }
}

}  // namespace freqhaven::platform
