// The join evaluated by intersection, for joins whose shared attributes close
// a cycle (join_terv.h): gives the text of the result rows in the product's
// order, as the walk (join_bejaras.h) does, written by the walk's row writer
// (join_sor_iro.h).
//
// Each level but the first is sorted once by the values of its shared groups
// in the order the plan binds them (`terv::kotes`), then by input order: a
// trie whose nodes are runs of that array. For each row of level 0, in input
// order, its groups narrow the runs of the levels that hold them; then each
// further group is bound in turn: the level whose run is shortest offers its
// distinct values, and every other level that holds the group is searched for
// each (a search of the values' hashes within its run, in steps that double
// from where the value before it was found, since the values come in the
// tries' order, then one comparison of text, or a search of the texts where
// the rows of that hash hold two values of it; the column that spans a whole
// trie, its first of more than one value, is searched from a table of its
// hashes' top bits). A value missing from any of them is dropped at once, so
// that no partial result is ever made that some level cannot extend: the work
// is bounded by the largest result the input sizes allow (times the logarithm
// of a search) plus the input, whatever the skew, where joining two tables at
// a time may make the square of that.
//
// Once every group is bound, each level's run holds exactly its rows that
// agree with the values bound, in input order; their combinations are the
// result rows of that binding. Bindings come in the order of their values,
// not the product's, so the result rows of one row of level 0 are put back in
// order (join_szelet.h) before they are written, within its memory budget.
// The rows of level 0 are independent of each other: on several threads,
// runs of them go to workers that share the tries, as the walk's chunks do.
//
// Rows that fail a pair of columns inside their table never take part. Rows
// of the wrong length never come here: such inputs are walked in the header's
// order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "beallitas.h"
#include "join_szint.h"
#include "join_terv.h"
#include "kimenet.h"
#include "tar.h"

namespace kapcsolo {

// Sorts the levels (on up to `szalak` threads), then calls `kezd`, which writes
// what comes before the rows and tells whether to go on; then writes the
// result rows of `tv` (a plan with `metszet` set) over `sz` to `konzol` and
// `fajl`. On more than one thread, runs of level 0's rows are shared out to
// workers and their text written in order (join_szalak.h); `b.keret`, the
// bytes the result rows of one row of level 0 may hold while they are put in
// order, is then shared among them.
template <class H>
void metszettel(const tar& t, const terv& tv, const szint_lista<H>& sz, const gyors_beallitas& b,
                unsigned szalak, const std::function<bool()>& kezd, kimenet& fajl, kimenet& konzol);

}  // namespace kapcsolo
