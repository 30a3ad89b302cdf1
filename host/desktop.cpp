// tessaly with no command or with a project file: the desktop window. The page and its channel
// come over the custom scheme tessaly://app/; engine answers are finished from the main loop
// when they arrive. A file named on the command line waits for the page to ask for it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/channel.h"
#include "host/cli.h"
#include "host/desktop_files.h"
#include "host/page_host.h"

namespace tsy::host {

using cli::Args;
using nlohmann::json;

namespace {

constexpr const char* kScheme = "tessaly";
constexpr const char* kPageUri = "tessaly://app/";
constexpr int kWindowWidth = 1360, kWindowHeight = 860;
constexpr int kMinWidth = 1080, kMinHeight = 680;
// One page per window: a reload's new session retires the one before it.
constexpr std::size_t kDesktopSessions = 1;

// The GBytes points straight at the chunk's memory instead of copying it. A SharedBytes handle on
// the heap keeps that memory alive, and GLib deletes the handle through the free function once the
// last reference to the GBytes is gone.
GBytes* toGBytes(SharedBytes bytes) {
  auto* owner = new SharedBytes(std::move(bytes));
  return g_bytes_new_with_free_func((*owner)->data(), (*owner)->size(),
                                    [](gpointer data) { delete static_cast<SharedBytes*>(data); }, owner);
}

// Turns a channel answer into a WebKit response, chaining the chunks into one stream without
// joining them. The length is their sum, so chunks of 4, 96 and 4000 bytes announce 4100. The
// caller keeps its reference to the request and has to drop it afterwards.
void finishScheme(WebKitURISchemeRequest* request, ChannelAnswer answer) {
  GInputStream* stream = g_memory_input_stream_new();
  gint64 length = 0;
  for (SharedBytes& chunk : answer.body) {
    length += static_cast<gint64>(chunk->size());
    GBytes* bytes = toGBytes(std::move(chunk));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
    // The stream holds its own reference by now, so the local one can go.
    g_bytes_unref(bytes);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  // WebKit gets the bare type and the header below the full value: "text/html; charset=utf-8" is
  // cut to "text/html". Without a semicolon find gives npos, and substr then keeps the whole text.
  const std::string mime = answer.contentType.substr(0, answer.contentType.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.contentType.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Reads a request body in pieces from the main loop, refusing more than the envelope limit.
struct BodyReader {
  // The reader owns one reference to the request and one to the stream; its destructor gives both
  // back.
  WebKitURISchemeRequest* request;
  GInputStream* stream;
  ChannelRequest channelRequest;
  Channel* channel;
  AnswerSink done;

  // Starts one read of at most 1 MiB. The raw pointer handed over makes the pending read the owner
  // of this object, so a reader must live on the heap and must not be touched after this call.
  void next() {
    g_input_stream_read_bytes_async(stream, 1 << 20, G_PRIORITY_DEFAULT, nullptr, &BodyReader::onBytes, this);
  }

  static void onBytes(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership back from the finished read, so the early returns below destroy the reader
    // and its references. Just the last line, which starts another read, lets go of it again.
    std::unique_ptr<BodyReader> reader(static_cast<BodyReader*>(data));
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (bytes == nullptr) {
      reader->done(ChannelAnswer::json(400, {{"error", std::string("读取请求失败：") + error->message}}));
      g_error_free(error);
      return;
    }
    gsize size = 0;
    const auto* data8 = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    auto& body = reader->channelRequest.body;
    // An empty read marks the end of the stream. The channel sees the request here for the first
    // time, with its body complete.
    if (size == 0) {
      g_bytes_unref(bytes);
      reader->channel->handle(std::move(reader->channelRequest), std::move(reader->done));
      return;
    }
    // Checked before the piece is appended, so the collected body stays within the limit; a body
    // of exactly kMaxEnvelopeBytes still passes.
    if (body.size() + size > kMaxEnvelopeBytes) {
      g_bytes_unref(bytes);
      reader->done(ChannelAnswer::json(413, {{"error", "请求太大"}}));
      return;
    }
    // data8 points into the GBytes, so the copy has to come before the unref.
    body.insert(body.end(), data8, data8 + size);
    g_bytes_unref(bytes);
    // Released first, since the unique_ptr would otherwise delete the reader while its next read
    // is pending.
    reader.release()->next();
  }

  ~BodyReader() {
    g_object_unref(stream);
    g_object_unref(request);
  }
};

// Runs for requests to the custom scheme, with the channel given at registration as data. A
// request without a body goes to the channel at once; one with a body goes there after BodyReader
// has collected it.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  g_object_ref(request);
  // The answer may come long after this function has returned, so the sink relies on the reference
  // taken just above. It drops that reference when called and therefore has to be called exactly
  // once.
  AnswerSink done = [request](ChannelAnswer answer) {
    finishScheme(request, std::move(answer));
    g_object_unref(request);
  };

  ChannelRequest channelRequest;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  channelRequest.method = method != nullptr ? method : "GET";
  // The ENCODED flag leaves percent escapes as they are, so the channel receives path and query
  // undecoded.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr || g_strcmp0(g_uri_get_host(uri), "app") != 0) {
    if (uri != nullptr) g_uri_unref(uri);
    return done(ChannelAnswer::json(404, {{"error", "没有这个路径"}}));
  }
  channelRequest.path = g_uri_get_path(uri);
  if (channelRequest.path.empty()) channelRequest.path = "/";
  if (const char* query = g_uri_get_query(uri)) channelRequest.query = query;
  g_uri_unref(uri);

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) return channel->handle(std::move(channelRequest), std::move(done));
  // A second reference, for the reader: its destructor drops this one while the sink, by then
  // moved to the channel, may still be waiting with the first.
  g_object_ref(request);
  (new BodyReader{request, body, std::move(channelRequest), channel, std::move(done)})->next();
}

// Only the page itself may be shown: a dropped file, a link or a script that would take the
// window elsewhere is refused, and nothing opens a second window or downloads.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // TRUE tells WebKit that the decision was settled here, while FALSE leaves it to the default
  // handling, which lets the page's own addresses load.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (target != nullptr && g_str_has_prefix(target, kPageUri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A response WebKit cannot display is dropped here; displayable ones fall through to the default
  // at the end.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
      !webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// --smoke-test: load the page, ask the engine for a render through the page's own fetch, check
// that the RGBA arrived whole, check that the page cannot navigate away, snapshot, exit. With a
// file to open it also waits for the notice the page's open flow leaves, and reports it.
struct SmokeTest {
  WebKitWebView* view = nullptr;
  std::string output;
  // Starts as failure and becomes 0 only after the snapshot is written, so a window closed early
  // also reports 1.
  int exitCode = 1;
  // Set at the first finished load, so that a later one does not start a second chain of probes.
  bool probing = false;
  bool renderSeen = false;  // an engine render answered before any probe of ours ran
  bool awaitNotice = false;
  std::string notice;  // the first notice the page showed, with the project name beside it
  std::string pageCheckCode;
  std::string report;

