// The table model: copies are deep and independent, the operations that fill
// an argument replace its whole content, and the two text forms of a table
// (console listing and output-file block) on a table of cases.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tabla.h"

namespace kapcsolo {
namespace {

using sor_t = std::vector<std::string>;
using oszlop_t = std::pair<std::string, std::string>;

// Reduces the columns to name and type pairs in stored order, so that one comparison covers order,
// repeats and count.
std::vector<oszlop_t> oszlopai(const tabla& t) {
  std::vector<oszlop_t> o;
  for (const sema& s : t.oszlopok) o.emplace_back(s.nev, s.tipus);
  return o;
}

// Reads each row through `adatvect` into a fresh vector. A row without values comes out as an
// empty vector and keeps its place, so row counts and positions can be compared too.
std::vector<sor_t> sorai(const tabla& t) {
  std::vector<sor_t> s;
  for (const adat& a : t.sorok) {
    sor_t e;
    a.adatvect(e);
    s.push_back(e);
  }
  return s;
}

// An empty list gives a row with no values, which is not the same as `{""}`, a row with one empty
// value.
adat sor(const sor_t& ertekek) {
  adat a;
  for (const std::string& e : ertekek) a.adatbe(e);
  return a;
}

// Columns and rows are appended in the order given. Nothing here matches a row's length to the
// number of columns, and the ragged cases below depend on that.
tabla keszit(const std::string& nev, const std::vector<oszlop_t>& oszlopok,
             const std::vector<sor_t>& sorok = {}) {
  tabla t;
  t.nev = nev;
  for (const auto& [n, tip] : oszlopok) t.berak(n, tip);
  for (const sor_t& s : sorok) t.adatberak(sor(s));
  return t;
}

// ---------------------------------------------------------------- copies

TEST(Modell, UresTablaEsSor) {
  tabla t;
  EXPECT_EQ(t.nev, "");
  EXPECT_TRUE(t.oszlopok.empty());
  EXPECT_TRUE(t.sorok.empty());
  adat a;
  // Filled beforehand, so that an `adatvect` which left its argument alone for an empty row would
  // be noticed.
  sor_t e{"marad?"};
  a.adatvect(e);
  EXPECT_TRUE(e.empty());
}

TEST(Modell, TaroltSorNemValtozikATorolUtan) {
  tabla t;
  adat a;
  a.adatbe("1");
  a.adatbe("");
  a.adatbe("x y");
  t.adatberak(a);
  // The same object is emptied and refilled after being stored. If the table shared its values,
  // the first stored row would now change as well.
  a.torol();
  a.adatbe("uj");
  t.adatberak(a);
  a.torol();
  t.adatberak(a);  // a row without values is a row like any other
  ASSERT_EQ(t.sorok.size(), 3u);
  EXPECT_EQ(sorai(t), (std::vector<sor_t>{{"1", "", "x y"}, {"uj"}, {}}));
}

TEST(Modell, TaroltTablaNemValtozikATorolUtan) {
  tablak gyujtemeny;
  tabla munka = keszit("A", {{"x", "int"}, {"y", "char(1)"}}, {{"1", "a"}, {"2", "b"}});
  gyujtemeny.ujtabla(munka);
  munka.torol();
  // The name stays after torol; new attributes and rows build a new table.
  EXPECT_EQ(munka.nev, "A");
  EXPECT_TRUE(munka.oszlopok.empty());
  EXPECT_TRUE(munka.sorok.empty());
  munka.berak("z", "int");
  munka.adatberak(sor({"9"}));
  // The second table has the same name as the first. Both must stay in the list, in order of
  // insertion, with the first still holding its two columns and two rows.
  gyujtemeny.ujtabla(munka);

  ASSERT_EQ(gyujtemeny.lista.size(), 2u);
  const tabla& elso = gyujtemeny.lista.front();
  EXPECT_EQ(elso.nev, "A");
  EXPECT_EQ(oszlopai(elso), (std::vector<oszlop_t>{{"x", "int"}, {"y", "char(1)"}}));
  EXPECT_EQ(sorai(elso), (std::vector<sor_t>{{"1", "a"}, {"2", "b"}}));
  const tabla& masodik = gyujtemeny.lista.back();
  EXPECT_EQ(masodik.nev, "A");
  EXPECT_EQ(oszlopai(masodik), (std::vector<oszlop_t>{{"z", "int"}}));
  EXPECT_EQ(sorai(masodik), (std::vector<sor_t>{{"9"}}));
}

TEST(Modell, BerakKetszerUgyanazzal) {
  tabla t;
  t.berak("a", "int");
  t.berak("a", "int");
  // Neither a repeated column nor one with empty name and type is dropped or merged: three calls
  // give three columns.
  t.berak("", "");
  EXPECT_EQ(oszlopai(t), (std::vector<oszlop_t>{{"a", "int"}, {"a", "int"}, {"", ""}}));
}

// Every way the model copies a table or a row, onto a target that held
// something else: the target ends up holding exactly the source, and shares
// nothing with it (a shallow copy would show the source's later changes).
struct masolas {
  const char* nev;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*masol)(const tabla& forras, tabla& cel);
};

const masolas kMasolasok[] = {
    {"akttabla", [](const tabla& f, tabla& c) { f.akttabla(c); }},
    {"masolo_konstruktor", [](const tabla& f, tabla& c) { c = tabla(f); }},
    {"ertekadas", [](const tabla& f, tabla& c) { c = f; }},
    {"tablak_masolata",
     [](const tabla& f, tabla& c) {
       tablak g;
       g.ujtabla(f);
       const tablak h = g;
       // Emptied after `h` was copied from `g` and before `h` is read: if the two collections
       // shared their tables, `c` would receive no rows.
       g.lista.front().sorok.clear();
       c = h.lista.front();
     }},
    {"adatvect_es_adatvektor",
     [](const tabla& f, tabla& c) {
       c.nev = f.nev;
       c.oszlopok = f.oszlopok;
       // `adatberak` appends, so the target's earlier rows have to go first.
       c.sorok.clear();
       for (std::size_t i = 0; i < f.sorok.size(); ++i) {
         // Longer than any source row (at most three values), so a call that appended, or
         // overwrote only the leading values, would leave some of these behind. Even rows go
         // through `adatvect`, odd ones through `adatvektor`.
         sor_t regi{"regi1", "regi2", "regi3", "regi4"};
         if (i % 2 == 0) {
           f.sorok[i].adatvect(regi);
         } else {
           tabla().adatvektor(f.sorok, i, regi);  // works on its arguments alone
         }
         c.adatberak(sor(regi));
       }
     }},
};

TEST(Modell, MasolatMindentLecserelEsNemOsztozik) {
  const std::vector<tabla> forrasok{
      keszit("uj", {{"a", "int"}, {"b", "char"}}, {{"1", "x"}, {"2", "", "3"}, {}, {"4"}}),
      tabla{},  // an empty table copied over a full one leaves nothing behind
  };
  for (const masolas& m : kMasolasok) {
    for (const tabla& eredeti : forrasok) {
      SCOPED_TRACE(std::string(m.nev) + " " + eredeti.nev);
      // The copy is made from a working source that is altered afterwards, while `eredeti` stays
      // untouched as the expected value.
      tabla forras = eredeti;
      // Three columns and three rows, against two columns and four rows in the first source: the
      // copy must shrink one list and grow the other.
      tabla cel = keszit("regi", {{"p", "x"}, {"q", "y"}, {"r", "z"}}, {{"r1"}, {"r2"}, {"r3"}});
      m.masol(forras, cel);
      for (adat& a : forras.sorok) a.adatbe("kesobb");
      // The empty source has no first column, and `front()` on an empty vector is undefined.
      if (!forras.oszlopok.empty()) forras.oszlopok.front().nev = "kesobb";
      forras.nev = "kesobb";
      EXPECT_EQ(cel.nev, eredeti.nev);
      EXPECT_EQ(oszlopai(cel), oszlopai(eredeti));
      EXPECT_EQ(sorai(cel), sorai(eredeti));
    }
  }
}

// ------------------------------------------------------ the two text forms

struct forma_eset {
  const char* nev;
  tabla t;
  std::string konzol;  // tabla::kiir
  std::string fajl;    // tabla::filebair
};

// The two forms differ only between columns: "," on the console, ", " in the file. Name and type
// are joined by one space even when either is empty, so the columns ("", "int"), ("x", ""), ("",
// "") give "T( int,x , )" and "T( int, x ,  )". Values are joined by a bare "," in both and
// written unquoted. A row without values and a row with one empty value both give an empty line.
std::vector<forma_eset> forma_esetek() {
  return {
      {"ket_oszlop_ket_sor",
       keszit("emp", {{"id", "int"}, {"city", "char(20)"}}, {{"1", "Paris"}, {"2", "Rome"}}),
       "emp(id int,city char(20))\n1,Paris\n2,Rome\n",
       "emp(id int, city char(20))\n1,Paris\n2,Rome\n"},
      {"nincs_oszlop", keszit("T", {}, {{"1", "2"}}), "T()\n1,2\n", "T()\n1,2\n"},
      {"nincs_oszlop_nincs_sor", keszit("T", {}, {}), "T()\n", "T()\n"},
      {"nincs_sor", keszit("T", {{"a", "int"}, {"b", "int"}}, {}), "T(a int,b int)\n",
       "T(a int, b int)\n"},
      {"egy_oszlop", keszit("T", {{"a", "int"}}, {{"1"}}), "T(a int)\n1\n", "T(a int)\n1\n"},
      {"ertek_nelkuli_sor_es_ures_ertek", keszit("T", {{"a", "int"}}, {{}, {""}, {"1"}}),
       "T(a int)\n\n\n1\n", "T(a int)\n\n\n1\n"},
      {"ures_ertekek", keszit("T", {{"a", "x"}}, {{"a", "", "c"}, {"", "b"}, {"a", ""}, {"", ""}}),
       "T(a x)\na,,c\n,b\na,\n,\n", "T(a x)\na,,c\n,b\na,\n,\n"},
      {"rongyos_sorok", keszit("T", {{"a", "int"}, {"b", "int"}}, {{"1"}, {"1", "2", "3", "4"}}),
       "T(a int,b int)\n1\n1,2,3,4\n", "T(a int, b int)\n1\n1,2,3,4\n"},
      {"nyers_szoveg", keszit("T", {{"a b", "dec(5,2)"}}, {{"x,y", " z "}}),
       "T(a b dec(5,2))\nx,y, z \n", "T(a b dec(5,2))\nx,y, z \n"},
      {"ures_nev_es_tipus", keszit("T", {{"", "int"}, {"x", ""}, {"", ""}}), "T( int,x , )\n",
       "T( int, x ,  )\n"},
      {"ures_tablanev", keszit("", {{"x", "int"}}, {{"1"}}), "(x int)\n1\n", "(x int)\n1\n"},
      {"egyenlo_oszlopok", keszit("T", {{"a", "int"}, {"a", "int"}, {"a", "int"}}, {}),
       "T(a int,a int,a int)\n", "T(a int, a int, a int)\n"},
      {"sorvegek_a_nevekben", keszit("\nB", {{"x)\n1", "int"}}, {{"a\rb"}}),
       "\nB(x)\n1 int)\na\rb\n", "\nB(x)\n1 int)\na\rb\n"},
  };
}

TEST(ModellFormak, KonzolEsFajl) {
  for (const forma_eset& e : forma_esetek()) {
    SCOPED_TRACE(e.nev);
    tabla eredeti = e.t;
    std::ostringstream konzol, fajl;
    e.t.kiir(konzol);
    e.t.filebair(fajl);
    EXPECT_EQ(konzol.str(), e.konzol);
    EXPECT_EQ(fajl.str(), e.fajl);
    // Writing changes nothing.
    EXPECT_EQ(e.t.nev, eredeti.nev);
    EXPECT_EQ(oszlopai(e.t), oszlopai(eredeti));
    EXPECT_EQ(sorai(e.t), sorai(eredeti));
  }
}

TEST(ModellFormak, GyujtemenyKonzolon) {
  tablak g;
  std::ostringstream ures;
  g.kiir(ures);
  EXPECT_EQ(ures.str(), "");

  std::string vart;
  for (const forma_eset& e : forma_esetek()) {
    g.ujtabla(e.t);
    // The collection's listing is each table's console form followed by one blank line, the last
    // table included.
    vart += e.konzol + "\n";
  }
  std::ostringstream konzol;
  g.kiir(konzol);
  EXPECT_EQ(konzol.str(), vart);
}

// A row's own listing has no line end; the table's listing adds it. No values and one empty value
// both print nothing, while two empty values print ",".
TEST(ModellFormak, SorKonzolon) {
  const std::vector<std::pair<sor_t, std::string>> esetek{
      {{}, ""},        {{""}, ""},
      {{"a"}, "a"},    {{"a", "", "c"}, "a,,c"},
      {{"", ""}, ","}, {{" x ", "y,z"}, " x ,y,z"}};
  for (const auto& [ertekek, vart] : esetek) {
    std::ostringstream konzol;
    sor(ertekek).kiir(konzol);
    EXPECT_EQ(konzol.str(), vart);
  }
}

// Without a stream argument the listings go to standard output.
TEST(ModellFormak, AlapertelmezesSzerintAKonzolra) {
  std::ostringstream elfogott;
  // `std::cout` writes into the local stream from here on. The old buffer must be put back before
  // `elfogott` is destroyed, or `std::cout` would be left with a dangling pointer.
  std::streambuf* regi = std::cout.rdbuf(elfogott.rdbuf());
  tabla t = keszit("T", {{"a", "int"}}, {{"1", "2"}});
  t.kiir();
  sor({"p", "q"}).kiir();
  tablak g;
  g.ujtabla(t);
  g.kiir();
  std::cout.rdbuf(regi);
  // In call order: the table gives "T(a int)\n1,2\n", the row "p,q" without a line end, so the
  // collection's listing continues on that line and closes with its blank line.
  EXPECT_EQ(elfogott.str(), "T(a int)\n1,2\np,qT(a int)\n1,2\n\n");
}

}  // namespace
}  // namespace kapcsolo
