// The driver of a run and the input reader that fills the table model.
//
// A run: check the two arguments, read the input file whole, open the output
// file (kimeneti_fajl.h: a complete run replaces it whole, any other leaves it
// as it was), read the tables, copy the header and every table's block into
// it and list the names and the tables on the console (while the join plans
// and builds its indexes, on a thread of its own where there are several),
// join the named tables, list the result and write its block last into the
// output file, put
// the output file in its place, write a last line end and wait for a key
// press. Console text that cannot be written is lost without a word.
//
// Exit status 0 after a complete run, 1 after the usage text, a file that
// cannot be opened or read, an output file that cannot be written completely,
// or too little memory; each of these writes its message on the console, never
// on the error stream, and still waits for the key press.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "join_gyors.h"
#include "puffer.h"
#include "tabla.h"

namespace kapcsolo {

// Reads an input file from `be` into `nevek` and `t`, writing the copy of the
// header and each table's block, followed by an empty line, into `ki` as the
// table completes (see olvaso.h for the reading rules).
void beolvas(std::istream& be, std::ostream& ki, std::vector<std::string>& nevek, tablak& t);

// Which join does the work: the fast one of the run, or the reference one
// that builds the whole product first. Both give the same bytes.
enum class ut { gyors, referencia };

// Everything a run does once both files are open, on the input's raw bytes:
// the output file's content goes to `fajl`, the console text to `konzol`.
// Returns false when writing `fajl` failed; writing stops at the first block
// that could not be written. `b` tunes the fast join (tests force its paths).
bool feldolgoz(puffer bemenet, std::ostream& fajl, std::ostream& konzol, ut u = ut::gyors,
               const gyors_beallitas& b = {});
// The same on a copy of `bemenet`.
bool feldolgoz(std::string_view bemenet, std::ostream& fajl, std::ostream& konzol, ut u = ut::gyors,
               const gyors_beallitas& b = {});

// The whole run for the arguments after the program name. `szunet` is the key
// press before the end (platform.h in the program, a stand-in in tests). The
// program always runs the fast join; tests may choose the reference one.
int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet, ut u = ut::gyors);

}  // namespace kapcsolo
