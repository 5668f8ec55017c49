// The walk of the fast join: executes a plan (join_terv.h) over the store and
// gives the text of the result rows, in the product's order.
//
// The walk is depth first over the levels in the plan's order. A level with
// keys takes, for the rows chosen above it, the rows of its index's bucket
// whose key matches (in input order); a level without keys takes all its rows
// left after the reductions, each tested on the pairs inside it. So the walk
// finds exactly the rows of the product that agree on every pair of equal
// columns, in the product order of the plan's order. When that order is the
// header's, each row is written out the moment it is found and nothing is
// held; otherwise each group's rows are put back into header order
// (join_szelet.h) before they are written out. A walk can take a run of its
// first level's rows only, so that runs can be walked apart (join_szalak.h).
//
// Rows whose value count differs from their table's attribute count
// ("crooked") shift the positions of every later value of the product. They
// are walked only in the header's order: such a row is always a candidate of
// its level, beside the rows that the key selects, in input order. Below it
// the later tables' values stand elsewhere in the product, so their keys are
// worked out again for where they start (and indexed once per such place),
// and every product row holding a crooked row is tested at the end pair by
// pair, as the reference does. Inputs without crooked rows never take that
// way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "join_szelet.h"
#include "join_terv.h"
#include "kulcs_index.h"
#include "tar.h"

namespace kapcsolo {

// What the walk needs of one level besides the plan. H: the store's offsets.
template <class H>
struct szint_adatai {
  const tar_tabla* tabla = nullptr;
  std::span<const H> sorok;               // its rows left by the reductions, in input order
  const kulcs_index<H>* index = nullptr;  // by the plan's keys, when the level has any
  std::span<const H> ferde;               // its crooked rows, in input order
};

template <class H>
class bejaras {
 public:
  // Takes the text gathered so far and empties it; false when the run stops.
  using atvevo = std::function<bool(std::string&)>;

  // `keret`: the bytes a group's rows may hold while they are put in order.
  // `ix` makes the indexes that crooked rows need (only in the header's order).
  // `blokk`: the text gathered before it is handed over.
  bejaras(const tar& t, const terv& tv, const std::vector<szint_adatai<H>>& sz, indexek<H>& ix,
          std::size_t keret, std::size_t blokk);

  // Walks the result rows whose first walked level takes its rows from `elso`
  // (a run of that level's rows, in input order), appending their text to
  // `ki` and handing it to `atvesz` whenever it reaches the block size; what
  // is left at the end stays in `ki`. False when `atvesz` stopped the run.
  bool futtat(std::span<const H> elso, std::string& ki, const atvevo& atvesz);

 private:
  // How a level looks its rows up below a crooked row: the index, and for each
  // of its columns the product column whose value it must equal.
  struct eltolt_kereses {
    const kulcs_index<H>* index = nullptr;
    std::vector<std::size_t> masik;
  };

  // Level k's rows left by the reductions; for the first level walked, the
  // run of them that this walk takes.
  std::span<const H> sorai(std::size_t k) const {
    return k == tv_.sorrend[0] ? elso_ : sz_[k].sorok;
  }
  bool elso_jelolt(std::size_t k);
  bool keresd(std::size_t k, std::uint32_t h);
  void elore(std::size_t i);
  void elore_hash(std::size_t p, std::size_t j);
  bool kovetkezo_jelolt(std::size_t k);
  bool sorban(std::size_t k);
  bool valaszt(std::size_t k);
  bool valasztva(std::size_t k, H szoveg, bool ferde_sor);
  bool illeszkedo(std::size_t k);
  std::span<const std::string_view> keresett_ertek(std::size_t k) const;
  const std::vector<std::string_view>& ertekei(std::size_t k);
  const eltolt_kereses& eltolt(std::size_t k, std::size_t kezd);
  std::string_view ertek_elotte(std::size_t k, std::size_t p);

  void bejar();
  void gyujt();
  bool szelet_kesz();
  void marado_resz(std::size_t k);
  void kiir();
  void kiir_ellenorizve();
  void atad();

  const tar& t_;
  const terv& tv_;
  const std::vector<szint_adatai<H>>& sz_;
  indexek<H>& ix_;
  const std::size_t n_;
  const std::size_t blokk_;
  std::span<const H> elso_;    // the first walked level's rows in this run
  std::string* ki_ = nullptr;  // where the text goes
  const atvevo* atvesz_ = nullptr;
  bool megallt_ = false;  // `atvesz_` stopped the run
  bool van_ferde_ = false;
  std::vector<char> marad_egyben_;  // a level's kept columns are adjacent (or none)
  szelet<H> szelet_;
  // For each level: its cursor (a place in its rows, or in the key's bucket)
  // and where its candidates end; the place among the crooked rows; whether
  // the chosen row is crooked; the index in use (none without keys).
  std::vector<H> kurzor_, veg_, fkurzor_;
  std::vector<char> ferdet_;
  std::vector<const kulcs_index<H>*> aktiv_;
  // The key looked for: its hash, and its values (level k's at the plan's
  // kulcs_kezd[k]; below a crooked row, in `eltolt_ertek_[k]`).
  std::vector<std::uint32_t> keresett_;
  std::vector<std::string_view> kulcs_ertek_;
  std::vector<char> eltolva_;
  std::vector<H> hely_;            // the chosen row's offset
  std::vector<const char*> sor_;   // and its first byte
  std::vector<char> bontva_kesz_;  // and whether its values are split:
  // into `bontasok_[bontas_helye_[k]]`, given to a level the first time its
  // row is split, so that levels never split (most, in a long header) cost
  // nothing.
  std::vector<std::uint32_t> bontas_helye_;
  std::vector<std::vector<std::string_view>> bontasok_;
  // Only with crooked rows: the product column each level's values start at,
  // the lookups worked out below crooked rows, and their keys.
  std::vector<std::size_t> kezdet_;
  std::size_t elso_ferde_;  // the first level whose row is crooked, or n_
  std::map<std::pair<std::size_t, std::size_t>, eltolt_kereses> eltoltak_;
  std::vector<std::vector<std::string_view>> eltolt_ertek_;
  std::vector<H> sorszamok_;  // the tuple offered to the group's sorting
  // The levels looked up by the first level's values alone: their lookups are
  // prefetched while the first level's rows are scanned (`elore`), a batch of
  // kElore rows at a time, with the first level's columns that make each key
  // and the hashes of the batch's rows (for each such level).
  static constexpr std::size_t kElore = 64;
  static constexpr std::uint32_t kNincs = ~std::uint32_t{0};
  std::vector<std::size_t> elore_szint_;
  std::vector<std::vector<std::uint32_t>> elore_oszlop_;
  std::vector<std::uint32_t> elore_hash_;
  std::size_t elore_eleje_ = 0;       // the first level's position the batch starts at
  std::uint64_t elore_olvasott_ = 0;  // what the batch's loads read: never used
  std::vector<std::string_view> elore_kulcs_;
  std::vector<std::string_view> ertekek_;
  std::vector<std::string_view> bontas_;
  kulcs_olvaso olvaso_;
};

}  // namespace kapcsolo
