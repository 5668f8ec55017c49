// The buffered writer: whatever mix of small and large pieces it is given,
// the stream receives exactly those bytes in order, and never more than a
// block in one call (a large piece is handed over in blocks, not copied).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "kimenet.h"

namespace kapcsolo {
namespace {

// Keeps every byte written and the largest single call.
class figyelt : public std::streambuf {
 public:
  std::string bajtok;
  std::size_t legnagyobb = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    bajtok.append(s, static_cast<std::size_t>(n));
    legnagyobb = std::max(legnagyobb, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char ch = traits_type::to_char_type(c);
      xsputn(&ch, 1);
    }
    return traits_type::not_eof(c);
  }
};

std::string szoveg(std::size_t n, char kezd) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(kezd + i % 23);
  return s;
}

TEST(Kimenet, DarabokbanSorban) {
  constexpr std::size_t B = kimenet::kAlapBlokk;
  const std::vector<std::size_t> meretek{0, 1, B - 1, B, B + 1, 3 * B + 7, 5};
  figyelt cel;
  std::ostream folyam(&cel);
  std::string vart;
  {
    kimenet ki(folyam);
    char kezd = 'a';
    for (std::size_t n : meretek) {
      const std::string s = szoveg(n, kezd++);
      ki.ir(s);
      vart += s;
      ki.ir('|');
      vart += '|';
      const std::string e = szoveg(n, kezd++);
      ki.ir_egyben(e);
      vart += e;
    }
    EXPECT_TRUE(ki.kiurit());
  }
  EXPECT_EQ(cel.bajtok, vart);
  EXPECT_LE(cel.legnagyobb, B);
}

}  // namespace
}  // namespace kapcsolo
