// The prefetch batch of the walk: the lookups that the first level's rows
// make, brought into the cache a batch of kElore rows at a time, before the
// walk reaches those rows. Two rounds: first the levels looked up by the
// first level's values alone; then the levels looked up by values of the
// first level and of those, taken from the rows each of those lookups finds
// (a chain of keys, A to B to C).
//
// The first round goes in steps a batch apart, so that what a step asks for
// has arrived when the next one reads it: while the walk is in batch b, the
// hashes of batch b + 3's keys are worked out and their buckets' bounds
// asked for, the first entries of batch b + 2's buckets are loaded (asked
// for, from a small index), and batch b + 1's lookups find their rows in
// those entries and ask for their texts (where no second round follows, of
// the bucket's first two rows, whatever their hash: a branch that goes
// either way costs more). The second round, for batch b, takes its keys from
// those texts, then loads all its buckets' bounds, then their first entries,
// each loop doing little besides its loads so that many are under way at
// once, and asks for the texts of the rows they find. By the time the walk
// reaches a row, its lookups find what they read in the cache.
//
// A first-round lookup may find several rows (a key that rows of the next
// table repeat), and the walk looks the next level up for each: the second
// round takes the keys of a few of them. The batch changes nothing the walk
// finds: it only hands back the first round's hashes, which are those the
// walk would work out itself. The second round's keys are read from rows the
// walk may not take (another key of the same hash, or a bucket's later
// rows), so they only bring memory in.
#pragma once

