// The estimates the plan weighs orders by: a table's rows, and per column the
// distinct values its sample shows, exact where the estimate promises to be:
// a column of one value, one whose values all differ, one whose every value
// the sample holds more than once, and a table small enough to be sampled
// whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "join_becsles.h"
#include "tar.h"

namespace kapcsolo {
namespace {

// T(a, b, c, d) of n rows: a the same in every row, b different in every
// row, c of 10 values, d of `d` values, taken in turn; every row at
// `rossz` (when below n) lacks a value, and no sample counts it.
std::string bemenet(int n, int d, int rossz) {
  std::string s = "join(T,T)\n\nT(a int, b int, c int, d int)\n";
  for (int i = 0; i < n; ++i) {
    s += "7,";
    s += std::to_string(i);
    s += ',';
    s += std::to_string(i % 10);
    if (i != rossz) {
      s += ',';
      s += std::to_string(i % d);
    }
    s += '\n';
  }
  return s + "\n";
}

TEST(Becsles, KulonbozoErtekek) {
  struct eset {
    const char* nev;
    int sorok, d, rossz;
  };
  const std::vector<eset> esetek{
      {"sampled whole, a row too short", 500, 7, 250},
      // 2,048 rows, about 49 apart: each of d's 40 values about 51 times.
      {"sampled", 100'000, 40, 100'000},
  };
  for (const eset& e : esetek) {
    SCOPED_TRACE(e.nev);
    const tar t(puffer_masolat(bemenet(e.sorok, e.d, e.rossz)));
    const tar_tabla* tt = &t.tablak().front();
    const std::vector<szint_becsles> b = becsles(t, {tt, nullptr, tt});
    ASSERT_EQ(b.size(), 3u);
    EXPECT_TRUE(b[1].kulonbozo.empty());  // no table, no estimate
    EXPECT_EQ(b[2].kulonbozo, b[0].kulonbozo);
    EXPECT_EQ(b[0].sorok, e.sorok);
    ASSERT_EQ(b[0].kulonbozo.size(), 4u);
    const double n = e.sorok;
    EXPECT_NEAR(b[0].kulonbozo[0], 1, 1e-9 * n);
    EXPECT_NEAR(b[0].kulonbozo[1], n, 1e-9 * n);
    EXPECT_NEAR(b[0].kulonbozo[2], 10, 1e-9 * n);
    EXPECT_NEAR(b[0].kulonbozo[3], e.d, 1e-9 * n);
  }
}

}  // namespace
}  // namespace kapcsolo
