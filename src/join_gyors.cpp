#include "join_gyors.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formatum.h"
#include "join_becsles.h"
#include "join_bejaras.h"
#include "join_koteges.h"
#include "join_metszet.h"
#include "join_szalak.h"
#include "kulcs_index.h"
#include "platform.h"
#include "szalak.h"
#include "uzenetek.h"

namespace kapcsolo {

namespace {

// The operands exactly as the reference join picks them: the last table of
// each name; for a name that matches nothing, the first two names give an
// empty table and a later one repeats the operand before it.
std::vector<const tar_tabla*> operandusok(const tar& t) {
  std::unordered_map<std::string_view, const tar_tabla*> utolso;
  for (const tar_tabla& tt : t.tablak()) utolso[tt.nev] = &tt;
  std::vector<const tar_tabla*> ops;
  ops.reserve(t.nev_db());
  for (std::size_t i = 0; i < t.nev_db(); ++i) {
    auto it = utolso.find(t.nev(i));
    const tar_tabla* talalt = it == utolso.end() ? nullptr : it->second;
    if (talalt == nullptr && ops.size() >= 2) talalt = ops.back();
    ops.push_back(talalt);
  }
  return ops;
}

bool mind_szabalyos(const std::vector<const tar_tabla*>& ops) {
  for (const tar_tabla* tt : ops)
    if (tt != nullptr && !tt->szabalyos) return false;
  return true;
}

// An operand's columns; none for an operand that matched no table.
std::span<const tar_oszlop> oszlopai(const tar_tabla* tt) {
  return tt == nullptr ? std::span<const tar_oszlop>{} : tt->oszlopok;
}

// The plan, with estimates of the operands' rows where the order is weighed
// by cost. The operands are let go while the plan is made: a header may name
// a million of them.
terv tervezes_(const tar& t, std::vector<const tar_tabla*> ops, const gyors_beallitas& b) {
  const tervezes mod = mind_szabalyos(ops) ? b.mod : tervezes::fejlec_sorrend;
  // Orders are weighed by estimates only where there is a choice to make.
  std::vector<szint_becsles> bk;
  if (mod == tervezes::automatikus && ops.size() >= 3 && ops.size() <= kKoltsegSzintek)
    bk = becsles(t, ops);
  const szint_oszlopai oszlopok = [&](std::size_t k) { return oszlopai(ops[k]); };
  std::vector<std::uint32_t> kezdet = kezdetek(ops.size(), oszlopok);
  std::vector<std::uint32_t> csoport = csoportok(ops.size(), oszlopok);
  ops = std::vector<const tar_tabla*>();
  return tervez(std::move(kezdet), std::move(csoport), mod, b.mag, bk, b.metszet_mindig);
}

// The result's attributes: the first of each group of equal columns, in
// product order; `csoport` holds the first column of each product column's
// group (the plan's, or `csoportok` of the operands' columns).
std::vector<tar_oszlop> eredmeny_oszlopai(const std::vector<const tar_tabla*>& ops,
                                          std::span<const std::uint32_t> csoport) {
  std::vector<tar_oszlop> eredmeny;
  std::uint32_t q = 0;
  for (const tar_tabla* tt : ops) {
    if (tt == nullptr) continue;
    for (const tar_oszlop& o : tt->oszlopok) {
      if (csoport[q] == q) eredmeny.push_back(o);
      ++q;
    }
  }
  return eredmeny;
}

// The same without a plan: operands that matched no table add no column.
std::vector<tar_oszlop> eredmeny_oszlopai(const std::vector<const tar_tabla*>& ops) {
  std::vector<std::span<const tar_oszlop>> oszlopok;
  for (const tar_tabla* tt : ops)
    if (tt != nullptr) oszlopok.push_back(tt->oszlopok);
  return eredmeny_oszlopai(ops, csoportok(oszlopok));
}

// Which of level `sz.cel`'s rows agree with some row of level `sz.szuro`.
template <class H>
class szuro {
 public:
  szuro(const tar& t, const terv& tv, const szukites& sz, const szint_lista<H>& szintek,
        indexek<H>& ix)
      : t_(t),
        cel_(szintek[sz.cel]),
        cel_belso_(tv.belso_parjai(sz.cel)),
        index_(ix.index(*szintek[sz.szuro].tabla, szintek[sz.szuro].sorok, masik(sz, true),
                        tv.belso_parjai(sz.szuro))),
        cel_oszlopok_(masik(sz, false)) {}

  bool marad(H s, kulcs_olvaso& olvaso, std::vector<std::string_view>& kulcs) const {
    return olvaso.olvas(*cel_.tabla, t_.sor(s), cel_oszlopok_, cel_belso_, kulcs) &&
           index_.tartalmaz(kulcs_olvaso::hash(kulcs), kulcs, olvaso);
  }
  std::span<const H> sorok() const { return cel_.sorok; }

