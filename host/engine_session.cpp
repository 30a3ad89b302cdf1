#include "host/engine_session.h"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>

#include "engine/core/engine_thread.h"
#include "engine/base/failure.h"
#include "engine/random/dmath.h"

namespace tsy::host {

EngineSession::EngineSession(std::string threadName, HandlerFactory factory)
    : name_(std::move(threadName)), thread_([this, f = std::move(factory)]() mutable { run(std::move(f)); }) {}

EngineSession::~EngineSession() {
  close();
  thread_.join();
}

bool EngineSession::post(EngineRequest request, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    if (closing_ || stopped_) return false;
    queue_.push_back({std::move(request), std::move(reply)});
  }
  wake_.notify_one();
  return true;
}

void EngineSession::close() {
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    left.swap(queue_);
  }
  wake_.notify_one();
  failAll(std::move(left));
}

void EngineSession::failAll(std::deque<Job> jobs) {
  for (Job& job : jobs) job.reply(std::nullopt);
}

void EngineSession::run(HandlerFactory factory) {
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
      Job job = std::move(*inHand);
      inHand.reset();
      job.reply(std::move(answer));
    }
  } catch (...) {
    // Whatever escaped the dispatcher ends this engine; the requests it held fail below.
  }
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    left.swap(queue_);
  }
  if (inHand) left.push_front(std::move(*inHand));
  failAll(std::move(left));
  finished_ = true;
}

EngineSession::HandlerFactory dispatcherFactory(std::string threadName) {
  return [name = std::move(threadName)]() -> EngineSession::Handler {
    dmath::requireLittleEndian();
    auto dispatcher = std::make_shared<Dispatcher>(languageFromThreadName(name));
    return [dispatcher](const EngineRequest& request) { return dispatcher->handle(request); };
  };
}

namespace {

std::string newSessionId() {
  std::uint8_t bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) continue;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (const std::uint8_t b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

}  // namespace

SessionTable::SessionTable(std::size_t limit, FactoryFor factoryFor)
    : limit_(std::max<std::size_t>(limit, 1)), factoryFor_(std::move(factoryFor)) {}

SessionTable::~SessionTable() {
  for (auto& [id, entry] : live_) entry.session->close();
  for (auto& session : retired_) session->close();
  live_.clear();
  retired_.clear();
}

std::string SessionTable::open(const std::string& lang) {
  sweep();
  while (live_.size() >= limit_) {
    auto oldest = std::min_element(live_.begin(), live_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    retire(std::move(oldest->second.session));
    live_.erase(oldest);
  }
  const std::string name = "tsy-engine-" + std::string(lang == "en" ? "en" : "zh");
  std::string id = newSessionId();
  live_[id] = {std::make_unique<EngineSession>(name, factoryFor_(name)), ++clock_};
  return id;
}

EngineSession* SessionTable::find(const std::string& id) {
  sweep();
  const auto hit = live_.find(id);
  if (hit == live_.end()) return nullptr;
  if (!hit->second.session->alive()) {
    retire(std::move(hit->second.session));
    live_.erase(hit);
    return nullptr;
  }
  hit->second.lastUse = ++clock_;
  return hit->second.session.get();
}

void SessionTable::retire(std::unique_ptr<EngineSession> session) {
  session->close();
  retired_.push_back(std::move(session));
}

void SessionTable::sweep() {
  std::erase_if(retired_, [](const std::unique_ptr<EngineSession>& s) { return s->finished(); });
}

}  // namespace tsy::host
