#include "kulcs_index.h"

#include "platform.h"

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

// A counting sort by bucket: one pass counts, one pass back to front places,
// so that each bucket lists its rows in input order and nothing else is held
// meanwhile.
template <class H>
kulcs_index<H>::kulcs_index(const tar& t, const tar_tabla& tt, std::span<const H> sorok,
                            std::vector<std::uint32_t> oszlopok, std::span<const oszlop_par> belso)
    : t_(t), oszlopok_(std::move(oszlopok)) {
  // A bucket per row, as the 32-bit hash allows.
  std::uint64_t meret = 1;
  while (meret < sorok.size() && meret < (std::uint64_t{1} << 32)) meret *= 2;
  maszk_ = static_cast<std::uint32_t>(meret - 1);
  const auto vodrok = static_cast<std::size_t>(meret);
  foglal_nagy_lapokkal(kezd_, vodrok + 2);
  kezd_.assign(vodrok + 2, 0);
  kulcs_olvaso olvaso;
  std::vector<std::string_view> kulcs;
  auto hash = [&](H szoveg, std::uint32_t& h) {
    if (!olvaso.olvas(tt, t_.sor(szoveg), oszlopok_, belso, kulcs)) return false;
    h = kulcs_olvaso::hash(kulcs);
    return true;
  };
  std::uint32_t h = 0;
  for (H s : sorok)
    if (hash(s, h)) ++kezd_[std::size_t{h & maszk_} + 1];
  for (std::size_t b = 0; b < vodrok; ++b) kezd_[b + 1] += kezd_[b];
  kezd_[vodrok + 1] = kezd_[vodrok];
  foglal_nagy_lapokkal(sorok_, static_cast<std::size_t>(kezd_[vodrok]));
  sorok_.resize(static_cast<std::size_t>(kezd_[vodrok]));
  // kezd_[b + 1] is now the end of bucket b; placing from the back leaves it
  // at the bucket's start, which the erase below moves to kezd_[b].
  for (std::size_t i = sorok.size(); i-- > 0;)
    if (hash(sorok[i], h)) sorok_[--kezd_[std::size_t{h & maszk_} + 1]] = {h, sorok[i]};
  kezd_.erase(kezd_.begin());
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
    it = indexek_.try_emplace(std::move(a), t_, tt, sorok, oszlopok, belso).first;
  return it->second;
}

template class kulcs_index<std::uint32_t>;
template class kulcs_index<std::uint64_t>;
template class indexek<std::uint32_t>;
template class indexek<std::uint64_t>;

}  // namespace kapcsolo
