/*
 * Settles a run's thread count: a nonzero setting wins, zero asks the platform.
 */
#include "beallitas.h"

#include "platform.h"

namespace kapcsolo {

unsigned szalak_szama(const gyors_beallitas& beallitas) {
  return beallitas.szalak != 0 ? beallitas.szalak : magok_szama();
}

}  // namespace kapcsolo
