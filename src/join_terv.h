// The plan of the fast join: in which order the operands are walked, which of
// their columns are looked up by which earlier value, and which rows can be
// dropped before the walk. The plan is data only; join_bejaras.h executes it,
// or join_metszet.h where it says the join is intersected.
//
// The operands are the tables of the header's names, one per level, in header
// order. Their columns laid side by side are the product's columns. Columns
// with the same name and the same type text form a group: the group's first
// column (in header order) stays in the result, and every later one must hold
// the same value.
//
// The evaluation order starts with level 0. The connected order comes first:
// after level 0, the header's next level is taken when it shares a group with
// the levels taken so far, or when it shares nothing, directly or through
// other levels, with any of them (a cross product that no order can avoid);
// otherwise the earliest level that does share a group with them is taken
// first. So a header that already names its tables in such an order is walked
// exactly as it stands, and a header that names tables before the table that
// connects them is never walked through the cross product of the unconnected
// ones.
//
// Given estimates of the levels' rows (`szint_becsles`: row counts, distinct
// values per column), orders are also weighed by cost: the sum over the
// walk's steps of the estimated rows of the join of the levels taken so far.
// The join of a set of levels is estimated as the product of their row
// counts, divided, for every group that several of them hold, by the
// product of those levels' distinct counts of it except the smallest (each
// value of the level with the fewest is assumed to occur in the others). The
// cheapest order that starts with level 0 is found by dynamic programming
// over the sets of levels up to kDpSzintek levels, greedily (the level whose
// join with those taken is smallest next) up to kKoltsegSzintek, and not at
// all beyond. The connected order stays whenever its cost is at most
// kTures times the cheapest: it streams more often, and a header that names
// its tables well keeps its walk. Without estimates the connected order is
// taken.
//
// Where the groups that several levels hold close a cycle (the levels cannot
// be removed one by one, each being an ear: a level whose shared groups all
// lie in one other level, or in no other), no order of lookups is bounded by
// the result: two tables joined on one group may give many more rows than
// the three that close the triangle. Such a join is evaluated by
// intersection instead (`metszet`, join_metszet.h): level 0's rows in order,
// then the shared groups one at a time in the order `kotes`. The whole join
// takes that way, also the parts of it that hang off the cycle as a tree:
// they are bound one group at a time as well, each value met at most once
// per binding of the groups before it. (One way for the whole join keeps the
// result's order to one sorting per row of level 0.) Joins of more than
// kKoltsegSzintek levels, or whose levels share more than kMetszetCsoportok
// groups, are walked, cyclic or not. The random orders of
// `tervezes::veletlen` are walked too: they test the walk.
//
// Rows come out of a walk in the product order of the evaluation order. The
// first `elotag` levels walked are levels 0, 1, ... of the header, so the
// result rows that share the rows of those levels (a group) come out
// together, and sorting each group into header order gives exactly the
// product's order. With `elotag` equal to the number of levels no sorting is
// needed: the walk streams.
//
// A semi-join reduction (`szukites`) keeps, of one level's rows, only those
// that agree with some row of another level on the groups they share: no
// other row can take part in a result row. Reductions run bottom up along the
// walk (each level reduced by the levels that look it up, before it reduces
// the level it looks up), so that in a tree of tables every row left has a
// partner in every later level and the walk meets no dead end. They are
// planned when the walk's order is not the header's or when the operands fall
// into parts that share nothing (a cross product would repeat every dead end);
// the first level is not reduced by the second, since the walk itself looks
// the second up once per row of the first. Whether a planned reduction is
// worth its cost depends on the rows: the join stage decides that from a
// sample (join_gyors.h).
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tar.h"

