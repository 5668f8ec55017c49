#include "tar.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "formatum.h"
#include "olvaso.h"
#include "platform.h"
#include "szalak.h"

namespace kapcsolo {

namespace {

// The line ends in `s`, eight bytes at a time: a byte of x is zero exactly
// where `s` holds a line end, and the masks flag exactly the zero bytes.
std::size_t sorvegek(std::string_view s) {
  constexpr std::uint64_t kAlso7 = 0x7F7F7F7F7F7F7F7Full, kFelso = 0x8080808080808080ull;
  std::size_t db = 0, i = 0;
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

// Reads whole row lines from `p` on while they begin before `v` (a line
// start or the end of the whole lines), appending each row's offset from
// `alap` to `sorok` and clearing `szabalyos` at a row of another number of
// values than `oszlopok`. Returns the line end that ends the table, or null;
// `p` is left where reading stopped.
template <class Sorok>
const char* sorokat_olvas(const char*& p, const char* v, const char* alap, std::size_t oszlopok,
                          Sorok& sorok, bool& szabalyos) {
  using H = typename Sorok::value_type;
  while (p < v) {
    if (*p == '\n') return p;  // an empty line
    const sor_vizsgalat s = sor_vizsgal(p);
    if (s.tabla_vege) return s.vege;
    sorok.push_back(static_cast<H>(p - alap));
    szabalyos = szabalyos && s.db == oszlopok;
    p = s.vege + 1;
  }
  return nullptr;
}

// A table's row lines read on several threads. [eleje, vege), which ends
// just after a line end, is cut at line starts into pieces of about `darab`
// bytes; each thread takes the next piece not yet taken and reads its lines
// (sor_vizsgal) until the piece ends or a line ends the table. The table's
// rows are those of the pieces up to the first one that ends the table, in
// order; a thread may have read past that end (the next table's text, taken
// for row lines), and what it found there is dropped.
template <class H>
class darabolt_olvasas {
 public:
  darabolt_olvasas(const char* alap, const char* eleje, const char* vege, std::size_t oszlopok,
                   std::size_t darab)
      : alap_(alap),
        eleje_(eleje),
        vege_(vege),
        oszlopok_(oszlopok),
        darab_(darab),
        reszek_((static_cast<std::size_t>(vege - eleje) + darab - 1) / darab) {}

  // Appends the table's rows to `sorok` and clears `szabalyos` if any of
  // them holds another number of values than the table has attributes.
  sorok_vege olvas(unsigned szalak, nagy_tomb<H>& sorok, bool& szabalyos) {
    egyutt(szalak, [&](unsigned) { dolgozik(); });
    for (const resz& r : reszek_) {
      sorok.insert(sorok.end(), r.sorok.begin(), r.sorok.end());
      szabalyos = szabalyos && r.szabalyos;
      if (r.tabla_vege != nullptr) return {r.tabla_vege, true};
    }
    return {vege_, false};
  }

 private:
  struct resz {
    std::vector<H> sorok;
    bool szabalyos = true;
    const char* tabla_vege = nullptr;
  };

  // Where piece i begins: at the first line start from eleje + i * darab on.
  const char* hatar(std::size_t i) const {
    if (i == 0) return eleje_;
    if (i >= reszek_.size()) return vege_;
    const char* p = eleje_ + i * darab_ - 1;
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
    // No more rows than lines: room for them once, so that the piece's rows
    // are not copied as they grow.
    r.sorok.reserve(sorvegek({p, static_cast<std::size_t>(v - p)}));
    r.tabla_vege = sorokat_olvas(p, v, alap_, oszlopok_, r.sorok, r.szabalyos);
    return r.tabla_vege != nullptr;
  }

  const char* const alap_;
  const char* const eleje_;
  const char* const vege_;
  const std::size_t oszlopok_, darab_;
  std::vector<resz> reszek_;
  std::atomic<std::size_t> kovetkezo_{0};
  std::atomic<std::size_t> utolso_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

// Receives the reader's reports and appends them to the store; the rows of a
// large table it reads itself, on several threads.
class tar_fogado {
 public:
  tar_fogado(tar& t, std::string_view bemenet, unsigned szalak, std::size_t darab)
      : t_(t), szalak_(szalak), darab_(darab) {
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
    const char* v = eleje + std::min(static_cast<std::size_t>(sorok_vege_ - eleje), 2 * darab_);
    sorok_vege e{p, false};
    if (const char* tv = sorokat_olvas(p, v, alap, t.oszlopok.size(), sorok, t.szabalyos)) {
      e = {tv, true};
    } else if (p == sorok_vege_) {
      e = {p, false};
    } else {
      e = darabolt_olvasas<H>(alap, p, sorok_vege_, t.oszlopok.size(), darab_)
              .olvas(szalak_, sorok, t.szabalyos);
    }
    t.veg_sor = t_.sorok_szama();
    return e;
  }

  tar& t_;
  const unsigned szalak_;
  const std::size_t darab_;
  const char* sorok_vege_ = nullptr;  // just after the input's last line end
  std::size_t db_ = 0;                // values of the row in progress
  const char* sor_kezd_ = nullptr;
};

namespace {

std::size_t sorvegek(std::string_view s, unsigned szalak, std::size_t darab) {
  szalak = szalak_hozza(szalak, s.size(), darab);
  std::vector<std::size_t> db(szalak);
  egyutt(szalak, [&](unsigned i) {
    auto [eleje, vege] = resze(s.size(), i, szalak);
    db[i] = sorvegek(s.substr(eleje, vege - eleje));
  });
  std::size_t osszes = 0;
  for (std::size_t d : db) osszes += d;
  return osszes;
}

}  // namespace

tar::tar(puffer bajtok, bool szeles, unsigned szalak, std::size_t darab)
    : bajtok_(std::move(bajtok)),
      // The line end put after the input lies at offset size(): it must fit.
      szeles_(szeles || bajtok_.size() >= std::numeric_limits<std::uint32_t>::max()) {
  // Every row ends at a line end or at the end of the input.
  const std::size_t sorok = sorvegek({bajtok_.data(), bajtok_.size()}, szalak, darab) + 1;
  if (szeles_) {
    kezd64_.reserve(sorok);
  } else {
    kezd32_.reserve(sorok);
  }
  // At most one name more than the header has commas before its ")".
  const auto fejlec_vege = std::find(bajtok_.begin(), bajtok_.end(), ')');
  const auto nevek = static_cast<std::size_t>(std::count(bajtok_.begin(), fejlec_vege, ',')) + 1;
  if (szeles_) {
    nevek64_.reserve(2 * nevek);
  } else {
    nevek32_.reserve(2 * nevek);
  }
  const std::size_t meret = bajtok_.size();
  bajtok_.insert(bajtok_.end(), kPotlas, '\n');  // before reading: the reader's views must not move
  const std::string_view bemenet(bajtok_.data(), meret);
  tar_fogado f(*this, bemenet, szalak, darab);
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
