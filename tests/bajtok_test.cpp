// Finding the end of a value eight bytes at a time finds exactly the byte a
// byte-by-byte scan finds, wherever it lies in a word and whatever bytes
// stand around it (bytes next to "," and "\n" in value are the ones that can
// fool the word arithmetic).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bajtok.h"

namespace kapcsolo {
namespace {

const char* egyenkent(const char* p, const char* e) {
  while (p != e && *p != ',' && *p != '\n') ++p;
  return p;
}

TEST(Bajtok, ErtekVegeMintBajtonkent) {
  std::mt19937 g(3);
  const std::string abc = std::string(",\n\x2b\x2d\x0b\x09\x01\x00\xff\x80 a1", 13);
  for (int i = 0; i < 20000; ++i) {
    std::string s(std::uniform_int_distribution<int>(0, 40)(g), 'x');
    for (char& c : s)
      if (g() % 3 == 0) c = abc[g() % abc.size()];
    // Without an end: behind the text, a line end and padding.
    const std::string parnaval = s + std::string(8, '\n');
    for (std::size_t kezd = 0; kezd <= s.size(); ++kezd) {
      const char* p = s.data() + kezd;
      const char* e = s.data() + s.size();
      ASSERT_EQ(ertek_vege(p, e), egyenkent(p, e)) << i << " " << kezd;
      const char* q = parnaval.data() + kezd;
      ASSERT_EQ(ertek_vege(q) - parnaval.data(), egyenkent(p, e) - s.data());
    }
  }
}

}  // namespace
}  // namespace kapcsolo
