// The join on several threads gives exactly the bytes of one thread (and
// the walk in batches those of the walk of one row at a time): for
// every number of threads, chunk size and block size, with the walk started
// beside the listing or after it, on joins whose chunks finish out of order,
// outgrow their block and wait for their turn, or put groups back in order,
// with indexes built and tables reduced by several threads too. Small enough
// to run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "referencia.h"
#include "sorrendi_iro.h"

namespace kapcsolo {
namespace {

std::string futtat(const std::string& be, const gyors_beallitas& b) {
  std::ostringstream fajl, konzol;
  EXPECT_TRUE(feldolgoz(be, fajl, konzol, ut::gyors, b));
  return konzol.str() + "\n--- file ---\n" + fajl.str();
}

std::string tabla(const std::string& fej, int sorok, int modulus, std::mt19937& g) {
  std::string s = fej + "\n";
  for (int i = 0; i < sorok; ++i) {
    s += std::to_string(std::uniform_int_distribution<int>(0, modulus)(g));
    s += ',';
    s += std::to_string(i);
    s += '\n';
  }
  return s + "\n";
}

struct eset {
  const char* nev;
  std::string bemenet;
};

std::vector<eset> esetek() {
  std::mt19937 g(5);
  // A key join with repeated and missing keys.
  std::string kulcs = "join(A,B)\n\n" + tabla("A(k int, a int)", 3000, 2000, g) +
                      tabla("B(k int, b int)", 3000, 2000, g);
  // A cross product: every row of A gives every row of B, so one chunk's
  // text outgrows its block many times over.
  std::string kereszt = "join(A,B)\n\n" + tabla("A(i int, a int)", 40, 1000, g) +
                        tabla("B(j int, b int)", 1500, 1000, g);
  // Tables named before the table that connects them: groups of rows put
  // back in order, in every worker.
  std::string csoport = "join(D,E,F)\n\n" + tabla("D(d int, x int)", 1500, 50, g) +
                        tabla("E(e int, y int)", 60, 50, g) + tabla("F(d int, e int)", 2000, 50, g);
  return {{"key", kulcs}, {"cross", kereszt}, {"groups", csoport}};
}

TEST(JoinSzalakon, UgyanazokABajtok) {
  for (const eset& e : esetek()) {
    SCOPED_TRACE(e.nev);
    const std::string egy = futtat(e.bemenet, {.szalak = 1});
    ASSERT_EQ(futtat(e.bemenet, {.szalak = 1, .kotegekben = false}), egy);
    for (unsigned szalak : {2u, 3u, 8u})
      for (std::size_t darab : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{500}})
        for (std::size_t blokk : {std::size_t{1}, std::size_t{100}, std::size_t{256} << 10})
          for (std::size_t elobb : {std::size_t{0}, gyors_beallitas{}.elobb_meret}) {
            SCOPED_TRACE(testing::Message() << szalak << " threads, chunk " << darab << ", block "
                                            << blokk << (elobb == 0 ? ", beside the listing" : ""));
            ASSERT_EQ(futtat(e.bemenet, {.szalak = szalak,
                                         .darab = darab,
                                         .blokk = blokk,
                                         .sor_szalankent = darab + 1,
                                         .elobb_meret = elobb}),
                      egy);
          }
    // With room for a few rows only, groups are put in order over many passes.
    EXPECT_EQ(futtat(e.bemenet, {.keret = 256, .szalak = 3, .darab = 5}), egy);
  }
}

// Chunks finished in any order by any thread are written in chunk order.
TEST(JoinSzalakon, SorrendiIroSorrendben) {
  constexpr std::size_t kDarabok = 60;
  std::ostringstream fajl_folyam, konzol_folyam;
  {
    kimenet fajl(fajl_folyam), konzol(konzol_folyam);
    sorrendi_iro iro(fajl, konzol, 3, 8);
    std::vector<std::thread> szalak;
    for (unsigned sz = 0; sz < 4; ++sz)
      szalak.emplace_back([&, sz] {
        std::mt19937 g(sz);
        // Thread sz takes chunks sz, sz + 4, ...: later chunks often finish first.
        for (std::size_t i = sz; i < kDarabok; i += 4) {
          ASSERT_TRUE(iro.kezd(i));
          std::string s = "<";
          s += std::to_string(i);
          std::this_thread::sleep_for(std::chrono::microseconds(g() % 300));
          if (i % 5 == 0) {
            ASSERT_TRUE(iro.resz(i, s));  // a large chunk hands over early
          }
          s += ">";
          iro.vege(i, s);
          EXPECT_TRUE(s.empty());
        }
      });
    for (std::thread& sz : szalak) sz.join();
  }
  std::string vart;
  for (std::size_t i = 0; i < kDarabok; ++i) {
    vart += "<";
    vart += std::to_string(i);
    vart += ">";
  }
  EXPECT_EQ(konzol_folyam.str(), vart);
  EXPECT_EQ(fajl_folyam.str(), vart);
}

// A stream whose first write waits until `engedd` is called.
class lassu_folyam : public std::streambuf {
 public:
  void engedd() {
    std::lock_guard zar(m_);
    szabad_ = true;
    cv_.notify_all();
  }
  std::string str() const { return s_; }
  // Whether a write has begun waiting, within a few seconds.
  bool var_mar() {
    std::unique_lock zar(m_);
    return cv_.wait_for(zar, std::chrono::seconds(10), [&] { return var_; });
  }