  // Ends the main loop but returns normally, so a caller must return right after it and start no
  // further step.
  void fail(const std::string& why) {
    std::fprintf(stderr, "smoke test failed: %s\n", why.c_str());
    exitCode = 1;
    gtk_main_quit();
  }
};

// The envelope is a 4-byte little-endian length, that many bytes of JSON, then the raw buffers.
// The script returns the RGBA size the JSON declares and, as rest, the bytes that really follow
// it: an answer of 1000 bytes with 196 bytes of JSON has a rest of 800.
constexpr const char* kRenderProbe = R"JS(
const post = (path, body, type) => fetch(path, {method: 'POST', headers: {'Content-Type': type}, body});
const opened = await (await post('/engine/session', JSON.stringify({lang: 'zh'}), 'application/json')).json();
const text = new TextEncoder().encode(JSON.stringify(
    {id: 1, kind: 'render', spec: {moduleId: 'foundation', seedCode: 'FD-2026-0001'}, scale: 1}));
const envelope = new Uint8Array(4 + text.length);
new DataView(envelope.buffer).setUint32(0, text.length, true);
envelope.set(text, 4);
const answer = await post('/engine/request?session=' + opened.session, envelope, 'application/octet-stream');
const bytes = await answer.arrayBuffer();
const length = new DataView(bytes).getUint32(0, true);
const head = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, 4, length)));
const r = head.result || {};
const index = r.rgba ? r.rgba.$buffer : -1;
return JSON.stringify({status: answer.status, type: answer.headers.get('Content-Type'), ok: head.ok,
                       error: head.error || '', width: r.width, height: r.height, rgba: head.buffers[index],
                       rest: bytes.byteLength - 4 - length, title: document.title});
)JS";

// The second of waiting gives the attempt time to take effect; when it is refused, the script is
// still running and reports the page's unchanged address.
constexpr const char* kNavigationProbe = R"JS(
location.href = 'https://example.invalid/';
await new Promise(resolve => setTimeout(resolve, 1000));
return location.href;
)JS";

// Returns the script's result as text. On failure it fills error and returns an empty string,
// which the callers' JSON parse or address comparison then rejects; on success error is left
// untouched.
std::string jsResult(WebKitWebView* view, GAsyncResult* result, std::string* error) {
  GError* e = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &e);
  if (value == nullptr) {
    *error = e->message;
    g_error_free(e);
    return {};
  }
  gchar* text = jsc_value_to_string(value);
  std::string out = text;
  g_free(text);
  g_object_unref(value);
  return out;
}

