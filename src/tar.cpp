#include "tar.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <limits>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formatum.h"
#include "olvaso.h"
#include "platform.h"
#include "szalak.h"

namespace kapcsolo {

namespace {

// The line ends in `s`. Sixteen bytes at a time where the processor has the
// instructions: each byte of a counter takes the line ends of its place in up
// to 255 loads before the counters are added up. Then eight at a time: a
// byte of x is zero exactly where `s` holds a line end, and the masks flag
// exactly the zero bytes.
std::size_t sorvegek(std::string_view s) {
  constexpr std::uint64_t kAlso7 = 0x7F7F7F7F7F7F7F7Full, kFelso = 0x8080808080808080ull;
  std::size_t db = 0, i = 0;
#if defined(__SSE2__)
  const __m128i sorveg = _mm_set1_epi8('\n');
  while (s.size() - i >= 16) {
    const std::size_t vege = i + std::min<std::size_t>((s.size() - i) / 16, 255) * 16;
    __m128i szamlalo = _mm_setzero_si128();
    for (; i < vege; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      szamlalo = _mm_sub_epi8(szamlalo, _mm_cmpeq_epi8(x, sorveg));
    }
    const __m128i osszeg = _mm_sad_epu8(szamlalo, _mm_setzero_si128());
    db += static_cast<std::size_t>(_mm_cvtsi128_si32(osszeg)) +
          static_cast<std::size_t>(_mm_extract_epi16(osszeg, 4));
  }
#endif
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    std::uint64_t x = w ^ 0x0A0A0A0A0A0A0A0Aull;
    std::uint64_t nulla = ~(((x & kAlso7) + kAlso7) | x) & kFelso;
    db += ((nulla >> 7) * 0x0101010101010101ull) >> 56;
  }
  for (; i < s.size(); ++i) db += s[i] == '\n';
  return db;
}

// The line ends before each block of `darab` bytes of the input: entry b
// counts those in its first b * darab bytes, the last entry all of them.
// Made in one pass on several threads; where a table's rows are read on
// several threads, each piece knows from it where its rows go.
class sorveg_index {
 public:
  sorveg_index(std::string_view s, unsigned szalak, std::size_t darab)
      : s_(s),
        darab_(std::max<std::size_t>(1, darab)),
        elott_((s.size() + darab_ - 1) / darab_ + 1, 0) {
    const std::size_t blokkok = elott_.size() - 1;
    szalak = szalak_hozza(szalak, s.size(), darab_);
    egyutt(szalak, [&](unsigned i) {
      auto [eleje, vege] = resze(blokkok, i, szalak);
      for (std::size_t b = eleje; b < vege; ++b)
        elott_[b + 1] = sorvegek(s.substr(b * darab_, darab_));
    });
    std::partial_sum(elott_.begin(), elott_.end(), elott_.begin());
  }

  std::size_t osszes() const { return elott_.back(); }
  std::size_t darab() const { return darab_; }
  // The line ends before `p`, a place in the input or its end: those of the
  // blocks before p's, then a count up to p.
  std::size_t elott(const char* p) const {
    const auto hol = static_cast<std::size_t>(p - s_.data());
    assert(hol <= s_.size());
    const std::size_t b = hol / darab_;
    return elott_[b] + sorvegek(s_.substr(b * darab_, hol - b * darab_));
  }

