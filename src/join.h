// The natural join, in its reference form: the direct product (`tabla::join`),
// the reduction of equal columns (`tabla::redukal`, with `par`), the natural
// join of the named tables (`tablak::njoin`) and the join stage of a run.
//
// These build the complete product of all named tables before a single row is
// dropped, exactly as the join is defined; the program uses the fast path of
// join_gyors.h, which gives the same bytes and is tested against this one, and
// is not built with this one (referencia.h).
// Sizes are computed without overflow: a product that cannot be held raises
// std::bad_alloc before it is built.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tabla.h"

namespace kapcsolo {

// One pair of columns with the same name and the same type text; `elso` is
// the earlier position and remains, `masodik` is dropped. elso < masodik.
struct par {
  std::uint32_t elso;
  std::uint32_t masodik;
};

// The join stage: the natural join of the tables of `beolvasott` that
// `nevek` names into a new result
// table, listed on `konzol`, then its block written into `ki`.
void osszekapcsolas(const tablak& beolvasott, const std::vector<std::string>& nevek,
                    std::ostream& ki, std::ostream& konzol);

}  // namespace kapcsolo
