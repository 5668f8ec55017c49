// Where a value ends, for the reader, its reading of whole row lines and the
// splitting of stored rows alike: a value's first character is taken whatever
// it is, and the value runs to the next "," or line end. The ends are found
// eight bytes at a time, since all three do this for every byte of the input
// (the whole-line reading, for the lines that its 64-byte reading in
// olvaso.h leaves to it).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kapcsolo {

namespace reszlet {

// A mask whose lowest set bit marks the first byte of `w` (in memory order)
// equal to `c`; zero when there is none. Bits above the lowest may be set
// wrongly (a borrow runs on from a match): only the lowest one is read.
inline std::uint64_t egyezo_bajt(std::uint64_t w, unsigned char c) {
  constexpr std::uint64_t kEgyek = 0x0101010101010101ull, kFelsok = 0x8080808080808080ull;
  std::uint64_t x = w ^ (kEgyek * c);
  return (x - kEgyek) & ~x & kFelsok;
}

inline std::uint64_t vegek(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return egyezo_bajt(w, ',') | egyezo_bajt(w, '\n');
}

}  // namespace reszlet

// The first "," or line end in [p, e), or e.
inline const char* ertek_vege(const char* p, const char* e) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; e - p >= 8; p += 8)
      if (std::uint64_t m = reszlet::vegek(p)) return p + (std::countr_zero(m) >> 3);
  }
  while (p != e && *p != ',' && *p != '\n') ++p;
  return p;
}

// The first "," or line end from p on. Eight bytes from p on must be readable
// wherever p stands before that byte (the store pads its buffer so).
inline const char* ertek_vege(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    for (;; p += 8)
      if (std::uint64_t m = reszlet::vegek(p)) return p + (std::countr_zero(m) >> 3);
  } else {
    while (*p != ',' && *p != '\n') ++p;
    return p;
  }
}

// The end of the value whose first character is at p, before e (p != e).
inline const char* ertek_vege_elsotol(const char* p, const char* e) {
  return ertek_vege(p + 1, e);
}

// The end of the value whose first character is at p; as ertek_vege(p), with
// eight bytes readable from anywhere before the end.
inline const char* ertek_vege_elsotol(const char* p) {
  return ertek_vege(p + 1);
}

}  // namespace kapcsolo
