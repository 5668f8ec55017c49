#include "join_bejaras.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace kapcsolo {

template <class H>
bejaras<H>::bejaras(const tar& tarolo, const terv& jointerv, const szint_lista<H>& szintek,
                    indexek<H>& indextar, std::size_t keret, std::size_t blokk)
    : t_(tarolo),
      tv_(jointerv),
      sz_(szintek),
      n_(szintek.size()),
      szint_(n_),
      kulcs_ertek_(jointerv.kulcsok.size()),
      kulcs_forrasa_(jointerv.kulcsok.size()),
      szelet_(n_ - jointerv.elotag, keret),
      sorszamok_(n_ - jointerv.elotag),
      elore_(tarolo, jointerv, szintek),
      iro_(tarolo, jointerv, szintek, blokk) {
  if (!std::all_of(szintek.begin(), szintek.end(),
                   [](const szint_adatai<H>& s) { return s.tabla->szabalyos; }))
    ferde_ = std::make_unique<ferde_kezelo<H>>(tarolo, jointerv, szintek, indextar);
  if (ferde_) {
    forrasok_.resize(n_);
    std::iota(forrasok_.begin(), forrasok_.end(), 0u);
  } else {
    for (const kulcs& kk : jointerv.kulcsok) forrasok_.push_back(kk.forras.szint);
    std::sort(forrasok_.begin(), forrasok_.end());
    forrasok_.erase(std::unique(forrasok_.begin(), forrasok_.end()), forrasok_.end());
  }
  for (std::size_t i = 0; i < jointerv.kulcsok.size(); ++i)
    kulcs_forrasa_[i] = helye(jointerv.kulcsok[i].forras.szint);
  utolso_egyben_ = !ferde_ && jointerv.elotag == n_ && n_ >= 2 &&
                   szintek[jointerv.sorrend[n_ - 1]].index != nullptr;
  bontasok_.resize(forrasok_.size());
  bontott_.assign(forrasok_.size(), kNincs);
  std::vector<std::size_t> ertekei(forrasok_.size(), 0);
  for (std::uint32_t hol : kulcs_forrasa_) ++ertekei[hol];
  for (std::size_t n : ertekei) egy_erteku_.push_back(n == 1);
}

// Level k's place among the split rows; the level must have one.
template <class H>
std::uint32_t bejaras<H>::helye(std::size_t k) const {
  if (ferde_) return static_cast<std::uint32_t>(k);
  auto it = std::lower_bound(forrasok_.begin(), forrasok_.end(), k);
  assert(it != forrasok_.end() && *it == k);
  return static_cast<std::uint32_t>(it - forrasok_.begin());
}

template <class H>
bool bejaras<H>::futtat(std::span<const H> elso, std::string& ki, const atvevo& atvesz) {
  elso_ = elso;
  iro_.kezd(ki, atvesz);
  if (ferde_) ferde_->uj_futas();
  bejar();
  return !iro_.megallt();
}

// Places level k on its first candidate for the rows chosen above it; false
// when there is none.
template <class H>
bool bejaras<H>::elso_jelolt(std::size_t k) {
  if (ferde_ && ferde_->eltolt_kereses(
                    k, [this](std::size_t m) -> const auto& { return ertekei(m); }))
    return keresd(k, kulcs_olvaso::hash(keresett_ertek(k)));
  if (sz_[k].index == nullptr) {
    szint_allapot& a = szint_[k];
    a.kurzor = 0;
    a.hatar = static_cast<H>(sorai(k).size());
    return sorban(k);
  }
  return keresd(k, kulcsot_allit(k));
}

// Sets the key level k looks for from the rows chosen above it; returns its
// hash.
template <class H>
std::uint32_t bejaras<H>::kulcsot_allit(std::size_t k) {
  const std::size_t hely = tv_.kulcs_helye(k);
  std::span<const kulcs> ks = tv_.kulcsai(k);
  for (std::size_t i = 0; i < ks.size(); ++i)
    kulcs_ertek_[hely + i] = forras_erteke(kulcs_forrasa_[hely + i], ks[i].forras);
  // A level whose lookup was prefetched has its hash worked out already.
  std::uint32_t h;
  if (elore_.hash(k, szint_[tv_.sorrend[0]].kurzor, h)) return h;
  return kulcs_olvaso::hash(keresett_ertek(k));
}

// Places level k on its first row whose key, of hash h, is the one looked for.
template <class H>
bool bejaras<H>::keresd(std::size_t k, std::uint32_t h) {
  vodrot_kezd(k, h);
  return valaszt(k);
}

// Places level k's cursor at the start of the bucket of hash h.
template <class H>
void bejaras<H>::vodrot_kezd(std::size_t k, std::uint32_t h) {
  szint_allapot& a = szint_[k];
  const kulcs_index<H>& ix = *index(k);
  a.hatar = h;
  a.kurzor = ix.vodor_eleje(h);
  tobbit_ker(ix, a.kurzor, ix.vodor_vege(h), h);
  if (ferde_) ferde_->vodor_kezd(k);
}

