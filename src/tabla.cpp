/*
 * Writes tables as text, a header from fejlec_ir and then one line per row; console and file
 * output differ only in the form passed and the file's closing flush.
 */
#include "tabla.h"

#include "formatum.h"
#include "kimenet.h"

namespace kapcsolo {

namespace {

void sorok_ir(kimenet& ki, const tabla& t) {
  // Reused for every row: adatvektor replaces the whole content, so a shorter row keeps no values
  // of a longer one before it.
  std::vector<std::string> ertekek;
  for (std::size_t i = 0; i < t.sorok.size(); ++i) {
    t.adatvektor(t.sorok, i, ertekek);
    sor_ir(ki, ertekek);
    ki.ir('\n');
  }
}

}  // namespace

void adat::kiir(std::ostream& konzol) const {
  kimenet ki(konzol);
  sor_ir(ki, ertekek);
}

void tabla::kiir(std::ostream& konzol) const {
  kimenet ki(konzol);
  fejlec_ir(ki, nev, oszlopok, forma::konzol);
  sorok_ir(ki, *this);
}

void tabla::filebair(std::ostream& ki_) const {
  kimenet ki(ki_);
  fejlec_ir(ki, nev, oszlopok, forma::fajl);
  sorok_ir(ki, *this);
  ki.kiurit();
}

void tablak::kiir(std::ostream& konzol) const {
  for (const tabla& t : lista) {
    t.kiir(konzol);
    // Goes straight to the stream, after the writer local to tabla::kiir has ended.
    konzol << '\n';
  }
}

}  // namespace kapcsolo
