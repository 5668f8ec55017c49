#include "platform.h"

#include "puffer.h"
#include "uzenetek.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#ifdef __linux__
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#endif
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#endif

namespace kapcsolo {

#ifdef _WIN32

namespace {
bool konzol_kezelo(DWORD melyik) {
  DWORD mod = 0;
  return GetConsoleMode(GetStdHandle(melyik), &mod) != 0;
}
}  // namespace

void billentyure_var(std::ostream& konzol) {
  konzol.flush();
  if (!konzol_kezelo(STD_INPUT_HANDLE) || !konzol_kezelo(STD_OUTPUT_HANDLE)) return;
  // The command's result is not looked at: the pause is a courtesy only.
  [[maybe_unused]] int eredmeny = std::system("PAUSE");
}

bool hiba_terminalon() {
  return konzol_kezelo(STD_ERROR_HANDLE);
}

bool konzol_a_hiba_terminalon() {
  return konzol_kezelo(STD_OUTPUT_HANDLE) && konzol_kezelo(STD_ERROR_HANDLE);
}

bool konzol_kimenete(const std::string&) {
  return false;
}

void nagy_lapok(void*, std::size_t) {}

void nagy_lapok_nelkul(void*, std::size_t) {}

void elore_lefoglal(void*, std::size_t) {}

void kis_lapokra_valt() {}

void gyorsitotarbol_elenged(const std::string&) {}

void memoria_vissza() {}

void folyamat_elokeszit() {}

lemezre_indito::lemezre_indito(const std::string&) {}
lemezre_indito::lemezre_indito(int) {}
lemezre_indito::~lemezre_indito() = default;
void lemezre_indito::indit(std::uint64_t) {}

namespace {
// File names reach the system as the C runtime's own narrow calls (fopen)
// pass them: in the ANSI code page.
std::wstring szeles(const std::string& nev) {
  int n = MultiByteToWideChar(CP_ACP, 0, nev.data(), static_cast<int>(nev.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, nev.data(), static_cast<int>(nev.size()), w.data(), n);
  return w;
}
}  // namespace

letrehozas uj_fajl(const std::string& nev, const std::string&) {
  // Created as any new file there: the directory's inherited permissions.
  HANDLE h = CreateFileW(szeles(nev).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS ? letrehozas::foglalt : letrehozas::hiba;
  CloseHandle(h);
  return letrehozas::kesz;
}

bool helyere_tesz(const std::string& ideiglenes, const std::string& cel) {
  return MoveFileExW(szeles(ideiglenes).c_str(), szeles(cel).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void ideiglenes_torol(const std::string& ideiglenes) {
  DeleteFileW(szeles(ideiglenes).c_str());
}

bool konzol_fajlja(const std::string&) {
  return false;  // the console has no file name there
}

bool irhato(const std::string& nev) {
  HANDLE h = CreateFileW(szeles(nev).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::size_t fizikai_memoria() {
  MEMORYSTATUSEX allapot{};
  allapot.dwLength = sizeof(allapot);
  if (!GlobalMemoryStatusEx(&allapot)) return 0;
  return static_cast<std::size_t>(allapot.ullTotalPhys);
}

#else

namespace {

// What the handler of SIGINT, SIGTERM and SIGHUP has to undo before the
// program ends: the program's only global mutable state. It is written only
// while those signals are blocked, so the handler never sees half of it.
struct jelzeskori_teendok {
  char torlendo[PATH_MAX];  // a file of `uj_fajl` not yet in its place
  volatile sig_atomic_t van_torlendo = 0;
  termios terminal;  // the settings the key press found
  volatile sig_atomic_t van_terminal = 0;
};
jelzeskori_teendok teendok;

sigset_t vegzo_jelzesek() {
  sigset_t j;
  sigemptyset(&j);
  sigaddset(&j, SIGINT);
  sigaddset(&j, SIGTERM);
  sigaddset(&j, SIGHUP);
  return j;
}

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime; one that arrives
// meanwhile is handled when it ends.
class jelzesek_feltartva {
 public:
  jelzesek_feltartva() {
    sigset_t j = vegzo_jelzesek();
    sigprocmask(SIG_BLOCK, &j, &regi_);
  }
  ~jelzesek_feltartva() { sigprocmask(SIG_SETMASK, &regi_, nullptr); }
  jelzesek_feltartva(const jelzesek_feltartva&) = delete;
  jelzesek_feltartva& operator=(const jelzesek_feltartva&) = delete;

 private:
  sigset_t regi_;
};

// Async-signal-safe calls only. The other two signals are blocked while it
// runs (see folyamat_elokeszit), its own as well until it is raised again.
void jelzes_kezelo(int jel) {
  if (teendok.van_torlendo) unlink(teendok.torlendo);
  if (teendok.van_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &teendok.terminal);
  signal(jel, SIG_DFL);
  raise(jel);
  sigset_t sajat;
  sigemptyset(&sajat);
  sigaddset(&sajat, jel);
  sigprocmask(SIG_UNBLOCK, &sajat, nullptr);  // the raised signal ends the program here
}

void null_eszkozre(int fd) {
  int uj = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (uj < 0 || uj == fd) return;  // the lowest free descriptor is normally `fd` itself
  dup2(uj, fd);
  close(uj);
}

// How long the bytes of one key may take to arrive after each other. A
// terminal sends a key's bytes together; only an Escape key on its own waits
// this long to be told from the start of a sequence.
constexpr int kBillentyuBajtjaiMs = 250;

bool kovetkezo_bajt(unsigned char& c) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, kBillentyuBajtjaiMs) <= 0) return false;
  return read(STDIN_FILENO, &c, 1) == 1;
}

// How many continuation bytes a UTF-8 lead byte announces.
int folytato_bajtok(unsigned char elso) {
  if (elso >= 0xF8) return 0;
  if (elso >= 0xF0) return 3;
  if (elso >= 0xE0) return 2;
  if (elso >= 0xC0) return 1;
  return 0;
}

void betu_maradeka(unsigned char elso) {
  unsigned char c;
  for (int i = folytato_bajtok(elso); i > 0 && kovetkezo_bajt(c); --i) {
  }
}

// After ESC and `bevezeto` ("[" or "O"): parameter and intermediate bytes
// (0x20-0x3F) up to the final byte (0x40-0x7E). The Linux console's F1-F5
// are ESC [ [ and one letter.
void vezerlo_sorozat(unsigned char bevezeto) {
  unsigned char c;
  if (!kovetkezo_bajt(c)) return;
  if (bevezeto == '[' && c == '[') {
    kovetkezo_bajt(c);
    return;
  }
  while (c >= 0x20 && c <= 0x3F)
    if (!kovetkezo_bajt(c)) return;
}

// The rest of the key whose first byte was `elso`: an escape sequence, Alt
// with a key (ESC, then that key), or a UTF-8 letter.
void billentyu_maradeka(unsigned char elso, bool alttal = false) {
  constexpr unsigned char kEsc = 0x1B;
  if (elso != kEsc) return betu_maradeka(elso);
  unsigned char c;
  if (!kovetkezo_bajt(c)) return;  // Escape alone
  if (c == '[' || c == 'O') return vezerlo_sorozat(c);
  if (!alttal) return billentyu_maradeka(c, true);
  betu_maradeka(c);
}

}  // namespace

void folyamat_elokeszit() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) null_eszkozre(fd);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction kezeles {};
  kezeles.sa_handler = jelzes_kezelo;
  kezeles.sa_mask = vegzo_jelzesek();
  for (int jel : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start (nohup, a background job) stays so.
    struct sigaction eddig {};
    if (sigaction(jel, nullptr, &eddig) == 0 && eddig.sa_handler != SIG_IGN)
      sigaction(jel, &kezeles, nullptr);
  }
}

void billentyure_var(std::ostream& konzol) {
  konzol.flush();
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  termios eredeti{};
  if (tcgetattr(STDIN_FILENO, &eredeti) != 0) return;
  {
    jelzesek_feltartva f;
    teendok.terminal = eredeti;
    teendok.van_terminal = 1;
  }
  // Without ICANON one byte completes the read; without ISIG and IXON Ctrl-C,
  // Ctrl-S and Ctrl-Q arrive as bytes like any other key, so the terminal is
  // always restored below. The prompt comes after the switch, so a key
  // pressed as soon as it shows is never echoed.
  termios nyers = eredeti;
  nyers.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  nyers.c_iflag &= ~static_cast<tcflag_t>(IXON);
  nyers.c_cc[VMIN] = 1;
  nyers.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &nyers) == 0) {
    konzol << uzenet::kFolytatas << std::flush;
    unsigned char c = 0;
    if (read(STDIN_FILENO, &c, 1) == 1) billentyu_maradeka(c);
    tcsetattr(STDIN_FILENO, TCSANOW, &eredeti);
  }
  {
    jelzesek_feltartva f;
    teendok.van_terminal = 0;
  }
  konzol << '\n' << std::flush;
}