 protected:
  std::streamsize xsputn(const char* p, std::streamsize n) override {
    std::unique_lock zar(m_);
    var_ = true;
    cv_.notify_all();
    cv_.wait(zar, [&] { return szabad_; });
    s_.append(p, static_cast<std::size_t>(n));
    return n;
  }
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    const char ch = static_cast<char>(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool szabad_ = false, var_ = false;
  std::string s_;
};

// While the oldest chunk's text is being written, a worker that completes a
// later chunk leaves its text and goes on: it does not wait for the write.
TEST(JoinSzalakon, SorrendiIroNemVarIrasra) {
  lassu_folyam lassu;
  std::ostream fajl_folyam(&lassu);
  std::ostringstream konzol_folyam;
  kimenet fajl(fajl_folyam), konzol(konzol_folyam);
  sorrendi_iro iro(fajl, konzol, 4, 1 << 20);
  ASSERT_TRUE(iro.kezd(0));
  ASSERT_TRUE(iro.kezd(1));
  std::string elso = "<0>", masodik = "<1>";
  std::thread ir([&] { iro.vege(0, elso); });  // waits inside the write
  EXPECT_TRUE(lassu.var_mar());
  auto kesz = std::async(std::launch::async, [&] { iro.vege(1, masodik); });
  const bool nem_vart = kesz.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  lassu.engedd();
  ir.join();
  kesz.wait();
  EXPECT_TRUE(nem_vart);
  EXPECT_EQ(lassu.str(), "<0><1>");
  EXPECT_EQ(konzol_folyam.str(), "<0><1>");
}

// Behind a gate, the chunks wait for what comes before them, whoever opens
// it: the worker that finds it may when it completes a chunk, one that would
// have to wait (the bound of held text reached, or a large chunk to hand
// over), or the end. A gate that says stop lets no chunk through.
TEST(JoinSzalakon, SorrendiIroKapu) {
  constexpr std::size_t kDarabok = 40, kSoha = kDarabok + 1;
  struct eset {
    const char* nev;
    std::size_t nyithato_utana;  // chunks completed before the gate says it may open
    std::size_t zarva_korlat;
    std::size_t nagy;  // the chunk that hands its text over early (kSoha: none)
    bool rendben;      // what opening it says
  };
  const std::vector<eset> esetek = {
      {"opened by a worker once it may", 7, 1 << 20, kSoha, true},
      {"opened by a worker at the bound", kSoha, 20, kSoha, true},
      {"opened by a large chunk", kSoha, 1 << 20, 5, true},
      {"opened at the end", kSoha, 1 << 20, kSoha, true},
      {"stops the run at the bound", kSoha, 20, kSoha, false},
      {"stops the run at a large chunk", kSoha, 1 << 20, 5, false},
      {"stops the run at the end", kSoha, 1 << 20, kSoha, false},
  };
  for (const eset& e : esetek) {
    SCOPED_TRACE(e.nev);
    std::ostringstream fajl_folyam, konzol_folyam;
    std::atomic<std::size_t> keszek{0};
    std::atomic<int> nyitasok{0};
    std::atomic<bool> megallt{false};
    bool befejezve = false;
    {
      kimenet fajl(fajl_folyam), konzol(konzol_folyam);
      const sorrendi_iro::kapu kapu{[&] { return keszek.load() >= e.nyithato_utana; },
                                    [&] {
                                      ++nyitasok;
                                      fajl.ir('[');
                                      konzol.ir('[');
                                      return e.rendben;
                                    }};
      sorrendi_iro iro(fajl, konzol, 64, 8, &kapu, e.zarva_korlat);
      std::vector<std::thread> szalak;
      for (unsigned sz = 0; sz < 3; ++sz)
        szalak.emplace_back([&, sz] {
          for (std::size_t i = sz; i < kDarabok; i += 3) {
            std::string s = "<";
            s += std::to_string(i);
            if (!iro.kezd(i) || (i == e.nagy && !iro.resz(i, s))) return megallt.store(true);
            s += ">";
            iro.vege(i, s);
            ++keszek;
          }
        });
      for (std::thread& sz : szalak) sz.join();
      befejezve = iro.befejez();
    }
    std::string vart = "[";
    for (std::size_t i = 0; i < kDarabok && e.rendben; ++i) {
      vart += "<";
      vart += std::to_string(i);
      vart += ">";
    }
    EXPECT_EQ(nyitasok.load(), 1);
    EXPECT_EQ(befejezve, e.rendben);
    EXPECT_EQ(megallt.load(), !e.rendben && (e.zarva_korlat < 100 || e.nagy != kSoha));
    EXPECT_EQ(konzol_folyam.str(), vart);
    EXPECT_EQ(fajl_folyam.str(), vart);
  }
}

// A stopped run wakes whoever waits for its turn.
TEST(JoinSzalakon, SorrendiIroLealls) {
  std::ostringstream f, k;
  kimenet fajl(f), konzol(k);
  sorrendi_iro iro(fajl, konzol, 1, 0);
  std::string s = "x";
  std::thread var([&] {
    EXPECT_FALSE(iro.resz(1, s));  // chunk 0 never ends
    EXPECT_FALSE(iro.kezd(5));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  iro.leall();
  var.join();
  EXPECT_EQ(k.str(), "");
}

}  // namespace
}  // namespace kapcsolo
