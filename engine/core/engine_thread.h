// The engine thread: owns the dispatcher and its engine objects, takes requests in arrival
// order and hands each answer to a callback on the engine thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/dispatcher.h"

namespace tsy {

// The engine's default language from its thread name: English only for "tsy-engine-en".
Language languageFromThreadName(std::string_view name);

class EngineThread {
 public:
  using AnswerSink = std::function<void(EngineResponse)>;

  // name: "tsy-engine-zh" or "tsy-engine-en"; onAnswer runs on the engine thread.
  EngineThread(std::string name, AnswerSink onAnswer);
  ~EngineThread();  // finishes the queued requests, then joins

  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  void post(EngineRequest request);

 private:
  void run();

  std::string name_;
  AnswerSink onAnswer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<EngineRequest> queue_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace tsy
