// The settings of a run's fast path: how the join plans, how many threads the
// run uses, and the sizes of its pieces of work. Plain data with the defaults
// of the program; tests change fields to force the paths they check. It needs
// only the plan's modes (join_terv.h) and the store's piece size (tar.h), never
// the stages that read it (the walk, its threads, the join stage).
#pragma once

#include <cstddef>
#include <cstdint>

#include "join_terv.h"
#include "tar.h"

namespace kapcsolo {

struct gyors_beallitas {
  tervezes mod = tervezes::automatikus;
  std::uint64_t mag = 0;  // for tervezes::veletlen
  // Bytes that the rows of one group may hold while they are put back in
  // order, over all the walks; a larger group is walked in several passes.
  std::size_t keret = std::size_t{256} << 20;
  // 64-bit offsets into the input even when it is under 4 GiB (tests).
  bool szeles = false;
  // Threads of the whole run (reading, indexes, reductions, the listing, the
  // walk): 0 for as many as the process may run on at once.
  unsigned szalak = 0;
  // Rows of the first table per chunk of a walk on several threads: 0 to size
  // the chunks as the walk goes (tests fix them).
  std::size_t darab = 0;
  // Result text gathered before it is handed over for writing: 0 for the
  // size of the output's blocks (a run takes kimenet::blokk_hozza of its
  // input, the join stage called alone kimenet::kAlapBlokk).
  std::size_t blokk = 0;
  // Rows each thread that builds an index or reduces a table takes at least:
  // fewer are not worth a thread (tests lower it).
  std::size_t sor_szalankent = std::size_t{1} << 16;
  // Bytes of a table's rows that a thread reads at a time (tests lower it).
  std::size_t olvaso_darab = tar::kOlvasoDarab;
  // The walk in batches where the plan allows it (join_koteges.h); false for
  // the walk of one row at a time everywhere (tests compare the two).
  bool kotegekben = true;
  // Every join of two tables or more evaluated by intersection, cyclic or
  // not (tests).
  bool metszet_mindig = false;
  // Inputs of at least this many bytes have a walk on several threads start
  // while the listing is still being written (tests lower it).
  std::size_t elobb_meret = std::size_t{64} << 20;
};

// The threads a run with settings `beallitas` uses.
unsigned szalak_szama(const gyors_beallitas& beallitas);

}  // namespace kapcsolo
