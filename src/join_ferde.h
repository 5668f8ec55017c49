// The walk's handling of crooked rows: rows whose value count differs from
// their table's attribute count. A walk holds one only when some level has
// such rows; inputs without them never reach this code.
//
// Such a row shifts the product positions of every later value. Crooked rows
// are walked only in the header's order, and a level's crooked rows are
// always candidates, beside the rows that the key selects, in input order.
// Below a crooked row the later levels' values stand elsewhere in the
// product, so their keys are worked out again for where they start (and
// indexed once per such place), and every product row holding a crooked row
// is tested at the end pair by pair, as the reference does.
//
// The walk (join_bejaras.h) calls in at each step of a level; `ertekei(m)`
// gives it the split values of level m's chosen row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "join_sor_iro.h"
#include "join_szint.h"
#include "join_terv.h"
#include "kulcs_index.h"
#include "tar.h"

namespace kapcsolo {

template <class H>
class ferde_kezelo {
 public:
  // The plan must walk in the header's order, and take every row of each
  // level (no reduction).
  ferde_kezelo(const tar& tarolo, const terv& jointerv, const szint_lista<H>& szintek,
               indexek<H>& indextar)
      : tv_(jointerv),
        sz_(szintek),
        ix_(indextar),
        n_(szintek.size()),
        szint_(n_),
        kezdet_(n_ + 1),
        eltolt_ertek_(n_),
        elso_ferde_(n_) {
    // The crooked rows of each table that has any, found once per table.
    for (std::size_t k = 0; k < n_; ++k) {
      const tar_tabla& tt = *szintek[k].tabla;
      if (tt.szabalyos) continue;
      auto [it, uj] = ferdek_.try_emplace(&tt);
      if (uj)
        for (H szoveg : szintek[k].sorok)
          if (tar::ertek_db(tarolo.sor(szoveg)) != tt.oszlopok.size()) it->second.push_back(szoveg);
      szint_[k].ferdek = it->second;
    }
  }

  // A new run of the walk: no row is chosen.
  void uj_futas() { elso_ferde_ = n_; }
  // Some chosen row is crooked.
  bool van_ferde_sor() const { return elso_ferde_ < n_; }

  // Level k starts on its candidates for the rows chosen above it: below a
  // crooked row, the index to look them up in (its key then `keresett(k)`);
  // otherwise none, and the level looks up as usual.
  template <class Ertekei>
  const kulcs_index<H>* eltolt_kereses(std::size_t k, Ertekei&& ertekei) {
    szint_[k].eltolva = elso_ferde_ < k;
    if (!szint_[k].eltolva) return nullptr;
    const eltolt_kulcs& ker = eltolt(k, kezdet_[k]);
    eltolt_ertek_[k].clear();
    for (std::size_t p : ker.masik) eltolt_ertek_[k].push_back(ertek_elotte(k, p, ertekei));
    szint_[k].index = ker.index;
    return ker.index;
  }
  bool eltolva(std::size_t k) const { return szint_[k].eltolva; }
  // The index level k looks up below a crooked row.
  const kulcs_index<H>* index(std::size_t k) const { return szint_[k].index; }
  std::span<const std::string_view> keresett(std::size_t k) const { return eltolt_ertek_[k]; }

  // Level k starts on a bucket: its crooked rows from the first on.
  void vodor_kezd(std::size_t k) { szint_[k].kurzor = 0; }
  // The next of two lists in input order: the bucket's row that matches
  // (`vodorbol`, when `illik`) and level k's crooked rows. False when both
  // are used up.
  bool valaszt(std::size_t k, bool illik, H vodorbol, H& szoveg, bool& ferde) const {
    std::span<const H> f = szint_[k].ferdek;
    const bool van = szint_[k].kurzor < f.size();
    ferde = !(illik && (!van || vodorbol < f[szint_[k].kurzor]));
    if (!ferde) {
      szoveg = vodorbol;
      return true;
    }
    if (van) szoveg = f[szint_[k].kurzor];
    return van;
  }
  // Level k chose a row holding `db` values, crooked or not.
  void valasztva(std::size_t k, bool ferde_sor, std::size_t db) {
    szint_[k].ferde = ferde_sor;
    kezdet_[k + 1] = kezdet_[k] + db;
    if (ferde_sor && elso_ferde_ > k) elso_ferde_ = k;
  }
  // Level k leaves its row; true when the next candidate is its next crooked
  // row (the row left was one).
  bool tovabb(std::size_t k) {
    if (elso_ferde_ == k) elso_ferde_ = n_;
    if (!szint_[k].ferde) return false;
    ++szint_[k].kurzor;
    return true;
  }

