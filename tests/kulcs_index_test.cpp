// The key index: whichever number of threads builds it, whatever the width
// of the offsets and whether its scratch shares its memory (a small index) or
// not (a large one), every row that holds its key appears once, in the bucket
// of its key's hash, each bucket in input order; crooked rows and rows
// failing a pair inside the table are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kulcs_index.h"
#include "tar.h"

namespace kapcsolo {
namespace {

// A table T(k, v, k2) of `db` rows with keys repeating every `kulcsok` rows;
// every 13th row lacks a value and every 11th fails the pair (k2 equal to k).
std::string bemenet(int db, int kulcsok) {
  std::string s = "join(T)\n\nT(k int, v int, k int)\n";
  for (int i = 0; i < db; ++i) {
    // Appended piece by piece: g++ 12 warns falsely on a chain of +.
    std::string k = std::to_string(i % kulcsok);
    s += k;
    s += ',';
    s += std::to_string(i);
    if (i % 13 != 5) {
      s += ',';
      s += i % 11 == 3 ? "x" : k;
    }
    s += '\n';
  }
  return s + "\n";
}

struct bejegyzes {
  std::uint32_t hash;
  std::uint64_t szoveg;
  bool operator==(const bejegyzes&) const = default;
};

// Every bucket's entries, bucket after bucket, as a lookup of each hash sees
// them.
template <class H>
std::vector<std::vector<bejegyzes>> vodrok(const kulcs_index<H>& ix,
                                           const std::set<std::uint32_t>& hashek) {
  std::vector<std::vector<bejegyzes>> v;
  for (std::uint32_t h : hashek) {
    v.emplace_back();
    for (H i = ix.vodor_eleje(h); i < ix.vodor_vege(h); ++i) {
      // Each entry in the bucket of its own hash.
      EXPECT_EQ(ix.vodor_eleje(ix[i].hash), ix.vodor_eleje(h));
      v.back().push_back({ix[i].hash, ix[i].szoveg});
    }
  }
  return v;
}

template <class H>
void ellenoriz(bool szeles, int db, int kulcsok) {
  tar t(puffer_masolat(bemenet(db, kulcsok)), szeles);
  const tar_tabla& tt = t.tablak().front();
  std::span<const H> sorok = t.sorai<H>(tt);
  const std::vector<oszlop_par> belso{{2, 0}};
  const kulcs_index<H> egy(t, tt, sorok, {0}, belso, 1);
  // One hash per bucket (a bucket per row, rounded up to a power of two):
  // each bucket is seen once, whichever keys share one.
  std::set<std::uint32_t> hashek;
  for (std::uint32_t h = 0; h < std::bit_ceil(static_cast<std::uint32_t>(db)); ++h)
    hashek.insert(h);
  const auto vart = vodrok(egy, hashek);
  // Each kept row once, each bucket in input order, the right rows left out.
  std::vector<std::uint64_t> mind;
  for (const auto& v : vart) {
    for (std::size_t i = 1; i < v.size(); ++i) EXPECT_LT(v[i - 1].szoveg, v[i].szoveg);
    for (const bejegyzes& b : v) mind.push_back(b.szoveg);
  }
  std::sort(mind.begin(), mind.end());
  std::vector<std::uint64_t> maradok;
  for (std::size_t i = 0; i < sorok.size(); ++i)
    if (i % 13 != 5 && i % 11 != 3) maradok.push_back(sorok[i]);
  EXPECT_EQ(mind, maradok);
  for (unsigned szalak : {2u, 3u, 8u, 100u}) {
    SCOPED_TRACE(szalak);
    EXPECT_EQ(vodrok(kulcs_index<H>(t, tt, sorok, {0}, belso, szalak), hashek), vart);
  }
}

TEST(KulcsIndexSzalakon, SzalakSzamatolFuggetlen) {
  // 64 buckets: fewer than some of the threads.
  ellenoriz<std::uint32_t>(false, 60, 7);
  ellenoriz<std::uint64_t>(true, 60, 7);
}

// Over 4 MiB of buckets, entries and hashes: the hashes in an array of their
// own, given back once the index is built. The entries are sorted a run of
// buckets at a time: with few keys, each run holds one key's rows or none;
// with many, each holds several buckets, some of several rows.
TEST(KulcsIndexSzalakon, NagyIndexKulonHashekkel) {
  for (int kulcsok : {7, 100'003}) {
    SCOPED_TRACE(kulcsok);
    ellenoriz<std::uint32_t>(false, 300'000, kulcsok);
    ellenoriz<std::uint64_t>(true, 300'000, kulcsok);
  }
}

// A value's hash reads its last bytes (fewer than eight) in one or two loads
// where it can: it must give what packing them one by one gives, for every
// length and wherever in a buffer the value lies, since which values share a
// hash is fixed (the differential tests rely on "12879" and "36469").
TEST(KulcsOlvaso, ErtekHashUtolsoBajtjai) {
  auto egyenkent = [](std::string_view v) {
    constexpr std::uint64_t kSzorzo = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = v.size() * kSzorzo;
    std::size_t i = 0;
    for (; i + 8 <= v.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, v.data() + i, 8);
      h = (h ^ w) * kSzorzo;
      h ^= h >> 29;
    }
    std::uint64_t w = 0;
    for (std::size_t j = 0; i + j < v.size(); ++j)
      w |= std::uint64_t{static_cast<unsigned char>(v[i + j])} << (8 * j);
    h = (h ^ w) * kSzorzo;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
  };
  std::string puffer;
  for (int i = 0; i < 64; ++i) puffer += static_cast<char>(i * 37 + 200);
  for (std::size_t eleje = 0; eleje < 8; ++eleje)
    for (std::size_t hossz = 0; eleje + hossz <= puffer.size() && hossz <= 24; ++hossz) {
      const std::string_view v(puffer.data() + eleje, hossz);
      EXPECT_EQ(kulcs_olvaso::ertek_hash(v), egyenkent(v)) << "length " << hossz;
    }
  EXPECT_EQ(kulcs_olvaso::ertek_hash("12879"), kulcs_olvaso::ertek_hash("36469"));
}

// Two values are the same exactly when their bytes are, at every length the
// comparison treats apart (short, word by word, the library's beyond) and
// whichever byte differs, the first, the last or one a word load overlaps.
TEST(KulcsOlvaso, AzonosErtekek) {
  std::string egyik, masik;
  for (int i = 0; i < 48; ++i) egyik += static_cast<char>(i * 37 + 200);
  for (std::size_t hossz = 0; hossz <= egyik.size(); ++hossz) {
    const std::string_view a(egyik.data(), hossz);
    masik.assign(a);
    EXPECT_TRUE(kulcs_olvaso::azonos(a, masik)) << "length " << hossz;
    for (std::size_t hol = 0; hol < hossz; ++hol) {
      masik[hol] = static_cast<char>(masik[hol] ^ 0x20);
      EXPECT_FALSE(kulcs_olvaso::azonos(a, masik)) << "length " << hossz << ", byte " << hol;
      masik[hol] = a[hol];
    }
    if (hossz > 0) {
      EXPECT_FALSE(kulcs_olvaso::azonos(a, a.substr(1))) << "length " << hossz;
    }
  }
}

}  // namespace
}  // namespace kapcsolo
