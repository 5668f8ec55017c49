// Work shared among threads: `egyutt` runs one task per thread and returns
// when all have ended, the first exception of any task raised again. Nothing
// else is shared through it; each task works on what its number gives it.
// `hatter_elengedes` destroys an object on a thread of its own, beside the
// caller, and waits for it before it goes itself.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <exception>
#include <memory>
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

// Whether the calling thread runs a task itself or only waits for them.
enum class hivo_szal { dolgozik, var };

// What `egyutt` does with each thread it starts, as soon as it has: nothing.
struct semmit_sem {
  void operator()(std::thread&) const {}
};

// Runs feladat(i) for i = 0 .. db - 1 (db at least 1), each on a thread of
// its own; with hivo_szal::dolgozik task 0 runs on this thread. The first
// exception a task raises is raised again here once all have ended. Where no
// further thread can be started, this thread runs the remaining tasks itself,
// one after the other. `indult` is called with each thread started, before
// the next is.
template <class F, class U = semmit_sem>
void egyutt(unsigned db, F&& feladat, hivo_szal hivo = hivo_szal::dolgozik, U indult = {}) {
  assert(db >= 1);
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
  const unsigned elso_uj = hivo == hivo_szal::dolgozik ? 1 : 0;
  unsigned inditott = elso_uj;
  try {
    for (; inditott < db; ++inditott) indult(szalak.emplace_back(futtat, inditott));
  } catch (const std::system_error&) {
  }
  if (elso_uj == 1) futtat(0);
  for (unsigned i = inditott; i < db; ++i) futtat(i);
  for (std::thread& sz : szalak) sz.join();
  if (hiba) std::rethrow_exception(hiba);
}

// Destroys what it is given on a thread of its own, while the caller goes
// on: a large store's memory, given back at a run's end, takes about as long
// as closing and renaming the output file beside it. The destructor (and the
// next `ad`) waits until it is gone. Where no thread can be started, the
// object is destroyed at once, on the caller's thread.
class hatter_elengedes {
 public:
  hatter_elengedes() = default;
  hatter_elengedes(const hatter_elengedes&) = delete;
  hatter_elengedes& operator=(const hatter_elengedes&) = delete;
  ~hatter_elengedes() { var(); }

  template <class T>
  void ad(std::unique_ptr<T> p) {
    var();
    try {
      szal_ = std::thread([p = std::move(p)]() mutable { p.reset(); });
    } catch (const std::system_error&) {
    }  // the thread's function, and p with it, is gone already
  }

  void var() {
    if (szal_.joinable()) szal_.join();
  }

 private:
  std::thread szal_;
};

// The part [eleje, vege) of `db` items that piece i of `darab` takes.
inline std::pair<std::size_t, std::size_t> resze(std::size_t db, unsigned i, unsigned darab) {
  return {db * i / darab, db * (i + 1) / darab};
}

}  // namespace kapcsolo
