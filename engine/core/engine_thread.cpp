/*
 * Runs a handler on its own thread behind a mutex-guarded queue. post adds a job and wakes run,
 * which takes jobs from the front and replies after each; close, an escaped exception or a failing
 * factory ends the loop, and jobs left unanswered get an empty reply. Replies are called without
 * the mutex held, so a reply may call post.
 */
#include "engine/core/engine_thread.h"

#include <pthread.h>

#include <memory>

#include "engine/random/dmath.h"

namespace tsy {

Language languageFromThreadName(std::string_view name) {
  return name == "tsy-engine-en" ? Language::En : Language::Zh;
}

EngineThread::EngineThread(std::string threadName, HandlerFactory factory)
    : name_(std::move(threadName)), thread_([this, f = std::move(factory)]() mutable { run(std::move(f)); }) {}

EngineThread::~EngineThread() {
  close();
  thread_.join();
}

bool EngineThread::post(EngineRequest request, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    if (closing_ || stopped_) return false;
    queue_.push_back({std::move(request), std::move(reply)});
  }
  wake_.notify_one();
  return true;
}

void EngineThread::close() {
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    left.swap(queue_);
  }
  wake_.notify_one();
  // Dropped jobs are answered on the thread that calls close.
  failAll(std::move(left));
}

void EngineThread::failAll(std::deque<Job> jobs) {
  for (Job& job : jobs) job.reply(std::nullopt);
}

void EngineThread::run(HandlerFactory factory) {
  // Linux allows thread names of 15 characters plus the ending zero and refuses longer ones.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::optional<Job> inHand;
  try {
    const Handler handle = factory();
    while (true) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (closing_) break;
        inHand.emplace(std::move(queue_.front()));
        queue_.pop_front();
      }
      EngineResponse answer = handle(inHand->request);
      // Taken out of inHand before replying, so a reply that throws is not called a second time
      // below.
      Job job = std::move(*inHand);
      inHand.reset();
      job.reply(std::move(answer));
    }
  } catch (...) {
    // Whatever escaped the handler ends this engine; the requests it held fail below.
  }
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the swap, so post cannot queue a job after the last ones were
    // collected.
    stopped_ = true;
    left.swap(queue_);
  }
  if (inHand) left.push_front(std::move(*inHand));
  failAll(std::move(left));
  finished_ = true;
}

EngineThread::HandlerFactory dispatcherFactory(std::string threadName) {
  return [name = std::move(threadName)]() -> EngineThread::Handler {
    dmath::requireLittleEndian();
    // Shared because std::function needs a copyable target.
    auto dispatcher = std::make_shared<Dispatcher>(languageFromThreadName(name));
    return [dispatcher](const EngineRequest& request) { return dispatcher->handle(request); };
  };
}

}  // namespace tsy
