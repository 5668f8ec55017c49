#include "join.h"

#include <limits>
#include <new>

#include "platform.h"
#include "uzenetek.h"

namespace kapcsolo {

namespace {

std::size_t szoroz(std::size_t a, std::size_t b) {
  if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b) throw std::bad_alloc();
  return a * b;
}

std::size_t osszead(std::size_t a, std::size_t b) {
  if (a > std::numeric_limits<std::size_t>::max() - b) throw std::bad_alloc();
  return a + b;
}

std::size_t ertekek_szama(const std::vector<adat>& sorok) {
  std::size_t db = 0;
  for (const adat& sor : sorok) db += sor.meret();
  return db;
}

// Refuses, before building it, a product that cannot fit in the machine's
// memory, so that a huge product ends as an allocation failure at once rather
// than after swapping or being killed.
void szorzat_merete(const tabla& elso, const tabla& masodik) {
  std::size_t sorok = szoroz(elso.sorok.size(), masodik.sorok.size());
  std::size_t ertekek = osszead(szoroz(ertekek_szama(masodik.sorok), elso.sorok.size()),
                                szoroz(ertekek_szama(elso.sorok), masodik.sorok.size()));
  std::size_t bajtok = osszead(szoroz(sorok, sizeof(adat)), szoroz(ertekek, sizeof(std::string)));
  std::size_t memoria = fizikai_memoria();
  if (memoria != 0 && bajtok > memoria) throw std::bad_alloc();
}

std::vector<par> parok_gyujtese(const tabla& be) {
  std::vector<const sema*> oszlop;
  for (const sema& s : be.oszlopok) oszlop.push_back(&s);
  std::vector<par> parok;
  for (std::size_t i = 0; i < oszlop.size(); ++i)
    for (std::size_t j = i + 1; j < oszlop.size(); ++j)
      if (oszlop[j]->nev == oszlop[i]->nev && oszlop[j]->tipus == oszlop[i]->tipus)
        parok.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
  return parok;
}

// A row passes when it holds both values of every pair and they are equal; a
// row too short for a pair fails it rather than being read past its end.
bool sor_megfelel(const std::vector<std::string>& ertekek, const std::vector<par>& parok) {
  for (const par& p : parok) {
    if (p.masodik >= ertekek.size()) return false;
    if (ertekek[p.elso] != ertekek[p.masodik]) return false;
  }
  return true;
}

}  // namespace

void tabla::join(const tabla& elso, const tabla& masodik, tabla& cel, std::ostream& konzol) const {
  szorzat_merete(elso, masodik);
  tabla munka;
  munka.nev = uzenet::kSzorzatNev;
  for (const sema& s : masodik.oszlopok) munka.berak(s.nev, s.tipus);
  for (const sema& s : elso.oszlopok) munka.berak(s.nev, s.tipus);
  munka.sorok.reserve(masodik.sorok.size() * elso.sorok.size());
  adat epito;
  std::vector<std::string> bal, jobb;
  // The second operand's rows vary slowest.
  for (std::size_t i = 0; i < masodik.sorok.size(); ++i) {
    adatvektor(masodik.sorok, i, bal);
    for (std::size_t j = 0; j < elso.sorok.size(); ++j) {
      adatvektor(elso.sorok, j, jobb);
      for (const std::string& e : bal) epito.adatbe(e);
      for (const std::string& e : jobb) epito.adatbe(e);
      munka.adatberak(epito);
      epito.torol();
    }
  }
  konzol << '\n';
  cel = std::move(munka);
}

void tabla::redukal(const tabla& be, tabla& ki, std::ostream& konzol) const {
  tabla munka;
  munka.nev = uzenet::kEredmenyNev;
  std::vector<par> parok = parok_gyujtese(be);
  // A position may be the later column of several pairs; it is dropped once.
  std::vector<bool> eldobott(be.oszlopok.size(), false);
  for (const par& p : parok) eldobott[p.masodik] = true;
  adat epito;
  std::vector<std::string> ertekek;
  for (std::size_t i = 0; i < be.sorok.size(); ++i) {
    adatvektor(be.sorok, i, ertekek);
    if (!sor_megfelel(ertekek, parok)) continue;
    // Values past the schema are never a later column: they all stay.
    for (std::size_t k = 0; k < ertekek.size(); ++k)
      if (k >= eldobott.size() || !eldobott[k]) epito.adatbe(ertekek[k]);
    munka.adatberak(epito);
    epito.torol();
  }
  std::size_t k = 0;
  for (const sema& s : be.oszlopok)
    if (!eldobott[k++]) munka.berak(s.nev, s.tipus);
  konzol << std::endl;
  ki = std::move(munka);
}

void tablak::njoin(const std::vector<std::string>& nevek, tabla& eredmeny,
                   std::ostream& konzol) const {
  konzol << uzenet::kJoinFelirat;
  tabla masolat, gyujto, kovetkezo, szorzat, redukalt;
  // Every pass walks the whole list, so the last table bearing a name wins.
  // The first name is looked for in the first pass only: afterwards the
  // accumulated table is the running product. A name that matches nothing
  // leaves its working table as the previous pass left it.
  for (std::size_t i = 0; i + 1 < nevek.size(); ++i) {
    for (const tabla& t : lista) {
      t.akttabla(masolat);
      if (i == 0 && masolat.nev == nevek[0]) gyujto = masolat;
      if (masolat.nev == nevek[i + 1]) kovetkezo = masolat;
    }
    kovetkezo.join(kovetkezo, gyujto, szorzat, konzol);
    gyujto = szorzat;
  }
  gyujto.redukal(gyujto, redukalt, konzol);
  eredmeny = redukalt;
}

void osszekapcsolas(const tablak& t, const std::vector<std::string>& nevek, std::ostream& ki,
                    std::ostream& konzol) {
  tabla eredmeny;
  t.njoin(nevek, eredmeny, konzol);
  eredmeny.kiir(konzol);
  eredmeny.filebair(ki);
}

}  // namespace kapcsolo
