// Test helpers for starting the built program as a process of its own:
// descriptors closed with their holder, pipes whose ends the program does not
// inherit, reads that never wait, the texts every such test looks for, and
// one run too large for a pipe.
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

// A run large enough that its console listing fills any pipe: A has the rows
// i,a<i> and B the rows i,b<i> for even i, both on k int, so the result holds
// i,a<i>,b<i> for every even i.
struct nagy_futas {
  std::string be, ki;
};
inline nagy_futas nagy() {
  constexpr int kSorok = 20'000;
  std::string a, b, r;
  for (int i = 0; i < kSorok; ++i) {
    const std::string s = std::to_string(i);
    a += s + ",a" + s + "\n";
    if (i % 2 == 0) {
      b += s + ",b" + s + "\n";
      r += s + ",a" + s + ",b" + s + "\n";
    }
  }
  const std::string fej = "join(A,B)\n\n";
  return {fej + "A(k int, v text)\n" + a + "\nB(k int, w text)\n" + b,
          fej + "A(k int, v text)\n" + a + "\nB(k int, w text)\n" + b +
              "\nresult(k int, v text, w text)\n" + r};
}
}  // namespace kapcsolo::teszt
