// tsy_pack_assets DIR OUT.cpp FUNCTION: packs the page's build into a C++ source. The output is
// rewritten only when its text changes, so an unchanged page does not relink tessaly.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/asset_pack.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tsy_pack_assets DIR OUT.cpp FUNCTION\n");
    return 2;
  }
  try {
    const std::string text = tsy::host::assetSource(tsy::host::packDirectory(argv[1]), argv[3]);
    std::ifstream old(argv[2], std::ios::binary);
    if (old && std::string{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()} == text) return 0;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "tsy_pack_assets: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tsy_pack_assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
