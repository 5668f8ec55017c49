/*
 * Gathered text leaves through `atad`, which must run before `nagy` writes past the block, or
 * bytes would arrive out of order.
 */
#include "kimenet.h"

namespace kapcsolo {

kimenet::kimenet(std::ostream& cel, std::size_t blokk) : cel_(cel), blokk_(blokk) {
  puffer_.reserve(blokk_);
}

kimenet::~kimenet() {
  atad();
}

void kimenet::atad() {
  if (puffer_.empty()) return;
  cel_.write(puffer_.data(), static_cast<std::streamsize>(puffer_.size()));
  puffer_.clear();
}

void kimenet::nagy(std::string_view szoveg) {
  cel_.write(szoveg.data(), static_cast<std::streamsize>(szoveg.size()));
}

bool kimenet::kiurit() {
  atad();
  cel_.flush();
  // The stream's fail state sticks, so an earlier write's failure still shows here.
  return !cel_.fail();
}

}  // namespace kapcsolo
