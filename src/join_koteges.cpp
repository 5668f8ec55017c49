#include "join_koteges.h"

#include <algorithm>

#include "platform.h"

namespace kapcsolo {

// The header's order (elotag == n) walks level k at step k: a level's keys
// come from the levels before it in the header.
template <class H>
bool koteges_bejaras<H>::alkalmas(const terv& jointerv, const szint_lista<H>& szintek) {
  const std::size_t n = szintek.size();
  if (n < 2 || n > kLegtobbSzint || jointerv.metszet || jointerv.elotag != n) return false;
  for (const szint_adatai<H>& s : szintek)
    if (!s.tabla->szabalyos) return false;
  if (szintek[0].index != nullptr || !jointerv.kulcsai(0).empty() ||
      !jointerv.belso_parjai(0).empty())
    return false;
  for (std::size_t k = 1; k < n; ++k) {
    const kulcs_index<H>* ix = szintek[k].index;
    std::span<const kulcs> ks = jointerv.kulcsai(k);
    if (ix == nullptr || ks.empty() || ix->oszlopok().size() != ks.size()) return false;
    for (std::size_t i = 0; i < ks.size(); ++i)
      if (ix->oszlopok()[i] != ks[i].oszlop || ks[i].forras.szint >= k) return false;
  }
  return true;
}

template <class H>
koteges_bejaras<H>::koteges_bejaras(const tar& tarolo, const terv& jointerv,
                                    const szint_lista<H>& szintek, std::size_t blokk)
    : t_(tarolo), n_(szintek.size()), szint_(n_), iro_(tarolo, jointerv, szintek, blokk) {
  for (std::size_t k = 1; k < n_; ++k) {
    szint& sz = szint_[k];
    sz.index = szintek[k].index;
    for (const kulcs& kk : jointerv.kulcsai(k)) sz.kulcs.push_back(kk.forras);
    sz.ertekek.resize(kKoteg * sz.kulcs.size());
    sz.hash.resize(kKoteg);
    sz.eleje.resize(kKoteg);
    sz.vege.resize(kKoteg);
    if (k + 1 < n_) sz.kesz.reserve(kKoteg * (k + 1));
  }
}

template <class H>
bool koteges_bejaras<H>::futtat(std::span<const H> elso, std::string& ki, const atvevo& atvesz) {
  iro_.kezd(ki, atvesz);
  for (szint& sz : szint_) sz.kesz.clear();
  for (std::size_t i = 0; i < elso.size(); i += kKoteg) {
    const std::size_t db = std::min(kKoteg, elso.size() - i);
    munka_ += db;
    if (!kiterjeszt(1, elso.data() + i, db)) return false;
  }
  // What the levels still hold, shallowest first: each batch goes after all
  // that the deeper levels were given before it.
  for (std::size_t p = 1; p + 1 < n_; ++p) {
    std::vector<H>& kesz = szint_[p].kesz;
    if (!kesz.empty() && !kiterjeszt(p + 1, kesz.data(), kesz.size() / (p + 1))) return false;
    kesz.clear();
  }
  return !iro_.megallt();
}

// The lookups of level p for `db` partial rows of p rows each, up to where
// the keys are compared: the key's values and hash, the bucket's bounds, and
// the texts asked for of the rows the compare reads first, each step a loop
// of its own over the batch (see the header). Those rows are the ones of the
// key's hash among the bucket's first kElobb entries; the walk asks for the
// later ones of that hash as it reaches them. A text asked for that the
// compare skips takes a place among the loads under way, and a match
// further into the bucket waits for its text: asking for the first two
// entries' texts whatever their hash took fk2 at 1M and at 5M rows 1.1
// times as long.
// The run of first entries is asked for from both ends, so that one that
// crosses a cache line is under way whole.
template <class H>
void koteges_bejaras<H>::kereses_elott(std::size_t p, const H* sorok, std::size_t db) {
  szint& sz = szint_[p];
  const kulcs_index<H>& ix = *sz.index;
  const std::size_t kdb = sz.kulcs.size();
  for (std::size_t r = 0; r < db; ++r) {
    const H* s = sorok + r * p;
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < kdb; ++i) {
      const std::string_view v = tar::ertek(t_.sor(s[sz.kulcs[i].szint]), sz.kulcs[i].oszlop);
      sz.ertekek[r * kdb + i] = v;
      h = kulcs_olvaso::hozzavesz(h, v);
    }
    sz.hash[r] = h;
    ix.vodrot_ker(h);
  }
  for (std::size_t r = 0; r < db; ++r) {
    sz.eleje[r] = ix.vodor_eleje(sz.hash[r]);
    sz.vege[r] = ix.vodor_vege(sz.hash[r]);
    if (sz.eleje[r] < sz.vege[r]) {
      elore_tolt(&ix[sz.eleje[r]]);
      elore_tolt(&ix[elso_vege(sz.eleje[r], sz.vege[r]) - 1]);
    }
  }
  for (std::size_t r = 0; r < db; ++r) {
    const std::uint32_t h = sz.hash[r];
    for (H i = sz.eleje[r], v = elso_vege(sz.eleje[r], sz.vege[r]); i < v; ++i)
      if (ix[i].hash == h) ix.sort_ker(t_.sor(ix[i].szoveg));
  }
}

