#include "join_metszet.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <numeric>
#include <span>
#include <unordered_map>
#include <utility>

#include "join_sor_iro.h"
#include "join_szalak.h"
#include "join_szelet.h"
#include "kulcs_index.h"
#include "platform.h"
#include "puffer.h"
#include "szalak.h"

namespace kapcsolo {

namespace {

// A level's rows sorted as a trie: by the values of `oszlopok` (its first
// column of each shared group it holds, in the order bound), then by input
// order. Values are ordered by their hash first, and only rows of equal hash
// compare their texts: any order that keeps equal values together will do,
// and most comparisons then read no row.
template <class H>
struct fa {
  std::vector<std::uint32_t> oszlopok;
  // In the memory of the tries (`fak`).
  std::span<const H> sorok;
  std::span<const std::uint32_t> hash;  // each row's values' hashes, in `oszlopok` order
  // Where the rows whose hash at depth `resz_melyseg` has each value of its
  // top bits begin (and one entry more), so that a search of that column
  // starts in a range of a row or two; none for a few rows. The depth is the
  // first whose values are not all one: the rows are sorted by its hash
  // over the whole trie.
  std::vector<std::uint32_t> reszek;
  std::size_t resz_melyseg = 0;
  unsigned eltolas = 0;  // the hash shifted by this gives its part
  // Per depth, in ascending order: the positions whose row holds another
  // value there than the row before it, under the same hashes up to that
  // depth and the same values before it (two values of one hash). A run of
  // one hash at that depth that holds none of them, past its first row,
  // holds one value, so its search compares hashes alone and one text; only
  // a run that does hold one (some rows of two values of one hash, a few in
  // a large trie) is searched by its texts.
  std::vector<std::vector<std::size_t>> utkozesek;
};

// A level taking part in the binding of one group: the level and the depth of
// the group among its trie's columns (or, for level 0, its column).
struct resztvevo {
  std::uint32_t szint;
  std::uint32_t melyseg;
};

// The tries of a plan's levels and the order in which groups are bound:
// built once, then only read, by one runner or by one on each worker.
template <class H>
class fak {
 public:
  fak(const tar& t, const terv& tv, const szint_lista<H>& sz, unsigned szalak)
      : t_(t),
        tv_(tv),
        sz_(sz),
        n_(sz.size()),
        fak_(n_),
        lepesek_(tv.kotes.size()),
        elso_oszlop_(tv.kotes.size(), kNincs) {
    for (std::size_t s = 0; s < tv.kotes.size(); ++s) {
      for (std::uint32_t k = 0; k < n_; ++k) {
        std::uint32_t q = elso_oszlopa(k, tv.kotes[s]);
        if (q == kNincs) continue;
        if (k == 0) {
          elso_oszlop_[s] = q;
        } else {
          lepesek_[s].push_back({k, static_cast<std::uint32_t>(fak_[k].oszlopok.size())});
          fak_[k].oszlopok.push_back(q);
        }
      }
    }
    for (std::uint32_t k = 0; k < n_; ++k) parok_.push_back(belso_parok(k));
    const bool egyben = helyek();
    // Each level's trie on a thread of its own, as many at once as there are
    // threads.
    const unsigned db = std::min<unsigned>(szalak, n_ - 1);
    egyutt(db, [&](unsigned i) {
      for (std::uint32_t k = 1 + i; k < n_; k += db) epit(k, egyben);
    });
  }

  // The tries point into their own memory.
  fak(const fak&) = delete;
  fak& operator=(const fak&) = delete;

  static constexpr std::uint32_t kNincs = ~std::uint32_t{0};

  std::uint32_t szintek() const { return n_; }
  const fa<H>& operator[](std::uint32_t k) const { return fak_[k]; }
  // Per group bound: its levels but 0, and level 0's column of it or kNincs.
  const std::vector<resztvevo>& lepes(std::size_t s) const { return lepesek_[s]; }
  std::size_t lepesek() const { return lepesek_.size(); }
  std::uint32_t elso_oszlop(std::size_t s) const { return elso_oszlop_[s]; }
  // Level k's columns that must equal its first column of their group.
  const std::vector<oszlop_par>& parok(std::uint32_t k) const { return parok_[k]; }

  // Level k's value at depth `melyseg` of its trie in the row `sor`.
  std::string_view ertek(std::uint32_t k, H sor, std::uint32_t melyseg) const {
    return tar::ertek(t_.sor(sor), fak_[k].oszlopok[melyseg]);
  }

