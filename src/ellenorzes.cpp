#include "ellenorzes.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "olvaso.h"
#include "uzenetek.h"

namespace kapcsolo {

namespace {

namespace u = uzenet::ellenorzes;

// A piece of the input in quotes, line ends and other control bytes written
// as escapes so that a report stays one line.
std::string idezve(std::string_view s) {
  std::string ki = "\"";
  for (unsigned char c : s) {
    if (c == '\n') {
      ki += "\\n";
    } else if (c == '\t') {
      ki += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char kod[5];
      std::snprintf(kod, sizeof kod, "\\x%02x", static_cast<unsigned>(c));
      ki += kod;
    } else {
      ki += static_cast<char>(c);
    }
  }
  return ki + "\"";
}

// Until the sweep below, a report's place is its byte offset.
struct helyen {
  std::size_t hely;
  std::string szoveg;
};

struct tabla_hely {
  std::string_view nev;
  std::size_t oszlopok;
};

// Receives the reader's reports; everything it keeps points into the input.
class vizsgalo {
 public:
  explicit vizsgalo(const char* eleje) : eleje_(eleje) {}

  void nev(std::string_view n) { nevek_.push_back(n); }
  void fejlec(std::string_view) {}
  void tabla(std::string_view n, const std::vector<oszlop_nezet>& oszlopok) {
    tablak_.push_back({n, oszlopok.size()});
    // Every attribute after the first begins two characters after its ",":
    // the character between is skipped, whatever it is.
    for (std::size_t k = 1; k < oszlopok.size(); ++k) {
      const char* kihagyott = oszlopok[k].first.data() - 1;
      if (*kihagyott != ' ') jelez(kihagyott, u::kElvalaszto + idezve({kihagyott, 1}));
    }
  }
  void ertek(std::string_view e) {
    if (db_++ == 0) sor_eleje_ = e.data();
  }
  void sor_vege() {
    const tabla_hely& t = tablak_.back();
    if (db_ != t.oszlopok)
      jelez(sor_eleje_, u::kErtekszam1 + std::to_string(db_) + u::kErtekszam2 + idezve(t.nev) +
                            u::kErtekszam3 + std::to_string(t.oszlopok) + u::kErtekszam4);
    db_ = 0;
  }
  void tabla_vege() { db_ = 0; }

  // What only the whole file tells: names and tables without each other.
  std::vector<helyen> vege() {
    if (nevek_.size() < 2) jelentesek_.push_back({0, u::kKevesNev});
    std::unordered_set<std::string_view> tablanevek, nevek(nevek_.begin(), nevek_.end());
    for (const tabla_hely& t : tablak_) tablanevek.insert(t.nev);
    for (std::string_view n : nevek_)
      if (!tablanevek.contains(n)) jelez(n.data(), u::kNincsTabla + idezve(n));
    for (const tabla_hely& t : tablak_)
      if (!nevek.contains(t.nev)) jelez(t.nev.data(), u::kNemNevezett + idezve(t.nev));
    return std::move(jelentesek_);
  }

 private:
  void jelez(const char* hol, std::string szoveg) {
    jelentesek_.push_back({static_cast<std::size_t>(hol - eleje_), std::move(szoveg)});
  }

  const char* eleje_;
  std::vector<std::string_view> nevek_;
  std::vector<tabla_hely> tablak_;
  std::size_t db_ = 0;  // values of the row being read
  const char* sor_eleje_ = nullptr;
  std::vector<helyen> jelentesek_;
};

// Line and column of each offset, in one pass over the input.
std::vector<jelentes> sorra(std::string_view bajtok, std::vector<helyen> h) {
  std::stable_sort(h.begin(), h.end(),
                   [](const helyen& a, const helyen& b) { return a.hely < b.hely; });
  std::vector<jelentes> ki;
  ki.reserve(h.size());
  std::size_t sor = 1, sor_eleje = 0, i = 0;
  for (helyen& j : h) {
    for (; i < j.hely; ++i) {
      if (bajtok[i] == '\n') {
        ++sor;
        sor_eleje = i + 1;
      }
    }
    ki.push_back({sor, j.hely - sor_eleje + 1, std::move(j.szoveg)});
  }
  return ki;
}

}  // namespace

std::vector<jelentes> ellenoriz(std::string_view bajtok) {
  if (bajtok.empty()) return {{1, 1, u::kUres}};
  vizsgalo v(bajtok.data());
  olvas(bajtok, v);
  return sorra(bajtok, v.vege());
}

}  // namespace kapcsolo