 private:
  static std::vector<std::uint32_t> masik(const szukites& sz, bool szurobol) {
    std::vector<std::uint32_t> o;
    for (const oszlop_par& p : sz.parok) o.push_back(szurobol ? p.masik : p.oszlop);
    return o;
  }

  const tar& t_;
  const szint_adatai<H> cel_;
  std::span<const oszlop_par> cel_belso_;
  const kulcs_index<H>& index_;
  std::vector<std::uint32_t> cel_oszlopok_;
};

// Whether a reduction is worth a lookup for each of the level's rows: when a
// sample of them shows that a tenth or more have no partner, or any has none
// and a cross product would repeat its dead end.
template <class H>
bool megeri(const szuro<H>& sz, bool kereszt) {
  constexpr std::size_t kMinta = 256;
  std::span<const H> sorok = sz.sorok();
  const std::size_t db = std::min(kMinta, sorok.size());
  kulcs_olvaso olvaso;
  std::vector<std::string_view> kulcs;
  std::size_t kiesik = 0;
  for (std::size_t i = 0; i < db; ++i)
    kiesik += !sz.marad(sorok[i * sorok.size() / db], olvaso, kulcs);
  return kiesik * 10 >= db || (kereszt && kiesik > 0);
}

// The rows of `sz` that stay, in input order; shared among `szalak` threads.
template <class H>
std::vector<H> szukit(const szuro<H>& sz, unsigned szalak, std::size_t sor_szalankent) {
  std::span<const H> sorok = sz.sorok();
  szalak = szalak_hozza(szalak, sorok.size(), sor_szalankent);
  std::vector<std::vector<H>> reszek(szalak);
  egyutt(szalak, [&](unsigned i) {
    auto [eleje, vege] = resze(sorok.size(), i, szalak);
    kulcs_olvaso olvaso;
    std::vector<std::string_view> kulcs;
    for (H s : sorok.subspan(eleje, vege - eleje))
      if (sz.marad(s, olvaso, kulcs)) reszek[i].push_back(s);
  });
  std::vector<H> marad = std::move(reszek[0]);
  for (unsigned i = 1; i < szalak; ++i)
    marad.insert(marad.end(), reszek[i].begin(), reszek[i].end());
  return marad;
}

// Tables of fewer rows than this in all are walked on one thread, unless more
// are asked for: threads would cost more than they save, and each walk holds
// state for every level. The first table alone does not tell: a few of its
// rows may each be joined with thousands.
constexpr std::size_t kSorokSzalakhoz = 1024;

// Levels from which the walks' state is worth giving freed memory back
// first.
constexpr std::size_t kHosszuFejlec = std::size_t{1} << 16;

template <class H>
unsigned bejaro_szalak(const gyors_beallitas& b, const terv& tv, const szint_lista<H>& szintek) {
  if (tv.elotag == 0 || szintek[0].sorok.size() < 2) return 1;
  std::size_t sorok = 0;
  for (const szint_adatai<H>& s : szintek) sorok += s.sorok.size();
  if (b.szalak == 0 && sorok < kSorokSzalakhoz) return 1;
  for (const szint_adatai<H>& s : szintek)
    if (!s.tabla->szabalyos) return 1;
  return szalak_szama(b);
}

// Prepares the walk (reductions, indexes), then calls `kezd`, which writes
// what comes before the rows and tells whether to go on, and walks. A walk
// on several threads starts before `kezd` where `kezdheto` is given (it tells
// whether `kezd` would return at once), and calls it before it writes.
template <class H>
void sorok_kiirasa(const tar& t, std::vector<const tar_tabla*> ops, const terv& tv,
                   const gyors_beallitas& b, kimenet& fajl, kimenet& konzol,
                   const std::function<bool()>& kezd, const std::function<bool()>& kezdheto) {
  szint_lista<H> szintek;
  szintek.foglal(ops.size());
  for (std::size_t k = 0; k < ops.size(); ++k) szintek.allit(k, {ops[k], t.sorai<H>(*ops[k])});
  // The levels hold their tables now; a long header's list goes before the
  // walk's state is made.
  ops = std::vector<const tar_tabla*>();
  indexek<H> ix(t, szalak_szama(b), b.sor_szalankent);
  std::deque<std::vector<H>> szukitett;  // the rows left by each reduction
  for (const szukites& sz : tv.szukitesek) {
    const szuro<H> sz_(t, tv, sz, szintek, ix);
    // Random orders (tests) take every reduction planned.
    if (b.mod == tervezes::automatikus && !megeri(sz_, sz.kereszt)) continue;
    szukitett.push_back(szukit(sz_, szalak_szama(b), b.sor_szalankent));
    if (szukitett.back().empty()) {  // a level without rows: no result row
      kezd();
      return;
    }
    szint_adatai<H> szukitve = szintek[sz.cel];
    szukitve.sorok = szukitett.back();
    szintek.allit(sz.cel, szukitve);
  }
  for (std::size_t k = 0; k < szintek.size() && !tv.metszet; ++k) {
    std::vector<std::uint32_t> oszlopok;
    for (const kulcs& kk : tv.kulcsai(k)) oszlopok.push_back(kk.oszlop);
    if (oszlopok.empty()) continue;
    szint_adatai<H> indexszel = szintek[k];
    indexszel.index = &ix.index(*indexszel.tabla, indexszel.sorok, oszlopok, tv.belso_parjai(k));
    szintek.allit(k, indexszel);
  }
  if (tv.metszet) return metszettel(t, tv, szintek, b, szalak_szama(b), kezd, fajl, konzol);
  const unsigned szalak = bejaro_szalak(b, tv, szintek);
  // A walk on several threads of a large input runs while the listing is
  // still being written, which would otherwise leave a core idle for the
  // listing's last part. The text it holds meanwhile, a quarter of the
  // input's bytes at most, raised the peak at 5M rows by 4% of the input, at
  // 500,000 rows by 8% (the bound of held text that every walk has, filled),
  // for 3-10% and 1% of the time: a smaller input does not take it
  // (gyors_beallitas::elobb_meret).
  const bool elobb = szalak > 1 && kezdheto && t.meret() >= b.elobb_meret;
  if (!elobb && !kezd()) return;
  // Each walk keeps a state per level, made on its own thread, where the
  // memory that planning a long header used and freed is not reused.
  if (szintek.size() >= kHosszuFejlec) memoria_vissza();
  if (szalak > 1) {
    const sorrendi_iro::kapu kapu{kezdheto, kezd};
    const elotte e{kapu, t.meret() / 4};
    return bejaras_szalakon(t, tv, szintek, ix, b, szalak, fajl, konzol, elobb ? &e : nullptr);
  }
  if (b.kotegekben && koteges_bejaras<H>::alkalmas(tv, szintek)) {
    koteges_bejaras<H> w(t, tv, szintek, b.blokk);
    return egy_szalon(w, szintek[tv.sorrend[0]].sorok, fajl, konzol);
  }
  bejaras<H> w(t, tv, szintek, ix, b.keret, b.blokk);
  egy_szalon(w, szintek[tv.sorrend[0]].sorok, fajl, konzol);
}

}  // namespace

void osszekapcsolas_gyors(const tar& t, kimenet& fajl, kimenet& konzol,
                          const gyors_beallitas& beallitas, const std::function<bool()>& irhat,
                          const std::function<bool()>& irhat_mar) {
  gyors_beallitas b = beallitas;
  if (b.blokk == 0) b.blokk = kimenet::kAlapBlokk;
  std::vector<const tar_tabla*> ops = operandusok(t);
  // With fewer than two names nothing is joined: the reduction of an empty
  // table, a result without attributes and rows.
  const std::size_t szorzatok = ops.size() < 2 ? 0 : ops.size() - 1;
  if (ops.size() < 2) ops.clear();
  // The result's attributes, from the plan where there is one.
  std::optional<std::vector<tar_oszlop>> oszlopok;
  // What comes before the rows is written once the stage may write, after
  // the work that writes nothing (the plan, the indexes), and also when that
  // work fails, so that the console reads the same either way.
  bool kezdve = false;
  auto kezd = [&] {
    kezdve = true;
    if (irhat && !irhat()) return false;
    // One line end for each product, then one for the reduction.
    konzol.ir(uzenet::kJoinFelirat);
    for (std::size_t i = 0; i < szorzatok; ++i) konzol.ir('\n');
    konzol.ir('\n');
    if (!oszlopok) oszlopok = eredmeny_oszlopai(ops);
    fejlec_ir(konzol, uzenet::kEredmenyNev, *oszlopok, forma::konzol);
    fejlec_ir(fajl, uzenet::kEredmenyNev, *oszlopok, forma::fajl);
    return true;
  };
  // Whether `kezd` would not wait: without a caller's wait, always.
  std::function<bool()> kezdheto;
  if (irhat_mar) kezdheto = [&] { return !irhat || irhat_mar(); };
  // An operand without rows (a name that matched nothing among them) leaves
  // no result row: nothing is planned or walked.
  bool van_sor = !ops.empty();
  for (const tar_tabla* tt : ops) van_sor = van_sor && tt != nullptr && tt->sor_db() != 0;
  try {
    if (van_sor) {
      const terv tv = tervezes_(t, std::move(ops), b);
      ops = operandusok(t);
      oszlopok = eredmeny_oszlopai(ops, tv.csoport);
      // `kezd` reads the operands only while the attributes are unknown: from
      // here on the walk may take them.
      if (t.szeles()) {
        sorok_kiirasa<std::uint64_t>(t, std::move(ops), tv, b, fajl, konzol, kezd, kezdheto);
      } else {
        sorok_kiirasa<std::uint32_t>(t, std::move(ops), tv, b, fajl, konzol, kezd, kezdheto);
      }
    } else {
      kezd();
    }
  } catch (...) {
    if (!kezdve) kezd();
    throw;
  }
  fajl.kiurit();
}

}  // namespace kapcsolo
