#include "main.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <ios>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "join_gyors.h"
#include "kimenet.h"
#include "kimeneti_fajl.h"
#include "platform.h"
#include "szalak.h"
#include "tar.h"
#include "uzenetek.h"

namespace kapcsolo {

namespace {

// The listing before the join: the header copy and the tables into the file,
// then the names and the tables on the console. False when the file failed.
bool listaz(const tar& t, kimenet& fajl, kimenet& konzol) {
  if (!t.fajlba_ir(fajl)) return false;
  konzol.ir(uzenet::kNevekFelirat);
  for (std::string_view n : t.nevek()) {
    konzol.ir(n);
    konzol.ir('\n');
  }
  konzol.ir('\n');
  t.kiir(konzol);
  return true;
}

bool feldolgoz_gyors(puffer bajtok, std::ostream& fajl_folyam, std::ostream& konzol_folyam,
                     const gyors_beallitas& b) {
  const std::size_t blokk = kimenet::blokk_hozza(bajtok.size());
  kimenet fajl(fajl_folyam, blokk);
  kimenet konzol(konzol_folyam, blokk);
  gyors_beallitas beallitas = b;
  if (beallitas.blokk == 0) beallitas.blokk = blokk;
  const unsigned szalak = szalak_szama(b);
  const tar t(std::move(bajtok), beallitas.szeles, szalak, beallitas.olvaso_darab);
  // Writing the listing is mostly the system's copying of the input's text
  // once for each destination. With more than one thread it runs on a thread
  // of its own while the join plans and builds its indexes, which write
  // nothing until they are done and the listing has ended; otherwise, or
  // when no thread can be had, it runs when the join is about to write.
  const auto mikor = szalak > 1 ? std::launch::async : std::launch::deferred;
  std::future<bool> lista;
  try {
    lista = std::async(mikor, listaz, std::cref(t), std::ref(fajl), std::ref(konzol));
  } catch (const std::system_error&) {
    lista =
        std::async(std::launch::deferred, listaz, std::cref(t), std::ref(fajl), std::ref(konzol));
  }
  std::optional<bool> listazva;
  auto irhat = [&] {
    if (!listazva) listazva = lista.get();
    return *listazva;
  };
  osszekapcsolas_gyors(t, fajl, konzol, beallitas, irhat);
  if (!irhat()) return false;
  konzol.kiurit();
  return fajl.kiurit();
}

// Reads bytes [eleje, vege) of the file into `ide`, each thread a part of its
// own through a stream of its own: most of reading a large file is the
// system's copying into memory never touched before, which then runs on
// every core. False when a part could not be read whole (the file shrank).
bool darabokban_olvas(const std::string& nev, char* ide, std::size_t meret) {
  constexpr std::size_t kReszenkent = std::size_t{8} << 20;
  const unsigned szalak = szalak_hozza(magok_szama(), meret, kReszenkent);
  std::vector<char> jo(szalak, 0);
  egyutt(szalak, [&](unsigned i) {
    auto [eleje, vege] = resze(meret, i, szalak);
    std::ifstream be(nev, std::ios::in | std::ios::binary);
    be.seekg(static_cast<std::streamoff>(eleje));
    be.read(ide + eleje, static_cast<std::streamsize>(vege - eleje));
    jo[i] = be.gcount() == static_cast<std::streamsize>(vege - eleje);
  });
  return std::find(jo.begin(), jo.end(), 0) == jo.end();
}

// The whole content of a file, or false when it cannot be opened or read
// (a directory, say).
bool fajl_beolvasasa(const std::string& nev, puffer& bajtok) {
  std::ifstream be(nev, std::ios::in | std::ios::binary);
  if (!be.is_open()) return false;
  try {
    // The size is only a hint (the file may be a pipe or change meanwhile):
    // read that much at once, then whatever else there is in small pieces.
    std::error_code hiba;
    auto meret = std::filesystem::file_size(nev, hiba);
    if (!hiba && meret > 0) {
      // Room for the line ends that the store puts after the input.
      foglal_nagy_lapokkal(bajtok, static_cast<std::size_t>(meret) + tar::kPotlas);
      bajtok.resize(static_cast<std::size_t>(meret));
      if (darabokban_olvas(nev, bajtok.data(), bajtok.size())) {
        be.seekg(static_cast<std::streamoff>(meret));
      } else {
        be.read(bajtok.data(), static_cast<std::streamsize>(meret));
        bajtok.resize(static_cast<std::size_t>(be.gcount()));
      }
    }
    char darab[1 << 16];
    while (be) {
      be.read(darab, sizeof darab);
      bajtok.insert(bajtok.end(), darab, darab + be.gcount());
    }
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return !be.bad();
}

// True when both names lead to one file, through whatever path or link.
bool ugyanaz_a_fajl(const std::string& a, const std::string& b) {
  std::error_code hiba;
  return std::filesystem::equivalent(a, b, hiba) && !hiba;
}

int hibaval(std::ostream& konzol, const char* uzenet_,
            const std::function<void(std::ostream&)>& szunet) {
  konzol << uzenet_ << std::endl;
  szunet(konzol);
  return 1;
}

int futtat_vedetlen(const std::vector<std::string>& argumentumok, std::ostream& konzol,
                    const std::function<void(std::ostream&)>& szunet, const feldolgozo& f) {
  if (argumentumok.size() != 2) {
    konzol << uzenet::kHasznalat << std::flush;
    szunet(konzol);
    return 1;
  }
  const std::string& bemenet_nev = argumentumok[0];
  const std::string& kimenet_nev = argumentumok[1];
  puffer bajtok;
  if (!fajl_beolvasasa(bemenet_nev, bajtok)) return hibaval(konzol, uzenet::kNemNyithato, szunet);
  // The output takes the place of what is being read: never the input itself.
  if (ugyanaz_a_fajl(bemenet_nev, kimenet_nev))
    return hibaval(konzol, uzenet::kNemNyithato, szunet);
  kimeneti_fajl fajl;
  if (!fajl.nyit(kimenet_nev)) return hibaval(konzol, uzenet::kNemNyithato, szunet);
  if (!f(std::move(bajtok), fajl.folyam(), konzol) || !fajl.lezar()) {
    fajl.elvet();  // before the key press, so nothing unfinished waits with it
    return hibaval(konzol, uzenet::kNemIrhato, szunet);
  }
  konzol << '\n';
  szunet(konzol);
  return 0;
}

}  // namespace

bool feldolgoz(puffer bemenet, std::ostream& fajl, std::ostream& konzol,
               const gyors_beallitas& beallitas) {
  szoveges_olvasas(bemenet);
  return feldolgoz_gyors(std::move(bemenet), fajl, konzol, beallitas);
}

int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet) {
  return futtat(argumentumok, konzol, szunet,
                [](puffer bemenet, std::ostream& fajl, std::ostream& konzol_) {
                  return feldolgoz(std::move(bemenet), fajl, konzol_);
                });
}

int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet, const feldolgozo& f) {
  try {
    return futtat_vedetlen(argumentumok, konzol, szunet, f);
  } catch (const std::bad_alloc&) {
    return hibaval(konzol, uzenet::kNincsMemoria, szunet);
  } catch (const std::length_error&) {
    return hibaval(konzol, uzenet::kNincsMemoria, szunet);
  }
}

}  // namespace kapcsolo
