// tessaly serve [--port N]: the page and its channel over HTTP on 127.0.0.1 only, behind a
// per-launch token. Needs no display; each page load's session gets its own engine thread.
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/channel.h"
#include "host/cli.h"
#include "host/page_host.h"
#include "host/serve_gate.h"

namespace tsy::host {

using cli::Args;

namespace {

constexpr std::size_t kServeSessions = 16;
constexpr unsigned kDefaultPort = 47310;

struct Server {
  ServeGate gate;
  std::unique_ptr<Channel> channel;
};

// One message between its handler and its answer; the answer may come after the handler returned.
struct Exchange {
  SoupServerMessage* message = nullptr;
  bool paused = false;
  bool answered = false;
  bool finished = false;  // the connection is done with it: write nothing more
  bool setCookie = false;
  std::string cookie;

  ~Exchange() {
    if (message != nullptr) g_object_unref(message);
  }
};

void setHeaders(SoupServerMessage* message, const std::string& contentType) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Content-Type", contentType.c_str());
  soup_message_headers_replace(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
}

void respond(SoupServerMessage* message, ChannelAnswer answer) {
  soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
  setHeaders(message, answer.contentType);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  goffset length = 0;
  for (SharedBytes& chunk : answer.body) {
    length += static_cast<goffset>(chunk->size());
    auto* owner = new SharedBytes(std::move(chunk));
    GBytes* bytes = g_bytes_new_with_free_func((*owner)->data(), (*owner)->size(),
                                               [](gpointer data) { delete static_cast<SharedBytes*>(data); }, owner);
    soup_message_body_append_bytes(body, bytes);
    g_bytes_unref(bytes);
  }
  soup_message_headers_set_content_length(soup_server_message_get_response_headers(message), length);
}

GateVerdict checkMessage(const Server& server, SoupServerMessage* message) {
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  auto header = [headers](const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    return std::string_view(value != nullptr ? value : "");
  };
  const char* query = g_uri_get_query(soup_server_message_get_uri(message));
  const std::string token = query != nullptr ? queryParameter(query, "token") : std::string();
  return checkGate(server.gate, {soup_server_message_get_method(message), header("Host"), header("Origin"),
                                       header("Cookie"), token});
}

const char* refusalText(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::ForeignHost: return "Host 不是本机地址";
    case GateVerdict::ForeignOrigin: return "请求不是来自本页面";
    default: return "缺少访问令牌";
  }
}

// Answers on a connection taken over from the server, then closes it: libsoup would read a
// refused request's whole body first (it skips it only after "Expect: 100-continue").
void refuseAndClose(SoupServerMessage* message, int status, const std::string& error) {
  const std::string body = nlohmann::json{{"error", error}}.dump();
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(static_cast<guint>(status)) +
                     "\r\nContent-Type: application/json\r\nContent-Security-Policy: " +
                     std::string(kContentSecurityPolicy) +
                     "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  GIOStream* stream = soup_server_message_steal_connection(message);
  if (stream == nullptr) return;
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), head.data(), head.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

// Before the body is read: strangers and oversized or unsized bodies are refused unread.
// Answers go out as header and body writes; without this the last segment of a render answer
// can wait for the peer's delayed acknowledgement (tens of milliseconds per request).
void sendWithoutDelay(SoupServerMessage* message) {
  if (GSocket* socket = soup_server_message_get_socket(message)) {
    g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
  }
}

void onEarly(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  const auto& server = *static_cast<const Server*>(data);
  sendWithoutDelay(message);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
  const goffset length =
      encoding == SOUP_ENCODING_CONTENT_LENGTH ? soup_message_headers_get_content_length(headers) : 0;
  const bool hasBody = encoding != SOUP_ENCODING_NONE && !(encoding == SOUP_ENCODING_CONTENT_LENGTH && length == 0);
  const GateVerdict verdict = checkMessage(server, message);
  if (verdict != GateVerdict::Pass && verdict != GateVerdict::PassSetCookie) {
    if (hasBody) return refuseAndClose(message, 403, refusalText(verdict));
    return respond(message, ChannelAnswer::json(403, {{"error", refusalText(verdict)}}));
  }
  // The page's fetch always sends a Content-Length; a chunked body could grow without bound.
  if (hasBody && encoding != SOUP_ENCODING_CONTENT_LENGTH) return refuseAndClose(message, 411, "请求缺少长度");
  if (static_cast<std::uint64_t>(length) > kMaxEnvelopeBytes) return refuseAndClose(message, 413, "请求太大");
}

void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  auto& server = *static_cast<Server*>(data);
  if (soup_server_message_get_status(message) != 0) return;  // refused by the early handler
  const GateVerdict verdict = checkMessage(server, message);
  if (verdict != GateVerdict::Pass && verdict != GateVerdict::PassSetCookie) {
    return respond(message, ChannelAnswer::json(403, {{"error", refusalText(verdict)}}));
  }

