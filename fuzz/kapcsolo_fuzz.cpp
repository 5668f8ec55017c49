// libFuzzer target: the whole run, after the files are open, on arbitrary
// bytes. The fast run on one thread (reading, listing, the join, the console
// text and the output file, all into memory) must end without a sanitizer
// report. It is run again in an order drawn from the input's hash, with every
// reduction (the planned path, whatever the header's order), with 32- or
// 64-bit offsets and on one or two threads (the rows read in pieces of one to
// eight bytes) as the hash says; by intersection, whether the join is cyclic
// or not; by the walk of one row at a time where the plan takes the walk in
// batches; with the plan weighing random estimates; and where the tables and
// the output are small once more with room for only a few rows while they
// are put back in order, walked and by intersection: all must give the same
// bytes. Where the literal product of the named tables is small enough to
// build, the reference run must give them too.
//
// Sizes are estimated from the table model before anything is joined, so that
// an input whose product is legitimately huge is skipped rather than reported:
//  - the reference run only when every intermediate product stays small;
//  - the fast run only when walking the product cannot take long (the fast
//    join holds no product, but it may have to visit every combination);
//  - the runs with room for a few rows only where the output is small, for
//    they walk a group again for every few rows they write.
// The reader runs on every input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "referencia.h"
#include "tabla.h"