 private:
  // Level k's columns that must equal its first column of their group. (The
  // walk's plan may make both of them keys instead, looked up by a value
  // bound earlier.)
  std::vector<oszlop_par> belso_parok(std::uint32_t k) const {
    std::vector<oszlop_par> p;
    // One pass over the level's columns, however wide the table is.
    std::unordered_map<std::uint32_t, std::uint32_t> elso;  // group -> its first column
    for (std::uint32_t q = 0; q < tv_.kezdet[k + 1] - tv_.kezdet[k]; ++q) {
      auto [hol, uj] = elso.try_emplace(tv_.csoport[tv_.kezdet[k] + q], q);
      if (!uj) p.push_back({q, hol->second});
    }
    return p;
  }

  // Level k's first column of group g, or kNincs.
  std::uint32_t elso_oszlopa(std::uint32_t k, std::uint32_t g) const {
    for (std::uint32_t p = tv_.kezdet[k]; p < tv_.kezdet[k + 1]; ++p)
      if (tv_.csoport[p] == g) return p - tv_.kezdet[k];
    return kNincs;
  }

  // A row of the sorting of a trie: the first two hashes as one word (the
  // first in the high half), and the row's position. Packed to 12 bytes: the
  // sorting's rows take the trie's place, which with two columns of 32-bit
  // offsets needs no more.
#pragma pack(push, 4)
  struct elem {
    std::uint64_t eleje;
    std::uint32_t i;
  };
#pragma pack(pop)
  static_assert(sizeof(elem) == 12);

  // Where level k's trie and the work of building it lie: each array at most
  // as long as the level has rows. The trie's own place (`sajat`, in
  // `memoria_`, as large as the larger of the two) holds the sorting's rows
  // while it is built, then its rows and, after them, their hashes (at
  // `hash`): the sorting is over before the trie is written.
  struct fa_helye {
    std::size_t sajat, hash;
    // The rows as read (where the level has pairs inside; otherwise its own
    // rows are read), their hashes, and their order.
    std::size_t bejovo, bejovo_hash, sorrend;
  };

  // Lays the tries out in `memoria_` and takes it. All of them lie in one
  // allocation, so that the tries of a few ten thousand rows fill large
  // pages rather than some hundred small ones (a fresh page costs a fault
  // to touch first; see puffer.h). So does the rest of the work of building
  // them when all of it fits in a few megabytes (returns true); beyond, each
  // trie's is an allocation of its own, given back once the trie is built.
  bool helyek() {
    elrendezes tesz;
    helyek_.resize(n_);
    for (std::uint32_t k = 1; k < n_; ++k) {
      const std::size_t n = sz_[k].sorok.size(), w = fak_[k].oszlopok.size();
      elrendezes fa_resz;
      fa_resz(n * sizeof(H));
      const std::size_t hash = fa_resz(n * w * sizeof(std::uint32_t));
      helyek_[k].sajat = tesz(std::max(n * sizeof(elem), fa_resz.vege));
      helyek_[k].hash = helyek_[k].sajat + hash;
    }
    const std::size_t sajat = tesz.vege;
    for (std::uint32_t k = 1; k < n_; ++k) munka_helyei(k, tesz, helyek_[k]);
    const bool egyben = tesz.vege <= elrendezes::kMunkavalEgyutt;
    // Tries of a few ten thousand rows in all, which would fall just short
    // of a large page, are given one: their memory is small beside the
    // sorting's budget, and a hundred faults cost more than their work.
    constexpr std::size_t kNagy = nyers_kiosztas<std::byte>::kLegkisebbNagy;
    const std::size_t meret = egyben ? tesz.vege : sajat;
    memoria_.resize(meret >= kNagy / 2 && meret < kNagy ? kNagy : meret);
    return egyben;
  }

  // Places the rest of level k's work of building by `tesz`, after what it
  // placed before, into `h`.
  void munka_helyei(std::uint32_t k, elrendezes& tesz, fa_helye& h) const {
    const std::size_t n = sz_[k].sorok.size(), w = fak_[k].oszlopok.size();
    // Without pairs inside the level, every row of it goes into its trie,
    // and the rows are read where the level holds them.
    h.bejovo = parok_[k].empty() ? 0 : tesz(n * sizeof(H));
    h.bejovo_hash = tesz(n * w * sizeof(std::uint32_t));
    h.sorrend = tesz(n * sizeof(std::uint32_t));
  }

