/*
 * Matches the first argument together with the exact argument count, and the first form that fits
 * decides the parancs. A call that fits no form falls through to regi_ertelme, so the two
 * arguments "-q" "a" mean a run from "-q" to "a".
 */
#include "parancssor.h"

namespace kapcsolo {

namespace {

parancs csak(parancs::fajta mit) {
  parancs p;
  p.mit = mit;
  return p;
}

parancs futas(const std::string& be, const std::string& ki, bool csendes) {
  return {parancs::fajta::futas, csendes, be, ki};
}

// The call without options: two file names, or the usage text.
parancs regi_ertelme(const std::vector<std::string>& a) {
  if (a.size() == 2) return futas(a[0], a[1], false);
  return {};
}

}  // namespace

parancs ertelmez(const std::vector<std::string>& a) {
  // Must come before a[0] is touched; the default parancs carries hasznalat.
  if (a.empty()) return {};
  const std::string& elso = a[0];
  if (a.size() == 1 && (elso == "--help" || elso == "-h")) return csak(parancs::fajta::sugo);
  if (a.size() == 1 && (elso == "--version" || elso == "-V")) return csak(parancs::fajta::verzio);
  if (a.size() == 2 && elso == "--check") return {parancs::fajta::ellenorzes, false, a[1], {}};
  if (a.size() == 3 && (elso == "-q" || elso == "--quiet")) return futas(a[1], a[2], true);
  if (a.size() == 3 && elso == "--") return futas(a[1], a[2], false);
  return regi_ertelme(a);
}

}  // namespace kapcsolo
