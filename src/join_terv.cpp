#include "join_terv.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <queue>
#include <random>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kapcsolo {

namespace {

using oszlopok_t = std::span<const std::span<const tar_oszlop>>;

struct nev_tipus_hash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& k) const {
    std::hash<std::string_view> h;
    return h(k.first) * 0x9E3779B97F4A7C15ull ^ h(k.second);
  }
};

// The levels that hold each group, in header order: `szintjei(g)` for the
// group whose first column is g.
class csoport_szintek {
 public:
  explicit csoport_szintek(const terv& t) : kezd_(t.csoport.size() + 1, 0) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> parok;  // group, level
    for (std::uint32_t k = 0; k + 1 < t.kezdet.size(); ++k)
      for (std::uint32_t p = t.kezdet[k]; p < t.kezdet[k + 1]; ++p)
        parok.emplace_back(t.csoport[p], k);
    std::sort(parok.begin(), parok.end());
    parok.erase(std::unique(parok.begin(), parok.end()), parok.end());
    for (auto [g, k] : parok) {
      ++kezd_[g + 1];
      szintek_.push_back(k);
    }
    std::partial_sum(kezd_.begin(), kezd_.end(), kezd_.begin());
  }
  std::span<const std::uint32_t> szintjei(std::uint32_t g) const {
    return {szintek_.data() + kezd_[g], szintek_.data() + kezd_[g + 1]};
  }

 private:
  std::vector<std::uint32_t> kezd_;
  std::vector<std::uint32_t> szintek_;
};

// Levels joined by shared groups, directly or through other levels.
class komponensek {
 public:
  komponensek(const terv& t, const csoport_szintek& cs) : szulo_(t.szintek()) {
    std::iota(szulo_.begin(), szulo_.end(), 0u);
    for (std::uint32_t g = 0; g < t.csoport.size(); ++g) {
      if (t.csoport[g] != g) continue;
      std::span<const std::uint32_t> sz = cs.szintjei(g);
      for (std::size_t i = 1; i < sz.size(); ++i) egyesit(sz[0], sz[i]);
    }
  }
  std::uint32_t gyoker(std::uint32_t k) {
    while (szulo_[k] != k) k = szulo_[k] = szulo_[szulo_[k]];
    return k;
  }
  std::size_t darab() {
    std::size_t db = 0;
    for (std::uint32_t k = 0; k < szulo_.size(); ++k) db += gyoker(k) == k;
    return db;
  }

 private:
  void egyesit(std::uint32_t a, std::uint32_t b) { szulo_[gyoker(a)] = gyoker(b); }
  std::vector<std::uint32_t> szulo_;
};

// The evaluation order of `tervezes::automatikus` (see the header).
std::vector<std::uint32_t> osszefuggo_sorrend(const terv& t, const csoport_szintek& cs,
                                              komponensek& komp) {
  const std::size_t n = t.szintek();
  std::vector<std::uint32_t> sorrend;
  sorrend.reserve(n);
  std::vector<char> valasztott(n), szomszed(n), komp_van(n), kotott(t.csoport.size());
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> szomszedok;
  auto valaszt = [&](std::uint32_t k) {
    valasztott[k] = 1;
    sorrend.push_back(k);
    komp_van[komp.gyoker(k)] = 1;
    for (std::uint32_t p = t.kezdet[k]; p < t.kezdet[k + 1]; ++p) {
      std::uint32_t g = t.csoport[p];
      if (kotott[g]) continue;
      kotott[g] = 1;
      for (std::uint32_t l : cs.szintjei(g)) {
        if (valasztott[l] || szomszed[l]) continue;
        szomszed[l] = 1;
        szomszedok.push(l);
      }
    }
  };
  std::uint32_t kov = 0;  // the header's first level not yet taken
  while (sorrend.size() < n) {
    while (valasztott[kov]) ++kov;
    std::uint32_t k = kov;
    if (!szomszed[k] && komp_van[komp.gyoker(k)]) {
      // Its part of the join is started: some untaken level of that part
      // shares a group with the levels taken, and it is on the queue.
      while (valasztott[szomszedok.top()]) szomszedok.pop();
      k = szomszedok.top();
    }
    valaszt(k);
  }
  return sorrend;
}

