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
  valtozott_.wait(zar, [&] { return leall_ || i == kovetkezo_; });
  if (leall_) return false;
  ir(szoveg);
  szoveg.clear();
  return true;
}

void sorrendi_iro::vege(std::size_t i, std::string& szoveg) {
  std::unique_lock zar(m_);
  if (leall_) return;
  if (i != kovetkezo_) {
    varo_bajt_ += szoveg.size();
    kesz_.emplace(i, std::move(szoveg));
    szoveg.clear();
    if (!tartalek_.empty()) {
      szoveg.swap(tartalek_.back());
      tartalek_.pop_back();
    }
    return;
  }
  ir(szoveg);
  szoveg.clear();
  ++kovetkezo_;
  for (auto it = kesz_.find(kovetkezo_); it != kesz_.end(); it = kesz_.find(kovetkezo_)) {
    ir(it->second);
    varo_bajt_ -= it->second.size();
    it->second.clear();
    tartalek_.push_back(std::move(it->second));
    kesz_.erase(it);
    ++kovetkezo_;
  }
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
