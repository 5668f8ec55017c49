// The key press at the end of a run, on a real terminal: the built program is
// started with a pseudo-terminal as its standard input and output, must show
// its prompt, end on one key without Enter, and leave the terminal's settings
// as it found them, also when the key is Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "ideiglenes_mappa.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPrompt[] = "Nyomjon meg egy billentyut a folytatashoz . . .";

struct terminal {
  int mester = -1;
  std::string szolga_nev;

  bool nyit() {
    mester = posix_openpt(O_RDWR | O_NOCTTY);
    if (mester < 0 || grantpt(mester) != 0 || unlockpt(mester) != 0) return false;
    const char* nev = ptsname(mester);
    if (nev == nullptr) return false;
    szolga_nev = nev;
    return true;
  }
  ~terminal() {
    if (mester >= 0) close(mester);
  }

  // Reads what the program wrote until `minta` shows up or time runs out.
  bool var_ra(std::string& eddig, const std::string& minta) {
    fcntl(mester, F_SETFL, fcntl(mester, F_GETFL) | O_NONBLOCK);
    auto hatarido = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char puffer[4096];
    while (eddig.find(minta) == std::string::npos) {
      if (std::chrono::steady_clock::now() > hatarido) return false;
      ssize_t n = read(mester, puffer, sizeof puffer);
      if (n > 0) {
        eddig.append(puffer, static_cast<std::size_t>(n));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }
};

// Starts the program on the terminal's far side, in a session of its own.
pid_t indit(const std::string& szolga_nev, const fs::path& be, const fs::path& ki) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  int szolga = open(szolga_nev.c_str(), O_RDWR);
  if (szolga < 0) _exit(127);
  dup2(szolga, STDIN_FILENO);
  dup2(szolga, STDOUT_FILENO);
  execl(KAPCSOLO_PROGRAM, KAPCSOLO_PROGRAM, be.c_str(), ki.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

class Billentyu : public kapcsolo::teszt::ideiglenes_mappa<testing::TestWithParam<char>> {
 protected:
  void SetUp() override {
    ideiglenes_mappa::SetUp();
    fs::copy_file(fs::path(KAPCSOLO_PELDAK) / "pelda.be.txt", dir_ / "be.txt");
  }
};

TEST_P(Billentyu, EgyBillentyureVegetEr) {
  terminal t;
  if (!t.nyit()) GTEST_SKIP() << "no pseudo-terminal here";
  // The settings the program finds, read on the terminal's far side.
  int szolga = open(t.szolga_nev.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(szolga, 0);
  termios elotte{};
  ASSERT_EQ(tcgetattr(szolga, &elotte), 0);

  pid_t pid = indit(t.szolga_nev, dir_ / "be.txt", dir_ / "ki.txt");
  ASSERT_GT(pid, 0);
  std::string kiirt;
  bool volt_prompt = t.var_ra(kiirt, kPrompt);
  if (volt_prompt) {
    // The whole run is written and the output file complete before it waits.
    EXPECT_TRUE(fs::exists(dir_ / "ki.txt"));
    char billentyu = GetParam();
    EXPECT_EQ(write(t.mester, &billentyu, 1), 1);
  }
  int allapot = 0;
  for (int i = 0; i < 500 && waitpid(pid, &allapot, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(pid, &allapot, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &allapot, 0);
    FAIL() << "the program did not end after the key press; it wrote:\n" << kiirt;
  }
  ASSERT_TRUE(volt_prompt) << kiirt;
  ASSERT_TRUE(WIFEXITED(allapot));
  EXPECT_EQ(WEXITSTATUS(allapot), 0);
  // The listing came before the prompt; the key itself is not echoed.
  EXPECT_NE(kiirt.find("result(x int,y char(1),z int)"), std::string::npos);
  EXPECT_LT(kiirt.find("result("), kiirt.find(kPrompt));

  termios utana{};
  ASSERT_EQ(tcgetattr(szolga, &utana), 0);
  EXPECT_EQ(utana.c_lflag, elotte.c_lflag);
  EXPECT_EQ(utana.c_cc[VMIN], elotte.c_cc[VMIN]);
  EXPECT_EQ(utana.c_cc[VTIME], elotte.c_cc[VTIME]);
  close(szolga);
}

INSTANTIATE_TEST_SUITE_P(Billentyuk, Billentyu, testing::Values('x', '\x03'),
                         [](const testing::TestParamInfo<char>& i) {
                           return i.param == '\x03' ? std::string("CtrlC") : std::string("Betu");
                         });

}  // namespace
