#include "join_gyors.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formatum.h"
#include "join.h"

namespace kapcsolo {

namespace {

constexpr std::uint32_t kVege = 0xFFFFFFFFu;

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

// One operand table of the join, with what the join needs to know of it.
struct szint {
  const tar_tabla* tabla = nullptr;  // nullptr: an empty table (a name that matched nothing)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> belso;  // equal columns inside it
  std::vector<kulcs> kulcsok;
  std::vector<std::uint32_t> marad;   // columns that stay in the result
  std::vector<std::uint32_t> jelolt;  // rows that pass the inside pairs, input order
  // Hash index over `jelolt` by the values of the key columns; each chain
  // lists its rows in input order.
  std::vector<std::uint32_t> fej, lanc;
  std::vector<std::size_t> hash;
  std::size_t maszk = 0;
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
  }
  return sz;
}

bool szabalyos(const tar& t, const tar_tabla* tt) {
  if (tt == nullptr) return true;
  for (std::uint32_t r = tt->elso_sor; r < tt->veg_sor; ++r)
    if (t.ertek_db(r) != tt->oszlopok.size()) return false;
  return true;
}

class gyors_join {
 public:
  gyors_join(const tar& t, std::vector<szint>& sz, kimenet& fajl, kimenet& konzol)
      : t_(t), sz_(sz), fajl_(fajl), konzol_(konzol), sor_(sz.size()), kurzor_(sz.size()) {}

  void futtat() {
    for (szint& s : sz_) {
      szur(s);
      indexel(s);
    }
    bejar();
  }

 private:
  void szur(szint& s) {
    for (std::uint32_t r = s.tabla->elso_sor; r < s.tabla->veg_sor; ++r) {
      bool jo = true;
      for (auto [q, p] : s.belso) jo = jo && t_.ertek(r, q) == t_.ertek(r, p);
      if (jo) s.jelolt.push_back(r);
    }
  }

  std::size_t sor_hash(const szint& s, std::uint32_t r) const {
    std::size_t h = 0;
    for (const kulcs& k : s.kulcsok) h = h * 0x9E3779B97F4A7C15ull + hasito_(t_.ertek(r, k.oszlop));
    return h;
  }

  // The key a row of level k must match, from the rows chosen above it.
  std::size_t keresett_hash(const szint& s) const {
    std::size_t h = 0;
    for (const kulcs& k : s.kulcsok)
      h = h * 0x9E3779B97F4A7C15ull + hasito_(t_.ertek(sor_[k.masik.szint], k.masik.oszlop));
    return h;
  }

  void indexel(szint& s) {
    if (s.kulcsok.empty()) return;
    std::size_t meret = 1;
    while (meret < 2 * s.jelolt.size()) meret *= 2;
    s.maszk = meret - 1;
    s.fej.assign(meret, kVege);
    s.lanc.assign(s.jelolt.size(), kVege);
    s.hash.resize(s.jelolt.size());
    // Inserted back to front, so that every chain runs in input order.
    for (std::size_t i = s.jelolt.size(); i-- > 0;) {
      s.hash[i] = sor_hash(s, s.jelolt[i]);
      std::uint32_t& f = s.fej[s.hash[i] & s.maszk];
      s.lanc[i] = f;
      f = static_cast<std::uint32_t>(i);
    }
  }

  bool kulcs_egyezik(const szint& s, std::uint32_t r) const {
    for (const kulcs& k : s.kulcsok)
      if (t_.ertek(r, k.oszlop) != t_.ertek(sor_[k.masik.szint], k.masik.oszlop)) return false;
    return true;
  }

  // First candidate of level k for the rows chosen above it.
  std::uint32_t elso_jelolt(std::size_t k) {
    szint& s = sz_[k];
    if (s.kulcsok.empty()) return s.jelolt.empty() ? kVege : 0;
    keresett_ = keresett_hash(s);
    return lancban(s, s.fej[keresett_ & s.maszk]);
  }
  std::uint32_t kovetkezo_jelolt(std::size_t k, std::uint32_t i) {
    szint& s = sz_[k];
    if (s.kulcsok.empty()) return i + 1 < s.jelolt.size() ? i + 1 : kVege;
    keresett_ = keresett_hash(s);
    return lancban(s, s.lanc[i]);
  }
  // From chain entry i on, the first row whose key matches.
  std::uint32_t lancban(const szint& s, std::uint32_t i) const {
    while (i != kVege && (s.hash[i] != keresett_ || !kulcs_egyezik(s, s.jelolt[i]))) i = s.lanc[i];
    return i;
  }

