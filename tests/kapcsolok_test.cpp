// The command line and the program's conversation with its user, end to end:
// the options, the rule for the key press, the input check, the progress line
// and an output file that is standard output's own file. Every run is the
// built program in a process of its own, in a scratch folder, each of its
// standard streams the null device, a pseudo-terminal (one for all that are
// terminals), the file konzol.txt or a pipe, as the case says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "folyamat.h"
#include "ideiglenes_mappa.h"

namespace {

namespace fs = std::filesystem;
using namespace kapcsolo::teszt;  // the test helpers
using std::chrono::steady_clock;

const std::string kHasznalat = "Hasznalat: kapcsolo <inputfilename> <outputfilename>\n";

const fs::path kPeldak = KAPCSOLO_PELDAK;
const std::string kPeldaBe = tartalom(kPeldak / "pelda.be.txt");
const std::string kPeldaKi = tartalom(kPeldak / "pelda.ki.txt");
const std::string kPeldaKonzol = tartalom(kPeldak / "pelda.konzol.txt");

// The example's output file and console text in one file, in the order of a
// run: the copy of the tables, the listing up to the result's last row, the
// result block, then the console's last line end.
std::string vegyes() {
  const std::size_t eredmeny = kPeldaKi.find("result(");
  return kPeldaKi.substr(0, eredmeny) + kPeldaKonzol.substr(0, kPeldaKonzol.size() - 1) +
         kPeldaKi.substr(eredmeny) + "\n";
}

// Where a standard stream leads.
enum class hova {
  semmi,       // the null device
  terminal,    // the pseudo-terminal
  fajl,        // konzol.txt, emptied first (">")
  hozzafuzes,  // konzol.txt, appended to (">>")
  cso,         // a pipe, read as the program writes
};

struct inditas {
  inditas(std::vector<std::string> a, hova be_ = hova::semmi, hova ki_ = hova::cso,
          hova hiba_ = hova::cso, std::string fifo_ = {}, std::string elso_sor_ = {})
      : argumentumok(std::move(a)),
        be(be_),
        ki(ki_),
        hiba(hiba_),
        fifo(std::move(fifo_)),
        elso_sor(std::move(elso_sor_)) {}
  std::vector<std::string> argumentumok;
  hova be, ki, hiba;
  // The output is a FIFO of this name, read only once `elso_sor` shows on the
  // terminal or two seconds have gone, so that the run takes that long.
  std::string fifo;
  std::string elso_sor;
};

struct futas {
  int vege = -1;                         // exit status; -1: killed or did not end
  std::string terminal, ki, hiba, fifo;  // what each of them received
  bool vart = false;  // the prompt showed while it waited, and a key ended the wait
};

// A terminal's text with its output line ends ("\r\n") back as "\n".
std::string sorvegek(std::string s) {
  for (std::size_t i; (i = s.find("\r\n")) != std::string::npos;) s.erase(i, 1);
  return s;
}

// Reads what there is without waiting; false at the end or on an error.
class Kapcsolok : public kapcsolo::teszt::ideiglenes_mappa<> {
 protected:
  [[noreturn]] void gyerek(const inditas& i, const std::string& pts, int ki_cso, int hiba_cso) {
    struct sigaction alap {};
    alap.sa_handler = SIG_DFL;
    for (int jel : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(jel, &alap, nullptr);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    setsid();
    // Opened first in a new session: the controlling terminal.
    const int t = pts.empty() ? -1 : open(pts.c_str(), O_RDWR);
    auto nyit = [&](hova h, int cso_fd, int mod) {
      switch (h) {
        case hova::semmi:
          return open("/dev/null", mod);
        case hova::terminal:
          return t;
        case hova::fajl:
          return open("konzol.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        case hova::hozzafuzes:
          return open("konzol.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
        case hova::cso:
          return cso_fd;
      }
      return -1;
    };
    const int be = nyit(i.be, -1, O_RDONLY), ki = nyit(i.ki, ki_cso, O_WRONLY),
              hiba = nyit(i.hiba, hiba_cso, O_WRONLY);
    if (be < 0 || ki < 0 || hiba < 0) _exit(126);
    dup2(be, STDIN_FILENO);
    dup2(ki, STDOUT_FILENO);
    dup2(hiba, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(KAPCSOLO_PROGRAM)};
    for (const std::string& a : i.argumentumok) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KAPCSOLO_PROGRAM, argv.data());
    _exit(127);
  }

  futas futtat(const inditas& i) {
    futas f;
    leiro mester, ki_olvaso, ki_iro, hiba_olvaso, hiba_iro, fifo;
    std::string pts;
    for (hova h : {i.be, i.ki, i.hiba}) {
      if (h != hova::terminal || mester.fd >= 0) continue;
      mester.fd = posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(mester.fd, 0);
      if (mester.fd < 0 || grantpt(mester.fd) != 0 || unlockpt(mester.fd) != 0) return f;
      fcntl(mester.fd, F_SETFD, FD_CLOEXEC);
      fcntl(mester.fd, F_SETFL, O_NONBLOCK);
      pts = ptsname(mester.fd);
    }
    if (i.ki == hova::cso) {
      EXPECT_TRUE(cso(ki_olvaso, ki_iro));
    }
    if (i.hiba == hova::cso) {
      EXPECT_TRUE(cso(hiba_olvaso, hiba_iro));
    }
    if (!i.fifo.empty()) {
      EXPECT_EQ(mkfifo((dir_ / i.fifo).c_str(), 0600), 0);
      // Open before the program, so that its open for writing finds a reader.
      fifo.fd = open((dir_ / i.fifo).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    const auto kezd = steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) gyerek(i, pts, ki_iro.fd, hiba_iro.fd);
    EXPECT_GT(pid, 0);
    if (pid < 0) return f;
    ki_iro.zar();
    hiba_iro.zar();

    bool kulddve = false, fifot_olvas = false;
    int allapot = 0;
    while (waitpid(pid, &allapot, WNOHANG) == 0) {
      const auto eltelt = steady_clock::now() - kezd;
      if (eltelt > std::chrono::seconds(60)) {
        kill(pid, SIGKILL);
        waitpid(pid, &allapot, 0);
        ADD_FAILURE() << "did not end within 60 s; the terminal:\n" << f.terminal;
        return f;
      }
      std::vector<pollfd> figyelt;
      for (int fd : {mester.fd, ki_olvaso.fd, hiba_olvaso.fd, fifot_olvas ? fifo.fd : -1})
        if (fd >= 0) figyelt.push_back({fd, POLLIN, 0});
      poll(figyelt.data(), figyelt.size(), 20);
      if (mester.fd >= 0) olvas(mester.fd, f.terminal);
      if (ki_olvaso.fd >= 0) olvas(ki_olvaso.fd, f.ki);
      if (hiba_olvaso.fd >= 0) olvas(hiba_olvaso.fd, f.hiba);
      fifot_olvas = fifot_olvas || eltelt > std::chrono::seconds(2) ||
                    (!i.elso_sor.empty() && f.terminal.find(i.elso_sor) != std::string::npos);
      if (fifot_olvas && fifo.fd >= 0) olvas(fifo.fd, f.fifo);
      if (!kulddve && f.terminal.find(kPrompt) != std::string::npos) {
        // Still running once the prompt shows: it waits for the key.
        f.vart = waitpid(pid, &allapot, WNOHANG) == 0;
        if (!f.vart) break;
        EXPECT_EQ(write(mester.fd, "x", 1), 1);
        kulddve = true;
      }
    }
    if (WIFEXITED(allapot)) f.vege = WEXITSTATUS(allapot);
    // What is still on its way once the program has ended.
    while (ki_olvaso.fd >= 0 && olvas(ki_olvaso.fd, f.ki)) {
    }
    while (hiba_olvaso.fd >= 0 && olvas(hiba_olvaso.fd, f.hiba)) {
    }
    while (fifo.fd >= 0 && olvas(fifo.fd, f.fifo)) {
    }
    for (pollfd p{mester.fd, POLLIN, 0}; mester.fd >= 0 && poll(&p, 1, 100) > 0;)
      if (!olvas(mester.fd, f.terminal)) break;  // the terminal hung up once read to its end
    if (i.ki == hova::fajl || i.ki == hova::hozzafuzes) f.ki = tartalom(dir_ / "konzol.txt");
    if (i.ki == hova::terminal) f.ki = sorvegek(f.terminal);
    return f;
  }

  bool van_terminal() {
    int t = posix_openpt(O_RDWR | O_NOCTTY);
    if (t >= 0) close(t);
    return t >= 0;
  }
};

// One case of the table: what a call sets up and what it must give.
struct eset {
  eset(std::string nev_, inditas i_, std::function<void(const fs::path&)> elokeszit_, int vege_,
       std::string ki_, bool ki_eleje_ = false, bool var_ = false,
       std::optional<std::string> ki_txt_ = kPeldaKi)
      : nev(std::move(nev_)),
        i(std::move(i_)),
        elokeszit(std::move(elokeszit_)),
        vege(vege_),
        ki(std::move(ki_)),
        ki_eleje(ki_eleje_),
        var(var_),
        ki_txt(std::move(ki_txt_)) {}
  std::string nev;
  inditas i;
  std::function<void(const fs::path&)> elokeszit;  // sets up the folder, when given
  int vege;
  std::string ki;                     // standard output (the terminal's text when it is one)
  bool ki_eleje;                      // `ki` only begins the text
  bool var;                           // waits for a key
  std::optional<std::string> ki_txt;  // ki.txt after; none: not there
};

TEST_F(Kapcsolok, KapcsolokEsVarakozas) {
  if (!van_terminal()) GTEST_SKIP() << "no pseudo-terminal here";
  const std::vector<std::string> futas_ = {"be.txt", "ki.txt"};
  const hova T = hova::terminal, C = hova::cso, F = hova::fajl, H = hova::hozzafuzes;
  auto tartalma = [](std::string nev, std::string bajtok) {
    return std::function<void(const fs::path&)>([=](const fs::path& d) { kiir(d / nev, bajtok); });
  };
  const std::function<void(const fs::path&)> semmi = [](const fs::path&) {};
  const std::string kVegyes = vegyes();
  const std::vector<eset> esetek = {
      // The key press: only when standard input and output are both terminals.
      {"two terminals: the prompt and the wait",
       {futas_, T, T, T},
       semmi,
       0,
       kPeldaKonzol + kPrompt + "\n",
       false,
       true},
      {"output into a file: no wait", {futas_, T, F, T}, semmi, 0, kPeldaKonzol},
      {"output into a pipe: no wait", {futas_, T, C, T}, semmi, 0, kPeldaKonzol},
      {"usage at two terminals waits",
       {{"be.txt"}, T, T, T},
       semmi,
       1,
       kHasznalat + kPrompt + "\n",
       false,
       true,
       std::nullopt},
      {"usage into a pipe: no wait",
       {{}, T, C, T},
       semmi,
       1,
       kHasznalat,
       false,
       false,
       std::nullopt},
      // Options.
      {"--help", {{"--help"}, T, T, T}, semmi, 0, kHasznalat + "\n", true, false, std::nullopt},
      {"-h", {{"-h"}}, semmi, 0, kHasznalat + "\n", true, false, std::nullopt},
      {"--version",
       {{"--version"}, T, T, T},
       semmi,
       0,
       "kapcsolo " KAPCSOLO_VERZIO "\n",
       false,
       false,
       std::nullopt},
      {"-V", {{"-V"}}, semmi, 0, "kapcsolo " KAPCSOLO_VERZIO "\n", false, false, std::nullopt},
      {"-q at two terminals: only the prompt",
       {{"-q", "be.txt", "ki.txt"}, T, T, T},
       semmi,
       0,
       std::string(kPrompt) + "\n",
       false,
       true},
      {"--quiet into a pipe: nothing", {{"--quiet", "be.txt", "ki.txt"}}, semmi, 0, ""},
      {"--: the two names after it", {{"--", "be.txt", "ki.txt"}}, semmi, 0, kPeldaKonzol},
      {"--: a file named --check",
       {{"--", "--check", "ki.txt"}},
       tartalma("--check", kPeldaBe),
       0,
       kPeldaKonzol},
      {"--check at two terminals: nothing to report, no wait",
       {{"--check", "be.txt"}, T, T, T},
       semmi,
       0,
       "",
       false,
       false,
       std::nullopt},
      {"--check of a missing file",
       {{"--check", "nincs.txt"}, T, T, T},
       semmi,
       1,
       kNemNyithato,
       false,
       false,
       std::nullopt},
      // Any other call keeps its meaning: two names are the files.
      {"-q and one name: the input -q",
       {{"-q", "ki.txt"}},
       tartalma("-q", kPeldaBe),
       0,
       kPeldaKonzol},
      {"--help and one name: the input --help",
       {{"--help", "ki.txt"}},
       {},
       1,
       kNemNyithato,
       false,
       false,
       std::nullopt},
      {"-- and one name: the input --",
       {{"--", "ki.txt"}},
       tartalma("--", kPeldaBe),
       0,
       kPeldaKonzol},
      {"--check without a name", {{"--check"}}, semmi, 1, kHasznalat, false, false, std::nullopt},
      {"--check and two names",
       {{"--check", "be.txt", "ki.txt"}},
       {},
       1,
       kHasznalat,
       false,
       false,
       std::nullopt},
      {"-q and three names",
       {{"-q", "be.txt", "ki.txt", "x"}},
       {},
       1,
       kHasznalat,
       false,
       false,
       std::nullopt},
      // The output file is standard output's own: through its descriptor, in
      // the order of the run.
      {"/dev/stdout, >",
       {{"be.txt", "/dev/stdout"}, hova::semmi, F},
       tartalma("konzol.txt", "regi\n"),
       0,
       kVegyes,
       false,
       false,
       std::nullopt},
      {"/dev/stdout, >>",
       {{"be.txt", "/dev/stdout"}, hova::semmi, H},
       tartalma("konzol.txt", "regi\n"),
       0,
       "regi\n" + kVegyes,
       false,
       false,
       std::nullopt},
      {"/dev/stdout, a pipe",
       {{"be.txt", "/dev/stdout"}},
       {},
       0,
       kVegyes,
       false,
       false,
       std::nullopt},
      {"/proc/self/fd/1, a pipe",
       {{"be.txt", "/proc/self/fd/1"}},
       {},
       0,
       kVegyes,
       false,
       false,
       std::nullopt},
      {"the console's file by its name, >>",
       {{"be.txt", "konzol.txt"}, hova::semmi, H},
       tartalma("konzol.txt", "regi\n"),
       0,
       "regi\n" + kVegyes,
       false,
       false,
       std::nullopt},
      {"-q, /dev/stdout, >>",
       {{"-q", "be.txt", "/dev/stdout"}, hova::semmi, H},
       tartalma("konzol.txt", "regi\n"),
       0,
       "regi\n" + kPeldaKi,
       false,
       false,
       std::nullopt},
      {"-q, /dev/fd/1, a pipe",
       {{"-q", "be.txt", "/dev/fd/1"}},
       {},
       0,
       kPeldaKi,
       false,
       false,
       std::nullopt},
  };
  for (const eset& e : esetek) {
    SCOPED_TRACE(e.nev);
    kiir(dir_ / "be.txt", kPeldaBe);
    if (e.elokeszit) e.elokeszit(dir_);
    const futas f = futtat(e.i);
    EXPECT_EQ(f.vege, e.vege) << f.ki;
    if (e.ki_eleje)
      EXPECT_TRUE(f.ki.starts_with(e.ki)) << f.ki;
    else
      EXPECT_EQ(f.ki, e.ki);
    EXPECT_EQ(f.vart, e.var);
    EXPECT_EQ(f.hiba, "");
    if (e.ki_txt)
      EXPECT_EQ(tartalom(dir_ / "ki.txt"), *e.ki_txt);
    else
      EXPECT_FALSE(fs::exists(dir_ / "ki.txt"));
    for (const auto& f : fs::directory_iterator(dir_)) fs::remove_all(f.path());
  }
}

// The help text names every option.
TEST_F(Kapcsolok, SugoMindenKapcsolot) {
  const futas f = futtat(inditas({"--help"}));
  for (const char* k : {"-q, --quiet", "--check", "--", "-h, --help", "-V, --version"})
    EXPECT_NE(f.ki.find(k), std::string::npos) << k;
}

// Each fixture under ellenorzes/ (NAME.txt) gives exactly its reports
// (NAME.hibak) on the error stream and status 1; the worked examples give none
// and status 0. Nothing goes to standard output and no file is written.
TEST_F(Kapcsolok, Ellenorzes) {
  struct bemenet {
    fs::path ut;
    std::string hibak;
  };
  std::vector<bemenet> esetek;
  for (const auto& e : fs::directory_iterator(kPeldak.parent_path() / "ellenorzes")) {
    if (e.path().extension() != ".txt") continue;
    fs::path hibak = e.path();
    esetek.push_back({e.path(), tartalom(hibak.replace_extension(".hibak"))});
    EXPECT_FALSE(esetek.back().hibak.empty()) << e.path();
  }
  EXPECT_GE(esetek.size(), 6u);
  for (const char* p : {"pelda", "pelda_sorveggel", "pelda_crlf", "pelda_crlf_sorvege_nelkul"})
    esetek.push_back({kPeldak / (std::string(p) + ".be.txt"), ""});
  esetek.push_back({kPeldak.parent_path().parent_path() / "examples" / "pelda.txt", ""});
  for (const bemenet& b : esetek) {
    SCOPED_TRACE(b.ut.string());
    const std::string nev = b.ut.filename().string();
    fs::copy_file(b.ut, dir_ / nev);
    const futas f = futtat(inditas({"--check", nev}));
    EXPECT_EQ(f.vege, b.hibak.empty() ? 0 : 1);
    EXPECT_EQ(f.hiba, b.hibak);
    EXPECT_EQ(f.ki, "");
    EXPECT_EQ(kapcsolo::teszt::fajlai(dir_), std::vector<std::string>{nev});
    fs::remove(dir_ / nev);
  }
}

// A run whose output is a FIFO that is read only after a while takes that
// long. Its progress line shows on a terminal as standard error, and is
// blanked at the end; it never shows in a pipe, nor where the listing goes to
// the same terminal. The output file's bytes are the same in every case.
TEST_F(Kapcsolok, Haladas) {
  if (!van_terminal()) GTEST_SKIP() << "no pseudo-terminal here";
  const nagy_futas n = nagy();
  const std::string &be = n.be, &ki = n.ki;
  struct haladas_eset {
    std::string nev;
    inditas i;
    bool latszik;
  };
  const hova T = hova::terminal;
  const std::vector<haladas_eset> esetek = {
      {"standard error a terminal, the listing into a file",
       {{"be.txt", "ki.fifo"}, hova::semmi, hova::fajl, T, "ki.fifo", "eredmenysor"},
       true},
      {"quiet, both at the terminal",
       {{"-q", "be.txt", "ki.fifo"}, hova::semmi, T, T, "ki.fifo", "eredmenysor"},
       true},
      {"standard error a pipe",
       {{"be.txt", "ki.fifo"}, hova::semmi, T, hova::cso, "ki.fifo"},
       false},
      {"the listing at the same terminal",
       {{"be.txt", "ki.fifo"}, hova::semmi, T, T, "ki.fifo"},
       false},
  };
  for (const haladas_eset& e : esetek) {
    SCOPED_TRACE(e.nev);
    kiir(dir_ / "be.txt", be);
    const futas f = futtat(e.i);
    EXPECT_EQ(f.vege, 0);
    EXPECT_TRUE(f.fifo == ki) << f.fifo.size();
    EXPECT_EQ(f.hiba, "");
    if (e.i.ki != hova::terminal) {
      EXPECT_EQ(f.ki.find("eredmenysor"), std::string::npos) << "on standard output";
    }
    const std::string& t = f.terminal;
    EXPECT_EQ(t.find("eredmenysor") != std::string::npos, e.latszik) << t.substr(0, 300);
    if (e.latszik) {
      // Each line rewrites the one before from its start: "\r", then the
      // phase; the last "\r" ends blanks that cover the longest line.
      EXPECT_EQ(t.find("\rosszekapcsolas: "), t.find('\r'));
      ASSERT_TRUE(t.ends_with("\r"));
      const std::size_t utolso = t.rfind('\r', t.size() - 2);
      const std::string ures = t.substr(utolso + 1, t.size() - utolso - 2);
      EXPECT_EQ(ures, std::string(ures.size(), ' '));
      std::size_t leghosszabb = 0;
      for (std::size_t i = 0, j; (j = t.find('\r', i + 1)) < utolso; i = j)
        leghosszabb = std::max(leghosszabb, t.find_last_not_of(' ', j - 1) - i);
      EXPECT_GE(ures.size(), leghosszabb);
    }
    for (const auto& d : fs::directory_iterator(dir_)) fs::remove_all(d.path());
  }
}

}  // namespace
