#include "join_bejaras.h"

#include <algorithm>

namespace kapcsolo {

template <class H>
bejaras<H>::bejaras(const tar& t, const terv& tv, const std::vector<szint_adatai<H>>& sz,
                    indexek<H>& ix, std::size_t keret, std::size_t blokk)
    : t_(t),
      tv_(tv),
      sz_(sz),
      ix_(ix),
      n_(sz.size()),
      blokk_(blokk),
      marad_egyben_(n_),
      szelet_(n_ - tv.elotag, keret),
      kurzor_(n_),
      veg_(n_),
      fkurzor_(n_),
      ferdet_(n_),
      aktiv_(n_),
      keresett_(n_),
      kulcs_ertek_(tv.kulcsok.size()),
      eltolva_(n_),
      hely_(n_),
      sor_(n_),
      bontva_kesz_(n_),
      bontas_helye_(n_, kNincs),
      elso_ferde_(n_),
      sorszamok_(n_ - tv.elotag) {
  for (std::size_t k = 0; k < n_; ++k) {
    std::span<const std::uint32_t> m = tv_.maradoi(k);
    marad_egyben_[k] = m.empty() || m.back() - m.front() + 1 == m.size();
    van_ferde_ = van_ferde_ || !sz_[k].tabla->szabalyos;
  }
  if (van_ferde_) {
    kezdet_.resize(n_ + 1);
    eltolt_ertek_.resize(n_);
  }
  // A few levels are enough to keep the memory busy; a header naming one
  // table a million times must not cost a ring of hashes per name.
  constexpr std::size_t kEloreSzintek = 4;
  for (std::size_t k = 0; k < n_ && !van_ferde_ && elore_szint_.size() < kEloreSzintek; ++k) {
    std::span<const kulcs> ks = tv_.kulcsai(k);
    if (ks.empty() || sz_[k].index == nullptr) continue;
    if (!std::all_of(ks.begin(), ks.end(),
                     [&](const kulcs& kk) { return kk.forras.szint == tv_.sorrend[0]; }))
      continue;
    elore_szint_.push_back(k);
    elore_oszlop_.emplace_back();
    for (const kulcs& kk : ks) elore_oszlop_.back().push_back(kk.forras.oszlop);
  }
  elore_hash_.resize(kElore * elore_szint_.size());
}

// The lookups of the first level's rows are brought into the cache a batch
// at a time: at the batch's first row, the hashes of all its keys are worked
// out, then all their buckets' bounds are read, then their first entries,
// then the texts of their first rows with the right hash. Each loop does
// little besides its loads, so that many of them are under way at once; by
// the time the walk reaches a row, its lookup finds what it reads in the
// cache.
template <class H>
void bejaras<H>::elore(std::size_t i) {
  if (i % kElore != 0) return;
  elore_eleje_ = i;
  const std::size_t db = std::min(kElore, elso_.size() - i);
  const std::size_t e_db = elore_szint_.size();
  for (std::size_t p = 0; p < db; ++p) elore_hash(i + p, p);
  std::uint64_t olvasott = 0;  // what the loads read, kept so that they stay
  for (std::size_t p = 0; p < db; ++p)
    for (std::size_t e = 0; e < e_db; ++e)
      olvasott += sz_[elore_szint_[e]].index->elore1(elore_hash_[p * e_db + e]);
  for (std::size_t p = 0; p < db; ++p)
    for (std::size_t e = 0; e < e_db; ++e)
      olvasott += sz_[elore_szint_[e]].index->elore2(elore_hash_[p * e_db + e]);
  for (std::size_t p = 0; p < db; ++p)
    for (std::size_t e = 0; e < e_db; ++e)
      olvasott += sz_[elore_szint_[e]].index->elore3(elore_hash_[p * e_db + e]);
  elore_olvasott_ += olvasott;
}

// The hashes of the keys that the first level's row at position p gives, as
// row j of the batch.
template <class H>
void bejaras<H>::elore_hash(std::size_t p, std::size_t j) {
  const tar_tabla& tt = *sz_[tv_.sorrend[0]].tabla;
  const char* sor = t_.sor(elso_[p]);
  for (std::size_t e = 0; e < elore_szint_.size(); ++e) {
    olvaso_.olvas(tt, sor, elore_oszlop_[e], {}, elore_kulcs_);
    elore_hash_[j * elore_szint_.size() + e] = kulcs_olvaso::hash(elore_kulcs_);
  }
}

template <class H>
bool bejaras<H>::futtat(std::span<const H> elso, std::string& ki, const atvevo& atvesz) {
  elso_ = elso;
  ki_ = &ki;
  atvesz_ = &atvesz;
  megallt_ = false;
  elso_ferde_ = n_;
  bejar();
  return !megallt_;
}

// Places level k on its first candidate for the rows chosen above it; false
// when there is none.
template <class H>
bool bejaras<H>::elso_jelolt(std::size_t k) {
  const szint_adatai<H>& s = sz_[k];
  eltolva_[k] = elso_ferde_ < k;
  if (eltolva_[k]) {
    const eltolt_kereses& ker = eltolt(k, kezdet_[k]);
    aktiv_[k] = ker.index;
    eltolt_ertek_[k].clear();
    for (std::size_t p : ker.masik) eltolt_ertek_[k].push_back(ertek_elotte(k, p));
  } else if (s.index != nullptr) {
    aktiv_[k] = s.index;
    std::string_view* ide = kulcs_ertek_.data() + tv_.kulcs_kezd[k];
    for (const kulcs& kk : tv_.kulcsai(k)) *ide++ = ertekei(kk.forras.szint)[kk.forras.oszlop];
    // A level whose lookups were prefetched has its hash worked out already.
    const std::size_t p = kurzor_[tv_.sorrend[0]] - elore_eleje_;
    for (std::size_t e = 0; e < elore_szint_.size(); ++e)
      if (elore_szint_[e] == k && p < kElore)
        return keresd(k, elore_hash_[p * elore_szint_.size() + e]);
  } else {
    aktiv_[k] = nullptr;
    kurzor_[k] = 0;
    veg_[k] = static_cast<H>(sorai(k).size());
    return sorban(k);
  }
  return keresd(k, kulcs_olvaso::hash(keresett_ertek(k)));
}

// Places level k on its first row whose key, of hash h, is the one looked for.
template <class H>
bool bejaras<H>::keresd(std::size_t k, std::uint32_t h) {
  keresett_[k] = h;
  kurzor_[k] = aktiv_[k]->vodor_eleje(h);
  veg_[k] = aktiv_[k]->vodor_vege(h);
  fkurzor_[k] = 0;
  return valaszt(k);
}

template <class H>
bool bejaras<H>::kovetkezo_jelolt(std::size_t k) {
  if (elso_ferde_ == k) elso_ferde_ = n_;  // the crooked row is left behind
  if (aktiv_[k] == nullptr) {
    ++kurzor_[k];
    return sorban(k);
  }
  ++(ferdet_[k] ? fkurzor_[k] : kurzor_[k]);
  return valaszt(k);
}

// Without keys: the level's crooked rows and those passing the pairs inside
// it, in order from the cursor on.
template <class H>
bool bejaras<H>::sorban(std::size_t k) {
  const szint_adatai<H>& s = sz_[k];
  std::span<const oszlop_par> belso = tv_.belso_parjai(k);
  std::span<const H> sorok = sorai(k);
  const bool elso = !elore_szint_.empty() && k == tv_.sorrend[0];
  for (; kurzor_[k] < veg_[k]; ++kurzor_[k]) {
    if (elso) elore(kurzor_[k]);
    H szoveg = sorok[kurzor_[k]];
    if (s.tabla->szabalyos && belso.empty()) return valasztva(k, szoveg, false);
    tar::ertekek_ide(t_.sor(szoveg), bontas_);
    if (bontas_.size() != s.tabla->oszlopok.size()) return valasztva(k, szoveg, true);
    if (std::all_of(belso.begin(), belso.end(),
                    [&](const oszlop_par& p) { return bontas_[p.oszlop] == bontas_[p.masik]; }))
      return valasztva(k, szoveg, false);
  }
  return false;
}

// The next of two lists, both in input order: the rows of the key's bucket
// that match it, and the crooked rows.
template <class H>
bool bejaras<H>::valaszt(std::size_t k) {
  const szint_adatai<H>& s = sz_[k];
  bool illik = illeszkedo(k);
  bool van_ferde = fkurzor_[k] < s.ferde.size();
  if (illik && (!van_ferde || (*aktiv_[k])[kurzor_[k]].szoveg < s.ferde[fkurzor_[k]]))
    return valasztva(k, (*aktiv_[k])[kurzor_[k]].szoveg, false);
  if (van_ferde) return valasztva(k, s.ferde[fkurzor_[k]], true);
  return false;
}

template <class H>
bool bejaras<H>::valasztva(std::size_t k, H szoveg, bool ferde_sor) {
  hely_[k] = szoveg;
  sor_[k] = t_.sor(szoveg);
  ferdet_[k] = ferde_sor;
  bontva_kesz_[k] = false;
  if (van_ferde_) {
    kezdet_[k + 1] = kezdet_[k] + (ferde_sor ? ertekei(k).size() : sz_[k].tabla->oszlopok.size());
    if (ferde_sor && elso_ferde_ > k) elso_ferde_ = k;
  }
  return true;
}

// From the cursor on, within its bucket, the first row whose key matches. In
// a long bucket (a key many rows share) the text of the row a few entries on
// is prefetched, since each row is read where it lies in its table.
template <class H>
bool bejaras<H>::illeszkedo(std::size_t k) {
  constexpr H kElobb = 8;
  const kulcs_index<H>& ix = *aktiv_[k];
  for (; kurzor_[k] < veg_[k]; ++kurzor_[k]) {
    if (veg_[k] - kurzor_[k] > kElobb) elore_tolt(t_.sor(ix[kurzor_[k] + kElobb].szoveg));
    const typename kulcs_index<H>::jelolt& j = ix[kurzor_[k]];
    if (j.hash == keresett_[k] &&
        olvaso_.egyezik(t_.sor(j.szoveg), ix.oszlopok(), keresett_ertek(k)))
      return true;
  }
  return false;
}

template <class H>
std::span<const std::string_view> bejaras<H>::keresett_ertek(std::size_t k) const {
  if (eltolva_[k]) return eltolt_ertek_[k];
  return {kulcs_ertek_.data() + tv_.kulcs_kezd[k], tv_.kulcsai(k).size()};
}

// The values of the row chosen at level k, split when first asked for.
template <class H>
const std::vector<std::string_view>& bejaras<H>::ertekei(std::size_t k) {
  if (bontas_helye_[k] == kNincs) {
    bontas_helye_[k] = static_cast<std::uint32_t>(bontasok_.size());
    bontasok_.emplace_back();
  }
  std::vector<std::string_view>& v = bontasok_[bontas_helye_[k]];
  if (!bontva_kesz_[k]) {
    tar::ertekek_ide(sor_[k], v);
    bontva_kesz_[k] = true;
  }
  return v;
}

// The lookup of level k for its values starting at product column `kezd`
// below a crooked row: each of its columns that stands at a product column
// equal to an earlier one must equal that column's value, which is a key when
// it lies before `kezd` and a pair inside the row otherwise.
template <class H>
const typename bejaras<H>::eltolt_kereses& bejaras<H>::eltolt(std::size_t k, std::size_t kezd) {
  auto [it, uj] = eltoltak_.try_emplace({k, kezd});
  eltolt_kereses& ker = it->second;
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
template <class H>
std::string_view bejaras<H>::ertek_elotte(std::size_t k, std::size_t p) {
  auto m = static_cast<std::size_t>(
      std::upper_bound(kezdet_.begin(), kezdet_.begin() + static_cast<std::ptrdiff_t>(k), p) -
      kezdet_.begin() - 1);
  return ertekei(m)[p - kezdet_[m]];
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
    if (megallt_) return;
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
      } else if (elso_ferde_ < n_) {
        kiir_ellenorizve();
      } else {
        kiir();
      }
      van = kovetkezo_jelolt(sorrend[j]);
    } else {
      ++j;
      van = elso_jelolt(sorrend[j]);
    }
  }
}

