// Test helpers for starting the built program as a process of its own:
// descriptors closed with their holder, pipes whose ends the program does not
// inherit, reads that never wait, and the texts every such test looks for.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace kapcsolo::teszt {

// The prompt of the key press on a terminal, and the file message.
inline constexpr char kPrompt[] = "Nyomjon meg egy billentyut a folytatashoz . . .";
inline const std::string kNemNyithato = "A file nem nyithato meg!\n";

// A descriptor, closed when its holder goes.
struct leiro {
  int fd = -1;
  leiro() = default;
  leiro(const leiro&) = delete;
  leiro& operator=(const leiro&) = delete;
  ~leiro() { zar(); }
  void zar() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// A pipe whose two ends close across exec (pipe, then FD_CLOEXEC: pipe2 is
// missing on macOS), so that the program holds only the end it is given; the
// reading end does not wait.
inline bool cso(leiro& olvaso, leiro& iro) {
  int v[2];
  if (pipe(v) != 0) return false;
  olvaso.fd = v[0];
  iro.fd = v[1];
  for (int fd : v) fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(olvaso.fd, F_SETFL, O_NONBLOCK);
  return true;
}

// Reads what there is without waiting; false at the end (or an error).
inline bool olvas(int fd, std::string& ide) {
  char puffer[1 << 16];
  ssize_t n = read(fd, puffer, sizeof puffer);
  if (n > 0) ide.append(puffer, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && errno == EAGAIN);
}

}  // namespace kapcsolo::teszt
