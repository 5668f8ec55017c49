// Running the walks of the fast join (the header-order walk, join_bejaras.h
// or in batches, join_koteges.h, and the intersection, join_metszet.h) over
// the first level's rows: on the calling thread alone, or shared out in runs
// to several threads.
//
// The first level walked is the header's first, whose rows vary slowest in the
// product: the result rows that a run of its rows gives come out together, in
// the order of those rows. So its rows are cut into runs ("chunks"), and each
// worker walks the chunks it takes with a walk of its own, into a text of its
// own; the texts are written in chunk order (sorrendi_iro.h). The bytes
// written are exactly those of one walk over all the rows, whatever the
// number of threads.
//
// Chunks are sized as the run goes, so that a chunk's text is about
// `beallitas.blokk` bytes: a chunk much larger than that must wait for its turn
// before it can be handed over, which would leave a worker idle. A chunk also
// looks at no more than a bounded number of candidate rows, so that rows that
// cost much work for little text (a small first table joined with a large
// one) are shared out too. The rows a group puts back in order may hold
// `beallitas.keret` bytes over all workers. An error in any worker (too little
// memory) stops them all and is raised again here.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "beallitas.h"
#include "join_bejaras.h"
#include "join_terv.h"
#include "kimenet.h"
#include "kulcs_index.h"
#include "sorrendi_iro.h"
#include "tar.h"

namespace kapcsolo {

// One worker's walk of runs of the first level's rows, one run after another.
template <class H>
class darab_bejaro {
 public:
  virtual ~darab_bejaro() = default;
  // The text of the result rows that the rows `elso` give goes to `ki`, and
  // is handed to `atvesz` whenever it reaches the walk's block; what is left
  // at the end stays in `ki`. False when `atvesz` stopped the run.
  virtual bool futtat(std::span<const H> elso, std::string& ki,
                      const std::function<bool(std::string&)>& atvesz) = 0;
  // The work done so far (candidate rows looked at, searches): it sizes the
  // runs.
  virtual std::size_t munka() const = 0;
};

// A walk over all the rows `elso` on this thread: its text goes to `konzol`
// and `fajl` a block at a time. `W` walks as `darab_bejaro` does.
template <class W, class H>
void egy_szalon(W& w, std::span<const H> elso, kimenet& fajl, kimenet& konzol) {
  std::string szoveg;
  auto atvesz = [&](std::string& s) {
    konzol.ir(s);
    fajl.ir(s);
    s.clear();
    return true;
  };
  w.futtat(elso, szoveg, atvesz);
  atvesz(szoveg);
}

// Where a walk on several threads starts before what comes before its text
// is written (the listing beside it): the gate its text waits behind
// (sorrendi_iro.h), and the bytes of text it may hold until the gate opens.
struct elotte {
  const sorrendi_iro::kapu& kapu;
  std::size_t keret;
};

// Shares the rows `elso` out in runs to `szalak` workers (at least 2), each
// with a walk that `uj(keret, blokk)` makes on the worker's own thread, and
// writes their text in the rows' order to `konzol` and `fajl`, behind the
// gate `e` when given. A worker's walk gets its share of `beallitas.keret`
// and hands its text over at `blokk` bytes.
template <class H>
void darabokban(
    std::span<const H> elso, const gyors_beallitas& beallitas, unsigned szalak, kimenet& fajl,
    kimenet& konzol,
    const std::function<std::unique_ptr<darab_bejaro<H>>(std::size_t keret, std::size_t blokk)>& uj,
    const elotte* e = nullptr);

// The walk of `szintek` by `jointerv` on `szalak` threads (at least 2), in
// batches where the plan allows it and `beallitas` asks for it, behind the
// gate `e` when given; needs a plan whose first level walked is the header's
// first, and no crooked row (asserted).
template <class H>
void bejaras_szalakon(const tar& tarolo, const terv& jointerv, const szint_lista<H>& szintek,
                      indexek<H>& indextar, const gyors_beallitas& beallitas, unsigned szalak,
                      kimenet& fajl, kimenet& konzol, const elotte* e = nullptr);

}  // namespace kapcsolo
