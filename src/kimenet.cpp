/*
 * Empties the gathered block into the stream; nagy bypasses that block, so its callers run atad
 * first to keep the bytes in order.
 */
#include "kimenet.h"

#include <algorithm>

namespace kapcsolo {

kimenet::kimenet(std::ostream& cel, std::size_t blokk) : cel_(cel), blokk_(blokk) {
  puffer_.reserve(blokk_);
}

// Neither flushes nor reports a failed write; only kiurit does.
kimenet::~kimenet() {
  atad();
}

void kimenet::atad() {
  if (puffer_.empty()) return;
  cel_.write(puffer_.data(), static_cast<std::streamsize>(puffer_.size()));
  puffer_.clear();
}

void kimenet::nagy(std::string_view szoveg) {
  // Pieces follow kAlapBlokk even when blokk_ is smaller: 600 KiB goes out as 256, 256 and 88.
  for (std::size_t i = 0; i < szoveg.size(); i += kAlapBlokk) {
    const std::size_t n = std::min(kAlapBlokk, szoveg.size() - i);
    cel_.write(szoveg.data() + i, static_cast<std::streamsize>(n));
  }
}

bool kimenet::kiurit() {
  atad();
  cel_.flush();
  return !cel_.fail();
}

}  // namespace kapcsolo
