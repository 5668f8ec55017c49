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

std::vector<oszlop_t> oszlopai(const tabla& t) {
  std::vector<oszlop_t> o;
  for (const sema& s : t.oszlopok) o.emplace_back(s.nev, s.tipus);
  return o;
}

std::vector<sor_t> sorai(const tabla& t) {
  std::vector<sor_t> s;
  for (const adat& a : t.sorok) {
    sor_t e;
    a.adatvect(e);
    s.push_back(e);
  }
  return s;
}

adat sor(const sor_t& ertekek) {
  adat a;
  for (const std::string& e : ertekek) a.adatbe(e);
  return a;
}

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
  t.berak("", "");
  EXPECT_EQ(oszlopai(t), (std::vector<oszlop_t>{{"a", "int"}, {"a", "int"}, {"", ""}}));
}

TEST(Modell, AkttablaMindentLecserel) {
  tabla forras = keszit("uj", {{"a", "int"}}, {{"1"}, {"2", "3"}});
  tabla cel = keszit("regi", {{"p", "x"}, {"q", "y"}, {"r", "z"}}, {{"r1"}, {"r2"}, {"r3"}});
  forras.akttabla(cel);
  EXPECT_EQ(cel.nev, "uj");
  EXPECT_EQ(oszlopai(cel), (std::vector<oszlop_t>{{"a", "int"}}));
  EXPECT_EQ(sorai(cel), (std::vector<sor_t>{{"1"}, {"2", "3"}}));
  // An empty table copied over a full one leaves nothing behind.
  tabla ures;
  ures.akttabla(cel);
  EXPECT_EQ(cel.nev, "");
  EXPECT_TRUE(cel.oszlopok.empty());
  EXPECT_TRUE(cel.sorok.empty());
  // The source is unchanged, and the copy shares nothing with it.
  forras.akttabla(cel);
  cel.torol();
  cel.nev = "mas";
  EXPECT_EQ(forras.nev, "uj");
  EXPECT_EQ(oszlopai(forras), (std::vector<oszlop_t>{{"a", "int"}}));
  EXPECT_EQ(sorai(forras), (std::vector<sor_t>{{"1"}, {"2", "3"}}));
}

TEST(Modell, AdatvectEsAdatvektorLecserelik) {
  adat a = sor({"x", "", "z"});
  sor_t cel{"regi1", "regi2", "regi3", "regi4"};
  a.adatvect(cel);
  EXPECT_EQ(cel, (sor_t{"x", "", "z"}));

  tabla t = keszit("T", {}, {{"a", "b"}, {}, {"c"}});
  tabla masik;  // works on its arguments alone
  cel = {"sok", "regi", "ertek"};
  masik.adatvektor(t.sorok, 0, cel);
  EXPECT_EQ(cel, (sor_t{"a", "b"}));
  masik.adatvektor(t.sorok, 1, cel);
  EXPECT_TRUE(cel.empty());
  masik.adatvektor(t.sorok, 2, cel);
  EXPECT_EQ(cel, (sor_t{"c"}));
}

TEST(Modell, MasolasEsErtekadasMelyek) {
  tabla a = keszit("A", {{"x", "int"}}, {{"1"}});
  tabla b(a);
  tabla c;
  c = a;
  b.sorok.front().adatbe("2");
  b.oszlopok.front().nev = "y";
  c.nev = "C";
  c.torol();
  EXPECT_EQ(a.nev, "A");
  EXPECT_EQ(oszlopai(a), (std::vector<oszlop_t>{{"x", "int"}}));
  EXPECT_EQ(sorai(a), (std::vector<sor_t>{{"1"}}));
  EXPECT_EQ(sorai(b), (std::vector<sor_t>{{"1", "2"}}));

  tablak g;
  g.ujtabla(a);
  tablak h = g;
  h.lista.front().nev = "H";
  h.ujtabla(b);
  ASSERT_EQ(g.lista.size(), 1u);
  EXPECT_EQ(g.lista.front().nev, "A");
}

// ------------------------------------------------------ the two text forms

struct forma_eset {
  const char* nev;
  tabla t;
  std::string konzol;  // tabla::kiir
  std::string fajl;    // tabla::filebair
};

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
    vart += e.konzol + "\n";
  }
  std::ostringstream konzol;
  g.kiir(konzol);
  EXPECT_EQ(konzol.str(), vart);
}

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
  std::streambuf* regi = std::cout.rdbuf(elfogott.rdbuf());
  tabla t = keszit("T", {{"a", "int"}}, {{"1", "2"}});
  t.kiir();
  sor({"p", "q"}).kiir();
  tablak g;
  g.ujtabla(t);
  g.kiir();
  std::cout.rdbuf(regi);
  EXPECT_EQ(elfogott.str(), "T(a int)\n1,2\np,qT(a int)\n1,2\n\n");
}

}  // namespace
}  // namespace kapcsolo
