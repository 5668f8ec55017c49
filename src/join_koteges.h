// The walk of the fast join in batches: the rows, in the order and the text,
// that `bejaras` (join_bejaras.h) gives, for the plans most joins have: the
// header's order, every table regular, a first level without pairs inside
// it, and every later level looked up in its index by values of levels
// before it.
//
// Instead of one row at a time down the levels, a batch of partial rows (the
// rows chosen at the levels so far) goes through each level's lookup in a
// few short loops: their keys' hashes worked out and their buckets' bounds
// asked for; the bounds read and the first entries asked for; the first
// entries read and the texts of those of the key's hash asked for; then the
// keys compared. Each loop has the loads of many lookups under way at once,
// none waiting for the one before it, and no state of a level is kept per
// row. The partial rows are extended in order, each by its bucket's matching
// rows in the bucket's order (input order), and an extended batch goes on
// to the next level whenever it is full: so the rows come out in the
// depth-first walk's order, and no level holds more than one batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "join_sor_iro.h"
#include "join_szint.h"
#include "join_terv.h"
#include "kulcs_index.h"
#include "tar.h"

namespace kapcsolo {

// H: the store's offsets.
template <class H>
class koteges_bejaras {
 public:
  using atvevo = sor_iro::atvevo;

  // Partial rows per batch.
  static constexpr std::size_t kKoteg = 256;
  // Levels walked so at most: each holds a batch, and a longer header takes
  // the row-at-a-time walk.
  static constexpr std::size_t kLegtobbSzint = 16;

  // Whether the plan is one this walk takes (see above).
  static bool alkalmas(const terv& jointerv, const szint_lista<H>& szintek);

  // `blokk`: the text gathered before it is handed over.
  koteges_bejaras(const tar& tarolo, const terv& jointerv, const szint_lista<H>& szintek,
                  std::size_t blokk);

  // As bejaras::futtat: the result rows whose first level's row is one of
  // `elso`, their text into `ki`, handed to `atvesz` at each block. False
  // when `atvesz` stopped the run.
  bool futtat(std::span<const H> elso, std::string& ki, const atvevo& atvesz);

  // As bejaras::munka: the rows looked at so far.
  std::size_t munka() const { return munka_; }

 private:
  // How far ahead in a long bucket row texts are asked for.
  static constexpr H kElobb = 8;
  // The end of a bucket's first entries, those whose texts are asked for
  // before the compare.
  static H elso_vege(H eleje, H vege) { return vege - eleje > kElobb ? eleje + kElobb : vege; }

  // Level p >= 1 (walked at step p: the header's order), and its batch under
  // way: per partial row, its key's values and hash and its bucket's bounds.
  struct szint {
    const kulcs_index<H>* index = nullptr;
    std::vector<hely> kulcs;                // where each value of its key comes from
    std::vector<std::string_view> ertekek;  // kulcs.size() per partial row
    std::vector<std::uint32_t> hash;
    std::vector<H> eleje, vege;
    std::vector<H> kesz;  // the batch extended by this level: p + 1 rows each
  };

  bool kiterjeszt(std::size_t p, const H* sorok, std::size_t db);
  void kereses_elott(std::size_t p, const H* sorok, std::size_t db);
  bool tovabbad(std::size_t p, const H* sor, H uj);
  bool kiir(const H* sor, H utolso);

  const tar& t_;
  const std::size_t n_;
  std::vector<szint> szint_;  // per level; [0] unused
  sor_iro iro_;
  kulcs_olvaso olvaso_;
  std::size_t munka_ = 0;
};

}  // namespace kapcsolo