std::vector<std::uint32_t> veletlen_sorrend(std::size_t n, std::uint64_t mag) {
  std::vector<std::uint32_t> sorrend(n);
  std::iota(sorrend.begin(), sorrend.end(), 0u);
  std::mt19937_64 g(mag);
  for (std::size_t i = n; i > 1; --i)
    std::swap(sorrend[i - 1], sorrend[std::uniform_int_distribution<std::size_t>(0, i - 1)(g)]);
  return sorrend;
}

// Estimated sizes of joins of levels, in logarithms (see the header). Only
// the groups that several levels hold count, numbered densely in the order
// the levels first hold them, so that a state of the join is as long as
// those groups, however wide the tables; each level's distinct count of a
// group is that of its first column of it.
class koltseg {
 public:
  koltseg(const terv& t, const csoport_szintek& cs, std::span<const szint_becsles> b)
      : sorok_(t.szintek()), csoportjai_(t.szintek()) {
    constexpr std::uint32_t kNincs = ~std::uint32_t{0};
    std::vector<std::uint32_t> szam(t.csoport.size(), kNincs);  // group -> its dense number
    std::vector<std::uint32_t> utolso;  // per dense number: the last level that took it
    for (std::uint32_t k = 0; k < t.szintek(); ++k) {
      const double sorok = std::max(1.0, b[k].sorok);
      sorok_[k] = std::log(sorok);
      for (std::uint32_t q = 0; q < t.kezdet[k + 1] - t.kezdet[k]; ++q) {
        std::uint32_t g = t.csoport[t.kezdet[k] + q];
        if (cs.szintjei(g).size() < 2) continue;
        if (szam[g] == kNincs) {
          szam[g] = static_cast<std::uint32_t>(utolso.size());
          utolso.push_back(kNincs);
        }
        if (utolso[szam[g]] == k) continue;  // the level's first column of it counts
        utolso[szam[g]] = k;
        double d = q < b[k].kulonbozo.size() ? b[k].kulonbozo[q] : sorok;
        csoportjai_[k].emplace_back(szam[g], std::log(std::clamp(d, 1.0, sorok)));
      }
    }
    csoportok_ = utolso.size();
  }

  // The join of the levels taken so far: its estimate, and per shared group
  // the smallest distinct count among the levels taken that hold it
  // (infinite while none does).
  struct allapot {
    double becsles = 0;
    std::vector<double> legkisebb;
  };
  allapot ures() const { return {0, std::vector<double>(csoportok_, INFINITY)}; }

  // The estimate once level k is taken too: each shared group divides by the
  // larger of its two smallest distinct counts.
  double utana(const allapot& a, std::uint32_t k) const {
    double e = a.becsles + sorok_[k];
    for (auto [g, d] : csoportjai_[k])
      if (a.legkisebb[g] != INFINITY) e -= std::max(d, a.legkisebb[g]);
    return e;
  }
  void hozzaad(allapot& a, std::uint32_t k) const {
    a.becsles = utana(a, k);
    for (auto [g, d] : csoportjai_[k]) a.legkisebb[g] = std::min(a.legkisebb[g], d);
  }
  // Level k's groups' smallest counts in `a`, onto `mentes`, so that
  // `visszavesz` can take k out again once `hozzaad` took it in.
  void ment(const allapot& a, std::uint32_t k, std::vector<double>& mentes) const {
    mentes.push_back(a.becsles);
    for (auto [g, d] : csoportjai_[k]) mentes.push_back(a.legkisebb[g]);
  }
  void visszavesz(allapot& a, std::uint32_t k, std::vector<double>& mentes) const {
    const std::size_t eleje = mentes.size() - csoportjai_[k].size() - 1;
    a.becsles = mentes[eleje];
    for (std::size_t i = 0; i < csoportjai_[k].size(); ++i)
      a.legkisebb[csoportjai_[k][i].first] = mentes[eleje + 1 + i];
    mentes.resize(eleje);
  }