  ChannelRequest request;
  request.method = soup_server_message_get_method(message);
  request.path = path;
  if (const char* query = g_uri_get_query(soup_server_message_get_uri(message))) request.query = query;
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (body->length > static_cast<goffset>(kMaxEnvelopeBytes)) {
    return respond(message, ChannelAnswer::json(413, {{"error", "请求太大"}}));
  }
  GBytes* flat = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(flat, &size));
  request.body.assign(bytes, bytes + size);
  g_bytes_unref(flat);

  auto exchange = std::make_shared<Exchange>();
  exchange->message = SOUP_SERVER_MESSAGE(g_object_ref(message));
  exchange->setCookie = verdict == GateVerdict::PassSetCookie;
  exchange->cookie = gateSetCookie(server.gate);
  g_signal_connect_data(message, "finished",
                        G_CALLBACK(+[](SoupServerMessage*, gpointer d) {
                          (*static_cast<std::shared_ptr<Exchange>*>(d))->finished = true;
                        }),
                        new std::shared_ptr<Exchange>(exchange),
                        [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<Exchange>*>(d); },
                        GConnectFlags(0));

  AnswerSink done = [exchange](ChannelAnswer answer) {
    if (exchange->answered || exchange->finished) return;
    exchange->answered = true;
    respond(exchange->message, std::move(answer));
    if (exchange->setCookie) {
      soup_message_headers_append(soup_server_message_get_response_headers(exchange->message), "Set-Cookie",
                                  exchange->cookie.c_str());
    }
    if (exchange->paused) soup_server_message_unpause(exchange->message);
  };
  server.channel->handle(std::move(request), std::move(done));
  if (!exchange->answered) {
    exchange->paused = true;
    soup_server_message_pause(message);
  }
}

int usage(const char* message) {
  std::fprintf(stderr, "tessaly serve: %s\nUsage: tessaly serve [--port N]\n", message);
  return 2;
}

}  // namespace

int runServeMode(const Args& args) {
  // A fixed default port keeps the page's origin, and with it the page's stored settings and
  // fingerprints, from one launch to the next; when it is taken, any free port will do.
  unsigned port = kDefaultPort;
  bool portGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size()) {
      const std::string text(args[++i]);
      char* end = nullptr;
      const unsigned long value = std::strtoul(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || value > 65535) return usage("--port takes a number from 0 to 65535");
      port = static_cast<unsigned>(value);
      portGiven = true;
    } else {
      return usage(("unexpected argument '" + std::string(args[i]) + "'").c_str());
    }
  }

  Server server;
  try {
    server.gate.token = newGateToken();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly serve: %s\n", e.what());
    return 1;
  }
  server.channel = std::make_unique<Channel>(HostMode::Browser, g_main_context_default(), nullptr, kServeSessions);

  SoupServer* soup = soup_server_new("server-header", nullptr, nullptr);
  soup_server_add_early_handler(soup, nullptr, onEarly, &server, nullptr);
  soup_server_add_handler(soup, nullptr, onRequest, &server, nullptr);
  GError* error = nullptr;
  // listen_local with IPv4 only binds 127.0.0.1 and nothing else.
  bool listening = soup_server_listen_local(soup, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
  if (!listening && !portGiven) {
    g_clear_error(&error);
    port = 0;
    listening = soup_server_listen_local(soup, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
  }
  if (!listening) {
    std::fprintf(stderr, "tessaly serve: cannot listen on 127.0.0.1:%u: %s\n", port, error->message);
    g_error_free(error);
    g_object_unref(soup);
    return 1;
  }
  GSList* uris = soup_server_get_uris(soup);
  server.gate.port = uris != nullptr ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);

  // The one line on standard output; the token appears nowhere else.
  std::printf("http://127.0.0.1:%u/?token=%s\n", server.gate.port, server.gate.token.c_str());
  std::fflush(stdout);
  g_main_loop_run(loop);

  soup_server_disconnect(soup);
  server.channel.reset();  // closes the sessions and joins their threads
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_object_unref(soup);
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace tsy::host
