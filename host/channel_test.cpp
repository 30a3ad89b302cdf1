/*
 * Drives a Channel through handle(), as a transport would, and checks the answers. The fixture
 * holds a private main context, a fake for the desktop's file services and the channel; a test
 * calls make() first, then call(), which runs the context until the sink has fired. Engine tests
 * open a session, post an envelope of JSON and buffers under its id, and decode what comes back.
 * One test swaps in its own engine handler to make a thread fail at a chosen moment.
 */
#include "host/channel.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace tsy::host {

std::span<const PackedAsset> fixtureAssets();

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// What the fake desktop services were asked to do.
struct FakeFiles : HostCommands {
  // Calls in order of arrival; it stays empty when the channel refuses a request by itself.
  std::vector<std::string> calls;
  // This and the two fields below hold what the latest call that takes them received: open()
  // leaves files alone, and saveFolder() leaves filters alone.
  std::vector<OutputBytes> files;
  std::vector<FileFilter> filters;
  std::string title;

  // Like the other fakes, it answers from inside the call, so the sink fires before handle()
  // returns.
  void save(OutputBytes file, std::vector<FileFilter> f, AnswerSink done) override {
    calls.push_back("save");
    files = {std::move(file)};
    filters = std::move(f);
    done(ChannelAnswer::json(200, {{"saved", false}}));
  }
  void saveFolder(std::string t, std::vector<OutputBytes> f, AnswerSink done) override {
    calls.push_back("save-folder");
    title = std::move(t);
    files = std::move(f);
    done(ChannelAnswer::json(200, {{"saved", false}}));
  }
  void open(std::string t, std::vector<FileFilter> f, AnswerSink done) override {
    calls.push_back("open");
    title = std::move(t);
    filters = std::move(f);
    done(ChannelAnswer::json(200, {{"cancelled", true}}));
  }
  void launchFile(AnswerSink done) override {
    calls.push_back("launch-file");
    done(ChannelAnswer::json(200, {{"none", true}}));
  }
};

// A channel on its own main context; call() answers a request, running the loop until it does.
struct ChannelFixture : ::testing::Test {
  GMainContext* context = g_main_context_new();
  FakeFiles files;
  std::unique_ptr<Channel> channel;

  // The browser host gets nullptr for its commands, which turns the host paths into 404s. A second
  // call replaces the channel, so sessions and language start afresh.
  void make(HostMode mode, SessionTable::FactoryFor factoryFor = dispatcherFactory) {
    channel = std::make_unique<Channel>(mode, context, mode == HostMode::Desktop ? &files : nullptr, 4,
                                        fixtureAssets(), std::move(factoryFor));
  }
  // The channel goes first, then the loop runs whatever is still queued without blocking, and only
  // then is the context reference dropped.
  ~ChannelFixture() override {
    channel.reset();
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
  }

  // The answer may come inside handle(), which skips the loop, or later from an engine thread. A
  // blocking iteration sleeps until work is queued, so a sink that is never called hangs the test
  // here rather than failing it.
  ChannelAnswer call(std::string method, std::string path, Bytes body = {}, std::string query = {}) {
    std::optional<ChannelAnswer> answer;
    channel->handle({std::move(method), std::move(path), std::move(query), std::move(body)},
                    [&](ChannelAnswer a) { answer = std::move(a); });
    while (!answer) g_main_context_iteration(context, TRUE);
    return std::move(*answer);
  }
  // Joins the chunks first, since a body may come in several pieces. Fits JSON answers; engine
  // answers are envelopes and need decodeEnvelope().
  static json jsonOf(const ChannelAnswer& a) {
    const Bytes bytes = joinChunks(a.body);
    return json::parse(bytes.begin(), bytes.end());
  }
  static Bytes text(const std::string& s) { return {s.begin(), s.end()}; }
  static Bytes envelope(json head, std::vector<Bytes> buffers = {}) {
    return joinChunks(encodeEnvelope(std::move(head), std::move(buffers)));
  }
  std::string openSession(const std::string& lang) {
    const ChannelAnswer a = call("POST", "/engine/session", text(json{{"lang", lang}}.dump()));
    EXPECT_EQ(a.status, 200);
    return jsonOf(a)["session"];
  }
};

