// Work shared among threads: `egyutt` runs one task per thread, this thread
// among them, and returns when all have ended. Nothing else is shared through
// it; each task works on what its number gives it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kapcsolo {

// The threads to use for `db` pieces of work, each worth starting a thread for
// only when at least `legalabb` of them fall to it.
inline unsigned szalak_hozza(unsigned szalak, std::size_t db, std::size_t legalabb) {
  std::size_t ertelmes = std::max<std::size_t>(1, db / std::max<std::size_t>(1, legalabb));
  return static_cast<unsigned>(std::min<std::size_t>(std::max(1u, szalak), ertelmes));
}

// Runs feladat(i) for i = 0 .. db - 1, each on a thread of its own (task 0 on
// this one). The first exception a task raises is raised again here once all
// have ended. Where no further thread can be started, this thread runs the
// remaining tasks itself, one after the other.
template <class F>
void egyutt(unsigned db, F&& feladat) {
  std::mutex m;
  std::exception_ptr hiba;
  auto futtat = [&](unsigned i) {
    try {
      feladat(i);
    } catch (...) {
      std::lock_guard zar(m);
      if (!hiba) hiba = std::current_exception();
    }
  };
  std::vector<std::thread> szalak;
  unsigned inditott = 1;
  try {
    for (; inditott < db; ++inditott) szalak.emplace_back(futtat, inditott);
  } catch (const std::system_error&) {
  }
  futtat(0);
  for (unsigned i = inditott; i < db; ++i) futtat(i);
  for (std::thread& sz : szalak) sz.join();
  if (hiba) std::rethrow_exception(hiba);
}

// The part [eleje, vege) of `db` items that piece i of `darab` takes.
inline std::pair<std::size_t, std::size_t> resze(std::size_t db, unsigned i, unsigned darab) {
  return {db * i / darab, db * (i + 1) / darab};
}

}  // namespace kapcsolo
