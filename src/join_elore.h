// The prefetch batch of the walk: the lookups that the first level's rows
// make, brought into the cache a batch of kElore rows at a time, before the
// walk reaches those rows. Two rounds: first the levels looked up by the
// first level's values alone; then the levels looked up by values of the
// first level and of those, taken from the rows each of those lookups finds
// (a chain of keys, A to B to C).
//
// In each round, the hashes of the batch's keys are worked out, then all
// their buckets' bounds are read, then their first entries, then the texts of
// their first rows with the right hash (in the first round, of a few rows
// where a second round follows). Each loop does little besides its
// loads, so that many of them are under way at once; by the time the walk
// reaches a row, its lookup finds what it reads in the cache. Texts that the
// batch itself does not read (where no second round follows, and the second
// round's) are only asked for, not loaded: the batch does not wait for them,
// and the walk goes on while they arrive. A first-round
// lookup may find several rows (a key that rows of the next table repeat),
// and the walk looks the next level up for each: the second round takes the
// keys of a few of them. The batch changes nothing the walk finds: it only
// hands back the first round's hashes, which are those the walk would work
// out itself. The second round's keys are read from rows the walk may not
// take (another key of the same hash, or a bucket's later rows), so they only
// bring memory in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "join_szint.h"
#include "join_terv.h"
#include "kulcs_index.h"
#include "tar.h"

namespace kapcsolo {

template <class H>
class elore_tolto {
 public:
  static constexpr std::size_t kElore = 64;
  // The rows of a first-round lookup whose second-round keys are taken.
  static constexpr std::size_t kTobb = 4;

  // Takes the first few levels that are looked up by the first walked
  // level's values alone (none when a level has crooked rows).
  elore_tolto(const tar& tarolo, const terv& jointerv, const szint_lista<H>& szintek)
      : t_(tarolo), sz_(szintek), elso_(jointerv.sorrend.empty() ? 0 : jointerv.sorrend[0]) {
    // A few levels are enough to keep the memory busy; a header naming one
    // table a million times must not cost a ring of hashes per name.
    constexpr std::size_t kEloreSzintek = 4;
    for (const szint_adatai<H>& s : szintek)
      if (!s.tabla->szabalyos) return;
    for (std::size_t k = 0; k < szintek.size() && szint_.size() < kEloreSzintek; ++k) {
      std::span<const kulcs> ks = jointerv.kulcsai(k);
      if (ks.empty() || szintek[k].index == nullptr) continue;
      if (!std::all_of(ks.begin(), ks.end(),
                       [&](const kulcs& kk) { return kk.forras.szint == elso_; }))
        continue;
      szint_.push_back(k);
      oszlop_.emplace_back();
      for (const kulcs& kk : ks) oszlop_.back().push_back(kk.forras.oszlop);
    }
    for (std::size_t k = 0; k < szintek.size() && masodik_.size() < kEloreSzintek; ++k)
      masodik_felvesz(jointerv, k);
    hash_.resize(kElore * szint_.size());
    talalt_.resize(kElore * (szint_.size() + 1));
    hash2_.reserve(kElore * kTobb * masodik_.size());
    bontott_.resize(szint_.size() + 1);
  }

  bool ures() const { return szint_.empty(); }

  // The walk is at position i of the first level's rows `elso`: where a
  // batch starts, its lookups are loaded.
  void tolt(std::span<const H> elso, std::size_t i) {
    if (i % kElore != 0) return;
    eleje_ = i;
    const std::size_t db = std::min(kElore, elso.size() - i);
    const std::size_t e_db = szint_.size();
    for (std::size_t p = 0; p < db; ++p) hashek(elso[i + p], p);
    std::uint64_t olvasott = 0;  // what the loads read, kept so that they stay
    for (std::size_t p = 0; p < db; ++p)
      for (std::size_t e = 0; e < e_db; ++e)
        olvasott += sz_[szint_[e]].index->elore1(hash_[p * e_db + e]);
    for (std::size_t p = 0; p < db; ++p)
      for (std::size_t e = 0; e < e_db; ++e)
        olvasott += sz_[szint_[e]].index->elore2(hash_[p * e_db + e]);
    tobbi_.clear();
    for (std::size_t p = 0; p < db; ++p) {
      talalt_[p * (e_db + 1)] = t_.sor(elso[i + p]);
      for (std::size_t e = 0; e < e_db; ++e) olvasott += talal(p, e);
    }
    if (!masodik_.empty()) olvasott += masodik_kor(db);
    olvasott_ += olvasott;
  }

