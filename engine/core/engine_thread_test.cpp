/*
 * Drives EngineThread with a fake handler whose wait and die jobs block on a shared future, so a
 * test decides when a job ends. Replies collect in an Inbox that the test waits on. Fake and inbox
 * are declared before the session, because its destructor joins a thread that still uses them.
 */
#include "engine/core/engine_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine/core/engine_thread_test_support.h"

namespace tsy {
namespace {

using engine_test::Answers;
using engine_test::FakeEngine;
using engine_test::Inbox;

TEST(EngineThread, AnswersInOrderOnAThreadNamedForItsLanguage) {
  FakeEngine engine;
  std::promise<void> go;
  engine.release = go.get_future().share();
  go.set_value();
  Inbox inbox;
  EngineThread session("tsy-engine-en", engine.handlerFactory());
  for (int id = 1; id <= 3; ++id) ASSERT_TRUE(session.post({id, "render", {}}, inbox.reply()));
  const Answers got = inbox.wait(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(got[i].has_value());
    EXPECT_EQ(got[i]->id, i + 1);
    // The fake puts its thread's name in kind, which shows the handler runs on the named thread.
    EXPECT_EQ(got[i]->kind, "tsy-engine-en");
  }
}

TEST(EngineThread, ADeadThreadFailsTheJobInHandAndAllQueuedOnes) {
  FakeEngine engine;
  std::promise<void> go;
  engine.release = go.get_future().share();
  Inbox inbox;
  EngineThread session("tsy-engine-zh", engine.handlerFactory());
  ASSERT_TRUE(session.post({1, "die", {}}, inbox.reply()));
  ASSERT_TRUE(session.post({2, "render", {}}, inbox.reply()));
  ASSERT_TRUE(session.post({3, "render", {}}, inbox.reply()));
  // Released only after all three posts, so jobs 2 and 3 are queued before job 1 can die.
  go.set_value();
  const Answers got = inbox.wait(3);
  for (const auto& answer : got) EXPECT_FALSE(answer.has_value());
  while (!session.finished()) std::this_thread::yield();
  EXPECT_FALSE(session.alive());
  EXPECT_FALSE(session.post({4, "render", {}}, inbox.reply()));
}

TEST(EngineThread, AFactoryThatThrowsIsADeadThreadToo) {
  Inbox inbox;
  // The handler is never built, so the loop is never reached and later posts are refused.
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
  EngineThread session("tsy-engine-zh", engine.handlerFactory());
  ASSERT_TRUE(session.post({1, "wait", {}}, inbox.reply()));
  ASSERT_TRUE(session.post({2, "render", {}}, inbox.reply()));
  while (!engine.holding) std::this_thread::yield();
  // holding shows job 1 has been taken; closing earlier could drop it with job 2.
  session.close();  // must not wait for job 1
  EXPECT_EQ(inbox.wait(1).front(), std::nullopt);  // job 2 dropped
  // Without this job 1 would never end, and the wait for two replies below would block.
  go.set_value();
  const Answers got = inbox.wait(2);
  ASSERT_TRUE(got[1].has_value());
  EXPECT_EQ(got[1]->id, 1);
}

}  // namespace
}  // namespace tsy
