// The compact store: the run's own form of the input. The input's bytes are
// kept in one buffer, and names, types and values are views into it; a row is
// where its values begin, so a table of a million rows costs a few small
// arrays instead of a million vectors of strings.
//
// The store is filled by the same reader as the table model (olvaso.h) and
// holds exactly what the model would hold: the header names in order, and the
// tables in input order with their attributes and rows. A store points into
// itself, so it is neither copied nor moved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kimenet.h"

namespace kapcsolo {

struct tar_oszlop {
  std::string_view nev;
  std::string_view tipus;
};

struct tar_tabla {
  std::string_view nev;
  std::vector<tar_oszlop> oszlopok;
  std::uint32_t elso_sor = 0;  // rows [elso_sor, veg_sor) of the store
  std::uint32_t veg_sor = 0;
  std::size_t sor_db() const { return veg_sor - elso_sor; }
};

class tar {
 public:
  // Reads `bajtok` (text-mode rules already applied). As it reads, writes the
  // header copy and then each table's block, followed by an empty line, into
  // `fajl`, flushing at the end of each block. Inputs of 4 GiB or more do not
  // fit the store's offsets and raise std::bad_alloc.
  tar(std::string bajtok, kimenet& fajl);
  tar(const tar&) = delete;
  tar& operator=(const tar&) = delete;

  const std::vector<std::string_view>& nevek() const { return nevek_; }
  const std::vector<tar_tabla>& tablak() const { return tablak_; }

  // Row r of the store (an index between a table's elso_sor and veg_sor).
  std::size_t ertek_db(std::uint32_t r) const { return sorok_[r + 1].elso - sorok_[r].elso; }
  std::string_view ertek(std::uint32_t r, std::size_t j) const {
    std::size_t k = sorok_[r].elso + j;
    std::size_t veg = j + 1 < ertek_db(r) ? ertek_kezd_[k + 1] - 1 : sorok_[r].vege;
    return std::string_view(bajtok_.data() + ertek_kezd_[k], veg - ertek_kezd_[k]);
  }
  // The row's values as they stand in the input: separated by ",", which is
  // also how a row is written out.
  std::string_view sor_szoveg(std::uint32_t r) const {
    std::size_t kezd = ertek_kezd_[sorok_[r].elso];
    return std::string_view(bajtok_.data() + kezd, sorok_[r].vege - kezd);
  }

  // Lists every table on the console, each followed by an empty line.
  void kiir(kimenet& konzol) const;
  // Writes table t in the given form (formatum.h).
  void tabla_ir(const tar_tabla& t, kimenet& ki, bool fajl_forma) const;

 private:
  friend class tar_fogado;
  struct sor_hely {
    std::uint32_t elso;  // first value in ertek_kezd_
    std::uint32_t vege;  // offset just past the row's last value
  };

  std::string bajtok_;
  std::vector<std::string_view> nevek_;
  std::vector<tar_tabla> tablak_;
  std::vector<std::uint32_t> ertek_kezd_;  // offset of each value's first byte
  std::vector<sor_hely> sorok_;            // one past the last row: a sentinel
};

}  // namespace kapcsolo
