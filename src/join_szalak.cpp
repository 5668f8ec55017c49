#include "join_szalak.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "join_koteges.h"
#include "sorrendi_iro.h"
#include "szalak.h"

namespace kapcsolo {

namespace {

// Hands out the runs of the first level's rows in order, each sized from
// what a row has given so far: a block's worth of text, or less when the rows
// cost much work for little text (a few rows of a small first table, each
// joined with thousands), so that the work is shared out in pieces the
// workers can take turns at. The first runs are small for a small table.
class darabolo {
 public:
  darabolo(std::size_t sorok, std::size_t darab, std::size_t blokk)
      : sorok_(sorok), rogzitett_(darab), blokk_(blokk) {}

  // Candidate rows looked at per run, at most: a few milliseconds' work.
  static constexpr std::size_t kMunka = std::size_t{1} << 16;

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

  void kesz(std::size_t sorok, std::size_t bajtok, std::size_t munka) {
    std::lock_guard zar(m_);
    latott_sorok_ += sorok;
    latott_bajtok_ += bajtok;
    latott_munka_ += munka;
  }

 private:
  std::size_t meret() const {
    constexpr std::size_t kElso = 256, kLegfeljebb = std::size_t{1} << 16;
    if (latott_sorok_ == 0) return std::clamp<std::size_t>(sorok_ / 64, 1, kElso);
    const std::size_t bajt = std::max<std::size_t>(1, latott_bajtok_ / latott_sorok_);
    const std::size_t munka = std::max<std::size_t>(1, latott_munka_ / latott_sorok_);
    return std::clamp<std::size_t>(std::min(blokk_ / bajt, kMunka / munka), 1, kLegfeljebb);
  }

  std::mutex m_;
  const std::size_t sorok_, rogzitett_, blokk_;
  std::size_t eleje_ = 0, sorszam_ = 0;
  std::size_t latott_sorok_ = 0, latott_bajtok_ = 0, latott_munka_ = 0;
};

// A walk of the header's order (W: bejaras or koteges_bejaras) as a worker's
// walk of runs.
template <class W, class H>
class darabokra final : public darab_bejaro<H> {
 public:
  template <class... Arg>
  explicit darabokra(Arg&&... arg) : w_(std::forward<Arg>(arg)...) {}

  bool futtat(std::span<const H> elso, std::string& ki,
              const std::function<bool(std::string&)>& atvesz) override {
    return w_.futtat(elso, ki, atvesz);
  }
  std::size_t munka() const override { return w_.munka(); }

 private:
  W w_;
};

}  // namespace

template <class H>
void darabokban(std::span<const H> elso, const gyors_beallitas& b, unsigned szalak, kimenet& fajl,
                kimenet& konzol,
                const std::function<std::unique_ptr<darab_bejaro<H>>(std::size_t, std::size_t)>& uj,
                const elotte* e) {
  assert(szalak >= 2);
  darabolo darabok(elso.size(), b.darab, b.blokk);
  // A chunk grows to four blocks before it waits for its turn (its walk hands
  // its text over then); finished chunks may hold eight blocks in all while
  // they wait, and what the gate allows while it is closed.
  const std::size_t atadas = 4 * b.blokk, korlat = 8 * b.blokk;
  sorrendi_iro iro(fajl, konzol, 64 * std::size_t{szalak}, korlat, e ? &e->kapu : nullptr,
                   e ? std::max(korlat, e->keret) : 0);
  auto dolgozo = [&](unsigned) {
    try {
      const std::unique_ptr<darab_bejaro<H>> w = uj(b.keret / szalak, atadas);
      std::string szoveg;
      darabolo::darab d;
      while (darabok.kovetkezo(d) && iro.kezd(d.sorszam)) {
        // A chunk's text is made in room taken at once (what is handed over
        // and a little more, for the row that crosses that size): growing it
        // by doubling would copy it into fresh memory again and again.
        szoveg.reserve(atadas + atadas / 4);
        std::size_t irt = 0;
        const std::size_t munka = w->munka();
        auto atvesz = [&](std::string& s) {
          irt += s.size();
          return iro.resz(d.sorszam, s);
        };
        if (!w->futtat(elso.subspan(d.eleje, d.hossz), szoveg, atvesz)) return;
        darabok.kesz(d.hossz, irt + szoveg.size(), w->munka() - munka);
        iro.vege(d.sorszam, szoveg);
      }
    } catch (...) {
      iro.leall();
      throw;
    }
  };
  // Every walk runs on a thread of its own, and this one only waits: the
  // state a walk writes all the time then lies apart from the plan and the
  // level data that every walk reads.
  egyutt(szalak, dolgozo, hivo_szal::var);
  iro.befejez();
}

template <class H>
void bejaras_szalakon(const tar& t, const terv& tv, const szint_lista<H>& sz, indexek<H>& ix,
                      const gyors_beallitas& b, unsigned szalak, kimenet& fajl, kimenet& konzol,
                      const elotte* e) {
  assert(szalak >= 2 && tv.elotag > 0);
  assert(std::all_of(sz.begin(), sz.end(),
                     [](const szint_adatai<H>& s) { return s.tabla->szabalyos; }));
  const bool kotegekben = b.kotegekben && koteges_bejaras<H>::alkalmas(tv, sz);
  darabokban<H>(
      sz[0].sorok, b, szalak, fajl, konzol,
      [&](std::size_t keret, std::size_t blokk) -> std::unique_ptr<darab_bejaro<H>> {
        if (kotegekben) return std::make_unique<darabokra<koteges_bejaras<H>, H>>(t, tv, sz, blokk);
        return std::make_unique<darabokra<bejaras<H>, H>>(t, tv, sz, ix, keret, blokk);
      },
      e);
}

template void darabokban<std::uint32_t>(
    std::span<const std::uint32_t>, const gyors_beallitas&, unsigned, kimenet&, kimenet&,
    const std::function<std::unique_ptr<darab_bejaro<std::uint32_t>>(std::size_t, std::size_t)>&,
    const elotte*);
template void darabokban<std::uint64_t>(
    std::span<const std::uint64_t>, const gyors_beallitas&, unsigned, kimenet&, kimenet&,
    const std::function<std::unique_ptr<darab_bejaro<std::uint64_t>>(std::size_t, std::size_t)>&,
    const elotte*);
template void bejaras_szalakon<std::uint32_t>(const tar&, const terv&,
                                              const szint_lista<std::uint32_t>&,
                                              indexek<std::uint32_t>&, const gyors_beallitas&,
                                              unsigned, kimenet&, kimenet&, const elotte*);
template void bejaras_szalakon<std::uint64_t>(const tar&, const terv&,
                                              const szint_lista<std::uint64_t>&,
                                              indexek<std::uint64_t>&, const gyors_beallitas&,
                                              unsigned, kimenet&, kimenet&, const elotte*);

}  // namespace kapcsolo
