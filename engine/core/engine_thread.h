// An engine thread: one thread named tsy-engine-<lang> that builds its handler (the dispatcher)
// and answers requests in arrival order. A thread that dies fails what it still holds; the
// command line and each page session of the host own one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/dispatcher.h"

namespace tsy {

// The text a request gets when its engine thread died under it.
inline constexpr const char* kEngineThreadFailed = "计算线程出错";

// The engine's default language from its thread name: English only for "tsy-engine-en".
Language languageFromThreadName(std::string_view name);

// A thread with a handler of its own. Answers go to each request's reply on the engine thread;
// a reply with no answer means the thread died or closed before it answered.
class EngineThread {
 public:
  using Handler = std::function<EngineResponse(const EngineRequest&)>;
  // Builds the handler on the engine thread (the dispatcher lives there alone).
  using HandlerFactory = std::function<Handler()>;
  using Reply = std::function<void(std::optional<EngineResponse>)>;

  EngineThread(std::string threadName, HandlerFactory factory);
  ~EngineThread();  // close(), then join

  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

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
  static void failAll(std::deque<Job> jobs);

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool closing_ = false;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// The dispatcher for a thread of this name: English engine for "tsy-engine-en", Chinese otherwise.
EngineThread::HandlerFactory dispatcherFactory(std::string threadName);

}  // namespace tsy
