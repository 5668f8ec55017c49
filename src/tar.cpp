#include "tar.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "formatum.h"
#include "olvaso.h"
#include "platform.h"

namespace kapcsolo {

// Receives the reader's reports and appends them to the store.
class tar_fogado {
 public:
  explicit tar_fogado(tar& t) : t_(t) {}

  void nev(std::string_view n) { t_.nevek_.push_back(n); }
  void fejlec(std::string_view masolat) { t_.fejlec_ = masolat; }
  void tabla(std::string_view n, const std::vector<oszlop_nezet>& oszlopok) {
    tar_tabla uj;
    uj.nev = n;
    uj.oszlopok.reserve(oszlopok.size());
    for (const auto& [onev, tipus] : oszlopok) uj.oszlopok.push_back({onev, tipus});
    uj.elso_sor = uj.veg_sor = t_.sorok_szama();
    t_.tablak_.push_back(std::move(uj));
  }
  void ertek(std::string_view e) {
    if (db_ == 0) sor_kezd_ = e.data();
    ++db_;
  }
  void sor_vege() {
    tar_tabla& t = t_.tablak_.back();
    auto poz = static_cast<std::uint64_t>(sor_kezd_ - t_.bajtok_.data());
    if (t_.szeles_) {
      t_.kezd64_.push_back(poz);
    } else {
      t_.kezd32_.push_back(static_cast<std::uint32_t>(poz));
    }
    ++t.veg_sor;
    if (db_ != t.oszlopok.size()) t.szabalyos = false;
    db_ = 0;
  }
  void tabla_vege() {
    db_ = 0;  // values of an unfinished row line are dropped
  }

 private:
  tar& t_;
  std::size_t db_ = 0;  // values of the row in progress
  const char* sor_kezd_ = nullptr;
};

namespace {

// The line ends in `s`, eight bytes at a time: a byte of x is zero exactly
// where `s` holds a line end, and the masks flag exactly the zero bytes.
std::size_t sorvegek(std::string_view s) {
  constexpr std::uint64_t kAlso7 = 0x7F7F7F7F7F7F7F7Full, kFelso = 0x8080808080808080ull;
  std::size_t db = 0, i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    std::uint64_t x = w ^ 0x0A0A0A0A0A0A0A0Aull;
    std::uint64_t nulla = ~(((x & kAlso7) + kAlso7) | x) & kFelso;
    db += ((nulla >> 7) * 0x0101010101010101ull) >> 56;
  }
  for (; i < s.size(); ++i) db += s[i] == '\n';
  return db;
}

}  // namespace

tar::tar(puffer bajtok, bool szeles)
    : bajtok_(std::move(bajtok)),
      // The line end put after the input lies at offset size(): it must fit.
      szeles_(szeles || bajtok_.size() >= std::numeric_limits<std::uint32_t>::max()) {
  // Every row ends at a line end or at the end of the input.
  const std::size_t sorok = sorvegek({bajtok_.data(), bajtok_.size()}) + 1;
  if (szeles_) {
    foglal_nagy_lapokkal(kezd64_, sorok);
  } else {
    foglal_nagy_lapokkal(kezd32_, sorok);
  }
  // At most one name more than the header has commas before its ")".
  const auto fejlec_vege = std::find(bajtok_.begin(), bajtok_.end(), ')');
  nevek_.reserve(static_cast<std::size_t>(std::count(bajtok_.begin(), fejlec_vege, ',')) + 1);
  const std::size_t meret = bajtok_.size();
  bajtok_.insert(bajtok_.end(), kPotlas, '\n');  // before reading: the reader's views must not move
  tar_fogado f(*this);
  olvas(std::string_view(bajtok_.data(), meret), f);
}

void tar::tabla_ir(const tar_tabla& t, kimenet& ki, bool fajl_forma) const {
  fejlec_ir(ki, t.nev, t.oszlopok, fajl_forma ? forma::fajl : forma::konzol);
  if (t.sor_db() == 0) return;
  // A table's rows follow one another in the input, each ended by one line
  // end: from its first row to the end of its last they are one piece of text.
  const char* kezd = sor(hely(t.elso_sor));
  std::string_view utolso = szoveg(sor(hely(t.veg_sor - 1)));
  ki.ir(std::string_view(kezd, static_cast<std::size_t>(utolso.data() + utolso.size() - kezd)));
  ki.ir('\n');
}

bool tar::fajlba_ir(kimenet& fajl) const {
  fajl.ir(fejlec_);
  for (const tar_tabla& t : tablak_) {
    tabla_ir(t, fajl, true);
    fajl.ir('\n');
    if (!fajl.kiurit()) return false;
  }
  return fajl.kiurit();
}

void tar::kiir(kimenet& konzol) const {
  for (const tar_tabla& t : tablak_) {
    tabla_ir(t, konzol, false);
    konzol.ir('\n');
  }
}

}  // namespace kapcsolo
