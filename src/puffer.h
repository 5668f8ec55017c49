// The allocator of the run's large arrays (the input's bytes, the rows'
// offsets, the indexes), the buffer that holds the input's bytes, and the
// laying out of several arrays in one allocation.
//
// An element made without a value is left unset, so that a file is read
// straight into the buffer, and an array filled at once is filled, without a
// pass that first fills it with zeros (for an input of gigabytes, a pass over
// memory that is about to be overwritten anyway).
//
// A large allocation (half a large page, 1 MiB, or more) begins at a large
// page's start (2 MiB), and large pages are asked for behind it: a fresh page
// costs a fault to touch, and an array of megabytes in 4 KiB pages costs
// thousands of faults and TLB misses. Its last part, under one large page, is
// made a whole large page when it is half of one or more, and otherwise stays
// in small pages: no array holds more than half a large page beyond its size
// (a large page is resident whole once touched), nor more than twice its
// size. Where the system has no large pages to give, the memory is the same,
// in small pages; so it is in a run of a small input, or once reading the
// input has found large pages dear to get (kis_lapokra_valt, platform.h). A
// small allocation is an ordinary one. An array about to be written whole
// may have its pages backed at once (egyben_foglal).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.h"

namespace kapcsolo {

template <class T>
struct nyers_kiosztas : std::allocator<T> {
  // The size of a large page, and the least allocation made in them (a
  // smaller one is an ordinary one), which is also the least last part that
  // is made a whole large page: an allocation of that size takes one.
  static constexpr std::size_t kNagyLap = std::size_t{1} << 21;
  static constexpr std::size_t kLegkisebbNagy = kNagyLap / 2;

  using std::allocator<T>::allocator;
  nyers_kiosztas() = default;
  template <class U>
  nyers_kiosztas(const nyers_kiosztas<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t b = bajtok(n);
    if (b < kLegkisebbNagy) return std::allocator<T>::allocate(n);
    const std::size_t k = lapokkal(b);
    void* p = ::operator new (k, std::align_val_t{kNagyLap});
    nagy_lapok(p, k);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t b = bajtok(n);
    if (b < kLegkisebbNagy) return std::allocator<T>::deallocate(p, n);
    ::operator delete (p, std::align_val_t{kNagyLap});
  }

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Arg>
  void construct(U* p, Arg&&... arg) {
    ::new (static_cast<void*>(p)) U(std::forward<Arg>(arg)...);
  }

 private:
  // A large allocation of b bytes, its last part made a whole large page
  // when it is half of one or more.
  static std::size_t lapokkal(std::size_t b) {
    if (b > static_cast<std::size_t>(-1) - kNagyLap) throw std::bad_array_new_length();
    const std::size_t maradek = b % kNagyLap;
    return maradek < kLegkisebbNagy ? b : b - maradek + kNagyLap;
  }
  static std::size_t bajtok(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return n * sizeof(T);
  }
};

template <class T, class U>
bool operator==(const nyers_kiosztas<T>&, const nyers_kiosztas<U>&) noexcept {
  return true;
}

// An array of the run's large ones: in large pages when large, its elements
// unset until written.
template <class T>
using nagy_tomb = std::vector<T, nyers_kiosztas<T>>;

using puffer = nagy_tomb<char>;

// Arrays of several types laid out one after another in one allocation of
// bytes (a nagy_tomb<std::byte>), each at an offset aligned for any of them:
// arrays of a few hundred kilobytes each then fill large pages together. An
// allocation's bytes made by the allocator hold whatever the arrays put in
// them; `helyen` gives an array's first element.
struct elrendezes {
  // Up to this many bytes, the scratch of building a structure is worth
  // laying out with it: beyond, each array is large enough for large pages
  // on its own, and the scratch can be given back when the building ends.
  static constexpr std::size_t kMunkavalEgyutt = std::size_t{4} << 20;

  std::size_t vege = 0;  // the bytes laid out so far

  // Lays out `bajt` bytes next; returns their offset.
  std::size_t operator()(std::size_t bajt) {
    const std::size_t hol = (vege + kIgazitas - 1) / kIgazitas * kIgazitas;
    vege = hol + bajt;
    return hol;
  }

 private:
  static constexpr std::size_t kIgazitas = 8;
};

template <class T>
T* helyen(nagy_tomb<std::byte>& memoria, std::size_t hol) {
  static_assert(alignof(T) <= 8);
  return reinterpret_cast<T*>(memoria.data() + hol);
}

// Has the pages of [p, p + bajt), an array about to be written whole (or
// nearly), backed in one call rather than by a fault for each as it is
// written: the rows' offsets and an index's memory so backed took, after a
// pause in which large pages turned dear, 0.971 (and 1.000 again) of the
// time at fk2 with 500,000 rows, 0.970 at 1M, 0.986 at chain3 and 0.988 at
// 5M rows (0.985-0.998 back to back). An array beyond 128 MiB, never
// measured so, comes a page at a time as its writing threads touch it.
inline void egyben_foglal(void* p, std::size_t bajt) {
  constexpr std::size_t kLegfeljebb = std::size_t{128} << 20;
  if (bajt <= kLegfeljebb) elore_lefoglal(p, bajt);
}

inline puffer puffer_masolat(std::string_view szoveg) {
  return puffer(szoveg.begin(), szoveg.end());
}

}  // namespace kapcsolo
