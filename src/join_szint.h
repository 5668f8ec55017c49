// What the walk of the fast join needs of one level (one operand of the
// header) besides the plan: its table, its rows left by the reductions and
// the index of its keys. Made once by the join stage and only read by the
// walks, on any number of threads.
//
// Levels alike (a table named many times, reduced and looked up alike) share
// one record: a header may name a table a million times, and each level then
// costs the number of its record.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <unordered_map>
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
    auto [it, beszurva] = elso_.try_emplace(kulcsa(uj), 0);
    std::uint32_t a = it->second;
    if (beszurva || !(adatok_[a] == uj)) {
      a = static_cast<std::uint32_t>(adatok_.size());
      adatok_.push_back(uj);
      if (beszurva) it->second = a;
    }
    if (k == hol_.size()) {
      hol_.push_back(a);
    } else {
      hol_[k] = a;
    }
  }
  void foglal(std::size_t n) { hol_.reserve(n); }

 private:
  static std::size_t kulcsa(const szint_adatai<H>& a) {
    std::hash<const void*> h;
    return h(a.tabla) ^ (h(a.sorok.data()) * 31) ^ (a.sorok.size() * 131) ^ (h(a.index) * 1009);
  }

  std::vector<std::uint32_t> hol_;  // per level, its record
  std::vector<szint_adatai<H>> adatok_;
  std::unordered_map<std::size_t, std::uint32_t> elso_;  // by a hash of the record
};

}  // namespace kapcsolo
