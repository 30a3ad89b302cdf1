#include "engine/core/engine_thread.h"

#include <pthread.h>

#include "engine/random/dmath.h"

namespace tsy {

Language languageFromThreadName(std::string_view name) {
  return name == "tsy-engine-en" ? Language::En : Language::Zh;
}

EngineThread::EngineThread(std::string name, AnswerSink onAnswer)
    : name_(std::move(name)), onAnswer_(std::move(onAnswer)), thread_([this] { run(); }) {}

EngineThread::~EngineThread() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void EngineThread::post(EngineRequest request) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
  }
  wake_.notify_one();
}

void EngineThread::run() {
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  dmath::requireLittleEndian();
  // The engine objects live on this thread alone, as long as it runs.
  Dispatcher dispatcher(languageFromThreadName(name_));
  while (true) {
    EngineRequest request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    onAnswer_(dispatcher.handle(request));
  }
}

}  // namespace tsy