// The rows also pin the order of checks: GET /host/save stops at the method with 405, while POST
// /host/delete passes it and gets 404. Unknown assets answer in plain text, wrong methods in JSON.
TEST_F(ChannelFixture, RoutesPathsAndMethods) {
  make(HostMode::Desktop);
  const struct {
    const char* method;
    const char* path;
    int status;
    const char* type;
  } cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/assets/app.js", 200, "text/javascript; charset=utf-8"},
      {"HEAD", "/index.html", 200, "text/html; charset=utf-8"},
      {"GET", "/host/info", 200, "application/json"},
      {"GET", "/nope.js", 404, "text/plain; charset=utf-8"},
      {"GET", "/assets/../index.html", 404, "text/plain; charset=utf-8"},
      {"POST", "/", 405, "application/json"},
      {"PUT", "/assets/app.js", 405, "application/json"},
      {"GET", "/engine/session", 405, "application/json"},
      {"GET", "/engine/request", 405, "application/json"},
      {"POST", "/host/info", 405, "application/json"},
      {"GET", "/host/save", 405, "application/json"},
      {"POST", "/host/delete", 404, "application/json"},
  };
  for (const auto& c : cases) {
    const ChannelAnswer a = call(c.method, c.path);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(a.contentType, c.type) << c.method << " " << c.path;
  }
  // Comparing the whole record also requires uiLang to be absent, so this holds only while
  // TSY_UI_LANG is unset.
  EXPECT_EQ(jsonOf(call("GET", "/host/info")), (json{{"mode", "desktop"}, {"version", "0.1.0"}}));
}

TEST_F(ChannelFixture, OnlyTheDesktopPageLearnsTheEnvironmentLanguage) {
  // The channel reads the variable on each request for the info, not when it is built.
  setenv("TSY_UI_LANG", "en", 1);
  make(HostMode::Desktop);
  EXPECT_EQ(jsonOf(call("GET", "/host/info")).value("uiLang", ""), "en");
  make(HostMode::Browser);
  EXPECT_FALSE(jsonOf(call("GET", "/host/info")).contains("uiLang"));
  // The environment is shared by later tests in the process. The checks above are EXPECTs, so a
  // failed one still reaches this line.
  unsetenv("TSY_UI_LANG");
}

TEST_F(ChannelFixture, ServeModeHasNoHostPaths) {
  make(HostMode::Browser);
  EXPECT_EQ(jsonOf(call("GET", "/host/info"))["mode"], "browser");
  // The envelope itself is well formed, so the 404 comes from the absent commands and not from the
  // body.
  for (const char* path : {"/host/save", "/host/save-folder", "/host/open", "/host/launch-file"}) {
    EXPECT_EQ(call("POST", path, envelope({{"name", "a.png"}}, {{1}})).status, 404) << path;
  }
  EXPECT_TRUE(files.calls.empty());
}

TEST_F(ChannelFixture, RendersThroughASessionWithTheRgbaWhole) {
  make(HostMode::Browser);
  const std::string session = openSession("en");
  EXPECT_EQ(channel->language(), "en");
  const json spec = {{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}};
  const ChannelAnswer a =
      call("POST", "/engine/request", envelope({{"id", 7}, {"kind", "render"}, {"spec", spec}, {"scale", 0.5}}),
           "session=" + session);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.contentType, "application/octet-stream");
  const Envelope e = decodeEnvelope(joinChunks(a.body));
  // Stops at a failed render, whose answer has no result to read below, and prints the error it
  // carries.
  ASSERT_TRUE(e.json["ok"].get<bool>()) << e.json.dump();
  EXPECT_EQ(e.json["id"], 7);
  EXPECT_EQ(e.json["kind"], "render");
  const json& r = e.json["result"];
  ASSERT_EQ(e.buffers.size(), 1u);
  // The JSON holds a placeholder where the pixels belong; buffer 0 has them at 4 bytes a pixel, so
  // 10 by 5 pixels would take 200 bytes.
  EXPECT_EQ(r["rgba"], (json{{"$buffer", 0}}));
  EXPECT_EQ(e.buffers[0].size(), r["width"].get<std::size_t>() * r["height"].get<std::size_t>() * 4);

  const ChannelAnswer failed = call("POST", "/engine/request",
                                    envelope({{"id", 8}, {"kind", "render"}, {"spec", {{"moduleId", "nope"}}}}),
                                    "session=" + session);
  // A render the engine refuses is still a 200, with ok false in the envelope; 404 is for a
  // missing session or a dead engine.
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(decodeEnvelope(joinChunks(failed.body)).json,
            (json{{"id", 8}, {"ok", false}, {"error", "没有这个模块：nope"}}));
}