  // Level k's rows that agree on its pairs inside, sorted as its trie. With
  // `egyben`, the rest of the work of building it lies in `memoria_` too.
  void epit(std::uint32_t k, bool egyben) {
    fa<H>& f = fak_[k];
    const std::vector<oszlop_par>& belso = parok_[k];
    const std::size_t w = f.oszlopok.size();
    fa_helye h = helyek_[k];
    nagy_tomb<std::byte> sajat_munka;
    if (!egyben) {
      elrendezes tesz;
      munka_helyei(k, tesz, h);
      sajat_munka.resize(tesz.vege);
    }
    nagy_tomb<std::byte>& m = egyben ? memoria_ : sajat_munka;
    H* sorok = belso.empty() ? nullptr : helyen<H>(m, h.bejovo);
    std::uint32_t* hash = helyen<std::uint32_t>(m, h.bejovo_hash);
    std::vector<std::string_view> ertekek;
    std::size_t n = 0;
    for (H s : sz_[k].sorok) {
      tar::ertekek_ide(t_.sor(s), ertekek);
      if (!std::all_of(belso.begin(), belso.end(),
                       [&](const oszlop_par& p) { return ertekek[p.oszlop] == ertekek[p.masik]; }))
        continue;
      if (sorok != nullptr) sorok[n] = s;
      for (std::size_t d = 0; d < w; ++d)
        hash[n * w + d] = kulcs_olvaso::ertek_hash(ertekek[f.oszlopok[d]]);
      ++n;
    }
    const std::span<const H> bejovo =
        sorok != nullptr ? std::span<const H>(sorok, n) : sz_[k].sorok;
    const std::span<const std::uint32_t> bejovo_hash(hash, n * w);
    const std::span<std::uint32_t> rendezett(helyen<std::uint32_t>(m, h.sorrend), n);
    hash_sorrend(bejovo, bejovo_hash, w, std::span(helyen<elem>(memoria_, h.sajat), n), rendezett);
    const std::size_t utkozo = rendez_utkozoket(k, bejovo, bejovo_hash, rendezett, f.utkozesek);
    // The sorting's rows are spent: the trie takes their place.
    H* f_sorok = helyen<H>(memoria_, h.sajat);
    std::uint32_t* f_hash = helyen<std::uint32_t>(memoria_, h.hash);
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t i = rendezett[j];
      f_sorok[j] = bejovo[i];
      std::copy(hash + i * w, hash + (i + 1) * w, f_hash + j * w);
    }
    f.sorok = std::span<const H>(f_sorok, n);
    f.hash = std::span<const std::uint32_t>(f_hash, n * w);
    reszekre(f, utkozo);
  }

  // The positions of `sorok` sorted by their hashes (`w` per row), then by
  // the rows' input order, into `sorrend`; where no two neighbours of equal
  // hashes differ in their values, that is the trie's order already. The
  // first two hashes of each row go with it as one word (in `e`, as long as
  // `sorok`), so that most comparisons read nothing else.
  static void hash_sorrend(std::span<const H> sorok, std::span<const std::uint32_t> hash,
                           std::size_t w, std::span<elem> e, std::span<std::uint32_t> sorrend) {
    for (std::uint32_t i = 0; i < sorok.size(); ++i) {
      const std::uint64_t h0 = w > 0 ? hash[i * w] : 0, h1 = w > 1 ? hash[i * w + 1] : 0;
      e[i] = {h0 << 32 | h1, i};
    }
    vodrokben_rendez(e, [&](const elem& a, const elem& b) {
      if (a.eleje != b.eleje) return a.eleje < b.eleje;
      for (std::size_t d = 2; d < w; ++d)
        if (hash[a.i * w + d] != hash[b.i * w + d]) return hash[a.i * w + d] < hash[b.i * w + d];
      return sorok[a.i] < sorok[b.i];
    });
    for (std::size_t i = 0; i < e.size(); ++i) sorrend[i] = e[i].i;
  }

