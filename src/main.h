// The driver of a run.
//
// A run: check the two arguments, read the input file whole, open the output
// file (kimeneti_fajl.h: a complete run replaces it whole, any other leaves it
// as it was), read the tables, copy the header and every table's block into
// it and list the names and the tables on the console (while the join plans
// and builds its indexes, on a thread of its own where there are several),
// join the named tables, list the result and write its block last into the
// output file, put the output file in its place, write a last line end and wait for a key
// press. Console text that cannot be written is lost without a word.
//
// Exit status 0 after a complete run, 1 after the usage text, a file that
// cannot be opened or read, an output file that cannot be written completely,
// or too little memory; each of these writes its message on the console, never
// on the error stream, and still waits for the key press.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "beallitas.h"
#include "puffer.h"

namespace kapcsolo {

// Everything a run does once both files are open, on the input's raw bytes:
// the output file's content goes to `fajl`, the console text to `konzol`.
// Returns false when writing `fajl` failed; writing stops at the first block
// that could not be written. `beallitas` tunes the fast join (tests force its
// paths).
bool feldolgoz(puffer bemenet, std::ostream& fajl, std::ostream& konzol,
               const gyors_beallitas& beallitas = {});

// What a run does with the input's raw bytes and the open output file (the
// above, or in tests the reference's own: referencia.h).
using feldolgozo = std::function<bool(puffer, std::ostream&, std::ostream&)>;

// The whole run for the arguments after the program name. `szunet` is the key
// press before the end (platform.h in the program, a stand-in in tests).
int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet);
// The same with `f` in place of feldolgoz.
int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet, const feldolgozo& f);

}  // namespace kapcsolo
