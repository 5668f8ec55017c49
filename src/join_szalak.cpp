#include "join_szalak.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sorrendi_iro.h"

namespace kapcsolo {

namespace {

// Hands out the runs of the first level's rows in order, each sized from the
// text per row seen so far.
class darabolo {
 public:
  darabolo(std::size_t sorok, std::size_t darab, std::size_t blokk)
      : sorok_(sorok), rogzitett_(darab), blokk_(blokk) {}

  struct darab {
    std::size_t sorszam, eleje, hossz;
  };

  bool kovetkezo(darab& d) {
    std::lock_guard zar(m_);
    if (eleje_ == sorok_) return false;
    std::size_t hossz = rogzitett_ != 0 ? rogzitett_ : meret();
    d = {sorszam_++, eleje_, std::min(hossz, sorok_ - eleje_)};
    eleje_ += d.hossz;
    return true;
  }

  void kesz(std::size_t sorok, std::size_t bajtok) {
    std::lock_guard zar(m_);
    latott_sorok_ += sorok;
    latott_bajtok_ += bajtok;
  }

 private:
  std::size_t meret() const {
    constexpr std::size_t kElso = 256, kLegfeljebb = std::size_t{1} << 16;
    if (latott_sorok_ == 0) return kElso;
    std::size_t soronkent = std::max<std::size_t>(1, latott_bajtok_ / latott_sorok_);
    return std::clamp<std::size_t>(blokk_ / soronkent, 1, kLegfeljebb);
  }

  std::mutex m_;
  const std::size_t sorok_, rogzitett_, blokk_;
  std::size_t eleje_ = 0, sorszam_ = 0;
  std::size_t latott_sorok_ = 0, latott_bajtok_ = 0;
};

}  // namespace

template <class H>
void bejaras_szalakon(const tar& t, const terv& tv, const std::vector<szint_adatai<H>>& sz,
                      indexek<H>& ix, const gyors_beallitas& b, unsigned szalak, kimenet& fajl,
                      kimenet& konzol) {
  const std::span<const H> elso = sz[tv.sorrend[0]].sorok;
  darabolo darabok(elso.size(), b.darab, b.blokk);
  // A chunk grows to four blocks before it waits for its turn; finished
  // chunks may hold eight blocks in all while they wait.
  sorrendi_iro iro(fajl, konzol, 64 * std::size_t{szalak}, 8 * b.blokk);
  std::mutex hiba_m;
  std::exception_ptr hiba;
  auto dolgozo = [&] {
    try {
      bejaras<H> w(t, tv, sz, ix, b.keret / szalak, 4 * b.blokk);
      std::string szoveg;
      darabolo::darab d;
      while (darabok.kovetkezo(d) && iro.kezd(d.sorszam)) {
        std::size_t irt = 0;
        auto atvesz = [&](std::string& s) {
          irt += s.size();
          return iro.resz(d.sorszam, s);
        };
        if (!w.futtat(elso.subspan(d.eleje, d.hossz), szoveg, atvesz)) return;
        darabok.kesz(d.hossz, irt + szoveg.size());
        iro.vege(d.sorszam, szoveg);
      }
    } catch (...) {
      std::lock_guard zar(hiba_m);
      if (!hiba) hiba = std::current_exception();
      iro.leall();
    }
  };
  // Every walk runs on a thread of its own, and this one only waits: a walk
  // writes its state all the time, and made here, that state would lie in
  // this thread's heap beside the plan and the level data that every walk
  // reads, so that the others' reads would miss the cache again and again.
  // (On a skewed input that made two threads need half as much time again.)
  std::vector<std::thread> dolgozok;
  try {
    for (unsigned i = 0; i < szalak; ++i) dolgozok.emplace_back(dolgozo);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started do the work, or this one.
  }
  if (dolgozok.empty()) dolgozo();
  for (std::thread& sz_ : dolgozok) sz_.join();
  if (hiba) std::rethrow_exception(hiba);
}

template void bejaras_szalakon<std::uint32_t>(const tar&, const terv&,
                                              const std::vector<szint_adatai<std::uint32_t>>&,
                                              indexek<std::uint32_t>&, const gyors_beallitas&,
                                              unsigned, kimenet&, kimenet&);
template void bejaras_szalakon<std::uint64_t>(const tar&, const terv&,
                                              const std::vector<szint_adatai<std::uint64_t>>&,
                                              indexek<std::uint64_t>&, const gyors_beallitas&,
                                              unsigned, kimenet&, kimenet&);

}  // namespace kapcsolo