  // Sorts `e` by `kisebb`, which orders by the first word first: the rows
  // are put into buckets by its top bits, in place (each row moved to its
  // bucket once, following the cycles of rows that stand in one another's
  // places), and then each bucket is sorted on its own. With hashes spread
  // evenly a bucket holds some sixteen rows, so each row is compared a few
  // times rather than log n times; rows of one first hash (a value many rows
  // hold) share a bucket, which is then sorted as the whole was.
  template <class Kisebb>
  static void vodrokben_rendez(std::span<elem> e, Kisebb kisebb) {
    constexpr unsigned kVodronkent = 4;  // log2 of the rows a bucket is meant for
    const std::size_t n = e.size();
    if (n < (std::size_t{1} << (kVodronkent + 2))) return std::sort(e.begin(), e.end(), kisebb);
    const unsigned bitek = static_cast<unsigned>(std::bit_width(n)) - 1 - kVodronkent;
    const unsigned eltolas = 64 - bitek;
    auto vodor = [&](const elem& x) { return static_cast<std::size_t>(x.eleje >> eltolas); };
    std::vector<std::uint32_t> vege((std::size_t{1} << bitek) + 1, 0);
    for (const elem& x : e) ++vege[vodor(x) + 1];
    std::partial_sum(vege.begin(), vege.end(), vege.begin());
    std::vector<std::uint32_t> kov(vege.begin(), vege.end() - 1);  // each bucket's next place
    for (std::size_t b = 0; b + 1 < vege.size(); ++b) {
      while (kov[b] < vege[b + 1]) {
        elem x = e[kov[b]];
        for (std::size_t c = vodor(x); c != b; c = vodor(x)) std::swap(x, e[kov[c]++]);
        e[kov[b]++] = x;
      }
    }
    for (std::size_t b = 0; b + 1 < vege.size(); ++b)
      std::sort(e.begin() + vege[b], e.begin() + vege[b + 1], kisebb);
  }