  // Depth first over the levels: the earlier tables' rows vary slowest, and
  // within a level candidates come in input order, so rows are produced in
  // the order of the product.
  void bejar() {
    const std::size_t n = sz_.size();
    std::size_t k = 0;
    kurzor_[0] = elso_jelolt(0);
    for (;;) {
      if (kurzor_[k] == kVege) {
        if (k == 0) return;
        --k;
        kurzor_[k] = kovetkezo_jelolt(k, kurzor_[k]);
        continue;
      }
      sor_[k] = sz_[k].jelolt[kurzor_[k]];
      if (k + 1 == n) {
        kiir();
        kurzor_[k] = kovetkezo_jelolt(k, kurzor_[k]);
      } else {
        ++k;
        kurzor_[k] = elso_jelolt(k);
      }
    }
  }

  void kiir() {
    sor_szoveg_.clear();
    bool elso = true;
    for (std::size_t k = 0; k < sz_.size(); ++k) {
      const szint& s = sz_[k];
      if (s.marad.empty()) continue;
      if (!elso) sor_szoveg_.push_back(',');
      elso = false;
      if (s.marad.size() == s.tabla->oszlopok.size()) {
        sor_szoveg_.append(t_.sor_szoveg(sor_[k]));
        continue;
      }
      for (std::size_t j = 0; j < s.marad.size(); ++j) {
        if (j != 0) sor_szoveg_.push_back(',');
        sor_szoveg_.append(t_.ertek(sor_[k], s.marad[j]));
      }
    }
    sor_szoveg_.push_back('\n');
    konzol_.ir(sor_szoveg_);
    fajl_.ir(sor_szoveg_);
  }

  const tar& t_;
  std::vector<szint>& sz_;
  kimenet& fajl_;
  kimenet& konzol_;
  std::vector<std::uint32_t> sor_;     // the row chosen at each level
  std::vector<std::uint32_t> kurzor_;  // its place among the level's candidates
  std::size_t keresett_ = 0;
  std::hash<std::string_view> hasito_;
  std::string sor_szoveg_;
};

// The literal way, for operands with rows of the wrong length: every
// combination of rows, its values laid side by side as the product would hold
// them, tested pair by pair. Nothing is held beyond one row.
class teljes_szorzat {
 public:
  teljes_szorzat(const tar& t, const std::vector<const tar_tabla*>& ops, kimenet& fajl,
                 kimenet& konzol)
      : t_(t), ops_(ops), fajl_(fajl), konzol_(konzol) {
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::size_t, nev_tipus_hash>
        elso;
    for (const tar_tabla* tt : ops)
      for (std::size_t q = 0; q < oszlopszam(tt); ++q) {
        const tar_oszlop& o = tt->oszlopok[q];
        auto [it, uj] = elso.try_emplace({o.nev, o.tipus}, csoport_.size());
        csoport_.push_back(it->second);
      }
  }

  void futtat() {
    std::vector<std::uint32_t> sor(ops_.size());
    std::size_t k = 0;
    sor[0] = ops_[0]->elso_sor;
    for (;;) {
      if (sor[k] == ops_[k]->veg_sor) {
        if (k == 0) return;
        ++sor[--k];
        continue;
      }
      if (k + 1 == ops_.size()) {
        ertekel(sor);
        ++sor[k];
      } else {
        ++k;
        sor[k] = ops_[k]->elso_sor;
      }
    }
  }

 private:
  void ertekel(const std::vector<std::uint32_t>& sor) {
    ertekek_.clear();
    for (std::size_t k = 0; k < ops_.size(); ++k)
      for (std::size_t j = 0; j < t_.ertek_db(sor[k]); ++j) ertekek_.push_back(t_.ertek(sor[k], j));
    // A column equal to an earlier one must hold a value, as must that one,
    // and the two must agree.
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
    sor_szoveg_.push_back('\n');
    konzol_.ir(sor_szoveg_);
    fajl_.ir(sor_szoveg_);
  }

  const tar& t_;
  const std::vector<const tar_tabla*>& ops_;
  kimenet& fajl_;
  kimenet& konzol_;
  std::vector<std::size_t> csoport_;  // for each column, the first of its group
  std::vector<std::string_view> ertekek_;
  std::string sor_szoveg_;
};

void sorok_kiirasa(const tar& t, const std::vector<const tar_tabla*>& ops, std::vector<szint>& sz,
                   kimenet& fajl, kimenet& konzol) {
  for (const tar_tabla* tt : ops)
    if (sorszam(tt) == 0) return;  // an operand without rows: no row survives
  bool mind_szabalyos = true;
  for (const tar_tabla* tt : ops) mind_szabalyos = mind_szabalyos && szabalyos(t, tt);
  if (mind_szabalyos) {
    gyors_join(t, sz, fajl, konzol).futtat();
  } else {
    teljes_szorzat(t, ops, fajl, konzol).futtat();
  }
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
