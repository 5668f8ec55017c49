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
// (join_bejaras.h; in batches where the order is the header's and every
// table regular, join_koteges.h); a join whose shared attributes close a
// cycle is evaluated an attribute at a time by intersection instead
// (join_metszet.h).
// Partial results are row numbers, so memory follows the input plus a fixed
// budget for putting rows back in order, never the result or the product.
//
// Inputs with rows whose value count differs from their table's attribute
// count are walked in the header's order, which handles them exactly.
#pragma once

#include <functional>

#include "beallitas.h"
#include "kimenet.h"
#include "tar.h"

namespace kapcsolo {

// Writes the join stage's console text and the result listing to `konzol`,
// and the result block into `fajl`, flushing `fajl` at its end.
//
// The plan and the indexes are made before anything is written; `irhat`,
// when given, is called once before the first write (also when that work
// fails), so that the caller may still be writing the listing meanwhile; it
// waits for that and returns false when the run is to stop, and then the
// stage writes nothing. `irhat_mar`, when given, tells without waiting
// whether `irhat` would return at once: a walk on several threads of an
// input of `beallitas.elobb_meret` bytes or more (64 MiB unless a test says
// otherwise) then starts before it does, and holds the text it finds until
// then (up to a quarter of the input's bytes; beyond that it waits).
void osszekapcsolas_gyors(const tar& tarolo, kimenet& fajl, kimenet& konzol,
                          const gyors_beallitas& beallitas = {},
                          const std::function<bool()>& irhat = {},
                          const std::function<bool()>& irhat_mar = {});

}  // namespace kapcsolo
