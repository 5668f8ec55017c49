#include "join_gyors.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formatum.h"
#include "join.h"
#include "platform.h"

namespace kapcsolo {

namespace {

// Where a column stands: the operand (level) and its position in that table.
struct hely {
  std::uint32_t szint;
  std::uint32_t oszlop;
};

struct nev_tipus_hash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& k) const {
    std::hash<std::string_view> h;
    return h(k.first) * 0x9E3779B97F4A7C15ull ^ h(k.second);
  }
};

// A column of this operand that must equal a column of an earlier one.
struct kulcs {
  std::uint32_t oszlop;  // in this operand
  hely masik;            // the earlier column: the first of its group
};

using oszlop_parok = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Rows of one table that pass the equal columns inside them (`belso`),
// grouped by the hash of their key columns (`oszlopok`): bucket b is
// [kezd[b], kezd[b + 1]), each bucket in input order. Only rows of the right
// length are indexed. One index serves every level that needs the same one,
// as when a table is named again and again.
struct kulcs_index {
  struct jelolt {
    std::uint32_t hash;
    std::uint32_t szoveg;  // where the row's text begins: one load less per lookup
  };
  std::vector<jelolt> sorok;
  std::vector<std::uint32_t> kezd;
  std::uint32_t maszk = 0;
};
using index_kulcs = std::tuple<const tar_tabla*, std::vector<std::uint32_t>, oszlop_parok>;

// How a level looks its rows up: the index, its key columns, and for each the
// product column whose value it must equal.
struct kereses {
  const kulcs_index* index = nullptr;
  std::vector<std::uint32_t> oszlopok;
  std::vector<std::size_t> masik;
};

// One operand table of the join, with what the join needs to know of it.
struct szint {
  const tar_tabla* tabla = nullptr;  // nullptr: an empty table (a name that matched nothing)
  oszlop_parok belso;                // equal columns inside it
  std::vector<kulcs> kulcsok;
  std::vector<std::uint32_t> marad;  // columns that stay in the result
  bool marad_egyben = false;         // the kept columns are adjacent (or none)
  kereses alap;                      // by `kulcsok`, when there are any
  std::vector<std::uint32_t> ferde;  // where each row of the wrong length begins
  // Below a row of the wrong length this table's values stand elsewhere in
  // the product: a lookup for each place they start at, made when needed.
  std::map<std::size_t, kereses> eltolt;
};

// The operands exactly as the reference join picks them: the last table of
// each name; for a name that matches nothing, the first two names give an
// empty table and a later one repeats the operand before it.
std::vector<const tar_tabla*> operandusok(const tar& t) {
  std::unordered_map<std::string_view, const tar_tabla*> utolso;
  for (const tar_tabla& tt : t.tablak()) utolso[tt.nev] = &tt;
  std::vector<const tar_tabla*> ops;
  for (std::string_view nev : t.nevek()) {
    auto it = utolso.find(nev);
    const tar_tabla* talalt = it == utolso.end() ? nullptr : it->second;
    if (talalt == nullptr && ops.size() >= 2) talalt = ops.back();
    ops.push_back(talalt);
  }
  return ops;
}

std::size_t oszlopszam(const tar_tabla* t) {
  return t == nullptr ? 0 : t->oszlopok.size();
}
std::size_t sorszam(const tar_tabla* t) {
  return t == nullptr ? 0 : t->sor_db();
}

// Sorts every column of the product into one of three kinds: the first of its
// group of equal columns (stays), equal to an earlier column of its own table
// (filters that table), or equal to a column of an earlier table (a key).
// The group's first column is the one the reference keeps, and requiring every
// later column to equal it is requiring every pair to be equal.
std::vector<szint> szintek(const std::vector<const tar_tabla*>& ops,
                           std::vector<tar_oszlop>& eredmeny_oszlopok) {
  std::unordered_map<std::pair<std::string_view, std::string_view>, hely, nev_tipus_hash> elso;
  std::vector<szint> sz(ops.size());
  for (std::uint32_t k = 0; k < ops.size(); ++k) {
    sz[k].tabla = ops[k];
    for (std::uint32_t q = 0; q < oszlopszam(ops[k]); ++q) {
      const tar_oszlop& o = ops[k]->oszlopok[q];
      auto [it, uj] = elso.try_emplace({o.nev, o.tipus}, hely{k, q});
      if (uj) {
        sz[k].marad.push_back(q);
        eredmeny_oszlopok.push_back(o);
      } else if (it->second.szint == k) {
        sz[k].belso.emplace_back(q, it->second.oszlop);
      } else {
        sz[k].kulcsok.push_back({q, it->second});
      }
    }
    const auto& m = sz[k].marad;
    sz[k].marad_egyben = m.empty() || m.back() - m.front() + 1 == m.size();
  }
  return sz;
}

