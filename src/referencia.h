// The reference run: the input read into the table model (tabla.h) and the
// tables joined by building the whole product (join.h), beside the program's
// own run (main.h), whose bytes it must give. Only the tests and the fuzz
// target are built with it; the program itself does not contain it.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "beallitas.h"
#include "main.h"
#include "puffer.h"
#include "tabla.h"

namespace kapcsolo {

// Reads an input file from `be` into `nevek` and `tablak_`, writing the copy
// of the header and each table's block, followed by an empty line, into `ki`
// as the table completes (see olvaso.h for the reading rules).
void beolvas(std::istream& be, std::ostream& ki, std::vector<std::string>& nevek, tablak& tablak_);

// Which join does the work: the fast one of the program, or the reference
// one that builds the whole product first. Both give the same bytes.
enum class ut { gyors, referencia };

// main.h's feldolgoz by the join `u`; `beallitas` tunes the fast one.
bool feldolgoz(puffer bemenet, std::ostream& fajl, std::ostream& konzol, ut u,
               const gyors_beallitas& beallitas = {});
// The same on a copy of `bemenet`.
bool feldolgoz(std::string_view bemenet, std::ostream& fajl, std::ostream& konzol, ut u,
               const gyors_beallitas& beallitas = {});

// main.h's futtat by the join `u`.
int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet, ut u);

}  // namespace kapcsolo
