// The table model: `adat` (one row), `sema` (one attribute), `tabla` (a named
// table) and `tablak` (the collection read from the input), with their console
// listing and the block in which a table is written into the output file.
//
// All four are plain value types. Copying copies every field deeply; a copy
// shares nothing with its source, so clearing one never changes the other.
// Strings are opaque bytes: nothing here trims, converts, validates or compares
// them. Value k of a row belongs to attribute k of its table's schema, but
// nothing checks that a row has as many values as the schema has attributes.
//
// These types and the operations on them (`join`, `redukal`, `njoin`, defined
// in join.cpp) are the program's reference: the fast path in join_gyors.h is
// tested against them. Only the tests and the fuzz target are built with them
// (referencia.h); the program is not.
#pragma once

#include <cstddef>
#include <iostream>
#include <list>
#include <string>
#include <vector>

namespace kapcsolo {

// One row: its values in column order, reached only through the operations.
class adat {
 public:
  void adatbe(std::string ertek) { ertekek.push_back(std::move(ertek)); }
  void torol() { ertekek.clear(); }
  // Replaces the whole content of `cel` by a copy of the values.
  void adatvect(std::vector<std::string>& cel) const { cel = ertekek; }
  // Values separated by ",", without a line end.
  void kiir(std::ostream& konzol = std::cout) const;
  // The number of values.
  std::size_t meret() const { return ertekek.size(); }

 private:
  std::vector<std::string> ertekek;
};

// One attribute: its name and its type text, never interpreted.
struct sema {
  std::string nev;
  std::string tipus;
};

class tabla {
 public:
  std::string nev;
  std::list<sema> oszlopok;
  std::vector<adat> sorok;

  void berak(std::string nev_, std::string tipus) {
    oszlopok.push_back(sema{std::move(nev_), std::move(tipus)});
  }
  void adatberak(adat sor) { sorok.push_back(std::move(sor)); }
  // Removes every attribute and row; the name stays.
  void torol() {
    oszlopok.clear();
    sorok.clear();
  }
  // Makes `cel` a whole copy of this table.
  void akttabla(tabla& cel) const { cel = *this; }
  // Replaces `cel` by the values of row `i` of `sorok_`; `i` must be below
  // its size. Works on its arguments alone.
  void adatvektor(const std::vector<adat>& sorok_, std::size_t i,
                  std::vector<std::string>& cel) const {
    sorok_[i].adatvect(cel);
  }

  // Console listing: the header line, then one line per row.
  void kiir(std::ostream& konzol = std::cout) const;
  // The table's block in the output file, flushed once at its end.
  void filebair(std::ostream& ki) const;

  // Direct product into `cel`, named "direkszorzat": the attributes of
  // `masodik`, then those of `elso`; rows of `masodik` vary slowest, each
  // product row being the `masodik` row's values followed by the `elso` row's.
  // Writes "\n" to `konzol`. `cel` may be either operand.
  void join(const tabla& elso, const tabla& masodik, tabla& cel,
            std::ostream& konzol = std::cout) const;

  // Reduction of equal columns into `ki`, named "result": attributes with the
  // same name and the same type text form pairs; a row survives when it holds
  // both values of every pair and they are equal, and the later column of
  // every pair is dropped. Writes a line end to `konzol` and flushes it.
  // `ki` may be `be`.
  void redukal(const tabla& be, tabla& ki, std::ostream& konzol = std::cout) const;
};

class tablak {
 public:
  std::list<tabla> lista;

  void ujtabla(tabla uj) { lista.push_back(std::move(uj)); }
  // Every table's listing, each followed by an empty line.
  void kiir(std::ostream& konzol = std::cout) const;

  // Natural join of the tables named in `nevek`, in order, into `eredmeny`:
  // the product of the named tables (for each name the last table of the
  // collection bearing it), reduced once. Writes "a tablak termeszetes
  // osszekapcsolasa:" and the line ends of the products and the reduction.
  void njoin(const std::vector<std::string>& nevek, tabla& eredmeny,
             std::ostream& konzol = std::cout) const;
};

}  // namespace kapcsolo
