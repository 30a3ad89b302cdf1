// Starts `tessaly serve` on a free port and talks HTTP to it over a plain socket, so every
// header (Host, Origin, Cookie) is exactly what the test says.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/envelope.h"

// POSIX leaves this declaration to the program; posix_spawn gets it so that the server inherits
// the test's environment.
extern char** environ;

namespace tsy::host {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// One parsed response. The status stays 0 when the connection failed or no complete header block
// came back, so a check for a real status code then fails.
struct Http {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;

  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// The zeroed sin_port asks the kernel to choose a port; getsockname writes its choice back into
// the same structure, in network byte order.
unsigned freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// Carries one request per connection. Reading ends when the server closes, not at Content-Length,
// so each head must ask for "Connection: close" or recv would go on waiting. The body is returned
// as received, with no transfer decoding.
Http talk(unsigned port, const std::string& head, const std::string& body = {}) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return {};
  }
  const std::string out = head + body;
  for (std::size_t sent = 0; sent < out.size();) {
    // The server may refuse and close while data is still being sent. MSG_NOSIGNAL turns that into
    // an error instead of a SIGPIPE that would end the test process, and the loop then goes on to
    // read whatever answer arrived.
    const ssize_t n = send(s, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string in;
  char buffer[1 << 16];
  for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) in.append(buffer, static_cast<std::size_t>(n));
  close(s);

  Http http;
  const std::size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) return http;
  std::istringstream lines(in.substr(0, end));
  std::string line;
  std::getline(lines, line);
  // "HTTP/1.1 " is nine characters long, so in "HTTP/1.1 403 Forbidden" the code is at positions 9
  // to 11.
  http.status = std::stoi(line.substr(9, 3));
  while (std::getline(lines, line)) {
    // getline splits at the line feed and leaves the carriage return of each CRLF behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Skips the colon and the space after it. A header that occurs twice keeps its last value.
    http.headers[name] = line.substr(colon + 2);
  }
  http.body = in.substr(end + 4);
  return http;
}

// One running server for the whole suite.
class ServeTest : public ::testing::Test {
 protected:
  // Static because GoogleTest builds a new fixture object for each test. A pid of 0 means there is
  // no child to stop.
  static inline pid_t pid = 0;
  static inline int outFd = -1;
  static inline unsigned port = 0;
  static inline std::string firstLine, token, cookie;

