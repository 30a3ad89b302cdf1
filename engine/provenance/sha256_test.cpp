/*
 * Checks SHA-256 digests against fixed hex strings, then checks that feeding a text in pieces
 * gives the same digest as hashing it whole.
 */
#include "engine/provenance/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tsy {
namespace {

TEST(Sha256, NistVectors) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room for the padding byte and 8-byte length in one 64-byte block, so a
  // second is needed.
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(sha256Hex("模拟"), "0b4949e73c846b16fc0d9fd698e2624626c25362f39a226e68b4de4002181327");
}

TEST(Sha256, StreamingInPiecesMatchesOneShot) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  const std::string expected = sha256Hex(text);
  // The sizes sit around the 55/56 padding limit and the 64-byte block edge.
  for (std::size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 128u}) {
    Sha256 h;
    for (std::size_t pos = 0; pos < text.size(); pos += piece) h.update(std::string_view(text).substr(pos, piece));
    EXPECT_EQ(hexDigest(h.finish()), expected) << piece;
  }
}

}  // namespace
}  // namespace tsy