// The join proper. Depth first over the levels: the earlier tables' rows vary
// slowest, and within a level candidates come in input order, so rows are
// produced in the order of the product.
//
// A row whose value count differs from its table's attribute count ("crooked"
// below) shifts every later value of the product. Such a row is always a
// candidate of its level, beside the rows that the key selects, in input
// order. Below it the later tables' values stand elsewhere in the product, so
// their keys are worked out again for where they start (and indexed once per
// such place), and every product row holding a crooked row is tested at the
// end pair by pair, as the reference does. Inputs without crooked rows never
// take that way.
class gyors_join {
 public:
  // Up to this many columns of a row are found by scanning it for each; more
  // are found by splitting it once.
  static constexpr std::size_t kKevesOszlop = 4;

  gyors_join(const tar& t, std::vector<szint>& sz, kimenet& fajl, kimenet& konzol)
      : t_(t),
        sz_(sz),
        n_(sz.size()),
        fajl_(fajl),
        konzol_(konzol),
        kurzor_(n_),
        veg_(n_),
        fkurzor_(n_),
        ferdet_(n_),
        aktiv_(n_),
        keresett_(n_),
        keresett_ertek_(n_),
        sor_(n_),
        bontva_(n_),
        bontva_kesz_(n_),
        kezdet_(n_ + 1),
        elso_ferde_(n_) {}

  void futtat() {
    bool van_ferde = false;
    for (szint& s : sz_) {
      if (!s.kulcsok.empty()) {
        for (const kulcs& k : s.kulcsok) s.alap.oszlopok.push_back(k.oszlop);
        s.alap.index = &index(s, s.alap.oszlopok, s.belso);
      }
      if (!s.tabla->szabalyos) ferdek(s);
      van_ferde = van_ferde || !s.tabla->szabalyos;
    }
    if (van_ferde) csoportok();
    bejar();
  }

 private:
  bool ferde(const szint& s, std::string_view sor) const {
    return !s.tabla->szabalyos && tar::ertek_db(sor) != s.tabla->oszlopok.size();
  }

  // A row's values, split once: a wide row is never scanned again per column.
  const std::vector<std::string_view>& bont(std::string_view sor) const {
    tar::ertekek_ide(sor, bontas_);
    return bontas_;
  }

  static bool belul_megfelel(const oszlop_parok& belso, const std::vector<std::string_view>& v) {
    for (auto [q, p] : belso)
      if (v[q] != v[p]) return false;
    return true;
  }

  std::uint32_t hash(std::uint32_t h, std::string_view v) const {
    return h * 0x9E3779B1u + static_cast<std::uint32_t>(hasito_(v));
  }

  // The hash of a row's key, or false when the row is crooked or fails the
  // equal columns inside it.
  bool sor_hash(const szint& s, const std::vector<std::uint32_t>& oszlopok,
                const oszlop_parok& belso, std::uint32_t r, std::uint32_t& h) const {
    std::string_view sor = t_.sor_szoveg(r);
    h = 0;
    if (s.tabla->szabalyos && belso.empty() && oszlopok.size() <= kKevesOszlop) {
      for (std::uint32_t q : oszlopok) h = hash(h, tar::ertek(sor, q));
      return true;
    }
    const std::vector<std::string_view>& v = bont(sor);
    if (v.size() != s.tabla->oszlopok.size() || !belul_megfelel(belso, v)) return false;
    for (std::uint32_t q : oszlopok) h = hash(h, v[q]);
    return true;
  }

  const kulcs_index& index(const szint& s, const std::vector<std::uint32_t>& oszlopok,
                           const oszlop_parok& belso) {
    auto [it, uj] = indexek_.try_emplace(index_kulcs{s.tabla, oszlopok, belso});
    if (uj) indexel(s, oszlopok, belso, it->second);
    return it->second;
  }