 private:
  std::string_view s_;
  std::size_t darab_;
  std::vector<std::size_t> elott_;
};

// Row offsets written straight into an array with room for them.
template <class H>
struct helyre_iro {
  using value_type = H;
  H* ide;
  std::size_t hely;  // room for this many
  std::size_t db = 0;
  void push_back(H x) {
    assert(db < hely);
    ide[db++] = x;
  }
};

// Reads whole row lines from `p` on while they begin before `v` (a line
// start or the end of the whole lines), appending each row's offset from
// `alap` to `sorok` and clearing `szabalyos` at a row of another number of
// values than `oszlopok`. Returns the line end that ends the table, or null;
// `p` is left where reading stopped. Bytes before `olvashato` may be read
// ahead.
template <class Sorok>
const char* sorokat_olvas(const char*& p, const char* v, const char* alap, const char* olvashato,
                          std::size_t oszlopok, Sorok& sorok, bool& szabalyos) {
  using H = typename Sorok::value_type;
  auto sor = [&](const char* eleje, std::size_t db) {
    sorok.push_back(static_cast<H>(eleje - alap));
    szabalyos = szabalyos && db == oszlopok;
  };
  while (p < v) {
    if (*p == '\n') return p;  // an empty line
    if (const char* q = sorok_gyorsan(p, v, olvashato, sor); q != p) {
      p = q;
      continue;
    }
    const sor_vizsgalat s = sor_vizsgal(p);
    if (s.tabla_vege) return s.vege;
    sor(p, s.db);
    p = s.vege + 1;
  }
  return nullptr;
}

// A table's row lines read on several threads. [eleje, vege), which ends
// just after a line end, is cut at line starts into pieces, one from each
// block of the line-end index (sorveg_index) that it touches; each thread
// takes the next piece not yet taken and reads its lines (sor_vizsgal) until
// the piece ends or a line ends the table. The table's rows are those of the
// pieces up to the first one that ends the table, in order; a thread may have
// read past that end (the next table's text, taken for row lines), and what
// it found there is dropped.
//
// Every line of the range before the one that ends the table is one of its
// rows, so a piece that is part of the table has its rows begin as many rows
// after the range's first as there are lines before the piece (the index
// tells how many): each piece writes its rows straight into the store's
// array, and no piece's rows are gathered apart and copied.
template <class H>
class darabolt_olvasas {
 public:
  darabolt_olvasas(const sorveg_index& index, const char* alap, const char* olvashato,
                   const char* eleje, const char* vege, std::size_t oszlopok)
      : index_(index),
        alap_(alap),
        olvashato_(olvashato),
        eleje_(eleje),
        vege_(vege),
        oszlopok_(oszlopok),
        elso_blokk_(static_cast<std::size_t>(eleje - alap) / index.darab()),
        reszek_((static_cast<std::size_t>(vege - alap) + index.darab() - 1) / index.darab() -
                elso_blokk_) {}

  // Appends the table's rows to `sorok` and clears `szabalyos` if any of
  // them holds another number of values than the table has attributes.
  sorok_vege olvas(unsigned szalak, nagy_tomb<H>& sorok, bool& szabalyos) {
    const std::size_t eddig = sorok.size(), elotte = index_.elott(eleje_);
    elso_sor_ = eddig - elotte;
    sorok.resize(eddig + index_.elott(vege_) - elotte);
    ide_ = sorok.data();
    egyutt(szalak, [&](unsigned) { dolgozik(); });
    std::size_t n = eddig;
    sorok_vege e{vege_, false};
    for (const resz& r : reszek_) {
      assert(r.hely == n);
      n += r.db;
      szabalyos = szabalyos && r.szabalyos;
      if (r.tabla_vege != nullptr) {
        e = {r.tabla_vege, true};
        break;
      }
    }
    sorok.resize(n);
    return e;
  }

 private:
  struct resz {
    std::size_t hely = 0, db = 0;  // where its rows were written, and how many
    bool szabalyos = true;
    const char* tabla_vege = nullptr;
  };

