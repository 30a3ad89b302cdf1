// One page load's engine: its own thread named tsy-engine-<lang> with a dispatcher, and the
// table of live sessions. A thread that dies fails what it still holds and its session ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/dispatcher.h"

namespace tsy::host {

// The text a request gets when its engine thread died under it.
inline constexpr const char* kEngineThreadFailed = "计算线程出错";

// A session's engine thread. Answers go to each request's reply on the engine thread; a reply
// with no answer means the thread died or closed before it answered.
class EngineSession {
 public:
  using Handler = std::function<EngineResponse(const EngineRequest&)>;
  // Builds the handler on the engine thread (the dispatcher lives there alone).
  using HandlerFactory = std::function<Handler()>;
  using Reply = std::function<void(std::optional<EngineResponse>)>;

  EngineSession(std::string threadName, HandlerFactory factory);
  ~EngineSession();  // close(), then join

  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // Queues a request; false (and the reply untouched) when the thread is gone.
  bool post(EngineRequest request, Reply reply);

  // Stops after the job in hand; queued requests get no answer.
  void close();

  bool alive() const { return !stopped_.load(); }
  // True once the thread has returned: joining it will not wait.
  bool finished() const { return finished_.load(); }

 private:
  struct Job {
    EngineRequest request;
    Reply reply;
  };

  void run(HandlerFactory factory);
  void failAll(std::deque<Job> jobs);

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool closing_ = false;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// The dispatcher of a session: English engine for "tsy-engine-en", Chinese otherwise.
EngineSession::HandlerFactory dispatcherFactory(std::string threadName);

// The live sessions by id. Beyond the limit the least recently used one is closed; closed and
// dead sessions are joined once their threads return, so the caller's loop never waits on one.
class SessionTable {
 public:
  using FactoryFor = std::function<EngineSession::HandlerFactory(const std::string& threadName)>;

  explicit SessionTable(std::size_t limit, FactoryFor factoryFor = dispatcherFactory);
  ~SessionTable();  // closes and joins every session

  // A fresh session for "zh" or "en"; returns its id (32 hex digits).
  std::string open(const std::string& lang);

  // The live session, or nullptr for an unknown id or a dead thread (which is dropped).
  EngineSession* find(const std::string& id);

  std::size_t size() const { return live_.size(); }

 private:
  struct Entry {
    std::unique_ptr<EngineSession> session;
    std::uint64_t lastUse = 0;
  };

  void retire(std::unique_ptr<EngineSession> session);
  void sweep();

  std::size_t limit_;
  FactoryFor factoryFor_;
  std::uint64_t clock_ = 0;
  std::map<std::string, Entry> live_;
  std::vector<std::unique_ptr<EngineSession>> retired_;
};

}  // namespace tsy::host