  // A counting sort by bucket: one pass counts, one pass back to front
  // places, so that each bucket lists its rows in input order and nothing else
  // is held meanwhile.
  void indexel(const szint& s, const std::vector<std::uint32_t>& oszlopok,
               const oszlop_parok& belso, kulcs_index& ix) {
    std::uint32_t meret = 1;
    while (meret < s.tabla->sor_db()) meret *= 2;
    ix.maszk = meret - 1;
    foglal_nagy_lapokkal(ix.kezd, std::size_t{meret} + 2);
    ix.kezd.assign(std::size_t{meret} + 2, 0);
    std::uint32_t h = 0;
    for (std::uint32_t r = s.tabla->elso_sor; r < s.tabla->veg_sor; ++r)
      if (sor_hash(s, oszlopok, belso, r, h)) ++ix.kezd[(h & ix.maszk) + 1];
    for (std::uint32_t b = 0; b < meret; ++b) ix.kezd[b + 1] += ix.kezd[b];
    ix.kezd[meret + 1] = ix.kezd[meret];
    foglal_nagy_lapokkal(ix.sorok, ix.kezd[meret]);
    ix.sorok.resize(ix.kezd[meret]);
    // kezd[b + 1] is now the end of bucket b; placing from the back leaves it
    // at the bucket's start, which the erase below moves to kezd[b].
    for (std::uint32_t r = s.tabla->veg_sor; r-- > s.tabla->elso_sor;)
      if (sor_hash(s, oszlopok, belso, r, h))
        ix.sorok[--ix.kezd[(h & ix.maszk) + 1]] = {h, t_.sor_helye(r)};
    ix.kezd.erase(ix.kezd.begin());
  }

  void ferdek(szint& s) {
    for (std::uint32_t r = s.tabla->elso_sor; r < s.tabla->veg_sor; ++r)
      if (ferde(s, t_.sor_szoveg(r))) s.ferde.push_back(t_.sor_helye(r));
  }

  // For each column of the product, the first column of its group.
  void csoportok() {
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::size_t, nev_tipus_hash>
        elso;
    for (const szint& s : sz_)
      for (const tar_oszlop& o : s.tabla->oszlopok)
        csoport_.push_back(elso.try_emplace({o.nev, o.tipus}, csoport_.size()).first->second);
  }

  // The lookup of level k for its values starting at product column `kezd`
  // below a crooked row: each of its columns that stands at a product column
  // equal to an earlier one must equal that column's value, which is a key
  // when it lies before `kezd` and a pair inside the row otherwise.
  const kereses& eltolt_kereses(std::size_t k, std::size_t kezd) {
    szint& s = sz_[k];
    auto [it, uj] = s.eltolt.try_emplace(kezd);
    kereses& ker = it->second;
    if (!uj) return ker;
    oszlop_parok belso;
    for (std::uint32_t c = 0; c < s.tabla->oszlopok.size() && kezd + c < csoport_.size(); ++c) {
      std::size_t g = csoport_[kezd + c];
      if (g == kezd + c) continue;
      if (g >= kezd) {
        belso.emplace_back(c, static_cast<std::uint32_t>(g - kezd));
      } else {
        ker.oszlopok.push_back(c);
        ker.masik.push_back(g);
      }
    }
    ker.index = &index(s, ker.oszlopok, belso);
    return ker;
  }

  // The value at product column p of the rows chosen above level k.
  std::string_view ertek_elotte(std::size_t k, std::size_t p) {
    std::size_t m = static_cast<std::size_t>(
        std::upper_bound(kezdet_.begin(), kezdet_.begin() + static_cast<std::ptrdiff_t>(k), p) -
        kezdet_.begin() - 1);
    return ertekei(m)[p - kezdet_[m]];
  }

  // Places level k on its first candidate for the rows chosen above it;
  // false when there is none.
  bool elso_jelolt(std::size_t k) {
    const szint& s = sz_[k];
    auto& ertekek = keresett_ertek_[k];
    ertekek.clear();
    if (elso_ferde_ < k) {
      const kereses& ker = eltolt_kereses(k, kezdet_[k]);
      aktiv_[k] = &ker;
      for (std::size_t p : ker.masik) ertekek.push_back(ertek_elotte(k, p));
    } else if (!s.kulcsok.empty()) {
      aktiv_[k] = &s.alap;
      for (const kulcs& k2 : s.kulcsok) ertekek.push_back(ertekei(k2.masik.szint)[k2.masik.oszlop]);
    } else {
      aktiv_[k] = nullptr;
      kurzor_[k] = s.tabla->elso_sor;
      veg_[k] = s.tabla->veg_sor;
      return sorban(k);
    }
    const kulcs_index& ix = *aktiv_[k]->index;
    std::uint32_t h = 0;
    for (std::string_view v : ertekek) h = hash(h, v);
    keresett_[k] = h;
    kurzor_[k] = ix.kezd[h & ix.maszk];
    veg_[k] = ix.kezd[(h & ix.maszk) + 1];
    fkurzor_[k] = 0;
    return valaszt(k);
  }