  // Where piece i begins: at the first line start from the start of its
  // block on (piece 0 at eleje).
  const char* hatar(std::size_t i) const {
    if (i == 0) return eleje_;
    if (i >= reszek_.size()) return vege_;
    const char* p = alap_ + (elso_blokk_ + i) * index_.darab() - 1;
    return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(vege_ - p))) + 1;
  }

  // Pieces are taken in order, and one after the first piece known to end
  // the table is not read: every piece up to the one that ends it is.
  void dolgozik() {
    for (;;) {
      const std::size_t i = kovetkezo_.fetch_add(1);
      if (i >= reszek_.size() || i > utolso_.load()) return;
      if (!olvas_reszt(i)) continue;
      for (std::size_t u = utolso_.load(); i < u && !utolso_.compare_exchange_weak(u, i);) {
      }
    }
  }

  // False when the piece's lines ran to its end, true when one ended the table.
  bool olvas_reszt(std::size_t i) {
    resz& r = reszek_[i];
    const char *p = hatar(i), *v = hatar(i + 1);
    const std::size_t elott = index_.elott(p);
    r.hely = elso_sor_ + elott;
    helyre_iro<H> iro{ide_ + r.hely, index_.elott(v) - elott};
    r.tabla_vege = sorokat_olvas(p, v, alap_, olvashato_, oszlopok_, iro, r.szabalyos);
    r.db = iro.db;
    return r.tabla_vege != nullptr;
  }

  const sorveg_index& index_;
  const char* const alap_;
  const char* const olvashato_;  // the end of the bytes that may be read ahead
  const char* const eleje_;
  const char* const vege_;
  const std::size_t oszlopok_;
  const std::size_t elso_blokk_;  // the block eleje lies in
  std::vector<resz> reszek_;
  // The store's row that the range's first line would be, less the lines
  // before the range (wraps around; only sums of it are used).
  std::size_t elso_sor_ = 0;
  H* ide_ = nullptr;
  std::atomic<std::size_t> kovetkezo_{0};
  std::atomic<std::size_t> utolso_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

// Receives the reader's reports and appends them to the store; the rows of a
// large table it reads itself, on several threads.
class tar_fogado {
 public:
  tar_fogado(tar& t, std::string_view bemenet, unsigned szalak, const sorveg_index& index)
      : t_(t), szalak_(szalak), index_(index) {
    // Rows are taken here only as whole lines: the last line, which the file
    // may end without a line end, is left to the reader.
    const std::size_t u = bemenet.rfind('\n');
    if (u != std::string_view::npos) sorok_vege_ = bemenet.data() + u + 1;
  }

  sorok_vege sorok_egyben(const char* eleje) {
    if (szalak_ < 2 || sorok_vege_ <= eleje) return {eleje, false};
    if (t_.szeles_) return sorokat_egyben(eleje, t_.kezd64_);
    return sorokat_egyben(eleje, t_.kezd32_);
  }

  void nev(std::string_view n) {
    const auto hol = static_cast<std::size_t>(n.data() - t_.bajtok_.data());
    assert(hol + n.size() <= t_.bajtok_.size());
    if (t_.szeles_) {
      t_.nevek64_.insert(t_.nevek64_.end(), {hol, n.size()});
    } else {
      t_.nevek32_.insert(t_.nevek32_.end(),
                         {static_cast<std::uint32_t>(hol), static_cast<std::uint32_t>(n.size())});
    }
  }
  void fejlec(std::string_view masolat) { t_.fejlec_ = masolat; }
  void tabla(std::string_view n, const std::vector<oszlop_nezet>& oszlopok) {
    tar_tabla uj;
    uj.nev = n;
    uj.oszlopok.reserve(oszlopok.size());
    for (const auto& [onev, tipus] : oszlopok) uj.oszlopok.push_back({onev, tipus});
    uj.elso_sor = uj.veg_sor = t_.sorok_szama();
    t_.tablak_.push_back(std::move(uj));
  }
  void ertek(std::string_view e) {
    if (db_ == 0) sor_kezd_ = e.data();
    ++db_;
  }
  void sor_vege() {
    tar_tabla& t = t_.tablak_.back();
    auto poz = static_cast<std::uint64_t>(sor_kezd_ - t_.bajtok_.data());
    if (t_.szeles_) {
      t_.kezd64_.push_back(poz);
    } else {
      t_.kezd32_.push_back(static_cast<std::uint32_t>(poz));
    }
    ++t.veg_sor;
    if (db_ != t.oszlopok.size()) t.szabalyos = false;
    db_ = 0;
  }
  void tabla_vege() {
    db_ = 0;  // values of an unfinished row line are dropped
  }

