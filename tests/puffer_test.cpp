// The run's large arrays around the sizes where their allocation changes
// (half a large page, a large page, a last part of half a large page): they
// hold what is written into them through growing and shrinking, a large one
// begins at a large page's start, and each is freed the way it was made (the
// sanitizers' build checks that pairing).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "puffer.h"

namespace kapcsolo {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

template <class T>
void kitolt(nagy_tomb<T>& t, std::size_t tol) {
  for (std::size_t i = tol; i < t.size(); ++i) t[i] = static_cast<T>(i * 7 + 3);
}

template <class T>
bool ep(const nagy_tomb<T>& t, std::size_t db) {
  for (std::size_t i = 0; i < db; ++i)
    if (t[i] != static_cast<T>(i * 7 + 3)) return false;
  return true;
}

template <class T>
void meretek_korul() {
  const std::vector<std::size_t> bajtok{kMiB - 1,     kMiB,         2 * kMiB - 1, 2 * kMiB,
                                        2 * kMiB + 1, 3 * kMiB - 1, 3 * kMiB,     5 * kMiB + 7,
                                        64,           5 * kMiB / 2};
  nagy_tomb<T> t;
  for (std::size_t b : bajtok) {
    SCOPED_TRACE(b);
    const std::size_t db = b / sizeof(T), regi = t.size();
    t.resize(db);
    kitolt(t, regi);
    ASSERT_TRUE(ep(t, db));
    if (t.capacity() * sizeof(T) >= kMiB) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.data()) % (2 * kMiB), 0u);
    }
    nagy_tomb<T> uj(db);
    kitolt(uj, 0);
    EXPECT_TRUE(ep(uj, db));
    t.shrink_to_fit();
    ASSERT_TRUE(ep(t, db));
  }
}

TEST(NagyTomb, MeretekKorul) {
  meretek_korul<char>();
  meretek_korul<std::uint32_t>();
  meretek_korul<std::uint64_t>();
}

}  // namespace
}  // namespace kapcsolo