  bool kovetkezo_jelolt(std::size_t k) {
    if (elso_ferde_ == k) elso_ferde_ = n_;  // the crooked row is left behind
    if (aktiv_[k] == nullptr) {
      ++kurzor_[k];
      return sorban(k);
    }
    ++(ferdet_[k] ? fkurzor_[k] : kurzor_[k]);
    return valaszt(k);
  }

  // Without keys: the table's crooked rows and those passing the equal
  // columns inside it, in order from the cursor on.
  bool sorban(std::size_t k) {
    const szint& s = sz_[k];
    for (; kurzor_[k] < veg_[k]; ++kurzor_[k]) {
      std::string_view sor = t_.sor_szoveg(kurzor_[k]);
      if (s.tabla->szabalyos && s.belso.empty()) return valasztva(k, sor, false);
      const std::vector<std::string_view>& v = bont(sor);
      if (v.size() != s.tabla->oszlopok.size()) return valasztva(k, sor, true);
      if (belul_megfelel(s.belso, v)) return valasztva(k, sor, false);
    }
    return false;
  }

  // The next of two lists, both in input order: the rows of the key's bucket
  // that match it, and the crooked rows.
  bool valaszt(std::size_t k) {
    const szint& s = sz_[k];
    const kulcs_index& ix = *aktiv_[k]->index;
    bool illik = illeszkedo(k);
    bool van_ferde = fkurzor_[k] < s.ferde.size();
    if (illik && (!van_ferde || ix.sorok[kurzor_[k]].szoveg < s.ferde[fkurzor_[k]]))
      return valasztva(k, t_.sor_innen(ix.sorok[kurzor_[k]].szoveg), false);
    if (van_ferde) return valasztva(k, t_.sor_innen(s.ferde[fkurzor_[k]]), true);
    return false;
  }

  bool valasztva(std::size_t k, std::string_view sor, bool ferde_sor) {
    sor_[k] = sor;
    ferdet_[k] = ferde_sor;
    bontva_kesz_[k] = false;
    kezdet_[k + 1] = kezdet_[k] + (ferde_sor ? ertekei(k).size() : sz_[k].tabla->oszlopok.size());
    if (ferde_sor && elso_ferde_ > k) elso_ferde_ = k;
    return true;
  }

  // From the cursor on, within its bucket, the first row whose key matches.
  bool illeszkedo(std::size_t k) {
    const kereses& ker = *aktiv_[k];
    const kulcs_index& ix = *ker.index;
    for (; kurzor_[k] < veg_[k]; ++kurzor_[k]) {
      const kulcs_index::jelolt& j = ix.sorok[kurzor_[k]];
      if (j.hash == keresett_[k] && kulcs_egyezik(ker, t_.sor_innen(j.szoveg), keresett_ertek_[k]))
        return true;
    }
    return false;
  }

  bool kulcs_egyezik(const kereses& ker, std::string_view sor,
                     const std::vector<std::string_view>& ertekek) const {
    if (ker.oszlopok.size() <= kKevesOszlop) {
      for (std::size_t i = 0; i < ker.oszlopok.size(); ++i)
        if (tar::ertek(sor, ker.oszlopok[i]) != ertekek[i]) return false;
      return true;
    }
    const std::vector<std::string_view>& v = bont(sor);
    for (std::size_t i = 0; i < ker.oszlopok.size(); ++i)
      if (v[ker.oszlopok[i]] != ertekek[i]) return false;
    return true;
  }

  // The values of the row chosen at level k, split when first asked for.
  const std::vector<std::string_view>& ertekei(std::size_t k) {
    if (!bontva_kesz_[k]) {
      tar::ertekek_ide(sor_[k], bontva_[k]);
      bontva_kesz_[k] = true;
    }
    return bontva_[k];
  }

  void bejar() {
    std::size_t k = 0;
    bool van = elso_jelolt(0);
    for (;;) {
      if (!van) {
        if (k == 0) return;
        --k;
        van = kovetkezo_jelolt(k);
      } else if (k + 1 == n_) {
        if (elso_ferde_ < n_) {
          kiir_ellenorizve();
        } else {
          kiir();
        }
        van = kovetkezo_jelolt(k);
      } else {
        ++k;
        van = elso_jelolt(k);
      }
    }
  }

  // The kept columns of level k's row; adjacent ones are one piece of its text.
  void marado_resz(std::size_t k) {
    const szint& s = sz_[k];
    if (s.marad.size() == s.tabla->oszlopok.size()) {
      sor_szoveg_.append(sor_[k]);
      return;
    }
    const std::vector<std::string_view>& v = ertekei(k);
    if (s.marad_egyben) {
      const char* kezd = v[s.marad.front()].data();
      std::string_view utolso = v[s.marad.back()];
      sor_szoveg_.append(kezd, static_cast<std::size_t>(utolso.data() + utolso.size() - kezd));
      return;
    }
    for (std::size_t m = 0; m < s.marad.size(); ++m) {
      if (m != 0) sor_szoveg_.push_back(',');
      sor_szoveg_.append(v[s.marad[m]]);
    }
  }

