// kapcsolo: the natural join of the tables of a text file.
//   kapcsolo <inputfilename> <outputfilename>
#include <iostream>
#include <string>
#include <vector>

#include "main.h"
#include "platform.h"

int main(int argc, char** argv) {
  kapcsolo::folyamat_elokeszit();
  std::vector<std::string> argumentumok(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kapcsolo::futtat(argumentumok, std::cout, kapcsolo::billentyure_var);
}
