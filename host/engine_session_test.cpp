/*
 * Takes a table with room for two sessions through opening, lookup, eviction, the death of a
 * thread and a fresh start, with a fake engine behind each thread.
 */
#include "host/engine_session.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine/core/engine_thread_test_support.h"

namespace tsy::host {
namespace {

using engine_test::FakeEngine;
using engine_test::Inbox;

SessionTable::FactoryFor factoryFor(FakeEngine& engine) {
  // Captures the engine by reference, so the engine must be declared before the table and outlive
  // it.
  return [&engine](const std::string&) { return engine.handlerFactory(); };
}

TEST(SessionTable, OpensFindsEvictsAndDropsDeadSessions) {
  FakeEngine engine;
  std::promise<void> go;
  engine.release = go.get_future().share();
  go.set_value();
  SessionTable table(2, factoryFor(engine));
  const std::string a = table.open("zh");
  const std::string b = table.open("en");
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.find("nope"), nullptr);
  // The stamps were a=1 and b=2; this lookup makes a=3, so b is the smallest when c opens.
  ASSERT_NE(table.find(a), nullptr);  // a is now the newer one
  const std::string c = table.open("zh");
  EXPECT_EQ(table.find(b), nullptr);  // least recently used went
  EXPECT_NE(table.find(a), nullptr);
  EXPECT_NE(table.find(c), nullptr);
  EXPECT_EQ(table.size(), 2u);

  Inbox inbox;
  ASSERT_TRUE(table.find(c)->post({1, "die", {}}, inbox.reply()));
  // The reply may arrive before the thread counts as dead, hence the polling.
  inbox.wait(1);
  while (table.find(c) != nullptr) std::this_thread::yield();
  EXPECT_EQ(table.size(), 1u);
  const std::string d = table.open("zh");  // a new engine for the next session
  ASSERT_NE(table.find(d), nullptr);
  ASSERT_TRUE(table.find(d)->post({2, "render", {}}, inbox.reply()));
  EXPECT_TRUE(inbox.wait(2)[1].has_value());
}

}  // namespace
}  // namespace tsy::host
