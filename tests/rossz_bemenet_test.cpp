// Bad inputs and bad situations, each run end to end through `futtat` with
// real files in a temporary directory: the run must end normally or with its
// message and exit status, never crash, hang or damage the user's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ideiglenes_mappa.h"
#include "referencia.h"

namespace kapcsolo {
namespace {

namespace fs = std::filesystem;
using kapcsolo::teszt::fajlai;
using kapcsolo::teszt::kiir;
using kapcsolo::teszt::tartalom;

const std::string kFelirat = "Tablak neve az osszekapcsolashoz:\n";
const std::string kJoin = "a tablak termeszetes osszekapcsolasa:";
const std::string kNemNyithato = "A file nem nyithato meg!\n";
const std::string kNemIrhato = "A file nem irhato!\n";
const std::string kNincsMemoria = "Nincs eleg memoria!\n";

// The input file worked through in the README, without a last line end.
const std::string kPelda =
    "join(A,B)\n\nA(x int, y char(1))\n1,a\n2,b\n\nB(y char(1), z int)\na,10\nb,20";

struct futas {
  int allapot;
  std::string konzol;
  int szunetek;
};

class RosszBemenet : public teszt::ideiglenes_mappa<> {
 protected:
  void TearDown() override {
    std::error_code hiba;
    fs::permissions(dir_ / "olvashatatlan.txt", fs::perms::owner_all, hiba);
    ideiglenes_mappa::TearDown();
  }

  static futas indit(const std::vector<std::string>& argumentumok, ut u = ut::gyors) {
    std::ostringstream konzol;
    int szunetek = 0;
    int allapot = futtat(
        argumentumok, konzol, [&](std::ostream&) { ++szunetek; }, u);
    return {allapot, konzol.str(), szunetek};
  }