letrehozas uj_fajl(const std::string& nev, const std::string& cel) {
  if (nev.size() >= sizeof teendok.torlendo) return letrehozas::hiba;
  // Beside an existing file, what is written stays private until it takes that
  // file's place and permission bits. A new output is made as opening it
  // would make it: 0666 less the umask, or as a default ACL says.
  struct stat regi {};
  mode_t mod = stat(cel.c_str(), &regi) == 0 ? 0600 : 0666;
  // A signal finds the file either not yet made or already to be removed.
  jelzesek_feltartva f;
  int fd = open(nev.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mod);
  if (fd < 0) return errno == EEXIST ? letrehozas::foglalt : letrehozas::hiba;
  close(fd);
  std::memcpy(teendok.torlendo, nev.c_str(), nev.size() + 1);
  teendok.van_torlendo = 1;
  return letrehozas::kesz;
}

bool helyere_tesz(const std::string& ideiglenes, const std::string& cel) {
  struct stat regi {};
  if (stat(cel.c_str(), &regi) == 0) {
    // Owner first: changing it may clear the set-user-ID and set-group-ID bits.
    if (regi.st_uid != geteuid() || regi.st_gid != getegid()) {
      [[maybe_unused]] int e = chown(ideiglenes.c_str(), regi.st_uid, regi.st_gid);
    }
    [[maybe_unused]] int e = chmod(ideiglenes.c_str(), regi.st_mode & 07777);
  }
  jelzesek_feltartva f;
  if (std::rename(ideiglenes.c_str(), cel.c_str()) != 0) return false;
  teendok.van_torlendo = 0;
  return true;
}