  void kiir() {
    sor_szoveg_.clear();
    bool elso = true;
    for (std::size_t k = 0; k < n_; ++k) {
      const szint& s = sz_[k];
      if (s.marad.empty()) continue;
      if (!elso) sor_szoveg_.push_back(',');
      elso = false;
      marado_resz(k);
    }
    atad();
  }

  // A product row holding a crooked row: its values laid side by side as the
  // product holds them. A column equal to an earlier one must hold a value,
  // and so must that one, and the two must agree; values past the schema all
  // stay.
  void kiir_ellenorizve() {
    ertekek_.clear();
    for (std::size_t k = 0; k < n_; ++k) {
      const std::vector<std::string_view>& v = ertekei(k);
      ertekek_.insert(ertekek_.end(), v.begin(), v.end());
    }
    for (std::size_t q = 0; q < csoport_.size(); ++q) {
      if (csoport_[q] == q) continue;
      if (q >= ertekek_.size() || ertekek_[q] != ertekek_[csoport_[q]]) return;
    }
    sor_szoveg_.clear();
    bool elso = true;
    for (std::size_t q = 0; q < ertekek_.size(); ++q) {
      if (q < csoport_.size() && csoport_[q] != q) continue;
      if (!elso) sor_szoveg_.push_back(',');
      elso = false;
      sor_szoveg_.append(ertekek_[q]);
    }
    atad();
  }

  void atad() {
    sor_szoveg_.push_back('\n');
    konzol_.ir(sor_szoveg_);
    fajl_.ir(sor_szoveg_);
  }

  const tar& t_;
  std::vector<szint>& sz_;
  const std::size_t n_;
  kimenet& fajl_;
  kimenet& konzol_;
  // For each level: its cursor (a row, or a place in the key's bucket) and
  // where its candidates end; the place among the crooked rows; whether the
  // chosen row is crooked; the index in use (none without keys).
  std::vector<std::uint32_t> kurzor_, veg_, fkurzor_;
  std::vector<char> ferdet_;
  std::vector<const kereses*> aktiv_;
  std::map<index_kulcs, kulcs_index> indexek_;  // every index made, shared by the levels
  std::vector<std::uint32_t> keresett_;         // the key hash that level looks for
  std::vector<std::vector<std::string_view>> keresett_ertek_;  // and the key itself
  std::vector<std::string_view> sor_;                  // the text of the row chosen at each level
  std::vector<std::vector<std::string_view>> bontva_;  // and its values, once split
  std::vector<char> bontva_kesz_;
  std::vector<std::size_t> kezdet_;   // the product column its values start at
  std::size_t elso_ferde_;            // the first level whose row is crooked, or n_
  std::vector<std::size_t> csoport_;  // for each product column, the first of its group
  std::vector<std::string_view> ertekek_;
  std::hash<std::string_view> hasito_;
  std::string sor_szoveg_;
  mutable std::vector<std::string_view> bontas_;  // scratch for `bont`
};

void sorok_kiirasa(const tar& t, const std::vector<const tar_tabla*>& ops, std::vector<szint>& sz,
                   kimenet& fajl, kimenet& konzol) {
  for (const tar_tabla* tt : ops)
    if (sorszam(tt) == 0) return;  // an operand without rows: no row survives
  gyors_join(t, sz, fajl, konzol).futtat();
}

}  // namespace

void osszekapcsolas_gyors(const tar& t, kimenet& fajl, kimenet& konzol) {
  std::vector<const tar_tabla*> ops = operandusok(t);
  // One line end for each product, then one for the reduction.
  konzol.ir(kJoinFelirat);
  for (std::size_t i = 1; i < ops.size(); ++i) konzol.ir('\n');
  konzol.ir('\n');
  // With fewer than two names nothing is joined: the reduction of an empty
  // table, a result without attributes and rows.
  if (ops.size() < 2) ops.clear();
  std::vector<tar_oszlop> oszlopok;
  std::vector<szint> sz = szintek(ops, oszlopok);
  fejlec_ir(konzol, kEredmenyNev, oszlopok, forma::konzol);
  fejlec_ir(fajl, kEredmenyNev, oszlopok, forma::fajl);
  if (!ops.empty()) sorok_kiirasa(t, ops, sz, fajl, konzol);
  fajl.kiurit();
}

}  // namespace kapcsolo
