/*
 * Keeps engine threads under random ids and caps how many are live. A session leaves the map when
 * open needs its place or find sees its thread dead; both go through retire, which closes it and
 * parks it until a later sweep sees it finished. The counter stamped by open and by a successful
 * find gives the order of use.
 */
#include "host/engine_session.h"

#include <algorithm>

#include "host/random_hex.h"

namespace tsy::host {

SessionTable::SessionTable(std::size_t limit, FactoryFor factoryFor)
    : limit_(std::max<std::size_t>(limit, 1)), factoryFor_(std::move(factoryFor)) {}

SessionTable::~SessionTable() {
  // Closing all of them before any is destroyed lets the threads wind down together.
  for (auto& [id, entry] : live_) entry.session->close();
  for (auto& session : retired_) session->close();
  live_.clear();
  retired_.clear();
}

std::string SessionTable::open(const std::string& lang) {
  // First, so that a failure leaves every live session as it was.
  std::string id = randomHex(16);
  sweep();
  // The constructor raises a limit of 0 to 1, so live_ is not empty here.
  while (live_.size() >= limit_) {
    auto oldest = std::min_element(live_.begin(), live_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    retire(std::move(oldest->second.session));
    live_.erase(oldest);
  }
  const std::string name = "tsy-engine-" + std::string(lang == "en" ? "en" : "zh");
  live_[id] = {std::make_unique<EngineThread>(name, factoryFor_(name)), ++clock_};
  return id;
}

EngineThread* SessionTable::find(const std::string& id) {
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

void SessionTable::retire(std::unique_ptr<EngineThread> session) {
  session->close();
  retired_.push_back(std::move(session));
}

void SessionTable::sweep() {
  std::erase_if(retired_, [](const std::unique_ptr<EngineThread>& s) { return s->finished(); });
}

}  // namespace tsy::host
