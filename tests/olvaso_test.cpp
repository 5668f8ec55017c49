// The input reader on a table of small inputs: what lands in the names, in the
// tables and in the output file, for the header's prefix and separators, names
// with blanks and line ends, the parenthesis flag carrying over, the "," rules
// of schemas and rows, and the end of the file in every place it can fall.
// The compact store of a run reads by the same rules: each input is also run
// through both joins, whose file and console must begin with what the model
// reader gave.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "olvaso.h"
#include "referencia.h"
#include "tabla.h"
#include "tabla_leiras.h"

namespace kapcsolo {
namespace {

using namespace teszt;

struct olvaso_eset {
  const char* nev;
  std::string be;
  std::vector<std::string> nevek;
  std::string fejlec;  // the header copy at the start of the output file
  std::vector<tabla_l> tablak;
};

// A table as the output file shows it, and as the console lists it.
std::string blokk(const tabla_l& t) {
  return szovegkent(t);
}
std::string listazas(const tabla_l& t) {
  return szovegkent(t, true);
}

// The example with tables A and B, without a line end after its last row.
const std::string kPelda =
    "join(A,B)\n\nA(x int, y char(1))\n1,a\n2,b\n\nB(y char(1), z int)\na,10\nb,20";
const std::vector<tabla_l> kPeldaTablak{
    {"A", {{"x", "int"}, {"y", "char(1)"}}, {{"1", "a"}, {"2", "b"}}},
    {"B", {{"y", "char(1)"}, {"z", "int"}}, {{"a", "10"}, {"b", "20"}}}};

std::vector<olvaso_eset> esetek() {
  const std::string f1 = "join(A)\n\n";
  return {
      // ------------------------------------------------ the example, its ends
      {"pelda_sorvege_nelkul", kPelda, {"A", "B"}, "join(A,B)\n\n", kPeldaTablak},
      {"pelda_sorveggel", kPelda + "\n", {"A", "B"}, "join(A,B)\n\n", kPeldaTablak},
      {"pelda_ures_sorral", kPelda + "\n\n", {"A", "B"}, "join(A,B)\n\n", kPeldaTablak},
      // A further line end would begin a table name; the file ends inside it.
      {"pelda_ket_ures_sorral", kPelda + "\n\n\n", {"A", "B"}, "join(A,B)\n\n", kPeldaTablak},
      {"pelda_crlf", crlf(kPelda + "\n"), {"A", "B"}, "join(A,B)\n\n", kPeldaTablak},
      {"pelda_crlf_sorvege_nelkul", crlf(kPelda), {"A", "B"}, "join(A,B)\n\n", kPeldaTablak},

      // ------------------------------------------------------------ header
      {"hat_karakter_a_nev_elott",
       "joins(A,B)\n\nA(x int)\n1\n",
       {"(A", "B"},
       "joins(A,B)\n\n",
       {{"A", {{"x", "int"}}, {{"1"}}}}},
      {"negy_karakter_a_nev_elott", "abc(A,B)\n\n", {"", "B"}, "abc(A,B)\n\n", {}},
      {"negy_karakter_egy_nev", "abc(A)\n\n", {}, "abc(A)\n\n", {}},
      {"barmely_ot_karakter", "1 3\t5A,B)\n\n", {"A", "B"}, "1 3\t5A,B)\n\n", {}},
      {"szokoz_a_nevekben", "join(A, B )\n\n", {"A", " B "}, "join(A, B )\n\n", {}},
      {"vesszo_a_zarojel_elott", "join(A,)\n\n", {"A"}, "join(A,)\n\n", {}},
      {"ket_vesszo", "join(A,,B)\n\n", {"A", "", "B"}, "join(A,,B)\n\n", {}},
      {"vesszo_hatodik_karakter", "join(,A)\n\n", {"", "A"}, "join(,A)\n\n", {}},
      {"nincs_nev", "join()\n\nA(x int)\n1\n", {}, "join()\n\n", {{"A", {{"x", "int"}}, {{"1"}}}}},
      // The second read after ")" takes the table name's first character.
      {"nincs_ures_sor_a_fejlec_utan",
       "join(A)\nA(x int)\n1\n",
       {"A"},
       "join(A)\nA",
       {{"", {{"x", "int"}}, {{"1"}}}}},

      // ------------------------------------------------ names and schemas
      {"szokoz_a_tablanev_vegen",
       "join(A )\n\nA (x int)\n1\n",
       {"A "},
       "join(A )\n\n",
       {{"A ", {{"x", "int"}}, {{"1"}}}}},
      {"ket_ures_sor_a_tablak_kozott",
       "join(A,B)\n\nA(x int)\n1\n\n\nB(y int)\n2\n",
       {"A", "B"},
       "join(A,B)\n\n",
       {{"A", {{"x", "int"}}, {{"1"}}}, {"\nB", {{"y", "int"}}, {{"2"}}}}},
      {"nincs_ures_sor_a_tablak_kozott",
       "join(A,B)\n\nA(x int)\n1\nB(y int, z int)\n2\n",
       {"A", "B"},
       "join(A,B)\n\n",
       {{"A", {{"x", "int"}}, {{"1"}, {"B(y int", " z int)"}, {"2"}}}}},
      // The blank and the line end are the two reads after ")": no rows, and
      // the row lines become the next table's name.
      {"egy_karakter_a_sema_utan",
       f1 + "A(x int) \n1\n2\n\nB(y int)\n3\n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}}, {}}, {"1\n2\n\nB", {{"y", "int"}}, {{"3"}}}}},
      {"ures_sema", f1 + "A()\n1,2\n", {"A"}, f1, {{"A", {}, {{"1", "2"}}}}},
      {"ket_szokoz_a_tipus_elott_es_szokoz_a_tipusban",
       f1 + "A(x  int, y unsigned long)\n1,2\n",
       {"A"},
       f1,
       {{"A", {{"x", " int"}, {"y", "unsigned long"}}, {{"1", "2"}}}}},
      {"nincs_szokoz_a_vesszo_utan",
       f1 + "A(x int,y char)\n1,2\n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}, {"", "char"}}, {{"1", "2"}}}}},
      {"barmely_karakter_a_vesszo_utan",
       f1 + "A(x int,#y int)\n1,2\n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}, {"y", "int"}}, {{"1", "2"}}}}},
      {"vesszo_a_sema_vegen", f1 + "A(x int,)\n1\n", {"A"}, f1, {{"A", {{"x", "int"}}, {{"1"}}}}},
      {"tab_nem_szokoz", f1 + "A(x\tint y)\n1\n", {"A"}, f1, {{"A", {{"x\tint", "y"}}, {{"1"}}}}},
      {"zarojeles_tipus_vesszovel",
       f1 + "A(x char(20), y int)\n1,2\n",
       {"A"},
       f1,
       {{"A", {{"x", "char(20)"}, {"y", "int"}}, {{"1", "2"}}}}},
      {"zarojeles_tipus_a_sema_vegen",
       f1 + "A(x int, y char(20))\n1,2\n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}, {"y", "char(20)"}}, {{"1", "2"}}}}},
      // The first ")" clears the flag and is kept, the second ends the type
      // and the schema, the third is the first read after the schema.
      {"egymasba_agyazott_zarojelek",
       f1 + "A(x a(b(c)))\n1\n2\n\nB(y int)\n3\n",
       {"A"},
       f1,
       {{"A", {{"x", "a(b(c)"}}, {}}, {"1\n2\n\nB", {{"y", "int"}}, {{"3"}}}}},
      // A "," inside the parentheses ends the type and leaves the flag set;
      // the next ")" the type rule meets, a table later, is kept and clears it.
      {"zarojel_jelzo_atmegy_a_kovetkezo_tablara",
       "join(A,B)\n\nA(x char(10,2))\nB(y int), z char)\nb,1\n",
       {"A", "B"},
       "join(A,B)\n\n",
       {{"A", {{"x", "char(10"}}, {}}, {"B", {{"y", "int)"}, {"z", "char"}}, {{"b", "1"}}}}},
      {"zarojel_jelzo_atmegy_a_kovetkezo_attributumra",
       f1 + "A(x p(a, b q), r s)\n1,2,3\n",
       {"A"},
       f1,
       {{"A", {{"x", "p(a"}, {"b", "q)"}, {"r", "s"}}, {{"1", "2", "3"}}}}},
      // Without a blank, the attribute name runs on to the next blank.
      {"attributum_tipus_nelkul",
       f1 + "A(x)\n1\n\nB(y int)\n2\n",
       {"A"},
       f1,
       {{"A", {{"x)\n1\n\nB(y", "int"}}, {{"2"}}}}},

      // -------------------------------------------------------------- rows
      {"vesszo_utan_mindig_uj_ertek",
       f1 + "A(x int, y int)\n1,,2\n,a\n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}, {"y", "int"}}, {{"1", ",2"}, {",a"}}}}},
      // The line end after a final "," is the blank line: the row is dropped
      // and the next line begins a table name.
      {"vesszo_a_sor_vegen",
       f1 + "A(x int, y int)\n0,0\n1,2,\n3\n\nB(z int)\n4\n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}, {"y", "int"}}, {{"0", "0"}}}, {"3\n\nB", {{"z", "int"}}, {{"4"}}}}},
      {"szokozok_az_ertekekben",
       f1 + "A(x int, y int)\n a , b \n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}, {"y", "int"}}, {{" a ", " b "}}}}},
      {"rongyos_sorok",
       f1 + "A(x int, y int)\n1\n1,2,3\n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}, {"y", "int"}}, {{"1"}, {"1", "2", "3"}}}}},
      {"maganyos_cr",
       f1 + "A(x int)\n1\r2\n3\r\r\n",
       {"A"},
       f1,
       {{"A", {{"x", "int"}}, {{"1\r2"}, {"3\r"}}}}},
#ifndef _WIN32
      {"ctrl_z_kozonseges",
       f1 + "A(x int)\n1\x1a"
            "2\n",
       {"A"},
       f1,
       {{"A",
         {{"x", "int"}},
         {{"1\x1a"
           "2"}}}}},
#endif

      // ------------------------------------------------------- end of file
      {"vege_vesszo_utan",
       f1 + "A(x int, y int)\n1,",
       {"A"},
       f1,
       {{"A", {{"x", "int"}, {"y", "int"}}, {{"1", ""}}}}},
      {"vege_az_elso_karakter_utan",
       f1 + "A(x int)\n7",
       {"A"},
       f1,
       {{"A", {{"x", "int"}}, {{"7"}}}}},
      {"vege_a_sema_sorvege_utan", f1 + "A(x int)\n", {"A"}, f1, {{"A", {{"x", "int"}}, {}}}},
      {"vege_a_sema_utan", f1 + "A(x int)", {"A"}, f1, {{"A", {{"x", "int"}}, {}}}},
      // The second read after ")" finds the end: the blank is a value.
      {"vege_egy_karakterrel_a_sema_utan",
       f1 + "A(x int) ",
       {"A"},
       f1,
       {{"A", {{"x", "int"}}, {{" "}}}}},
      {"ures_fajl", "", {}, "", {}},
      {"vege_az_elotagban", "jo", {}, "jo", {}},
      {"vege_az_elotag_utan", "join(", {}, "join(", {}},
      {"vege_az_elso_nevben", "join(A", {}, "join(A", {}},
      {"vege_a_masodik_nevben", "join(A,B", {"A"}, "join(A,B", {}},
      {"vege_a_vesszo_utan", "join(A,", {"A"}, "join(A,", {}},
      {"vege_a_zarojel_utan", "join(A)", {"A"}, "join(A)", {}},
      {"vege_a_fejlec_sorvege_utan", "join(A)\n", {"A"}, "join(A)\n", {}},
      {"vege_a_tablanevben", f1 + "AB", {"A"}, f1, {}},
      {"vege_a_nyito_zarojel_utan", f1 + "A(", {"A"}, f1, {}},
      {"vege_az_attributum_neveben", f1 + "A(x", {"A"}, f1, {}},
      {"vege_a_tipusban", f1 + "A(x in", {"A"}, f1, {}},
      {"vege_a_tipus_zarojeleben", f1 + "A(x char(1", {"A"}, f1, {}},
      {"vege_a_vesszo_utan_a_semaban", f1 + "A(x int, ", {"A"}, f1, {}},
      {"vege_a_masodik_tabla_semajaban",
       "join(A,B)\n\nA(x int)\n1\n\nB(y",
       {"A", "B"},
       "join(A,B)\n\n",
       {{"A", {{"x", "int"}}, {{"1"}}}}},
  };
}

TEST(Olvaso, NevekTablakEsKimenet) {
  for (const olvaso_eset& e : esetek()) {
    SCOPED_TRACE(e.nev);
    std::istringstream be(e.be);
    std::ostringstream ki;
    std::vector<std::string> nevek;
    tablak t;
    beolvas(be, ki, nevek, t);
    EXPECT_EQ(nevek, e.nevek);
    EXPECT_EQ(leiras(t), e.tablak);
    std::string vart_fajl = e.fejlec;
    for (const tabla_l& x : e.tablak) vart_fajl += blokk(x) + "\n";
    EXPECT_EQ(ki.str(), vart_fajl);
  }
}

// A run reads the same names and tables through the compact store: its output
// file begins with the reader's bytes, and its console with the names and the
// listing of the tables read. Both joins agree. The store reads the same also
// when threads take the rows a line or a few bytes at a time, so that every
// way a table, a line or the file ends falls inside or at the edge of a
// thread's piece.
TEST(OlvasoSzalakon, FuttatasUgyanazt) {
  const std::vector<gyors_beallitas> utak{
      {}, {.szalak = 2, .olvaso_darab = 1}, {.szalak = 3, .olvaso_darab = 3}};
  for (const olvaso_eset& e : esetek())
    for (const gyors_beallitas& b : utak) {
      SCOPED_TRACE(std::string(e.nev) + ", threads " + std::to_string(b.szalak) + ", piece " +
                   std::to_string(b.olvaso_darab));
      std::string vart_fajl = e.fejlec;
      for (const tabla_l& x : e.tablak) vart_fajl += blokk(x) + "\n";
      std::string vart_konzol = "Tablak neve az osszekapcsolashoz:\n";
      for (const std::string& n : e.nevek) vart_konzol += n + "\n";
      vart_konzol += "\n";
      for (const tabla_l& x : e.tablak) vart_konzol += listazas(x) + "\n";
      vart_konzol += "a tablak termeszetes osszekapcsolasa:";

      std::ostringstream fajl_gy, konzol_gy, fajl_r, konzol_r;
      EXPECT_TRUE(feldolgoz(e.be, fajl_gy, konzol_gy, ut::gyors, b));
      EXPECT_TRUE(feldolgoz(e.be, fajl_r, konzol_r, ut::referencia));
      EXPECT_EQ(fajl_gy.str().substr(0, vart_fajl.size()), vart_fajl);
      EXPECT_EQ(konzol_gy.str().substr(0, vart_konzol.size()), vart_konzol);
      EXPECT_EQ(fajl_gy.str(), fajl_r.str());
      EXPECT_EQ(konzol_gy.str(), konzol_r.str());
    }
}

// The run of the example end to end, both ways.
TEST(Olvaso, PeldaTeljesFuttatas) {
  const std::string konzol =
      "Tablak neve az osszekapcsolashoz:\nA\nB\n\n"
      "A(x int,y char(1))\n1,a\n2,b\n\n"
      "B(y char(1),z int)\na,10\nb,20\n\n"
      "a tablak termeszetes osszekapcsolasa:\n\n"
      "result(x int,y char(1),z int)\n1,a,10\n2,b,20\n";
  const std::string fajl =
      "join(A,B)\n\n"
      "A(x int, y char(1))\n1,a\n2,b\n\n"
      "B(y char(1), z int)\na,10\nb,20\n\n"
      "result(x int, y char(1), z int)\n1,a,10\n2,b,20\n";
  for (ut u : {ut::gyors, ut::referencia}) {
    for (const std::string& be : {kPelda, kPelda + "\n", crlf(kPelda + "\n\n")}) {
      std::ostringstream f, k;
      EXPECT_TRUE(feldolgoz(be, f, k, u));
      EXPECT_EQ(k.str(), konzol);
      EXPECT_EQ(f.str(), fajl);
    }
  }
}

// Row lines read 64 bytes at a time: wherever it takes lines, each says what
// the plain reading of it says, and the plain reading goes on where it
// stopped. It takes lines of plain values, several from one load, and
// leaves to the plain reading the lines where a "," is a value's first
// character or comes right before the line end, lines that do not end
// within the 64 bytes, an empty line, lines from `v` on, and all lines near
// the end of what may be read.
TEST(SorVizsgalat, GyorsanUgyanazt) {
  // `vart`: how many lines it must take (left out: any number).
  auto ellenoriz = [](const std::string& sorok, std::optional<std::size_t> vart,
                      std::size_t v = std::string::npos) {
    SCOPED_TRACE(sorok);
    // The lines, then line ends enough for the plain reading to stop at.
    const std::string be = sorok + std::string(72, '\n');
    const char* eleje = be.data();
    const char* hatar = v == std::string::npos ? be.data() + be.size() : eleje + v;
    std::vector<std::pair<const char*, std::size_t>> vett;
    const auto sor = [&](const char* p, std::size_t db) { vett.push_back({p, db}); };
    const char* hol = sorok_gyorsan(eleje, hatar, be.data() + be.size(), sor);
#if defined(__SSE2__)
    if (vart) {
      EXPECT_EQ(vett.size(), *vart);
    }
#endif
    const char* p = eleje;
    for (const auto& [kezd, db] : vett) {
      EXPECT_EQ(kezd, p);
      EXPECT_LT(kezd, hatar);
      const sor_vizsgalat s = sor_vizsgal(p);
      EXPECT_FALSE(s.tabla_vege);
      EXPECT_EQ(db, s.db);
      p = s.vege + 1;
    }
    EXPECT_EQ(hol, p);
    // Too near the end of what may be read: left to the plain reading.
    vett.clear();
    EXPECT_EQ(sorok_gyorsan(eleje, hatar, eleje + 63, sor), eleje);
    EXPECT_TRUE(vett.empty());
  };
  const std::pair<std::string, std::size_t> esetek[] = {
      {"1", 1},
      {"1,abc,2", 1},
      {"a b,c\td,\x01", 1},
      {std::string(63, 'x'), 1},
      {std::string(30, 'x') + "," + std::string(32, 'y'), 1},
      {std::string(64, 'x'), 0},  // no line end within 64 bytes
      {",a", 0},                  // a "," taken as the first value's character
      {"a,,b", 0},                // the same for the second value
      {"a,b,", 0},                // a line end where a value should begin
      {"a,", 0},
      // Several lines from one load, up to one of another kind, an empty
      // line, or one that runs past the 64 bytes.
      {"1,a\n22,bb\n333,ccc", 3},
      {"1,a\n2,,b\n3,c", 1},
      {"1,a\n2,b\n\n3,c", 2},
      {"1,a\n" + std::string(70, 'x'), 1},
      {std::string(62, 'x') + "\n1", 1},  // the next line starts at the 64th byte
  };
  for (const auto& [sor, vart] : esetek) ellenoriz(sor, vart);
  // Lines from `v` on are left: one starting right at it, and one after it.
  ellenoriz("1,a\n2,b\n3,c", 2, 8);
  ellenoriz("1,a\n2,b\n3,c", 3, 9);
  // Random lines of letters, commas and line ends: whatever the fast reading
  // takes, the plain one reads the same.
  std::mt19937 veletlen(7);
  const char betuk[] = {'a', 'b', ',', ',', '\n'};
  for (int i = 0; i < 20000; ++i) {
    std::string sor(1 + veletlen() % 80, 'a');
    for (char& c : sor) c = betuk[veletlen() % sizeof betuk];
    if (sor[0] == '\n') sor[0] = 'a';
    ellenoriz(sor, std::nullopt);
  }
}

}  // namespace
}  // namespace kapcsolo