  // The parts of a trie (`fa::reszek`): about one per row. `utkozo`: the
  // first depth where two values of one hash lie in rows that agree before
  // it, or the trie's depth.
  static void reszekre(fa<H>& f, std::size_t utkozo) {
    constexpr std::size_t kKevesSor = 64;
    const std::size_t n = f.sorok.size(), w = f.oszlopok.size();
    if (n < kKevesSor) return;
    std::size_t d = 0;  // the first depth of more than one value, or of two of one hash
    auto egy_hash = [&] {
      for (std::size_t i = 1; i < n; ++i)
        if (f.hash[i * w + d] != f.hash[d]) return false;
      return true;
    };
    while (d < std::min(w, utkozo) && egy_hash()) ++d;
    if (d == w) return;
    const unsigned bitek = static_cast<unsigned>(std::bit_width(n)) - 1;
    f.resz_melyseg = d;
    f.eltolas = 32 - bitek;
    f.reszek.assign((std::size_t{1} << bitek) + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++f.reszek[(f.hash[i * w + d] >> f.eltolas) + 1];
    std::partial_sum(f.reszek.begin(), f.reszek.end(), f.reszek.begin());
  }

  // Where two rows of equal hashes differ in a value (two values of one
  // hash), puts the rows sorted by their hashes in the trie's order. Rows of
  // equal hashes up to a depth lie together in `sorrend`, so a depth at which
  // no two neighbours of equal hashes up to it differ in their values holds
  // one value per hash wherever the comparison gets to it: its texts are not
  // compared. And only the runs of rows of equal hashes up to the first depth
  // that does differ, and that hold such neighbours, can be out of order: just
  // they are sorted again, comparing texts.
  // Gives the first depth where such neighbours differ, or the trie's depth,
  // and sets `utkozesek` (as `fa::utkozesek`) for the order it leaves.
  std::size_t rendez_utkozoket(std::uint32_t k, std::span<const H> sorok,
                               std::span<const std::uint32_t> hash,
                               std::span<std::uint32_t> sorrend,
                               std::vector<std::vector<std::size_t>>& utkozesek) const {
    const std::size_t w = fak_[k].oszlopok.size();
    utkozesek.assign(w, {});
    std::vector<char> utkozo(w, 0);   // per depth: whether such neighbours differ there
    std::vector<std::size_t> helyek;  // the positions whose row differs so from the one before
    // The rows come in the order of their hashes, not of the input: in a
    // large trie, whose rows' texts do not stay in the cache, the text of a
    // row some steps ahead is brought in meanwhile.
    constexpr std::size_t kElore = 16, kSokSor = std::size_t{1} << 15;
    const std::size_t elore = sorrend.size() >= kSokSor ? sorrend.size() - kElore : 0;
    for (std::size_t i = 1; i < sorrend.size(); ++i) {
      if (i < elore) elore_tolt(t_.sor(sorok[sorrend[i + kElore]]));
      const std::uint32_t a = sorrend[i - 1], b = sorrend[i];
      for (std::size_t d = elteres(k, sorok, hash, a, b, 0); d < w;
           d = elteres(k, sorok, hash, a, b, d + 1)) {
        utkozo[d] = 1;
        if (helyek.empty() || helyek.back() != i) helyek.push_back(i);
      }
    }
    if (helyek.empty()) return w;
    const std::size_t elso =
        static_cast<std::size_t>(std::find(utkozo.begin(), utkozo.end(), 1) - utkozo.begin());
    auto kisebb = [&](std::uint32_t a, std::uint32_t b) {
      for (std::size_t d = 0; d < w; ++d) {
        if (hash[a * w + d] != hash[b * w + d]) return hash[a * w + d] < hash[b * w + d];
        if (!utkozo[d]) continue;
        const std::string_view va = ertek(k, sorok[a], d), vb = ertek(k, sorok[b], d);
        if (va != vb) return va < vb;
      }
      return sorok[a] < sorok[b];
    };
    auto egy_futasban = [&](std::size_t i, std::size_t j) {  // equal hashes up to depth `elso`
      const std::uint32_t a = sorrend[i], b = sorrend[j];
      return std::equal(hash.begin() + a * w, hash.begin() + a * w + elso + 1,
                        hash.begin() + b * w);
    };
    // The positions where values of one hash meet are found anew in the runs
    // sorted again, run by run in order: each position found above lies in
    // one of them, and rows outside them keep their places.
    std::size_t vege = 0;  // the runs before it are in order
    for (std::size_t i : helyek) {
      if (i < vege) continue;
      std::size_t eleje = i - 1;
      while (eleje > 0 && egy_futasban(eleje - 1, i)) --eleje;
      vege = i + 1;
      while (vege < sorrend.size() && egy_futasban(vege, i)) ++vege;
      std::sort(sorrend.begin() + eleje, sorrend.begin() + vege, kisebb);
      utkozesek_ide(k, sorok, hash, sorrend, eleje, vege, utkozesek);
    }
    return elso;
  }

  // Appends to `utkozesek` the positions in (eleje, vege) of `sorrend`, in
  // order, whose row first differs from the one before at a depth where
  // their hashes are still the same, at that depth.
  void utkozesek_ide(std::uint32_t k, std::span<const H> sorok, std::span<const std::uint32_t> hash,
                     std::span<const std::uint32_t> sorrend, std::size_t eleje, std::size_t vege,
                     std::vector<std::vector<std::size_t>>& utkozesek) const {
    const std::size_t w = fak_[k].oszlopok.size();
    for (std::size_t i = eleje + 1; i < vege; ++i)
      if (const std::size_t d = elteres(k, sorok, hash, sorrend[i - 1], sorrend[i], 0); d < w)
        utkozesek[d].push_back(i);
  }

  // The first depth from `tol` on at which the rows a and b (positions in
  // `sorok`) of level k hold two values of one hash, their hashes being the
  // same up to it; the trie's depth when their hashes part first or no such
  // depth comes.
  std::size_t elteres(std::uint32_t k, std::span<const H> sorok,
                      std::span<const std::uint32_t> hash, std::uint32_t a, std::uint32_t b,
                      std::size_t tol) const {
    const std::size_t w = fak_[k].oszlopok.size();
    for (std::size_t d = tol; d < w && hash[a * w + d] == hash[b * w + d]; ++d)
      if (ertek(k, sorok[a], d) != ertek(k, sorok[b], d)) return d;
    return w;
  }

  const tar& t_;
  const terv& tv_;
  const szint_lista<H>& sz_;
  const std::uint32_t n_;
  std::vector<fa<H>> fak_;                       // level 0's is empty
  std::vector<fa_helye> helyek_;                 // level 0's is not used
  nagy_tomb<std::byte> memoria_;                 // the tries, and maybe their building
  std::vector<std::vector<resztvevo>> lepesek_;  // per group bound: its levels but 0
  std::vector<std::uint32_t> elso_oszlop_;       // and level 0's column of it, or kNincs
  std::vector<std::vector<oszlop_par>> parok_;   // per level: (column, its group's first)
};

// The intersection over runs of level 0's rows, with the tries `f`: the state
// of one binding at a time, the sorting back into the product's order and the
// row writer. One per worker; the tries are shared.
template <class H>
class metszo final : public darab_bejaro<H> {
 public:
  using atvevo = std::function<bool(std::string&)>;

