/*
 * Runs the job on a table model in memory and offers entry points that choose between this path
 * and the fast one by `ut`. On this path the line ends are normalised first, then `olvas` reports
 * to modell_fogado, which echoes header and tables to the file while it collects names and tables.
 * Only when reading is complete does osszekapcsolas work on the collected model.
 */
#include "referencia.h"

#include <iterator>
#include <utility>

#include "join.h"
#include "olvaso.h"
#include "platform.h"
#include "uzenetek.h"

namespace kapcsolo {

namespace {

// Receives the reader's reports and builds the table model from them, one
// working table and one working row reused throughout.
class modell_fogado {
 public:
  // Keeps references only, so the stream, the names and the tables must outlive the receiver.
  modell_fogado(std::ostream& ki, std::vector<std::string>& nevek, tablak& t)
      : ki_(ki), nevek_(nevek), t_(t) {}

  void nev(std::string_view n) { nevek_.emplace_back(n); }
  void fejlec(std::string_view masolat) {
    ki_.write(masolat.data(), static_cast<std::streamsize>(masolat.size()));
  }
  void tabla(std::string_view n, const std::vector<oszlop_nezet>& oszlopok) {
    munka_.nev = n;
    for (const auto& [onev, tipus] : oszlopok) munka_.berak(std::string(onev), std::string(tipus));
  }
  void ertek(std::string_view e) { sor_.adatbe(std::string(e)); }
  void sor_vege() {
    munka_.adatberak(sor_);
    sor_.torol();
  }
  // The order matters: munka_ is written out and handed to t_ before it is cleared for the next
  // table.
  void tabla_vege() {
    sor_.torol();  // values of an unfinished row line are dropped
    munka_.filebair(ki_);
    ki_ << '\n' << std::flush;
    t_.ujtabla(munka_);
    munka_.torol();
  }

 private:
  std::ostream& ki_;
  std::vector<std::string>& nevek_;
  tablak& t_;
  kapcsolo::tabla munka_;
  adat sor_;
};

void beolvas_bajtokbol(std::string_view bajtok, std::ostream& ki, std::vector<std::string>& nevek,
                       tablak& t) {
  modell_fogado f(ki, nevek, t);
  olvas(bajtok, f);
}

bool feldolgoz_referencia(std::string_view bajtok, std::ostream& fajl, std::ostream& konzol) {
  std::vector<std::string> nevek;
  tablak t;
  beolvas_bajtokbol(bajtok, fajl, nevek, t);
  // If the file stream has failed by now, it stops before any console text or joining.
  if (!fajl) return false;
  konzol << uzenet::kNevekFelirat;
  for (const std::string& n : nevek) konzol << n << '\n';
  konzol << '\n';
  t.kiir(konzol);
  osszekapcsolas(t, nevek, fajl, konzol);
  return static_cast<bool>(fajl);
}

}  // namespace

void beolvas(std::istream& be, std::ostream& ki, std::vector<std::string>& nevek, tablak& tablak_) {
  std::string bajtok(std::istreambuf_iterator<char>(be), {});
  szoveges_olvasas(bajtok);
  beolvas_bajtokbol(bajtok, ki, nevek, tablak_);
}

// The fast path gets the bytes as they came; the other needs szoveges_olvasas here, because
// beolvas_bajtokbol does not normalise them.
bool feldolgoz(puffer bemenet, std::ostream& fajl, std::ostream& konzol, ut u,
               const gyors_beallitas& beallitas) {
  if (u == ut::gyors) return feldolgoz(std::move(bemenet), fajl, konzol, beallitas);
  szoveges_olvasas(bemenet);
  return feldolgoz_referencia({bemenet.data(), bemenet.size()}, fajl, konzol);
}

// The view is copied because the overload above owns its buffer and may change it in place.
bool feldolgoz(std::string_view bemenet, std::ostream& fajl, std::ostream& konzol, ut u,
               const gyors_beallitas& beallitas) {
  return feldolgoz(puffer_masolat(bemenet), fajl, konzol, u, beallitas);
}

// Binds `u` into the callback handed to the other futtat; the buffer is moved through, so its
// bytes are not copied on the way.
int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet, ut u) {
  return futtat(argumentumok, konzol, szunet,
                [u](puffer bemenet, std::ostream& fajl, std::ostream& konzol_) {
                  return feldolgoz(std::move(bemenet), fajl, konzol_, u);
                });
}

}  // namespace kapcsolo