// The rows of a bucket with several candidates are read one after another,
// each where it lies in its table: the texts of the candidates (hash h) among
// the entries a few after `eleje` are asked for together.
template <class H>
void bejaras<H>::tobbit_ker(const kulcs_index<H>& ix, H eleje, H veg, std::uint32_t h) const {
  for (H i = eleje + 1; i < veg && i <= eleje + kElobb; ++i)
    if (ix[i].hash == h) ix.sort_ker(t_.sor(ix[i].szoveg));
}

// Whether entry i of a bucket of hash h that ends at `veg` is a row whose key
// is `kulcs`. In a long bucket (a key many rows share) the text of the row a
// few entries on is asked for, since each row is read where it lies in its
// table.
template <class H>
bool bejaras<H>::illik(const kulcs_index<H>& ix, H i, H veg, std::uint32_t h,
                       std::span<const std::string_view> kulcs) {
  ++munka_;
  if (veg - i > kElobb) ix.sort_ker(t_.sor(ix[i + kElobb].szoveg));
  const typename kulcs_index<H>::jelolt& j = ix[i];
  return j.hash == h && olvaso_.egyezik(t_.sor(j.szoveg), ix.oszlopok(), kulcs);
}

// The last level of a walk that writes each row as it is found, without
// crooked rows: every row of its bucket whose key matches completes a result
// row, written at once. These are the rows, in the order, that elso_jelolt
// and kovetkezo_jelolt take one at a time, without the walk going down to
// the level and up again for each: one pass over the bucket. A bucket of a
// key that few rows hold (most) has its texts asked for already, by the
// walk's prefetch batch; in a longer one the texts of the rows a few entries
// on are asked for as the pass goes, and first of the ones before them.
template <class H>
void bejaras<H>::utolso_szint(std::size_t k) {
  const std::uint32_t h = kulcsot_allit(k);
  szint_allapot& a = szint_[k];
  const kulcs_index<H>& ix = *sz_[k].index;
  const std::span<const std::string_view> kulcs = keresett_ertek(k);
  a.hatar = h;
  const H eleje = ix.vodor_eleje(h), veg = ix.vodor_vege(h);
  if (veg - eleje > 2) tobbit_ker(ix, eleje, veg, h);
  for (a.kurzor = eleje; a.kurzor < veg; ++a.kurzor) {
    if (!illik(ix, a.kurzor, veg, h, kulcs)) continue;
    a.sor = ix[a.kurzor].szoveg;
    kiir();
    if (iro_.megallt()) return;
  }
}

template <class H>
bool bejaras<H>::kovetkezo_jelolt(std::size_t k) {
  szint_allapot& a = szint_[k];
  const bool ferden = ferde_ && ferde_->tovabb(k);
  if (index(k) == nullptr) {
    ++a.kurzor;
    return sorban(k);
  }
  if (!ferden) ++a.kurzor;
  return valaszt(k);
}

// Without keys: the level's crooked rows and those passing the pairs inside
// it, in order from the cursor on.
template <class H>
bool bejaras<H>::sorban(std::size_t k) {
  szint_allapot& a = szint_[k];
  const tar_tabla& tt = *sz_[k].tabla;
  std::span<const oszlop_par> belso = tv_.belso_parjai(k);
  std::span<const H> sorok = sorai(k);
  const bool elotolt = !elore_.ures() && k == tv_.sorrend[0];
  for (; a.kurzor < a.hatar; ++a.kurzor) {
    ++munka_;
    if (elotolt) elore_.tolt(elso_, a.kurzor);
    H szoveg = sorok[a.kurzor];
    if (tt.szabalyos && belso.empty()) return valasztva(k, szoveg, false);
    tar::ertekek_ide(t_.sor(szoveg), bontas_);
    if (bontas_.size() != tt.oszlopok.size()) return valasztva(k, szoveg, true);
    if (std::all_of(belso.begin(), belso.end(),
                    [&](const oszlop_par& p) { return bontas_[p.oszlop] == bontas_[p.masik]; }))
      return valasztva(k, szoveg, false);
  }
  return false;
}

// The bucket's next row that matches, or with crooked rows the next of the
// two lists.
template <class H>
bool bejaras<H>::valaszt(std::size_t k) {
  const bool illik = illeszkedo(k, keresett_ertek(k));
  const szint_allapot& a = szint_[k];
  if (!ferde_) return illik && valasztva(k, (*index(k))[a.kurzor].szoveg, false);
  H szoveg{};
  bool ferde = false;
  if (!ferde_->valaszt(k, illik, illik ? (*index(k))[a.kurzor].szoveg : H{}, szoveg, ferde))
    return false;
  return valasztva(k, szoveg, ferde);
}

template <class H>
bool bejaras<H>::valasztva(std::size_t k, H szoveg, bool ferde_sor) {
  szint_[k].sor = szoveg;
  if (ferde_)
    ferde_->valasztva(k, ferde_sor, ferde_sor ? ertekei(k).size() : sz_[k].tabla->oszlopok.size());
  return true;
}

