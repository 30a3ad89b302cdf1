// Vectors for figure-sized pixel data, backed by huge pages where the system offers them.
#pragma once

#include <cstddef>
#include <vector>

namespace tsy {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) by huge pages,
// before anything there is touched. A figure's pixels are first written page by page, and on
// a virtual machine each 4 KiB page fault costs about 10 µs: 20 MB took 50 ms to fault in,
// 7 ms with huge pages. Does nothing for small buffers or where there is no such advice.
void adviseHugePages(const void* data, std::size_t bytes);

// count zero (value-initialised) elements in storage advised as above.
template <typename T>
std::vector<T> largeZeroedVector(std::size_t count) {
  std::vector<T> v;
  v.reserve(count);
  adviseHugePages(v.data(), count * sizeof(T));
  v.resize(count);
  return v;
}

}  // namespace tsy