  metszo(const fak<H>& f, const tar& t, const terv& tv, const szint_lista<H>& sz, std::size_t keret,
         std::size_t blokk)
      : f_(f),
        t_(t),
        n_(f.szintek()),
        also_(n_),
        felso_(n_),
        mentes_(f.lepesek()),
        innen_(f.lepesek()),
        szelet_(n_ - 1, keret),
        sorszamok_(n_ - 1),
        iro_(t, tv, sz, blokk) {}

  bool futtat(std::span<const H> elso, std::string& ki, const atvevo& atvesz) override {
    iro_.kezd(ki, atvesz);
    std::vector<std::string_view> ertekek;
    const std::vector<oszlop_par>& belso = f_.parok(0);
    for (H s : elso) {
      sor0_ = t_.sor(s);
      tar::ertekek_ide(sor0_, ertekek);
      ++munka_;
      if (!std::all_of(belso.begin(), belso.end(),
                       [&](const oszlop_par& p) { return ertekek[p.oszlop] == ertekek[p.masik]; }))
        continue;
      ertekek0_ = &ertekek;
      for (bool tobb = true; tobb;) {
        for (std::uint32_t k = 1; k < n_; ++k) {
          also_[k] = 0;
          felso_[k] = f_[k].sorok.size();
        }
        kot(0);
        tobb = szelet_.lezar([&](const H* sorok) { kiir(sorok); });
        if (iro_.megallt()) return false;
      }
    }
    return true;
  }

  // Rows of level 0 and searches made so far.
  std::size_t munka() const override { return munka_; }

 private:
  // A value looked for: its hash, and its text, which is read from the row it
  // comes from only when a comparison needs it (most values are dropped on
  // their hashes alone).
  class keresett {
   public:
    keresett(std::string_view v, std::uint32_t h) : v_(v), h_(h), kesz_(true) {}
    keresett(const fak<H>& f, std::uint32_t k, H sor, std::uint32_t melyseg, std::uint32_t h)
        : f_(&f), sor_(sor), k_(k), melyseg_(melyseg), h_(h), kesz_(false) {}

    std::uint32_t hash() const { return h_; }
    std::string_view ertek() {
      if (!kesz_) v_ = f_->ertek(k_, sor_, melyseg_);
      kesz_ = true;
      return v_;
    }

   private:
    const fak<H>* f_ = nullptr;
    H sor_{};
    std::uint32_t k_ = 0, melyseg_ = 0;
    std::string_view v_;
    std::uint32_t h_;
    bool kesz_;
  };

  // Narrows level r.szint's run to its rows whose value at depth r.melyseg is
  // v; false when none is left. The rows of v's hash are found by their
  // hashes alone; their texts are compared only where a depth holds two
  // values of one hash, and otherwise once, at the first of them. With
  // `kozelrol`, v's rows are looked for in steps that double from the run's
  // start, where they lie close to it (the run's start then stands where
  // the value before v in the trie's order was found).
  bool szukit(const resztvevo& r, keresett& v, bool kozelrol = false) {
    ++munka_;
    const fa<H>& f = f_[r.szint];
    const std::uint32_t h = v.hash();
    std::size_t a = also_[r.szint], b = felso_[r.szint];
    if (r.melyseg == f.resz_melyseg && !f.reszek.empty()) {
      const std::uint32_t resz = h >> f.eltolas;
      a = std::max<std::size_t>(a, f.reszek[resz]);
      b = std::max(a, std::min<std::size_t>(b, f.reszek[resz + 1]));
    }
    std::tie(a, b) = hash_futas(f, r.melyseg, a, b, h, kozelrol);
    if (tobb_erteku(f, r.melyseg, a, b)) {
      std::tie(a, b) = ertek_futas(r, a, b, v.ertek());
    } else if (a < b && f_.ertek(r.szint, f.sorok[a], r.melyseg) != v.ertek()) {
      b = a;
    }
    also_[r.szint] = a;
    felso_[r.szint] = b;
    return a != b;
  }

  // Narrows level r.szint's run to the rows of v, whose run begins at its
  // position i: v came from there, so only the run's end is looked for.
  void sajat_futas(const resztvevo& r, std::size_t i, keresett& v) {
    const fa<H>& f = f_[r.szint];
    auto [a, b] = hash_futas(f, r.melyseg, i, felso_[r.szint], v.hash(), true);
    if (tobb_erteku(f, r.melyseg, a, b)) std::tie(a, b) = ertek_futas(r, a, b, v.ertek());
    also_[r.szint] = a;
    felso_[r.szint] = b;
  }

