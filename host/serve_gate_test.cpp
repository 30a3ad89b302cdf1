/*
 * Exercises the gate through plain function calls, with no server or socket: a table runs requests
 * through checkGate against one fixed gate, and two more tests cover the cookie text, new tokens
 * and sameSecret. The gate, the token and the cookie constants repeat the same port and digits and
 * must change together, because the passing rows depend on checkGate finding that cookie name and
 * value.
 */
#include "host/serve_gate.h"

#include <gtest/gtest.h>

#include <set>

namespace tsy::host {
namespace {

const ServeGate kGate{"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 4711};
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kCookie = "tessaly-4711=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(ServeGate, TableOfRequests) {
  using V = GateVerdict;
  // Rows for a late check satisfy the earlier ones, so only the named defect decides. The
  // ForeignOrigin rows carry a valid cookie, as they would otherwise stop at NoToken; the
  // ForeignHost rows carry both cookie and token, which shows that neither outweighs a wrong Host.
  const struct {
    const char* what;
    GateRequest request;
    GateVerdict verdict;
  } cases[] = {
      {"first load with the token", {"GET", "127.0.0.1:4711", "", "", kToken}, V::PassSetCookie},
      {"localhost is the same host", {"GET", "LOCALHOST:4711", "", "", kToken}, V::PassSetCookie},
      {"asset with the cookie", {"GET", "127.0.0.1:4711", "", kCookie, ""}, V::Pass},
      {"cookie among others", {"GET", "127.0.0.1:4711", "", "a=1;  tessaly-4711=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef; z=9", ""}, V::Pass},
      {"POST from the page", {"POST", "127.0.0.1:4711", "http://127.0.0.1:4711", kCookie, ""}, V::Pass},
      {"POST via localhost", {"POST", "localhost:4711", "http://localhost:4711", kCookie, ""}, V::Pass},
      {"no token at all", {"GET", "127.0.0.1:4711", "", "", ""}, V::NoToken},
      {"wrong token", {"GET", "127.0.0.1:4711", "", "", "0123"}, V::NoToken},
      {"token one digit off", {"GET", "127.0.0.1:4711", "", "", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdee"}, V::NoToken},
      {"cookie of another port", {"GET", "127.0.0.1:4711", "", "tessaly-4712=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", ""}, V::NoToken},
      {"cookie name as prefix", {"GET", "127.0.0.1:4711", "", "xtessaly-4711=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", ""}, V::NoToken},
      {"empty cookie value", {"GET", "127.0.0.1:4711", "", "tessaly-4711=", ""}, V::NoToken},
      {"rebinding name", {"GET", "evil.example:4711", "", kCookie, kToken}, V::ForeignHost},
      {"other port", {"GET", "127.0.0.1:80", "", kCookie, kToken}, V::ForeignHost},
      {"no port", {"GET", "127.0.0.1", "", kCookie, kToken}, V::ForeignHost},
      {"no Host", {"GET", "", "", kCookie, kToken}, V::ForeignHost},
      {"other loopback address", {"GET", "127.0.0.2:4711", "", kCookie, kToken}, V::ForeignHost},
      {"POST without Origin", {"POST", "127.0.0.1:4711", "", kCookie, ""}, V::ForeignOrigin},
      {"POST from another site", {"POST", "127.0.0.1:4711", "http://evil.example", kCookie, ""}, V::ForeignOrigin},
      {"POST with null Origin", {"POST", "127.0.0.1:4711", "null", kCookie, ""}, V::ForeignOrigin},
      {"POST from another port", {"POST", "127.0.0.1:4711", "http://127.0.0.1:4712", kCookie, ""}, V::ForeignOrigin},
      {"POST with https", {"POST", "127.0.0.1:4711", "https://127.0.0.1:4711", kCookie, ""}, V::ForeignOrigin},
      {"POST Origin of the other name", {"POST", "127.0.0.1:4711", "http://localhost:4711", kCookie, ""}, V::ForeignOrigin},
      {"GET with a foreign Origin", {"GET", "127.0.0.1:4711", "http://evil.example", kCookie, ""}, V::ForeignOrigin},
      {"PUT needs an Origin", {"PUT", "127.0.0.1:4711", "", kCookie, ""}, V::ForeignOrigin},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(checkGate(kGate, c.request), c.verdict) << c.what;
  EXPECT_EQ(checkGate(ServeGate{"", 4711}, {"GET", "127.0.0.1:4711", "", "tessaly-4711=", ""}), V::NoToken);
}

TEST(ServeGate, CookieIsScopedAndHidden) {
  // kCookie is already the name=value pair, so this pins the attributes exactly and shows that the
  // name contains the port.
  EXPECT_EQ(gateSetCookie(kGate), std::string(kCookie) + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST(ServeGate, TokensAreFreshHexOf256Bits) {
  std::set<std::string> seen;
  // A repeated token would collapse in the set and leave fewer than eight entries.
  for (int i = 0; i < 8; ++i) {
    const std::string t = newGateToken();
    EXPECT_EQ(t.size(), 64u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_TRUE(sameSecret("abc", "abc"));
  EXPECT_FALSE(sameSecret("abc", "abd"));
  // A matching beginning is not enough: sameSecret compares the sizes before it looks at a
  // character.
  EXPECT_FALSE(sameSecret("abc", "abcd"));
}

}  // namespace
}  // namespace tsy::host
