// The driver of a run.
//
// The command line (parancssor.h) asks for a run, the usage text, the help
// text, the version or the input's check (ellenorzes.h). A run: read the input
// file whole, open the output file (kimeneti_fajl.h: a complete run replaces
// it whole, any other leaves it as it was), read the tables, copy the header
// and every table's block into it and list the names and the tables on the
// console (while the join plans and builds its indexes, on a thread of its
// own where there are several), join the named tables, list the result and
// write its block last into the output file, put the output file in its
// place, write a last line end and wait for a key press. Console text that
// cannot be written is lost without a word. A quiet run lists nothing: no
// names, tables, result or last line end. When the output file is the file
// that standard output writes to, its bytes go through the console's own
// stream instead, in the order of a run (see `kornyezet::konzol_kimenete`).
//
// Exit status 0 after a complete run, 1 after the usage text, a file that
// cannot be opened or read, an output file that cannot be written completely,
// or too little memory; each of these writes its message on the console, never
// on the error stream, and still waits for the key press. The help text and
// the version go to the console with status 0, the check's reports to the
// error stream with status 1 when there is one; these never wait.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "beallitas.h"
#include "puffer.h"

namespace kapcsolo {

class haladas;  // haladas.h

// Everything a run does once both files are open, on the input's raw bytes:
// the output file's content goes to `fajl`, the console text to `konzol`.
// Returns false when writing `fajl` failed; writing stops at the first block
// that could not be written. `beallitas` tunes the fast join (tests force its
// paths). `h`, when given, hears how far the run has got.
bool feldolgoz(puffer bemenet, std::ostream& fajl, std::ostream& konzol,
               const gyors_beallitas& beallitas = {}, haladas* h = nullptr);

// What a run does with the input's raw bytes and the open output file (the
// above, or in tests the reference's own: referencia.h). It must write each
// destination in the run's order, so that it may be given one stream for
// both.
using feldolgozo = std::function<bool(puffer, std::ostream&, std::ostream&)>;

// What a run needs of the process around it: the program gives its standard
// streams and platform.h's answers, tests give stand-ins.
struct kornyezet {
  std::ostream& konzol;  // standard output: the listing, messages, the prompt
  std::ostream& hibak;   // standard error: the check's reports, the progress line
  std::function<void(std::ostream&)> szunet;  // the key press before the end
  // The progress line shows on `hibak` when it is a terminal and the listing
  // does not go to that same terminal (standard output elsewhere, or quiet).
  bool hiba_terminalon = false;
  bool konzol_a_hiba_terminalon = false;
  // True when the output file name is the file that `konzol` writes to: the
  // output file's bytes then go through `konzol` itself (its offset, its
  // append mode, nothing truncated), the copy of the tables first, then the
  // listing, then the result block.
  std::function<bool(const std::string&)> konzol_kimenete = [](const std::string&) {
    return false;
  };
  // True when `konzol` writes to the process's standard output: where that is
  // a file, what the listing has written of it is started on its way to the
  // disk as the run goes, as the output file's is (kimeneti_fajl).
  bool konzol_a_szabvanyos_kimenet = false;
};

// The whole run for the arguments after the program name, with the program's
// own feldolgoz.
int futtat(const std::vector<std::string>& argumentumok, const kornyezet& k);
// The same with `f` in place of feldolgoz (no progress line then).
int futtat(const std::vector<std::string>& argumentumok, const kornyezet& k, const feldolgozo& f);

// The same with `szunet` as the key press, nothing on the error stream and no
// progress line.
int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet);
int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet, const feldolgozo& f);

}  // namespace kapcsolo
