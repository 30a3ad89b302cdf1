// Test-only engine threads: a fake handler and an inbox of replies, for the engine thread's own
// tests and the host's session table.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/core/engine_thread.h"

namespace tsy::engine_test {

using Answers = std::vector<std::optional<EngineResponse>>;

// A handler that names its thread in each answer, waits on "wait" and dies on "die".
struct FakeEngine {
  std::shared_future<void> release;
  std::atomic<int> built{0};
  std::atomic<bool> holding{false};  // a "wait" job is in hand

  EngineThread::HandlerFactory handlerFactory() {
    return [this]() -> EngineThread::Handler {
      ++built;
      return [this](const EngineRequest& r) {
        if (r.kind == "wait") holding = true;
        if (r.kind == "wait" || r.kind == "die") release.wait();
        if (r.kind == "die") throw std::runtime_error("escaped");
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        EngineResponse answer;
        answer.id = r.id;
        answer.ok = true;
        answer.kind = name;
        return answer;
      };
    };
  }
};

// Collects replies; wait(n) blocks until n have arrived.
struct Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  Answers answers;

  EngineThread::Reply reply() {
    return [this](std::optional<EngineResponse> r) {
      std::lock_guard lock(mutex);
      answers.push_back(std::move(r));
      arrived.notify_all();
    };
  }
  Answers wait(std::size_t n) {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return answers.size() >= n; });
    return answers;
  }
};

}  // namespace tsy::engine_test
