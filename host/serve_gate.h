// The door of `tessaly serve`: a per-launch secret token (or the cookie it sets), a Host header
// naming the loopback address and port, and for a POST the page's own Origin.
#pragma once

#include <string>
#include <string_view>

namespace tsy::host {

// What one launch of the server admits.
struct ServeGate {
  std::string token;
  unsigned port = 0;
};

// The parts of a request the gate reads; an absent header is empty.
struct GateRequest {
  std::string_view method;
  std::string_view host;        // Host header
  std::string_view origin;      // Origin header
  std::string_view cookie;      // Cookie header
  std::string_view queryToken;  // the "token" query parameter
};

// The gate's answer; every refusal becomes HTTP 403.
enum class GateVerdict { Pass, PassSetCookie, ForeignHost, NoToken, ForeignOrigin };

GateVerdict checkGate(const ServeGate& gate, const GateRequest& request);

// The cookie's name carries the port: browsers share cookies between ports of one host.
std::string gateCookieName(const ServeGate& gate);
// The Set-Cookie value for a request that brought the token.
std::string gateSetCookie(const ServeGate& gate);

// 32 random bytes from the kernel as 64 lower-case hex digits.
std::string newGateToken();

// Equality that takes the same time wherever the first difference lies.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace tsy::host
