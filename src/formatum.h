// The two text forms of a table: the console listing and the block written
// into the output file. The table model and the compact store both print
// through these functions, so the forms live in one place.
//
//   console: name(a int,b char)      file: name(a int, b char)
//            1,x                           1,x
//
// Names, types and values are written exactly as stored: nothing is quoted,
// escaped, padded or cut. Every line ends with "\n".
#pragma once

#include <string_view>

#include "kimenet.h"

namespace kapcsolo {

enum class forma { konzol, fajl };

// The header line of a table, "\n" included. `Oszlopok` is any range whose
// elements have `nev` and `tipus`. The separator goes before every attribute
// but the first, decided by position, never by comparing names.
template <class Oszlopok>
void fejlec_ir(kimenet& ki, std::string_view nev, const Oszlopok& oszlopok, forma f) {
  ki.ir(nev);
  ki.ir('(');
  bool elso = true;
  for (const auto& o : oszlopok) {
    if (!elso) ki.ir(f == forma::konzol ? std::string_view(",") : std::string_view(", "));
    elso = false;
    ki.ir(o.nev);
    ki.ir(' ');
    ki.ir(o.tipus);
  }
  ki.ir(")\n");
}

// One row's values separated by ",", without a line end; both forms agree.
template <class Ertekek>
void sor_ir(kimenet& ki, const Ertekek& ertekek) {
  bool elso = true;
  for (const auto& e : ertekek) {
    if (!elso) ki.ir(',');
    elso = false;
    ki.ir(e);
  }
}

}  // namespace kapcsolo
