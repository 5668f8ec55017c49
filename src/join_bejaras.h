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
// The plans most joins have are walked in batches instead (join_koteges.h),
// which gives the same rows; this walk takes every plan.
//
// The walk keeps one small state per level. Beside it: the prefetch batch of
// the first level's lookups (join_elore.h), the writer of the rows' text
// (join_sor_iro.h), and, only when some level has crooked rows, their
// handling (join_ferde.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "join_elore.h"
#include "join_ferde.h"
#include "join_sor_iro.h"
#include "join_szelet.h"
#include "join_szint.h"
#include "join_terv.h"
#include "kulcs_index.h"
#include "tar.h"

namespace kapcsolo {

// H: the store's offsets.
template <class H>
class bejaras {
 public:
  using atvevo = sor_iro::atvevo;

  // `keret`: the bytes a group's rows may hold while they are put in order.
  // `indextar` makes the indexes that crooked rows need (only in the header's
  // order). `blokk`: the text gathered before it is handed over.
  bejaras(const tar& tarolo, const terv& jointerv, const szint_lista<H>& szintek,
          indexek<H>& indextar, std::size_t keret, std::size_t blokk);

  // Walks the result rows whose first walked level takes its rows from `elso`
  // (a run of that level's rows, in input order), appending their text to
  // `ki` and handing it to `atvesz` whenever it reaches the block size; what
  // is left at the end stays in `ki`. False when `atvesz` stopped the run.
  bool futtat(std::span<const H> elso, std::string& ki, const atvevo& atvesz);

  // The candidate rows this walk has looked at so far, over all its runs:
  // the measure of its work, whatever the rows give.
  std::size_t munka() const { return munka_; }

 private:
  // No row begins here: the store's offsets are smaller.
  static constexpr H kNincs = ~H{0};
  // How far ahead in a bucket row texts are asked for.
  static constexpr H kElobb = 8;

  // Where a level stands: the chosen row, and its candidates from `kurzor`
  // on: the rest of the bucket of the hash looked for (`keresett`) in its
  // index, or of its rows up to the end (`veg`) when it has no keys. Kept
  // small: a header may name a table a million times, and each walk keeps
  // one per level.
  struct szint_allapot {
    H sor = 0;  // the chosen row's offset
    H kurzor = 0;
    H hatar = 0;  // without keys, `veg`; with keys, `keresett`
  };

  // The index level k looks its rows up in; none when it takes them all.
  const kulcs_index<H>* index(std::size_t k) const {
    if (ferde_ && ferde_->eltolva(k)) return ferde_->index(k);
    return sz_[k].index;
  }
  // Level k's rows left by the reductions; for the first level walked, the
  // run of them that this walk takes.
  std::span<const H> sorai(std::size_t k) const {
    return k == tv_.sorrend[0] ? elso_ : sz_[k].sorok;
  }
  bool elso_jelolt(std::size_t k);
  std::uint32_t kulcsot_allit(std::size_t k);
  bool keresd(std::size_t k, std::uint32_t h);
  void vodrot_kezd(std::size_t k, std::uint32_t h);
  void tobbit_ker(const kulcs_index<H>& ix, H eleje, H veg, std::uint32_t h) const;
  bool illik(const kulcs_index<H>& ix, H i, H veg, std::uint32_t h,
             std::span<const std::string_view> kulcs);
  void utolso_szint(std::size_t k);
  bool kovetkezo_jelolt(std::size_t k);
  bool sorban(std::size_t k);
  bool valaszt(std::size_t k);
  bool valasztva(std::size_t k, H szoveg, bool ferde_sor);
  bool illeszkedo(std::size_t k, std::span<const std::string_view> kulcs);
  std::span<const std::string_view> keresett_ertek(std::size_t k) const;
  std::uint32_t helye(std::size_t k) const;
  const std::vector<std::string_view>& ertekei(std::size_t k) { return bontva(helye(k), k); }
  const std::vector<std::string_view>& bontva(std::uint32_t hely, std::size_t k);
  std::string_view forras_erteke(std::uint32_t hol, const hely& f);
  std::uint32_t keresett(std::size_t k) const {
    return static_cast<std::uint32_t>(szint_[k].hatar);
  }

  void bejar();
  void gyujt();
  bool szelet_kesz();
  void kiir();

  const tar& t_;
  const terv& tv_;
  const szint_lista<H>& sz_;
  const std::size_t n_;
  std::span<const H> elso_;  // the first walked level's rows in this run
  std::vector<szint_allapot> szint_;
  // The keys looked for, level k's at the plan's kulcs_helye(k): made once
  // when the level starts, read for every candidate. Levels of one shape
  // share them (see terv::kulcs_helye).
  std::vector<std::string_view> kulcs_ertek_;
  // Split values of chosen rows, one place for each level some key takes
  // its values from (every level, when some level has crooked rows): levels
  // never split, most in a long header, cost nothing. A place holds the
  // values of the row that begins at `bontott_[place]`.
  std::vector<std::uint32_t> forrasok_;       // the levels with a place, ascending
  std::vector<std::uint32_t> kulcs_forrasa_;  // for each of the plan's keys, its source's place
  std::vector<std::vector<std::string_view>> bontasok_;
  std::vector<H> bontott_;
  std::vector<char> egy_erteku_;          // per place: the plan's keys take one value of its level
  std::vector<std::string_view> bontas_;  // a row split to be tested
  szelet<H> szelet_;
  std::vector<H> sorszamok_;  // the tuple offered to the group's sorting
  elore_tolto<H> elore_;
  sor_iro iro_;
  std::unique_ptr<ferde_kezelo<H>> ferde_;  // only when some level has crooked rows
  kulcs_olvaso olvaso_;
  std::size_t munka_ = 0;
  // The last level walked writes its rows in one loop (utolso_szint).
  bool utolso_egyben_ = false;
};

}  // namespace kapcsolo
