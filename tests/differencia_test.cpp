// The fast join stage against the reference join, on thousands of seeded
// random inputs: both must give the same console text and output file,
// whatever order the header names the tables in and whichever way the fast
// join walks them (the planned order, any order at all, or the header's),
// however little memory it may use to put rows back in order, with 32- or
// 64-bit offsets and on one or several threads; and where the output file
// fails at any byte, the console text and the failed run must agree too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kulcs_index.h"
#include "referencia.h"
#include "tabla_leiras.h"

namespace kapcsolo {
namespace {

struct futas {
  std::string fajl, konzol;
  bool rendben;
};

// An output file that keeps what it takes, `korlat` bytes at the most, and
// then fails, as a full disk does.
class korlatos_fajl : public std::streambuf {
 public:
  explicit korlatos_fajl(std::size_t korlat) : korlat_(korlat) {}
  const std::string& tartalom() const { return tartalom_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto ide = std::min(static_cast<std::size_t>(n), korlat_ - tartalom_.size());
    tartalom_.append(s, ide);
    return static_cast<std::streamsize>(ide);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char b = traits_type::to_char_type(c);
    return xsputn(&b, 1) == 1 ? c : traits_type::eof();
  }

 private:
  const std::size_t korlat_;
  std::string tartalom_;
};

// A run into memory; the output file fails after `korlat` bytes.
futas lefuttat(const std::string& bemenet, ut u, const gyors_beallitas& b = {},
               std::size_t korlat = std::numeric_limits<std::size_t>::max()) {
  korlatos_fajl puffer(korlat);
  std::ostream fajl(&puffer);
  std::ostringstream konzol;
  bool rendben = feldolgoz(bemenet, fajl, konzol, u, b);
  return {puffer.tartalom(), konzol.str(), rendben};
}

// The fast join's ways through one input: its own plan; random orders with
// their reductions, once with room for a whole group and once with room for
// two rows, so that every group is put in order over many passes; the
// header's order; 64-bit offsets into the input, as an input of 4 GiB or more
// has them; the plan weighing random estimates; every join by intersection,
// once with room for two rows; and several threads, with chunks of one row
// and text handed over after every row, so that chunks finish out of order
// and wait for their turn, the walk started beside the listing or after it,
// and the tables' rows read by the threads a few bytes at a time; and the
// walk of one row at a time where the walk in batches would be taken.
// Threads are started for every fourth input only: starting them costs far
// more than joining tables this small.
std::vector<gyors_beallitas> utak(unsigned mag) {
  using enum tervezes;
  std::vector<gyors_beallitas> u{
      {.szalak = 1},
      {.szalak = 1, .kotegekben = false},
      {.mod = fejlec_sorrend, .szalak = 1, .kotegekben = false},
      {.mod = veletlen, .mag = mag, .szalak = 1},
      {.mod = veletlen, .mag = mag + 1, .keret = 1, .szeles = true, .szalak = 1},
      {.mod = fejlec_sorrend, .szalak = 1},
      {.szeles = true, .szalak = 1},
      {.mod = veletlen_koltseg, .mag = mag, .szalak = 1},
      {.szalak = 1, .metszet_mindig = true},
      {.keret = 1, .szeles = true, .szalak = 1, .metszet_mindig = true}};
  if (mag % 4 == 0) {
    u.push_back({.szalak = 3, .darab = 1, .blokk = 1, .sor_szalankent = 1, .olvaso_darab = 1});
    u.push_back({.szalak = 3, .darab = 1, .blokk = 1, .olvaso_darab = 1, .elobb_meret = 0});
    u.push_back({.mod = veletlen,
                 .mag = mag + 2,
                 .keret = 1,
                 .szalak = 2,
                 .darab = 2,
                 .blokk = 8,
                 .olvaso_darab = 1 + mag % 16});
    u.push_back({.szalak = 2});
    u.push_back({.szalak = 2, .darab = 1, .blokk = 1, .kotegekben = false});
  }
  return u;
}

void osszevet(const std::string& be, unsigned mag, const std::string& mi) {
  const futas ref = lefuttat(be, ut::referencia);
  for (const gyors_beallitas& b : utak(mag)) {
    const futas gyors = lefuttat(be, ut::gyors, b);
    ASSERT_EQ(gyors.konzol, ref.konzol)
        << mi << ", plan " << static_cast<int>(b.mod) << " seed " << b.mag << " budget " << b.keret
        << (b.szeles ? " wide" : "") << (b.metszet_mindig ? " intersection" : "")
        << (b.kotegekben ? "" : " row at a time") << " threads " << b.szalak << " chunk " << b.darab
        << ":\n"
        << be;
    ASSERT_EQ(gyors.fajl, ref.fajl) << mi << ":\n" << be;
    ASSERT_EQ(gyors.rendben, ref.rendben);
  }
}

class generator {
 public:
  explicit generator(unsigned mag) : g_(mag) {}

