#include "kimeneti_fajl.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ios>
#include <system_error>

#include "platform.h"

namespace kapcsolo {

namespace {

namespace fs = std::filesystem;

// The path that writing to `p` reaches: through a symbolic link, or a chain of
// them, the path it leads to, whether that exists or not. A loop stops at a
// link, which then cannot be replaced.
fs::path link_celja(fs::path p) {
  std::error_code hiba;
  for (int i = 0; i < 40 && fs::is_symlink(fs::symlink_status(p, hiba)); ++i) {
    fs::path cel = fs::read_symlink(p, hiba);
    if (hiba) break;
    p = cel.is_absolute() ? cel : p.parent_path() / cel;
  }
  return p;
}

// A new file or an existing regular one that the output may be written to is
// replaced whole; anything else (a device, a FIFO, a directory, a file that
// may not be written, the console's own file) is opened directly, which writes
// or refuses it as ever.
bool csere_lehet(const std::string& cel) {
  std::error_code hiba;
  fs::file_status s = fs::status(cel, hiba);
  if (s.type() == fs::file_type::not_found) return true;
  return !hiba && s.type() == fs::file_type::regular && irhato(cel) && !konzol_fajlja(cel);
}

// A new file beside `cel` named after it, or an empty name when none can be
// made there.
std::string ideiglenest_keszit(const std::string& cel) {
  constexpr char kJelek[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  auto mag =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int proba = 0; proba < 100; ++proba) {
    std::string nev = cel + ".kapcsolo-";
    for (int i = 0; i < 6; ++i) {
      mag = mag * 6364136223846793005ULL + 1442695040888963407ULL;
      nev += kJelek[(mag >> 33) % (sizeof kJelek - 1)];
    }
    switch (uj_fajl(nev, cel)) {
      case letrehozas::kesz:
        return nev;
      case letrehozas::foglalt:
        continue;
      case letrehozas::hiba:
        return {};
    }
  }
  return {};
}

}  // namespace

kimeneti_fajl::~kimeneti_fajl() {
  elvet();
}

bool kimeneti_fajl::nyit(const std::string& nev, bool szabvanyos_kimenet_is) {
  cel_ = link_celja(nev).string();
  if (csere_lehet(cel_)) ideiglenes_ = ideiglenest_keszit(cel_);
  if (!ideiglenes_.empty()) {
    folyam_.open(ideiglenes_, std::ios::out | std::ios::trunc);
    if (folyam_.is_open()) {
      hatter_leall();
      leall_ = false;
      try {
        hatter_ = std::thread(hatterben, cel_, ideiglenes_, szabvanyos_kimenet_is, std::ref(m_),
                              std::ref(valtozott_), std::cref(leall_));
      } catch (const std::system_error&) {
        gyorsitotarbol_elenged(cel_);
      }
      return true;
    }
    ideiglenes_torol(ideiglenes_);
    ideiglenes_.clear();
  }
  folyam_.open(nev, std::ios::out | std::ios::trunc);
  return folyam_.is_open();
}

// The old file stays as it is until the rename; only its cached pages go,
// for the new file's to reuse. Freeing them takes the system a while for a
// large file (25 ms for 350 MB). The new file's bytes are then started on
// their way to the disk in pieces as the run writes them: where the file
// system writes out at the close whatever is not (ext4 does for a file
// truncated when opened, and at a rename over an old file), that took 50-60
// ms at the close of a 350 MB file with one core idle; started beside the run
// it costs each piece a millisecond or two. Pieces from 2 MiB, looked for
// every 2 ms, so that a run of a few tens of milliseconds starts its file on
// its way too: with pieces from 8 MiB every 10 ms, chain3 at 100,000 rows (9
// MB of output in some 20 ms) took 1.07 times as long.
//
// Standard output's file, where the listing goes, likewise: a shell that
// redirects to a file truncates it, and the file system writes it out at
// its close, at the run's very end, with the other core idle (fk2 at
// 500,000 rows: 9.6 ms of its 71 for 35 MB; 0.8 ms so started). With
// standard output redirected to a file it truncated, in rounds that
// alternate which build runs first: fk2 at 500,000 rows 0.966 and 1.00 of
// the time in two sets of 30; chain3 at 300,000 rows 0.978 and 0.990, at
// 100,000 0.970.
void kimeneti_fajl::hatterben(const std::string& regi, const std::string& uj,
                              bool szabvanyos_kimenet, std::mutex& m,
                              std::condition_variable& valtozott, const bool& leall) {
  constexpr auto kKoz = std::chrono::milliseconds(2);
  constexpr std::uint64_t kLegalabb = std::uint64_t{2} << 20;
  constexpr int kSzabvanyosKimenet = 1;  // standard output's descriptor
  gyorsitotarbol_elenged(regi);
  lemezre_indito indito(uj);
  lemezre_indito konzol(szabvanyos_kimenet ? kSzabvanyosKimenet : -1);
  if (!indito.van() && !konzol.van()) return;
  std::unique_lock zar(m);
  while (!valtozott.wait_for(zar, kKoz, [&] { return leall; })) {
    zar.unlock();
    indito.indit(kLegalabb);
    konzol.indit(kLegalabb);
    zar.lock();
  }
}

void kimeneti_fajl::hatter_leall() {
  if (!hatter_.joinable()) return;
  {
    std::lock_guard zar(m_);
    leall_ = true;
  }
  valtozott_.notify_all();
  hatter_.join();
}

bool kimeneti_fajl::lezar() {
  hatter_leall();
  folyam_.close();
  bool rendben = !folyam_.fail();
  if (ideiglenes_.empty()) return rendben;
  if (rendben) rendben = helyere_tesz(ideiglenes_, cel_);
  if (rendben)
    ideiglenes_.clear();
  else
    elvet();
  return rendben;
}

void kimeneti_fajl::elvet() {
  hatter_leall();
  if (folyam_.is_open()) folyam_.close();
  if (ideiglenes_.empty()) return;
  ideiglenes_torol(ideiglenes_);
  ideiglenes_.clear();
}

}  // namespace kapcsolo
