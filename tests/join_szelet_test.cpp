// Putting a group's rows back in order within a budget: whatever order the
// walk offers the tuples in, and however often it must walk the group again,
// every tuple is written exactly once, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "join_szelet.h"

namespace kapcsolo {
namespace {

using sor_t = std::vector<std::uint32_t>;

// Walks the group as a walk would: every pass offers all of its tuples, in a
// new random order each time, until the sorting needs no further pass.
std::vector<sor_t> rendezve(std::vector<sor_t> sorok, std::size_t w, std::size_t keret,
                            std::mt19937& g, int& menetek) {
  szelet<std::uint32_t> sz(w, keret);
  std::vector<sor_t> ki;
  menetek = 0;
  bool tobb = true;
  while (tobb) {
    ++menetek;
    std::shuffle(sorok.begin(), sorok.end(), g);
    for (const sor_t& s : sorok) sz.ad(s.data());
    tobb = sz.lezar([&](const std::uint32_t* s) { ki.emplace_back(s, s + w); });
  }
  return ki;
}

TEST(Szelet, MindenSorEgyszerSorrendben) {
  std::mt19937 g(7);
  for (std::size_t w : {1u, 2u, 3u}) {
    for (std::size_t db : {0u, 1u, 2u, 3u, 17u, 500u}) {
      std::set<sor_t> egyedi;
      while (egyedi.size() < db) {
        sor_t s(w);
        // Few distinct values per entry, so that tuples often share a prefix.
        for (auto& e : s) e = std::uniform_int_distribution<std::uint32_t>(0, 11)(g);
        s[w - 1] = std::uniform_int_distribution<std::uint32_t>(0, 1u << 30)(g);
        egyedi.insert(s);
      }
      const std::vector<sor_t> vart(egyedi.begin(), egyedi.end());
      // Room for two tuples, for a few, for about half the group, for all.
      for (std::size_t keret : {std::size_t{1}, 40 * w, db * 2 * w, std::size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message() << "w " << w << " rows " << db << " budget " << keret);
        int menetek = 0;
        std::vector<sor_t> shuffled(vart.begin(), vart.end());
        EXPECT_EQ(rendezve(shuffled, w, keret, g, menetek), vart);
        if (keret == std::size_t{1} << 20) {
          EXPECT_EQ(menetek, 1);
        }
      }
    }
  }
}

// The same sorter serves one group after another: a finished group leaves
// no bound behind for the next.
TEST(Szelet, CsoportrolCsoportra) {
  std::mt19937 g(8);
  szelet<std::uint64_t> sz(1, 1);  // two tuples at a time
  std::vector<std::uint64_t> ki;
  for (std::uint32_t csoport = 0; csoport < 3; ++csoport) {
    // Offsets past 4 GiB, as in a wide store.
    std::vector<std::uint64_t> sorok{9, 3, 7, 1, 5, std::uint64_t{5} << 32};
    bool tobb = true;
    while (tobb) {
      std::shuffle(sorok.begin(), sorok.end(), g);
      for (std::uint64_t s : sorok) sz.ad(&s);
      tobb = sz.lezar([&](const std::uint64_t* s) { ki.push_back(*s); });
    }
  }
  const std::uint64_t nagy = std::uint64_t{5} << 32;
  EXPECT_EQ(ki, (std::vector<std::uint64_t>{1, 3, 5, 7, 9, nagy, 1, 3, 5, 7, 9, nagy, 1, 3, 5, 7, 9,
                                            nagy}));
}

}  // namespace
}  // namespace kapcsolo