  // A header of up to four names, some repeated or matching nothing, and up
  // to four tables, some with equal names.
  std::string bemenet() {
    std::vector<std::string> nevek;
    int db = egesz(0, 4);
    for (int i = 0; i < db; ++i)
      nevek.push_back(valaszt({"A", "B", "C", "A", "B", "a", "A ", "X"}));
    std::string s = fejlec(nevek);
    int tablak = egesz(0, 4);
    for (int i = 0; i < tablak; ++i) s += tabla(valaszt({"A", "B", "C", "A", "B", "a"}));
    return veg(s);
  }

  // Four tables A, B, C, D joined in a random tree by shared attributes
  // (now and then one more, closing a cycle, or one whose type text differs),
  // and the header in random orders of some of their names: most of these
  // orders name tables before the table that connects them.
  // The edges of a small random graph on a few vertices, some of them hubs
  // that most edges touch, as the rows "u,v" (some repeated).
  std::vector<std::string> elek() {
    const int csucsok = egesz(2, 7), hubok = egesz(0, 2);
    std::vector<std::string> sorok;
    const int db = egesz(0, 14);
    for (int i = 0; i < db; ++i) {
      int u = egesz(0, csucsok - 1), v = egesz(0, csucsok - 1);
      if (hubok > 0 && egesz(0, 1) == 0) (egesz(0, 1) == 0 ? u : v) = egesz(0, hubok - 1);
      sorok.push_back(std::to_string(u) + "," + std::to_string(v));
    }
    return sorok;
  }

  // A cycle of `hossz` tables T0(a0,a1), T1(a1,a2), ..., each of its own edges
  // or all of the same edges (the same graph under renamed attributes), named
  // in the order `sorrend` gives.
  std::string kor(std::size_t hossz, const std::vector<std::size_t>& sorrend, bool ugyanaz) {
    std::vector<std::string> nevek;
    for (std::size_t i : sorrend) nevek.push_back("T" + std::to_string(i));
    std::string s = fejlec(nevek);
    const std::vector<std::string> kozos = elek();
    for (std::size_t i = 0; i < hossz; ++i) {
      s += "T" + std::to_string(i) + "(a" + std::to_string(i) + " int, a" +
           std::to_string((i + 1) % hossz) + " int)\n";
      for (const std::string& sor : ugyanaz ? kozos : elek()) s += sor + "\n";
      s += "\n";
    }
    return s;
  }

  // A random tree of 4 to 7 tables on shared attributes, with one to three
  // more shared attributes closing cycles, and now and then a column of a
  // table's own or a pair inside a table; the header names the tables
  // deepest first or in a random order.
  std::string fa_korokkel() {
    const int n = egesz(4, 7);
    std::vector<std::vector<std::string>> oszlopok(static_cast<std::size_t>(n));
    std::vector<int> melyseg(static_cast<std::size_t>(n));
    auto el = [&](int a, int b, const std::string& nev) {
      oszlopok[static_cast<std::size_t>(a)].push_back(nev);
      oszlopok[static_cast<std::size_t>(b)].push_back(nev);
    };
    for (int i = 1; i < n; ++i) {
      const int szulo = egesz(0, i - 1);
      melyseg[static_cast<std::size_t>(i)] = melyseg[static_cast<std::size_t>(szulo)] + 1;
      el(i, szulo, "k" + std::to_string(i));
    }
    const int extra = egesz(1, 3);
    for (int i = 0; i < extra; ++i) {
      const int a = egesz(0, n - 1), b = egesz(0, n - 1);
      if (a != b) el(a, b, "c" + std::to_string(i));
    }
    std::string tablak;
    for (int i = 0; i < n; ++i) {
      std::vector<std::string>& o = oszlopok[static_cast<std::size_t>(i)];
      if (egesz(0, 3) == 0) o.push_back("p" + std::to_string(i));
      if (egesz(0, 7) == 0) o.push_back(o.front());
      std::shuffle(o.begin(), o.end(), g_);
      std::vector<std::string> tipusos;
      for (const std::string& nev : o) tipusos.push_back(nev + " int");
      tablak += "T" + std::to_string(i) + "(" + teszt::osszefuz(tipusos, ", ") + ")\n";
      const int sorok = egesz(0, 8);
      for (int r = 0; r < sorok; ++r) {
        std::vector<std::string> sor;
        for (std::size_t j = 0; j < o.size(); ++j) sor.push_back(valaszt({"1", "2", "3", "1"}));
        tablak += teszt::osszefuz(sor, ",") + "\n";
      }
      tablak += "\n";
    }
    std::vector<int> sorrend(static_cast<std::size_t>(n));
    std::iota(sorrend.begin(), sorrend.end(), 0);
    if (egesz(0, 1) == 0) {
      std::stable_sort(sorrend.begin(), sorrend.end(), [&](int a, int b) {
        return melyseg[static_cast<std::size_t>(a)] > melyseg[static_cast<std::size_t>(b)];
      });
    } else {
      std::shuffle(sorrend.begin(), sorrend.end(), g_);
    }
    std::vector<std::string> nevek;
    for (int i : sorrend) nevek.push_back("T" + std::to_string(i));
    return fejlec(nevek) + tablak;
  }

