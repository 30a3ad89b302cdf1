// Reinterpreting a value's bytes. The WebAssembly toolchain's library lacks std::bit_cast.
#pragma once

#include <cstring>
#include <type_traits>

namespace tsy {

template <class To, class From>
To bitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From> && std::is_trivially_copyable_v<To>);
  To to;
  std::memcpy(&to, &from, sizeof(To));
  return to;
}

}  // namespace tsy