// From the cursor on, within its bucket, the first row whose key is `kulcs`.
template <class H>
bool bejaras<H>::illeszkedo(std::size_t k, std::span<const std::string_view> kulcs) {
  szint_allapot& a = szint_[k];
  const kulcs_index<H>& ix = *index(k);
  const std::uint32_t h = keresett(k);
  const H veg = ix.vodor_vege(h);
  for (; a.kurzor < veg; ++a.kurzor)
    if (illik(ix, a.kurzor, veg, h, kulcs)) return true;
  return false;
}

// The key level k looks for: the values of the rows chosen above it.
template <class H>
std::span<const std::string_view> bejaras<H>::keresett_ertek(std::size_t k) const {
  if (ferde_ && ferde_->eltolva(k)) return ferde_->keresett(k);
  return {kulcs_ertek_.data() + tv_.kulcs_helye(k), tv_.kulcsai(k).size()};
}

// The value a key takes from the row chosen at `f.szint` (whose place is
// `hol`). Where the level gives one value to the plan's keys, and it is
// among the row's first few, it is found in the row's text, as a key's
// lookup does: splitting the whole row costs more than finding one value near
// its start, and a row that no one splits is written out from its text. A
// level that gives several values (a fact table to its dimensions), or one
// further on, has its row split once, for every key that takes one from it.
template <class H>
std::string_view bejaras<H>::forras_erteke(std::uint32_t hol, const hely& f) {
  if (!ferde_ && f.oszlop < kulcs_olvaso::kKevesOszlop && egy_erteku_[hol])
    return tar::ertek(t_.sor(szint_[f.szint].sor), f.oszlop);
  return bontva(hol, f.szint)[f.oszlop];
}

// The values of the row chosen at level k, whose place is `hely`, split
// when first asked for.
template <class H>
const std::vector<std::string_view>& bejaras<H>::bontva(std::uint32_t hely, std::size_t k) {
  std::vector<std::string_view>& v = bontasok_[hely];
  if (bontott_[hely] != szint_[k].sor) {
    tar::ertekek_ide(t_.sor(szint_[k].sor), v);
    bontott_[hely] = szint_[k].sor;
  }
  return v;
}

// Depth first over the plan's order. Below the first `elotag` levels a group
// is walked whole, its rows gathered and then written in order; a group too
// large for the budget is walked again for the rows after those written.
template <class H>
void bejaras<H>::bejar() {
  const std::vector<std::uint32_t>& sorrend = tv_.sorrend;
  const bool gyujtve = tv_.elotag < n_;
  std::size_t j = 0;
  bool van = elso_jelolt(sorrend[0]);
  for (;;) {
    if (iro_.megallt()) return;
    if (!van) {
      if (gyujtve && j == tv_.elotag && szelet_kesz()) {
        van = elso_jelolt(sorrend[j]);
        continue;
      }
      if (j == 0) return;
      --j;
      van = kovetkezo_jelolt(sorrend[j]);
    } else if (j + 1 == n_) {
      if (gyujtve) {
        gyujt();
      } else if (ferde_ && ferde_->van_ferde_sor()) {
        ferde_->kiir_ellenorizve(
            iro_, [this](std::size_t m) -> const auto& { return ertekei(m); });
      } else {
        kiir();
      }
      van = kovetkezo_jelolt(sorrend[j]);
    } else {
      ++j;
      if (j + 1 == n_ && utolso_egyben_) {
        utolso_szint(sorrend[j]);  // all its rows: then back up
        van = false;
      } else {
        van = elso_jelolt(sorrend[j]);
      }
    }
  }
}

// Offers the chosen rows of the levels after the group's to its sorting.
template <class H>
void bejaras<H>::gyujt() {
  for (std::size_t k = tv_.elotag; k < n_; ++k) sorszamok_[k - tv_.elotag] = szint_[k].sor;
  szelet_.ad(sorszamok_.data());
}

// Writes the group's rows gathered in this pass; true when it must be walked
// again.
template <class H>
bool bejaras<H>::szelet_kesz() {
  return szelet_.lezar([&](const H* sorok) {
    for (std::size_t k = tv_.elotag; k < n_; ++k) szint_[k].sor = sorok[k - tv_.elotag];
    kiir();
  });
}

template <class H>
void bejaras<H>::kiir() {
  // The levels with a place come in ascending order: `hely` follows them.
  std::size_t hely = 0;
  for (std::size_t k = 0; k < n_; ++k) {
    const H sor = szint_[k].sor;
    const bool van_helye = hely < forrasok_.size() && forrasok_[hely] == k;
    const bool bontott = van_helye && bontott_[hely] == sor;
    iro_.szint(k, t_.sor(sor), bontott ? &bontasok_[hely] : nullptr);
    hely += van_helye;
  }
  iro_.sor_vege();
}

template class bejaras<std::uint32_t>;
template class bejaras<std::uint64_t>;

}  // namespace kapcsolo