#include <algorithm>
#include <array>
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
  // Batches under way at once: the one the walk is in, and one ahead of it
  // for each of the first round's three steps (more would put the first
  // steps further ahead).
  static constexpr std::size_t kMelyseg = 4;
  // Entries of an index from which the batch loads them (bejegyzest_tolt).
  static constexpr std::size_t kBetoltve = std::size_t{1} << 20;
  static_assert(kMelyseg >= 3);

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
      betolt_.push_back(szintek[k].index->bejegyzesek_merete() >= kBetoltve);
      oszlop_.emplace_back();
      for (const kulcs& kk : ks) oszlop_.back().push_back(kk.forras.oszlop);
    }
    for (std::size_t k = 0; k < szintek.size() && masodik_.size() < kEloreSzintek; ++k)
      masodik_felvesz(jointerv, k);
    hash_.resize(kMelyseg * kElore * szint_.size());
    talalt_.resize(kMelyseg * kElore * (szint_.size() + 1));
    hash2_.reserve(kElore * kTobb * masodik_.size());
    bontott_.resize(szint_.size() + 1);
  }

  bool ures() const { return szint_.empty(); }

  // The walk is at position i of the first level's rows `elso`: where a
  // batch starts, the first round's steps move on by one batch each (the
  // bounds of the batch three ahead asked for, the first entries of the one
  // two ahead loaded, the texts of the next one's rows found), and the second
  // round is made for this batch. A run's first batch starts them all.
  void tolt(std::span<const H> elso, std::size_t i) {
    if (i % kElore != 0) return;
    const std::size_t b = i / kElore;
    if (i == 0 || elso.data() != sorok_.data() || elso.size() != sorok_.size() ||
        koteg_[hely(b)] != b) {
      sorok_ = elso;
      koteg_.fill(kNincs);
      for (std::size_t d = 0; d < kMelyseg; ++d) hashel(b + d);
      for (std::size_t d = 0; d + 1 < kMelyseg; ++d) bejegyzest_tolt(b + d);
      talal_mind(b);
    } else {
      hashel(b + kMelyseg - 1);
      bejegyzest_tolt(b + kMelyseg - 2);
    }
    talal_mind(b + 1);
    if (!masodik_.empty()) olvasott_ += masodik_kor(b);
  }

  // The hash of level k's key for the first level's row at position i, into
  // `h`, when a batch under way holds it.
  bool hash(std::size_t k, std::size_t i, std::uint32_t& h) const {
    const std::size_t b = i / kElore, s = hely(b), p = i % kElore;
    if (koteg_[s] != b || p >= db_[s]) return false;
    for (std::size_t e = 0; e < szint_.size(); ++e)
      if (szint_[e] == k) {
        h = hash_[(s * kElore + p) * szint_.size() + e];
        return true;
      }
    return false;
  }

 private:
  static constexpr std::size_t kNincs = ~std::size_t{0};

  // Batch b's place among those under way.
  static std::size_t hely(std::size_t b) { return b % kMelyseg; }

  // The first round's first step for batch b: its rows' hashes, and their
  // buckets' bounds asked for.
  void hashel(std::size_t b) {
    const std::size_t s = hely(b), e_db = szint_.size();
    koteg_[s] = b;
    db_[s] = b * kElore < sorok_.size() ? std::min(kElore, sorok_.size() - b * kElore) : 0;
    for (std::size_t p = 0; p < db_[s]; ++p) {
      hashek(sorok_[b * kElore + p], s * kElore + p);
      for (std::size_t e = 0; e < e_db; ++e)
        sz_[szint_[e]].index->vodrot_ker(hash_[(s * kElore + p) * e_db + e]);
    }
  }

  // The second step: the first entries of batch b's buckets loaded, of an
  // index whose entries are kBetoltve bytes or more; of a smaller one asked
  // for. Asked for from a large index, many were still not in a batch
  // later, where the next step waited for them (fk2 from 500,000 rows to 5M
  // 1.5-3% slower a run); loaded in a loop that does little else, they
  // arrive together. From a small one, which the cache holds, loading them
  // lost 1.5% (fk2 at 100,000 rows).
  void bejegyzest_tolt(std::size_t b) {
    const std::size_t s = hely(b), e_db = szint_.size();
    if (koteg_[s] != b) return;
    for (std::size_t j = s * kElore * e_db, v = j + db_[s] * e_db; j < v; ++j) {
      const kulcs_index<H>& ix = *sz_[szint_[j % e_db]].index;
      if (betolt_[j % e_db]) {
        olvasott_ += ix.elore2(hash_[j]);
      } else {
        ix.elsot_ker(hash_[j]);
      }
    }
  }

  // The third: the rows batch b's lookups find, their texts asked for.
  void talal_mind(std::size_t b) {
    const std::size_t s = hely(b);
    if (koteg_[s] != b) return;
    tobbi_[s].clear();
    for (std::size_t p = 0; p < db_[s]; ++p) {
      talalt_[(s * kElore + p) * (szint_.size() + 1)] = t_.sor(sorok_[b * kElore + p]);
      for (std::size_t e = 0; e < szint_.size(); ++e) talal(s, p, e);
    }
  }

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

  // The first-round lookup e of row p of the batch at place s. Where a second
  // round follows: the text of the first row it finds into talalt_, up to
  // kTobb - 1 further rows of the same hash into tobbi_ (their keys may
  // differ: they only bring memory in), and all their texts asked for.
  void talal(std::size_t s, std::size_t p, std::size_t e) {
    const std::size_t e_db = szint_.size();
    const std::uint32_t h = hash_[(s * kElore + p) * e_db + e];
    const kulcs_index<H>& ix = *sz_[szint_[e]].index;
    const char*& elso = talalt_[(s * kElore + p) * (e_db + 1) + e + 1];
    elso = nullptr;
    if (masodik_.empty()) {
      // Nothing reads these rows before the walk: the bucket's first two are
      // asked for, without looking for the hash.
      const H i = ix.vodor_eleje(h), v = ix.vodor_vege(h);
      if (i < v) ix.sort_ker(t_.sor(ix[i].szoveg));
      if (i + 1 < v) ix.sort_ker(t_.sor(ix[i + 1].szoveg));
      return;
    }
    std::size_t db = 0;
    for (H i = ix.vodor_eleje(h), v = ix.vodor_vege(h); i < v && db < kTobb; ++i) {
      if (ix[i].hash != h) continue;
      const char* sor = t_.sor(ix[i].szoveg);
      ix.sort_ker(sor);
      if (db++ == 0) {
        elso = sor;
      } else {
        tobbi_[s].push_back({p, e + 1, sor});
      }
    }
  }

  // The second round over batch b's rows, from the rows the first found
  // first, then from the further rows, each in place of its lookup's first.
  std::uint64_t masodik_kor(std::size_t b) {
    const std::size_t s = hely(b);
    if (koteg_[s] != b) return 0;
    const std::size_t f_db = szint_.size() + 1, m_db = masodik_.size();
    hash2_.clear();
    for (std::size_t p = 0; p < db_[s]; ++p)
      for (std::size_t e = 0; e < m_db; ++e)
        hash2_.push_back({e, masodik_hash((s * kElore + p) * f_db, e, {0, nullptr})});
    for (const tovabbi& t : tobbi_[s])
      for (std::size_t e = 0; e < m_db; ++e)
        if (hasznalja(e, t.forras))
          hash2_.push_back({e, masodik_hash((s * kElore + t.p) * f_db, e, {t.forras, t.sor})});
    std::uint64_t olvasott = 0;
    for (auto [e, h] : hash2_) olvasott += masodik_[e].index->elore1(h);
    for (auto [e, h] : hash2_) olvasott += masodik_[e].index->elore2(h);
    for (auto [e, h] : hash2_)
      if (const char* sor = masodik_[e].index->elso_talalt(h)) masodik_[e].index->sort_ker(sor);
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
  // start would cost the square of the row's values). The values are hashed
  // as each is found (kulcs_olvaso::hozzavesz).
  std::uint32_t masodik_hash(std::size_t j, std::size_t e,
                             std::pair<std::size_t, const char*> csere) {
    const auto& forrasai = masodik_[e].forras;
    std::uint32_t h = 0;
    for (auto [forras, oszlop] : forrasai) {
      const char* sor =
          csere.second != nullptr && forras == csere.first ? csere.second : talalt_[j + forras];
      if (sor == nullptr) return 0;
      std::string_view v;
      if (forrasai.size() <= kulcs_olvaso::kKevesOszlop) {
        v = tar::ertek(sor, oszlop);
      } else {
        auto& [bontott_sor, ertekek] = bontott_[forras];
        if (bontott_sor != sor) tar::ertekek_ide(sor, ertekek);
        bontott_sor = sor;
        v = ertekek[oszlop];
      }
      h = kulcs_olvaso::hozzavesz(h, v);
    }
    return h;
  }

  // The hashes of the keys that the first level's row `szoveg` gives, as row
  // j of the batches under way.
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
  std::vector<char> betolt_;  // whether their first entries are loaded (bejegyzest_tolt)
  // The hashes of the batches under way, at their places, row by row.
  std::vector<std::uint32_t> hash_;
  std::vector<masodik_szint> masodik_;  // the second round's levels
  // For the batches under way, at their places, row by row: the first
  // level's row, then the row each first-round lookup found first (null when
  // none).
  std::vector<const char*> talalt_;
  // A further row a first-round lookup found: the batch's row p, the
  // lookup's place among the sources of the second round's keys (e + 1).
  struct tovabbi {
    std::size_t p, forras;
    const char* sor;
  };
  std::array<std::vector<tovabbi>, kMelyseg> tobbi_;  // per batch under way
  // The second round's lookups: the level (its place in masodik_) and hash.
  std::vector<std::pair<std::size_t, std::uint32_t>> hash2_;
  std::span<const H> sorok_;  // the first level's rows of the run
  // The batch at each place, or kNincs.
  std::array<std::size_t, kMelyseg> koteg_ = [] {
    std::array<std::size_t, kMelyseg> a;
    a.fill(kNincs);
    return a;
  }();
  std::array<std::size_t, kMelyseg> db_{};  // its rows
  std::uint64_t olvasott_ = 0;              // what the batch's loads read: never used
  // Per source of the second round's keys (as in `masodik_szint`), the row
  // last split and its values.
  std::vector<std::pair<const char*, std::vector<std::string_view>>> bontott_;
  kulcs_olvaso olvaso_;
};

}  // namespace kapcsolo
