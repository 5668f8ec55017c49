// The direct product, the reduction of equal columns and the natural join of
// the named tables, each on a table of cases: names, column order, row order,
// the pairs and which rows survive, how the named tables are found, and the
// line ends each of them writes on the console.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "join.h"
#include "referencia.h"
#include "tabla.h"
#include "tabla_leiras.h"

namespace kapcsolo {
namespace {

using namespace teszt;

// A table with content, to be overwritten by a result.
const tabla_l kSzemet{"szemet", {{"s", "t"}, {"u", "v"}}, {{"1", "2"}, {"3"}}};

// Second operand of the worked product.
const tabla_l kA{"A", {{"x", "int"}, {"y", "char"}}, {{"1", "p"}, {"2", "q"}}};
// First operand of the worked product.
const tabla_l kB{"B", {{"y", "char"}, {"z", "int"}}, {{"p", "7"}, {"r", "8"}, {"q", "9"}}};
const tabla_l kSzorzatAB{"direkszorzat",
                         {{"x", "int"}, {"y", "char"}, {"y", "char"}, {"z", "int"}},
                         {{"1", "p", "p", "7"},
                          {"1", "p", "r", "8"},
                          {"1", "p", "q", "9"},
                          {"2", "q", "p", "7"},
                          {"2", "q", "r", "8"},
                          {"2", "q", "q", "9"}}};

// ------------------------------------------------------------ direct product

struct szorzat_eset {
  const char* nev;
  tabla_l elso, masodik, vart;
};

std::vector<szorzat_eset> szorzat_esetek() {
  const tabla_l ures{};
  const tabla_l sortalan_b{"B", kB.oszlopok, {}};
  const tabla_l sortalan_a{"A", kA.oszlopok, {}};
  const tabla_l oszloptalan{"E", {}, {{"u"}, {"v"}}};
  return {
      {"hat_soros_pelda", kB, kA, kSzorzatAB},
      {"elso_operandus_sor_nelkul", sortalan_b, kA, {"direkszorzat", kSzorzatAB.oszlopok, {}}},
      {"masodik_operandus_sor_nelkul", kB, sortalan_a, {"direkszorzat", kSzorzatAB.oszlopok, {}}},
      {"elso_operandus_oszlop_nelkul_sorokkal",
       oszloptalan,
       kA,
       {"direkszorzat",
        kA.oszlopok,
        {{"1", "p", "u"}, {"1", "p", "v"}, {"2", "q", "u"}, {"2", "q", "v"}}}},
      {"masodik_operandus_oszlop_nelkul_sorokkal",
       kA,
       oszloptalan,
       {"direkszorzat",
        kA.oszlopok,
        {{"u", "1", "p"}, {"u", "2", "q"}, {"v", "1", "p"}, {"v", "2", "q"}}}},
      {"ket_ures_tabla", ures, ures, {"direkszorzat", {}, {}}},
      {"ugyanaz_a_tabla_mindket_operandus",
       kA,
       kA,
       {"direkszorzat",
        {{"x", "int"}, {"y", "char"}, {"x", "int"}, {"y", "char"}},
        {{"1", "p", "1", "p"}, {"1", "p", "2", "q"}, {"2", "q", "1", "p"}, {"2", "q", "2", "q"}}}},
      // Rows are joined value for value, whatever their length.
      {"rongyos_sorok",
       {"R", {{"y", "int"}}, {{"a"}, {"b", "c", "d"}}},
       {"S", {{"x", "int"}}, {{}, {"1"}}},
       {"direkszorzat",
        {{"x", "int"}, {"y", "int"}},
        {{"a"}, {"b", "c", "d"}, {"1", "a"}, {"1", "b", "c", "d"}}}},
      {"ertek_nelkuli_sorok", {"R", {}, {{}}}, {"S", {}, {{}}}, {"direkszorzat", {}, {{}}}},
  };
}

TEST(Szorzat, EsetekTablaja) {
  for (const szorzat_eset& e : szorzat_esetek()) {
    SCOPED_TRACE(e.nev);
    const tabla elso = keszit(e.elso), masodik = keszit(e.masodik);
    // The table it is called on plays no part.
    for (const tabla_l& hivo : {tabla_l{}, kSzemet, e.elso}) {
      tabla h = keszit(hivo);
      tabla cel = keszit(kSzemet);
      std::ostringstream konzol;
      h.join(elso, masodik, cel, konzol);
      EXPECT_EQ(leiras(cel), e.vart);
      EXPECT_EQ(konzol.str(), "\n");
      EXPECT_EQ(leiras(elso), e.elso);
      EXPECT_EQ(leiras(masodik), e.masodik);
      EXPECT_EQ(leiras(h), hivo);
    }
  }
}

TEST(Szorzat, ACelLehetAzOperandus) {
  std::ostringstream konzol;
  tabla a = keszit(kA), b = keszit(kB);
  b.join(b, a, b, konzol);  // target is the first operand
  EXPECT_EQ(leiras(b), kSzorzatAB);
  b = keszit(kB);
  a.join(b, a, a, konzol);  // target is the second operand
  EXPECT_EQ(leiras(a), kSzorzatAB);
  a = keszit(kA);
  a.join(a, a, a, konzol);  // all three the same table
  EXPECT_EQ(leiras(a).sorok.size(), 4u);
  EXPECT_EQ(leiras(a).oszlopok.size(), 4u);
  EXPECT_EQ(konzol.str(), "\n\n\n");
}

// ------------------------------------------------------------------ reduction

struct redukcio_eset {
  const char* nev;
  tabla_l be, vart;
};

std::vector<redukcio_eset> redukcio_esetek() {
  return {
      {"nincs_par",
       {"T", {{"a", "int"}, {"b", "char"}}, {{"1", "x"}, {"2", "y"}, {"3"}, {}}},
       {"result", {{"a", "int"}, {"b", "char"}}, {{"1", "x"}, {"2", "y"}, {"3"}, {}}}},
      {"egyenlo_nev_mas_tipus",
       {"T", {{"a", "int"}, {"a", "char"}}, {{"1", "2"}, {"3", "3"}}},
       {"result", {{"a", "int"}, {"a", "char"}}, {{"1", "2"}, {"3", "3"}}}},
      // Equal means the same bytes: case and blanks count in names and types.
      {"kis_nagybetu_es_szokoz",
       {"T", {{"a", "int"}, {"A", "int"}, {"a", "int "}, {"a ", "int"}}, {{"1", "2", "3", "4"}}},
       {"result",
        {{"a", "int"}, {"A", "int"}, {"a", "int "}, {"a ", "int"}},
        {{"1", "2", "3", "4"}}}},
      // Pairs (0,2), (0,3), (2,3): all three values must agree; the failing
      // rows leave the later ones alone.
      {"harom_egyenlo_oszlop",
       {"T",
        {{"a", "int"}, {"b", "x"}, {"a", "int"}, {"a", "int"}},
        {{"1", "q", "1", "1"},
         {"1", "q", "1", "2"},
         {"1", "q", "2", "1"},
         {"2", "r", "1", "1"},
         {"3", "s", "3", "3"}}},
       {"result", {{"a", "int"}, {"b", "x"}}, {{"1", "q"}, {"3", "s"}}}},
      {"ket_csoport_a_b_a_b",
       {"T",
        {{"a", "i"}, {"b", "i"}, {"a", "i"}, {"b", "i"}},
        {{"1", "2", "1", "2"},
         {"1", "2", "1", "3"},
         {"1", "2", "2", "2"},
         {"", " ", "", " "},
         {"1", "x", "1 ", "x"},
         {"5", "5", "5", "5"}}},
       {"result", {{"a", "i"}, {"b", "i"}}, {{"1", "2"}, {"", " "}, {"5", "5"}}}},
      {"egy_nev_harom_oszlopon_csak_elso_es_harmadik_tipusa_egyezik",
       {"T",
        {{"a", "int"}, {"a", "char"}, {"a", "int"}},
        {{"1", "9", "1"}, {"1", "9", "2"}, {"1", "1", "1"}}},
       {"result", {{"a", "int"}, {"a", "char"}}, {{"1", "9"}, {"1", "1"}}}},
      {"sor_hosszabb_a_semanal",
       {"T",
        {{"x", "int"}, {"y", "int"}, {"x", "int"}},
        {{"1", "5", "1", "7", "1"}, {"1", "5", "2", "7"}}},
       {"result", {{"x", "int"}, {"y", "int"}}, {{"1", "5", "7", "1"}}}},
      // A row that lacks either value of a pair fails; a short row that holds
      // every paired position is reduced as usual.
      {"sorbol_hianyzik_a_par_erteke",
       {"T",
        {{"x", "int"}, {"y", "int"}, {"x", "int"}, {"z", "int"}},
        {{"1", "2"}, {"1"}, {}, {"1", "2", "1"}, {"4", "2", "4", "6"}}},
       {"result", {{"x", "int"}, {"y", "int"}, {"z", "int"}}, {{"1", "2"}, {"4", "2", "6"}}}},
      {"minden_sor_elbukik",
       {"T", {{"y", "c"}, {"y", "c"}}, {{"a", "b"}, {"c", "d"}}},
       {"result", {{"y", "c"}}, {}}},
      {"nincs_sor", {"T", {{"y", "c"}, {"y", "c"}}, {}}, {"result", {{"y", "c"}}, {}}},
      {"ures_tabla", {}, {"result", {}, {}}},
      {"azonos_sorok_mind_maradnak",
       {"T", {{"a", "i"}, {"a", "i"}}, {{"1", "1"}, {"1", "1"}}},
       {"result", {{"a", "i"}}, {{"1"}, {"1"}}}},
      {"hat_soros_szorzat",
       kSzorzatAB,
       {"result", {{"x", "int"}, {"y", "char"}, {"z", "int"}}, {{"1", "p", "7"}, {"2", "q", "9"}}}},
  };
}

TEST(Redukcio, EsetekTablaja) {
  for (const redukcio_eset& e : redukcio_esetek()) {
    SCOPED_TRACE(e.nev);
    const tabla be = keszit(e.be);
    for (const tabla_l& hivo : {tabla_l{}, kSzemet}) {
      tabla h = keszit(hivo);
      tabla ki = keszit(kSzemet);
      std::ostringstream konzol;
      h.redukal(be, ki, konzol);
      EXPECT_EQ(leiras(ki), e.vart);
      EXPECT_EQ(konzol.str(), "\n");
      EXPECT_EQ(leiras(be), e.be);
      EXPECT_EQ(leiras(h), hivo);
    }
    // The output may be the input itself.
    tabla t = keszit(e.be);
    std::ostringstream konzol;
    t.redukal(t, t, konzol);
    EXPECT_EQ(leiras(t), e.vart);
  }
}

// ------------------------------------------------------------- natural join

struct njoin_eset {
  const char* nev;
  std::vector<tabla_l> gyujtemeny;
  std::vector<std::string> nevek;
  tabla_l vart;
  int sorvegek;  // line ends after the opening text
};

std::vector<njoin_eset> njoin_esetek() {
  const tabla_l c{
      "C", {{"z", "int"}, {"w", "char"}}, {{"7", "m"}, {"9", "n"}, {"8", "o"}, {"9", "k"}}};
  const tabla_l d{"D", {{"y", "char"}}, {{"p"}, {"p"}}};
  const std::vector<tabla_l> k{kA, kB, c, d};
  const tabla_l ures_eredmeny{"result", {}, {}};
  const tabla_l xyz{
      "result", {{"x", "int"}, {"y", "char"}, {"z", "int"}}, {{"1", "p", "7"}, {"2", "q", "9"}}};
  const tabla_l a_regi{"A", kA.oszlopok, {{"3", "r"}}};
  const tabla_l b_uj{"B", kB.oszlopok, {{"q", "1"}}};
  return {
      {"nincs_nev", k, {}, ures_eredmeny, 1},
      {"egy_nev", k, {"A"}, ures_eredmeny, 1},
      {"egy_nem_letezo_nev", k, {"Q"}, ures_eredmeny, 1},
      {"ket_nev", k, {"A", "B"}, xyz, 2},
      {"ket_nev_forditva",
       k,
       {"B", "A"},
       {"result", {{"y", "char"}, {"z", "int"}, {"x", "int"}}, {{"p", "7", "1"}, {"q", "9", "2"}}},
       2},
      {"harom_nev",
       k,
       {"A", "B", "C"},
       {"result",
        {{"x", "int"}, {"y", "char"}, {"z", "int"}, {"w", "char"}},
        {{"1", "p", "7", "m"}, {"2", "q", "9", "n"}, {"2", "q", "9", "k"}}},
       3},
      {"ures_gyujtemeny", {}, {"A", "B"}, ures_eredmeny, 2},
      // The last table bearing a name is the one used, wherever it stands.
      {"ket_azonos_nevu_tabla_az_utolso_szamit",
       {kA, kB, a_regi},
       {"A", "B"},
       {"result", xyz.oszlopok, {{"3", "r", "8"}}},
       2},
      {"ket_azonos_nevu_masodik_tabla",
       {kA, kB, b_uj},
       {"A", "B"},
       {"result", xyz.oszlopok, {{"2", "q", "1"}}},
       2},
      {"ugyanaz_a_nev_ketszer", k, {"A", "A"}, {"result", kA.oszlopok, kA.sorok}, 2},
      {"ugyanaz_a_nev_ketszer_ismetlodo_sorokkal",
       k,
       {"D", "D"},
       {"result", {{"y", "char"}}, {{"p"}, {"p"}, {"p"}, {"p"}}},
       2},
      {"hianyzo_elso_nev", k, {"Q", "B"}, {"result", kB.oszlopok, {}}, 2},
      {"hianyzo_masodik_nev", k, {"A", "Q"}, {"result", kA.oszlopok, {}}, 2},
      {"hianyzo_elso_nev_harom_kozul", k, {"Q", "A", "B"}, {"result", xyz.oszlopok, {}}, 3},
      // The table of the name before is joined a second time.
      {"hianyzo_kesobbi_nev",
       k,
       {"A", "D", "Q"},
       {"result", kA.oszlopok, {{"1", "p"}, {"1", "p"}, {"1", "p"}, {"1", "p"}}},
       3},
      {"hianyzo_kesobbi_nev_ket_nev_eseten_osszevetve",
       k,
       {"A", "D"},
       {"result", kA.oszlopok, {{"1", "p"}, {"1", "p"}}},
       2},
      {"hianyzo_nev_hianyzo_nev_utan", k, {"A", "Q", "R"}, {"result", kA.oszlopok, {}}, 3},
      // The first name is looked for in the first pass only.
      {"elso_nev_ujra_kesobb", k, {"A", "B", "A"}, xyz, 3},
      {"kis_nagybetu", k, {"a", "B"}, {"result", kB.oszlopok, {}}, 2},
      {"zaro_szokoz", k, {"A", "B "}, {"result", kA.oszlopok, {}}, 2},
      {"zaro_szokoz_a_tablanevben",
       {kA, {"B ", kB.oszlopok, kB.sorok}},
       {"A", "B"},
       {"result", kA.oszlopok, {}},
       2},
  };
}

TEST(Njoin, EsetekTablaja) {
  for (const njoin_eset& e : njoin_esetek()) {
    SCOPED_TRACE(e.nev);
    tablak g;
    for (const tabla_l& t : e.gyujtemeny) g.ujtabla(keszit(t));
    const std::vector<std::string> nevek = e.nevek;
    tabla eredmeny = keszit(kSzemet);
    std::ostringstream konzol;
    g.njoin(nevek, eredmeny, konzol);
    EXPECT_EQ(leiras(eredmeny), e.vart);
    EXPECT_EQ(konzol.str(), "a tablak termeszetes osszekapcsolasa:" +
                                std::string(static_cast<std::size_t>(e.sorvegek), '\n'));
    // The names and the collection are only read.
    EXPECT_EQ(nevek, e.nevek);
    std::vector<tabla_l> utana;
    for (const tabla& t : g.lista) utana.push_back(leiras(t));
    EXPECT_EQ(utana, e.gyujtemeny);
  }
}

// The same selection through a whole run, with both joins: the input file is
// written from the case, the console and the output file follow from it.
TEST(Njoin, FuttatasMindketUton) {
  for (const njoin_eset& e : njoin_esetek()) {
    SCOPED_TRACE(e.nev);
    std::string be = "join(" + osszefuz(e.nevek, ",") + ")\n\n";
    std::string vart_fajl = be;
    std::string vart_konzol = "Tablak neve az osszekapcsolashoz:\n";
    for (const std::string& n : e.nevek) vart_konzol += n + "\n";
    vart_konzol += "\n";
    for (const tabla_l& t : e.gyujtemeny) {
      be += szovegkent(t) + "\n";
      vart_fajl += szovegkent(t) + "\n";
      vart_konzol += szovegkent(t, true) + "\n";
    }
    vart_konzol += "a tablak termeszetes osszekapcsolasa:" +
                   std::string(static_cast<std::size_t>(e.sorvegek), '\n') +
                   szovegkent(e.vart, true);
    vart_fajl += szovegkent(e.vart);
    for (ut u : {ut::gyors, ut::referencia}) {
      SCOPED_TRACE(u == ut::gyors ? "gyors" : "referencia");
      std::ostringstream fajl, konzol;
      EXPECT_TRUE(feldolgoz(be, fajl, konzol, u));
      EXPECT_EQ(konzol.str(), vart_konzol);
      EXPECT_EQ(fajl.str(), vart_fajl);
    }
  }
}

// The join stage lists the result on the console and writes its block, with
// nothing after it, into the output file.
TEST(Njoin, OsszekapcsolasiSzakasz) {
  tablak g;
  g.ujtabla(keszit(kA));
  g.ujtabla(keszit(kB));
  std::ostringstream ki, konzol;
  osszekapcsolas(g, {"A", "B"}, ki, konzol);
  EXPECT_EQ(konzol.str(),
            "a tablak termeszetes osszekapcsolasa:\n\n"
            "result(x int,y char,z int)\n1,p,7\n2,q,9\n");
  EXPECT_EQ(ki.str(), "result(x int, y char, z int)\n1,p,7\n2,q,9\n");

  std::ostringstream ki0, konzol0;
  osszekapcsolas(g, {}, ki0, konzol0);
  EXPECT_EQ(konzol0.str(), "a tablak termeszetes osszekapcsolasa:\nresult()\n");
  EXPECT_EQ(ki0.str(), "result()\n");
}

}  // namespace
}  // namespace kapcsolo
