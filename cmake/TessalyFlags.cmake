# Compiler flags shared by every target. Bit-identical numbers on every machine need
# -ffp-contract=off (no fused multiply-add) and never -ffast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)

if(TESSALY_SANITIZE)
  # -O1 runs the instrumented tests several times faster than -O0; line tables are all that
  # the sanitizers' reports need.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

# Line tables are enough for backtraces and profiles; full debug information costs a quarter of
# each file's compile time.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

# mold links the large test programs in a fraction of the default linker's time.
if(NOT EMSCRIPTEN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(TESSALY_MOLD mold)
  if(TESSALY_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # x87 arithmetic would round differently from the page's WebAssembly; insist on SSE2 doubles.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "i[3-6]86")
    add_compile_options(-msse2 -mfpmath=sse)
  endif()
endif()

if(EMSCRIPTEN)
  # The generator's faults must reach the page as errors, not aborts.
  add_compile_options(-fexceptions)
endif()