  // The rows of every step of the walk in `sorrend`, summed.
  double ara(std::span<const std::uint32_t> sorrend) const {
    allapot a = ures();
    double osszeg = 0;
    for (std::uint32_t k : sorrend) {
      hozzaad(a, k);
      osszeg += sorok(a.becsles);
    }
    return osszeg;
  }

  static double sorok(double log) { return std::exp(std::min(log, 700.0)); }

 private:
  std::vector<double> sorok_;
  std::vector<std::vector<std::pair<std::uint32_t, double>>> csoportjai_;  // by dense number
  std::size_t csoportok_ = 0;
};

// The estimates of the set of levels `h`, whose state `a` holds, and of every
// set that adds levels from `kov` on to it, by their bits, into `sajat`. Each
// set's state is that of the set without its last level with that level
// taken in: a set costs only its last level's groups, one state serves them
// all, and each estimate is worked out step for step as taking the set's
// levels in order would.
void halmazok(const koltseg& ko, std::size_t n, std::size_t h, std::uint32_t kov,
              koltseg::allapot& a, std::vector<double>& mentes, std::vector<double>& sajat) {
  sajat[h] = koltseg::sorok(a.becsles);
  for (std::uint32_t k = kov; k < n; ++k) {
    ko.ment(a, k, mentes);
    ko.hozzaad(a, k);
    halmazok(ko, n, h | std::size_t{1} << k, k + 1, a, mentes, sajat);
    ko.visszavesz(a, k, mentes);
  }
}

// The cheapest order starting with level 0 over every set of levels: for each
// set holding level 0, the cheapest walk of it is the cheapest walk of the
// set without its last level, plus the set's own estimate.
std::vector<std::uint32_t> dp_sorrend(const koltseg& ko, std::size_t n) {
  const std::size_t teljes = std::size_t{1} << n;
  std::vector<double> sajat(teljes), mentes;
  koltseg::allapot a = ko.ures();
  ko.hozzaad(a, 0);
  halmazok(ko, n, 1, 1, a, mentes, sajat);
  std::vector<double> legjobb(teljes, INFINITY);
  std::vector<std::uint8_t> utolso(teljes);
  legjobb[1] = sajat[1];
  for (std::size_t h = 3; h < teljes; h += 2) {  // the sets that hold level 0
    for (std::uint32_t k = 1; k < n; ++k) {
      if (!(h >> k & 1) || legjobb[h ^ (std::size_t{1} << k)] + sajat[h] >= legjobb[h]) continue;
      legjobb[h] = legjobb[h ^ (std::size_t{1} << k)] + sajat[h];
      utolso[h] = static_cast<std::uint8_t>(k);
    }
  }
  std::vector<std::uint32_t> sorrend(n);
  for (std::size_t h = teljes - 1, i = n; i-- > 1; h ^= std::size_t{1} << utolso[h])
    sorrend[i] = utolso[h];
  sorrend[0] = 0;
  return sorrend;
}

// Greedily: next the level whose join with the levels taken is smallest.
std::vector<std::uint32_t> moho_sorrend(const koltseg& ko, std::size_t n) {
  std::vector<std::uint32_t> sorrend{0};
  std::vector<char> valasztott(n);
  valasztott[0] = 1;
  koltseg::allapot a = ko.ures();
  ko.hozzaad(a, 0);
  while (sorrend.size() < n) {
    std::uint32_t legjobb = 0;
    double legjobb_e = INFINITY;
    for (std::uint32_t k = 1; k < n; ++k) {
      if (valasztott[k]) continue;
      double e = ko.utana(a, k);
      if (legjobb == 0 || e < legjobb_e) legjobb = k, legjobb_e = e;
    }
    valasztott[legjobb] = 1;
    sorrend.push_back(legjobb);
    ko.hozzaad(a, legjobb);
  }
  return sorrend;
}

