// The plan of the fast join on small shapes, each printed and compared with
// the plan worked out by hand: the order walked, the keys and the pairs
// inside tables, which columns stay, and the reductions (marked "across" when
// a cross product lies between the two levels in the walk).
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "join_terv.h"

namespace kapcsolo {
namespace {

using szint_t = std::vector<std::pair<std::string, std::string>>;

// "order 0 2 1 | prefix 1 | keys 1.0=2.2 | inner 0.2=0.0 | kept 0:0,1 1:0
// | reduce 2 by 1 on 2=0": column c of level k is written k.c.
class leiro {
 public:
  leiro& operator<<(const std::string& s) {
    s_ += s;
    return *this;
  }
  leiro& operator<<(std::size_t n) { return *this << std::to_string(n); }
  std::string str() const { return s_; }

 private:
  std::string s_;
};

// Column c of level k.
std::string oszlop(std::size_t k, std::size_t c) {
  std::string s = std::to_string(k);
  s += '.';
  s += std::to_string(c);
  return s;
}

std::string leiras(const terv& t) {
  leiro l;
  l << "order";
  for (std::uint32_t k : t.sorrend) l << " " << k;
  l << " | prefix " << t.elotag << " | keys";
  for (std::size_t k = 0; k < t.szintek(); ++k)
    for (const kulcs& kk : t.kulcsai(k))
      l << " " << oszlop(k, kk.oszlop) << "=" << oszlop(kk.forras.szint, kk.forras.oszlop);
  l << " | inner";
  for (std::size_t k = 0; k < t.szintek(); ++k)
    for (const oszlop_par& p : t.belso_parjai(k))
      l << " " << oszlop(k, p.oszlop) << "=" << oszlop(k, p.masik);
  l << " | kept";
  for (std::size_t k = 0; k < t.szintek(); ++k) {
    l << " " << k << ":";
    std::string vesszo;
    for (std::uint32_t q : t.maradoi(k)) l << std::exchange(vesszo, ",") << q;
  }
  l << " | reduce";
  for (const szukites& sz : t.szukitesek) {
    l << " " << sz.cel << " by " << sz.szuro << " on";
    for (const oszlop_par& p : sz.parok) l << " " << p.oszlop << "=" << p.masik;
    if (sz.kereszt) l << " across";
  }
  if (t.metszet) {
    l << " | intersect";
    for (std::uint32_t g : t.kotes) l << " " << oszlop(t.helye(g).szint, t.helye(g).oszlop);
  } else {
    l << " | walk";
  }
  return l.str();
}

terv tervezve(const std::vector<szint_t>& szintek, tervezes mod = tervezes::automatikus,
              const std::vector<szint_becsles>& becsles = {}) {
  std::vector<std::vector<tar_oszlop>> oszlopok;
  for (const szint_t& sz : szintek) {
    oszlopok.emplace_back();
    for (const auto& [nev, tipus] : sz) oszlopok.back().push_back({nev, tipus});
  }
  std::vector<std::span<const tar_oszlop>> nezet(oszlopok.begin(), oszlopok.end());
  return tervez(nezet, mod, 0, becsles);
}

struct terv_eset {
  const char* nev;
  std::vector<szint_t> szintek;
  tervezes mod;
  const char* vart;
};

std::vector<terv_eset> terv_esetek() {
  const szint_t a{{"a", "int"}, {"x", "char"}}, b{{"b", "int"}, {"y", "char"}},
      ab{{"a", "int"}, {"b", "int"}};
  const szint_t d1{{"k1", "int"}, {"n1", "char"}}, d2{{"k2", "int"}, {"n2", "char"}},
      f{{"f", "int"}, {"k1", "int"}, {"k2", "int"}};
  const szint_t x{{"x", "int"}}, z{{"z", "int"}};
  const szint_t r{{"a", "int"}, {"b", "int"}}, s{{"b", "int"}, {"c", "int"}},
      t{{"a", "int"}, {"c", "int"}};
  const auto aut = tervezes::automatikus;
  return {
      {"connected header: walked as it stands, nothing reduced",
       {a, ab, b},
       aut,
       "order 0 1 2 | prefix 3 | keys 1.0=0.0 2.0=1.1 | inner | kept 0:0,1 1:1 2:1 | reduce | "
       "walk"},
      // The link table is taken before the table it links; the link is
      // reduced by it, and the first table is not reduced by the link.
      {"bridge named before its link",
       {a, b, ab},
       aut,
       "order 0 2 1 | prefix 1 | keys 1.0=2.1 2.0=0.0 | inner | kept 0:0,1 1:0,1 2: | reduce 2 "
       "by 1 on 1=0 | walk"},
      {"star named dimensions first",
       {d1, d2, f},
       aut,
       "order 0 2 1 | prefix 1 | keys 1.0=2.2 2.1=0.0 | inner | kept 0:0,1 1:0,1 2:0 | reduce 2 "
       "by 1 on 2=0 | walk"},
      {"star named fact first",
       {f, d1, d2},
       aut,
       "order 0 1 2 | prefix 3 | keys 1.0=0.1 2.0=0.2 | inner | kept 0:0,1,2 1:1 2:1 | reduce | "
       "walk"},
      // A table that shares nothing with any other is an unavoidable cross
      // product wherever it is named; the first table is reduced by the one
      // named after it, whose rows it would otherwise meet once per row of
      // the cross product.
      {"cross product in between",
       {x, z, x},
       aut,
       "order 0 1 2 | prefix 3 | keys 2.0=0.0 | inner | kept 0:0 1:0 2: | reduce 0 by 2 on 0=0 "
       "across | walk"},
      {"equal names, other type text: not the same attribute",
       {x, {{"x", "char"}}, x},
       aut,
       "order 0 1 2 | prefix 3 | keys 2.0=0.0 | inner | kept 0:0 1:0 2: | reduce 0 by 2 on 0=0 "
       "across | walk"},
      {"the same table twice",
       {x, x},
       aut,
       "order 0 1 | prefix 2 | keys 1.0=0.0 | inner | kept 0:0 1: | reduce | walk"},
      {"equal columns inside one table",
       {{{"x", "int"}, {"y", "int"}, {"x", "int"}}, x},
       aut,
       "order 0 1 | prefix 2 | keys 1.0=0.0 | inner 0.2=0.0 | kept 0:0,1 1: | reduce | walk"},
      {"triangle: a cycle, named connected",
       {r, s, t},
       aut,
       "order 0 1 2 | prefix 3 | keys 1.0=0.1 2.0=0.0 2.1=1.1 | inner | kept 0:0,1 1:1 2: | "
       "reduce | intersect 0.0 0.1 1.1"},
      {"a table without attributes",
       {x, {}, x},
       aut,
       "order 0 1 2 | prefix 3 | keys 2.0=0.0 | inner | kept 0:0 1: 2: | reduce 0 by 2 on 0=0 "
       "across | walk"},
      {"header's order forced",
       {d1, d2, f},
       tervezes::fejlec_sorrend,
       "order 0 1 2 | prefix 3 | keys 2.1=0.0 2.2=1.0 | inner | kept 0:0,1 1:0,1 2:0 | reduce | "
       "walk"},
      {"no levels", {}, aut, "order | prefix 0 | keys | inner | kept | reduce | walk"},
  };
}

TEST(Terv, EsetekTablaja) {
  for (const terv_eset& e : terv_esetek()) {
    SCOPED_TRACE(e.nev);
    EXPECT_EQ(leiras(tervezve(e.szintek, e.mod)), e.vart);
  }
}

// Levels alike (the same columns, looked up by the same earlier columns)
// share one description; a level of the same table looked up otherwise has
// its own. A header naming one table a thousand times keeps two.
TEST(Terv, EgyformaSzintekEgyLeirassal) {
  const szint_t ab{{"a", "int"}, {"b", "int"}}, bc{{"b", "int"}, {"c", "int"}};
  const terv t = tervezve({ab, bc, ab, bc, ab}, tervezes::fejlec_sorrend);
  EXPECT_EQ(leiras(t),
            "order 0 1 2 3 4 | prefix 5 | keys 1.0=0.1 2.0=0.0 2.1=0.1 3.0=0.1 3.1=1.1 4.0=0.0 "
            "4.1=0.1 | inner | kept 0:0,1 1:1 2: 3: 4: | reduce | walk");
  EXPECT_EQ(t.alak[4], t.alak[2]);
  EXPECT_EQ(t.kulcs_kezd.size() - 1, 4u);

  const szint_t x{{"x", "int"}};
  const terv ezer = tervezve(std::vector<szint_t>(1000, x));
  EXPECT_EQ(ezer.kulcs_kezd.size() - 1, 2u);
  ASSERT_EQ(ezer.kulcsai(999).size(), 1u);
  EXPECT_EQ(ezer.kulcsai(999)[0], (kulcs{0, {0, 0}}));
  EXPECT_EQ(ezer.kulcs_helye(999), ezer.kulcs_helye(1));
}

// A snowflake named leaves first: each leaf waits for the dimension that
// connects it, and each dimension for the fact table.
TEST(Terv, HopehelyLevelekElol) {
  const szint_t l1{{"l1", "int"}}, l2{{"l2", "int"}}, d1{{"k1", "int"}, {"l1", "int"}},
      d2{{"k2", "int"}, {"l2", "int"}}, f{{"k1", "int"}, {"k2", "int"}};
  const terv t = tervezve({l1, l2, d1, d2, f});
  EXPECT_EQ(t.sorrend, (std::vector<std::uint32_t>{0, 2, 4, 3, 1}));
  EXPECT_EQ(t.elotag, 1u);
  // Bottom up: each level reduces the one it looks up; the first level is not
  // reduced by the second walked.
  ASSERT_EQ(t.szukitesek.size(), 3u);
  EXPECT_EQ(t.szukitesek[0].cel, 3u);  // d2 by l2
  EXPECT_EQ(t.szukitesek[0].szuro, 1u);
  EXPECT_EQ(t.szukitesek[1].cel, 4u);  // f by d2
  EXPECT_EQ(t.szukitesek[1].szuro, 3u);
  EXPECT_EQ(t.szukitesek[2].cel, 2u);  // d1 by f
  EXPECT_EQ(t.szukitesek[2].szuro, 4u);
}

// Any order at all can be asked for; the levels' keys follow it.
TEST(Terv, VeletlenSorrend) {
  const szint_t x{{"x", "int"}};
  for (std::uint64_t mag = 0; mag < 20; ++mag) {
    std::vector<szint_t> szintek{x, x, x, x};
    std::vector<std::vector<tar_oszlop>> oszlopok(4, std::vector<tar_oszlop>{{"x", "int"}});
    std::vector<std::span<const tar_oszlop>> nezet(oszlopok.begin(), oszlopok.end());
    const terv t = tervez(nezet, tervezes::veletlen, mag);
    std::vector<std::uint32_t> rendezve = t.sorrend;
    std::sort(rendezve.begin(), rendezve.end());
    EXPECT_EQ(rendezve, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // The level walked first binds x; every other level looks it up.
    std::uint32_t elso = t.sorrend[0];
    for (std::uint32_t k = 0; k < 4; ++k) {
      ASSERT_EQ(t.kulcsai(k).size(), k == elso ? 0u : 1u);
      if (k != elso) {
        EXPECT_EQ(t.kulcsai(k)[0].forras, (hely{elso, 0}));
      }
    }
  }
}

// Shared attributes that close a cycle are bound by intersection, level 0's
// first; a table that holds the whole cycle's attributes makes the join a
// tree again, walked as before.
// The strategy part of a plan's description.
std::string strategia(const terv& t) {
  std::string l = leiras(t);
  return l.substr(l.rfind(" | ") + 3);
}

TEST(Terv, KorokMetszessel) {
  const szint_t a{{"a", "int"}, {"b", "int"}}, b{{"b", "int"}, {"c", "int"}},
      c{{"c", "int"}, {"d", "int"}}, d{{"d", "int"}, {"a", "int"}}, t{{"a", "int"}, {"c", "int"}},
      u{{"a", "int"}, {"b", "int"}, {"c", "int"}};
  // The 4-cycle named around it: after level 0's a and b, c (held by two
  // levels, one of them already bound through b), then d.
  EXPECT_EQ(strategia(tervezve({a, b, c, d})), "intersect 0.0 0.1 1.1 2.1");
  // Named across: level 0's a and b, then c and d, each held by one level
  // already bound.
  EXPECT_EQ(strategia(tervezve({a, c, b, d})), "intersect 0.0 0.1 1.0 1.1");
  EXPECT_EQ(strategia(tervezve({a, b, t, u})), "walk");
  // A chain, and a triangle with a chain hanging off it: level 0's d, then c
  // (which a level bound through d holds), then a and b.
  const szint_t e{{"d", "int"}, {"e", "int"}};
  EXPECT_EQ(strategia(tervezve({a, b, c, e})), "walk");
  EXPECT_EQ(strategia(tervezve({e, a, b, t, c})), "intersect 0.0 2.1 1.0 1.1");
}

// A cycle whose levels share more groups than the intersection binds (one
// step of its recursion each) is walked: a triangle whose second and third
// tables also share kMetszetCsoportok further attributes.
TEST(Terv, SokKozosCsoportBejarva) {
  szint_t a{{"a", "int"}, {"b", "int"}}, b{{"b", "int"}, {"c", "int"}},
      c{{"c", "int"}, {"a", "int"}};
  for (std::size_t i = 0; i < kMetszetCsoportok; ++i) {
    std::string nev = "x";
    nev += std::to_string(i);
    b.push_back({nev, "int"});
    c.push_back({nev, "int"});
  }
  EXPECT_EQ(strategia(tervezve({a, b, c})), "walk");
  b.resize(2);
  c.resize(2);
  EXPECT_EQ(strategia(tervezve({a, b, c})), "intersect 0.0 0.1 1.1");
}

szint_becsles becsult(double sorok, std::vector<double> kulonbozo) {
  return {sorok, std::move(kulonbozo)};
}

// Orders weighed by estimates, worked by hand. The estimated rows of the
// join of some levels: their row counts multiplied, divided for each shared
// group by the distinct counts of the levels that hold it, but the smallest.
TEST(Terv, KoltsegSzerintiSorrend) {
  const szint_t a{{"k", "int"}, {"w", "int"}}, b{{"w", "int"}, {"x", "int"}},
      c{{"k", "int"}, {"y", "int"}};
  // A 1000 rows, k unique, w of 2 values; B 1000 rows, w of 2 values.
  // C of 10 rows: A,C has 1000 * 10 / 1000 = 10 rows, A,B 1000 * 1000 / 2 =
  // 500,000, all three 5,000. Header's order: 1000 + 500,000 + 5,000;
  // A, C, B: 1000 + 10 + 5,000, far below half of it.
  const std::vector<szint_becsles> kicsi{becsult(1000, {1000, 2}), becsult(1000, {2, 1000}),
                                         becsult(10, {10, 10})};
  EXPECT_EQ(tervezve({a, b, c}, tervezes::automatikus, kicsi).sorrend,
            (std::vector<std::uint32_t>{0, 2, 1}));
  // C of 1000 rows: A,C has 1000 rows and all three 500,000. Header's order
  // 1,001,000 against 502,000: within twice the cheapest, so the header's
  // order is kept and streams.
  const std::vector<szint_becsles> nagy{becsult(1000, {1000, 2}), becsult(1000, {2, 1000}),
                                        becsult(1000, {1000, 1000})};
  EXPECT_EQ(tervezve({a, b, c}, tervezes::automatikus, nagy).sorrend,
            (std::vector<std::uint32_t>{0, 1, 2}));
  // No estimates: the connected order.
  EXPECT_EQ(tervezve({a, b, c}).sorrend, (std::vector<std::uint32_t>{0, 1, 2}));
}

// The case of a key of one value named first: P(a, c), Q(c, b), R(a, b) with
// c the same in every row of P and Q. P, Q would be n * n rows; P, R is n.
// Every header order starts with its first table and takes the one that
// shares a unique key with it next.
TEST(Terv, GyengeKulcsUtoljara) {
  const szint_t p{{"a", "int"}, {"c", "int"}}, q{{"c", "int"}, {"b", "int"}},
      r{{"a", "int"}, {"b", "int"}};
  const double n = 40000;
  const szint_becsles bp = becsult(n, {n, 1}), bq = becsult(n, {1, n}), br = becsult(n, {n, n});
  EXPECT_EQ(tervezve({p, q, r}, tervezes::automatikus, {bp, bq, br}).sorrend,
            (std::vector<std::uint32_t>{0, 2, 1}));
  EXPECT_EQ(tervezve({q, p, r}, tervezes::automatikus, {bq, bp, br}).sorrend,
            (std::vector<std::uint32_t>{0, 2, 1}));
  EXPECT_EQ(tervezve({p, r, q}, tervezes::automatikus, {bp, br, bq}).sorrend,
            (std::vector<std::uint32_t>{0, 1, 2}));
}

// Beyond the levels that every subset is tried for, greedily: a star of 14
// levels, the centre first, every dimension on a unique key but the one
// named right after the centre, whose key has two values. The header's order
// joins it second (500,000 rows at every later step); the greedy order takes
// it last.
TEST(Terv, NagyCsillagMohon) {
  const std::size_t n = 14;
  szint_t kozep;
  std::vector<szint_t> szintek(1);
  std::vector<szint_becsles> becsles(1, becsult(1000, {}));
  for (std::size_t i = 1; i < n; ++i) {
    const std::string k = "k" + std::to_string(i);
    const double d = i == 1 ? 2 : 1000;
    kozep.push_back({k, "int"});
    becsles[0].kulonbozo.push_back(d);
    szintek.push_back({{k, "int"}, {"v", std::to_string(i)}});
    becsles.push_back(becsult(1000, {d, 1000}));
  }
  szintek[0] = kozep;
  const terv t = tervezve(szintek, tervezes::automatikus, becsles);
  std::vector<std::uint32_t> vart{0};
  for (std::uint32_t k = 2; k < n; ++k) vart.push_back(k);
  vart.push_back(1);
  EXPECT_EQ(t.sorrend, vart);
  EXPECT_FALSE(t.metszet);
}

}  // namespace
}  // namespace kapcsolo