template <class H>
void bejaras<H>::gyujt() {
  for (std::size_t k = tv_.elotag; k < n_; ++k) sorszamok_[k - tv_.elotag] = hely_[k];
  szelet_.ad(sorszamok_.data());
}

// Writes the group's rows gathered in this pass; true when it must be walked
// again.
template <class H>
bool bejaras<H>::szelet_kesz() {
  return szelet_.lezar([&](const H* sorok) {
    for (std::size_t k = tv_.elotag; k < n_; ++k) {
      sor_[k] = t_.sor(sorok[k - tv_.elotag]);
      bontva_kesz_[k] = false;
    }
    kiir();
  });
}

// The kept columns of level k's row; adjacent ones are one piece of its text.
template <class H>
void bejaras<H>::marado_resz(std::size_t k) {
  std::string& ki = *ki_;
  std::span<const std::uint32_t> marad = tv_.maradoi(k);
  if (!bontva_kesz_[k]) {
    // A row not split is not split for this: the kept values are found by
    // scanning it once.
    if (marad_egyben_[k]) {
      bool egesz = marad.size() == sz_[k].tabla->oszlopok.size();
      ki.append(egesz ? t_.szoveg(sor_[k])
                      : tar::ertekek_kozt(sor_[k], marad.front(), marad.back()));
      return;
    }
    const char* p = sor_[k];
    for (std::size_t q = 0, m = 0; m < marad.size(); ++q) {
      const char* e = tar::ertek_vege_innen(p);
      if (q == marad[m]) {
        if (m++ != 0) ki.push_back(',');
        ki.append(p, static_cast<std::size_t>(e - p));
      }
      p = e + 1;
    }
    return;
  }
  const std::vector<std::string_view>& v = ertekei(k);
  if (marad_egyben_[k]) {
    const char* kezd = v[marad.front()].data();
    std::string_view utolso = v[marad.back()];
    ki.append(kezd, static_cast<std::size_t>(utolso.data() + utolso.size() - kezd));
    return;
  }
  for (std::size_t m = 0; m < marad.size(); ++m) {
    if (m != 0) ki.push_back(',');
    ki.append(v[marad[m]]);
  }
}

template <class H>
void bejaras<H>::kiir() {
  bool elso = true;
  for (std::size_t k = 0; k < n_; ++k) {
    if (tv_.maradoi(k).empty()) continue;
    if (!elso) ki_->push_back(',');
    elso = false;
    marado_resz(k);
  }
  atad();
}

// A product row holding a crooked row: its values laid side by side as the
// product holds them. A column equal to an earlier one must hold a value, and
// so must that one, and the two must agree; values past the schema all stay.
template <class H>
void bejaras<H>::kiir_ellenorizve() {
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
  bool elso = true;
  for (std::size_t q = 0; q < ertekek_.size(); ++q) {
    if (q < csoport.size() && csoport[q] != q) continue;
    if (!elso) ki_->push_back(',');
    elso = false;
    ki_->append(ertekek_[q]);
  }
  atad();
}

// Ends a result row; a full block is handed over.
template <class H>
void bejaras<H>::atad() {
  ki_->push_back('\n');
  if (ki_->size() >= blokk_ && !(*atvesz_)(*ki_)) megallt_ = true;
}

template class bejaras<std::uint32_t>;
template class bejaras<std::uint64_t>;

}  // namespace kapcsolo
