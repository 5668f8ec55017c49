// Hash indexes of a table's rows by the values of some of their columns (the
// key), and the reading of keys out of a row's text.
//
// An index holds the rows it is given (offsets into the store, in input
// order) that hold one value per attribute and agree on the pairs of columns
// inside the table; each row appears once, in the bucket of its key's hash,
// and every bucket lists its rows in input order. A lookup walks one bucket
// and compares the key itself, so rows of another key that share a bucket or
// a hash are never taken for a match.
//
// `indexek` makes each distinct index once and keeps it for the run, so that
// a table named again and again, or reduced and looked up by the same
// columns, costs one index.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "join_terv.h"
#include "platform.h"
#include "puffer.h"
#include "tar.h"

namespace kapcsolo {

// Reads chosen values out of rows' texts; keeps its scratch between rows.
class kulcs_olvaso {
 public:
  // Up to this many columns are found by scanning the row for each; more are
  // found by splitting the row once.
  static constexpr std::size_t kKevesOszlop = 4;
  // What a key's hash so far is multiplied by before the next value's is added.
  static constexpr std::uint32_t kKeveres = 0x9E3779B1u;

  // The values of `oszlopok` of a row (its first byte in the store) of
  // `tabla` into `ki`; false when the row holds another number of values than
  // `tabla` has attributes, or fails a pair of `belso`.
  bool olvas(const tar_tabla& tabla, const char* sor, std::span<const std::uint32_t> oszlopok,
             std::span<const oszlop_par> belso, std::vector<std::string_view>& ki);

  // Whether the values of `oszlopok` of a row (which holds them) are `ertekek`.
  // Inline: the walk calls it for every candidate row.
  bool egyezik(const char* sor, std::span<const std::uint32_t> oszlopok,
               std::span<const std::string_view> ertekek) {
    if (oszlopok.size() <= kKevesOszlop) {
      for (std::size_t i = 0; i < oszlopok.size(); ++i)
        if (!azonos(tar::ertek(sor, oszlopok[i]), ertekek[i])) return false;
      return true;
    }
    tar::ertekek_ide(sor, bontas_);
    for (std::size_t i = 0; i < oszlopok.size(); ++i)
      if (!azonos(bontas_[oszlopok[i]], ertekek[i])) return false;
    return true;
  }

  // Whether two values hold the same bytes. A short value is compared by a
  // few loads in place, which may overlap, and reads none beyond either
  // value; a call into the library's comparison for each candidate row cost
  // more than the comparing, keys being short.
  static bool azonos(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n > 32) return std::memcmp(p, q, n) == 0;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (szo<std::uint64_t>(p + i) != szo<std::uint64_t>(q + i)) return false;
      return szo<std::uint64_t>(p + n - 8) == szo<std::uint64_t>(q + n - 8);
    }
    if (n >= 4)
      return ((szo<std::uint32_t>(p) ^ szo<std::uint32_t>(q)) |
              (szo<std::uint32_t>(p + n - 4) ^ szo<std::uint32_t>(q + n - 4))) == 0;
    if (n == 0) return true;
    return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
  }

  // The hash of a key: its values' hashes, combined in order.
  static std::uint32_t hash(std::span<const std::string_view> ertekek) {
    std::uint32_t eredmeny = 0;
    for (std::string_view v : ertekek) eredmeny = hozzavesz(eredmeny, v);
    return eredmeny;
  }
  // A key's hash so far, `h` (0 before its first value), with value v added.
  static std::uint32_t hozzavesz(std::uint32_t h, std::string_view v) {
    return h * kKeveres + ertek_hash(v);
  }

  // The hash of the key that `oszlopok` of a row hold, as `hash` of what
  // `olvas` reads, into `h`; false where `olvas` is. A key of a few columns
  // of a regular table is hashed value by value as each is found, without
  // the list of values: an index and the walk's prefetching hash one for
  // every row.
  bool hash_olvas(const tar_tabla& tabla, const char* sor, std::span<const std::uint32_t> oszlopok,
                  std::span<const oszlop_par> belso, std::uint32_t& h) {
    if (tabla.szabalyos && belso.empty() && oszlopok.size() <= kKevesOszlop) {
      h = 0;
      for (std::uint32_t q : oszlopok) h = hozzavesz(h, tar::ertek(sor, q));
      return true;
    }
    if (!olvas(tabla, sor, oszlopok, belso, kulcs_)) return false;
    h = hash(kulcs_);
    return true;
  }

  // A value's hash: eight bytes at a time, multiplied and folded, then mixed
  // so that the low bits, which pick the bucket, depend on every byte. Keys
  // are short; a general-purpose string hash costs several times as much.
  static std::uint32_t ertek_hash(std::string_view v) {
    constexpr std::uint64_t kSzorzo = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = v.size() * kSzorzo;
    const char* p = v.data();
    std::size_t n = v.size();
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * kSzorzo;
      h ^= h >> 29;
    }
    h = (h ^ utolso_bajtok(p, n)) * kSzorzo;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
  }

  // The n < 8 bytes at p as one word, the first in the lowest byte. On a
  // little-endian processor from two loads of the first and the last bytes,
  // which may overlap (the same bytes in the same places), rather than byte
  // by byte. Reads none beyond them.
  static std::uint64_t utolso_bajtok(const char* p, std::size_t n) {
    if constexpr (std::endian::native != std::endian::little) {
      std::uint64_t w = 0;
      for (std::size_t i = 0; i < n; ++i)
        w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
      return w;
    }
    if (n >= 4) {
      std::uint32_t eleje, vege;
      std::memcpy(&eleje, p, 4);
      std::memcpy(&vege, p + n - 4, 4);
      return eleje | std::uint64_t{vege} << (8 * (n - 4));
    }
    if (n == 0) return 0;
    auto bajt = [&](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    };
    return bajt(0) | bajt(n / 2) | bajt(n - 1);
  }

 private:
  template <class W>
  static W szo(const char* p) {
    W w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  std::vector<std::string_view> bontas_;
  std::vector<std::string_view> kulcs_;  // hash_olvas's values of a longer key
};

