// What is given back on a thread of its own is gone, on that thread, by the
// time its giver's scope ends, however long its destruction takes; a second
// object waits for the first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace kapcsolo