// Last step of the chain that runs from waitForPagePreview through probeRender and
// probeNavigation. Each step starts the next from its own callback, so the probes follow one
// another without blocking the main loop.
void takeSnapshot(SmokeTest* test) {
  webkit_web_view_get_snapshot(
      test->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* t = static_cast<SmokeTest*>(data);
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (surface == nullptr) {
          t->fail(std::string("snapshot: ") + error->message);
          g_error_free(error);
          return;
        }
        const cairo_status_t written = cairo_surface_write_to_png(surface, t->output.c_str());
        // The size is read while the surface still exists; it is destroyed before the write status
        // is examined, so both outcomes free it.
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        cairo_surface_destroy(surface);
        if (written != CAIRO_STATUS_SUCCESS) return t->fail("cannot write " + t->output);
        std::printf("%s; snapshot %s %dx%d\n", t->report.c_str(), t->output.c_str(), w, h);
        t->exitCode = 0;
        gtk_main_quit();
      },
      test);
}

void probeNavigation(SmokeTest* test) {
  webkit_web_view_call_async_javascript_function(
      test->view, kNavigationProbe, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* t = static_cast<SmokeTest*>(data);
        std::string error;
        const std::string href = jsResult(WEBKIT_WEB_VIEW(source), result, &error);
        const char* now = webkit_web_view_get_uri(t->view);
        // Both views of the address must agree: the one the script sees and the one WebKit reports
        // for the window.
        if (href != kPageUri || now == nullptr || std::string(now) != kPageUri) {
          return t->fail("the page navigated away: " + href + " " + error);
        }
        t->report += "; navigation away refused";
        takeSnapshot(t);
      },
      test);
}

void probeRender(SmokeTest* test) {
  webkit_web_view_call_async_javascript_function(
      test->view, kRenderProbe, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* t = static_cast<SmokeTest*>(data);
        std::string error;
        const std::string text = jsResult(WEBKIT_WEB_VIEW(source), result, &error);
        // Parsing without exceptions turns the empty text of a failed script into a discarded
        // value, which is reported along with the script's error.
        const json r = json::parse(text, nullptr, false);
        if (r.is_discarded()) return t->fail("render probe: " + error + text);
        // The ok flag comes first because a failed answer may lack the sizes, and the type checks
        // come before the numbers are read. At four bytes a pixel, 640 by 400 needs 1024000 bytes,
        // both as declared and as counted after the JSON.
        const bool whole = r.value("ok", false) && r["width"].is_number_integer() && r["height"].is_number_integer() &&
                           r["rgba"].is_number_integer() &&
                           r["rgba"].get<std::int64_t>() == r["width"].get<std::int64_t>() * r["height"].get<std::int64_t>() * 4 &&
                           r["rest"] == r["rgba"];
        if (!whole) return t->fail("render answer incomplete: " + text);
        t->report = "page '" + r.value("title", std::string()) + "' showed its preview " + t->pageCheckCode +
                    (t->notice.empty() ? "" : "; " + t->notice) + "; render " + r["width"].dump() + "x" +
                    r["height"].dump() + ", rgba " + r["rgba"].dump() + " bytes as " + r.value("type", std::string());
        probeNavigation(t);
      },
      test);
}

// The page's own preview, drawn from its own render request: the check code it shows; and the
// notice bar with the project name field.
constexpr const char* kPagePreviewProbe = R"JS(
const canvas = document.querySelector('canvas.preview-canvas');
const notice = document.querySelector('.notice-bar .notice');
const name = document.querySelector('input.project-name');
return JSON.stringify({
  code: canvas && canvas.dataset.checkCode ? canvas.dataset.checkCode : '',
  notice: notice ? notice.dataset.kind + " '" + notice.querySelector('.notice-text').textContent + "'" : '',
  project: name ? name.value : ''});
)JS";

// Waits until the page has drawn its first preview through the channel, then probes the
// channel's bytes directly.
gboolean waitForPagePreview(gpointer data) {
  auto* test = static_cast<SmokeTest*>(data);
  webkit_web_view_call_async_javascript_function(
      test->view, kPagePreviewProbe, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        auto* t = static_cast<SmokeTest*>(self);
        std::string error;
        const json page = json::parse(jsResult(WEBKIT_WEB_VIEW(source), result, &error), nullptr, false);
        if (!error.empty() || !page.is_object()) return t->fail("page preview probe: " + error);
        const std::string code = page.value("code", std::string()), notice = page.value("notice", std::string());
        // An ok notice fades after a few seconds: keep the first one seen.
        if (t->notice.empty() && !notice.empty()) {
          t->notice = "notice " + notice + " in project '" + page.value("project", std::string()) + "'";
        }
        // Another round is needed while the page shows no check code, the engine has answered no
        // render, or an expected notice is missing. The 120-second timer in runWindow bounds this
        // polling.
        if (code.empty() || !t->renderSeen || (t->awaitNotice && t->notice.empty())) {
          g_timeout_add(250, waitForPagePreview, t);
          return;
        }
        t->pageCheckCode = code;
        probeRender(t);
      },
      test);
  // The timeout is one-shot: the callback above arms the next one after its script has answered,
  // so two rounds do not overlap.
  return G_SOURCE_REMOVE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* test = static_cast<SmokeTest*>(data);
  if (event != WEBKIT_LOAD_FINISHED || test->probing) return;
  test->probing = true;
  waitForPagePreview(test);
}

}  // namespace

