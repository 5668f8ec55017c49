// What the walk of the fast join needs of one level (one operand of the
// header) besides the plan: its table, its rows left by the reductions and
// the index of its keys. Made once by the join stage and only read by the
// walks, on any number of threads.
//
// Levels alike share one record: a level whose table is the one named just
// before it starts with that level's record, and levels that share a record
// and change alike (their rows reduced, their index made) share the new one.
// So a header that names a table a million times costs each level the
// number of its record; levels that differ cost a record each, as they
// would anyway.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "kulcs_index.h"
#include "tar.h"

namespace kapcsolo {

// H: the store's offsets.
template <class H>
struct szint_adatai {
  const tar_tabla* tabla = nullptr;
  std::span<const H> sorok;               // its rows left by the reductions, in input order
  const kulcs_index<H>* index = nullptr;  // by the plan's keys, when the level has any
  bool operator==(const szint_adatai& o) const {
    return tabla == o.tabla && sorok.data() == o.sorok.data() && sorok.size() == o.sorok.size() &&
           index == o.index;
  }
};

// The levels' records, in header order.
template <class H>
class szint_lista {
 public:
  szint_lista() = default;
  szint_lista(const szint_lista&) = delete;
  szint_lista& operator=(const szint_lista&) = delete;

  std::size_t size() const { return hol_.size(); }
  const szint_adatai<H>& operator[](std::size_t k) const { return adatok_[hol_[k]]; }

  class bejaro {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = szint_adatai<H>;
    using difference_type = std::ptrdiff_t;
    using reference = const szint_adatai<H>&;
    using pointer = const szint_adatai<H>*;
    bejaro() = default;
    bejaro(const szint_lista* l, std::size_t k) : l_(l), k_(k) {}
    const szint_adatai<H>& operator*() const { return (*l_)[k_]; }
    bejaro& operator++() {
      ++k_;
      return *this;
    }
    bejaro operator++(int) {
      bejaro b = *this;
      ++k_;
      return b;
    }
    bool operator==(const bejaro& o) const { return k_ == o.k_; }

   private:
    const szint_lista* l_ = nullptr;
    std::size_t k_ = 0;
  };
  bejaro begin() const { return {this, 0}; }
  bejaro end() const { return {this, hol_.size()}; }

  // Level k's record is `uj` from now on; k may be one past the last level.
  void allit(std::size_t k, const szint_adatai<H>& uj) {
    assert(k <= hol_.size());
    if (k == hol_.size()) {
      if (!hol_.empty() && adatok_[hol_.back()] == uj) {
        ++hanyan_[hol_.back()];
        hol_.push_back(hol_.back());
      } else {
        hol_.push_back(uj_rekord(uj));
      }
      return;
    }
    std::uint32_t& a = hol_[k];
    if (adatok_[a] == uj) return;
    const std::uint32_t utod = utod_[a];
    if (utod != kNincs && adatok_[utod] == uj) {
      --hanyan_[a];
      ++hanyan_[utod];
      a = utod;
    } else if (hanyan_[a] == 1) {
      adatok_[a] = uj;
    } else {
      --hanyan_[a];
      const std::uint32_t uj_a = uj_rekord(uj);
      utod_[a] = uj_a;
      a = uj_a;
    }
  }
  void foglal(std::size_t n) { hol_.reserve(n); }

 private:
  static constexpr std::uint32_t kNincs = ~std::uint32_t{0};

  std::uint32_t uj_rekord(const szint_adatai<H>& uj) {
    adatok_.push_back(uj);
    hanyan_.push_back(1);
    utod_.push_back(kNincs);
    return static_cast<std::uint32_t>(adatok_.size() - 1);
  }

  std::vector<std::uint32_t> hol_;  // per level, its record
  std::vector<szint_adatai<H>> adatok_;
  std::vector<std::uint32_t> hanyan_;  // per record, the levels that hold it
  // Per record, the one its levels last changed to: the next level that
  // changes from it alike takes that one (checked, since a record held by
  // one level alone is changed in place).
  std::vector<std::uint32_t> utod_;
};

}  // namespace kapcsolo
