#include "host/serve_gate.h"

#include <cstdint>

#include "engine/base/failure.h"
#include "host/random_hex.h"

namespace tsy::host {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isOwnHost(const ServeGate& gate, std::string_view host) {
  const std::string port = ":" + std::to_string(gate.port);
  const std::string h = lower(host);
  return h == "127.0.0.1" + port || h == "localhost" + port;
}

// The value of one cookie in a Cookie header ("a=1; b=2"), or empty.
std::string_view cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return {};
}

}  // namespace

bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

GateVerdict checkGate(const ServeGate& gate, const GateRequest& request) {
  // A page on another site reaching 127.0.0.1 through its own name (DNS rebinding) sends its
  // own Host: refuse it before anything else.
  if (!isOwnHost(gate, request.host)) return GateVerdict::ForeignHost;
  const bool byQuery = !request.queryToken.empty() && sameSecret(request.queryToken, gate.token);
  const std::string_view cookie = cookieValue(request.cookie, gateCookieName(gate));
  const bool byCookie = !cookie.empty() && sameSecret(cookie, gate.token);
  if (gate.token.empty() || (!byQuery && !byCookie)) return GateVerdict::NoToken;
  // Browsers send Origin with every POST; without it, or from elsewhere, it is not our page.
  const bool needsOrigin = request.method != "GET" && request.method != "HEAD";
  if (needsOrigin || !request.origin.empty()) {
    if (lower(request.origin) != "http://" + lower(request.host)) return GateVerdict::ForeignOrigin;
  }
  return byQuery ? GateVerdict::PassSetCookie : GateVerdict::Pass;
}

std::string gateCookieName(const ServeGate& gate) { return "tessaly-" + std::to_string(gate.port); }

std::string gateSetCookie(const ServeGate& gate) {
  return gateCookieName(gate) + "=" + gate.token + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string newGateToken() { return randomHex(32); }

}  // namespace tsy::host