// An entry of a key index: a row's key hash and where its text begins (one
// load less per lookup). Packed to 4 bytes, so that with 64-bit offsets
// (inputs of 4 GiB or more) it takes 12 bytes rather than 16: a quarter of
// the index's largest part for the inputs that need memory most.
#pragma pack(push, 4)
template <class H>
struct index_bejegyzes {
  std::uint32_t hash;
  H szoveg;
};
#pragma pack(pop)
static_assert(sizeof(index_bejegyzes<std::uint64_t>) == 12);

// H: the store's offsets (std::uint32_t, or std::uint64_t for a wide store).
template <class H>
class kulcs_index {
 public:
  using jelolt = index_bejegyzes<H>;

  // Indexes the rows of `tabla` that begin at `sorok` (in input order) by the
  // values of `oszlopok`. `szalak` threads build it.
  kulcs_index(const tar& tarolo, const tar_tabla& tabla, std::span<const H> sorok,
              std::vector<std::uint32_t> oszlopok, std::span<const oszlop_par> belso,
              unsigned szalak = 1);
  // The bounds and entries point into the index's own memory, which a move
  // takes along and a copy could not.
  kulcs_index(kulcs_index&&) = default;
  kulcs_index(const kulcs_index&) = delete;
  kulcs_index& operator=(const kulcs_index&) = delete;

  const std::vector<std::uint32_t>& oszlopok() const { return oszlopok_; }
  // The bucket of hash h is the entries [vodor_eleje(h), vodor_vege(h)).
  H vodor_eleje(std::uint32_t h) const { return kezd_[h & maszk_]; }
  H vodor_vege(std::uint32_t h) const { return kezd_[(h & maszk_) + 1]; }
  const jelolt& operator[](H i) const { return sorok_[i]; }

  // Whether some indexed row's key is `ertekek` (whose hash is h).
  bool tartalmaz(std::uint32_t h, const std::vector<std::string_view>& ertekek,
                 kulcs_olvaso& olvaso) const;

