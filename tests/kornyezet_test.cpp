// The built program in unusual process environments, and what becomes of its
// output file, end to end: one table of runs, each a separate process started
// in a scratch folder with its own descriptors, limits and terminal, and
// perhaps a key or a signal sent while it runs. Every run is bounded in time,
// but nothing waits for a fixed time: each step waits for what the program
// shows (its prompt, a temporary file with content) or for its end.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folyamat.h"
#include "ideiglenes_mappa.h"

namespace {

namespace fs = std::filesystem;
using namespace kapcsolo::teszt;  // the test helpers

const std::string kNemIrhato = "A file nem irhato!\n";
const std::string kRegi = "regi tartalom\n";

const std::string kPeldaBe = tartalom(fs::path(KAPCSOLO_PELDAK) / "pelda.be.txt");
const std::string kPeldaKi = tartalom(fs::path(KAPCSOLO_PELDAK) / "pelda.ki.txt");
const std::string kPeldaKonzol = tartalom(fs::path(KAPCSOLO_PELDAK) / "pelda.konzol.txt");

const nagy_futas kNagy = nagy();

// Where the program's standard streams lead.
enum class konzol {
  cso,          // a pipe read to its end (standard error too)
  olvasatlan,   // a pipe never read: the run stalls once it is full
  zart_olvaso,  // a pipe whose reader has gone
  fajl,         // the file "konzol.txt" in the scratch folder
  terminal,     // a pseudo-terminal, standard input included
};

struct eset {
  explicit eset(std::string n) : nev(std::move(n)) {}
  std::string nev;
  std::string bemenet = kPeldaBe;           // be.txt
  std::optional<std::string> regi = kRegi;  // ki.txt before the run, if any
  std::function<void(const fs::path&)> elokeszit = [](const fs::path&) {};
  std::string kimenet = "ki.txt";  // the output argument, in the folder
  std::string program = KAPCSOLO_PROGRAM;
  konzol hova = konzol::cso;
  std::vector<int> zart;                    // descriptors closed at the start
  std::function<void()> gyerekben = [] {};  // in the child, just before it starts
  // While it runs.
  std::string billentyu;       // typed once the prompt shows
  int jelzes_prompt = 0;       // sent once the prompt shows
  int jelzes_iras_kozben = 0;  // sent once writing has begun
  // Expected: exit status, or the negated signal that ended it.
  int vege = 0;
  std::optional<std::string> konzol_szoveg;                // the exact console text
  std::string konzol_vege;                                 // what the console text ends with
  std::string ki_ut = "ki.txt";                            // in the folder
  std::optional<std::string> ki = kPeldaKi;                // its content after; none: not looked at
  std::vector<std::string> fajlok = {"be.txt", "ki.txt"};  // all in the folder after
  std::string maradek;  // the terminal's input left unread after the run
  std::function<void(const fs::path&)> ellenoriz = [](const fs::path&) {};
};

struct eredmeny {
  int vege = 1000;  // as in eset::vege; 1000: did not end in time
  std::string konzol;
  std::string maradek;
  bool terminal_helyreallt = true;
};

// Writing has begun: a new file has content, or the old output has changed.
bool irni_kezdett(const fs::path& dir, const std::vector<std::string>& elotte) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::error_code hiba;
    const std::string nev = e.path().filename().string();
    bool uj = std::find(elotte.begin(), elotte.end(), nev) == elotte.end();
    if (uj && e.is_regular_file(hiba) && e.file_size(hiba) > 0) return true;
    if (nev == "ki.txt" && e.is_regular_file(hiba) && tartalom(e.path()) != kRegi) return true;
  }
  return false;
}