  // A tree of three to five tables T0, T1, ..., each sharing an attribute
  // with one before it (now and then a second with another, closing a
  // cycle), named in that order, with up to 700 rows each (T0 200 at least). A key's values
  // come from a domain of 1 to 300 values, sized to the rows of the table
  // that repeats it, so that a bucket holds several rows of a key, a
  // partial row finds up to twenty, and batches of hundreds of partial rows
  // fill and carry over; among them are two values of one hash. Columns of
  // a table's own lie before and after its keys, so that some keys are far
  // into their rows.
  std::string nagy_fa() {
    const int n = egesz(3, 5);
    struct oszlop {
      std::string nev;
      int tartomany;  // 0: a column of its own
    };
    std::vector<std::vector<oszlop>> oszlopok(static_cast<std::size_t>(n));
    std::vector<int> tartomany(static_cast<std::size_t>(n), 300);
    bool egyes = false;  // one domain of a single value at most
    for (int i = 1; i < n; ++i) {
      int t = std::atoi(valaszt({"1", "3", "30", "300"}));
      if (t == 1 && egyes) t = 3;
      egyes = egyes || t == 1;
      tartomany[static_cast<std::size_t>(i)] = t;
      const oszlop o{"k" + std::to_string(i), t};
      oszlopok[static_cast<std::size_t>(i)].push_back(o);
      oszlopok[static_cast<std::size_t>(egesz(0, i - 1))].push_back(o);
    }
    if (egesz(0, 2) == 0) {
      const int a = egesz(0, n - 1), b = egesz(0, n - 1);
      if (a != b) {
        oszlopok[static_cast<std::size_t>(a)].push_back({"c", 2});
        oszlopok[static_cast<std::size_t>(b)].push_back({"c", 2});
      }
    }
    std::string tablak;
    for (int i = 0; i < n; ++i) {
      std::vector<oszlop>& o = oszlopok[static_cast<std::size_t>(i)];
      for (int j = egesz(0, 5); j > 0; --j)
        o.push_back({"p" + std::to_string(i) + "_" + std::to_string(j), 0});
      std::shuffle(o.begin(), o.end(), g_);
      std::vector<std::string> tipusos;
      for (const oszlop& c : o) tipusos.push_back(c.nev + (c.tartomany ? " int" : " char(8)"));
      tablak += "T" + std::to_string(i) + "(" + teszt::osszefuz(tipusos, ", ") + ")\n";
      const int t = tartomany[static_cast<std::size_t>(i)];
      const int sorok = i == 0 ? egesz(200, 700) : t == 1 ? egesz(1, 20) : egesz(t, 2 * t);
      for (int r = 0; r < sorok; ++r) {
        std::vector<std::string> sor;
        for (const oszlop& c : o) sor.push_back(c.tartomany ? kulcs(c.tartomany) : szo());
        tablak += teszt::osszefuz(sor, ",") + "\n";
      }
      tablak += "\n";
    }
    std::vector<std::string> nevek;
    for (int i = 0; i < n; ++i) nevek.push_back("T" + std::to_string(i));
    return fejlec(nevek) + tablak;
  }

