#include "host/engine_session.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <stdexcept>

namespace tsy::host {
namespace {

using Answers = std::vector<std::optional<EngineResponse>>;

// A handler that names its thread in each answer, waits on "wait" and dies on "die".
struct FakeEngine {
  std::shared_future<void> release;
  std::atomic<int> built{0};
  std::atomic<bool> holding{false};  // a "wait" job is in hand

  SessionTable::FactoryFor factoryFor() {
    return [this](const std::string&) -> EngineThread::HandlerFactory {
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

TEST(EngineThread, AnswersInOrderOnAThreadNamedForItsLanguage) {
  FakeEngine engine;
  std::promise<void> go;
  engine.release = go.get_future().share();
  go.set_value();
  Inbox inbox;
  EngineThread session("tsy-engine-en", engine.factoryFor()("tsy-engine-en"));
  for (int id = 1; id <= 3; ++id) ASSERT_TRUE(session.post({id, "render", {}}, inbox.reply()));
  const Answers got = inbox.wait(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(got[i].has_value());
    EXPECT_EQ(got[i]->id, i + 1);
    EXPECT_EQ(got[i]->kind, "tsy-engine-en");
  }
}

TEST(EngineThread, ADeadThreadFailsTheJobInHandAndAllQueuedOnes) {
  FakeEngine engine;
  std::promise<void> go;
  engine.release = go.get_future().share();
  Inbox inbox;
  EngineThread session("tsy-engine-zh", engine.factoryFor()("tsy-engine-zh"));
  ASSERT_TRUE(session.post({1, "die", {}}, inbox.reply()));
  ASSERT_TRUE(session.post({2, "render", {}}, inbox.reply()));
  ASSERT_TRUE(session.post({3, "render", {}}, inbox.reply()));
  go.set_value();
  const Answers got = inbox.wait(3);
  for (const auto& answer : got) EXPECT_FALSE(answer.has_value());
  while (!session.finished()) std::this_thread::yield();
  EXPECT_FALSE(session.alive());
  EXPECT_FALSE(session.post({4, "render", {}}, inbox.reply()));
}

TEST(EngineThread, AFactoryThatThrowsIsADeadThreadToo) {
  Inbox inbox;
  EngineThread session("tsy-engine-zh", []() -> EngineThread::Handler { throw std::bad_alloc(); });
  while (!session.finished()) std::this_thread::yield();
  EXPECT_FALSE(session.alive());
  EXPECT_FALSE(session.post({1, "render", {}}, inbox.reply()));
}

TEST(EngineThread, CloseFinishesTheJobInHandAndDropsTheQueue) {
  FakeEngine engine;
  std::promise<void> go;
  engine.release = go.get_future().share();
  Inbox inbox;
  EngineThread session("tsy-engine-zh", engine.factoryFor()("tsy-engine-zh"));
  ASSERT_TRUE(session.post({1, "wait", {}}, inbox.reply()));
  ASSERT_TRUE(session.post({2, "render", {}}, inbox.reply()));
  while (!engine.holding) std::this_thread::yield();
  session.close();  // must not wait for job 1
  EXPECT_EQ(inbox.wait(1).front(), std::nullopt);  // job 2 dropped
  go.set_value();
  const Answers got = inbox.wait(2);
  ASSERT_TRUE(got[1].has_value());
  EXPECT_EQ(got[1]->id, 1);
}

TEST(SessionTable, OpensFindsEvictsAndDropsDeadSessions) {
  FakeEngine engine;
  std::promise<void> go;
  engine.release = go.get_future().share();
  go.set_value();
  SessionTable table(2, engine.factoryFor());
  const std::string a = table.open("zh");
  const std::string b = table.open("en");
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.find("nope"), nullptr);
  ASSERT_NE(table.find(a), nullptr);  // a is now the newer one
  const std::string c = table.open("zh");
  EXPECT_EQ(table.find(b), nullptr);  // least recently used went
  EXPECT_NE(table.find(a), nullptr);
  EXPECT_NE(table.find(c), nullptr);
  EXPECT_EQ(table.size(), 2u);

  Inbox inbox;
  ASSERT_TRUE(table.find(c)->post({1, "die", {}}, inbox.reply()));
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
