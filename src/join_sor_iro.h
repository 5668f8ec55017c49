// The text of the walk's result rows: of each level's chosen row the columns
// that stay in the result (the first of each group, join_terv.h), levels in
// header order, values separated by "," and each row ended by a line end.
// The text is gathered into the caller's string and handed over whenever it
// reaches the block size; what is left at the end of a run stays there.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "join_szint.h"
#include "join_terv.h"
#include "tar.h"

namespace kapcsolo {

class sor_iro {
 public:
  // Takes the text gathered so far and empties it; false when the run stops.
  using atvevo = std::function<bool(std::string&)>;

  // `blokk`: the text gathered before it is handed over.
  template <class H>
  sor_iro(const tar& tarolo, const terv& jointerv, const szint_lista<H>& szintek, std::size_t blokk)
      : t_(tarolo), tv_(jointerv), blokk_(blokk), mod_(szintek.size()) {
    for (std::size_t k = 0; k < szintek.size(); ++k) {
      std::span<const std::uint32_t> m = tv_.maradoi(k);
      if (m.empty()) {
        mod_[k] = semmi;
      } else if (m.size() == szintek[k].tabla->oszlopok.size()) {
        mod_[k] = egesz;
      } else if (m.back() - m.front() + 1 != m.size()) {
        mod_[k] = szorva;
      } else {
        mod_[k] = m.front() == 0 ? egyben : egyben_beljebb;
      }
      if (mod_[k] != semmi) utolso_ = k;
    }
  }

  // A run's text goes to `ki`, and is handed to `atvesz`.
  void kezd(std::string& ki, const atvevo& atvesz) {
    ki_ = &ki;
    atvesz_ = &atvesz;
    megallt_ = false;
    elso_ = true;
  }
  // `atvesz` stopped the run.
  bool megallt() const { return megallt_; }

  // The kept columns of level k's row, which begins at `sor`; `ertekek` are
  // its values when they are split already (adjacent ones are one piece of
  // the row's text either way).
  void szint(std::size_t k, const char* sor, const std::vector<std::string_view>* ertekek) {
    if (mod_[k] == semmi) return;
    std::span<const std::uint32_t> marad = tv_.maradoi(k);
    if (mod_[k] == szorva) return szorva_ir(marad, sor, ertekek);
    if (ertekek != nullptr) {
      const char* kezd = (*ertekek)[marad.front()].data();
      std::string_view utolso = (*ertekek)[marad.back()];
      return darab(k, kezd, utolso.data() + utolso.size());
    }
    // A row not split is not split for this: the piece's ends are found by
    // scanning it once.
    std::string_view d =
        mod_[k] == egesz ? t_.szoveg(sor) : tar::ertekek_kozt(sor, marad.front(), marad.back());
    darab(k, d.data(), d.data() + d.size());
  }

  // One value of a row written value by value.
  void ertek(std::string_view v) {
    vesszo();
    ki_->append(v);
  }

  // Ends a result row; a full block is handed over.
  void sor_vege() {
    if (!lezarva_) ki_->push_back('\n');
    elso_ = true;
    lezarva_ = false;
    if (ki_->size() >= blokk_ && !(*atvesz_)(*ki_)) megallt_ = true;
  }

 private:
  // Which of a level's columns stay: none, all, a run of them from the first
  // or from a later one, or some apart.
  enum mod : unsigned char { semmi, egesz, egyben, egyben_beljebb, szorva };

  // Writes level k's kept values, the piece [p, e) of its row's text, in one
  // append with the separators around it where the row's text has the ones
  // the result needs: the "," before a piece that does not begin its row,
  // and the line end after the row's last piece when it ends its row. (The
  // result's text is the same: only where it is copied from differs.)
  void darab(std::size_t k, const char* p, const char* e) {
    if (!elso_) {
      if (mod_[k] == egyben_beljebb) {
        assert(p[-1] == ',');
        --p;
      } else {
        ki_->push_back(',');
      }
    }
    elso_ = false;
    if (k == utolso_ && *e == '\n') {
      ++e;
      lezarva_ = true;
    }
    ki_->append(p, static_cast<std::size_t>(e - p));
  }

  // Kept values `marad` of a row that lie apart, written value by value.
  void szorva_ir(std::span<const std::uint32_t> marad, const char* sor,
                 const std::vector<std::string_view>* ertekek) {
    vesszo();
    std::string& ki = *ki_;
    if (ertekek != nullptr) {
      for (std::size_t m = 0; m < marad.size(); ++m) {
        if (m != 0) ki.push_back(',');
        ki.append((*ertekek)[marad[m]]);
      }
      return;
    }
    const char* p = sor;
    for (std::size_t q = 0, m = 0; m < marad.size(); ++q) {
      const char* e = tar::ertek_vege_innen(p);
      if (q == marad[m]) {
        if (m++ != 0) ki.push_back(',');
        ki.append(p, static_cast<std::size_t>(e - p));
      }
      p = e + 1;
    }
  }

  void vesszo() {
    if (!elso_) ki_->push_back(',');
    elso_ = false;
  }

  const tar& t_;
  const terv& tv_;
  const std::size_t blokk_;
  std::vector<mod> mod_;  // per level: which of its columns stay
  std::string* ki_ = nullptr;
  const atvevo* atvesz_ = nullptr;
  bool megallt_ = false;
  std::size_t utolso_ = 0;  // the last level with columns that stay
  bool elso_ = true;        // nothing of the row under way is written yet
  bool lezarva_ = false;    // the row under way has its line end written
};

}  // namespace kapcsolo
