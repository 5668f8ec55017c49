// The fast join stage against the reference join, on thousands of seeded
// random inputs: both must give the same console text and output file.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "main.h"
#include "tabla_leiras.h"

namespace kapcsolo {
namespace {

struct futas {
  std::string fajl, konzol;
  bool rendben;
};

futas lefuttat(const std::string& bemenet, ut u) {
  std::ostringstream fajl, konzol;
  bool rendben = feldolgoz(bemenet, fajl, konzol, u);
  return {fajl.str(), konzol.str(), rendben};
}

class generator {
 public:
  explicit generator(unsigned mag) : g_(mag) {}

  std::string bemenet() {
    std::string s = "join(";
    int nevek = egesz(0, 4);
    for (int i = 0; i < nevek; ++i) {
      if (i) s += ',';
      s += valaszt({"A", "B", "C", "A", "B", "a", "A ", "X"});
    }
    s += ")\n\n";
    int tablak = egesz(0, 4);
    for (int i = 0; i < tablak; ++i) s += tabla();
    if (egesz(0, 3) == 0 && !s.empty()) s.pop_back();  // no final line end
    if (egesz(0, 9) == 0) s = teszt::crlf(s);
    return s;
  }

 private:
  std::string tabla() {
    std::string s = valaszt({"A", "B", "C", "A", "B", "a"});
    s += '(';
    int oszlopok = egesz(0, 4);
    for (int i = 0; i < oszlopok; ++i) {
      if (i) s += ", ";
      s += valaszt({"x", "y", "z", "x", "y"});
      s += ' ';
      s += valaszt({"int", "int", "char", "char(2)", "int "});
    }
    s += ")\n";
    int sorok = egesz(0, 5);
    for (int r = 0; r < sorok; ++r) {
      int ertekek = oszlopok;
      if (egesz(0, 7) == 0) ertekek += egesz(-2, 2);  // ragged row
      if (ertekek < 1) ertekek = 1;
      for (int j = 0; j < ertekek; ++j) {
        if (j) s += ',';
        s += valaszt({"1", "2", "1", "2", "3", " 1", "a b", "x"});
      }
      s += '\n';
    }
    s += '\n';
    return s;
  }

  int egesz(int a, int b) { return std::uniform_int_distribution<int>(a, b)(g_); }
  const char* valaszt(std::initializer_list<const char*> l) {
    return l.begin()[egesz(0, static_cast<int>(l.size()) - 1)];
  }

  std::mt19937 g_;
};

TEST(Differencia, GyorsEsReferenciaUgyanazt) {
  generator gen(20261214);
  for (int i = 0; i < 5000; ++i) {
    std::string be = gen.bemenet();
    futas gyors = lefuttat(be, ut::gyors);
    futas ref = lefuttat(be, ut::referencia);
    ASSERT_EQ(gyors.konzol, ref.konzol) << "input #" << i << ":\n" << be;
    ASSERT_EQ(gyors.fajl, ref.fajl) << "input #" << i << ":\n" << be;
    ASSERT_EQ(gyors.rendben, ref.rendben);
  }
}

}  // namespace
}  // namespace kapcsolo