 private:
  // One thread reads a table's first lines, and threads take the rest only
  // when there is more than two pieces' worth: a small table costs no
  // thread, and what threads read past a table's end is never more than
  // that table had.
  template <class H>
  sorok_vege sorokat_egyben(const char* eleje, nagy_tomb<H>& sorok) {
    tar_tabla& t = t_.tablak_.back();
    const char* alap = t_.bajtok_.data();
    const char* p = eleje;
    const char* v =
        eleje + std::min(static_cast<std::size_t>(sorok_vege_ - eleje), 2 * index_.darab());
    sorok_vege e{p, false};
    const char* olvashato = alap + t_.bajtok_.size();
    if (const char* tv =
            sorokat_olvas(p, v, alap, olvashato, t.oszlopok.size(), sorok, t.szabalyos)) {
      e = {tv, true};
    } else if (p == sorok_vege_) {
      e = {p, false};
    } else {
      e = darabolt_olvasas<H>(index_, alap, olvashato, p, sorok_vege_, t.oszlopok.size())
              .olvas(szalak_, sorok, t.szabalyos);
    }
    t.veg_sor = t_.sorok_szama();
    return e;
  }

  tar& t_;
  const unsigned szalak_;
  const sorveg_index& index_;
  const char* sorok_vege_ = nullptr;  // just after the input's last line end
  std::size_t db_ = 0;                // values of the row in progress
  const char* sor_kezd_ = nullptr;
};

tar::tar(puffer bajtok, bool szeles, unsigned szalak, std::size_t darab)
    : bajtok_(std::move(bajtok)),
      // The line end put after the input lies at offset size(): it must fit.
      szeles_(szeles || bajtok_.size() >= std::numeric_limits<std::uint32_t>::max()) {
  const std::size_t meret = bajtok_.size();
  bajtok_.insert(bajtok_.end(), kPotlas, '\n');  // before reading: the reader's views must not move
  const std::string_view bemenet(bajtok_.data(), meret);
  const sorveg_index index(bemenet, szalak, darab);
  // Every row ends at a line end or at the end of the input.
  const std::size_t sorok = index.osszes() + 1;
  if (szeles_) {
    kezd64_.reserve(sorok);
    egyben_foglal(kezd64_.data(), sorok * sizeof(std::uint64_t));
  } else {
    kezd32_.reserve(sorok);
    egyben_foglal(kezd32_.data(), sorok * sizeof(std::uint32_t));
  }
  // At most one name more than the header has commas before its ")".
  const auto fejlec_vege = std::find(bajtok_.begin(), bajtok_.end(), ')');
  const auto nevek = static_cast<std::size_t>(std::count(bajtok_.begin(), fejlec_vege, ',')) + 1;
  if (szeles_) {
    nevek64_.reserve(2 * nevek);
  } else {
    nevek32_.reserve(2 * nevek);
  }
  tar_fogado f(*this, bemenet, szalak, index);
  olvas(bemenet, f);
}

void tar::tabla_ir(const tar_tabla& tabla, kimenet& ki, forma f) const {
  fejlec_ir(ki, tabla.nev, tabla.oszlopok, f);
  if (tabla.sor_db() == 0) return;
  // A table's rows follow one another in the input, each ended by one line
  // end: from its first row to the end of its last they are one piece of text.
  const char* kezd = sor(hely(tabla.elso_sor));
  std::string_view utolso = szoveg(sor(hely(tabla.veg_sor - 1)));
  ki.ir(std::string_view(kezd, static_cast<std::size_t>(utolso.data() + utolso.size() - kezd)));
  ki.ir('\n');
}

bool tar::fajlba_ir(kimenet& fajl) const {
  fajl.ir(fejlec_);
  for (const tar_tabla& t : tablak_) {
    tabla_ir(t, fajl, forma::fajl);
    fajl.ir('\n');
    if (!fajl.kiurit()) return false;
  }
  return fajl.kiurit();
}

void tar::kiir(kimenet& konzol) const {
  for (const tar_tabla& t : tablak_) {
    tabla_ir(t, konzol, forma::konzol);
    konzol.ir('\n');
  }
}

}  // namespace kapcsolo
