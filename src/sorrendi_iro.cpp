#include "sorrendi_iro.h"

#include <utility>

namespace kapcsolo {

bool sorrendi_iro::kezd(std::size_t i) {
  std::unique_lock zar(m_);
  valtozott_.wait(zar, [&] {
    return leall_ || i == kovetkezo_ || (i < kovetkezo_ + elore_ && varo_bajt_ <= korlat_);
  });
  return !leall_;
}

bool sorrendi_iro::resz(std::size_t i, std::string& szoveg) {
  std::unique_lock zar(m_);
  valtozott_.wait(zar, [&] { return leall_ || (i == kovetkezo_ && !ir_); });
  if (leall_) return false;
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
  // Another worker writing takes this chunk too once its turn comes.
  if (!ir_ && i == kovetkezo_) kiir_sorban(zar);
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
