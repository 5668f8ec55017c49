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
kulcs_index::kulcs_index(const tar& t, const tar_tabla& tt, std::span<const std::uint32_t> sorok,
                         std::vector<std::uint32_t> oszlopok, std::span<const oszlop_par> belso)
    : t_(t), oszlopok_(std::move(oszlopok)) {
  std::uint32_t meret = 1;
  while (meret < sorok.size()) meret *= 2;
  maszk_ = meret - 1;
  foglal_nagy_lapokkal(kezd_, std::size_t{meret} + 2);
  kezd_.assign(std::size_t{meret} + 2, 0);
  kulcs_olvaso olvaso;
  std::vector<std::string_view> kulcs;
  auto hash = [&](std::uint32_t szoveg, std::uint32_t& h) {
    if (!olvaso.olvas(tt, t_.sor(szoveg), oszlopok_, belso, kulcs)) return false;
    h = kulcs_olvaso::hash(kulcs);
    return true;
  };
  std::uint32_t h = 0;
  for (std::uint32_t s : sorok)
    if (hash(s, h)) ++kezd_[(h & maszk_) + 1];
  for (std::uint32_t b = 0; b < meret; ++b) kezd_[b + 1] += kezd_[b];
  kezd_[meret + 1] = kezd_[meret];
  foglal_nagy_lapokkal(sorok_, kezd_[meret]);
  sorok_.resize(kezd_[meret]);
  // kezd_[b + 1] is now the end of bucket b; placing from the back leaves it
  // at the bucket's start, which the erase below moves to kezd_[b].
  for (std::size_t i = sorok.size(); i-- > 0;)
    if (hash(sorok[i], h)) sorok_[--kezd_[(h & maszk_) + 1]] = {h, sorok[i]};
  kezd_.erase(kezd_.begin());
}

bool kulcs_index::tartalmaz(std::uint32_t h, const std::vector<std::string_view>& ertekek,
                            kulcs_olvaso& olvaso) const {
  for (std::uint32_t i = vodor_eleje(h); i < vodor_vege(h); ++i)
    if (sorok_[i].hash == h && olvaso.egyezik(t_.sor(sorok_[i].szoveg), oszlopok_, ertekek))
      return true;
  return false;
}

const kulcs_index& indexek::index(const tar_tabla& tt, std::span<const std::uint32_t> sorok,
                                  const std::vector<std::uint32_t>& oszlopok,
                                  std::span<const oszlop_par> belso) {
  azonosito a{&tt, sorok.data(), sorok.size(), oszlopok, {belso.begin(), belso.end()}};
  auto it = indexek_.find(a);
  if (it == indexek_.end())
    it = indexek_.try_emplace(std::move(a), t_, tt, sorok, oszlopok, belso).first;
  return it->second;
}

}  // namespace kapcsolo