  // The hash of level k's key for the first level's row at position i, into
  // `h`, when the batch holds it.
  bool hash(std::size_t k, std::size_t i, std::uint32_t& h) const {
    const std::size_t p = i - eleje_;
    if (i < eleje_ || p >= kElore) return false;
    for (std::size_t e = 0; e < szint_.size(); ++e)
      if (szint_[e] == k) {
        h = hash_[p * szint_.size() + e];
        return true;
      }
    return false;
  }

 private:
  // The second round's level: k, its index, and where each value of its key
  // comes from: the source (0 the first level, e + 1 the first round's
  // level e) and the column.
  struct masodik_szint {
    const kulcs_index<H>* index;
    std::vector<std::pair<std::size_t, std::uint32_t>> forras;
  };

  // Takes level k into the second round when its keys come from the first
  // level and the first round's levels, one of those at least.
  void masodik_felvesz(const terv& jointerv, std::size_t k) {
    std::span<const kulcs> ks = jointerv.kulcsai(k);
    if (ks.empty() || sz_[k].index == nullptr) return;
    if (std::find(szint_.begin(), szint_.end(), k) != szint_.end()) return;
    masodik_szint m{sz_[k].index, {}};
    for (const kulcs& kk : ks) {
      std::size_t forras = 0;
      if (kk.forras.szint != elso_) {
        auto it = std::find(szint_.begin(), szint_.end(), kk.forras.szint);
        if (it == szint_.end()) return;
        forras = static_cast<std::size_t>(it - szint_.begin()) + 1;
      }
      m.forras.emplace_back(forras, kk.forras.oszlop);
    }
    masodik_.push_back(std::move(m));
  }

  // The first-round lookup e of the batch's row p: the text of the first row
  // it finds into talalt_, and while a second round follows, up to kTobb - 1
  // further rows of the same hash into tobbi_ (their keys may differ: they
  // only bring memory in). Returns what it read of their texts, which it
  // reads where the second round will, and otherwise only asks for.
  std::uint64_t talal(std::size_t p, std::size_t e) {
    const std::size_t e_db = szint_.size();
    const std::uint32_t h = hash_[p * e_db + e];
    const kulcs_index<H>& ix = *sz_[szint_[e]].index;
    const char*& elso = talalt_[p * (e_db + 1) + e + 1];
    elso = nullptr;
    std::uint64_t olvasott = 0;
    std::size_t db = 0;
    for (H i = ix.vodor_eleje(h), v = ix.vodor_vege(h); i < v && db < kTobb; ++i) {
      if (ix[i].hash != h) continue;
      const char* sor = t_.sor(ix[i].szoveg);
      if (masodik_.empty()) {
        elore_tolt(sor);
      } else {
        olvasott += static_cast<unsigned char>(*sor);
      }
      if (db++ == 0) {
        elso = sor;
      } else {
        tobbi_.push_back({p, e + 1, sor});
      }
      if (masodik_.empty()) break;
    }
    return olvasott;
  }