TEST_F(ChannelFixture, RefusesUnknownSessionsAndMalformedBodies) {
  make(HostMode::Browser);
  // The session is looked up before the body is decoded, so an unknown one gives 404 whatever the
  // body holds.
  const ChannelAnswer unknown =
      call("POST", "/engine/request", envelope({{"id", 1}, {"kind", "render"}}), "session=0123");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(jsonOf(unknown), (json{{"error", "计算线程出错"}}));
  const std::string session = openSession("zh");
  // "{}" is valid JSON but no envelope, so it fails in decoding, after the session was found.
  EXPECT_EQ(call("POST", "/engine/request", text("{}"), "session=" + session).status, 400);
  EXPECT_EQ(call("POST", "/engine/session", text("[1")).status, 400);
  // The session is found as the second parameter. The 200 says only that an engine answered: the
  // request has no spec, and ok is not looked at.
  EXPECT_EQ(call("POST", "/engine/request", envelope({{"id", 1}, {"kind", "render"}}), "x=1&session=" + session).status,
            200);
}

TEST_F(ChannelFixture, ADeadEngineFailsItsRequestsAndTheNextSessionStartsANewOne) {
  // Holds the engine inside request 1 until request 2 is posted too, so that both are outstanding
  // when the exception escapes.
  std::promise<void> go;
  std::shared_future<void> release = go.get_future().share();
  // Counts the handlers made; atomic because the count may rise on an engine thread.
  std::atomic<int> built{0};
  make(HostMode::Browser, [&](const std::string&) -> EngineThread::HandlerFactory {
    return [&]() -> EngineThread::Handler {
      ++built;
      return [&](const EngineRequest& r) -> EngineResponse {
        if (r.kind == "die") {
          release.wait();
          // Leaves the handler as an exception, unlike a refused request, which returns a response
          // with ok false.
          throw std::runtime_error("escaped");
        }
        return {r.id, true, r.kind, json::object(), {}, ""};
      };
    };
  });
  const std::string session = openSession("zh");
  std::vector<std::optional<ChannelAnswer>> answers(2);
  // handle() is used directly because call() would wait for an answer that cannot come before go
  // is set.
  channel->handle({"POST", "/engine/request", "session=" + session, envelope({{"id", 1}, {"kind", "die"}})},
                  [&](ChannelAnswer a) { answers[0] = std::move(a); });
  channel->handle({"POST", "/engine/request", "session=" + session, envelope({{"id", 2}, {"kind", "render"}})},
                  [&](ChannelAnswer a) { answers[1] = std::move(a); });
  go.set_value();
  while (!answers[0] || !answers[1]) g_main_context_iteration(context, TRUE);
  for (const auto& a : answers) {
    EXPECT_EQ(a->status, 404);
    EXPECT_EQ(jsonOf(*a), (json{{"error", "计算线程出错"}}));
  }
  // The dead session is not revived: its id keeps answering 404, and a new session is needed.
  EXPECT_EQ(call("POST", "/engine/request", envelope({{"id", 3}, {"kind", "render"}}), "session=" + session).status,
            404);
  const std::string next = openSession("zh");
  const ChannelAnswer ok = call("POST", "/engine/request", envelope({{"id", 4}, {"kind", "render"}}), "session=" + next);
  EXPECT_EQ(ok.status, 200);
  EXPECT_TRUE(decodeEnvelope(joinChunks(ok.body)).json["ok"].get<bool>());
  // One handler for the first session and one for the next; request 3 built none.
  EXPECT_EQ(built, 2);
}