// The connected order, unless an order by cost is cheaper by more than kTures.
std::vector<std::uint32_t> koltseg_sorrend(std::vector<std::uint32_t> osszefuggo,
                                           const koltseg& ko) {
  const std::size_t n = osszefuggo.size();
  if (n < 3 || n > kKoltsegSzintek) return osszefuggo;
  std::vector<std::uint32_t> olcso = n <= kDpSzintek ? dp_sorrend(ko, n) : moho_sorrend(ko, n);
  return ko.ara(osszefuggo) <= kTures * ko.ara(olcso) ? osszefuggo : olcso;
}

std::vector<szint_becsles> veletlen_becsles(const terv& t, std::uint64_t mag) {
  std::mt19937_64 g(mag ^ 0x5851F42D4C957F2Dull);
  std::uniform_real_distribution<double> egy(0, 1);
  std::vector<szint_becsles> b(t.szintek());
  for (std::size_t k = 0; k < t.szintek(); ++k) {
    b[k].sorok = std::exp(14 * egy(g));
    for (std::size_t q = 0; q < t.kezdet[k + 1] - t.kezdet[k]; ++q)
      b[k].kulonbozo.push_back(std::pow(b[k].sorok, egy(g)));
  }
  return b;
}

// The groups that several levels hold, as each level holds them, sorted.
std::vector<std::vector<std::uint32_t>> kozos_csoportok(const terv& t, const csoport_szintek& cs) {
  std::vector<std::vector<std::uint32_t>> el(t.szintek());
  for (std::uint32_t k = 0; k < t.szintek(); ++k) {
    for (std::uint32_t p = t.kezdet[k]; p < t.kezdet[k + 1]; ++p)
      if (cs.szintjei(t.csoport[p]).size() >= 2) el[k].push_back(t.csoport[p]);
    std::sort(el[k].begin(), el[k].end());
    el[k].erase(std::unique(el[k].begin(), el[k].end()), el[k].end());
  }
  return el;
}

// How many groups several levels share.
std::size_t kozos_szama(const std::vector<std::vector<std::uint32_t>>& el) {
  std::vector<std::uint32_t> mind;
  for (const auto& e : el) mind.insert(mind.end(), e.begin(), e.end());
  std::sort(mind.begin(), mind.end());
  return static_cast<std::size_t>(std::unique(mind.begin(), mind.end()) - mind.begin());
}

// Whether the shared groups close a cycle: levels are removed while one is
// an ear (its groups that any other level left holds all lie in one of them);
// the join is cyclic when some are left.
bool ciklikus(std::vector<std::vector<std::uint32_t>> el) {
  std::vector<char> el_van(el.size(), 1);
  std::unordered_map<std::uint32_t, std::uint32_t> db;
  for (bool valtozott = true; valtozott;) {
    valtozott = false;
    db.clear();
    for (std::size_t k = 0; k < el.size(); ++k)
      if (el_van[k])
        for (std::uint32_t g : el[k]) ++db[g];
    for (std::size_t k = 0; k < el.size(); ++k) {
      if (!el_van[k]) continue;
      std::erase_if(el[k], [&](std::uint32_t g) { return db[g] < 2; });
      bool fulke = el[k].empty();
      for (std::size_t l = 0; l < el.size() && !fulke; ++l)
        fulke = l != k && el_van[l] &&
                std::includes(el[l].begin(), el[l].end(), el[k].begin(), el[k].end());
      if (!fulke) continue;
      el_van[k] = 0;
      valtozott = true;
    }
  }
  return std::find(el_van.begin(), el_van.end(), 1) != el_van.end();
}

