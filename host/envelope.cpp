/*
 * Turns the page's bytes into engine requests and engine answers into byte chunks. Inbound,
 * decodeEnvelope checks the framing and splits off the buffers, then requestFromEnvelope swaps
 * each reference for the bytes it names. The taken flags travel with the envelope and make a
 * second use of a buffer an error. Outbound, responseEnvelope picks the fields and encodeEnvelope
 * frames them.
 */
#include "host/envelope.h"

#include <cstring>

#include "engine/base/failure.h"

namespace tsy::host {

using nlohmann::json;

namespace {

constexpr const char* kMalformed = "数据包格式不对";
constexpr std::size_t kMaxBuffers = 1 << 16;
// Deeper JSON than this is no request of ours; the walk below stays off the stack's edge.
constexpr int kMaxDepth = 200;

bool isBufferReference(const json& value) {
  // An object with further keys beside "$buffer" is ordinary data and stays as it is.
  return value.is_object() && value.size() == 1 && value.contains("$buffer");
}

void replaceReferences(json& value, Envelope& envelope, int depth) {
  // The message itself is depth 0, so a value at depth 200 still passes and one at 201 throws.
  if (depth > kMaxDepth) throw Failure(kMalformed);
  if (isBufferReference(value)) {
    value = json::binary(takeBuffer(envelope, value));
    return;
  }
  if (value.is_object() || value.is_array()) {
    for (json& child : value) replaceReferences(child, envelope, depth + 1);
  }
}

SharedBytes ownBytes(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace

Envelope decodeEnvelope(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes.size() > kMaxEnvelopeBytes) throw Failure(kMalformed);
  // Each byte is widened before its shift, so a high top byte cannot overflow an int. Bytes 5, 1,
  // 0, 0 give 5 + 256 = 261.
  const std::size_t length = std::size_t{bytes[0]} | std::size_t{bytes[1]} << 8 | std::size_t{bytes[2]} << 16 |
                             std::size_t{bytes[3]} << 24;
  // The size is at least 4 here, so the subtraction cannot wrap.
  if (length > bytes.size() - 4) throw Failure(kMalformed);
  const auto text = bytes.subspan(4, length);
  Envelope envelope;
  envelope.json = json::parse(text.begin(), text.end(), nullptr, false);
  if (envelope.json.is_discarded() || !envelope.json.is_object()) throw Failure(kMalformed);

  std::size_t offset = 4 + length;
  if (envelope.json.contains("buffers")) {
    const json& lengths = envelope.json["buffers"];
    if (!lengths.is_array() || lengths.size() > kMaxBuffers) throw Failure(kMalformed);
    envelope.buffers.reserve(lengths.size());
    for (const json& n : lengths) {
      // offset never passes the end, so the difference is the number of bytes left: with 5 left, a
      // length of 6 throws.
      if (!n.is_number_unsigned() || n.get<std::uint64_t>() > bytes.size() - offset) throw Failure(kMalformed);
      const auto size = static_cast<std::size_t>(n.get<std::uint64_t>());
      const auto part = bytes.subspan(offset, size);
      envelope.buffers.emplace_back(part.begin(), part.end());
      offset += size;
    }
    // Only after the loop, because lengths refers into this value.
    envelope.json.erase("buffers");
  }
  // Every byte must be accounted for, so trailing bytes are refused even when no "buffers" key is
  // present.
  if (offset != bytes.size()) throw Failure(kMalformed);
  envelope.taken.assign(envelope.buffers.size(), false);
  return envelope;
}

std::vector<SharedBytes> encodeEnvelope(json value, std::vector<std::vector<std::uint8_t>> buffers) {
  json lengths = json::array();
  // The sizes must be read before the buffers are moved out below; a "buffers" key already in
  // value is overwritten.
  for (const auto& b : buffers) lengths.push_back(b.size());
  value["buffers"] = std::move(lengths);
  // Engine texts are UTF-8 by rule; a stray byte must not lose the whole answer.
  const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 0xFFFFFFFFu) throw Failure("结果太大，无法传给界面");
  std::vector<std::uint8_t> head(4 + text.size());
  const auto n = static_cast<std::uint32_t>(text.size());
  head[0] = static_cast<std::uint8_t>(n);
  head[1] = static_cast<std::uint8_t>(n >> 8);
  head[2] = static_cast<std::uint8_t>(n >> 16);
  head[3] = static_cast<std::uint8_t>(n >> 24);
  std::memcpy(head.data() + 4, text.data(), text.size());

  std::vector<SharedBytes> chunks;
  chunks.reserve(1 + buffers.size());
  chunks.push_back(ownBytes(std::move(head)));
  for (auto& b : buffers) chunks.push_back(ownBytes(std::move(b)));
  return chunks;
}

std::vector<std::uint8_t> joinChunks(const std::vector<SharedBytes>& chunks) {
  std::size_t total = 0;
  for (const SharedBytes& c : chunks) total += c->size();
  std::vector<std::uint8_t> out;
  out.reserve(total);
  for (const SharedBytes& c : chunks) out.insert(out.end(), c->begin(), c->end());
  return out;
}

std::vector<std::uint8_t> takeBuffer(Envelope& envelope, const json& field) {
  if (!isBufferReference(field) || !field["$buffer"].is_number_integer()) throw Failure(kMalformed);
  const auto i = field["$buffer"].get<std::int64_t>();
  // The range tests come first because taken[i] is not bounds-checked.
  if (i < 0 || static_cast<std::uint64_t>(i) >= envelope.buffers.size() || envelope.taken[i]) throw Failure(kMalformed);
  envelope.taken[i] = true;
  return std::move(envelope.buffers[i]);
}

EngineRequest requestFromEnvelope(Envelope envelope) {
  // This runs before the fields move into the payload, and it reaches references at any level of
  // the message.
  replaceReferences(envelope.json, envelope, 0);
  // As requestFromJson, but moving the payload so the bytes are not copied again.
  json& message = envelope.json;
  EngineRequest request;
  if (message.contains("id") && message["id"].is_number_integer()) request.id = message["id"].get<std::int64_t>();
  if (message.contains("kind") && message["kind"].is_string()) request.kind = message["kind"].get<std::string>();
  for (auto it = message.begin(); it != message.end(); ++it) {
    // An id or kind of the wrong type is left out here too, so the request keeps its default for
    // that field.
    if (it.key() != "id" && it.key() != "kind") request.payload[it.key()] = std::move(it.value());
  }
  return request;
}

std::vector<SharedBytes> responseEnvelope(EngineResponse response) {
  // A failed answer drops its result and buffers and sends only the id and the error text.
  if (!response.ok) return encodeEnvelope({{"id", response.id}, {"ok", false}, {"error", response.error}}, {});
  return encodeEnvelope({{"id", response.id}, {"ok", true}, {"kind", response.kind}, {"result", std::move(response.result)}},
                        std::move(response.buffers));
}

}  // namespace tsy::host
