// The channel's binary envelope between the page and the host: a 4-byte little-endian JSON
// length, the JSON text, then the byte buffers back to back, listed under "buffers".
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/dispatcher.h"
#include "host/shared_bytes.h"

namespace tsy::host {

// One decoded envelope: the JSON (without its "buffers" key) and the buffers it lists.
struct Envelope {
  nlohmann::json json;
  std::vector<std::vector<std::uint8_t>> buffers;
  std::vector<bool> taken;  // buffers already moved out: each may be named once
};

// Largest envelope the host takes from the page.
inline constexpr std::size_t kMaxEnvelopeBytes = std::size_t{512} << 20;

// Reads an envelope; a malformed one (short length, bad JSON, lengths that do not add up
// to the rest) throws Failure.
Envelope decodeEnvelope(std::span<const std::uint8_t> bytes);

// The envelope as chunks: the length and JSON first, then each buffer moved in, not copied.
std::vector<SharedBytes> encodeEnvelope(nlohmann::json json, std::vector<std::vector<std::uint8_t>> buffers);

// The chunks joined into one byte string (for tests and small answers).
std::vector<std::uint8_t> joinChunks(const std::vector<SharedBytes>& chunks);

// The buffer a {"$buffer": i} field names, moved out of the envelope; Failure when the field
// is no such reference or names a buffer that is missing or already taken.
std::vector<std::uint8_t> takeBuffer(Envelope& envelope, const nlohmann::json& field);

// An engine request from its envelope: every {"$buffer": i} in the payload becomes a JSON
// binary value holding that buffer's bytes.
EngineRequest requestFromEnvelope(Envelope envelope);

// An engine answer as envelope chunks; the result's buffers are moved, never copied.
std::vector<SharedBytes> responseEnvelope(EngineResponse response);

}  // namespace tsy::host