// The order in which the intersection binds the shared groups: level 0's
// first, in its column order; then each time the group that the most levels
// already bound by some group hold, so that its candidates are narrowed the
// most (ties: the group more levels hold, then the earlier).
std::vector<std::uint32_t> kotesi_sorrend(const terv& t, const csoport_szintek& cs,
                                          const std::vector<std::vector<std::uint32_t>>& el) {
  std::vector<std::uint32_t> kotes;
  std::vector<char> kotott(t.csoport.size()), erintett(t.szintek());
  auto kot = [&](std::uint32_t g) {
    kotott[g] = 1;
    kotes.push_back(g);
    for (std::uint32_t l : cs.szintjei(g)) erintett[l] = 1;
  };
  erintett[0] = 1;
  for (std::uint32_t p = t.kezdet[0]; p < t.kezdet[1]; ++p) {
    std::uint32_t g = t.csoport[p];
    if (!kotott[g] && cs.szintjei(g).size() >= 2) kot(g);
  }
  std::vector<std::uint32_t> maradt;
  for (const auto& e : el) maradt.insert(maradt.end(), e.begin(), e.end());
  std::sort(maradt.begin(), maradt.end());
  maradt.erase(std::unique(maradt.begin(), maradt.end()), maradt.end());
  std::erase_if(maradt, [&](std::uint32_t g) { return kotott[g]; });
  while (!maradt.empty()) {
    auto pont = [&](std::uint32_t g) {
      std::size_t e = 0;
      for (std::uint32_t l : cs.szintjei(g)) e += erintett[l];
      return std::pair{e, cs.szintjei(g).size()};
    };
    auto legjobb = maradt.begin();
    for (auto it = maradt.begin(); it != maradt.end(); ++it)
      if (pont(*it) > pont(*legjobb)) legjobb = it;
    kot(*legjobb);
    maradt.erase(legjobb);
  }
  return kotes;
}

// The shapes met so far, by a hash of their lists: a level alike one of
// them takes its number, so each distinct shape is kept once.
class alakok {
 public:
  explicit alakok(terv& t) : t_(t) {
    for (auto* v : {&t.kulcs_kezd, &t.belso_kezd, &t.marad_kezd}) v->push_back(0);
    t.alak.reserve(t.szintek());
  }

  // The level whose lists were just appended to the plan's: its shape, the
  // lists taken back when an earlier shape is the same.
  void lezar() {
    const std::uint32_t uj = static_cast<std::uint32_t>(t_.kulcs_kezd.size() - 1);
    auto k = reszek(t_.kulcsok, t_.kulcs_kezd);
    auto b = reszek(t_.belso, t_.belso_kezd);
    auto m = reszek(t_.marad, t_.marad_kezd);
    const std::uint64_t h = hash(k, b, m);
    auto [hol, beszurva] = elso_.try_emplace(h, uj);
    const std::uint32_t a = hol->second;
    if (!beszurva && egyforma(k, reszek_(t_.kulcsok, t_.kulcs_kezd, a)) &&
        egyforma(b, reszek_(t_.belso, t_.belso_kezd, a)) &&
        egyforma(m, reszek_(t_.marad, t_.marad_kezd, a))) {
      t_.kulcsok.resize(t_.kulcs_kezd.back());
      t_.belso.resize(t_.belso_kezd.back());
      t_.marad.resize(t_.marad_kezd.back());
      t_.alak.push_back(a);
      return;
    }
    t_.kulcs_kezd.push_back(static_cast<std::uint32_t>(t_.kulcsok.size()));
    t_.belso_kezd.push_back(static_cast<std::uint32_t>(t_.belso.size()));
    t_.marad_kezd.push_back(static_cast<std::uint32_t>(t_.marad.size()));
    t_.alak.push_back(uj);
  }

 private:
  // The entries appended after the last shape's.
  template <class T>
  static std::span<const T> reszek(const std::vector<T>& v,
                                   const std::vector<std::uint32_t>& kezd) {
    return {v.data() + kezd.back(), v.size() - kezd.back()};
  }
  // Shape a's entries.
  template <class T>
  static std::span<const T> reszek_(const std::vector<T>& v, const std::vector<std::uint32_t>& kezd,
                                    std::uint32_t a) {
    return {v.data() + kezd[a], kezd[a + 1] - kezd[a]};
  }
  template <class T>
  static bool egyforma(std::span<const T> x, std::span<const T> y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }
  static std::uint64_t hash(std::span<const kulcs> k, std::span<const oszlop_par> b,
                            std::span<const std::uint32_t> m) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    auto kever = [&h](std::uint64_t x) { h = (h ^ x) * 0xFF51AFD7ED558CCDull; };
    kever(k.size());
    for (const kulcs& kk : k) kever(kk.oszlop), kever(kk.forras.szint), kever(kk.forras.oszlop);
    kever(b.size());
    for (const oszlop_par& p : b) kever(p.oszlop), kever(p.masik);
    kever(m.size());
    for (std::uint32_t q : m) kever(q);
    return h;
  }

  terv& t_;
  std::unordered_map<std::uint64_t, std::uint32_t> elso_;  // hash -> the first shape with it
};