  std::vector<std::string> sorrendek(int db) {
    const std::vector<std::string> nevek{"A", "B", "C", "D"};
    std::vector<std::vector<std::string>> oszlopok(nevek.size());
    auto el = [&](std::size_t a, std::size_t b, const std::string& oszlop) {
      oszlopok[a].push_back(oszlop + " int");
      oszlopok[b].push_back(oszlop + (egesz(0, 9) == 0 ? " char" : " int"));
    };
    for (std::size_t i = 1; i < nevek.size(); ++i) {
      std::string kulcs = "k";  // appended, not "k" + ...: g++ 12 warns falsely on that
      kulcs += std::to_string(i);
      el(i, static_cast<std::size_t>(egesz(0, static_cast<int>(i) - 1)), kulcs);
    }
    if (egesz(0, 2) == 0) el(0, nevek.size() - 1, "c");
    std::string tablak;
    for (std::size_t i = 0; i < nevek.size(); ++i) {
      if (egesz(0, 1) == 0) oszlopok[i].push_back("p" + nevek[i] + " char");
      std::shuffle(oszlopok[i].begin(), oszlopok[i].end(), g_);
      tablak += nevek[i] + "(" + teszt::osszefuz(oszlopok[i], ", ") + ")\n";
      int sorok = egesz(0, 5);
      for (int r = 0; r < sorok; ++r) {
        std::vector<std::string> sor;
        for (std::size_t j = 0; j < oszlopok[i].size(); ++j)
          sor.push_back(valaszt({"1", "2", "3"}));
        tablak += teszt::osszefuz(sor, ",") + "\n";
      }
      tablak += "\n";
    }
    std::vector<std::string> fej = nevek;
    fej.resize(static_cast<std::size_t>(egesz(2, 4)));
    std::vector<std::string> bemenetek;
    for (int i = 0; i < db; ++i) {
      std::shuffle(fej.begin(), fej.end(), g_);
      bemenetek.push_back(fejlec(fej) + tablak);
    }
    return bemenetek;
  }

 private:
  static std::string fejlec(const std::vector<std::string>& nevek) {
    return "join(" + teszt::osszefuz(nevek, ",") + ")\n\n";
  }

  std::string veg(std::string s) {
    if (egesz(0, 3) == 0 && !s.empty()) s.pop_back();  // no final line end
    if (egesz(0, 9) == 0) s = teszt::crlf(s);
    return s;
  }

  std::string tabla(const char* nev) {
    std::string s = nev;
    s += '(';
    int oszlopok = egesz(0, 4);
    for (int i = 0; i < oszlopok; ++i) {
      if (i) s += ", ";
      s += valaszt({"x", "y", "z", "x", "y"});
      s += ' ';
      s += valaszt({"int", "int", "char", "char(2)", "int "});
    }
    s += ")\n";
    int sorok = egesz(0, 5);
    for (int r = 0; r < sorok; ++r) {
      int ertekek = oszlopok;
      if (egesz(0, 7) == 0) ertekek += egesz(-2, 2);  // ragged row
      if (ertekek < 1) ertekek = 1;
      for (int j = 0; j < ertekek; ++j) {
        if (j) s += ',';
        s += valaszt({"1", "2", "1", "2", "3", " 1", "a b", "x"});
      }
      s += '\n';
    }
    s += '\n';
    return s;
  }

 public:
  std::mt19937& veletlen() { return g_; }

 private:
  int egesz(int a, int b) { return std::uniform_int_distribution<int>(a, b)(g_); }
  // A key's value from a domain of n, now and then one of two values of one
  // hash.
  std::string kulcs(int n) {
    const int r = egesz(0, n + 1);
    return r == n ? "12879" : r == n + 1 ? "36469" : std::to_string(r);
  }
  // A value of a column of a table's own: one to eight letters.
  std::string szo() {
    std::string w(static_cast<std::size_t>(egesz(1, 8)), 'a');
    for (char& c : w) c = static_cast<char>('a' + egesz(0, 25));
    return w;
  }
  const char* valaszt(std::initializer_list<const char*> l) {
    return l.begin()[egesz(0, static_cast<int>(l.size()) - 1)];
  }