  // Whether the positions [a, b) of trie f, of one hash at depth d within a
  // run of the same values before it, hold more than one value there.
  // Most depths hold no such values at all: that is told at once, and only
  // the rest look for one.
  static bool tobb_erteku(const fa<H>& f, std::size_t d, std::size_t a, std::size_t b) {
    const std::vector<std::size_t>& u = f.utkozesek[d];
    return !u.empty() && b - a > 1 && utkozes_kozte(u, a, b);
  }
  // Whether some position of `u` (ascending) lies in (a, b).
  static bool utkozes_kozte(const std::vector<std::size_t>& u, std::size_t a, std::size_t b) {
    const auto it = std::upper_bound(u.begin(), u.end(), a);
    return it != u.end() && *it < b;
  }

  // The positions in [a, b) of trie f whose hash at depth d is h; with
  // `kozelrol`, the first of them is looked for in steps that double from a.
  static std::pair<std::size_t, std::size_t> hash_futas(const fa<H>& f, std::size_t d,
                                                        std::size_t a, std::size_t b,
                                                        std::uint32_t h, bool kozelrol = false) {
    const std::size_t w = f.oszlopok.size();
    auto hash = [&](std::size_t i) { return f.hash[i * w + d]; };
    // A run that holds the hash alone (a value every row shares) is left as
    // it is, without a search.
    if (a < b && hash(a) == h && hash(b - 1) == h) return {a, b};
    std::size_t c = b;
    if (kozelrol && a < b && hash(a) >= h) {
      b = a;  // a is the first position not below h
    } else if (kozelrol && a < b) {
      // hash(elotte) < h throughout: the first position not below h lies
      // after it, and at or before the position that ends the steps.
      std::size_t elotte = a;
      for (std::size_t lepes = 1; elotte + lepes < b; lepes *= 2) {
        if (hash(elotte + lepes) >= h) {
          b = elotte + lepes;
          break;
        }
        elotte += lepes;
      }
      a = elotte + 1;
    }
    while (a < b) {  // the first position of a hash not below h
      const std::size_t m = a + (b - a) / 2;
      if (hash(m) < h)
        a = m + 1;
      else
        b = m;
    }
    // The first position after the run: the run of one value is short as a
    // rule, so its end is looked for in steps that double from its start.
    std::size_t e = a;
    if (e < c && hash(e) == h) {
      ++e;
      for (std::size_t lepes = 1; e < c; lepes *= 2) {
        const std::size_t m = std::min(c, e + lepes) - 1;
        if (hash(m) > h) {
          c = m;
          break;
        }
        e = m + 1;
      }
    } else {
      c = e;
    }
    while (e < c) {
      const std::size_t m = e + (c - e) / 2;
      if (hash(m) <= h)
        e = m + 1;
      else
        c = m;
    }
    return {a, e};
  }

  // The positions in [a, b), rows of one hash at depth r.melyseg sorted by
  // their values there, whose value is v.
  std::pair<std::size_t, std::size_t> ertek_futas(const resztvevo& r, std::size_t a, std::size_t b,
                                                  std::string_view v) const {
    const fa<H>& f = f_[r.szint];
    auto elotte = [&](H sor) { return f_.ertek(r.szint, sor, r.melyseg) < v; };
    auto nem_utana = [&](H sor) { return !(v < f_.ertek(r.szint, sor, r.melyseg)); };
    const auto eleje = f.sorok.begin();
    const auto tol = std::partition_point(eleje + a, eleje + b, elotte);
    const auto ig = std::partition_point(tol, eleje + b, nem_utana);
    return {static_cast<std::size_t>(tol - eleje), static_cast<std::size_t>(ig - eleje)};
  }