  // A lookup of hash h brought into the cache in steps, each done for many
  // lookups at once so that their loads are under way together: the
  // bucket's bounds, then its first entry, then (`elso_talalt`) its first
  // row with that hash, whose text the caller asks for. The first two steps
  // return something of what they read, for the caller to keep: they load
  // rather than prefetch, since the next step needs what they read, and a
  // prefetch that misses the TLB may be dropped where a load never is.
  H elore1(std::uint32_t h) const { return vodor_eleje(h); }
  std::uint32_t elore2(std::uint32_t h) const {
    H i = vodor_eleje(h);
    return i < vodor_vege(h) ? sorok_[i].hash : 0;
  }
  // The same first two steps for a lookup made well ahead, which need not
  // wait for what they ask for: the bucket's bounds, then (once those are
  // in) its first entry.
  void vodrot_ker(std::uint32_t h) const { elore_tolt(&kezd_[h & maszk_]); }
  void elsot_ker(std::uint32_t h) const {
    const H i = vodor_eleje(h);
    if (i < vodor_vege(h)) elore_tolt(&sorok_[i]);
  }
  // The bytes of the entries, which a lookup's second step reads.
  std::size_t bejegyzesek_merete() const {
    return static_cast<std::size_t>(kezd_[maszk_ + std::size_t{1}]) * sizeof(jelolt);
  }
  // Asks for the text of the indexed row that begins at `sor`: the line of
  // its first byte and the line where a row of the table ends on average.
  // A row is read to its end when it is written out, and a short row that
  // crosses into the next line missed the cache there (a quarter of rows of
  // 17 bytes). The second address is reached as a number: a prefetch never
  // faults, and a short last row may end closer to the input's end.
  void sort_ker(const char* sor) const {
    elore_tolt(sor);
    elore_tolt(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(sor) + vege_));
  }

  // The text of the bucket's first row with hash h; null when none.
  const char* elso_talalt(std::uint32_t h) const {
    for (H i = vodor_eleje(h), v = vodor_vege(h); i < v; ++i)
      if (sorok_[i].hash == h) return t_.sor(sorok_[i].szoveg);
    return nullptr;
  }

 private:
  void hashek(const tar_tabla& tt, std::span<const H> sorok, std::span<const oszlop_par> belso,
              unsigned szalak, std::span<std::uint32_t> hash, std::vector<char>& kimarad) const;
  void rendez(std::span<const H> sorok, std::span<const std::uint32_t> hash,
              const std::vector<char>& kimarad, unsigned szalak);
  void reszt_rendez(std::size_t b0, std::size_t b1, H eleje, H vege, std::vector<jelolt>& munka);

  const tar& t_;
  std::vector<std::uint32_t> oszlopok_;
  // The bucket bounds, then the entries, in one allocation (and, for an
  // index of up to a few hundred thousand rows, the rows' hashes it was
  // built from, kept with it): a few megabytes in large pages rather than
  // three arrays of several hundred kilobytes in small ones, each page of
  // which costs a fault to touch first (puffer.h).
  nagy_tomb<std::byte> memoria_;
  H* kezd_ = nullptr;        // vodrok + 1 bounds: bucket b is [kezd_[b], kezd_[b + 1])
  jelolt* sorok_ = nullptr;  // the entries, bucket by bucket
  std::uint32_t maszk_ = 0;
  // From a row's first byte to the line end of a row of average length, at
  // most to the last byte of the first byte's line or of the next.
  std::size_t vege_ = 0;
};

template <class H>
class indexek {
 public:
  // Indexes are built by up to `szalak` threads, each given `sor_szalankent`
  // rows at least.
  explicit indexek(const tar& tarolo, unsigned szalak = 1, std::size_t sor_szalankent = 1)
      : t_(tarolo), szalak_(szalak), sor_szalankent_(sor_szalankent) {}
  // The index of the rows of `tabla` that begin at `sorok` by `oszlopok`,
  // made the first time it is asked for.
  const kulcs_index<H>& index(const tar_tabla& tabla, std::span<const H> sorok,
                              const std::vector<std::uint32_t>& oszlopok,
                              std::span<const oszlop_par> belso);

 private:
  using azonosito = std::tuple<const tar_tabla*, const H*, std::size_t, std::vector<std::uint32_t>,
                               std::vector<oszlop_par>>;
  const tar& t_;
  const unsigned szalak_;
  const std::size_t sor_szalankent_;
  std::map<azonosito, kulcs_index<H>> indexek_;
};

}  // namespace kapcsolo
