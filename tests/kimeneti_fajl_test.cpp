// The output file's unit on its own, for the failures that a whole run cannot
// be made to hit at will: a write that fails as on a full disk, and a run
// given up half way (too little memory ends a run so). Whatever was written,
// the old output stays exactly as it was and nothing new is left beside it.
#include "kimeneti_fajl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ideiglenes_mappa.h"

namespace kapcsolo {
namespace {

namespace fs = std::filesystem;
using kapcsolo::teszt::fajlai;
using kapcsolo::teszt::kiir;
using kapcsolo::teszt::tartalom;

using KimenetiFajl = teszt::ideiglenes_mappa<>;
// The same, where the file's thread beside the run has work to do.
using KimenetiFajlSzalakon = teszt::ideiglenes_mappa<>;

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

// A file large enough, and written slowly enough, for what is written of it
// to be started on its way to the disk several times while the run writes
// on: the file is whole all the same, and a run given up meanwhile leaves
// the old one and nothing beside it.
TEST_F(KimenetiFajlSzalakon, LemezreInditvaIsEgesz) {
  const fs::path ki = dir_ / "ki.txt";
  std::string uj;
  for (int i = 0; uj.size() < (std::size_t{20} << 20); ++i) uj += std::to_string(i) + '\n';
  for (const bool lezarva : {true, false}) {
    SCOPED_TRACE(lezarva ? "complete" : "given up");
    kiir(ki, "regi\n");
    {
      kimeneti_fajl f;
      ASSERT_TRUE(f.nyit(ki.string()));
      constexpr std::size_t kDarab = std::size_t{3} << 20;
      for (std::size_t i = 0; i < uj.size(); i += kDarab) {
        f.folyam() << std::string_view(uj).substr(i, kDarab) << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
      }
      if (lezarva) {
        EXPECT_TRUE(f.lezar());
      }
    }
    EXPECT_EQ(tartalom(ki), lezarva ? uj : "regi\n");
    EXPECT_EQ(fajlai(dir_), std::vector<std::string>{"ki.txt"});
  }
}

}  // namespace
}  // namespace kapcsolo
