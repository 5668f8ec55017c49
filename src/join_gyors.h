// The fast join stage: the natural join of the named tables computed straight
// from the compact store and written as it is produced.
//
// It gives byte for byte the console text and output-file block of the
// reference join stage (join.h), rows in the same order: the earlier tables'
// rows vary slowest. Instead of building the product and then reducing it,
// it joins table by table and tests every pair of equal columns (same name,
// same type text) as soon as both columns are present: pairs inside one table
// filter that table's rows first, pairs that reach back to earlier tables
// become one hash lookup on the new table's rows, whose buckets keep input
// order. Partial results are row numbers, walked depth first, so memory
// follows the input, never the result or the product.
//
// Rows whose value count differs from their table's attribute count shift the
// positions of every later value of the product. When an operand table holds
// such a row the stage walks the whole product instead, testing each row as
// the reference does, still without holding it.
#pragma once

#include "kimenet.h"
#include "tar.h"

namespace kapcsolo {

// Writes the join stage's console text and the result listing to `konzol`,
// and the result block into `fajl`, flushing `fajl` at its end.
void osszekapcsolas_gyors(const tar& t, kimenet& fajl, kimenet& konzol);

}  // namespace kapcsolo
