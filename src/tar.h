// The compact store: the run's own form of the input. The input's bytes are
// kept in one buffer and a row is only where its text begins, so a table of a
// million rows costs one small array instead of a million vectors of strings.
//
// A row's text is its values separated by "," exactly as the reader split
// them, which is also how a row is written out. It holds no line end, and in
// the store every row is followed by one: the store puts line ends after the
// input's last byte, for a last row that the file does not end (eight of
// them, so that rows can be read eight bytes at a time). So a row is
// read from its first byte up to the first line end, and nothing needs to
// know where it ends beforehand. Values are found again by the reader's own
// rule: a value's first character is taken whatever it is, and the value runs
// to the next ","; only the last value of a row can be empty.
//
// The store is filled by the same reader as the table model (olvaso.h), the
// rows of a large table by several threads through the reader's own rule for
// a row line, and holds exactly what the model would hold: the header names in order, and the
// tables in input order with their attributes and rows. A store points into
// itself, so it is neither copied nor moved.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "bajtok.h"
#include "formatum.h"
#include "kimenet.h"
#include "puffer.h"

namespace kapcsolo {

struct tar_oszlop {
  std::string_view nev;
  std::string_view tipus;
};

struct tar_tabla {
  std::string_view nev;
  std::vector<tar_oszlop> oszlopok;
  std::size_t elso_sor = 0;  // rows [elso_sor, veg_sor) of the store
  std::size_t veg_sor = 0;
  bool szabalyos = true;  // every row holds one value per attribute
  std::size_t sor_db() const { return veg_sor - elso_sor; }
};

class tar {
 public:
  // Reads `bajtok` (text-mode rules already applied); writes nothing.
  //
  // Offsets into the input (and row numbers) are 32 bits wide for an input
  // under 4 GiB and 64 bits wide for a larger one, or when `szeles` asks for
  // them (tests); the join works with either (`szeles()` tells which).
  //
  // A large table's rows are read on `szalak` threads, in pieces of about
  // `darab` bytes (a smaller table, one of under two pieces, on one); the
  // store is the same whatever the number.
  explicit tar(puffer bajtok, bool szeles = false, unsigned szalak = 1,
               std::size_t darab = kOlvasoDarab);
  tar(const tar&) = delete;
  tar& operator=(const tar&) = delete;

  // Line ends put after the input.
  static constexpr std::size_t kPotlas = 8;
  // Bytes of rows that a thread reads at a time.
  static constexpr std::size_t kOlvasoDarab = std::size_t{1} << 20;

  // The header's names, in order.
  std::size_t nev_db() const { return szeles_ ? nevek64_.size() / 2 : nevek32_.size() / 2; }
  std::string_view nev(std::size_t i) const {
    if (szeles_) return {bajtok_.data() + nevek64_[2 * i], nevek64_[2 * i + 1]};
    return {bajtok_.data() + nevek32_[2 * i], nevek32_[2 * i + 1]};
  }
  const std::vector<tar_tabla>& tablak() const { return tablak_; }
  bool szeles() const { return szeles_; }
  // The input's bytes.
  std::size_t meret() const { return bajtok_.size() - kPotlas; }

  // The first byte of the row whose text begins at offset `kezd`.
  const char* sor(std::uint64_t kezd) const {
    assert(kezd < bajtok_.size());
    return bajtok_.data() + kezd;
  }
  // Where each row of `tabla` begins, in input order; H is the offsets' type
  // (std::uint64_t exactly when `szeles()`).
  template <class H>
  std::span<const H> sorai(const tar_tabla& tabla) const {
    if constexpr (sizeof(H) == sizeof(std::uint32_t)) {
      return {kezd32_.data() + tabla.elso_sor, tabla.sor_db()};
    } else {
      return {kezd64_.data() + tabla.elso_sor, tabla.sor_db()};
    }
  }

  // The whole text of the row that begins at `sor`.
  std::string_view szoveg(const char* sor) const {
    const char* veg = bajtok_.data() + bajtok_.size();
    const void* sorveg = std::memchr(sor, '\n', static_cast<std::size_t>(veg - sor));
    return std::string_view(sor, static_cast<std::size_t>(static_cast<const char*>(sorveg) - sor));
  }

  // Where the value that begins at p ends (bajtok.h); a value that begins at
  // the line end is the empty last value of its row.
  static const char* ertek_vege_innen(const char* p) {
    return *p == '\n' ? p : ertek_vege_elsotol(p);
  }

  // Value j of a row; the row must hold it.
  static std::string_view ertek(const char* sor, std::size_t j) {
    for (const char* p = sor;; --j) {
      const char* s = ertek_vege_innen(p);
      if (j == 0) return std::string_view(p, static_cast<std::size_t>(s - p));
      assert(*s == ',');
      p = s + 1;
    }
  }

  // Values `elso` to `utolso` of a row that holds them, as one piece of its
  // text.
  static std::string_view ertekek_kozt(const char* sor, std::size_t elso, std::size_t utolso) {
    assert(elso <= utolso);
    const char* p = sor;
    for (std::size_t j = 0; j < elso; ++j) {
      p = ertek_vege_innen(p);
      assert(*p == ',');
      ++p;
    }
    const char* s = ertek_vege_innen(p);
    for (std::size_t j = elso; j < utolso; ++j) {
      assert(*s == ',');
      s = ertek_vege_innen(s + 1);
    }
    return std::string_view(p, static_cast<std::size_t>(s - p));
  }

  // All values of a row, replacing the content of `ki`.
  static void ertekek_ide(const char* sor, std::vector<std::string_view>& ki) {
    ki.clear();
    for (const char* p = sor;;) {
      const char* s = ertek_vege_innen(p);
      ki.emplace_back(p, static_cast<std::size_t>(s - p));
      if (*s == '\n') return;
      p = s + 1;
    }
  }

  // The number of values in a row.
  static std::size_t ertek_db(const char* sor) {
    std::size_t db = 1;
    for (const char* s = ertek_vege_innen(sor); *s != '\n'; s = ertek_vege_innen(s + 1)) ++db;
    return db;
  }

  // Writes what the output file holds before the join: the header copy (every
  // byte the header took), then each table's block followed by an empty line,
  // flushing `fajl` after each. False when `fajl` failed.
  bool fajlba_ir(kimenet& fajl) const;
  // Lists every table on the console, each followed by an empty line.
  void kiir(kimenet& konzol) const;
  // Writes `tabla` in the form `f` (formatum.h).
  void tabla_ir(const tar_tabla& tabla, kimenet& ki, forma f) const;

 private:
  friend class tar_fogado;

  // Offset of row r's first byte.
  std::uint64_t hely(std::size_t r) const { return szeles_ ? kezd64_[r] : kezd32_[r]; }
  std::size_t sorok_szama() const { return szeles_ ? kezd64_.size() : kezd32_.size(); }

  puffer bajtok_;  // the input, then kPotlas line ends
  bool szeles_;
  std::string_view fejlec_;  // the header copy
  // Each name's offset and length: a header may hold a million names.
  std::vector<std::uint32_t> nevek32_;  // when not `szeles_`
  std::vector<std::uint64_t> nevek64_;  // when `szeles_`
  std::vector<tar_tabla> tablak_;
  nagy_tomb<std::uint32_t> kezd32_;  // offset of each row's first byte, when not `szeles_`
  nagy_tomb<std::uint64_t> kezd64_;  // the same, when `szeles_`
};

}  // namespace kapcsolo