  // The second round over the batch's db rows, from the rows the first found
  // first, then from the further rows, each in place of its lookup's first.
  std::uint64_t masodik_kor(std::size_t db) {
    const std::size_t f_db = szint_.size() + 1, m_db = masodik_.size();
    hash2_.clear();
    for (std::size_t p = 0; p < db; ++p)
      for (std::size_t e = 0; e < m_db; ++e)
        hash2_.push_back({e, masodik_hash(p * f_db, e, {0, nullptr})});
    for (const tovabbi& t : tobbi_)
      for (std::size_t e = 0; e < m_db; ++e)
        if (hasznalja(e, t.forras))
          hash2_.push_back({e, masodik_hash(t.p * f_db, e, {t.forras, t.sor})});
    std::uint64_t olvasott = 0;
    for (auto [e, h] : hash2_) olvasott += masodik_[e].index->elore1(h);
    for (auto [e, h] : hash2_) olvasott += masodik_[e].index->elore2(h);
    for (auto [e, h] : hash2_)
      if (const char* sor = masodik_[e].index->elso_talalt(h)) elore_tolt(sor);
    return olvasott;
  }

  // Whether the second round's level e takes values from `forras`.
  bool hasznalja(std::size_t e, std::size_t forras) const {
    return std::any_of(masodik_[e].forras.begin(), masodik_[e].forras.end(),
                       [&](const auto& f) { return f.first == forras; });
  }

  // The hash of the second round's level e for the rows found from
  // talalt_[j] on, the source `csere.first` read from the row `csere.second`
  // instead where that is not null; 0 (any bucket will do) when a lookup
  // found none. A key of a few columns takes each value from its row's start;
  // a longer one splits each row it reads once (finding each value from the
  // start would cost the square of the row's values).
  std::uint32_t masodik_hash(std::size_t j, std::size_t e,
                             std::pair<std::size_t, const char*> csere) {
    constexpr std::size_t kKevesOszlop = 4;
    const auto& forrasai = masodik_[e].forras;
    kulcs_.clear();
    for (auto [forras, oszlop] : forrasai) {
      const char* sor =
          csere.second != nullptr && forras == csere.first ? csere.second : talalt_[j + forras];
      if (sor == nullptr) return 0;
      if (forrasai.size() <= kKevesOszlop) {
        kulcs_.push_back(tar::ertek(sor, oszlop));
        continue;
      }
      auto& [bontott_sor, ertekek] = bontott_[forras];
      if (bontott_sor != sor) tar::ertekek_ide(sor, ertekek);
      bontott_sor = sor;
      kulcs_.push_back(ertekek[oszlop]);
    }
    return kulcs_olvaso::hash(kulcs_);
  }

  // The hashes of the keys that the first level's row `szoveg` gives, as row
  // j of the batch.
  void hashek(H szoveg, std::size_t j) {
    const tar_tabla& tt = *sz_[elso_].tabla;
    const char* sor = t_.sor(szoveg);
    for (std::size_t e = 0; e < szint_.size(); ++e)
      olvaso_.hash_olvas(tt, sor, oszlop_[e], {}, hash_[j * szint_.size() + e]);
  }

  const tar& t_;
  const szint_lista<H>& sz_;
  const std::size_t elso_;                          // the first level walked
  std::vector<std::size_t> szint_;                  // the levels prefetched
  std::vector<std::vector<std::uint32_t>> oszlop_;  // the first level's columns of their keys
  std::vector<std::uint32_t> hash_;                 // the batch's hashes, row by row
  std::vector<masodik_szint> masodik_;              // the second round's levels
  // Row by row: the first level's row, then the row each first-round lookup
  // found first (null when none).
  std::vector<const char*> talalt_;
  // A further row a first-round lookup found: the batch's row p, the
  // lookup's place among the sources of the second round's keys (e + 1).
  struct tovabbi {
    std::size_t p, forras;
    const char* sor;
  };
  std::vector<tovabbi> tobbi_;
  // The second round's lookups: the level (its place in masodik_) and hash.
  std::vector<std::pair<std::size_t, std::uint32_t>> hash2_;
  std::size_t eleje_ = 0;       // the position the batch starts at
  std::uint64_t olvasott_ = 0;  // what the batch's loads read: never used
  std::vector<std::string_view> kulcs_;
  // Per source of the second round's keys (as in `masodik_szint`), the row
  // last split and its values.
  std::vector<std::pair<const char*, std::vector<std::string_view>>> bontott_;
  kulcs_olvaso olvaso_;
};

}  // namespace kapcsolo
