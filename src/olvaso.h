// The input reader's character rules, in one place. `olvas` walks the bytes of
// an input file once, front to back, deciding every step on the character read
// last, and reports what it finds to a receiver. The compact store (tar.cpp)
// and the table model of the reference (referencia.cpp) are both filled
// through it.
//
// The bytes must already have had the platform's text-mode rules applied
// (platform.h): every line end is a single "\n".
//
// Rules, briefly: the header is five ignored characters, names separated by
// ",", then ")"; after it, two more characters are taken (its line end and the
// blank line). A table is its name up to "(", attributes "name type" separated
// by "," plus exactly one skipped character, and ")"; a type may hold one level
// of parentheses, and the parenthesis flag carries over between attributes and
// tables until a ")" clears it. Two characters after the schema's ")" are
// skipped. Rows are lines of values separated by ","; the first character of a
// value is taken whatever it is, and a line end where a value should begin ends
// the table (dropping the values read so far on that line).
//
// End of file, wherever it falls, ends reading:
//  - inside the header: the names completed so far are kept (a name is
//    complete at its "," or ")"); the header copy holds every byte read;
//  - inside a table name or schema: that unfinished table is dropped and not
//    reported;
//  - right after a schema's ")": the table is complete without rows;
//  - inside a row: the row is completed with the value in progress; right after
//    a "," the row gets an empty last value; right after a line end nothing
//    more is stored.
//
// The receiver gets, in order:
//   nev(name)            for each complete header name, in header order
//   fejlec(copy)         once: every byte the header read (to be copied out)
//   tabla(name, attrs)   when a table's schema is complete
//   ertek(value)         for each value of a row, in order
//   sor_vege()           when the values since the last row end form a row
//   tabla_vege()         when the table is complete; values reported after
//                        the last sor_vege() are dropped
// Every string_view points into the input bytes.
//
// A receiver may also take a table's rows a whole line at a time: given
// `sorok_egyben(eleje)`, it is asked for them once per table, where
// the first row begins, and either takes whole lines by `sor_vizsgal`'s rule
// and says where reading goes on (the start of a line not taken, or the line
// end that ends the table), or takes none. It then gets no ertek/sor_vege
// reports for the lines it took.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bajtok.h"

namespace kapcsolo {

using oszlop_nezet = std::pair<std::string_view, std::string_view>;  // name, type

// Where a receiver's own reading of a table's row lines stopped: at the
// first character of a line it did not take, or, when `tabla_vege`, at the
// line end that ends the table.
struct sorok_vege {
  const char* hol;
  bool tabla_vege;
};

// One line of a table's rows, read from its first character `p`, which is not
// a line end; a line end must follow it, and eight bytes must be readable
// from anywhere before that. Either a row (`tabla_vege` false) of `db`
// values ending at the line end `vege`, or, where a line end stands right
// after a ",", the end of the table at that line end `vege` (the line's
// values are dropped).
struct sor_vizsgalat {
  const char* vege;
  std::size_t db;
  bool tabla_vege;
};

inline sor_vizsgalat sor_vizsgal(const char* p) {
  std::size_t db = 1;
  for (const char* s = ertek_vege_elsotol(p);; s = ertek_vege_elsotol(s + 1), ++db) {
    if (*s == '\n') return {s, db, false};
    if (s[1] == '\n') return {s + 1, db, true};
  }
}

// The set bits of x: the processor's own instruction where the build may
// use it; otherwise a few shifts and masks in place, where std::popcount
// would call a library function for each line.
inline int bitek_szama(std::uint64_t x) {
#if defined(__POPCNT__)
  return std::popcount(x);
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// sor_vizsgal for the common lines, 64 bytes at a time: the row lines from
// p on that end within the 64 bytes from p and hold plain values (no ","
// first, right after another "," or right before the line end, so that every
// "," ends a value and a line holds one value more than it has commas), all
// read from one load of those bytes. `sor(eleje, db)` is told each line's
// first character and its values. It stops before a line that begins at `v`
// or later, an empty line, a line of another kind, or one that does not end
// within the 64 bytes, and returns where it stopped: p when it took none, as
// always where fewer than 64 bytes from p on are readable (before
// `olvashato`). Short rows, most tables' rows, share a load: one for each
// line cost four times as much for rows of some 17 bytes. p is not a line end.
template <class F>
inline const char* sorok_gyorsan(const char* p, const char* v, const char* olvashato, F&& sor) {
#if defined(__SSE2__)
  if (olvashato - p < 64) return p;
  std::uint64_t sorveg = 0, vesszo = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto maszk = [&](char c) {
      return std::uint64_t{
                 static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))))}
             << (16 * i);
    };
    sorveg |= maszk('\n');
    vesszo |= maszk(',');
  }
  // The line at bit k of the masks, k < 64, starts at p + k.
  for (int k = 0; k < 64 && p + k < v;) {
    const std::uint64_t vegek = sorveg >> k;
    if (vegek == 0) return p + k;
    const int hossz = std::countr_zero(vegek);  // k + hossz < 64
    if (hossz == 0) return p + k;               // an empty line
    const std::uint64_t c = (vesszo >> k) & ((std::uint64_t{1} << hossz) - 1);
    if ((c & 1) != 0 || (c & (c >> 1)) != 0 || ((c >> (hossz - 1)) & 1) != 0) return p + k;
    sor(p + k, 1 + static_cast<std::size_t>(bitek_szama(c)));
    k += hossz + 1;
    if (k >= 64 || p + k >= v) return p + k;
  }
  return p;