  // Starts the server with its standard output on a pipe and waits for the address line. The
  // server prints that line only once it is listening, so the tests can connect without retrying.
  // With an explicit --port it does not fall back to another port, hence the check that the
  // printed port is the requested one.
  static void SetUpTestSuite() {
    port = freePort();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string portText = std::to_string(port);
    char* argv[] = {const_cast<char*>(TSY_TESSALY), const_cast<char*>("serve"), const_cast<char*>("--port"),
                    const_cast<char*>(portText.c_str()), nullptr};
    // posix_spawn returns the error number itself instead of setting errno, so 0 is the only
    // success.
    ASSERT_EQ(posix_spawn(&pid, TSY_TESSALY, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its copy of the write end; otherwise reads from the pipe would never
    // reach end of file after the server exits.
    close(pipeFds[1]);
    outFd = pipeFds[0];
    char c;
    // Reads single bytes so that nothing after the newline is swallowed; the last test checks what
    // follows it. If the server exits early, the loop ends and the incomplete line fails the match
    // below.
    while (read(outFd, &c, 1) == 1) {
      firstLine += c;
      if (c == '\n') break;
    }
    std::smatch m;
    const std::regex address("http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{64})\n");
    ASSERT_TRUE(std::regex_match(firstLine, m, address)) << firstLine;
    ASSERT_EQ(std::stoul(m[1]), port);
    token = m[2];
    cookie = "tessaly-" + std::to_string(port) + "=" + token;
  }

  // The pid check matters: kill with pid 0 would signal the test's own process group. waitpid then
  // reaps the child.
  static void TearDownTestSuite() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

  static std::string host() { return "127.0.0.1:" + std::to_string(port); }
  static std::string origin() { return "http://" + host(); }

  // Extra headers must each end in CRLF, since the final CRLF added here closes the header block.
  static Http get(const std::string& target, const std::string& extra = {}) {
    return talk(port, "GET " + target + " HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n" + extra + "\r\n");
  }
  static Http post(const std::string& target, const std::string& body, const std::string& extra) {
    return talk(port,
                    "POST " + target + " HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n" + extra + "\r\n",
                    body);
  }
  static std::string trusted() { return "Cookie: " + cookie + "\r\nOrigin: " + origin() + "\r\n"; }
  static std::string openSession(const std::string& lang) {
    const Http h = post("/engine/session", json{{"lang", lang}}.dump(), trusted());
    EXPECT_EQ(h.status, 200) << h.body;
    return json::parse(h.body, nullptr, false).value("session", "");
  }
  // Linux lists each thread of a process under /proc/<pid>/task, with its name in comm. Names are
  // cut to 15 characters there; "tsy-engine-en" has 13 and fits. Threads with equal names count
  // once in the set.
  static std::set<std::string> threadNames() {
    std::set<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      names.insert(name);
    }
    return names;
  }
};

TEST_F(ServeTest, ServesThePageOnlyWithTheToken) {
  const Http refused = get("/");
  EXPECT_EQ(refused.status, 403);
  // The cookie's value is the token itself, so a refusal must not hand it out.
  EXPECT_EQ(refused.headers.count("set-cookie"), 0u);
  // Without its first digit the token has 63 characters and fails on length.
  EXPECT_EQ(get("/?token=" + token.substr(1)).status, 403);

  const Http page = get("/?token=" + token);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("content-security-policy"),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; worker-src 'self' blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'");
  EXPECT_EQ(page.header("set-cookie"), cookie + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_NE(page.body.find("<html"), std::string::npos);

  EXPECT_EQ(get("/host/info", "Cookie: " + cookie + "\r\n").body, R"({"mode":"browser","version":"0.1.0"})");
  // The right token under another port's cookie name is not found, so the request counts as having
  // none.
  EXPECT_EQ(get("/host/info", "Cookie: tessaly-1=" + token + "\r\n").status, 403);
}

TEST_F(ServeTest, RefusesForeignHostsAndOrigins) {
  // Both ways of refusing are covered: requests with no body or a Content-Length of 0 get an
  // ordinary response, while the one announcing 2 bytes is answered on the connection taken over
  // from libsoup.
  const struct {
    const char* what;
    std::string head;
  } cases[] = {
      {"rebound name", "GET /?token=" + token + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n"},
      {"other port", "GET /?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1:1\r\nConnection: close\r\n\r\n"},
      {"POST without Origin", "POST /engine/session HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + cookie +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"POST from another site", "POST /engine/session HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + cookie +
                                     "\r\nOrigin: http://evil.example\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"POST without token", "POST /engine/session HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + origin() +
                                 "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(talk(port, c.head).status, 403) << c.what;
  // Refused from the headers alone: a huge body is never read.
  const Http big = talk(port, "POST /engine/request?session=x HTTP/1.1\r\nHost: " + host() + "\r\n" + trusted() +
                                      "Content-Length: 600000000\r\nConnection: close\r\n\r\n");
  // The trusted headers pass the gate, so the size limit decides. None of the announced bytes are
  // sent, so an answer shows that the server did not wait for them.
  EXPECT_EQ(big.status, 413);
  const Http stranger = talk(port, "POST /engine/session HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + origin() +
                                       "\r\nContent-Length: 600000000\r\nConnection: close\r\n\r\n");
  // Same size but no cookie: the gate is asked before the length, so this is 403 and not 413.
  EXPECT_EQ(stranger.status, 403);
  const Http chunked = talk(port, "POST /engine/session HTTP/1.1\r\nHost: " + host() + "\r\n" + trusted() +
                                      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
  // A chunked body announces no length to compare with the limit, so it is refused before any
  // chunk arrives.
  EXPECT_EQ(chunked.status, 411);
  EXPECT_EQ(get("/?token=" + token).status, 200);  // and the server still answers
}

TEST_F(ServeTest, RendersFoundationThroughASession) {
  const std::string session = openSession("zh");
  ASSERT_EQ(session.size(), 32u);
  const json spec = {{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}};
  // The request travels as one block of bytes: the JSON part plus a list of buffers, empty here.
  const Bytes body = joinChunks(encodeEnvelope({{"id", 1}, {"kind", "render"}, {"spec", spec}, {"scale", 1}}, {}));
  const Http answer = post("/engine/request?session=" + session, std::string(body.begin(), body.end()),
                           trusted() + "Content-Type: application/octet-stream\r\n");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.header("content-type"), "application/octet-stream");
  const Envelope e = decodeEnvelope(Bytes(answer.body.begin(), answer.body.end()));
  ASSERT_TRUE(e.json.value("ok", false)) << e.json.dump();
  const json& r = e.json["result"];
  ASSERT_EQ(e.buffers.size(), 1u);
  EXPECT_GT(r["width"].get<int>(), 100);
  // "$buffer" is an index into the envelope's buffers. The pixels take 4 bytes each, so an image
  // of 200 by 100 would need 80000 bytes.
  EXPECT_EQ(e.buffers[r["rgba"]["$buffer"].get<std::size_t>()].size(),
            r["width"].get<std::size_t>() * r["height"].get<std::size_t>() * 4);

  // The same valid body and headers with an id that no session was given, so only the lookup of
  // the session can fail.
  const Http unknown = post("/engine/request?session=" + std::string(32, '0'), std::string(body.begin(), body.end()), trusted());
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"error":"计算线程出错"})");
}

TEST_F(ServeTest, EachSessionGetsItsOwnEngineThread) {
  openSession("en");
  openSession("zh");
  // A thread names itself once it runs: give the second one a moment to start.
  std::set<std::string> names = threadNames();
  // Polls for at most 200 times 25 ms, about 5 seconds, and stops as soon as both names are
  // present. The two languages give the threads different names, which makes them distinguishable
  // in the set.
  for (int i = 0; i < 200 && !(names.count("tsy-engine-en") && names.count("tsy-engine-zh")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    names = threadNames();
  }
  EXPECT_TRUE(names.count("tsy-engine-en")) << names.size();
  EXPECT_TRUE(names.count("tsy-engine-zh"));
}

TEST_F(ServeTest, HasNoHostFilePathsAndListensOnLoopbackOnly) {
  // Sent with trusted headers so that the 404 comes from the path and not from the gate, which
  // would answer 403.
  for (const char* path : {"/host/save", "/host/save-folder", "/host/open"}) {
    EXPECT_EQ(post(path, "{}", trusted()).status, 404) << path;
  }
  // The listening socket is bound to 127.0.0.1 (0100007F) and has no IPv6 twin.
  char portHex[8];
  // The kernel prints ports as four upper-case hex digits, so 47310 would appear as B8CE.
  std::snprintf(portHex, sizeof portHex, "%04X", port);
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  bool loopback = false, elsewhere = false;
  while (std::getline(tcp, line)) {
    // State 0A is LISTEN. A listening row has remote port 0000, so the port found in it can only
    // be the local one.
    if (line.find(std::string(":") + portHex + " ") == std::string::npos || line.find(" 0A ") == std::string::npos) continue;
    (line.find("0100007F:" + std::string(portHex)) != std::string::npos ? loopback : elsewhere) = true;
  }
  // Guards the next check: without a row that matched, "nothing elsewhere" would also hold if the
  // search had found nothing at all.
  EXPECT_TRUE(loopback);
  EXPECT_FALSE(elsewhere);
  std::ifstream tcp6("/proc/net/tcp6");
  while (std::getline(tcp6, line)) {
    // Matches the port followed by an all-zero remote address and the LISTEN state, so a listener
    // on any IPv6 address would be caught.
    EXPECT_EQ(line.find(std::string(":") + portHex + " 00000000000000000000000000000000:0000 0A"), std::string::npos);
  }
}

TEST_F(ServeTest, PrintsOneLineAndStopsCleanlyOnTerm) {
  // Ends the server: declared last, and CTest runs each test in a process of its own.
  ASSERT_GT(pid, 0);
  // The server turns SIGTERM into leaving its main loop, then closes its sessions. Its exit closes
  // the pipe, which ends the read loop below.
  kill(pid, SIGTERM);
  std::string rest;
  char c;
  while (read(outFd, &c, 1) == 1) rest += c;
  EXPECT_EQ(rest, "");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The child is already reaped; clearing the pid keeps the teardown from signalling a number the
  // system may have reused.
  pid = 0;
  // Death by the signal itself would fail here: only a normal return with code 0 counts.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tsy::host
