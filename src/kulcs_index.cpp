#include "kulcs_index.h"

#include <algorithm>

#include "platform.h"
#include "puffer.h"
#include "szalak.h"

namespace kapcsolo {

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

// A counting sort by bucket: the rows' hashes first, then each thread counts
// and places the rows of its own range of buckets, scanning the hashes from
// back to front, so that each bucket lists its rows in input order.
template <class H>
kulcs_index<H>::kulcs_index(const tar& t, const tar_tabla& tt, std::span<const H> sorok,
                            std::vector<std::uint32_t> oszlopok, std::span<const oszlop_par> belso,
                            unsigned szalak)
    : t_(t), oszlopok_(std::move(oszlopok)) {
  // A bucket per row, as the 32-bit hash allows.
  std::uint64_t meret = 1;
  while (meret < sorok.size() && meret < (std::uint64_t{1} << 32)) meret *= 2;
  maszk_ = static_cast<std::uint32_t>(meret - 1);
  const auto vodrok = static_cast<std::size_t>(meret);
  szalak = std::max(1u, szalak);
  // The bounds (two more than the buckets while they are counted), the
  // entries (at most one per row) and, where it fits, the scratch hashes.
  elrendezes e;
  const std::size_t kezd_hely = e((vodrok + 2) * sizeof(H));
  const std::size_t sorok_hely = e(sorok.size() * sizeof(jelolt));
  const std::size_t sajat = e.vege;
  const std::size_t hash_hely = e(sorok.size() * sizeof(std::uint32_t));
  const bool egyben = e.vege <= elrendezes::kMunkavalEgyutt;
  memoria_.resize(egyben ? e.vege : sajat);
  H* szamlalo = helyen<H>(memoria_, kezd_hely);
  sorok_ = helyen<jelolt>(memoria_, sorok_hely);
  nagy_tomb<std::uint32_t> kulon_hash(egyben ? 0 : sorok.size());
  const std::span<std::uint32_t> hash =
      egyben ? std::span(helyen<std::uint32_t>(memoria_, hash_hely), sorok.size())
             : std::span(kulon_hash);
  // Rows left out (crooked, or failing a pair inside the table) have no
  // bucket: they are marked by a bucket number past the last.
  std::vector<char> kimarad(!tt.szabalyos || !belso.empty() ? sorok.size() : 0);
  hashek(tt, sorok, belso, szalak, hash, kimarad);
  auto vodor = [&](std::size_t i) {
    return !kimarad.empty() && kimarad[i] ? vodrok : std::size_t{hash[i] & maszk_};
  };
  std::fill(szamlalo, szamlalo + vodrok + 2, H{0});
  std::vector<H> osszeg(szalak);
  egyutt(szalak, [&](unsigned sz) {
    auto [eleje, vege] = resze(vodrok, sz, szalak);
    for (std::size_t i = 0; i < sorok.size(); ++i)
      if (std::size_t b = vodor(i); b >= eleje && b < vege) ++szamlalo[b + 1];
    for (std::size_t b = eleje; b + 1 < vege; ++b) szamlalo[b + 2] += szamlalo[b + 1];
    osszeg[sz] = vege > eleje ? szamlalo[vege] : 0;
  });
  // Each range's counts are summed up to its own start; add what comes before.
  std::vector<H> elotte(szalak, 0);
  for (unsigned sz = 1; sz < szalak; ++sz) elotte[sz] = elotte[sz - 1] + osszeg[sz - 1];
  const H db = elotte[szalak - 1] + osszeg[szalak - 1];
  egyutt(szalak, [&](unsigned sz) {
    auto [eleje, vege] = resze(vodrok, sz, szalak);
    for (std::size_t b = eleje; b < vege; ++b) szamlalo[b + 1] += elotte[sz];
    // szamlalo[b + 1] is now the end of bucket b; placing from the back
    // leaves it at the bucket's start, which is kezd_[b] below.
    for (std::size_t i = sorok.size(); i-- > 0;)
      if (std::size_t b = vodor(i); b >= eleje && b < vege)
        sorok_[static_cast<std::size_t>(--szamlalo[b + 1])] = {hash[i], sorok[i]};
  });
  szamlalo[vodrok + 1] = db;
  kezd_ = szamlalo + 1;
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
    std::vector<std::string_view> kulcs;
    for (std::size_t i = eleje; i < vege; ++i) {
      if (olvaso.olvas(tt, t_.sor(sorok[i]), oszlopok_, belso, kulcs)) {
        hash[i] = kulcs_olvaso::hash(kulcs);
      } else {
        kimarad[i] = 1;
      }
    }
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
