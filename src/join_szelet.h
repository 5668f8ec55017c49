// Puts the result rows of one group back into the product's order, in bounded
// memory.
//
// A walk in an order other than the header's finds a group's result rows out
// of order. Each is offered here as a tuple: the rows (their offsets in the
// store) that it takes from the levels after the group's, in header order.
// Since a table's rows lie in the store in input order, comparing two tuples
// entry by entry compares the product positions of their result rows.
//
// At most `keret` bytes of tuples are held. When a pass over the group offers
// more, the larger half is let go and only tuples below the smallest of them
// are kept from then on; the caller then walks the group again, and this pass
// takes only the tuples after the last one written. Every pass writes at
// least half a buffer, and tuples are written exactly once, in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace kapcsolo {

// H: the store's offsets.
template <class H>
class szelet {
 public:
  szelet(std::size_t szelesseg, std::size_t keret)
      : w_(szelesseg),
        kapacitas_(
            std::max<std::size_t>(2, keret / (szelesseg * sizeof(H) + sizeof(std::uint32_t)))) {}

  // Offers one tuple of the pass under way.
  void ad(const H* t) {
    if (van_also_ && !kisebb(also_.data(), t)) return;
    if (van_felso_ && !kisebb(t, felso_.data())) return;
    if (adat_.size() == adat_.capacity())  // grown by doubling, never past the budget
      adat_.reserve(std::min(kapacitas_ * w_, std::max<std::size_t>(64 * w_, 2 * adat_.size())));
    adat_.insert(adat_.end(), t, t + w_);
    if (adat_.size() == kapacitas_ * w_) felez();
  }

  // Ends a pass: calls `ki` with each tuple kept, in order. Returns true when
  // tuples were let go, so that the group must be walked once more.
  template <class Kiiro>
  bool lezar(Kiiro&& ki) {
    std::vector<std::uint32_t> sorrend = indexek(adat_.size() / w_);
    std::sort(sorrend.begin(), sorrend.end(),
              [&](std::uint32_t a, std::uint32_t b) { return kisebb(sor(a), sor(b)); });
    for (std::uint32_t i : sorrend) ki(sor(i));
    bool tobb = van_felso_;
    van_also_ = tobb && !sorrend.empty();
    if (van_also_) also_.assign(sor(sorrend.back()), sor(sorrend.back()) + w_);
    van_felso_ = false;
    adat_.clear();
    return tobb;
  }

 private:
  bool kisebb(const H* a, const H* b) const {
    return std::lexicographical_compare(a, a + w_, b, b + w_);
  }
  const H* sor(std::uint32_t i) const { return adat_.data() + std::size_t{i} * w_; }
  static std::vector<std::uint32_t> indexek(std::size_t db) {
    std::vector<std::uint32_t> v(db);
    std::iota(v.begin(), v.end(), 0u);
    return v;
  }

  // Keeps the smaller half; the smallest of the larger half becomes the bound.
  void felez() {
    std::size_t db = adat_.size() / w_, fel = db / 2;
    std::vector<std::uint32_t> sorrend = indexek(db);
    std::nth_element(sorrend.begin(), sorrend.begin() + static_cast<std::ptrdiff_t>(fel),
                     sorrend.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return kisebb(sor(a), sor(b)); });
    felso_.assign(sor(sorrend[fel]), sor(sorrend[fel]) + w_);
    van_felso_ = true;
    // Moved forward in place: a kept tuple never lands behind where it was.
    sorrend.resize(fel);
    std::sort(sorrend.begin(), sorrend.end());
    for (std::size_t i = 0; i < fel; ++i)
      std::copy_n(adat_.data() + std::size_t{sorrend[i]} * w_, w_, adat_.data() + i * w_);
    adat_.resize(fel * w_);
  }

  const std::size_t w_;
  const std::size_t kapacitas_;  // tuples held at most
  std::vector<H> adat_;
  std::vector<H> also_, felso_;  // bounds, both exclusive
  bool van_also_ = false, van_felso_ = false;
};

}  // namespace kapcsolo
