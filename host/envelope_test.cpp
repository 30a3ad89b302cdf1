/*
 * Checks the envelope in both directions: exact bytes out, the same JSON and buffers back in, and
 * a Failure for each kind of broken framing. The later tests go through requestFromEnvelope and
 * responseEnvelope, so they cover the path from page bytes to an engine request and from an engine
 * answer to page bytes.
 */
#include "host/envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/failure.h"

namespace tsy::host {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Builds an envelope by hand, without the encoder, so it can serve as the expected value and can
// also carry broken JSON or wrong lengths. A two-character text starts with 2, 0, 0, 0.
Bytes frame(const std::string& text, const Bytes& rest = {}) {
  const auto n = static_cast<std::uint32_t>(text.size());
  Bytes out;
  out.reserve(4 + text.size() + rest.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
  for (const std::uint8_t b : rest) out.push_back(b);
  return out;
}

TEST(Envelope, EncodesLengthJsonAndBuffersBackToBack) {
  std::vector<Bytes> buffers = {{1, 2, 3}, {}, {9}};
  const Bytes* first = &buffers[0];
  // Noted before the move: a moved vector keeps its heap block, so an equal address later proves
  // that nothing was copied.
  const std::uint8_t* firstData = first->data();
  const auto chunks = encodeEnvelope({{"a", 1}}, std::move(buffers));
  // One chunk for the length and JSON plus three for the buffers; the empty buffer gets its own
  // chunk.
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[1]->data(), firstData);  // moved, not copied
  EXPECT_EQ(joinChunks(chunks), frame(R"({"a":1,"buffers":[3,0,1]})", {1, 2, 3, 9}));
}

TEST(Envelope, DecodesWhatItEncodes) {
  // The reference names buffer 1, the second one, so a mix-up in offsets would return the two
  // sevens instead.
  const Bytes bytes = joinChunks(encodeEnvelope({{"name", "图.png"}, {"bytes", {{"$buffer", 1}}}}, {{7, 7}, {0, 255, 0}}));
  Envelope e = decodeEnvelope(bytes);
  EXPECT_EQ(e.json, (json{{"name", "图.png"}, {"bytes", {{"$buffer", 1}}}}));
  ASSERT_EQ(e.buffers.size(), 2u);
  EXPECT_EQ(takeBuffer(e, e.json["bytes"]), (Bytes{0, 255, 0}));
  EXPECT_THROW(takeBuffer(e, e.json["bytes"]), Failure);  // each buffer is named once
  // Two buffers exist, so index 2 is the first one out of range.
  EXPECT_THROW(takeBuffer(e, json{{"$buffer", 2}}), Failure);
  EXPECT_THROW(takeBuffer(e, json{{"$buffer", -1}}), Failure);
  EXPECT_THROW(takeBuffer(e, json("AAAA")), Failure);
}

TEST(Envelope, RefusesMalformedBytes) {
  // Each case breaks one rule, and its text labels the failure. For example, "length past the end"
  // states 9 bytes of JSON where 2 follow, and "lengths short of the rest" lists 1 byte where 2
  // follow.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"short length", {1, 0, 0}},
      {"length past the end", Bytes{9, 0, 0, 0, '{', '}'}},
      {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, '{', '}'}},
      {"not JSON", frame("{nope")},
      {"not an object", frame("[1,2]")},
      {"buffers not a list", frame(R"({"buffers":3})", {0, 0, 0})},
      {"negative length", frame(R"({"buffers":[-1]})")},
      {"fractional length", frame(R"({"buffers":[1.5]})", {0, 0})},
      {"lengths short of the rest", frame(R"({"buffers":[1]})", {1, 2})},
      {"lengths past the rest", frame(R"({"buffers":[3]})", {1, 2})},
      {"rest without buffers", frame(R"({})", {1})},
  };
  for (const auto& c : cases) EXPECT_THROW(decodeEnvelope(c.bytes), Failure) << c.what;
  // An empty list and a missing one both mean no buffers.
  EXPECT_NO_THROW(decodeEnvelope(frame(R"({"buffers":[]})")));
  EXPECT_NO_THROW(decodeEnvelope(frame(R"({})")));
}

TEST(Envelope, RequestBuffersReachTheEngineAsBinaryValues) {
  // The reference sits inside an object inside an array, so the walk has to go below the top
  // level.
  const Bytes body = joinChunks(encodeEnvelope(
      {{"id", 5}, {"kind", "m-load"}, {"name", "a.csv"}, {"files", {{{"bytes", {{"$buffer", 0}}}}}}}, {{'x', ',', 'y'}}));
  const EngineRequest r = requestFromEnvelope(decodeEnvelope(body));
  EXPECT_EQ(r.id, 5);
  EXPECT_EQ(r.kind, "m-load");
  EXPECT_EQ(r.payload["name"], "a.csv");
  ASSERT_TRUE(r.payload["files"][0]["bytes"].is_binary());
  // The cast compares the bytes alone, leaving out the binary value's subtype.
  EXPECT_EQ(static_cast<const Bytes&>(r.payload["files"][0]["bytes"].get_binary()), (Bytes{'x', ',', 'y'}));
  EXPECT_FALSE(r.payload.contains("buffers"));
  EXPECT_FALSE(r.payload.contains("id"));

  // The framing is correct here, so decoding succeeds and the failure comes from looking up buffer
  // 1 when only buffer 0 exists.
  const Bytes dangling = joinChunks(encodeEnvelope({{"id", 1}, {"kind", "m-load"}, {"bytes", {{"$buffer", 1}}}}, {{1}}));
  EXPECT_THROW(requestFromEnvelope(decodeEnvelope(dangling)), Failure);
  std::string deep = "{\"id\":1,\"kind\":\"k\",\"x\":";
  // A thousand nested arrays parse as valid JSON but go beyond the depth limit of 200.
  for (int i = 0; i < 1000; ++i) deep += "[";
  for (int i = 0; i < 1000; ++i) deep += "]";
  EXPECT_THROW(requestFromEnvelope(decodeEnvelope(frame(deep + "}"))), Failure);
}

TEST(Envelope, AnswersCarryTheResultAndItsBuffers) {
  EngineResponse ok;
  ok.id = 3;
  ok.ok = true;
  ok.kind = "render";
  ok.result = {{"width", 2}, {"height", 1}, {"rgba", {{"$buffer", 0}}}};
  ok.buffers = {Bytes(8, 200)};
  const Envelope e = decodeEnvelope(joinChunks(responseEnvelope(ok)));
  EXPECT_EQ(e.json, (json{{"id", 3}, {"ok", true}, {"kind", "render"}, {"result", ok.result}}));
  EXPECT_EQ(e.buffers, (std::vector<Bytes>{Bytes(8, 200)}));

  EngineResponse bad;
  bad.id = 4;
  bad.error = "没有这个模块：nope";
  bad.buffers = {Bytes(3)};  // a failure carries nothing but its message
  const Envelope f = decodeEnvelope(joinChunks(responseEnvelope(bad)));
  EXPECT_EQ(f.json, (json{{"id", 4}, {"ok", false}, {"error", "没有这个模块：nope"}}));
  EXPECT_TRUE(f.buffers.empty());

  EngineResponse odd;
  odd.id = 6;
  // The byte 0xFF never occurs in UTF-8; a strict dump would throw on it, while the encoder
  // replaces it.
  odd.error = std::string("bad \xFF byte");
  EXPECT_NO_THROW(responseEnvelope(odd));
}

}  // namespace
}  // namespace tsy::host
