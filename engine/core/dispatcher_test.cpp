/*
 * Exercises the dispatcher directly, then through an EngineThread, with real foundation renders.
 * The cases check that a failing request yields its message and leaves the engine usable, that
 * buffers turn into Base64 text, and that replies keep the order of posting.
 */
#include "engine/core/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "engine/core/engine_thread.h"

namespace tsy {
namespace {

using nlohmann::json;

const json kSpec = {{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}};

TEST(Dispatcher, AnswersFailuresWithTheMessageAndStaysUsable) {
  Dispatcher d(Language::Zh);
  const EngineResponse bad = d.handle({1, "render", {{"spec", {{"moduleId", "nope"}, {"seedCode", "FD-2026-0001"}}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "没有这个模块：nope");
  EXPECT_TRUE(bad.kind.empty());
  EXPECT_TRUE(bad.buffers.empty());

  const EngineResponse unknown = d.handle({2, "frobnicate", json::object()});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "未知的请求类型：frobnicate");

  const EngineResponse good = d.handle({3, "render", {{"spec", kSpec}, {"scale", 0.5}}});
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(good.id, 3);
  EXPECT_EQ(good.kind, "render");
  ASSERT_EQ(good.buffers.size(), 1u);
  EXPECT_EQ(good.result["rgba"], (json{{"$buffer", 0}}));
}

TEST(Dispatcher, CommandLineFormCarriesBuffersAsBase64) {
  EngineResponse r;
  r.id = 7;
  r.ok = true;
  r.kind = "render";
  // The three bytes of Man encode to the four characters TWFu, with no padding.
  r.result = {{"rgba", {{"$buffer", 0}}}, {"width", 1}};
  r.buffers = {{'M', 'a', 'n'}};
  EXPECT_EQ(responseToJsonWithBase64(r), (json{{"id", 7}, {"ok", true}, {"kind", "render"}, {"result", {{"rgba", "TWFu"}, {"width", 1}}}}));
  // id and kind are lifted out, so only scale remains in the payload.
  const EngineRequest q = requestFromJson({{"id", 4}, {"kind", "render"}, {"scale", 2}});
  EXPECT_EQ(q.id, 4);
  EXPECT_EQ(q.kind, "render");
  EXPECT_EQ(q.payload, (json{{"scale", 2}}));
}

TEST(EngineThread, AnswersInArrivalOrderAndTakesItsLanguageFromItsName) {
  EXPECT_EQ(languageFromThreadName("tsy-engine-en"), Language::En);
  EXPECT_EQ(languageFromThreadName("tsy-engine-zh"), Language::Zh);
  EXPECT_EQ(languageFromThreadName("other"), Language::Zh);

  std::vector<std::int64_t> order;
  std::promise<void> done;
  {
    EngineThread thread("tsy-engine-zh", dispatcherFactory("tsy-engine-zh"));
    const auto reply = [&](std::optional<EngineResponse> r) {
      // A request that fails inside the dispatcher still has an answer with its id; -1 would mean
      // the thread gave none.
      order.push_back(r ? r->id : -1);
      if (order.size() == 4) done.set_value();
    };
    ASSERT_TRUE(thread.post({1, "render", {{"spec", kSpec}, {"scale", 0.2}}}, reply));
    ASSERT_TRUE(thread.post({2, "nope", json::object()}, reply));
    ASSERT_TRUE(thread.post({3, "render", {{"spec", {{"moduleId", "x"}}}}}, reply));
    ASSERT_TRUE(thread.post({4, "render", {{"spec", kSpec}, {"scale", 0.2}}}, reply));
    // Leaving the block closes the thread and drops what is queued, so all four replies must be in
    // first. The join that follows also ends the thread's use of order before it is read.
    done.get_future().wait();
  }
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace tsy
