// What is given back on a thread of its own is gone, on that thread, by the
// time its giver's scope ends, however long its destruction takes; a second
// object waits for the first. Tasks run together each see their thread
// handed to the caller's hook as it starts, and a thread moved to another
// core is kept off its starter's.
#include <gtest/gtest.h>
#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform.h"
#include "szalak.h"

namespace kapcsolo {
namespace {

// Takes its time to go, then says on which thread it went, in order.
struct lassan_megy {
  lassan_megy(std::vector<std::thread::id>& h, std::atomic<int>& e) : hol(h), eltunt(e) {}
  lassan_megy(const lassan_megy&) = delete;
  std::vector<std::thread::id>& hol;
  std::atomic<int>& eltunt;
  ~lassan_megy() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    hol.push_back(std::this_thread::get_id());
    ++eltunt;
  }
};

TEST(SzalakSzalakon, HatterbenElengedettMegvarva) {
  std::vector<std::thread::id> hol;
  std::atomic<int> eltunt{0};
  {
    hatter_elengedes elenged;
    elenged.ad(std::make_unique<lassan_megy>(hol, eltunt));
    elenged.ad(std::make_unique<lassan_megy>(hol, eltunt));
    EXPECT_GE(eltunt.load(), 1);  // the second waited for the first
  }
  EXPECT_EQ(eltunt.load(), 2);
  ASSERT_EQ(hol.size(), 2u);
  for (std::thread::id id : hol) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(SzalakSzalakon, EgyuttIndultakatMutatja) {
  for (hivo_szal hivo : {hivo_szal::dolgozik, hivo_szal::var}) {
    std::mutex m;
    std::vector<int> futott(5, 0);
    std::vector<std::thread::id> indult;
    egyutt(
        5,
        [&](unsigned i) {
          std::lock_guard zar(m);
          ++futott[i];
        },
        hivo,
        [&](std::thread& t) {
          std::lock_guard zar(m);
          indult.push_back(t.get_id());
        });
    EXPECT_EQ(futott, std::vector<int>(5, 1));
    EXPECT_EQ(indult.size(), hivo == hivo_szal::dolgozik ? 4u : 5u);
  }
}

TEST(SzalakSzalakon, MasikMagonIndul) {
  std::mutex m;
  std::condition_variable valtozott;
  bool mehet = false;
  std::thread t([&] {
    std::unique_lock zar(m);
    valtozott.wait(zar, [&] { return mehet; });
  });
  const int kihagyott = masik_magra(t);
#ifdef __linux__
  cpu_set_t sajat, uj;
  CPU_ZERO(&sajat);
  CPU_ZERO(&uj);
  ASSERT_EQ(sched_getaffinity(0, sizeof sajat, &sajat), 0);
  if (CPU_COUNT(&sajat) >= 2) {
    ASSERT_GE(kihagyott, 0);
    ASSERT_EQ(pthread_getaffinity_np(t.native_handle(), sizeof uj, &uj), 0);
    EXPECT_FALSE(CPU_ISSET(kihagyott, &uj));
    EXPECT_EQ(CPU_COUNT(&uj), CPU_COUNT(&sajat) - 1);
  } else {
    EXPECT_EQ(kihagyott, -1);  // no other core to go to
  }
#else
  EXPECT_EQ(kihagyott, -1);
#endif
  {
    std::lock_guard zar(m);
    mehet = true;
  }
  valtozott.notify_all();
  t.join();
}

}  // namespace
}  // namespace kapcsolo
