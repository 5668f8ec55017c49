#include "join_terv.h"

#include <algorithm>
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

// The product column where each level's columns start, and one entry more.
std::vector<std::uint32_t> kezdetek(oszlopok_t oszlopok) {
  std::vector<std::uint32_t> kezdet{0};
  for (std::span<const tar_oszlop> szint : oszlopok)
    kezdet.push_back(kezdet.back() + static_cast<std::uint32_t>(szint.size()));
  return kezdet;
}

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

// Keys and pairs inside each level, by where the walk first binds each group.
void kulcsok_es_parok(terv& t) {
  const std::size_t n = t.szintek();
  std::vector<hely> kotes(t.csoport.size());
  std::vector<char> kotve(t.csoport.size());
  for (std::uint32_t k : t.sorrend)
    for (std::uint32_t q = 0; q < t.kezdet[k + 1] - t.kezdet[k]; ++q) {
      std::uint32_t g = t.csoport[t.kezdet[k] + q];
      if (!kotve[g]) kotes[g] = {k, q};
      kotve[g] = 1;
    }
  t.kulcs_kezd.push_back(0);
  t.belso_kezd.push_back(0);
  t.marad_kezd.push_back(0);
  for (std::uint32_t k = 0; k < n; ++k) {
    for (std::uint32_t q = 0; q < t.kezdet[k + 1] - t.kezdet[k]; ++q) {
      std::uint32_t p = t.kezdet[k] + q;
      const hely& b = kotes[t.csoport[p]];
      if (t.csoport[p] == p) t.marad.push_back(q);
      if (b.szint != k) {
        t.kulcsok.push_back({q, b});
      } else if (b.oszlop != q) {
        t.belso.push_back({q, b.oszlop});
      }
    }
    t.kulcs_kezd.push_back(static_cast<std::uint32_t>(t.kulcsok.size()));
    t.belso_kezd.push_back(static_cast<std::uint32_t>(t.belso.size()));
    t.marad_kezd.push_back(static_cast<std::uint32_t>(t.marad.size()));
  }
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

std::vector<std::uint32_t> csoportok(oszlopok_t oszlopok) {
  std::unordered_map<std::pair<std::string_view, std::string_view>, std::uint32_t, nev_tipus_hash>
      elso;
  std::vector<std::uint32_t> csoport;
  for (std::span<const tar_oszlop> szint : oszlopok)
    for (const tar_oszlop& o : szint) {
      auto uj = static_cast<std::uint32_t>(csoport.size());
      csoport.push_back(elso.try_emplace({o.nev, o.tipus}, uj).first->second);
    }
  return csoport;
}

terv tervez(oszlopok_t oszlopok, tervezes mod, std::uint64_t mag) {
  terv t;
  t.kezdet = kezdetek(oszlopok);
  t.csoport = csoportok(oszlopok);
  const std::size_t n = oszlopok.size();
  csoport_szintek cs(t);
  komponensek komp(t, cs);
  switch (mod) {
    case tervezes::automatikus:
      t.sorrend = n == 0 ? std::vector<std::uint32_t>{} : osszefuggo_sorrend(t, cs, komp);
      break;
    case tervezes::fejlec_sorrend:
      t.sorrend.resize(n);
      std::iota(t.sorrend.begin(), t.sorrend.end(), 0u);
      break;
    case tervezes::veletlen:
      t.sorrend = veletlen_sorrend(n, mag);
      break;
  }
  while (t.elotag < n && t.sorrend[t.elotag] == t.elotag) ++t.elotag;
  kulcsok_es_parok(t);
  if (mod == tervezes::veletlen ||
      (mod == tervezes::automatikus && (t.elotag < n || komp.darab() > 1)))
    szukitesek(t, mod);
  return t;
}

}  // namespace kapcsolo