// Returns 2 for bad arguments, 1 when no display opens, and otherwise 0 or the smoke test's exit
// code. The setup order matters: the channel exists before the scheme is registered, and the page
// is loaded after its handlers are connected.
int runWindow(const Args& args) {
  std::string smokeOutput;
  std::optional<std::string> launchFile;
  bool onlyFiles = false;  // after "--" every argument is a file name, even one like an option
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg(args[i]);
    // The option needs a value after it; as the last argument it falls through to the error below.
    if (!onlyFiles && arg == "--smoke-test" && i + 1 < args.size()) {
      smokeOutput = std::string(args[++i]);
    } else if (!onlyFiles && arg == "--") {
      onlyFiles = true;
    } else if ((onlyFiles || !arg.starts_with("-")) && !launchFile) {
      // Only one file is accepted, so a second name is an error. After "--", a name such as
      // "-draft" lands here too.
      launchFile = arg;
    } else {
      std::fprintf(stderr, "tessaly: unexpected argument '%s'\n", arg.c_str());
      return 2;
    }
  }
  // The window's class and icon match the installed desktop entry tessaly.desktop.
  g_set_prgname("tessaly");
  g_set_application_name("Tessaly");
  // Unlike gtk_init, this form returns on failure instead of ending the process, which leaves room
  // for the hint about serve.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr,
                 "tessaly: cannot open a display. Run `tessaly serve` and open the address it prints in a browser.\n");
    return 1;
  }
  const bool smoke = !smokeOutput.empty();

  gtk_window_set_default_icon_name("tessaly");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tessaly — Ostrel");
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The two objects point at each other, so this one starts without a channel and gets it below.
  // Being declared first, it also outlives the channel that holds its address.
  DesktopFiles files(GTK_WINDOW(window), nullptr);
  if (launchFile) {
    // Made absolute now: the page asks for it later, and the name it shows is the file's own.
    gchar* absolute = g_canonicalize_filename(launchFile->c_str(), nullptr);
    files.setLaunchFile(absolute);
    g_free(absolute);
  }
  auto channel = std::make_unique<Channel>(HostMode::Desktop, g_main_context_default(), &files, kDesktopSessions);
  files.setChannel(channel.get());

  // The page's own storage lives under the user's data folder; a smoke test keeps nothing.
  WebKitWebsiteDataManager* storage = nullptr;
  if (smoke) {
    storage = webkit_website_data_manager_new_ephemeral();
  } else {
    gchar* base = g_build_filename(g_get_user_data_dir(), "tessaly", nullptr);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), "tessaly", nullptr);
    storage = webkit_website_data_manager_new("base-data-directory", base, "base-cache-directory", cache, nullptr);
    g_free(base);
    g_free(cache);
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(storage);
  g_object_unref(storage);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // WebKit keeps the bare channel pointer and hands it to onSchemeRequest, so the channel has to
  // stay alive while requests can arrive.
  webkit_web_context_register_uri_scheme(context, kScheme, onSchemeRequest, channel.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  // Setting the variable is enough, whatever its value.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("TSY_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, smoke);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);

  // The callbacks keep this object's address, which stays valid because gtk_main runs inside this
  // function.
  SmokeTest test;
  if (smoke) {
    test.view = WEBKIT_WEB_VIEW(view);
    test.output = smokeOutput;
    test.awaitNotice = launchFile.has_value();
    // Failed renders do not count, so a page whose preview fails keeps the test waiting until the
    // time limit.
    channel->watchEngineAnswers([&test](const EngineAnswerNote& note) {
      if (note.ok && note.kind == "render") test.renderSeen = true;
    });
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &test);
    g_timeout_add_seconds(120, [](gpointer self) {
      static_cast<SmokeTest*>(self)->fail("no answer within 120 s");
      return G_SOURCE_REMOVE;
    }, &test);
  }

  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kPageUri);
  gtk_main();
  // The smoke test ends the loop with the window still open, so it is destroyed here. The handler
  // is disconnected first because gtk_main_quit would otherwise run with no main loop active.
  if (smoke) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
    gtk_widget_destroy(window);
  }
  return smoke ? test.exitCode : 0;
}

}  // namespace tsy::host
