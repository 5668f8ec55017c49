// Estimates of the operands' rows for the plan (join_terv.h): each table's
// row count, and per column about how many distinct values it holds.
//
// Distinct counts come from a sample of rows spread evenly over the table
// (all of them in a small table): the number of distinct values d in the
// sample of s rows, of which f1 occur there once, gives d / (1 - (1 - s/N)
// f1 / s) for the table's N rows (the first-order jackknife), which is exact
// for a column whose values are all equal and for one whose values all
// differ. The sample costs a few thousand rows per table, whatever its size.
#pragma once

#include <vector>

#include "join_terv.h"
#include "tar.h"

namespace kapcsolo {

// One estimate per operand (none for a null one); tables named more than once
// are sampled once. Rows of the wrong length are left out of the sample.
std::vector<szint_becsles> becsles(const tar& t, const std::vector<const tar_tabla*>& ops);

}  // namespace kapcsolo