  // Binds group s and the ones after it, for every value that all the levels
  // holding it still offer.
  void kot(std::size_t s) {
    if (s == f_.lepesek()) return gyujt(1);
    const std::vector<resztvevo>& rv = f_.lepes(s);
    std::vector<std::pair<std::size_t, std::size_t>>& mentes = mentes_[s];
    mentes.clear();
    for (const resztvevo& r : rv) mentes.emplace_back(also_[r.szint], felso_[r.szint]);
    auto visszaallit = [&] {
      for (std::size_t i = 0; i < rv.size(); ++i)
        std::tie(also_[rv[i].szint], felso_[rv[i].szint]) = mentes[i];
    };
    if (f_.elso_oszlop(s) != fak<H>::kNincs) {
      const std::string_view ertek = (*ertekek0_)[f_.elso_oszlop(s)];
      keresett v(ertek, kulcs_olvaso::ertek_hash(ertek));
      if (std::all_of(rv.begin(), rv.end(), [&](const resztvevo& r) { return szukit(r, v); }))
        kot(s + 1);
      return visszaallit();
    }
    std::size_t legkisebb = 0;
    for (std::size_t i = 1; i < rv.size(); ++i)
      if (mentes[i].second - mentes[i].first < mentes[legkisebb].second - mentes[legkisebb].first)
        legkisebb = i;
    const resztvevo& elso = rv[legkisebb];
    const fa<H>& f = f_[elso.szint];
    // The values come in the tries' order (by hash, then by text where two
    // share one), so each is looked for in the other levels' runs from where
    // the one before it was found: no row before that place holds it.
    std::vector<std::size_t>& innen = innen_[s];
    innen.clear();
    for (const auto& [a, b] : mentes) innen.push_back(a);
    for (std::size_t i = mentes[legkisebb].first; i < mentes[legkisebb].second;) {
      keresett v(f_, elso.szint, f.sorok[i], elso.melyseg,
                 f.hash[i * f.oszlopok.size() + elso.melyseg]);
      visszaallit();
      // The run of v starts at i, so the loop always moves on; max() only
      // makes sure of it.
      sajat_futas(elso, i, v);
      i = std::max(i + 1, felso_[elso.szint]);
      bool mind = true;
      for (std::size_t j = 0; j < rv.size() && mind; ++j) {
        if (j == legkisebb) continue;
        also_[rv[j].szint] = innen[j];
        mind = szukit(rv[j], v, true);
        innen[j] = also_[rv[j].szint];
      }
      if (mind) kot(s + 1);
      if (iro_.megallt()) break;
    }
    visszaallit();
  }

  // Offers every combination of the levels' runs from level k on, in order.
  void gyujt(std::uint32_t k) {
    if (k == n_) return szelet_.ad(sorszamok_.data());
    for (std::size_t i = also_[k]; i < felso_[k]; ++i) {
      sorszamok_[k - 1] = f_[k].sorok[i];
      gyujt(k + 1);
    }
  }

  // Level 0's row is split already; the other levels' rows are read once
  // for their kept values.
  void kiir(const H* sorok) {
    iro_.szint(0, sor0_, ertekek0_);
    for (std::uint32_t k = 1; k < n_; ++k) iro_.szint(k, t_.sor(sorok[k - 1]), nullptr);
    iro_.sor_vege();
  }

  const fak<H>& f_;
  const tar& t_;
  const std::uint32_t n_;
  std::vector<std::size_t> also_, felso_;  // each level's run
  // Per group bound, its levels' runs before it was bound: kot(s) binds
  // group s and then only the groups after it, so each keeps its own.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> mentes_;
  // Per group bound by the values of one level's run: where each level's
  // search for the next value starts.
  std::vector<std::vector<std::size_t>> innen_;
  szelet<H> szelet_;
  std::vector<H> sorszamok_;  // the tuple offered to the sorting: levels 1..n-1
  const char* sor0_ = nullptr;
  const std::vector<std::string_view>* ertekek0_ = nullptr;
  sor_iro iro_;  // the result rows' text
  std::size_t munka_ = 0;
};

}  // namespace

template <class H>
void metszettel(const tar& t, const terv& tv, const szint_lista<H>& sz, const gyors_beallitas& b,
                unsigned szalak, const std::function<bool()>& kezd, kimenet& fajl,
                kimenet& konzol) {
  const fak<H> f(t, tv, sz, szalak);
  if (!kezd()) return;
  const std::span<const H> elso = sz[0].sorok;
  if (szalak > 1 && elso.size() > 1) {
    return darabokban<H>(elso, b, szalak, fajl, konzol, [&](std::size_t keret, std::size_t blokk) {
      return std::make_unique<metszo<H>>(f, t, tv, sz, keret, blokk);
    });
  }
  metszo<H> m(f, t, tv, sz, b.keret, b.blokk);
  egy_szalon(m, elso, fajl, konzol);
}

template void metszettel<std::uint32_t>(const tar&, const terv&, const szint_lista<std::uint32_t>&,
                                        const gyors_beallitas&, unsigned,
                                        const std::function<bool()>&, kimenet&, kimenet&);
template void metszettel<std::uint64_t>(const tar&, const terv&, const szint_lista<std::uint64_t>&,
                                        const gyors_beallitas&, unsigned,
                                        const std::function<bool()>&, kimenet&, kimenet&);

}  // namespace kapcsolo