  // A product row holding a crooked row: its values laid side by side as the
  // product holds them. A column equal to an earlier one must hold a value,
  // and so must that one, and the two must agree; values past the schema all
  // stay.
  template <class Ertekei>
  void kiir_ellenorizve(sor_iro& iro, Ertekei&& ertekei) {
    const std::vector<std::uint32_t>& csoport = tv_.csoport;
    ertekek_.clear();
    for (std::size_t k = 0; k < n_; ++k) {
      const std::vector<std::string_view>& v = ertekei(k);
      ertekek_.insert(ertekek_.end(), v.begin(), v.end());
    }
    for (std::size_t q = 0; q < csoport.size(); ++q) {
      if (csoport[q] == q) continue;
      if (q >= ertekek_.size() || ertekek_[q] != ertekek_[csoport[q]]) return;
    }
    for (std::size_t q = 0; q < ertekek_.size(); ++q)
      if (q >= csoport.size() || csoport[q] == q) iro.ertek(ertekek_[q]);
    iro.sor_vege();
  }

 private:
  // How a level looks its rows up below a crooked row: the index, and for
  // each of its columns the product column whose value it must equal.
  struct eltolt_kulcs {
    const kulcs_index<H>* index = nullptr;
    std::vector<std::size_t> masik;
  };
  struct allapot {
    std::span<const H> ferdek;              // the level's crooked rows, in input order
    const kulcs_index<H>* index = nullptr;  // looked up below a crooked row
    H kurzor = 0;                           // the place among the crooked rows
    bool ferde = false;                     // the chosen row is crooked
    bool eltolva = false;                   // a row above is crooked
  };

  // The lookup of level k for its values starting at product column `kezd`
  // below a crooked row: each of its columns that stands at a product column
  // equal to an earlier one must equal that column's value, which is a key
  // when it lies before `kezd` and a pair inside the row otherwise.
  const eltolt_kulcs& eltolt(std::size_t k, std::size_t kezd) {
    auto [it, uj] = eltoltak_.try_emplace({k, kezd});
    eltolt_kulcs& ker = it->second;
    if (!uj) return ker;
    const tar_tabla& tt = *sz_[k].tabla;
    const std::vector<std::uint32_t>& csoport = tv_.csoport;
    std::vector<std::uint32_t> oszlopok;
    std::vector<oszlop_par> belso;
    for (std::uint32_t c = 0; c < tt.oszlopok.size() && kezd + c < csoport.size(); ++c) {
      std::size_t g = csoport[kezd + c];
      if (g == kezd + c) continue;
      if (g >= kezd) {
        belso.push_back({c, static_cast<std::uint32_t>(g - kezd)});
      } else {
        oszlopok.push_back(c);
        ker.masik.push_back(g);
      }
    }
    ker.index = &ix_.index(tt, sz_[k].sorok, oszlopok, belso);
    return ker;
  }

  // The value at product column p of the rows chosen above level k.
  template <class Ertekei>
  std::string_view ertek_elotte(std::size_t k, std::size_t p, Ertekei&& ertekei) {
    auto m = static_cast<std::size_t>(
        std::upper_bound(kezdet_.begin(), kezdet_.begin() + static_cast<std::ptrdiff_t>(k), p) -
        kezdet_.begin() - 1);
    return ertekei(m)[p - kezdet_[m]];
  }

  const terv& tv_;
  const szint_lista<H>& sz_;
  indexek<H>& ix_;
  const std::size_t n_;
  std::vector<allapot> szint_;
  std::vector<std::size_t> kezdet_;  // the product column each level's values start at
  std::vector<std::vector<std::string_view>> eltolt_ertek_;  // the keys below crooked rows
  std::map<std::pair<std::size_t, std::size_t>, eltolt_kulcs> eltoltak_;
  std::map<const tar_tabla*, std::vector<H>> ferdek_;
  std::size_t elso_ferde_;  // the first level whose row is crooked, or n_
  std::vector<std::string_view> ertekek_;
};

}  // namespace kapcsolo
