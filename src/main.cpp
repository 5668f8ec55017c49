#include "main.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <ios>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "ellenorzes.h"
#include "haladas.h"
#include "join_gyors.h"
#include "kimenet.h"
#include "kimeneti_fajl.h"
#include "parancssor.h"
#include "platform.h"
#include "szalak.h"
#include "tar.h"
#include "uzenetek.h"

namespace kapcsolo {

namespace {

// The header copy and the tables into the file. False when the file failed.
bool masolatot_ir(const tar& t, kimenet& fajl, haladas* h) {
  if (!t.fajlba_ir(fajl)) return false;
  if (h != nullptr) {
    fajl.atad();  // so that the progress line counts the result's rows alone
    h->masolat_kesz();
  }
  return true;
}

// The names and the tables on the console.
void nevsort_ir(const tar& t, kimenet& konzol) {
  konzol.ir(uzenet::kNevekFelirat);
  for (std::size_t i = 0; i < t.nev_db(); ++i) {
    konzol.ir(t.nev(i));
    konzol.ir('\n');
  }
  konzol.ir('\n');
  t.kiir(konzol);
}

// The listing before the join: the header copy and the tables into the file,
// then the names and the tables on the console. False when the file failed.
bool listaz(const tar& t, kimenet& fajl, kimenet& konzol, haladas* h) {
  if (!masolatot_ir(t, fajl, h)) return false;
  nevsort_ir(t, konzol);
  return true;
}

// The store of a run, with the settings that suit its input.
struct elokeszulet {
  std::size_t blokk;
  gyors_beallitas beallitas;
  unsigned szalak;
  elokeszulet(std::size_t meret, const gyors_beallitas& b)
      : blokk(kimenet::blokk_hozza(meret)), beallitas(b), szalak(szalak_szama(b)) {
    if (beallitas.blokk == 0) beallitas.blokk = blokk;
  }
  // On the heap, so that its memory can be given back elsewhere.
  std::unique_ptr<const tar> tarol(puffer bajtok) const {
    return std::make_unique<const tar>(std::move(bajtok), beallitas.szeles, szalak,
                                       beallitas.olvaso_darab);
  }
};

// Stores from this size up are given back on a thread of their own at the
// run's end, where `elenged` is given, while the output file is closed and
// renamed: that mostly waits for the file system, with the other core idle.
// A store of 2 MiB takes about as long to free as a thread to start. From
// 2 MiB rather than 32 (rounds that alternate which build runs first): fk2
// at 500,000 rows 0.966 of the time, chain3 at 300,000 rows 0.962, at
// 100,000 0.975.
constexpr std::size_t kHatterbenElenged = std::size_t{2} << 20;

bool feldolgoz_gyors(puffer bajtok, std::ostream& fajl_folyam, std::ostream& konzol_folyam,
                     const gyors_beallitas& b, haladas* h, hatter_elengedes* elenged) {
  const elokeszulet e(bajtok.size(), b);
  kimenet fajl(fajl_folyam, e.blokk);
  kimenet konzol(konzol_folyam, e.blokk);
  const gyors_beallitas& beallitas = e.beallitas;
  const unsigned szalak = e.szalak;
  std::unique_ptr<const tar> tarolo = e.tarol(std::move(bajtok));
  const tar& t = *tarolo;
  // Writing the listing is mostly the system's copying of the input's text
  // once for each destination. With more than one thread it runs on a thread
  // of its own while the join plans, builds its indexes and (for a large
  // input) starts its walk, none of which writes anything before the listing
  // has ended; otherwise, or when no thread can be had, it runs when the join
  // is about to write.
  bool kulon = szalak > 1;  // the listing runs on a thread of its own
  std::future<bool> lista;
  try {
    lista = std::async(kulon ? std::launch::async : std::launch::deferred, listaz, std::cref(t),
                       std::ref(fajl), std::ref(konzol), h);
  } catch (const std::system_error&) {
    kulon = false;
    lista = std::async(std::launch::deferred, listaz, std::cref(t), std::ref(fajl),
                       std::ref(konzol), h);
  }
  std::optional<bool> listazva;
  auto irhat = [&] {
    if (!listazva) listazva = lista.get();
    return *listazva;
  };
  // The walk may find its rows while a listing on its own thread is still
  // being written. (One run when the join is about to write never ends
  // before: the walk would hold its text for nothing.)
  std::function<bool()> irhat_mar;
  if (kulon) {
    irhat_mar = [&] {
      return listazva || lista.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
  }
  osszekapcsolas_gyors(t, fajl, konzol, beallitas, irhat, irhat_mar);
  bool rendben = irhat();
  if (rendben) {
    konzol.kiurit();
    rendben = fajl.kiurit();
  }
  if (elenged != nullptr && t.meret() >= kHatterbenElenged) elenged->ad(std::move(tarolo));
  return rendben;
}

// The run on the input's raw bytes: the text-mode rules applied first.
bool feldolgoz_szovegkent(puffer bajtok, std::ostream& fajl, std::ostream& konzol,
                          const gyors_beallitas& b, haladas* h, hatter_elengedes* elenged) {
  szoveges_olvasas(bajtok);
  return feldolgoz_gyors(std::move(bajtok), fajl, konzol, b, h, elenged);
}

// The same run where the output file and the console reach one file: each
// destination's text is written whole and in the order of the run (the copy,
// the listing, the join's console text, the result block), never in blocks
// taken in turn. As the join writes both destinations as it goes, it runs
// twice here, once for each.
bool feldolgoz_sorban(puffer bajtok, std::ostream& fajl_folyam, std::ostream& konzol_folyam,
                      haladas* h) {
  szoveges_olvasas(bajtok);
  const elokeszulet e(bajtok.size(), {});
  std::ostream semmi(nullptr);
  kimenet fajl(fajl_folyam, e.blokk), konzol(konzol_folyam, e.blokk), sehova(semmi, e.blokk);
  const std::unique_ptr<const tar> tarolo = e.tarol(std::move(bajtok));
  const tar& t = *tarolo;
  if (!masolatot_ir(t, fajl, h) || !fajl.kiurit()) return false;
  nevsort_ir(t, konzol);
  osszekapcsolas_gyors(t, sehova, konzol, e.beallitas);
  konzol.kiurit();
  osszekapcsolas_gyors(t, fajl, sehova, e.beallitas);
  return fajl.kiurit();
}

// What reading the input has found out about large pages of fresh memory.
enum class nagy_lapok_ara { meretlen, olcso, draga };

// Whether touching the byte at `hely`, in a large page of fresh memory,
// took longer than that page's worth of small pages would: a large page of
// fresh memory takes 30 to 130 us where the system has one at hand, 3 to 10
// ms where a virtual machine's host takes freed memory back and has to
// back it again (once a pool of recently freed ones is used up); its 512
// small pages about 0.6 to 0.9 ms there. The byte is written over later.
bool draga_lap(char* hely) {
  constexpr auto kDraga = std::chrono::microseconds(1000);
  const auto kezdet = std::chrono::steady_clock::now();
  *static_cast<volatile char*>(hely) = 0;
  return std::chrono::steady_clock::now() - kezdet > kDraga;
}

// Reads bytes [0, meret) of the file `nev` into `ide`, telling `h` as it
// goes, on several threads, each through a stream of its own and each
// taking the next large page's worth in turn: most of reading a large file
// is the system's copying into memory never touched before, which then runs
// on every core. False when a piece could not be read whole (the file
// shrank).
//
// Where `meri` (large pages are asked for behind `ide`), the first piece's
// page is touched and the touch timed before the piece is read, while the
// other threads read on into small pages. Where it was dear, the run goes
// on in small pages: the rest of the input, the rows' offsets, the indexes.
// Where it was cheap, a later piece is given a large page too, and its
// touch timed, since the pool of recently freed ones may run out; but only
// one piece at a time is so timed, and a piece that comes up meanwhile is
// read into small pages. So a dear page found holds up one thread, not
// every thread. Only the fault is timed, not the reading, which may wait
// for a disk.
//
// A piece read into small pages has them backed in one call rather than
// one fault each. Pieces taken in turn, the first timed while the others
// are read and small pages backed in one call, right after a pause in
// which large pages turned dear: fk2 at 1M rows 0.937 of the time, at
// 500,000 0.962, 5M 0.987, chain3 0.987; back to back, where they stay
// cheap, chain3 0.985. Then one later piece at a time timed, and a second
// thread from 8 MiB of input (was 16): chain3 0.964 after a pause, 0.999
// back to back; fk2 at 1M rows 0.986, at 500,000 1.005. (The one call
// alone, for a small input read whole into small pages: fk2 at 200,000
// rows 0.962, chain3 at 100,000 0.986.) The other reading threads run off
// this thread's core (masik_magra), where they had waited behind its timed
// page: chain3 0.950 of the time right after sqlite3, 0.936 after a pause,
// 1.019 back to back; fk2 0.980 and 0.966 (20-30 rounds alternating the
// builds).
bool darabokban_olvas(const std::string& nev, char* ide, std::size_t meret, bool meri, haladas* h) {
  constexpr std::size_t kDarab = std::size_t{2} << 20, kReszenkent = std::size_t{4} << 20;
  const unsigned szalak = szalak_hozza(magok_szama(), meret, kReszenkent);
  const std::size_t darabok = (meret + kDarab - 1) / kDarab;
  std::atomic<nagy_lapok_ara> ar = meri ? nagy_lapok_ara::meretlen : nagy_lapok_ara::draga;
  std::atomic<bool> mer = false;  // a later piece's large page is being timed
  if (meri && darabok > 1) nagy_lapok_nelkul(ide + kDarab, meret - kDarab);
  // Whether piece d, n bytes at `hol`, is read into a large page found cheap.
  auto nagy_lapon = [&](std::size_t d, char* hol, std::size_t n) {
    if (d == 0) {
      if (!meri) return false;
    } else if (ar.load() != nagy_lapok_ara::olcso || mer.exchange(true)) {
      return false;
    } else {
      nagy_lapok(hol, n);
    }
    const bool olcso = !draga_lap(hol);
    if (!olcso) {
      ar = nagy_lapok_ara::draga;
      kis_lapokra_valt();
    } else if (d == 0) {
      ar = nagy_lapok_ara::olcso;
    }
    if (d != 0) mer = false;
    return olcso;
  };
  std::atomic<std::size_t> kovetkezo = 0;
  std::vector<char> jo(szalak, 1);
  auto olvas = [&](unsigned i) {
    std::ifstream be(nev, std::ios::in | std::ios::binary);
    for (std::size_t d; (d = kovetkezo.fetch_add(1)) < darabok;) {
      const std::size_t eleje = d * kDarab, n = std::min(kDarab, meret - eleje);
      if (!nagy_lapon(d, ide + eleje, n)) elore_lefoglal(ide + eleje, n);
      be.seekg(static_cast<std::streamoff>(eleje));
      be.read(ide + eleje, static_cast<std::streamsize>(n));
      if (be.gcount() != static_cast<std::streamsize>(n)) {
        jo[i] = 0;
        return;
      }
      if (h != nullptr) h->olvasott(n);
    }
  };
  // The threads started here leave this one's core to it: a new thread
  // waits on its starter's core, and whichever thread times the first large
  // page may be held by it for milliseconds.
  egyutt(szalak, olvas, hivo_szal::dolgozik, [](std::thread& t) { masik_magra(t); });
  return std::find(jo.begin(), jo.end(), 0) == jo.end();
}

// Inputs smaller than this are run in small pages (fajl_beolvasasa). Right
// after a small program, where large pages are dear, that took 0.87-0.92 of
// the time with large pages asked for at 3.5-7 MiB (0.96-0.99 at 18-20
// MiB); after one that gave back much memory, which large pages then come
// cheap from, 1.00; back to back 1.03-1.05 (1.06-1.09 at 18-20 MiB).
constexpr std::uintmax_t kKisBemenet = std::uintmax_t{8} << 20;

// The whole content of a file, or false when it cannot be opened or read
// (a directory, say). `h`, when given, hears the size and the bytes read.
bool fajl_beolvasasa(const std::string& nev, puffer& bajtok, haladas* h = nullptr) {
  std::ifstream be(nev, std::ios::in | std::ios::binary);
  if (!be.is_open()) return false;
  try {
    // The size is only a hint (the file may be a pipe or change meanwhile):
    // read that much at once, then whatever else there is in small pieces.
    std::error_code hiba;
    auto meret = std::filesystem::file_size(nev, hiba);
    if (!hiba && meret > 0) {
      if (h != nullptr) h->meret(meret);
      // A small input's run takes small pages from the start: timing a
      // large page's fault (darabokban_olvas) costs a few milliseconds
      // where large pages are dear, a tenth of such a run, more than the
      // walk gains from large ones where they are cheap.
      const bool kicsi = meret < kKisBemenet;
      if (kicsi) kis_lapokra_valt();
      // Room for the line ends that the store puts after the input.
      bajtok.reserve(static_cast<std::size_t>(meret) + tar::kPotlas);
      bajtok.resize(static_cast<std::size_t>(meret));
      if (darabokban_olvas(nev, bajtok.data(), bajtok.size(), !kicsi, h)) {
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
      if (h != nullptr) h->olvasott(static_cast<std::uint64_t>(be.gcount()));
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

// Everything a run writes once both files are open, with the output file's
// line ends counted for the progress line when there is one. `f`: the work
// the caller chose, or the program's own (nullptr). `sorban`: the two
// destinations reach one file, each written whole in the run's order.
// `elenged`: where the program's own work gives back its store.
bool feldolgoz_figyelve(puffer bajtok, std::ostream& fajl, std::ostream& konzol,
                        const feldolgozo* f, haladas* h, bool sorban,
                        hatter_elengedes* elenged = nullptr) {
  std::optional<haladas::szamlalo> szamlalo;
  std::optional<std::ostream> szamlalt;
  std::ostream* ide = &fajl;
  if (h != nullptr) {
    szamlalo.emplace(fajl.rdbuf(), *h);
    ide = &szamlalt.emplace(&*szamlalo);
  }
  if (f != nullptr) return (*f)(std::move(bajtok), *ide, konzol);
  if (!sorban) return feldolgoz_szovegkent(std::move(bajtok), *ide, konzol, {}, h, elenged);
  return feldolgoz_sorban(std::move(bajtok), *ide, konzol, h);
}

// How a run ended: the message it still owes, if any.
enum class kimenetel { kesz, nem_nyithato, nem_irhato };

// Reads the input, opens the output and runs; `lista` takes the console
// listing (the console, or nothing when quiet).
kimenetel fut(const parancs& p, const kornyezet& k, std::ostream& lista, haladas* h,
              const feldolgozo* f) {
  puffer bajtok;
  if (!fajl_beolvasasa(p.bemenet, bajtok, h)) return kimenetel::nem_nyithato;
  if (h != nullptr) h->beolvasva();
  // The output takes the place of what is being read: never the input itself.
  if (ugyanaz_a_fajl(p.bemenet, p.kimenet)) return kimenetel::nem_nyithato;
  if (k.konzol_kimenete(p.kimenet)) {
    // Standard output's own file: written through its stream, never opened
    // again, so that its offset and append mode hold and nothing is truncated.
    const bool sorban = &lista == &k.konzol;
    return feldolgoz_figyelve(std::move(bajtok), k.konzol, lista, f, h, sorban)
               ? kimenetel::kesz
               : kimenetel::nem_irhato;
  }
  kimeneti_fajl fajl;
  if (!fajl.nyit(p.kimenet, k.konzol_a_szabvanyos_kimenet && &lista == &k.konzol))
    return kimenetel::nem_nyithato;
  // The store is given back while the output file is closed and renamed.
  hatter_elengedes elenged;
  if (!feldolgoz_figyelve(std::move(bajtok), fajl.folyam(), lista, f, h, false, &elenged) ||
      !fajl.lezar()) {
    fajl.elvet();  // before the key press, so nothing unfinished waits with it
    return kimenetel::nem_irhato;
  }
  return kimenetel::kesz;
}

int futas(const parancs& p, const kornyezet& k, const feldolgozo* f) {
  std::ostream semmi(nullptr);
  std::ostream& lista = p.csendes ? semmi : k.konzol;
  kimenetel v;
  {
    std::optional<haladas> h;
    if (f == nullptr && k.hiba_terminalon && (p.csendes || !k.konzol_a_hiba_terminalon))
      h.emplace(k.hibak);
    v = fut(p, k, lista, h ? &*h : nullptr, f);
  }  // the progress line is gone before anything else is written
  switch (v) {
    case kimenetel::nem_nyithato:
      return hibaval(k.konzol, uzenet::kNemNyithato, k.szunet);
    case kimenetel::nem_irhato:
      return hibaval(k.konzol, uzenet::kNemIrhato, k.szunet);
    case kimenetel::kesz:
      break;
  }
  lista << '\n';
  k.szunet(k.konzol);
  return 0;
}

// The check of an input file: its reports on the error stream, one line each.
int ellenorzes(const std::string& nev, const kornyezet& k) {
  puffer bajtok;
  if (!fajl_beolvasasa(nev, bajtok)) {
    k.konzol << uzenet::kNemNyithato << std::endl;
    return 1;
  }
  szoveges_olvasas(bajtok);
  const std::vector<jelentes> jelentesek = ellenoriz({bajtok.data(), bajtok.size()});
  for (const jelentes& j : jelentesek) {
    k.hibak << nev + ':' + std::to_string(j.sor) + ':' + std::to_string(j.oszlop) + ": " +
                   j.szoveg + '\n';
  }
  k.hibak.flush();
  return jelentesek.empty() ? 0 : 1;
}

int futtat_vedetlen(const std::vector<std::string>& argumentumok, const kornyezet& k,
                    const feldolgozo* f) {
  const parancs p = ertelmez(argumentumok);
  switch (p.mit) {
    case parancs::fajta::sugo:
      k.konzol << uzenet::kSugo << std::flush;
      return 0;
    case parancs::fajta::verzio:
      k.konzol << uzenet::kVerzio << std::flush;
      return 0;
    case parancs::fajta::ellenorzes:
      return ellenorzes(p.bemenet, k);
    case parancs::fajta::futas:
      return futas(p, k, f);
    case parancs::fajta::hasznalat:
      break;
  }
  k.konzol << uzenet::kHasznalat << std::flush;
  k.szunet(k.konzol);
  return 1;
}

// The run with too little memory reported as such.
int futtat_vedve(const std::vector<std::string>& argumentumok, const kornyezet& k,
                 const feldolgozo* f) {
  try {
    return futtat_vedetlen(argumentumok, k, f);
  } catch (const std::bad_alloc&) {
    return hibaval(k.konzol, uzenet::kNincsMemoria, k.szunet);
  } catch (const std::length_error&) {
    return hibaval(k.konzol, uzenet::kNincsMemoria, k.szunet);
  }
}

}  // namespace

bool feldolgoz(puffer bemenet, std::ostream& fajl, std::ostream& konzol,
               const gyors_beallitas& beallitas, haladas* h) {
  return feldolgoz_szovegkent(std::move(bemenet), fajl, konzol, beallitas, h, nullptr);
}

int futtat(const std::vector<std::string>& argumentumok, const kornyezet& k) {
  return futtat_vedve(argumentumok, k, nullptr);
}

int futtat(const std::vector<std::string>& argumentumok, const kornyezet& k, const feldolgozo& f) {
  return futtat_vedve(argumentumok, k, &f);
}

int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet) {
  std::ostream semmi(nullptr);
  return futtat(argumentumok, kornyezet{konzol, semmi, szunet});
}

int futtat(const std::vector<std::string>& argumentumok, std::ostream& konzol,
           const std::function<void(std::ostream&)>& szunet, const feldolgozo& f) {
  std::ostream semmi(nullptr);
  return futtat(argumentumok, kornyezet{konzol, semmi, szunet}, f);
}

}  // namespace kapcsolo
