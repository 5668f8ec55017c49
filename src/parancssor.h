// What the arguments after the program name ask for.
//
// Options are recognised only as the first argument and only in exactly
// these forms; any other call keeps the meaning it always had (two arguments
// are the input and the output file, any other count gets the usage text),
// so a file name that begins with "-" is read as ever:
//   --help | -h                 alone
//   --version | -V              alone
//   -q | --quiet  INPUT OUTPUT  the run without the console listing
//   --check  INPUT              the input's check, no run
//   --  INPUT OUTPUT            the run; "--" ends the options
#pragma once

#include <string>
#include <vector>

namespace kapcsolo {

struct parancs {
  enum class fajta { futas, hasznalat, sugo, verzio, ellenorzes };
  fajta mit = fajta::hasznalat;
  bool csendes = false;  // a run without the console listing
  std::string bemenet;   // futas, ellenorzes
  std::string kimenet;   // futas
};

parancs ertelmez(const std::vector<std::string>& argumentumok);

}  // namespace kapcsolo
