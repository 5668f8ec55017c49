#include "join_becsles.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "kulcs_index.h"
#include "platform.h"

namespace kapcsolo {

namespace {

constexpr std::size_t kMinta = 2048;
// How many rows ahead of the one split the sample's rows are asked for: they
// lie far apart in a large table, each a cache miss of its own.
constexpr std::size_t kElobb = 16;

// The hashes of the values of a sample of the table's rows, column by column.
std::vector<std::vector<std::uint32_t>> minta_hashei(const tar& t, const tar_tabla& tt) {
  const std::size_t n = tt.sor_db(), s = std::min(n, kMinta), w = tt.oszlopok.size();
  std::vector<std::vector<std::uint32_t>> hashek(w);
  std::vector<std::string_view> ertekek;
  auto sora = [&](std::size_t i) {
    const std::size_t r = i * n / s;
    return t.szeles() ? t.sor(t.sorai<std::uint64_t>(tt)[r]) : t.sor(t.sorai<std::uint32_t>(tt)[r]);
  };
  for (std::size_t i = 0; i < s; ++i) {
    if (i + kElobb < s) elore_tolt(sora(i + kElobb));
    tar::ertekek_ide(sora(i), ertekek);
    if (ertekek.size() != w) continue;
    for (std::size_t q = 0; q < w; ++q) hashek[q].push_back(kulcs_olvaso::ertek_hash(ertekek[q]));
  }
  return hashek;
}

// The number of distinct values among `h`, and of those that occur once,
// counted in a table twice their number (the hashes are mixed already):
// sorting each column's sample cost more than the rest of the estimate.
std::pair<double, double> kulonbozok(const std::vector<std::uint32_t>& h) {
  std::size_t meret = 2;
  while (meret < 2 * h.size()) meret *= 2;
  std::vector<std::uint32_t> ertek(meret);
  std::vector<std::uint32_t> db(meret, 0);
  double d = 0, f1 = 0;
  for (std::uint32_t x : h) {
    std::size_t i = x & (meret - 1);
    while (db[i] != 0 && ertek[i] != x) i = (i + 1) & (meret - 1);
    if (db[i] == 0) {
      ertek[i] = x;
      ++d;
      ++f1;
    } else if (db[i] == 1) {
      --f1;
    }
    ++db[i];
  }
  return {d, f1};
}

szint_becsles tabla_becslese(const tar& t, const tar_tabla& tt) {
  szint_becsles b;
  b.sorok = static_cast<double>(tt.sor_db());
  for (const std::vector<std::uint32_t>& h : minta_hashei(t, tt)) {
    const auto [d, f1] = kulonbozok(h);
    const double minta = static_cast<double>(h.size());
    const double q = minta / std::max(1.0, b.sorok);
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