#else
  (void)v;
  (void)olvashato;
  (void)sor;
  return p;
#endif
}

namespace reszlet {

class olvaso {
 public:
  explicit olvaso(std::string_view be) : p_(be.data()), e_(be.data() + be.size()) {}

  template <class Fogado>
  void olvas(Fogado& f) {
    const char* kezdet = p_;
    fejlec(f);
    f.fejlec(std::string_view(kezdet, static_cast<std::size_t>(p_ - kezdet)));
    while (!eof_ && olvas1()) {
      if (!tabla(f)) return;
    }
  }

 private:
  // Makes the next byte current; at the end leaves the current one and sets eof.
  bool olvas1() {
    if (p_ == e_) {
      eof_ = true;
      return false;
    }
    c_ = *p_++;
    return true;
  }
  // From `kezd` up to, not including, the current character.
  std::string_view eddig(const char* kezd) const {
    return std::string_view(kezd, static_cast<std::size_t>(p_ - 1 - kezd));
  }

  template <class Fogado>
  void fejlec(Fogado& f) {
    for (int i = 0; i < 6; ++i)
      if (!olvas1()) return;
    while (c_ != ')') {
      const char* kezd = p_ - 1;
      while (c_ != ',') {
        if (!olvas1()) return;  // unfinished name: not kept
        if (c_ == ')') break;
      }
      f.nev(eddig(kezd));
      if (c_ == ')') break;
      if (!olvas1()) return;
    }
    if (olvas1()) olvas1();
  }

  // Reads one table whose first name character is current. Returns false when
  // the file ended before its schema was complete.
  template <class Fogado>
  bool tabla(Fogado& f) {
    const char* kezd = p_ - 1;
    while (c_ != '(')
      if (!olvas1()) return false;
    std::string_view nev = eddig(kezd);
    if (!olvas1()) return false;
    oszlopok_.clear();
    while (c_ != ')')
      if (!oszlop()) return false;
    f.tabla(nev, oszlopok_);
    // The two characters after ")": in a well-formed file its line end and
    // the first character of the first row.
    // When the file ends right after ")", the table is complete without rows.
    if (olvas1()) {
      olvas1();  // at the end of the file c_ stays what the first read brought
      sorok(f);
    }
    f.tabla_vege();
    return true;
  }

  // One attribute, starting at its name's first character.
  bool oszlop() {
    const char* kezd = p_ - 1;
    while (c_ != ' ')
      if (!olvas1()) return false;
    std::string_view nev = eddig(kezd);
    if (!olvas1()) return false;  // the blank
    const char* tkezd = p_ - 1;
    for (;;) {
      if (c_ == ',') break;
      if (c_ == '(') zarojel_ = true;
      if (!olvas1()) return false;
      if (zarojel_ && c_ == ')') {
        zarojel_ = false;
        if (!olvas1()) return false;
      }
      if (!zarojel_ && c_ == ')') break;
    }
    std::string_view tipus = eddig(tkezd);
    if (c_ == ',') {
      if (!olvas1()) return false;
      if (c_ != ')' && !olvas1()) return false;
    }
    oszlopok_.emplace_back(nev, tipus);
    return true;
  }

  // Rows, starting with the current character as the first of a value.
  template <class Fogado>
  void sorok(Fogado& f) {
    if constexpr (requires { f.sorok_egyben(p_); }) {
      const sorok_vege v = f.sorok_egyben(p_ - 1);
      if (v.tabla_vege) {
        c_ = '\n';
        p_ = v.hol + 1;
        return;
      }
      if (v.hol == e_) {  // every line was taken, the last one ended the file
        eof_ = true;
        return;
      }
      c_ = *v.hol;
      p_ = v.hol + 1;
    }
    bool sorban = false;  // the working row holds values
    while (c_ != '\n') {
      const char* kezd = p_ - 1;
      const char* s = ertek_vege_elsotol(kezd, e_);
      if (s == e_) {  // the file ends inside the value
        f.ertek(std::string_view(kezd, static_cast<std::size_t>(e_ - kezd)));
        f.sor_vege();
        p_ = e_;
        eof_ = true;
        return;
      }
      f.ertek(std::string_view(kezd, static_cast<std::size_t>(s - kezd)));
      c_ = *s;
      p_ = s + 1;
      sorban = c_ == ',';
      if (!sorban) f.sor_vege();
      if (!olvas1()) {
        if (sorban) {  // the file ends right after a ","
          f.ertek(std::string_view(e_, 0));
          f.sor_vege();
        }
        return;
      }
    }
  }

  const char* p_;
  const char* e_;
  char c_ = 0;
  bool eof_ = false;
  bool zarojel_ = false;
  std::vector<oszlop_nezet> oszlopok_;
};

}  // namespace reszlet

template <class Fogado>
void olvas(std::string_view bemenet, Fogado& f) {
  reszlet::olvaso o(bemenet);
  o.olvas(f);
}

}  // namespace kapcsolo
