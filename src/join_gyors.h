// The fast join stage: the natural join of the named tables computed straight
// from the compact store and written as it is produced.
//
// It gives byte for byte the console text and output-file block of the
// reference join stage (join.h), rows in the same order: the earlier tables'
// rows vary slowest. Instead of building the product and then reducing it, it
// plans an order in which every table joined shares an attribute with the
// ones before it, or a cheaper one by the estimates of a sample of each
// table's rows (join_terv.h, join_becsles.h), drops beforehand the rows that cannot take
// part where a sample shows that it pays (a tenth of them or more, or any
// ahead of a cross product), and walks the tables in that order, testing
// every pair of equal columns as soon as both columns are present
// (join_bejaras.h); a join whose shared attributes close a cycle is
// evaluated an attribute at a time by intersection instead (join_metszet.h).
// Partial results are row
// numbers, so memory follows the input plus a fixed budget for putting rows
// back in order, never the result or the product.
//
// Inputs with rows whose value count differs from their table's attribute
// count are walked in the header's order, which handles them exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "join_terv.h"
#include "kimenet.h"
#include "tar.h"

namespace kapcsolo {

struct gyors_beallitas {
  tervezes mod = tervezes::automatikus;
  std::uint64_t mag = 0;  // for tervezes::veletlen
  // Bytes that the rows of one group may hold while they are put back in
  // order; a larger group is walked in several passes.
  std::size_t keret = std::size_t{256} << 20;
  // 64-bit offsets into the input even when it is under 4 GiB (tests).
  bool szeles = false;
  // Threads that walk the join: 0 for as many as the process may run on at
  // once.
  unsigned szalak = 0;
  // Rows of the first table per chunk of a walk on several threads: 0 to size
  // the chunks as the walk goes (tests fix them).
  std::size_t darab = 0;
  // Result text gathered before it is handed over for writing: 0 for a size
  // that suits the input (kimenet::blokk_hozza).
  std::size_t blokk = 0;
  // Rows each thread that builds an index or reduces a table takes at least:
  // fewer are not worth a thread (tests lower it).
  std::size_t sor_szalankent = std::size_t{1} << 16;
  // Bytes of a table's rows that a thread reads at a time (tests lower it).
  std::size_t olvaso_darab = tar::kOlvasoDarab;
  // Every join of two tables or more evaluated by intersection, cyclic or
  // not (tests).
  bool metszet_mindig = false;
};

// The threads a run with settings `b` uses.
unsigned szalak_szama(const gyors_beallitas& b);

// Writes the join stage's console text and the result listing to `konzol`,
// and the result block into `fajl`, flushing `fajl` at its end.
//
// The plan and the indexes are made before anything is written; `irhat`,
// when given, is called once before the first write (also when that work
// fails), so that the caller may still be writing the listing meanwhile; it
// waits for that and returns false when the run is to stop, and then the
// stage writes nothing.
void osszekapcsolas_gyors(const tar& t, kimenet& fajl, kimenet& konzol,
                          const gyors_beallitas& b = {}, const std::function<bool()>& irhat = {});

}  // namespace kapcsolo
