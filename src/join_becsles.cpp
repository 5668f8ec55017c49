/*
 * Samples each operand's table at most once, sorts each column's value hashes so that equal ones
 * lie together, and scales the counts of their runs up to the whole table.
 */
#include "join_becsles.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>

#include "kulcs_index.h"

namespace kapcsolo {

namespace {

constexpr std::size_t kMinta = 2048;

szint_becsles tabla_becslese(const tar& t, const tar_tabla& tt) {
  szint_becsles b;
  const std::size_t n = tt.sor_db();
  b.sorok = static_cast<double>(n);
  const std::size_t s = std::min(n, kMinta);
  const std::size_t w = tt.oszlopok.size();
  // The sample's values' hashes, column by column.
  std::vector<std::vector<std::uint32_t>> hashek(w);
  std::vector<std::string_view> ertekek;
  for (std::size_t i = 0; i < s; ++i) {
    // As s <= n, the positions rise strictly and no row is taken twice: with n = 5000, i = 1 gives
    // 5000 / 2048 = 2.
    const std::size_t r = i * n / s;
    const char* sor =
        t.szeles() ? t.sor(t.sorai<std::uint64_t>(tt)[r]) : t.sor(t.sorai<std::uint32_t>(tt)[r]);
    tar::ertekek_ide(sor, ertekek);
    if (ertekek.size() != w) continue;
    for (std::size_t q = 0; q < w; ++q) hashek[q].push_back(kulcs_olvaso::ertek_hash(ertekek[q]));
  }
  for (std::vector<std::uint32_t>& h : hashek) {
    std::sort(h.begin(), h.end());
    double d = 0, f1 = 0;
    for (std::size_t i = 0; i < h.size();) {
      std::size_t j = i;
      while (j < h.size() && h[j] == h[i]) ++j;
      ++d;
      f1 += j - i == 1;
      i = j;
    }
    const double minta = static_cast<double>(h.size());
    const double q = minta / std::max(1.0, b.sorok);
    // With 2048 differing hashes from 4096 rows, q is 0.5 and the divisor 0.5, giving 2048 / 0.5 =
    // 4096. An empty sample divides by 1, and the clamp lifts its 0 to 1.
    const double nevezo = minta == 0 ? 1 : 1 - (1 - q) * f1 / minta;
    b.kulonbozo.push_back(nevezo <= 0 ? b.sorok
                                      : std::clamp(d / nevezo, 1.0, std::max(1.0, b.sorok)));
  }
  return b;
}

}  // namespace

std::vector<szint_becsles> becsles(const tar& t, const std::vector<const tar_tabla*>& ops) {
  std::map<const tar_tabla*, szint_becsles> kesz;
  std::vector<szint_becsles> b;
  for (const tar_tabla* tt : ops) {
    if (tt == nullptr) {
      // An empty estimate keeps the null operand's place, so that b[i] still belongs to ops[i].
      b.emplace_back();
      continue;
    }
    auto [it, uj] = kesz.try_emplace(tt);
    if (uj) it->second = tabla_becslese(t, *tt);
    b.push_back(it->second);
  }
  return b;
}

}  // namespace kapcsolo
