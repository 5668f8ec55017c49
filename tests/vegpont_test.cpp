// The built program end to end, run as a separate process with standard input
// from /dev/null (so it waits for no key): for every fixture under peldak/
// (NAME.be.txt input, NAME.konzol.txt expected console, NAME.ki.txt expected
// output file) the exact console text, the exact output file and status 0;
// then the argument and file errors with their messages, exit status 1 and
// what becomes of the files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ideiglenes_mappa.h"

namespace {

namespace fs = std::filesystem;
using kapcsolo::teszt::fajlai;
using kapcsolo::teszt::kiir;
using kapcsolo::teszt::tartalom;

const std::string kHasznalat = "Hasznalat: kapcsolo <inputfilename> <outputfilename>\n";
const std::string kNemNyithato = "A file nem nyithato meg!\n";
const std::string kNemIrhato = "A file nem irhato!\n";

std::string idezve(const std::string& s) {
  std::string ki = "'";
  for (char c : s) {
    if (c == '\'')
      ki += "'\\''";
    else
      ki += c;
  }
  return ki + "'";
}

struct futas {
  int allapot = -1;  // exit status
  std::string konzol, hiba;
};

// A private scratch folder for each test.
class Vegpont : public kapcsolo::teszt::ideiglenes_mappa<> {
 protected:
  futas futtat(const std::vector<std::string>& argumentumok) {
    std::string parancs = idezve(KAPCSOLO_PROGRAM);
    for (const std::string& a : argumentumok) parancs.append(" ").append(idezve(a));
    const fs::path konzol = dir_ / "__konzol", hiba = dir_ / "__hiba";
    parancs.append(" </dev/null >").append(idezve(konzol.string()));
    parancs.append(" 2>").append(idezve(hiba.string()));
    int w = std::system(parancs.c_str());
    futas f;
    if (w != -1 && WIFEXITED(w)) f.allapot = WEXITSTATUS(w);
    f.konzol = tartalom(konzol);
    f.hiba = tartalom(hiba);
    fs::remove(konzol);
    fs::remove(hiba);
    return f;
  }
};

const fs::path kPeldak = KAPCSOLO_PELDAK;

std::vector<std::string> peldak() {
  std::vector<std::string> nevek;
  const std::string veg = ".be.txt";
  for (const auto& e : fs::directory_iterator(kPeldak)) {
    std::string n = e.path().filename().string();
    if (n.size() > veg.size() && n.compare(n.size() - veg.size(), veg.size(), veg) == 0)
      nevek.push_back(n.substr(0, n.size() - veg.size()));
  }
  std::sort(nevek.begin(), nevek.end());
  return nevek;
}

TEST_F(Vegpont, Peldak) {
  std::vector<std::string> nevek = peldak();
  for (const char* kell : {"pelda", "pelda_sorveggel", "pelda_crlf", "pelda_crlf_sorvege_nelkul"})
    EXPECT_NE(std::find(nevek.begin(), nevek.end(), kell), nevek.end()) << kell;
  for (const std::string& nev : nevek) {
    SCOPED_TRACE(nev);
    const fs::path be = kPeldak / (nev + ".be.txt");
    const std::string bemenet = tartalom(be);
    const fs::path ki = dir_ / (nev + ".ki");
    // An existing output file is emptied first.
    kiir(ki, std::string(4096, '#') + "\n");
    futas f = futtat({be.string(), ki.string()});
    EXPECT_EQ(f.allapot, 0);
    EXPECT_EQ(f.konzol, tartalom(kPeldak / (nev + ".konzol.txt")));
    EXPECT_EQ(tartalom(ki), tartalom(kPeldak / (nev + ".ki.txt")));
    EXPECT_EQ(f.hiba, "");
    EXPECT_EQ(tartalom(be), bemenet);
  }
}

TEST_F(Vegpont, PeldaTizennyolcSor) {
  const std::string konzol = tartalom(kPeldak / "pelda.konzol.txt");
  EXPECT_EQ(std::count(konzol.begin(), konzol.end(), '\n'), 18);
  EXPECT_EQ(konzol.substr(konzol.size() - 2), "\n\n");
}

TEST_F(Vegpont, RosszArgumentumszam) {
  const fs::path ki = dir_ / "ki.txt";
  kiir(ki, "marad\n");
  const std::string be = (kPeldak / "pelda.be.txt").string();
  const std::vector<std::vector<std::string>> esetek{
      {}, {be}, {ki.string()}, {be, ki.string(), "harmadik"}, {be, ki.string(), ki.string()}};
  for (const auto& args : esetek) {
    SCOPED_TRACE(args.size());
    futas f = futtat(args);
    EXPECT_EQ(f.allapot, 1);
    EXPECT_EQ(f.konzol, kHasznalat);
    EXPECT_EQ(f.hiba, "");
    EXPECT_EQ(tartalom(ki), "marad\n");
    EXPECT_EQ(fajlai(dir_), std::vector<std::string>{"ki.txt"});
  }
}

TEST_F(Vegpont, HianyzoBemenet) {
  const fs::path ki = dir_ / "ki.txt";
  futas f = futtat({(dir_ / "nincs.txt").string(), ki.string()});
  EXPECT_EQ(f.allapot, 1);
  EXPECT_EQ(f.konzol, kNemNyithato);
  EXPECT_EQ(f.hiba, "");
  EXPECT_FALSE(fs::exists(ki));
  EXPECT_TRUE(fajlai(dir_).empty());

  kiir(ki, "regi tartalom\n");
  f = futtat({(dir_ / "nincs.txt").string(), ki.string()});
  EXPECT_EQ(f.allapot, 1);
  EXPECT_EQ(f.konzol, kNemNyithato);
  EXPECT_EQ(tartalom(ki), "regi tartalom\n");
}

TEST_F(Vegpont, KonyvtarBemenet) {
  const fs::path ki = dir_ / "ki.txt";
  fs::create_directory(dir_ / "mappa");
  futas f = futtat({(dir_ / "mappa").string(), ki.string()});
  EXPECT_EQ(f.allapot, 1);
  EXPECT_EQ(f.konzol, kNemNyithato);
  EXPECT_FALSE(fs::exists(ki));
}

TEST_F(Vegpont, KimenetNemNyithato) {
  const std::string be = (kPeldak / "pelda.be.txt").string();
  // A path through a missing directory, and a directory itself.
  for (const fs::path& ki : {dir_ / "nincs" / "ki.txt", dir_}) {
    SCOPED_TRACE(ki.string());
    futas f = futtat({be, ki.string()});
    EXPECT_EQ(f.allapot, 1);
    EXPECT_EQ(f.konzol, kNemNyithato);
    EXPECT_EQ(f.hiba, "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "nincs"));
}

// Opening the output empties it, so the input named again as the output,
// under the same or another path, is refused and left as it was.
TEST_F(Vegpont, KimenetAzonosABemenettel) {
  const fs::path be = dir_ / "be.txt";
  const std::string eredeti = tartalom(kPeldak / "pelda.be.txt");
  kiir(be, eredeti);
  fs::create_symlink(be, dir_ / "hivatkozas.txt");
  for (const fs::path& ki : {be, dir_ / "." / "be.txt", dir_ / "hivatkozas.txt"}) {
    SCOPED_TRACE(ki.string());
    futas f = futtat({be.string(), ki.string()});
    EXPECT_EQ(f.allapot, 1);
    EXPECT_EQ(f.konzol, kNemNyithato);
    EXPECT_EQ(tartalom(be), eredeti);
  }
}

TEST_F(Vegpont, KimenetNemIrhato) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (const char* nev : {"pelda", "ures"}) {
    SCOPED_TRACE(nev);
    futas f = futtat({(kPeldak / (std::string(nev) + ".be.txt")).string(), "/dev/full"});
    EXPECT_EQ(f.allapot, 1);
    ASSERT_GE(f.konzol.size(), kNemIrhato.size());
    EXPECT_EQ(f.konzol.substr(f.konzol.size() - kNemIrhato.size()), kNemIrhato);
    EXPECT_EQ(f.konzol.find(kNemIrhato), f.konzol.size() - kNemIrhato.size());
    EXPECT_EQ(f.hiba, "");
  }
}

// An input of some 35 MiB: read from the file in parts on several threads
// where the machine has them, its tables' rows by several threads a piece at
// a time, and its store given back on a thread of its own while the output
// file is closed. The output file begins with the input itself, and each
// row of A finds its one partner in B, which lists them the other way round.
TEST_F(Vegpont, NagyBemenet) {
  constexpr int kSorok = 1'400'000;
  std::string be = "join(A,B)\n\nA(i int, s char(8))\n";
  for (int i = 0; i < kSorok; ++i) be += std::to_string(i) + ",a" + std::to_string(i % 1000) + "\n";
  be += "\nB(i int, t int)\n";
  for (int i = kSorok - 1; i >= 0; --i)
    be += std::to_string(i) + "," + std::to_string(kSorok - 1 - i) + "\n";
  be += "\n";
  ASSERT_GT(be.size(), std::size_t{32} << 20);
  std::string vart = be + "result(i int, s char(8), t int)\n";
  for (int i = 0; i < kSorok; ++i)
    vart += std::to_string(i) + ",a" + std::to_string(i % 1000) + "," +
            std::to_string(kSorok - 1 - i) + "\n";
  const fs::path bemenet = dir_ / "nagy.txt", ki = dir_ / "nagy.ki";
  kiir(bemenet, be);
  futas f = futtat({bemenet.string(), ki.string()});
  EXPECT_EQ(f.allapot, 0);
  EXPECT_EQ(f.hiba, "");
  const std::string kapott = tartalom(ki);
  ASSERT_EQ(kapott.size(), vart.size());
  EXPECT_TRUE(kapott == vart);  // not printed: megabytes
  // The console, a file here as well (on an ext file system started on its
  // way to the disk as it is written) and as large as the output: the
  // names, the tables in the console's form, the join's line, the result.
  std::string konzol = "Tablak neve az osszekapcsolashoz:\nA\nB\n\nA(i int,s char(8))\n";
  for (int i = 0; i < kSorok; ++i)
    konzol += std::to_string(i) + ",a" + std::to_string(i % 1000) + "\n";
  konzol += "\nB(i int,t int)\n";
  for (int i = kSorok - 1; i >= 0; --i)
    konzol += std::to_string(i) + "," + std::to_string(kSorok - 1 - i) + "\n";
  konzol += "\na tablak termeszetes osszekapcsolasa:\n\nresult(i int,s char(8),t int)\n";
  konzol.append(vart, be.size() + std::string("result(i int, s char(8), t int)\n").size());
  konzol += "\n";
  ASSERT_EQ(f.konzol.size(), konzol.size());
  EXPECT_TRUE(f.konzol == konzol);
}

}  // namespace
