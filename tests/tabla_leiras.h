// Test helpers: a table written out as plain values, to build model tables
// from and to compare them with, and the two text forms a test expects.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tabla.h"

namespace kapcsolo::teszt {

using sor_t = std::vector<std::string>;
using oszlop_t = std::pair<std::string, std::string>;

struct tabla_l {
  std::string nev;
  std::vector<oszlop_t> oszlopok;
  std::vector<sor_t> sorok;
  bool operator==(const tabla_l&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const tabla_l& t) {
  os << "[" << testing::PrintToString(t.nev) << " " << testing::PrintToString(t.oszlopok) << " "
     << testing::PrintToString(t.sorok) << "]";
  return os;
}

inline tabla keszit(const tabla_l& l) {
  tabla t;
  t.nev = l.nev;
  for (const auto& [n, tip] : l.oszlopok) t.berak(n, tip);
  for (const sor_t& s : l.sorok) {
    adat a;
    for (const std::string& e : s) a.adatbe(e);
    t.adatberak(a);
  }
  return t;
}

inline tabla_l leiras(const tabla& t) {
  tabla_l l{t.nev, {}, {}};
  for (const sema& s : t.oszlopok) l.oszlopok.emplace_back(s.nev, s.tipus);
  for (const adat& a : t.sorok) {
    sor_t e;
    a.adatvect(e);
    l.sorok.push_back(e);
  }
  return l;
}

inline std::vector<tabla_l> leiras(const tablak& g) {
  std::vector<tabla_l> l;
  for (const tabla& t : g.lista) l.push_back(leiras(t));
  return l;
}

inline std::string osszefuz(const std::vector<std::string>& darabok, const std::string& kozte) {
  std::string s;
  for (std::size_t i = 0; i < darabok.size(); ++i) s.append(i ? kozte : "").append(darabok[i]);
  return s;
}

// A table in the output file's form (also the input's form); with `konzol`
// in the console's form.
inline std::string szovegkent(const tabla_l& t, bool konzol = false) {
  std::vector<std::string> o;
  for (const auto& [n, tip] : t.oszlopok) o.push_back(n + " " + tip);
  std::string s = t.nev + "(" + osszefuz(o, konzol ? "," : ", ") + ")\n";
  for (const sor_t& r : t.sorok) s += osszefuz(r, ",") + "\n";
  return s;
}

// The text with every "\n" turned into CR LF.
inline std::string crlf(const std::string& s) {
  std::string ki;
  for (char c : s) {
    if (c == '\n') ki += '\r';
    ki += c;
  }
  return ki;
}

}  // namespace kapcsolo::teszt
