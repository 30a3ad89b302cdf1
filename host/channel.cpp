/*
 * Routes page requests by path and method and answers them through the sink that came with them.
 * Host info, session opening and assets are answered before handle() returns. An engine request is
 * posted to its session's thread, which encodes the answer and then moves to the main context to
 * call the sink. File commands are parsed here and passed, with the sink, to the HostCommands
 * object. A Failure thrown while parsing becomes a 400 in handle(), so parsing has to finish
 * before the sink is handed on, or one request could be answered twice.
 */
#include "host/channel.h"

#include <cstdlib>

#include "engine/base/failure.h"
#include "engine/core/app_info.h"
#include "host/file_name.h"

namespace tsy::host {

using nlohmann::json;

namespace {

constexpr const char* kNoSuchPath = "没有这个路径";
constexpr const char* kWrongMethod = "不支持这种请求方法";
constexpr const char* kBadName = "文件名不合规：不能含路径分隔符、“..”或控制字符";

// Copies the text into a shared buffer, so the view need not outlive the call.
SharedBytes textBytes(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// An empty body counts as an empty record, so callers fall back to their defaults.
json parseJsonBody(const std::vector<std::uint8_t>& body) {
  if (body.empty()) return json::object();
  // With exceptions off, a parse error yields a discarded value, which the next line turns into a
  // Failure; handle() does not catch the JSON library's own exceptions.
  json value = json::parse(body.begin(), body.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) throw Failure("请求不是有效的 JSON 记录");
  return value;
}

// A missing field and one of another type both read as empty text, so callers need only one test.
std::string stringField(const json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string checkedName(const json& record) {
  std::string name = stringField(record, "name");
  if (!isSafeFileName(name)) throw Failure(kBadName);
  return name;
}

// Dialog filters from the page: names and glob patterns, nothing else.
std::vector<FileFilter> filtersOf(const json& record) {
  std::vector<FileFilter> filters;
  const auto it = record.find("filters");
  if (it == record.end() || !it->is_array()) return filters;
  // Entries of the wrong shape are skipped rather than refused, so a bad filter does not fail the
  // request.
  for (const json& f : *it) {
    if (!f.is_object()) continue;
    FileFilter filter{stringField(f, "name"), {}};
    if (const auto p = f.find("patterns"); p != f.end() && p->is_array()) {
      for (const json& pattern : *p) {
        // The type is tested first because get<std::string>() throws on a number.
        if (pattern.is_string() && isSafeFileName(pattern.get<std::string>())) filter.patterns.push_back(pattern);
      }
    }
    // A filter left without patterns is dropped; if none remain, /host/save derives one from the
    // file name.
    if (!filter.patterns.empty()) filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

ChannelAnswer ChannelAnswer::json(int status, const nlohmann::json& value) {
  // The replace handler substitutes invalid UTF-8; the default one would throw an exception that
  // handle() does not catch.
  return {status, "application/json", {textBytes(value.dump(-1, ' ', false, json::error_handler_t::replace))}};
}

ChannelAnswer ChannelAnswer::envelope(std::vector<SharedBytes> chunks) {
  return {200, "application/octet-stream", std::move(chunks)};
}

// Cuts off one pair per round: in "x=1&session=ab12&y" the second round matches "session" and
// returns "ab12". The whole key must match, the first match wins, and a pair without "=" is passed
// over.
std::string queryParameter(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // With no "&" left, end is npos: pair has taken the rest, and the empty query ends the loop.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
  }
  return {};
}

// GLib carries a function pointer and a gpointer, so fn travels in a heap copy that the destroy
// callback deletes.
void invokeOn(GMainContext* context, std::function<void()> fn) {
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes a queued fn run once instead of on every iteration.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Takes its own reference on the context, dropped in the destructor, but does not own commands.
// The watcher sits in a shared holder so that pending replies can read it without touching the
// Channel.
Channel::Channel(HostMode mode, GMainContext* context, HostCommands* commands, std::size_t sessionLimit,
                 std::span<const PackedAsset> assets, SessionTable::FactoryFor factoryFor)
    : mode_(mode),
      context_(g_main_context_ref(context)),
      commands_(commands),
      assets_(assets),
      sessions_(sessionLimit, std::move(factoryFor)),
      watcher_(std::make_shared<std::function<void(const EngineAnswerNote&)>>()) {}

Channel::~Channel() { g_main_context_unref(context_); }

// Replaces the function inside the holder, so replies already under way see the new one. They read
// it on the main context without a lock, so call this on that thread.
void Channel::watchEngineAnswers(std::function<void(const EngineAnswerNote&)> watcher) {
  *watcher_ = std::move(watcher);
}

void Channel::handle(ChannelRequest request, AnswerSink done) {
  const std::string& path = request.path;
  const bool post = request.method == "POST";
  const bool get = request.method == "GET" || request.method == "HEAD";
  try {
    // The null test comes before the method test, so without commands even a GET of /host/save is
    // a 404, not a 405.
    if (path.starts_with("/host/") && path != "/host/info") {
      if (commands_ == nullptr) return done(ChannelAnswer::json(404, {{"error", kNoSuchPath}}));
      if (!post) return done(ChannelAnswer::json(405, {{"error", kWrongMethod}}));
      return hostCommand(request, done);
    }
    if (path == "/host/info") {
      if (!get) return done(ChannelAnswer::json(405, {{"error", kWrongMethod}}));
      json info = {{"mode", mode_ == HostMode::Desktop ? "desktop" : "browser"}, {"version", std::string(kAppVersion)}};
      // The desktop page runs outside a browser: it takes its fallback language from our environment.
      if (const char* lang = std::getenv("TSY_UI_LANG"); mode_ == HostMode::Desktop && lang != nullptr) info["uiLang"] = lang;
      return done(ChannelAnswer::json(200, info));
    }
    if (path == "/engine/session" || path == "/engine/request") {
      if (!post) return done(ChannelAnswer::json(405, {{"error", kWrongMethod}}));
      if (path == "/engine/request") return engineRequest(request, done);
      const json body = parseJsonBody(request.body);
      // Anything but "en", a missing lang included, selects "zh".
      language_ = stringField(body, "lang") == "en" ? "en" : "zh";
      return done(ChannelAnswer::json(200, {{"session", sessions_.open(language_)}}));
    }
    if (!get) return done(ChannelAnswer::json(405, {{"error", kWrongMethod}}));
    // A path with ".." skips the lookup and gets the same 404 as an unknown one.
    ServedAsset asset = path.find("..") == std::string::npos ? assets_.find(path) : ServedAsset{};
    if (!asset.bytes) return done({404, "text/plain; charset=utf-8", {textBytes(kNoSuchPath)}});
    return done({200, std::string(asset.mime), {std::move(asset.bytes)}});
  } catch (const Failure& failure) {
    return done(ChannelAnswer::json(400, {{"error", failure.what()}}));
  }
}

void Channel::engineRequest(ChannelRequest& request, const AnswerSink& done) {
  EngineThread* session = sessions_.find(queryParameter(request.query, "session"));
  if (session == nullptr) return done(ChannelAnswer::json(404, {{"error", kEngineThreadFailed}}));
  // Decoded before post(), so a malformed envelope still throws to handle() on this thread.
  EngineRequest engineRequest = requestFromEnvelope(decodeEnvelope(request.body));
  request.body = {};

  // Runs on the engine thread: encode there, hand only the finished answer to the main loop.
  auto reply = [context = context_, watcher = watcher_, done](std::optional<EngineResponse> response) {
    // Keeps the context alive until invokeOn() has returned, even if the main thread answers and
    // destroys the channel meanwhile.
    g_main_context_ref(context);
    if (!response) {
      invokeOn(context, [done] { done(ChannelAnswer::json(404, {{"error", kEngineThreadFailed}})); });
    } else {
      // Filled before the response is moved away below. Buffers of 100 and 20 bytes give 120; the
      // JSON part is not counted.
      EngineAnswerNote note{response->id, response->ok, response->kind, 0};
      for (const auto& b : response->buffers) note.bufferBytes += b.size();
      // The shared pointer lets the lambda move the answer into the sink; an answer captured by
      // value would be const there and copied.
      auto answer = std::make_shared<ChannelAnswer>(ChannelAnswer::envelope(responseEnvelope(std::move(*response))));
      invokeOn(context, [done, watcher, note, answer] {
        if (*watcher) (*watcher)(note);
        done(std::move(*answer));
      });
    }
    g_main_context_unref(context);
  };
  // reply holds its own copy of done, so the sink is still usable here when post() refuses.
  if (!session->post(std::move(engineRequest), std::move(reply))) {
    done(ChannelAnswer::json(404, {{"error", kEngineThreadFailed}}));
  }
}

void Channel::hostCommand(ChannelRequest& request, const AnswerSink& done) {
  const std::string& path = request.path;
  if (path == "/host/open") {
    const json body = parseJsonBody(request.body);
    return commands_->open(stringField(body, "title"), filtersOf(body), done);
  }
  if (path == "/host/launch-file") return commands_->launchFile(done);
  if (path == "/host/save") {
    Envelope envelope = decodeEnvelope(request.body);
    request.body = {};
    std::string name = checkedName(envelope.json);
    std::vector<FileFilter> filters = filtersOf(envelope.json);
    // Without a "bytes" field, buffer 0 is taken as the content.
    const auto bytesField = envelope.json.find("bytes");
    std::vector<std::uint8_t> bytes =
        bytesField != envelope.json.end() ? takeBuffer(envelope, *bytesField) : takeBuffer(envelope, json{{"$buffer", 0}});
    // "a.tar.gz" gives the pattern "*.gz"; "README" and "name." give no filter.
    if (filters.empty()) {
      const std::size_t dot = name.rfind('.');
      if (dot != std::string::npos && dot + 1 < name.size()) {
        const std::string pattern = "*" + name.substr(dot);
        filters.push_back({pattern, {pattern}});
      }
    }
    return commands_->save({std::move(name), std::move(bytes)}, std::move(filters), done);
  }
  if (path == "/host/save-folder") {
    Envelope envelope = decodeEnvelope(request.body);
    request.body = {};
    const auto files = envelope.json.find("files");
    if (files == envelope.json.end() || !files->is_array() || files->empty()) throw Failure("没有要保存的文件");
    std::vector<OutputBytes> out;
    // Names and buffers are checked for the whole list before saveFolder() is called, so one bad
    // entry refuses the set.
    for (const json& f : *files) {
      if (!f.is_object() || !f.contains("bytes")) throw Failure("数据包格式不对");
      std::string name = checkedName(f);
      out.push_back({std::move(name), takeBuffer(envelope, f["bytes"])});
    }
    std::string title = stringField(envelope.json, "title");
    if (title.empty()) title = language_ == "en" ? "Choose export folder" : "选择导出文件夹";
    return commands_->saveFolder(std::move(title), std::move(out), done);
  }
  // Reached by a POST to an unknown host path, such as /host/delete.
  done(ChannelAnswer::json(404, {{"error", kNoSuchPath}}));
}

}  // namespace tsy::host

