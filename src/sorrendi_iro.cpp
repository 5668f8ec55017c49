#include "sorrendi_iro.h"

#include <utility>

namespace kapcsolo {

// A worker that must wait, while the gate is closed and no one opens it,
// opens it itself (waiting for it) and writes what it held: otherwise the
// wait might never end, as no chunk is written before the gate opens.
template <class Felt>
bool sorrendi_iro::var(std::unique_lock<std::mutex>& zar, Felt mehet) {
  for (;;) {
    if (leall_) return false;
    if (mehet()) return true;
    if (!nyitva_ && !ir_) {
      if (kinyit(zar)) kiir_sorban(zar);
      continue;
    }
    valtozott_.wait(zar);
  }
}

bool sorrendi_iro::kezd(std::size_t i) {
  std::unique_lock zar(m_);
  return var(
      zar, [&] { return i == kovetkezo_ || (i < kovetkezo_ + elore_ && varo_bajt_ <= korlat()); });
}

bool sorrendi_iro::resz(std::size_t i, std::string& szoveg) {
  std::unique_lock zar(m_);
  if (!var(zar, [&] { return nyitva_ && i == kovetkezo_ && !ir_; })) return false;
  ir_ = true;
  zar.unlock();
  ir(szoveg);
  zar.lock();
  ir_ = false;
  szoveg.clear();
  valtozott_.notify_all();
  return true;
}

void sorrendi_iro::vege(std::size_t i, std::string& szoveg) {
  std::unique_lock zar(m_);
  if (leall_) return;
  varo_bajt_ += szoveg.size();
  kesz_.emplace(i, std::move(szoveg));
  szoveg.clear();
  if (!tartalek_.empty()) {
    szoveg.swap(tartalek_.back());
    tartalek_.pop_back();
  }
  // Another worker writing takes this chunk too once its turn comes. The
  // oldest unwritten chunk may be complete already, waiting for the gate.
  if (ir_ || !kesz_.contains(kovetkezo_)) return;
  if (!nyitva_ && (!kapu_->kesz() || !kinyit(zar))) return;
  kiir_sorban(zar);
}

// Opens the gate, with the lock released meanwhile and no other worker
// writing; false (and the run stopped) when the gate says so.
bool sorrendi_iro::kinyit(std::unique_lock<std::mutex>& zar) {
  ir_ = true;
  zar.unlock();
  bool rendben = false;
  try {
    rendben = kapu_->nyit();
  } catch (...) {
    zar.lock();
    ir_ = false;
    leall_ = true;
    valtozott_.notify_all();
    throw;
  }
  zar.lock();
  ir_ = false;
  nyitva_ = true;
  if (!rendben) leall_ = true;
  valtozott_.notify_all();
  return rendben;
}

bool sorrendi_iro::befejez() {
  std::unique_lock zar(m_);
  if (leall_ || (!nyitva_ && !kinyit(zar))) return false;
  kiir_sorban(zar);
  return !leall_;
}

// Writes the complete chunks from the oldest unwritten one on, in order,
// taking them out under the lock and writing them outside it, until the
// next one is not complete.
void sorrendi_iro::kiir_sorban(std::unique_lock<std::mutex>& zar) {
  ir_ = true;
  while (!leall_) {
    for (auto it = kesz_.find(kovetkezo_); it != kesz_.end();
         it = kesz_.find(kovetkezo_ + kiirando_.size())) {
      kiirando_.push_back(std::move(it->second));
      kesz_.erase(it);
    }
    if (kiirando_.empty()) break;
    zar.unlock();
    for (const std::string& sz : kiirando_) ir(sz);
    zar.lock();
    for (std::string& sz : kiirando_) {
      varo_bajt_ -= sz.size();
      sz.clear();
      tartalek_.push_back(std::move(sz));
    }
    kovetkezo_ += kiirando_.size();
    kiirando_.clear();
    valtozott_.notify_all();
  }
  ir_ = false;
  valtozott_.notify_all();
}

void sorrendi_iro::leall() {
  std::unique_lock zar(m_);
  leall_ = true;
  valtozott_.notify_all();
}

// A chunk's text is large: it goes to the streams as it is, not through the
// writers' blocks.
void sorrendi_iro::ir(const std::string& szoveg) {
  konzol_.ir_egyben(szoveg);
  fajl_.ir_egyben(szoveg);
}

}  // namespace kapcsolo