namespace {

using kapcsolo::tabla;

constexpr std::size_t kTeto = std::numeric_limits<std::size_t>::max();

// Saturating arithmetic: an estimate too big to hold is simply "too big".
std::size_t szor(std::size_t a, std::size_t b) {
  if (a != 0 && b > kTeto / a) return kTeto;
  return a * b;
}
std::size_t plusz(std::size_t a, std::size_t b) {
  return b > kTeto - a ? kTeto : a + b;
}

// Rows, values and value bytes of a table, or of a product of tables.
struct meret {
  std::size_t sorok = 0;
  std::size_t ertekek = 0;
  std::size_t bajtok = 0;
};

meret merete(const tabla& t) {
  meret m;
  m.sorok = t.sorok.size();
  std::vector<std::string> ertekek;
  for (std::size_t i = 0; i < t.sorok.size(); ++i) {
    t.adatvektor(t.sorok, i, ertekek);
    m.ertekek = plusz(m.ertekek, ertekek.size());
    for (const std::string& e : ertekek) m.bajtok = plusz(m.bajtok, e.size());
  }
  return m;
}

// The product of `a` (every row repeated for each row of `b`) and `b`.
meret szorzat(const meret& a, const meret& b) {
  meret m;
  m.sorok = szor(a.sorok, b.sorok);
  m.ertekek = plusz(szor(a.ertekek, b.sorok), szor(b.ertekek, a.sorok));
  m.bajtok = plusz(szor(a.bajtok, b.sorok), szor(b.bajtok, a.sorok));
  return m;
}

// What the join will have to handle, judged on the model.
struct becsles {
  std::size_t nevek = 0;
  meret legnagyobb;            // the largest intermediate product, field by field
  std::size_t osszes_sor = 0;  // rows of all intermediate products together
};

// The operands are picked as the join picks them: for each name the last
// table bearing it; a name that matches nothing gives an empty table when it
// is one of the first two, and repeats the operand before it otherwise.
becsles megbecsul(const std::vector<std::string>& nevek, const kapcsolo::tablak& t) {
  becsles b;
  b.nevek = nevek.size();
  if (nevek.size() < 2) return b;
  std::vector<meret> ops;
  for (const std::string& nev : nevek) {
    const tabla* talalt = nullptr;
    for (const tabla& tt : t.lista)
      if (tt.nev == nev) talalt = &tt;
    if (talalt != nullptr)
      ops.push_back(merete(*talalt));
    else
      ops.push_back(ops.size() >= 2 ? ops.back() : meret{});
  }
  meret futo = ops[0];
  for (std::size_t i = 1; i < ops.size(); ++i) {
    futo = szorzat(futo, ops[i]);
    b.legnagyobb.sorok = std::max(b.legnagyobb.sorok, futo.sorok);
    b.legnagyobb.ertekek = std::max(b.legnagyobb.ertekek, futo.ertekek);
    b.legnagyobb.bajtok = std::max(b.legnagyobb.bajtok, futo.bajtok);
    b.osszes_sor = plusz(b.osszes_sor, futo.sorok);
  }
  return b;
}

bool referencia_fer(const becsles& b) {
  return b.nevek <= 40 && b.legnagyobb.sorok <= 20'000 && b.legnagyobb.ertekek <= 200'000 &&
         b.legnagyobb.bajtok <= 4'000'000;
}

bool gyors_fer(const becsles& b) {
  return b.osszes_sor <= 200'000 && b.legnagyobb.bajtok <= 8'000'000;
}

// A budget of a few rows walks a group again for every few rows written:
// passes for each 64 bytes of the result, each as long as the whole walk at
// worst. `kimenet`: the bytes of the output file the fast run wrote.
bool kis_keret_fer(const becsles& b, std::size_t kimenet) {
  return b.legnagyobb.sorok <= 2'000 && kimenet <= 8'192;
}

void elteres(const char* mi, const char* masik, const std::string& gyors,
             const std::string& referencia) {
  std::size_t i = 0;
  while (i < gyors.size() && i < referencia.size() && gyors[i] == referencia[i]) ++i;
  std::fprintf(stderr,
               "kapcsolo_fuzz: the fast and the %s run differ in the %s at byte %zu "
               "(fast %zu bytes, other %zu bytes)\n",
               masik, mi, i, gyors.size(), referencia.size());
  std::abort();
}

struct futas {
  std::string fajl, konzol;
  bool rendben;
};

futas lefuttat(const std::string& bemenet, kapcsolo::ut u, const kapcsolo::gyors_beallitas& b) {
  std::ostringstream fajl, konzol;
  bool rendben = kapcsolo::feldolgoz(bemenet, fajl, konzol, u, b);
  return {fajl.str(), konzol.str(), rendben};
}

void osszevet(const futas& gyors, const futas& masik, const char* masik_nev) {
  if (masik.rendben != gyors.rendben) {
    std::fprintf(stderr, "kapcsolo_fuzz: only one of the fast and the %s run wrote its output\n",
                 masik_nev);
    std::abort();
  }
  if (gyors.konzol != masik.konzol) elteres("console text", masik_nev, gyors.konzol, masik.konzol);
  if (gyors.fajl != masik.fajl) elteres("output file", masik_nev, gyors.fajl, masik.fajl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* adat, std::size_t meret_) {
  const std::string bemenet(reinterpret_cast<const char*>(adat), meret_);

  std::vector<std::string> nevek;
  kapcsolo::tablak t;
  {
    std::istringstream be(bemenet);
    std::ostringstream masolat;
    kapcsolo::beolvas(be, masolat, nevek, t);
  }
  const becsles b = megbecsul(nevek, t);
  if (!gyors_fer(b)) return 0;

  const futas gyors = lefuttat(bemenet, kapcsolo::ut::gyors, {.szalak = 1});
  if (!gyors.rendben) {
    std::fprintf(stderr, "kapcsolo_fuzz: writing into memory failed\n");
    std::abort();
  }
  // The order and, from the same hash, 64-bit offsets as a large input has,
  // and two threads with chunks of one row, reading the rows a few bytes at a
  // time.
  const std::size_t mag = std::hash<std::string>{}(bemenet);
  kapcsolo::gyors_beallitas tervezett{.mod = kapcsolo::tervezes::veletlen,
                                      .mag = mag,
                                      .szeles = (mag & 1) != 0,
                                      .szalak = (mag & 2) != 0 ? 2u : 1u,
                                      .darab = 1,
                                      .sor_szalankent = 1,
                                      .olvaso_darab = 1 + (mag >> 2) % 8};
  osszevet(gyors, lefuttat(bemenet, kapcsolo::ut::gyors, tervezett), "planned");
  // Every join by intersection (for some inputs on two threads, with runs of
  // one row of the first table), and the plan weighing random estimates
  // (which takes the intersection where the join is cyclic).
  kapcsolo::gyors_beallitas metszes{.szeles = (mag & 4) != 0,
                                    .szalak = (mag & 8) != 0 ? 2u : 1u,
                                    .darab = 1,
                                    .metszet_mindig = true};
  osszevet(gyors, lefuttat(bemenet, kapcsolo::ut::gyors, metszes), "intersection");
  // The walk of one row at a time where the plan takes the walk in batches.
  osszevet(gyors, lefuttat(bemenet, kapcsolo::ut::gyors, {.szalak = 1, .kotegekben = false}),
           "row at a time");
  const kapcsolo::gyors_beallitas koltseg{
      .mod = kapcsolo::tervezes::veletlen_koltseg, .mag = mag, .szalak = 1};
  osszevet(gyors, lefuttat(bemenet, kapcsolo::ut::gyors, koltseg), "random estimates");
  if (kis_keret_fer(b, gyors.fajl.size())) {
    tervezett.keret = 64;
    osszevet(gyors, lefuttat(bemenet, kapcsolo::ut::gyors, tervezett), "planned, small budget,");
    metszes.keret = 64;
    osszevet(gyors, lefuttat(bemenet, kapcsolo::ut::gyors, metszes), "intersection, small budget,");
  }
  if (referencia_fer(b))
    osszevet(gyors, lefuttat(bemenet, kapcsolo::ut::referencia, {}), "reference");
  return 0;
}