void ideiglenes_torol(const std::string& ideiglenes) {
  jelzesek_feltartva f;
  unlink(ideiglenes.c_str());
  teendok.van_torlendo = 0;
}

namespace {

// True when `nev` names the file that descriptor `fd` is open on.
bool leiro_fajlja(const std::string& nev, int fd) {
  struct stat f {
  }, k{};
  return stat(nev.c_str(), &f) == 0 && fstat(fd, &k) == 0 && k.st_dev == f.st_dev &&
         k.st_ino == f.st_ino;
}

}  // namespace

bool konzol_fajlja(const std::string& nev) {
  return leiro_fajlja(nev, STDOUT_FILENO) || leiro_fajlja(nev, STDERR_FILENO);
}

bool hiba_terminalon() {
  return isatty(STDERR_FILENO) != 0;
}

bool konzol_a_hiba_terminalon() {
  struct stat ki {
  }, hiba{};
  return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &ki) == 0 &&
         fstat(STDERR_FILENO, &hiba) == 0 && ki.st_rdev == hiba.st_rdev;
}

bool konzol_kimenete(const std::string& nev) {
  return leiro_fajlja(nev, STDOUT_FILENO);
}

bool irhato(const std::string& nev) {
  int fd = open(nev.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void gyorsitotarbol_elenged(const std::string& nev) {
  int fd = open(nev.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
namespace {

// Files are started on their way in whole MiBs.
constexpr std::uint64_t kIndulasiEgyseg = std::uint64_t{1} << 20;

// `fd` itself where it is a regular file on a file system of the ext family;
// otherwise it is closed, and -1.
int ext_fajl_vagy_semmi(int fd) {
  constexpr unsigned long kExt = 0xEF53;  // ext2, ext3 and ext4 alike
  struct stat s {};
  struct statfs fs {};
  if (fd < 0) return -1;
  if (fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && fstatfs(fd, &fs) == 0 &&
      static_cast<unsigned long>(fs.f_type) == kExt)
    return fd;
  close(fd);
  return -1;
}

}  // namespace
#endif

lemezre_indito::lemezre_indito(const std::string& nev) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  fd_ = ext_fajl_vagy_semmi(open(nev.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
#else
  (void)nev;
#endif
}

lemezre_indito::lemezre_indito(int leiro) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  // A copy of the descriptor: the caller's may be closed meanwhile.
  fd_ = ext_fajl_vagy_semmi(leiro < 0 ? -1 : fcntl(leiro, F_DUPFD_CLOEXEC, 0));
  struct stat s {};
  if (fd_ >= 0 && fstat(fd_, &s) == 0)
    kesz_ = static_cast<std::uint64_t>(s.st_size) & ~(kIndulasiEgyseg - 1);
#else
  (void)leiro;
#endif
}

lemezre_indito::~lemezre_indito() {
  if (fd_ >= 0) close(fd_);
}

void lemezre_indito::indit(std::uint64_t legalabb) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  struct stat s {};
  if (fd_ < 0 || fstat(fd_, &s) != 0) return;
  const std::uint64_t ig = static_cast<std::uint64_t>(s.st_size) & ~(kIndulasiEgyseg - 1);
  if (ig < kesz_ + legalabb) return;
  // Only asks for the writing to start; the file's pages are not waited for.
  sync_file_range(fd_, static_cast<off_t>(kesz_), static_cast<off_t>(ig - kesz_),
                  SYNC_FILE_RANGE_WRITE);
  kesz_ = ig;
#else
  (void)legalabb;
#endif
}

void nagy_lapok(void* kezd, std::size_t meret) {
#ifdef MADV_HUGEPAGE
  // Only whole large pages inside the buffer can be backed by one.
  constexpr std::uintptr_t kNagy = std::uintptr_t{1} << 21;
  auto eleje = (reinterpret_cast<std::uintptr_t>(kezd) + kNagy - 1) & ~(kNagy - 1);
  auto vege = (reinterpret_cast<std::uintptr_t>(kezd) + meret) & ~(kNagy - 1);
  if (vege > eleje) madvise(reinterpret_cast<void*>(eleje), vege - eleje, MADV_HUGEPAGE);
#else
  (void)kezd;
  (void)meret;
#endif
}

void nagy_lapok_nelkul(void* kezd, std::size_t meret) {
#ifdef MADV_NOHUGEPAGE
  // The call takes a start on a small page's bound: a first page only partly
  // inside the range is left as it was.
  const auto lap = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto eleje = (reinterpret_cast<std::uintptr_t>(kezd) + lap - 1) & ~(lap - 1);
  const auto vege = reinterpret_cast<std::uintptr_t>(kezd) + meret;
  if (vege > eleje) madvise(reinterpret_cast<void*>(eleje), vege - eleje, MADV_NOHUGEPAGE);
#else
  (void)kezd;
  (void)meret;
#endif
}

void elore_lefoglal(void* kezd, std::size_t meret) {
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 on; an older kernel refuses the call, which changes nothing.
  const auto lap = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto eleje = reinterpret_cast<std::uintptr_t>(kezd) & ~(lap - 1);
  const auto vege = reinterpret_cast<std::uintptr_t>(kezd) + meret;
  if (meret != 0) madvise(reinterpret_cast<void*>(eleje), vege - eleje, MADV_POPULATE_WRITE);
#else
  (void)kezd;
  (void)meret;
#endif
}

void kis_lapokra_valt() {
#ifdef PR_SET_THP_DISABLE
  // The process's own setting, checked at each fault, whatever was asked for
  // its memory. (A child would inherit it; the program starts none here.)
  prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
#endif
}

void memoria_vissza() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

std::size_t fizikai_memoria() {
  long lapok = sysconf(_SC_PHYS_PAGES);
  long lapmeret = sysconf(_SC_PAGE_SIZE);
  if (lapok <= 0 || lapmeret <= 0) return 0;
  return static_cast<std::size_t>(lapok) * static_cast<std::size_t>(lapmeret);
}

#endif

unsigned magok_szama() {
#if defined(__linux__)
  cpu_set_t halmaz;
  CPU_ZERO(&halmaz);
  if (sched_getaffinity(0, sizeof(halmaz), &halmaz) == 0 && CPU_COUNT(&halmaz) > 0)
    return static_cast<unsigned>(CPU_COUNT(&halmaz));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

int masik_magra(std::thread& t) {
#if defined(__linux__)
  cpu_set_t halmaz;
  CPU_ZERO(&halmaz);
  const int mag = sched_getcpu();
  if (mag < 0 || sched_getaffinity(0, sizeof(halmaz), &halmaz) != 0) return -1;
  CPU_CLR(mag, &halmaz);
  if (CPU_COUNT(&halmaz) == 0 ||
      pthread_setaffinity_np(t.native_handle(), sizeof(halmaz), &halmaz) != 0)
    return -1;
  return mag;
#else
  (void)t;
  return -1;
#endif
}

template <class Bajtok>
void szoveges_olvasas(Bajtok& bajtok) {
  // memchr: the search runs over the whole input, usually in vain.
  auto keres = [&](char c) {
    const void* p = bajtok.empty() ? nullptr : std::memchr(bajtok.data(), c, bajtok.size());
    return p == nullptr ? bajtok.size()
                        : static_cast<std::size_t>(static_cast<const char*>(p) - bajtok.data());
  };
#ifdef _WIN32
  // The C runtime's text mode stops reading at the first Ctrl-Z.
  bajtok.resize(keres('\x1a'));
#endif
  const std::size_t cr = keres('\r');
  if (cr == bajtok.size()) return;
  // Compact in place: every CR directly followed by LF is left out.
  std::size_t ide = cr;
  for (std::size_t i = cr; i < bajtok.size(); ++i) {
    if (bajtok[i] == '\r' && i + 1 < bajtok.size() && bajtok[i + 1] == '\n') continue;
    bajtok[ide++] = bajtok[i];
  }
  bajtok.resize(ide);
}

template void szoveges_olvasas<std::string>(std::string&);
template void szoveges_olvasas<puffer>(puffer&);

}  // namespace kapcsolo
