// kapcsolo: the natural join of the tables of a text file.
//   kapcsolo [-q | --quiet | --] <inputfilename> <outputfilename>
//   kapcsolo --check <inputfilename> | --help | --version
#include <iostream>
#include <string>
#include <vector>

#include "main.h"
#include "platform.h"

int main(int argc, char** argv) {
  kapcsolo::folyamat_elokeszit();
  std::vector<std::string> argumentumok(argv + (argc > 0 ? 1 : 0), argv + argc);
  const kapcsolo::kornyezet k{std::cout,
                              std::cerr,
                              kapcsolo::billentyure_var,
                              kapcsolo::hiba_terminalon(),
                              kapcsolo::konzol_a_hiba_terminalon(),
                              kapcsolo::konzol_kimenete,
                              /*konzol_a_szabvanyos_kimenet=*/true};
  return kapcsolo::futtat(argumentumok, k);
}
