/*
 * Turns the text that names a caller's line into a LineForm, and writes the telnet form back as
 * text. ParseLineForm tries the fixed word and then one prefix after another, and fills the form
 * only once the number, or the host and port, behind a prefix has passed its check. A text that
 * fails falls through to the end with kind still at its default, so no error is reported here.
 */
#include "common/codec/line_form.h"

#include <cstdlib>

namespace freqhaven::platform {
namespace {

// A whole decimal number in [min, max].
bool ParseNumber(const std::string& s, long min, long max, long& value) {
  // Digits alone keep out the sign and leading blanks strtol would accept, so "fd:+5" is refused;
  // six of them at most cannot overflow a long.
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtol(s.c_str(), nullptr, 10);
  return value >= min && value <= max;
}

bool StartsWith(const std::string& s, const char* prefix, std::string& rest) {
  const std::string p(prefix);
  if (s.compare(0, p.size(), p) != 0) return false;
  rest = s.substr(p.size());
  return true;
}

}  // namespace

LineForm ParseLineForm(const std::string& where) {
  LineForm form;
  std::string rest;
  long n;
  if (where == "stdio") {
    form.kind = LineForm::Kind::kStdio;
    return form;
  }
  if (StartsWith(where, "fd:", rest) && ParseNumber(rest, 0, 65535, n)) {
    form.kind = LineForm::Kind::kFd;
    form.fd = static_cast<int>(n);
    return form;
  }
  if (StartsWith(where, "telnet:fd:", rest) && ParseNumber(rest, 0, 65535, n)) {
    form.kind = LineForm::Kind::kTelnetFd;
    form.fd = static_cast<int>(n);
    return form;
  }
  if (StartsWith(where, "rlogin:fd:", rest) && ParseNumber(rest, 0, 65535, n)) {
    form.kind = LineForm::Kind::kRloginFd;
    form.fd = static_cast<int>(n);
    return form;
  }
  if (StartsWith(where, "tcp:", rest)) {
    // The last colon splits, since an IPv6 host has colons of its own: "[::1]:2300" gives "[::1]"
    // and "2300". A colon at 0 means an empty host and is refused.
    const size_t colon = rest.rfind(':');
    if (colon != std::string::npos && colon > 0 && ParseNumber(rest.substr(colon + 1), 1, 65535, n)) {
      std::string host = rest.substr(0, colon);
      if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      form.kind = LineForm::Kind::kTcp;
      form.host = host;
      form.port = rest.substr(colon + 1);
      return form;
    }
  }
  form.path = where;
  return form;
}

std::string TelnetSocketForm(int fd) { return "telnet:fd:" + std::to_string(fd); }

}  // namespace freqhaven::platform
