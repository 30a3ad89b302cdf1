// One zlib stream made of independently deflated pieces (libdeflate), compressed on the
// calling thread and one worker, as parallel gzip tools do: every piece but the last ends
// with a full flush, and one Adler-32 covers the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tsy {

// Writes piece `index` into `buffer` (at most buffer.size() bytes) and returns its length.
// Called from two threads at once, never twice for the same piece.
using PieceFiller = std::function<std::size_t(std::size_t index, std::span<std::uint8_t> buffer)>;

// Deflates pieceCount pieces of at most maxPieceBytes each at zlib's level 0..9 into one zlib
// stream. The bytes depend only on the pieces, never on which thread compressed which.
std::vector<std::uint8_t> deflatePieces(std::size_t pieceCount, std::size_t maxPieceBytes, const PieceFiller& fill,
                                        int level);

// The same stream appended to out, with room left for `after` more bytes that the caller
// appends next (so they never make out grow again).
void appendDeflatedPieces(std::vector<std::uint8_t>& out, std::size_t pieceCount, std::size_t maxPieceBytes,
                          const PieceFiller& fill, int level, std::size_t after = 0);

// Where a raw deflate stream's final block starts and where its last bit ends, in bits
// from the start.
struct DeflateFinalBlock {
  std::uint64_t headerBit = 0;
  std::uint64_t endBit = 0;
};

// Walks the blocks of a raw deflate stream made by our own compressor. A malformed stream
// is an internal fault.
DeflateFinalBlock findFinalBlock(std::span<const std::uint8_t> raw);

}  // namespace tsy