// Extends `db` partial rows of p rows each (levels 0 to p - 1) by
// level p's matching rows, in order; false when the run stopped.
template <class H>
bool koteges_bejaras<H>::kiterjeszt(std::size_t p, const H* sorok, std::size_t db) {
  kereses_elott(p, sorok, db);
  const szint& sz = szint_[p];
  const kulcs_index<H>& ix = *sz.index;
  const std::size_t kdb = sz.kulcs.size();
  for (std::size_t r = 0; r < db; ++r) {
    const std::span<const std::string_view> kulcs(sz.ertekek.data() + r * kdb, kdb);
    const std::uint32_t h = sz.hash[r];
    for (H i = sz.eleje[r], v = sz.vege[r]; i < v; ++i) {
      ++munka_;
      if (v - i > kElobb && ix[i + kElobb].hash == h) ix.sort_ker(t_.sor(ix[i + kElobb].szoveg));
      const typename kulcs_index<H>::jelolt& j = ix[i];
      if (j.hash != h || !olvaso_.egyezik(t_.sor(j.szoveg), ix.oszlopok(), kulcs)) continue;
      if (!tovabbad(p, sorok + r * p, j.szoveg)) return false;
    }
  }
  return true;
}

// The partial row `sor` (p rows) with `uj` chosen at level p: written out at
// the last level, otherwise added to the level's extended batch, which goes
// on to the next level when full.
template <class H>
bool koteges_bejaras<H>::tovabbad(std::size_t p, const H* sor, H uj) {
  if (p + 1 == n_) return kiir(sor, uj);
  std::vector<H>& kesz = szint_[p].kesz;
  kesz.insert(kesz.end(), sor, sor + p);
  kesz.push_back(uj);
  if (kesz.size() < kKoteg * (p + 1)) return true;
  if (!kiterjeszt(p + 1, kesz.data(), kKoteg)) return false;
  kesz.clear();
  return true;
}

// The result row of the rows `sor` at levels 0 to n - 2 and `utolso` at the
// last.
template <class H>
bool koteges_bejaras<H>::kiir(const H* sor, H utolso) {
  for (std::size_t k = 0; k + 1 < n_; ++k) iro_.szint(k, t_.sor(sor[k]), nullptr);
  iro_.szint(n_ - 1, t_.sor(utolso), nullptr);
  iro_.sor_vege();
  return !iro_.megallt();
}

template class koteges_bejaras<std::uint32_t>;
template class koteges_bejaras<std::uint64_t>;

}  // namespace kapcsolo