// Keys and pairs inside each level, by where the walk first binds each group.
void kulcsok_es_parok(terv& t) {
  const std::size_t n = t.szintek();
  // For each group, the product column where the walk binds it first.
  constexpr std::uint32_t kNincs = ~std::uint32_t{0};
  std::vector<std::uint32_t> kotes(t.csoport.size(), kNincs);
  for (std::uint32_t k : t.sorrend)
    for (std::uint32_t p = t.kezdet[k]; p < t.kezdet[k + 1]; ++p)
      if (kotes[t.csoport[p]] == kNincs) kotes[t.csoport[p]] = p;
  alakok a(t);
  for (std::uint32_t k = 0; k < n; ++k) {
    for (std::uint32_t q = 0; q < t.kezdet[k + 1] - t.kezdet[k]; ++q) {
      std::uint32_t p = t.kezdet[k] + q;
      const hely b = t.helye(kotes[t.csoport[p]]);
      if (t.csoport[p] == p) t.marad.push_back(q);
      if (b.szint != k) {
        t.kulcsok.push_back({q, b});
      } else if (b.oszlop != q) {
        t.belso.push_back({q, b.oszlop});
      }
    }
    a.lezar();
  }
  // What the walk reads of the plan holds no room to grow.
  for (auto* v : {&t.kulcs_kezd, &t.belso_kezd, &t.marad_kezd, &t.marad}) v->shrink_to_fit();
  t.kulcsok.shrink_to_fit();
  t.belso.shrink_to_fit();
}

// Bottom up along the walk: each level that looks up an earlier one reduces
// the earliest level it looks up, on the groups the two share. The first
// level is reduced by the second only in a random plan, which takes every
// reduction there is.
void szukitesek(terv& t, tervezes mod) {
  const std::size_t n = t.szintek();
  std::vector<std::uint32_t> lepes(n);
  for (std::uint32_t j = 0; j < n; ++j) lepes[t.sorrend[j]] = j;
  std::unordered_map<std::uint32_t, std::uint32_t> szulo_oszlopa;  // group -> column
  for (std::size_t j = n; j-- > 1;) {
    std::uint32_t k = t.sorrend[j];
    std::span<const kulcs> ks = t.kulcsai(k);
    if (ks.empty()) continue;
    std::uint32_t szulo = ks.front().forras.szint;
    for (const kulcs& kk : ks)
      if (lepes[kk.forras.szint] < lepes[szulo]) szulo = kk.forras.szint;
    if (mod != tervezes::veletlen && lepes[szulo] == 0 && j == 1) continue;
    szulo_oszlopa.clear();
    for (std::uint32_t q = 0; q < t.kezdet[szulo + 1] - t.kezdet[szulo]; ++q)
      szulo_oszlopa.try_emplace(t.csoport[t.kezdet[szulo] + q], q);
    szukites sz{szulo, k, {}};
    for (std::size_t i = lepes[szulo] + 1; i < j; ++i)
      sz.kereszt = sz.kereszt || t.kulcsai(t.sorrend[i]).empty();
    for (std::uint32_t q = 0; q < t.kezdet[k + 1] - t.kezdet[k]; ++q) {
      auto it = szulo_oszlopa.find(t.csoport[t.kezdet[k] + q]);
      if (it == szulo_oszlopa.end()) continue;
      sz.parok.push_back({it->second, q});
      szulo_oszlopa.erase(it);  // one pair per group
    }
    t.szukitesek.push_back(std::move(sz));
  }
}

}  // namespace

