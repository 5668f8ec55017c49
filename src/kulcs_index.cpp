#include "kulcs_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <utility>

#include "platform.h"
#include "puffer.h"
#include "szalak.h"

namespace kapcsolo {

namespace {
constexpr std::size_t kGyorsitoSor = 64;  // the bytes of a cache line
}  // namespace

bool kulcs_olvaso::olvas(const tar_tabla& tt, const char* sor,
                         std::span<const std::uint32_t> oszlopok, std::span<const oszlop_par> belso,
                         std::vector<std::string_view>& ki) {
  ki.clear();
  if (tt.szabalyos && belso.empty() && oszlopok.size() <= kKevesOszlop) {
    for (std::uint32_t q : oszlopok) ki.push_back(tar::ertek(sor, q));
    return true;
  }
  tar::ertekek_ide(sor, bontas_);
  if (bontas_.size() != tt.oszlopok.size()) return false;
  for (auto [q, p] : belso)
    if (bontas_[q] != bontas_[p]) return false;
  for (std::uint32_t q : oszlopok) ki.push_back(bontas_[q]);
  return true;
}

// The rows' hashes first, then the entries sorted into their buckets
// (`rendez`), each bucket listing its rows in input order.
template <class H>
kulcs_index<H>::kulcs_index(const tar& t, const tar_tabla& tt, std::span<const H> sorok,
                            std::vector<std::uint32_t> oszlopok, std::span<const oszlop_par> belso,
                            unsigned szalak)
    : t_(t), oszlopok_(std::move(oszlopok)) {
  // A bucket per row, as the 32-bit hash allows.
  std::uint64_t meret = 1;
  while (meret < sorok.size() && meret < (std::uint64_t{1} << 32)) meret *= 2;
  maszk_ = static_cast<std::uint32_t>(meret - 1);
  // A table's rows lie one after another: the average row runs from one
  // row's start to the next one's.
  if (const std::span<const H> osszes = t.sorai<H>(tt); osszes.size() >= 2) {
    const std::size_t atlag = (osszes.back() - osszes.front()) / (osszes.size() - 1);
    vege_ = std::clamp<std::size_t>(atlag, 1, kGyorsitoSor) - 1;
  }
  const auto vodrok = static_cast<std::size_t>(meret);
  szalak = std::max(1u, szalak);
  // The bounds, the entries (at most one per row) and, where it fits, the
  // scratch hashes.
  elrendezes e;
  const std::size_t kezd_hely = e((vodrok + 1) * sizeof(H));
  const std::size_t sorok_hely = e(sorok.size() * sizeof(jelolt));
  const std::size_t sajat = e.vege;
  const std::size_t hash_hely = e(sorok.size() * sizeof(std::uint32_t));
  const bool egyben = e.vege <= elrendezes::kMunkavalEgyutt;
  memoria_.resize(egyben ? e.vege : sajat);
  egyben_foglal(memoria_.data(), memoria_.size());
  sorok_ = helyen<jelolt>(memoria_, sorok_hely);
  nagy_tomb<std::uint32_t> kulon_hash(egyben ? 0 : sorok.size());
  const std::span<std::uint32_t> hash =
      egyben ? std::span(helyen<std::uint32_t>(memoria_, hash_hely), sorok.size())
             : std::span(kulon_hash);
  // Rows left out (crooked, or failing a pair inside the table) have no
  // bucket.
  std::vector<char> kimarad(!tt.szabalyos || !belso.empty() ? sorok.size() : 0);
  hashek(tt, sorok, belso, szalak, hash, kimarad);
  kezd_ = helyen<H>(memoria_, kezd_hely);
  rendez(sorok, hash, kimarad, szalak);
}

namespace {

// Which part of an index's sorting a row goes to: its bucket's run of
// buckets, or `reszek` (none) for a row left out.
struct reszelo {
  const std::vector<char>& kimarad;
  std::span<const std::uint32_t> hash;
  std::uint32_t maszk;
  int eltolas;
  std::size_t reszek;
  std::size_t operator()(std::size_t i) const {
    return !kimarad.empty() && kimarad[i] ? reszek : (hash[i] & maszk) >> eltolas;
  }
};

// Where each thread's rows of each part go (hely, per thread its `reszek`
// places, for its range of the n rows), parts in order and within a part the
// threads in order, so that each part holds its rows in input order; returns
// where each part begins, and after the last, the number of rows placed.
template <class H>
std::vector<H> reszek_helye(const reszelo& resze_, std::size_t n, unsigned szalak,
                            std::vector<H>& hely) {
  const std::size_t reszek = resze_.reszek;
  hely.assign(std::size_t{szalak} * reszek, 0);
  egyutt(szalak, [&](unsigned sz) {
    auto [eleje, vege] = resze(n, sz, szalak);
    H* h = hely.data() + std::size_t{sz} * reszek;
    for (std::size_t i = eleje; i < vege; ++i)
      if (std::size_t r = resze_(i); r < reszek) ++h[r];
  });
  std::vector<H> resz_eleje(reszek + 1);
  H db = 0;
  for (std::size_t r = 0; r < reszek; ++r) {
    resz_eleje[r] = db;
    for (unsigned sz = 0; sz < szalak; ++sz) db += std::exchange(hely[sz * reszek + r], db);
  }
  resz_eleje[reszek] = db;
  return resz_eleje;
}

}  // namespace

// The entries sorted into their buckets in two steps, so that no step writes
// all over the index (a cache miss for each row): first every row goes to its
// part, a run of buckets whose rows fit in a core's own caches, the parts one
// after another and each in input order; then each part is sorted into its
// buckets on its own. The bounds are set as the parts are sorted.
template <class H>
void kulcs_index<H>::rendez(std::span<const H> sorok, std::span<const std::uint32_t> hash,
                            const std::vector<char>& kimarad, unsigned szalak) {
  // Rows per part aimed at, and the most parts: each part's rows are written
  // one after another, and too many such runs at once spill from the cache.
  constexpr std::size_t kReszSorai = 2048, kLegtobbResz = 1024;
  const std::size_t vodrok = std::size_t{maszk_} + 1;
  std::size_t reszek = 1;
  while (reszek * 2 <= std::min(vodrok, kLegtobbResz) && reszek * 2 * kReszSorai <= sorok.size())
    reszek *= 2;
  const int eltolas = std::countr_zero(vodrok / reszek);
  const reszelo resze_{kimarad, hash, maszk_, eltolas, reszek};
  std::vector<H> hely;
  const std::vector<H> resz_eleje = reszek_helye(resze_, sorok.size(), szalak, hely);
  egyutt(szalak, [&](unsigned sz) {
    auto [eleje, vege] = resze(sorok.size(), sz, szalak);
    H* h = hely.data() + std::size_t{sz} * reszek;
    for (std::size_t i = eleje; i < vege; ++i)
      if (std::size_t r = resze_(i); r < reszek) sorok_[h[r]++] = {hash[i], sorok[i]};
  });
  std::atomic<std::size_t> kovetkezo{0};
  egyutt(szalak, [&](unsigned) {
    std::vector<jelolt> munka;
    for (std::size_t r; (r = kovetkezo.fetch_add(1)) < reszek;)
      reszt_rendez(r << eltolas, (r + 1) << eltolas, resz_eleje[r], resz_eleje[r + 1], munka);
  });
  kezd_[vodrok] = resz_eleje[reszek];
}

// Sorts the entries [eleje, vege), the rows of buckets [b0, b1) in input
// order, into their buckets, keeping that order within each, and sets those
// buckets' starts. A count of each bucket's rows, their ends, then the rows
// placed from the back, which leaves each bucket's bound at its start. The
// scratch is a copy of the part: small, unless keys that many rows hold share
// a part with others.
template <class H>
void kulcs_index<H>::reszt_rendez(std::size_t b0, std::size_t b1, H eleje, H vege,
                                  std::vector<jelolt>& munka) {
  std::fill(kezd_ + b0, kezd_ + b1, H{0});
  for (H i = eleje; i < vege; ++i) ++kezd_[sorok_[i].hash & maszk_];
  H veg = eleje;
  for (std::size_t b = b0; b < b1; ++b) kezd_[b] = veg += kezd_[b];
  if (eleje == vege) return;
  // A part whose rows share one bucket (a key many rows hold) is in order.
  if (const std::size_t b = sorok_[eleje].hash & maszk_;
      kezd_[b] - (b == b0 ? eleje : kezd_[b - 1]) == vege - eleje) {
    kezd_[b] = eleje;
    return;
  }
  munka.assign(sorok_ + eleje, sorok_ + vege);
  for (std::size_t i = munka.size(); i-- > 0;) sorok_[--kezd_[munka[i].hash & maszk_]] = munka[i];
}

// The hash of each row's key, and where `kimarad` has room, which rows have
// none (crooked, or failing a pair inside the table); the rows are shared
// among the threads.
template <class H>
void kulcs_index<H>::hashek(const tar_tabla& tt, std::span<const H> sorok,
                            std::span<const oszlop_par> belso, unsigned szalak,
                            std::span<std::uint32_t> hash, std::vector<char>& kimarad) const {
  egyutt(szalak, [&](unsigned sz) {
    auto [eleje, vege] = resze(sorok.size(), sz, szalak);
    kulcs_olvaso olvaso;
    for (std::size_t i = eleje; i < vege; ++i)
      if (!olvaso.hash_olvas(tt, t_.sor(sorok[i]), oszlopok_, belso, hash[i])) kimarad[i] = 1;
  });
}

template <class H>
bool kulcs_index<H>::tartalmaz(std::uint32_t h, const std::vector<std::string_view>& ertekek,
                               kulcs_olvaso& olvaso) const {
  for (H i = vodor_eleje(h); i < vodor_vege(h); ++i)
    if (sorok_[i].hash == h && olvaso.egyezik(t_.sor(sorok_[i].szoveg), oszlopok_, ertekek))
      return true;
  return false;
}

template <class H>
const kulcs_index<H>& indexek<H>::index(const tar_tabla& tt, std::span<const H> sorok,
                                        const std::vector<std::uint32_t>& oszlopok,
                                        std::span<const oszlop_par> belso) {
  azonosito a{&tt, sorok.data(), sorok.size(), oszlopok, {belso.begin(), belso.end()}};
  auto it = indexek_.find(a);
  if (it == indexek_.end())
    it = indexek_
             .try_emplace(std::move(a), t_, tt, sorok, oszlopok, belso,
                          szalak_hozza(szalak_, sorok.size(), sor_szalankent_))
             .first;
  return it->second;
}

template class kulcs_index<std::uint32_t>;
template class kulcs_index<std::uint64_t>;
template class indexek<std::uint32_t>;
template class indexek<std::uint64_t>;

}  // namespace kapcsolo