namespace kapcsolo {

// A column of a level: the level (its position in the header) and the
// column's position in that level's table.
struct hely {
  std::uint32_t szint;
  std::uint32_t oszlop;
  auto operator<=>(const hely&) const = default;
};

// Column `oszlop` of a level must hold the value of column `forras`, which a
// level earlier in the walk has bound.
struct kulcs {
  std::uint32_t oszlop;
  hely forras;
  auto operator<=>(const kulcs&) const = default;
};

// Two columns that must hold equal values: `oszlop` and `masik`, of one level
// (a pair inside a table) or of two levels (a semi-join).
struct oszlop_par {
  std::uint32_t oszlop;
  std::uint32_t masik;
  auto operator<=>(const oszlop_par&) const = default;
};

// Before the walk, level `cel` keeps only its rows that agree with some row of
// level `szuro` on every pair (`oszlop` of `cel`, `masik` of `szuro`).
struct szukites {
  std::uint32_t cel;
  std::uint32_t szuro;
  std::vector<oszlop_par> parok;
  // A level without keys (a cross product) is walked after `cel` and before
  // `szuro`: it would repeat each of `cel`'s dead ends many times.
  bool kereszt = false;
  auto operator<=>(const szukites&) const = default;
};

enum class tervezes {
  automatikus,     // the order and reductions described above
  fejlec_sorrend,  // the header's order and no reduction
  veletlen,        // any order (from a seed) and every reduction: for tests
  // The automatic plan weighing random estimates (from a seed), and every
  // reduction planned: for tests.
  veletlen_koltseg,
};

// What the plan knows of a level's rows: how many there are and, for each of
// its columns, about how many distinct values they hold.
struct szint_becsles {
  double sorok = 0;
  std::vector<double> kulonbozo;
};

// Orders are weighed by cost up to this many levels: every subset of them up
// to kDpSzintek, greedily beyond.
inline constexpr std::size_t kDpSzintek = 12;
inline constexpr std::size_t kKoltsegSzintek = 256;
// The connected order stays while it costs at most this many times the
// cheapest.
inline constexpr double kTures = 2.0;
// A join whose levels share more groups than this is walked, never
// intersected: the intersection binds one group per step of a recursion and
// works out its binding order in time that grows with the square of the
// groups.
inline constexpr std::size_t kMetszetCsoportok = 1024;

struct terv {
  std::size_t szintek() const { return kezdet.empty() ? 0 : kezdet.size() - 1; }
  // Level k's columns that must equal a column bound earlier in the walk.
  std::span<const kulcs> kulcsai(std::size_t k) const {
    return {kulcsok.data() + kulcs_kezd[alak[k]], kulcsok.data() + kulcs_kezd[alak[k] + 1]};
  }
  // Where level k's keys lie in `kulcsok`: levels of one shape share them,
  // and the values they look for are the same whenever both are walked.
  std::size_t kulcs_helye(std::size_t k) const { return kulcs_kezd[alak[k]]; }
  // Level k's pairs of columns of one group: (later column, earlier column).
  std::span<const oszlop_par> belso_parjai(std::size_t k) const {
    return {belso.data() + belso_kezd[alak[k]], belso.data() + belso_kezd[alak[k] + 1]};
  }
  // The level and column of product column p.
  hely helye(std::uint32_t p) const {
    auto szint = static_cast<std::uint32_t>(std::upper_bound(kezdet.begin(), kezdet.end(), p) -
                                            kezdet.begin() - 1);
    // The last level that starts at or before p holds it (a level without
    // columns starts where the next one does).
    return {szint, p - kezdet[szint]};
  }
  // Level k's columns that stay in the result, in order.
  std::span<const std::uint32_t> maradoi(std::size_t k) const {
    return {marad.data() + marad_kezd[alak[k]], marad.data() + marad_kezd[alak[k] + 1]};
  }

  // The product column where level k's columns start; one entry more than
  // there are levels.
  std::vector<std::uint32_t> kezdet;
  // For each product column, the product column that is the first of its group.
  std::vector<std::uint32_t> csoport;
  std::vector<std::uint32_t> sorrend;  // the levels, in the order walked
  std::size_t elotag = 0;              // sorrend[i] == i for every i below it
  // Each level's shape: its keys (with where their values come from), its
  // pairs inside and its kept columns. Levels alike share one, so that a
  // header naming one table a million times keeps one description of it.
  std::vector<std::uint32_t> alak;
  std::vector<std::uint32_t> kulcs_kezd, belso_kezd, marad_kezd;  // per shape, into:
  std::vector<kulcs> kulcsok;
  std::vector<oszlop_par> belso;
  std::vector<std::uint32_t> marad;
  std::vector<szukites> szukitesek;  // in the order they are applied
  // Evaluated by intersection (join_metszet.h) rather than by the walk: the
  // groups that several levels hold, by their first column, in the order
  // they are bound; level 0's come first. The walk's fields above still
  // describe the join (`kezdet`, `csoport`, the pairs and the kept columns).
  bool metszet = false;
  std::vector<std::uint32_t> kotes;
};

// Level k's columns, for the levels 0 to n - 1 of a join.
using szint_oszlopai = std::function<std::span<const tar_oszlop>(std::size_t k)>;

// For each column of the levels laid side by side, the position of the first
// column with its name and type text: the column itself when it is the first.
std::vector<std::uint32_t> csoportok(std::size_t n, const szint_oszlopai& oszlopai);
std::vector<std::uint32_t> csoportok(std::span<const std::span<const tar_oszlop>> oszlopok);

// The product column where each level's columns start; one entry more than
// there are levels.
std::vector<std::uint32_t> kezdetek(std::size_t n, const szint_oszlopai& oszlopai);

// Plans the join of levels whose columns are `oszlopok` (one list per level,
// in header order). `mag` seeds the order of `tervezes::veletlen` and the
// estimates of `tervezes::veletlen_koltseg`. `becsles`, one per level when
// given, weighs orders by cost. `metszet_mindig` evaluates by intersection
// every join of two to kKoltsegSzintek levels sharing at most
// kMetszetCsoportok groups, cyclic or not, in any mode but the header's
// order (tests).
terv tervez(std::span<const std::span<const tar_oszlop>> oszlopok, tervezes mod,
            std::uint64_t mag = 0, std::span<const szint_becsles> becsles = {},
            bool metszet_mindig = false);

// The same for levels given by `kezdetek` and `csoportok` of their columns:
// a long header's levels need not be listed while they are planned.
terv tervez(std::vector<std::uint32_t> kezdet, std::vector<std::uint32_t> csoport, tervezes mod,
            std::uint64_t mag = 0, std::span<const szint_becsles> becsles = {},
            bool metszet_mindig = false);

}  // namespace kapcsolo