  // Runs `bajtok` as the input file into a fresh output file.
  futas bemenettel(const std::string& bajtok) {
    kiir(dir_ / "be.txt", bajtok);
    std::error_code hiba;
    fs::remove(dir_ / "ki.txt", hiba);
    return indit({(dir_ / "be.txt").string(), (dir_ / "ki.txt").string()});
  }
};

// The console text of a run without tables whose header named `nevek`.
std::string ures_konzol(const std::vector<std::string>& nevek) {
  std::string k = kFelirat;
  for (const std::string& n : nevek) k += n + "\n";
  k += "\n" + kJoin;
  for (std::size_t i = 1; i < nevek.size(); ++i) k += "\n";
  return k + "\nresult()\n\n";
}

// Cut after every byte, the example still reads to a normal end. Where the
// cut falls decides what is kept: a header name is kept from its "," or ")"
// on, a table from its schema's ")" on, a row as far as it was read.
TEST_F(RosszBemenet, PeldaMindenElotagja) {
  const std::string fej = "join(A,B)\n\n";
  const std::string a_sema = "A(x int, y char(1))\n";
  const std::string b_sema = "B(y char(1), z int)\n";
  struct pont {
    std::size_t hossz;
    std::string fajl;
  };
  const std::vector<pont> pontok = {
      {0, "result()\n"},
      {7, "join(A,result()\n"},
      {29, fej + "result()\n"},  // inside A's schema: A is dropped
      {30, fej + a_sema + "\nresult(x int, y char(1))\n"},
      {32, fej + a_sema + "1\n\nresult(x int, y char(1))\n"},
      {33, fej + a_sema + "1,\n\nresult(x int, y char(1))\n"},  // an empty last value
      {34, fej + a_sema + "1,a\n\nresult(x int, y char(1))\n"},
      {39, fej + a_sema + "1,a\n2,b\n\nresult(x int, y char(1))\n"},
      {41, fej + a_sema + "1,a\n2,b\n\nresult(x int, y char(1))\n"},  // B's name cut
      {59, fej + a_sema + "1,a\n2,b\n\n" + b_sema + "\nresult(x int, y char(1), z int)\n"},
      {64, fej + a_sema + "1,a\n2,b\n\n" + b_sema +
               "a,10\n\nresult(x int, y char(1), z int)\n1,a,10\n"},
      {kPelda.size(), fej + a_sema + "1,a\n2,b\n\n" + b_sema +
                          "a,10\nb,20\n\nresult(x int, y char(1), z int)\n1,a,10\n2,b,20\n"},
  };
  std::size_t kovetkezo_pont = 0;
  for (std::size_t hossz = 0; hossz <= kPelda.size(); ++hossz) {
    SCOPED_TRACE("input cut after " + std::to_string(hossz) + " bytes");
    futas f = bemenettel(kPelda.substr(0, hossz));
    ASSERT_EQ(f.allapot, 0) << f.konzol;
    EXPECT_EQ(f.szunetek, 1);
    EXPECT_EQ(f.konzol.rfind(kFelirat, 0), 0u);
    EXPECT_TRUE(f.konzol.ends_with("\n\n"));
    std::string ki = tartalom(dir_ / "ki.txt");
    // The header copy holds every byte the header read.
    std::size_t fejhossz = std::min(hossz, fej.size());
    EXPECT_EQ(ki.substr(0, fejhossz), kPelda.substr(0, fejhossz));
    if (kovetkezo_pont < pontok.size() && pontok[kovetkezo_pont].hossz == hossz) {
      EXPECT_EQ(ki, pontok[kovetkezo_pont++].fajl);
    }
  }
  EXPECT_EQ(kovetkezo_pont, pontok.size());
}

// Malformed contents: each reads to a normal end with exactly the console
// text and output file that the reading rules give.
TEST_F(RosszBemenet, FurcsaTartalom) {
  const std::string nulla(1000, '\0');
  struct eset {
    const char* nev;
    std::string be, konzol, ki;
  };
  const std::vector<eset> esetek = {
      {"empty file", "", ures_konzol({}), "result()\n"},
      {"header line only", "join(A,B)\n", ures_konzol({"A", "B"}), "join(A,B)\nresult()\n"},
      {"header and blank line only", "join(A,B)\n\n", ures_konzol({"A", "B"}),
       "join(A,B)\n\nresult()\n"},
      // The header never finds a "," or ")": no name, every byte copied.
      {"NUL bytes", nulla, ures_konzol({}), nulla + "result()\n"},
      // CR LF is one line end; a lone CR and Ctrl-Z are ordinary bytes in
      // names, types and values.
      {"Ctrl-Z and lone CR",
       "join(A,B)\r\n\r\nA(x int, y t\x1a)\r\n1\r,\x1a"
       "2\r\n\r\nB(y t\x1a, z\r int)\r\n\x1a"
       "2,3\r\r\n",
       kFelirat + "A\nB\n\n" + "A(x int,y t\x1a)\n1\r,\x1a" + "2\n\n" + "B(y t\x1a,z\r int)\n\x1a" +
           "2,3\r\n\n" + kJoin + "\n\n" + "result(x int,y t\x1a,z\r int)\n1\r,\x1a" + "2,3\r\n\n",
       "join(A,B)\n\nA(x int, y t\x1a)\n1\r,\x1a"
       "2\n\nB(y t\x1a, z\r int)\n\x1a"
       "2,3\r\n\nresult(x int, y t\x1a, z\r int)\n1\r,\x1a"
       "2,3\r\n"},
  };
  for (const eset& e : esetek) {
    SCOPED_TRACE(e.nev);
#ifdef _WIN32
    if (e.be.find('\x1a') != std::string::npos) continue;  // Ctrl-Z ends the input there
#endif
    futas f = bemenettel(e.be);
    EXPECT_EQ(f.allapot, 0);
    EXPECT_EQ(f.szunetek, 1);
    EXPECT_EQ(f.konzol, e.konzol);
    EXPECT_EQ(tartalom(dir_ / "ki.txt"), e.ki);
  }
}

// One line of 50 MB: the header's only name, never ended by a line end.
TEST_F(RosszBemenet, OtvenMegabajtosSor) {
  const std::string nev(50u << 20, 'n');
  const std::string be = "join(" + nev + ")";
  futas f = bemenettel(be);
  EXPECT_EQ(f.allapot, 0);
  EXPECT_EQ(f.szunetek, 1);
  // One name: nothing is joined, the result has no attributes.
  EXPECT_TRUE(f.konzol == kFelirat + nev + "\n\n" + kJoin + "\nresult()\n\n");
  EXPECT_TRUE(tartalom(dir_ / "ki.txt") == be + "result()\n");
}

// A schema of 100,000 attributes, one of which the second table shares.
TEST_F(RosszBemenet, SzazezerOszlop) {
  constexpr int kOszlopok = 100'000;
  std::string sema_ki, sema_konzol, sor;
  for (int i = 0; i < kOszlopok; ++i) {
    const std::string szam = std::to_string(i);
    if (i != 0) {
      sema_ki += ", ";
      sema_konzol += ',';
      sor += ',';
    }
    sema_ki.append("a").append(szam).append(" t");
    sema_konzol.append("a").append(szam).append(" t");
    sor.append("v").append(szam);
  }
  const std::string be = "join(T,U)\n\nT(" + sema_ki + ")\n" + sor + "\n\nU(a5 t, b u)\nv5,w\n";
  futas f = bemenettel(be);
  EXPECT_EQ(f.allapot, 0);
  EXPECT_EQ(f.szunetek, 1);
  // U's a5 pairs with T's and is dropped; the one product row agrees on it.
  const std::string konzol = kFelirat + "T\nU\n\nT(" + sema_konzol + ")\n" + sor + "\n\n" +
                             "U(a5 t,b u)\nv5,w\n\n" + kJoin + "\n\nresult(" + sema_konzol +
                             ",b u)\n" + sor + ",w\n\n";
  EXPECT_TRUE(f.konzol == konzol);
  EXPECT_TRUE(tartalom(dir_ / "ki.txt") == be + "\nresult(" + sema_ki + ", b u)\n" + sor + ",w\n");
}

// Files that cannot serve as the input or the output: the message, the key
// press, exit status 1, and no file created or changed.
TEST_F(RosszBemenet, RosszFajlok) {
  kiir(dir_ / "be.txt", kPelda);
  kiir(dir_ / "meglevo.txt", "keep me\n");
  fs::create_directory(dir_ / "mappa");
  const std::string be = (dir_ / "be.txt").string();
  struct eset {
    const char* nev;
    std::string bemenet, kimenet, uzenet;
  };
  const std::vector<eset> esetek = {
      {"directory as input", (dir_ / "mappa").string(), (dir_ / "ki.txt").string(), kNemNyithato},
      {"missing input", (dir_ / "nincs.txt").string(), (dir_ / "ki.txt").string(), kNemNyithato},
      {"output in a missing directory", be, (dir_ / "nincs" / "ki.txt").string(), kNemNyithato},
      {"directory as output", be, (dir_ / "mappa").string(), kNemNyithato},
  };
  for (const eset& e : esetek) {
    SCOPED_TRACE(e.nev);
    futas f = indit({e.bemenet, e.kimenet});
    EXPECT_EQ(f.allapot, 1);
    EXPECT_EQ(f.konzol, e.uzenet);
    EXPECT_EQ(f.szunetek, 1);
    EXPECT_FALSE(fs::exists(dir_ / "ki.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "nincs"));
    EXPECT_TRUE(fs::is_directory(dir_ / "mappa"));
    EXPECT_TRUE(fs::is_empty(dir_ / "mappa"));
  }
  EXPECT_EQ(tartalom(dir_ / "be.txt"), kPelda);
}

TEST_F(RosszBemenet, OlvashatatlanBemenet) {
  const fs::path be = dir_ / "olvashatatlan.txt";
  kiir(be, kPelda);
  fs::permissions(be, fs::perms::none);
  if (std::ifstream(be).is_open())
    GTEST_SKIP() << "file permissions do not stop this user from reading (running as root)";
  futas f = indit({be.string(), (dir_ / "ki.txt").string()});
  EXPECT_EQ(f.allapot, 1);
  EXPECT_EQ(f.konzol, kNemNyithato);
  EXPECT_EQ(f.szunetek, 1);
  EXPECT_FALSE(fs::exists(dir_ / "ki.txt"));
}

// The output names the input file itself: refused before anything is
// written, so the user's input survives whole.
TEST_F(RosszBemenet, KimenetABemenetMasNevvel) {
  fs::create_directory(dir_ / "al");
  const fs::path be = dir_ / "al" / "be.txt";
  kiir(be, kPelda);
  fs::create_symlink(be, dir_ / "hivatkozas.txt");
  fs::create_hard_link(be, dir_ / "kemeny.txt");
  struct eset {
    const char* nev;
    std::string kimenet;
  };
  const std::vector<eset> esetek = {
      {"the same name", be.string()},
      {"another path", (dir_ / "al" / ".." / "al" / "." / "be.txt").string()},
      {"a symbolic link", (dir_ / "hivatkozas.txt").string()},
      {"a hard link", (dir_ / "kemeny.txt").string()},
  };
  for (const eset& e : esetek) {
    SCOPED_TRACE(e.nev);
    futas f = indit({be.string(), e.kimenet});
    EXPECT_EQ(f.allapot, 1);
    EXPECT_EQ(f.konzol, kNemNyithato);
    EXPECT_EQ(f.szunetek, 1);
    EXPECT_EQ(tartalom(be), kPelda);
  }
  // Through the link the other way round as well.
  futas f = indit({(dir_ / "hivatkozas.txt").string(), be.string()});
  EXPECT_EQ(f.allapot, 1);
  EXPECT_EQ(f.konzol, kNemNyithato);
  EXPECT_EQ(tartalom(be), kPelda);
}

TEST_F(RosszBemenet, TeleLemez) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  kiir(dir_ / "be.txt", kPelda);
  futas f = indit({(dir_ / "be.txt").string(), "/dev/full"});
  EXPECT_EQ(f.allapot, 1);
  EXPECT_TRUE(f.konzol.ends_with(kNemIrhato)) << f.konzol;
  EXPECT_EQ(f.konzol.find(kNemIrhato), f.konzol.size() - kNemIrhato.size());
  EXPECT_EQ(f.szunetek, 1);
}

// Three tables of 100,000 rows: the literal product cannot be held, and the
// reference join refuses it before allocating rather than crashing or
// swapping; the run turns that into its message, and the output file that
// was there stays as it was, with nothing new beside it.
TEST_F(RosszBemenet, ReferenciaSzorzatNemFer) {
  std::string be = "join(A,B,C)\n\n";
  for (char t : {'A', 'B', 'C'}) {
    be += std::string(1, t) + "(" + std::string(1, static_cast<char>(t + 'p' - 'A')) + " int)\n";
    for (int i = 0; i < 100'000; ++i) be += std::to_string(i) + "\n";
    be += "\n";
  }
  {
    std::ostringstream fajl, konzol;
    EXPECT_THROW(feldolgoz(be, fajl, konzol, ut::referencia), std::bad_alloc);
  }
  kiir(dir_ / "be.txt", be);
  kiir(dir_ / "ki.txt", "regi\n");
  futas f = indit({(dir_ / "be.txt").string(), (dir_ / "ki.txt").string()}, ut::referencia);
  EXPECT_EQ(f.allapot, 1);
  EXPECT_TRUE(f.konzol.ends_with(kNincsMemoria));
  EXPECT_EQ(f.konzol.find(kNincsMemoria), f.konzol.size() - kNincsMemoria.size());
  EXPECT_EQ(f.szunetek, 1);
  EXPECT_EQ(tartalom(dir_ / "ki.txt"), "regi\n");
  EXPECT_EQ(fajlai(dir_), (std::vector<std::string>{"be.txt", "ki.txt"}));
}

}  // namespace
}  // namespace kapcsolo
