// The page's channel to the host, the same for the desktop window and `tessaly serve`: assets,
// host info, engine sessions and requests, and the desktop's file commands. Transports turn
// their requests into ChannelRequest and send back the ChannelAnswer they are handed.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/assets.h"
#include "host/engine_session.h"
#include "host/envelope.h"

namespace tsy::host {

// Which host the page runs in, as GET /host/info tells it.
enum class HostMode { Desktop, Browser };

// A request as a transport received it.
struct ChannelRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after "?", undecoded
  std::vector<std::uint8_t> body;
};

// The answer for a transport to send; the body is chunks it may hand on without copying.
struct ChannelAnswer {
  int status = 200;
  std::string contentType;
  std::vector<SharedBytes> body;

  static ChannelAnswer json(int status, const nlohmann::json& value);
  static ChannelAnswer envelope(std::vector<SharedBytes> chunks);
};

// Receives the answer on the channel's main context, once per request.
using AnswerSink = std::function<void(ChannelAnswer)>;

// A file-type filter of a dialog ("工程文件", {"*.tsyproj"}).
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
};

// A file the page hands over to be written; its name has passed isSafeFileName.
struct OutputBytes {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The native file services of the desktop: a dialog, then a whole-file read or write. Each
// calls done on the main context with the answer CHANNEL.md gives for its path.
class HostCommands {
 public:
  virtual ~HostCommands() = default;
  virtual void save(OutputBytes file, std::vector<FileFilter> filters, AnswerSink done) = 0;
  virtual void saveFolder(std::string title, std::vector<OutputBytes> files, AnswerSink done) = 0;
  virtual void open(std::string title, std::vector<FileFilter> filters, AnswerSink done) = 0;
  // The file the window was started with, handed over once; afterwards {"none": true}.
  virtual void launchFile(AnswerSink done) = 0;
};

// The value of one parameter of an undecoded query ("a=1&session=x"), or empty.
std::string queryParameter(std::string_view query, std::string_view name);

// What the channel saw of one engine answer as it went out.
struct EngineAnswerNote {
  std::int64_t id = 0;
  bool ok = false;
  std::string kind;
  std::size_t bufferBytes = 0;
};

// Runs fn on the context's thread (at once when the caller already owns the context).
void invokeOn(GMainContext* context, std::function<void()> fn);

class Channel {
 public:
  // commands: the desktop's services, or nullptr (serve mode: the host paths answer 404).
  Channel(HostMode mode, GMainContext* context, HostCommands* commands, std::size_t sessionLimit,
          std::span<const PackedAsset> assets = builtInAssets(),
          SessionTable::FactoryFor factoryFor = dispatcherFactory);
  ~Channel();

  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Answers a request; done runs on the main context, possibly before this returns.
  void handle(ChannelRequest request, AnswerSink done);

  // Seen on the main context for each engine answer just before it goes out.
  void watchEngineAnswers(std::function<void(const EngineAnswerNote&)> watcher);

  // The language of the newest session: the host's dialogs speak it.
  const std::string& language() const { return language_; }

  std::size_t sessionCount() const { return sessions_.size(); }

 private:
  // Both throw Failure for a malformed request; handle() answers it with the sink it still holds.
  void engineRequest(ChannelRequest& request, const AnswerSink& done);
  void hostCommand(ChannelRequest& request, const AnswerSink& done);

  HostMode mode_;
  GMainContext* context_;
  HostCommands* commands_;
  AssetTable assets_;
  SessionTable sessions_;
  std::string language_ = "zh";
  std::shared_ptr<std::function<void(const EngineAnswerNote&)>> watcher_;
};

}  // namespace tsy::host
