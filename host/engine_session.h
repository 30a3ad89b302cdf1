// The host's table of live engine sessions: one engine thread (engine/core/engine_thread.h)
// per page load, each named tsy-engine-<lang>. A session whose thread died ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_thread.h"

namespace tsy::host {

// The live sessions by id. Beyond the limit the least recently used one is closed; closed and
// dead sessions are joined once their threads return, so the caller's loop never waits on one.
class SessionTable {
 public:
  using FactoryFor = std::function<EngineThread::HandlerFactory(const std::string& threadName)>;

  explicit SessionTable(std::size_t limit, FactoryFor factoryFor = dispatcherFactory);
  ~SessionTable();  // closes and joins every session

  // A fresh session for "zh" or "en"; returns its id (32 hex digits).
  std::string open(const std::string& lang);

  // The live session, or nullptr for an unknown id or a dead thread (which is dropped).
  EngineThread* find(const std::string& id);

  std::size_t size() const { return live_.size(); }

 private:
  struct Entry {
    std::unique_ptr<EngineThread> session;
    std::uint64_t lastUse = 0;
  };

  void retire(std::unique_ptr<EngineThread> session);
  void sweep();

  std::size_t limit_;
  FactoryFor factoryFor_;
  std::uint64_t clock_ = 0;
  std::map<std::string, Entry> live_;
  std::vector<std::unique_ptr<EngineThread>> retired_;
};

}  // namespace tsy::host