TEST_F(ChannelFixture, HostCommandsGetCheckedNamesOnly) {
  make(HostMode::Desktop);
  // Each row breaks one rule. In the first folder row "a.png" is valid and "sub/b.png" is not, and
  // the whole set must be refused.
  const struct {
    const char* path;
    Bytes body;
    int status;
  } refused[] = {
      {"/host/save", envelope({{"name", "../x.png"}}, {{1}}), 400},
      {"/host/save", envelope({{"name", "/tmp/x.png"}}, {{1}}), 400},
      {"/host/save", envelope({{"mime", "image/png"}}, {{1}}), 400},
      {"/host/save", envelope({{"name", "x.png"}}), 400},
      {"/host/save", text("not an envelope"), 400},
      {"/host/save-folder",
       envelope({{"files", {{{"name", "a.png"}, {"bytes", {{"$buffer", 0}}}}, {{"name", "sub/b.png"}, {"bytes", {{"$buffer", 1}}}}}}},
                {{1}, {2}}),
       400},
      {"/host/save-folder", envelope({{"files", json::array()}}), 400},
      {"/host/save-folder", envelope({{"files", {{{"name", "a.png"}}}}}), 400},
      {"/host/open", text("[]"), 400},
  };
  for (const auto& c : refused) EXPECT_EQ(call("POST", c.path, c.body).status, c.status) << c.path;
  EXPECT_TRUE(files.calls.empty());

  // With neither "bytes" nor "filters" given, the channel takes buffer 0 and derives "*.png" from
  // the name.
  EXPECT_EQ(jsonOf(call("POST", "/host/save", envelope({{"name", "图1.png"}, {"mime", "image/png"}}, {{9, 8}}))),
            (json{{"saved", false}}));
  ASSERT_EQ(files.files.size(), 1u);
  EXPECT_EQ(files.files[0].name, "图1.png");
  EXPECT_EQ(files.files[0].bytes, (Bytes{9, 8}));
  ASSERT_EQ(files.filters.size(), 1u);
  EXPECT_EQ(files.filters[0].patterns, std::vector<std::string>{"*.png"});

  call("POST", "/host/save-folder",
       envelope({{"files", {{{"name", "b.svg"}, {"bytes", {{"$buffer", 1}}}}, {{"name", "a.png"}, {"bytes", {{"$buffer", 0}}}}}}},
                {{1}, {2, 2}}));
  ASSERT_EQ(files.files.size(), 2u);
  // Files keep the order of the list while their buffers are picked by number: "b.svg" comes first
  // but takes buffer 1.
  EXPECT_EQ(files.files[0].name, "b.svg");
  EXPECT_EQ(files.files[0].bytes, (Bytes{2, 2}));
  // No session has been opened yet, so the default title follows the channel's initial "zh".
  EXPECT_EQ(files.title, "选择导出文件夹");

  openSession("en");
  call("POST", "/host/save-folder", envelope({{"files", {{{"name", "a"}, {"bytes", {{"$buffer", 0}}}}}}}, {{1}}));
  EXPECT_EQ(files.title, "Choose export folder");

  const json open = {{"title", "打开工程"},
                     {"filters", {{{"name", "工程文件"}, {"patterns", {"*.tsyproj", "../*", 3}}}, {{"name", "空"}, {"patterns", json::array()}}}}};
  EXPECT_EQ(jsonOf(call("POST", "/host/open", text(open.dump()))), (json{{"cancelled", true}}));
  EXPECT_EQ(files.title, "打开工程");
  ASSERT_EQ(files.filters.size(), 1u);
  EXPECT_EQ(files.filters[0].name, "工程文件");
  EXPECT_EQ(files.filters[0].patterns, std::vector<std::string>{"*.tsyproj"});
  EXPECT_EQ(jsonOf(call("POST", "/host/launch-file")), (json{{"none", true}}));
  // Five calls for five accepted commands; the refused ones and the session opening leave no
  // entry.
  EXPECT_EQ(files.calls, (std::vector<std::string>{"save", "save-folder", "save-folder", "open", "launch-file"}));
}

TEST(QueryParameter, FindsTheNamedValue) {
  EXPECT_EQ(queryParameter("session=ab12", "session"), "ab12");
  EXPECT_EQ(queryParameter("x=1&session=ab12&y", "session"), "ab12");
  // "xsession" must not pass for "session". An empty value and a missing parameter give the same
  // result.
  EXPECT_EQ(queryParameter("xsession=1&session=", "session"), "");
  EXPECT_EQ(queryParameter("token=t&session=s", "token"), "t");
  EXPECT_EQ(queryParameter("", "session"), "");
}

}  // namespace
}  // namespace tsy::host
