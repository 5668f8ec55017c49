// The input check: what in an input file is legal, and read by the usual
// rules, but almost certainly a slip.
//
// The bytes are read by the reader itself (olvaso.h), so the check sees the
// file exactly as a run does. It reports, each at the place in the file where
// it shows:
//  - a header name that names no table (often a blank after ",": "join(A, B)"),
//    at the name;
//  - an attribute of a schema line that does not follow "," and one blank
//    ("A(x int,y char(1))" loses the "y"), at the character skipped;
//  - a row whose value count differs from its table's attribute count, at the
//    row's first character;
//  - a table that the header does not name, at its name;
//  - a header with fewer than two names, and an empty file, at the start.
// Reports come in file order; a file without a slip gets none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kapcsolo {

struct jelentes {
  std::size_t sor = 1;     // from 1
  std::size_t oszlop = 1;  // from 1, in bytes
  std::string szoveg;
};

// `bajtok`: the input after the platform's text-mode rules (platform.h), so
// that every line end is one "\n"; a CR LF pair counts as one line end.
std::vector<jelentes> ellenoriz(std::string_view bajtok);

}  // namespace kapcsolo
