// The output file's unit on its own, for the failures that a whole run cannot
// be made to hit at will: a write that fails as on a full disk, and a run
// given up half way (too little memory ends a run so). Whatever was written,
// the old output stays exactly as it was and nothing new is left beside it.
#include "kimeneti_fajl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ideiglenes_mappa.h"

namespace kapcsolo {
namespace {

namespace fs = std::filesystem;
using kapcsolo::teszt::fajlai;
using kapcsolo::teszt::kiir;
using kapcsolo::teszt::tartalom;

using KimenetiFajl = teszt::ideiglenes_mappa<>;

TEST_F(KimenetiFajl, KeszIlletveFelbehagyott) {
  const fs::path ki = dir_ / "ki.txt";
  const std::string uj(100'000, 'u');
  enum class vege { lezarva, iras_hiba, feladva };
  struct eset {
    const char* nev;
    std::optional<std::string> regi;
    vege v;
  };
  const std::vector<eset> esetek = {
      {"complete, over an old file", "regi\n", vege::lezarva},
      {"complete, new file", std::nullopt, vege::lezarva},
      {"a write failed, over an old file", "regi\n", vege::iras_hiba},
      {"a write failed, new file", std::nullopt, vege::iras_hiba},
      {"given up, over an old file", "regi\n", vege::feladva},
      {"given up, new file", std::nullopt, vege::feladva},
  };
  for (const eset& e : esetek) {
    SCOPED_TRACE(e.nev);
    fs::remove(ki);
    if (e.regi) kiir(ki, *e.regi);
    {
      kimeneti_fajl f;
      ASSERT_TRUE(f.nyit(ki.string()));
      f.folyam() << uj << std::flush;
      // Until it is closed, a reader finds the old file, or none.
      EXPECT_EQ(fs::exists(ki), e.regi.has_value());
      if (e.regi) {
        EXPECT_EQ(tartalom(ki), *e.regi);
      }
      if (e.v == vege::iras_hiba) f.folyam().setstate(std::ios::badbit);  // as a failed write does
      if (e.v != vege::feladva) {
        EXPECT_EQ(f.lezar(), e.v == vege::lezarva);
      }
    }
    if (e.v == vege::lezarva) {
      EXPECT_EQ(tartalom(ki), uj);
    } else if (e.regi) {
      EXPECT_EQ(tartalom(ki), *e.regi);
    }
    const bool marad = e.regi || e.v == vege::lezarva;
    EXPECT_EQ(fajlai(dir_),
              marad ? std::vector<std::string>{"ki.txt"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kapcsolo
