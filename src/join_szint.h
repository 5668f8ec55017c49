// What the walk of the fast join needs of one level (one operand of the
// header) besides the plan: its table, its rows left by the reductions and
// the index of its keys. Made once by the join stage and only read by the
// walks, on any number of threads.
#pragma once

#include <span>

#include "kulcs_index.h"
#include "tar.h"

namespace kapcsolo {

// H: the store's offsets.
template <class H>
struct szint_adatai {
  const tar_tabla* tabla = nullptr;
  std::span<const H> sorok;               // its rows left by the reductions, in input order
  const kulcs_index<H>* index = nullptr;  // by the plan's keys, when the level has any
};

}  // namespace kapcsolo
