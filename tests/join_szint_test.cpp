// The levels' records: levels alike share one, and setting one level's
// record leaves every other level's as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "join_szint.h"

namespace kapcsolo {
namespace {

TEST(SzintLista, KozosRekordotEgySzintreCserel) {
  const tar_tabla a, b;
  const std::vector<std::uint32_t> sorok{1, 2, 3, 4};
  const std::span<const std::uint32_t> mind(sorok), szukitett = mind.subspan(1, 2);
  szint_lista<std::uint32_t> l;
  for (std::size_t k = 0; k < 4; ++k) l.allit(k, {k == 2 ? &b : &a, mind});
  l.allit(1, {&a, szukitett});
  l.allit(3, {&a, mind, nullptr});

  const std::vector<szint_adatai<std::uint32_t>> vart{
      {&a, mind}, {&a, szukitett}, {&b, mind}, {&a, mind}};
  ASSERT_EQ(l.size(), vart.size());
  std::size_t k = 0;
  for (const szint_adatai<std::uint32_t>& s : l) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(s == vart[k]);
    EXPECT_TRUE(l[k] == vart[k]);
    ++k;
  }
  // The same rows of another array are other rows: not the same record.
  const std::vector<std::uint32_t> masolat = sorok;
  l.allit(0, {&a, std::span<const std::uint32_t>(masolat)});
  EXPECT_EQ(l[0].sorok.data(), masolat.data());
  EXPECT_EQ(l[3].sorok.data(), sorok.data());
}

}  // namespace
}  // namespace kapcsolo