bool ugyanaz_a_beallitas(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

class Kornyezet : public kapcsolo::teszt::ideiglenes_mappa<> {
 protected:
  // The child, between fork and exec: standard streams, limits, then the
  // program with be.txt and the output argument, in the folder.
  [[noreturn]] void gyerek(const eset& e, int konzol_fd, const std::string& terminal_nev) {
    struct sigaction alap {};
    alap.sa_handler = SIG_DFL;
    for (int jel : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) sigaction(jel, &alap, nullptr);
    sigset_t semmi;
    sigemptyset(&semmi);
    sigprocmask(SIG_SETMASK, &semmi, nullptr);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    int be = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (e.hova == konzol::terminal) {
      setsid();
      // Opened first in a new session: the controlling terminal.
      be = konzol_fd = open(terminal_nev.c_str(), O_RDWR | O_CLOEXEC);
    } else if (e.hova == konzol::fajl) {
      konzol_fd = open("konzol.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (be < 0 || konzol_fd < 0) _exit(126);
    dup2(be, STDIN_FILENO);
    dup2(konzol_fd, STDOUT_FILENO);
    dup2(konzol_fd, STDERR_FILENO);
    e.gyerekben();
    for (int fd : e.zart) close(fd);
    execl(e.program.c_str(), e.program.c_str(), "be.txt", e.kimenet.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }

  eredmeny futtat(const eset& e) {
    kiir(dir_ / "be.txt", e.bemenet);
    if (e.regi) kiir(dir_ / "ki.txt", *e.regi);
    e.elokeszit(dir_);
    const std::vector<std::string> elotte = fajlai(dir_);

    eredmeny r;
    leiro olvaso, iro, mester, szolga, fifo;
    std::string terminal_nev;
    termios terminal_elotte{};
    if (e.hova == konzol::terminal) {
      mester.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_GE(mester.fd, 0);
      if (mester.fd < 0 || grantpt(mester.fd) != 0 || unlockpt(mester.fd) != 0) return r;
      terminal_nev = ptsname(mester.fd);
      // The test's own view of the terminal: its settings and its unread input.
      szolga.fd = open(terminal_nev.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_EQ(tcgetattr(szolga.fd, &terminal_elotte), 0);
      fcntl(mester.fd, F_SETFL, O_NONBLOCK);
    } else if (e.hova != konzol::fajl) {
      // The child is started only after both ends are marked.
      EXPECT_TRUE(kapcsolo::teszt::cso(olvaso, iro));
      if (e.hova == konzol::zart_olvaso) olvaso.zar();
    }
    if (fs::is_fifo(dir_ / e.ki_ut)) {
      // Open before the program, so that its open for writing finds a reader.
      fifo.fd = open((dir_ / e.ki_ut).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      EXPECT_GE(fifo.fd, 0);
    }

    pid_t pid = fork();
    if (pid == 0) gyerek(e, iro.fd, terminal_nev);
    EXPECT_GT(pid, 0);
    if (pid < 0) return r;
    iro.zar();

    std::string fifobol;
    bool elkuldve = false;
    auto hatarido = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int allapot = 0;
    while (waitpid(pid, &allapot, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > hatarido) {
        kill(pid, SIGKILL);
        waitpid(pid, &allapot, 0);
        ADD_FAILURE() << "the program did not end within 60 s; its console:\n" << r.konzol;
        return r;
      }
      std::vector<pollfd> figyelt;
      for (int fd : {e.hova == konzol::olvasatlan ? -1 : olvaso.fd, mester.fd, fifo.fd})
        if (fd >= 0) figyelt.push_back({fd, POLLIN, 0});
      poll(figyelt.data(), figyelt.size(), 20);
      if (e.hova == konzol::cso && olvaso.fd >= 0 && !olvas(olvaso.fd, r.konzol)) olvaso.zar();
      if (mester.fd >= 0) olvas(mester.fd, r.konzol);
      if (fifo.fd >= 0) olvas(fifo.fd, fifobol);
      if (elkuldve) continue;
      if (r.konzol.find(kPrompt) != std::string::npos) {
        if (!e.billentyu.empty()) {
          EXPECT_EQ(write(mester.fd, e.billentyu.data(), e.billentyu.size()),
                    static_cast<ssize_t>(e.billentyu.size()));
        }
        if (e.jelzes_prompt != 0) kill(pid, e.jelzes_prompt);
        elkuldve = true;
      }
      if (e.jelzes_iras_kozben != 0 && irni_kezdett(dir_, elotte)) {
        kill(pid, e.jelzes_iras_kozben);
        elkuldve = true;
      }
    }
    r.vege = WIFEXITED(allapot) ? WEXITSTATUS(allapot) : -WTERMSIG(allapot);
    // What is still on its way once the program has ended.
    if (e.hova == konzol::cso)
      while (olvaso.fd >= 0 && olvas(olvaso.fd, r.konzol)) {
      }
    if (e.hova == konzol::fajl) r.konzol = tartalom(dir_ / "konzol.txt");
    if (mester.fd >= 0) olvas(mester.fd, r.konzol);
    if (fifo.fd >= 0) {
      while (olvas(fifo.fd, fifobol)) {
      }
      EXPECT_EQ(fifobol, *e.ki) << "what the FIFO carried";
    }
    if (szolga.fd >= 0) {
      termios utana{};
      EXPECT_EQ(tcgetattr(szolga.fd, &utana), 0);
      r.terminal_helyreallt = ugyanaz_a_beallitas(terminal_elotte, utana);
      // Whatever the program left unread, taken without waiting.
      termios nyers = utana;
      nyers.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      nyers.c_cc[VMIN] = 0;
      nyers.c_cc[VTIME] = 0;
      tcsetattr(szolga.fd, TCSANOW, &nyers);
      while (r.maradek.size() < 64 && olvas(szolga.fd, r.maradek)) {
      }
    }
    return r;
  }

  void ellenoriz(const eset& e) {
    SCOPED_TRACE(e.nev);
    eredmeny r = futtat(e);
    EXPECT_EQ(r.vege, e.vege) << r.konzol;
    if (e.konzol_szoveg) {
      EXPECT_EQ(r.konzol, *e.konzol_szoveg);
    }
    EXPECT_TRUE(r.konzol.ends_with(e.konzol_vege)) << r.konzol;
    if (e.ki && !fs::is_fifo(dir_ / e.ki_ut)) {
      EXPECT_TRUE(tartalom(dir_ / e.ki_ut) == *e.ki) << tartalom(dir_ / e.ki_ut).substr(0, 200);
    }
    EXPECT_EQ(fajlai(dir_), e.fajlok);
    EXPECT_EQ(r.maradek, e.maradek);
    EXPECT_TRUE(r.terminal_helyreallt) << "terminal settings not restored";
    e.ellenoriz(dir_);
    // The next case starts in an empty folder.
    for (const auto& f : fs::directory_iterator(dir_)) fs::remove_all(f.path());
  }
};

// A copy of the program that anyone may run, for a run as an unprivileged
// user: the build tree may lie in a folder that only its owner can enter.
struct kozos_program {
  fs::path dir, ut;
  kozos_program() {
    std::string minta = (fs::temp_directory_path() / "kapcsolo_program_XXXXXX").string();
    if (mkdtemp(minta.data()) == nullptr) return;
    dir = minta;
    ut = dir / "kapcsolo";
    fs::copy_file(KAPCSOLO_PROGRAM, ut);
    chmod(dir.c_str(), 0755);
    chmod(ut.c_str(), 0755);
  }
  kozos_program(const kozos_program&) = delete;
  kozos_program& operator=(const kozos_program&) = delete;
  ~kozos_program() {
    std::error_code hiba;
    if (!dir.empty()) fs::remove_all(dir, hiba);
  }
};

std::string szam_modban(const fs::path& p) {
  struct stat s {};
  if (lstat(p.c_str(), &s) != 0) return "missing";
  char szoveg[8];
  snprintf(szoveg, sizeof szoveg, "%04o", static_cast<unsigned>(s.st_mode & 07777));
  return szoveg;
}

ino_t inode(const fs::path& p) {
  struct stat s {};
  return stat(p.c_str(), &s) == 0 ? s.st_ino : 0;
}

// Keys as a terminal sends them, each followed by a "z" typed with it: the
// key ends the wait whole, and the "z" is still there for the shell.
struct billentyu {
  const char* nev;
  std::string bajtok;
};
const std::vector<billentyu> kBillentyuk = {
    {"letter", "x"},
    {"Ctrl-C", "\x03"},
    {"Ctrl-S", "\x13"},
    {"Enter", "\r"},
    {"arrow up", "\x1b[A"},
    {"F1 (xterm)", "\x1bOP"},
    {"F5", "\x1b[15~"},
    {"Ctrl-right", "\x1b[1;5C"},
    {"F1 (Linux console)", "\x1b[[A"},
    {"Alt-x", "\x1bx"},
    {"Alt-up", "\x1b\x1b[A"},
    {"e acute (UTF-8)", "\xc3\xa9"},
    {"euro sign (UTF-8)", "\xe2\x82\xac"},
    {"emoji (UTF-8)", "\xf0\x9f\x98\x80"},
};

TEST_F(Kornyezet, Billentyuk) {
  if (int t = posix_openpt(O_RDWR | O_NOCTTY); t < 0)
    GTEST_SKIP() << "no pseudo-terminal here";
  else
    close(t);
  for (const billentyu& b : kBillentyuk) {
    eset e(std::string("key: ") + b.nev);
    e.hova = konzol::terminal;
    e.billentyu = b.bajtok + "z";
    e.maradek = "z";
    ellenoriz(e);
  }
  // Escape on its own: nothing follows it, and the wait still ends.
  eset e("key: Escape alone");
  e.hova = konzol::terminal;
  e.billentyu = "\x1b";
  ellenoriz(e);
}

TEST_F(Kornyezet, Esetek) {
  const bool root = geteuid() == 0;
  std::optional<kozos_program> kozos;
  if (root) kozos.emplace();
  std::deque<eset> esetek;  // a new case leaves the earlier ones where they are
  auto uj = [&](std::string nev) -> eset& { return esetek.emplace_back(std::move(nev)); };

  // Standard descriptors closed at the start.
  {
    eset& e = uj("standard output closed");
    e.zart = {STDOUT_FILENO};
    eset& f = uj("standard input, output and error closed");
    f.zart = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    eset& g = uj("standard input closed");
    g.zart = {STDIN_FILENO};
    g.konzol_szoveg = kPeldaKonzol;
  }
  {
    eset& e = uj("console into a pipe whose reader has gone");
    e.bemenet = kNagy.be;
    e.ki = kNagy.ki;
    e.hova = konzol::zart_olvaso;
  }
  // The file-size limit: as a full disk, and the old output stays.
  for (bool van_regi : {true, false}) {
    eset& e = uj(van_regi ? "file-size limit, existing output" : "file-size limit, new output");
    e.bemenet = kNagy.be;
    e.gyerekben = [] {
      rlimit korlat{64 << 10, 64 << 10};
      setrlimit(RLIMIT_FSIZE, &korlat);
    };
    e.vege = 1;
    e.konzol_vege = kNemIrhato;
    if (van_regi) {
      e.ki = kRegi;
    } else {
      e.regi.reset();
      e.ki.reset();
      e.fajlok = {"be.txt"};
    }
  }
  // Signals.
  for (int jel : {SIGINT, SIGTERM, SIGHUP}) {
    eset& e = uj(std::string("waiting for the key: ") + strsignal(jel));
    e.hova = konzol::terminal;
    e.jelzes_prompt = jel;
    e.vege = -jel;
    eset& f = uj(std::string("while writing: ") + strsignal(jel));
    f.bemenet = kNagy.be;
    f.hova = konzol::olvasatlan;
    f.jelzes_iras_kozben = jel;
    f.vege = -jel;
    f.ki = kRegi;
  }
  // Where the output goes.
  {
    eset& e = uj("permission bits of the existing output kept");
    e.elokeszit = [](const fs::path& d) { chmod((d / "ki.txt").c_str(), 0604); };
    e.gyerekben = [] { umask(077); };
    e.ellenoriz = [](const fs::path& d) { EXPECT_EQ(szam_modban(d / "ki.txt"), "0604"); };
  }
  {
    eset& e = uj("new output: permission bits from the umask");
    e.regi.reset();
    e.gyerekben = [] { umask(027); };
    e.ellenoriz = [](const fs::path& d) { EXPECT_EQ(szam_modban(d / "ki.txt"), "0640"); };
  }
  {
    eset& e = uj("a hard link keeps the old content");
    e.elokeszit = [](const fs::path& d) { fs::create_hard_link(d / "ki.txt", d / "masik.txt"); };
    e.fajlok = {"be.txt", "ki.txt", "masik.txt"};
    e.ellenoriz = [](const fs::path& d) { EXPECT_EQ(tartalom(d / "masik.txt"), kRegi); };
  }
  {
    eset& e = uj("symbolic link: its target replaced, the link kept");
    e.regi.reset();
    e.elokeszit = [](const fs::path& d) {
      fs::create_directory(d / "al");
      kiir(d / "al" / "valodi.txt", kRegi);
      chmod((d / "al" / "valodi.txt").c_str(), 0640);
      fs::create_symlink("al/valodi.txt", d / "ki.txt");
    };
    e.ki_ut = "al/valodi.txt";
    e.fajlok = {"al", "al/valodi.txt", "be.txt", "ki.txt"};
    e.ellenoriz = [](const fs::path& d) {
      EXPECT_EQ(fs::read_symlink(d / "ki.txt"), "al/valodi.txt");
      EXPECT_EQ(szam_modban(d / "al" / "valodi.txt"), "0640");
    };
    eset& f = uj("symbolic link to a file not there yet");
    f.regi.reset();
    f.elokeszit = [](const fs::path& d) { fs::create_symlink("uj.txt", d / "ki.txt"); };
    f.ki_ut = "uj.txt";
    f.fajlok = {"be.txt", "ki.txt", "uj.txt"};
    f.ellenoriz = [](const fs::path& d) { EXPECT_TRUE(fs::is_symlink(d / "ki.txt")); };
  }
  {
    eset& e = uj("the null device, written directly");
    e.kimenet = "/dev/null";
    e.regi.reset();
    e.ki.reset();
    e.fajlok = {"be.txt"};
    const ino_t elotte = inode("/dev/null");
    e.ellenoriz = [elotte](const fs::path&) {
      EXPECT_TRUE(fs::is_character_file("/dev/null"));
      EXPECT_EQ(inode("/dev/null"), elotte);
    };
  }
  {
    eset& e = uj("a FIFO, written directly");
    e.regi.reset();
    e.elokeszit = [](const fs::path& d) { mkfifo((d / "ki.txt").c_str(), 0600); };
    e.ellenoriz = [](const fs::path& d) { EXPECT_TRUE(fs::is_fifo(d / "ki.txt")); };
  }
  {
    // The console file named as the output: the same file, never replaced.
    eset& e = uj("standard output by name, the console into a file");
    e.kimenet = "/dev/stdout";
    e.hova = konzol::fajl;
    e.regi.reset();
    e.ki.reset();
    e.fajlok = {"be.txt", "konzol.txt"};
    auto elotte = std::make_shared<ino_t>(0);
    e.elokeszit = [elotte](const fs::path& d) {
      kiir(d / "konzol.txt", "");
      *elotte = inode(d / "konzol.txt");
    };
    e.ellenoriz = [elotte](const fs::path& d) { EXPECT_EQ(inode(d / "konzol.txt"), *elotte); };
  }
  // Refusals, before anything is written.
  {
    eset& e = uj("output in a missing directory");
    e.regi.reset();
    e.kimenet = "nincs/ki.txt";
    e.ki.reset();
    e.fajlok = {"be.txt"};
    e.vege = 1;
    e.konzol_szoveg = kNemNyithato;
    eset& f = uj("a directory as output");
    f.regi.reset();
    f.elokeszit = [](const fs::path& d) { fs::create_directory(d / "ki.txt"); };
    f.ki.reset();
    f.vege = 1;
    f.konzol_szoveg = kNemNyithato;
  }
  {
    // In a folder where anyone may create files, so that only the file's own
    // permission stops the run. Root may write any file: the run is made as
    // the unprivileged "nobody" then.
    eset& e = uj("a read-only existing output");
    e.elokeszit = [](const fs::path& d) {
      chmod(d.c_str(), 0777);
      chmod((d / "ki.txt").c_str(), 0444);
    };
    if (root) {
      e.program = kozos->ut.string();
      e.gyerekben = [] {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
      };
    }
    e.vege = 1;
    e.konzol_szoveg = kNemNyithato;
    e.ki = kRegi;
    e.ellenoriz = [](const fs::path& d) { EXPECT_EQ(szam_modban(d / "ki.txt"), "0444"); };
  }

  for (const eset& e : esetek) ellenoriz(e);
}

}  // namespace