  std::mt19937 g_;
};

TEST(Differencia, GyorsEsReferenciaUgyanazt) {
  generator gen(20261214);
  for (unsigned i = 0; i < 5000; ++i) {
    std::string be = gen.bemenet();
    osszevet(be, i, "input #" + std::to_string(i));
  }
}

// The same tables named in many orders: most of these orders are not
// connected, which the fast join walks in an order of its own.
TEST(Differencia, AFejlecBarmelySorrendje) {
  generator gen(20261215);
  for (unsigned i = 0; i < 3000; ++i) {
    std::vector<std::string> bemenetek = gen.sorrendek(4);
    for (std::size_t j = 0; j < bemenetek.size(); ++j)
      osszevet(bemenetek[j], i, "tables #" + std::to_string(i) + " order #" + std::to_string(j));
  }
}

// Joins whose shared attributes close cycles, which the fast join evaluates
// by intersection: triangles of random small graphs with hubs, once with
// three tables of their own and once the same edges under renamed
// attributes R(a,b), S(b,c), T(c,a), in random header orders; every header
// order of a 4-cycle; trees with extra shared attributes closing cycles,
// named deepest first or in random orders.
TEST(Differencia, Korok) {
  generator gen(20261217);
  std::vector<std::size_t> harom{0, 1, 2}, negy{0, 1, 2, 3};
  for (unsigned i = 0; i < 200; ++i) {
    std::shuffle(harom.begin(), harom.end(), gen.veletlen());
    osszevet(gen.kor(3, harom, i % 2 == 0), i, "triangle #" + std::to_string(i));
  }
  for (unsigned i = 0; i < 12; ++i) {
    std::sort(negy.begin(), negy.end());
    unsigned j = 0;
    do {
      osszevet(gen.kor(4, negy, i % 2 == 0), i * 24 + j,
               "4-cycle #" + std::to_string(i) + " order #" + std::to_string(j));
      ++j;
    } while (std::next_permutation(negy.begin(), negy.end()));
  }
  for (unsigned i = 0; i < 300; ++i) osszevet(gen.fa_korokkel(), i, "tree #" + std::to_string(i));
}

// A cycle of `hossz` tables T0(a0 int, a1 int), T1(a1 int, a2 int), ...,
// the last back to a0, named in a random order: each of `sorok()` rows of
// two values `ertek()`.
std::string kor(std::size_t hossz, std::mt19937& g, const std::function<unsigned()>& sorok,
                const std::function<std::string()>& ertek) {
  std::vector<std::string> nevek;
  std::string tablak;
  for (std::size_t t = 0; t < hossz; ++t) {
    std::string nev = "T";  // appended, not "T" + ...: g++ 12 warns falsely on that
    nev += std::to_string(t);
    nevek.push_back(nev);
    tablak +=
        nev + "(a" + std::to_string(t) + " int, a" + std::to_string((t + 1) % hossz) + " int)\n";
    for (unsigned r = sorok(); r > 0; --r) {
      const std::string elso = ertek();
      tablak += elso + "," + ertek() + "\n";
    }
    tablak += "\n";
  }
  std::shuffle(nevek.begin(), nevek.end(), g);
  return "join(" + teszt::osszefuz(nevek, ",") + ")\n\n" + tablak;
}

// Two values of one hash ("12879" and "36469") in the attributes of cycles:
// the intersection orders a table's rows by their values' hashes first, and
// must still tell the two apart, in its order and in its searches. Half the
// cycles have small tables of those two values and one more; the other half
// larger ones where they are two among many, so that rows of the two lie
// among rows that need no comparing of texts, in either column.
TEST(Differencia, KorokEgyHashuErtekekkel) {
  ASSERT_EQ(kulcs_olvaso::ertek_hash("12879"), kulcs_olvaso::ertek_hash("36469"));
  std::mt19937 g(20261218);
  unsigned i = 0;
  auto ertek = [&]() -> std::string {
    const unsigned v = g() % (i < 200 ? 3 : 14);
    return v == 0 ? "12879" : v == 1 ? "36469" : std::to_string(v - 1);
  };
  for (; i < 400; ++i) {
    const std::size_t hossz = 3 + i % 2;
    // The reference join builds the whole product of the tables.
    const std::string be = kor(
        hossz, g, [&] { return g() % (i < 200      ? 7
                                      : hossz == 3 ? 40
                                                   : 14); }, ertek);
    osszevet(be, i, "cycle #" + std::to_string(i));
  }
}

// A chain A(k1, x), B(k1, k2, y), C(k2, z) whose first table has hundreds of
// rows, not a whole number of the walk's prefetch batches: the lookups of B
// by A's rows and of C by the rows those find are prepared batches ahead of
// the walk, over many batches, with keys that B and C repeat or lack and two
// values of one hash among them.
TEST(Differencia, HosszuLanc) {
  std::mt19937 g(20270102);
  auto kulcs = [&](unsigned n) -> std::string {
    const unsigned r = g() % (n + 2);
    return r == n ? "12879" : r == n + 1 ? "36469" : std::to_string(r);
  };
  for (unsigned i = 0; i < 4; ++i) {
    std::string a = "A(k1 int, x char(8))\n", b = "B(k1 int, k2 int, y char(8))\n",
                c = "C(k2 int, z char(8))\n";
    for (unsigned r = 0; r < 300 + 11 * i; ++r) a += kulcs(100) + ",a" + std::to_string(r) + "\n";
    for (unsigned r = 0; r < 120; ++r)
      b += kulcs(100) + "," + kulcs(60) + ",b" + std::to_string(r) + "\n";
    for (unsigned r = 0; r < 80; ++r) c += kulcs(60) + ",c" + std::to_string(r) + "\n";
    // Threads (every fourth seed) for one of them.
    osszevet("join(A,B,C)\n\n" + a + "\n" + b + "\n" + c, i == 0 ? 0 : 4 * i + 1,
             "chain #" + std::to_string(i));
  }
}

// Trees of tables of hundreds of rows (generator::nagy_fa), too large for
// the reference join's product, in the header's order: the walk in batches,
// as planned and in the header's order, on one thread and on several with
// chunks of a few rows and small blocks, against the walk of one row at a
// time in the header's order, which the tests above hold to the reference;
// and both where the output file fails halfway through the result.
TEST(Differencia, KotegekbenMintSoronkent) {
  generator gen(20270103);
  for (unsigned i = 0; i < 60; ++i) {
    const std::string be = gen.nagy_fa();
    const gyors_beallitas soronkent{
        .mod = tervezes::fejlec_sorrend, .szalak = 1, .kotegekben = false};
    const futas walk = lefuttat(be, ut::gyors, soronkent);
    ASSERT_TRUE(walk.rendben);
    // Halfway through the result's rows.
    const std::size_t eredmeny = walk.fajl.rfind("\nresult(");
    ASSERT_NE(eredmeny, std::string::npos);
    const std::size_t korlat = (eredmeny + walk.fajl.size()) / 2;
    const futas walk_hibas = lefuttat(be, ut::gyors, soronkent, korlat);
    ASSERT_FALSE(walk_hibas.rendben);
    const std::vector<gyors_beallitas> utak{
        {.szalak = 1},
        {.mod = tervezes::fejlec_sorrend, .szalak = 1},
        {.mod = tervezes::fejlec_sorrend, .szalak = 2, .darab = 7, .blokk = 64},
        {.szalak = 2, .darab = 7, .blokk = 64, .kotegekben = false}};
    for (const gyors_beallitas& b : utak) {
      SCOPED_TRACE("input #" + std::to_string(i) + (b.kotegekben ? "" : ", row at a time") +
                   ", plan " + std::to_string(static_cast<int>(b.mod)) + ", threads " +
                   std::to_string(b.szalak));
      const futas f = lefuttat(be, ut::gyors, b);
      ASSERT_EQ(f.konzol, walk.konzol) << be;
      ASSERT_EQ(f.fajl, walk.fajl);
      ASSERT_TRUE(f.rendben);
      const futas hibas = lefuttat(be, ut::gyors, b, korlat);
      ASSERT_FALSE(hibas.rendben);
      ASSERT_EQ(hibas.konzol, walk_hibas.konzol);
    }
  }
}

// The fast join of `be` by intersection, as it plans it and forced (on two
// threads, and with room for two rows), against the walk in the header's
// order, which the tests above hold to the reference: for inputs too large
// for the reference join's product.
void mint_a_bejaras(const std::string& be, const std::string& mi) {
  const futas walk = lefuttat(be, ut::gyors, {.mod = tervezes::fejlec_sorrend, .szalak = 1});
  for (const gyors_beallitas& b :
       {gyors_beallitas{.szalak = 1}, gyors_beallitas{.szalak = 2, .metszet_mindig = true},
        gyors_beallitas{.keret = 1, .szalak = 1, .metszet_mindig = true}}) {
    const futas m = lefuttat(be, ut::gyors, b);
    ASSERT_EQ(m.konzol, walk.konzol) << mi << " budget " << b.keret << ":\n" << be;
    ASSERT_EQ(m.fajl, walk.fajl) << mi;
  }
}

// Cycles of tables of hundreds of rows each. A few hub values take a third
// of the rows, and two values of one hash are among the rest, so that a
// trie's first column is searched through its parts with runs long and short
// and values that only their texts tell apart.
TEST(Differencia, NagyobbKorok) {
  std::mt19937 g(20261219);
  auto ertek = [&]() -> std::string {
    const unsigned r = g() % 30;
    if (r < 10) return std::to_string(r % 3);
    if (r == 10) return "12879";
    if (r == 11) return "36469";
    return std::to_string(3 + g() % 400);
  };
  for (unsigned i = 0; i < 24; ++i) {
    const std::string be = kor(
        3 + i % 2, g, [&] { return 100 + g() % 300; }, ertek);
    mint_a_bejaras(be, "cycle #" + std::to_string(i));
  }
}

// A triangle of 80,000 rows a table: the work of building the tries no
// longer fits beside them in one allocation, and each trie is built in
// memory of its own.
TEST(Differencia, NagyHaromszog) {
  const std::size_t n = 80'000;
  std::string r = "R(a int, b int)\n", s = "S(b int, c int)\n", t = "T(c int, a int)\n";
  for (std::size_t i = 0; i < n; ++i) {
    r += std::to_string(i) + "," + std::to_string(i % (n / 2)) + "\n";
    s += std::to_string(i % (n / 2)) + "," + std::to_string(i) + "\n";
    t += std::to_string(i) + "," + std::to_string(i) + "\n";
  }
  mint_a_bejaras("join(R,S,T)\n\n" + r + "\n" + s + "\n" + t, "join(R,S,T)");
}

// The triangle of a weak key in every header order: P(a,c) rows i,c;
// Q(c,b) rows c,7j; R(a,b) rows i,7i, where c holds one value, so that the
// tries that hold c first are searched through the parts of their second
// column; and once more with a row of Q whose c is another value of the same
// hash, which only its text tells apart.
TEST(Differencia, GyengeKulcsuHaromszog) {
  for (const bool masik : {false, true}) {
    const std::size_t n = 200;
    std::string p = "P(a int, c int)\n", q = "Q(c int, b int)\n", r = "R(a int, b int)\n";
    for (std::size_t i = 0; i <= n; ++i) p += std::to_string(i) + ",12879\n";
    for (std::size_t j = 0; j <= n + 1; ++j)
      q +=
          std::string(masik && j == n / 2 ? "36469" : "12879") + "," + std::to_string(7 * j) + "\n";
    for (std::size_t i = 0; i < n; ++i) r += std::to_string(i) + "," + std::to_string(7 * i) + "\n";
    std::vector<std::string> nevek{"P", "Q", "R"};
    do {
      mint_a_bejaras("join(" + teszt::osszefuz(nevek, ",") + ")\n\n" + p + "\n" + q + "\n" + r,
                     "join(" + teszt::osszefuz(nevek, ",") + ")" + (masik ? " with 36469" : ""));
    } while (std::next_permutation(nevek.begin(), nevek.end()));
  }
}

// The triangle of a star: one hub with a loop and spokes both ways, among
// them two values of one hash ("12879", "36469"). Every join of two of the
// tables has the square of the spokes through the hub, and the hub's row of
// the first table gives a result row per spoke, which are put back in order
// as one group; the hub's long run in each trie holds the two values that
// only their texts tell apart, among a thousand that their hashes do.
TEST(Differencia, CsillagHaromszog) {
  std::vector<std::string> kullok{"12879", "36469"};
  for (unsigned i = 1; i <= 1000; ++i) kullok.push_back(std::to_string(i));
  std::vector<std::pair<std::string, std::string>> elek{{"0", "0"}};
  for (const std::string& k : kullok) {
    elek.emplace_back("0", k);
    elek.emplace_back(k, "0");
  }
  std::shuffle(elek.begin(), elek.end(), std::mt19937(20270101));
  std::string r = "R(a int, b int)\n", s = "S(b int, c int)\n", t = "T(c int, a int)\n";
  for (const auto& [u, v] : elek) {
    r += u + "," + v + "\n";
    s += u + "," + v + "\n";
    t += u + "," + v + "\n";
  }
  mint_a_bejaras("join(R,S,T)\n\n" + r + "\n" + s + "\n" + t, "join(R,S,T)");
  mint_a_bejaras("join(T,R,S)\n\n" + r + "\n" + s + "\n" + t, "join(T,R,S)");
}

// A triangle whose third attribute is bound by intersecting a short run with
// a long one: each of R's rows (0, j) leaves S a run of a few values of c,
// and T's run for a = 0 holds 5,000 of them, lacking every seventh value and
// holding "12879" but not "36469", the other value of its hash. The short
// run's values are looked for in the long run one after another, each from
// where the one before it was found; they are neighbours there (in the
// order of their hashes), far apart, missing, the long run's first value or
// its last, or a miss that only the text tells.
TEST(Differencia, RovidEsHosszuFutas) {
  std::vector<std::string> t_ertekek{"12879"};
  for (unsigned c = 0; c < 5000; ++c)
    if (c % 7 != 3) t_ertekek.push_back(std::to_string(c));
  std::sort(t_ertekek.begin(), t_ertekek.end(), [](const std::string& x, const std::string& y) {
    const std::uint32_t hx = kulcs_olvaso::ertek_hash(x), hy = kulcs_olvaso::ertek_hash(y);
    return hx != hy ? hx < hy : x < y;
  });
  std::mt19937 g(20270102);
  std::string r = "R(a int, b int)\n", s = "S(b int, c int)\n", t = "T(c int, a int)\n";
  for (const std::string& c : t_ertekek) t += c + ",0\n";
  for (unsigned j = 0; j < 60; ++j) {
    const std::string b = std::to_string(j);
    r += "0," + b + "\n";
    // A few neighbours in the long run, from anywhere in it up to its end.
    const std::size_t eleje = j % 10 == 0 ? 0 : g() % t_ertekek.size();
    const std::size_t vege = std::min(t_ertekek.size(), eleje + 1 + g() % 4);
    for (std::size_t i = eleje; i < vege; ++i) s += b + "," + t_ertekek[i] + "\n";
    if (j % 3 == 0) s += b + "," + t_ertekek.back() + "\n";
    if (j % 4 == 0) s += b + "," + std::to_string(7 * (g() % 700) + 3) + "\n";  // not in T
    if (j % 5 == 0) s += b + "," + std::to_string(g() % 5000) + "\n";
    if (j % 6 == 0) s += b + ",36469\n";
    if (j % 8 == 0) s += b + ",12879\n";
  }
  std::vector<std::string> nevek{"R", "S", "T"};
  do {
    const std::string fejlec = "join(" + teszt::osszefuz(nevek, ",") + ")";
    mint_a_bejaras(fejlec + "\n\n" + r + "\n" + s + "\n" + t, fejlec);
  } while (std::next_permutation(nevek.begin(), nevek.end()));
}

// A file that fails anywhere: before the listing, inside it, or inside the
// result. The run fails and its console reads as the reference's, also when
// the listing is written on a thread of its own beside the join's work, and
// when the join is evaluated by intersection on threads (its tries sorted and
// runs of its first table joined by workers of their own).
TEST(DifferenciaSzalakon, AFajlBarholBetelik) {
  generator gen(20261216);
  for (unsigned i = 0; i < 300; ++i) {
    const std::string be = gen.bemenet();
    const std::size_t meret = lefuttat(be, ut::referencia).fajl.size();
    const std::vector<gyors_beallitas> gyorsak{
        {.szalak = 1},
        {.szalak = 2},
        {.szalak = 2, .darab = 1, .elobb_meret = 0},
        {.mod = tervezes::veletlen, .mag = i, .szalak = 2, .darab = 1, .olvaso_darab = 1},
        {.szalak = 2, .sor_szalankent = 1, .metszet_mindig = true}};
    for (std::size_t korlat : {std::size_t{0}, meret / 3, meret / 2, meret - 1}) {
      SCOPED_TRACE("input #" + std::to_string(i) + ", file fails after " + std::to_string(korlat) +
                   " bytes");
      const futas ref = lefuttat(be, ut::referencia, {}, korlat);
      EXPECT_FALSE(ref.rendben);
      for (const gyors_beallitas& b : gyorsak) {
        const futas f = lefuttat(be, ut::gyors, b, korlat);
        EXPECT_FALSE(f.rendben);
        EXPECT_EQ(f.konzol, ref.konzol) << "threads " << b.szalak << ":\n" << be;
      }
    }
  }
}

}  // namespace
}  // namespace kapcsolo
