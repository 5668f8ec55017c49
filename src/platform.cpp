#include "platform.h"

#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace kapcsolo {

#ifdef _WIN32

void billentyure_var(std::ostream& konzol) {
  konzol.flush();
  // The command's result is not looked at: the pause is a courtesy only.
  [[maybe_unused]] int eredmeny = std::system("PAUSE");
}

void nagy_lapok(void*, std::size_t) {}

std::size_t fizikai_memoria() {
  MEMORYSTATUSEX allapot{};
  allapot.dwLength = sizeof(allapot);
  if (!GlobalMemoryStatusEx(&allapot)) return 0;
  return static_cast<std::size_t>(allapot.ullTotalPhys);
}

#else

namespace {
constexpr char kFolytatas[] = "Nyomjon meg egy billentyut a folytatashoz . . .";
}

void billentyure_var(std::ostream& konzol) {
  konzol.flush();
  if (!isatty(STDIN_FILENO)) return;
  termios eredeti{};
  if (tcgetattr(STDIN_FILENO, &eredeti) != 0) return;
  konzol << kFolytatas << std::flush;
  // Without ICANON one byte completes the read; without ISIG Ctrl-C arrives as
  // a byte like any other key, so the terminal is always restored below.
  termios nyers = eredeti;
  nyers.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  nyers.c_cc[VMIN] = 1;
  nyers.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &nyers) == 0) {
    char c = 0;
    [[maybe_unused]] ssize_t n = read(STDIN_FILENO, &c, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &eredeti);
  }
  konzol << '\n' << std::flush;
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

std::size_t fizikai_memoria() {
  long lapok = sysconf(_SC_PHYS_PAGES);
  long lapmeret = sysconf(_SC_PAGE_SIZE);
  if (lapok <= 0 || lapmeret <= 0) return 0;
  return static_cast<std::size_t>(lapok) * static_cast<std::size_t>(lapmeret);
}

#endif

void szoveges_olvasas(std::string& bajtok) {
#ifdef _WIN32
  // The C runtime's text mode stops reading at the first Ctrl-Z.
  if (auto veg = bajtok.find('\x1a'); veg != std::string::npos) bajtok.resize(veg);
#endif
  auto cr = bajtok.find('\r');
  if (cr == std::string::npos) return;
  // Compact in place: every CR directly followed by LF is left out.
  std::size_t ide = cr;
  for (std::size_t i = cr; i < bajtok.size(); ++i) {
    if (bajtok[i] == '\r' && i + 1 < bajtok.size() && bajtok[i + 1] == '\n') continue;
    bajtok[ide++] = bajtok[i];
  }
  bajtok.resize(ide);
}

}  // namespace kapcsolo