std::vector<std::uint32_t> kezdetek(std::size_t n, const szint_oszlopai& oszlopai) {
  std::vector<std::uint32_t> kezdet;
  kezdet.reserve(n + 1);
  kezdet.push_back(0);
  for (std::size_t k = 0; k < n; ++k)
    kezdet.push_back(kezdet.back() + static_cast<std::uint32_t>(oszlopai(k).size()));
  return kezdet;
}

std::vector<std::uint32_t> csoportok(std::size_t n, const szint_oszlopai& oszlopai) {
  std::unordered_map<std::pair<std::string_view, std::string_view>, std::uint32_t, nev_tipus_hash>
      elso;
  std::vector<std::uint32_t> csoport;
  std::size_t db = 0;
  for (std::size_t k = 0; k < n; ++k) db += oszlopai(k).size();
  csoport.reserve(db);
  elso.reserve(db);
  for (std::size_t k = 0; k < n; ++k)
    for (const tar_oszlop& o : oszlopai(k)) {
      auto uj = static_cast<std::uint32_t>(csoport.size());
      csoport.push_back(elso.try_emplace({o.nev, o.tipus}, uj).first->second);
    }
  return csoport;
}

std::vector<std::uint32_t> csoportok(oszlopok_t oszlopok) {
  return csoportok(oszlopok.size(), [&](std::size_t k) { return oszlopok[k]; });
}

terv tervez(oszlopok_t oszlopok, tervezes mod, std::uint64_t mag,
            std::span<const szint_becsles> becsles, bool metszet_mindig) {
  const szint_oszlopai oszlopai = [&](std::size_t k) { return oszlopok[k]; };
  return tervez(kezdetek(oszlopok.size(), oszlopai), csoportok(oszlopok.size(), oszlopai), mod, mag,
                becsles, metszet_mindig);
}

terv tervez(std::vector<std::uint32_t> kezdet, std::vector<std::uint32_t> csoport, tervezes mod,
            std::uint64_t mag, std::span<const szint_becsles> becsles, bool metszet_mindig) {
  terv t;
  t.kezdet = std::move(kezdet);
  t.csoport = std::move(csoport);
  const std::size_t n = t.szintek();
  bool reszek = false;  // the levels fall into parts that share nothing
  {
    // What only the order needs is gone before the walk's lists are made: a
    // header may name a million levels.
    csoport_szintek cs(t);
    komponensek komp(t, cs);
    std::vector<szint_becsles> veletlen;
    if (mod == tervezes::veletlen_koltseg) {
      veletlen = veletlen_becsles(t, mag);
      becsles = veletlen;
    }
    switch (mod) {
      case tervezes::automatikus:
      case tervezes::veletlen_koltseg:
        t.sorrend = n == 0 ? std::vector<std::uint32_t>{} : osszefuggo_sorrend(t, cs, komp);
        if (becsles.size() == n)
          t.sorrend = koltseg_sorrend(std::move(t.sorrend), koltseg(t, cs, becsles));
        break;
      case tervezes::fejlec_sorrend:
        t.sorrend.resize(n);
        std::iota(t.sorrend.begin(), t.sorrend.end(), 0u);
        break;
      case tervezes::veletlen:
        t.sorrend = veletlen_sorrend(n, mag);
        break;
    }
    reszek = komp.darab() > 1;
    if (n >= 2 && n <= kKoltsegSzintek && mod != tervezes::fejlec_sorrend) {
      std::vector<std::vector<std::uint32_t>> el = kozos_csoportok(t, cs);
      t.metszet = kozos_szama(el) <= kMetszetCsoportok &&
                  (metszet_mindig || (mod != tervezes::veletlen && ciklikus(el)));
      if (t.metszet) t.kotes = kotesi_sorrend(t, cs, el);
    }
  }
  while (t.elotag < n && t.sorrend[t.elotag] == t.elotag) ++t.elotag;
  kulcsok_es_parok(t);
  if (mod == tervezes::veletlen || (mod != tervezes::fejlec_sorrend && (t.elotag < n || reszek)))
    szukitesek(t, mod);
  return t;
}

}  // namespace kapcsolo
