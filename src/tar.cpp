#include "tar.h"

#include <limits>
#include <new>

#include "formatum.h"
#include "olvaso.h"

namespace kapcsolo {

// Receives the reader's reports and appends them to the store's arrays; writes
// the header copy and each completed table's block into the output file.
class tar_fogado {
 public:
  tar_fogado(tar& t, kimenet& fajl) : t_(t), fajl_(fajl) {}

  void nev(std::string_view n) { t_.nevek_.push_back(n); }
  void fejlec(std::string_view masolat) { fajl_.ir(masolat); }
  void tabla(std::string_view n, const std::vector<oszlop_nezet>& oszlopok) {
    tar_tabla uj;
    uj.nev = n;
    uj.oszlopok.reserve(oszlopok.size());
    for (const auto& [onev, tipus] : oszlopok) uj.oszlopok.push_back({onev, tipus});
    uj.elso_sor = uj.veg_sor = static_cast<std::uint32_t>(t_.sorok_.size());
    t_.tablak_.push_back(std::move(uj));
  }
  void ertek(std::string_view e) {
    t_.ertek_kezd_.push_back(poz(e.data()));
    utolso_vege_ = poz(e.data() + e.size());
  }
  void sor_vege() {
    t_.sorok_.push_back({sor_elso_, utolso_vege_});
    sor_elso_ = static_cast<std::uint32_t>(t_.ertek_kezd_.size());
    ++t_.tablak_.back().veg_sor;
  }
  void tabla_vege() {
    // Values of an unfinished row line are dropped with it.
    t_.ertek_kezd_.resize(sor_elso_);
    t_.tabla_ir(t_.tablak_.back(), fajl_, true);
    fajl_.ir('\n');
    fajl_.kiurit();
  }

 private:
  std::uint32_t poz(const char* p) const {
    return static_cast<std::uint32_t>(p - t_.bajtok_.data());
  }

  tar& t_;
  kimenet& fajl_;
  std::uint32_t sor_elso_ = 0;
  std::uint32_t utolso_vege_ = 0;
};

tar::tar(std::string bajtok, kimenet& fajl) : bajtok_(std::move(bajtok)) {
  if (bajtok_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  tar_fogado f(*this, fajl);
  olvas(bajtok_, f);
  sorok_.push_back({static_cast<std::uint32_t>(ertek_kezd_.size()), 0});
}

void tar::tabla_ir(const tar_tabla& t, kimenet& ki, bool fajl_forma) const {
  fejlec_ir(ki, t.nev, t.oszlopok, fajl_forma ? forma::fajl : forma::konzol);
  for (std::uint32_t r = t.elso_sor; r < t.veg_sor; ++r) {
    ki.ir(sor_szoveg(r));
    ki.ir('\n');
  }
}

void tar::kiir(kimenet& konzol) const {
  for (const tar_tabla& t : tablak_) {
    tabla_ir(t, konzol, false);
    konzol.ir('\n');
  }
}

}  // namespace kapcsolo
