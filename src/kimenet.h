// Buffered writing of text to one destination (the console or the output file).
//
// Text is gathered in a large block and handed to the stream only when the
// block is full or when the caller ends a unit of output with `kiurit`, so that
// a table of a million rows costs a few hundred stream calls, not millions.
// The bytes that reach the stream are exactly the bytes given, in order.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace kapcsolo {

class kimenet {
 public:
  explicit kimenet(std::ostream& cel);
  ~kimenet();
  kimenet(const kimenet&) = delete;
  kimenet& operator=(const kimenet&) = delete;

  void ir(std::string_view szoveg) {
    if (puffer_.size() + szoveg.size() > kBlokk) {
      atad();
      if (szoveg.size() >= kBlokk) return nagy(szoveg);
    }
    puffer_.append(szoveg);
  }
  void ir(char c) {
    if (puffer_.size() == kBlokk) atad();
    puffer_.push_back(c);
  }

  // Writes `szoveg` straight to the stream after what is gathered, without
  // copying it into the block: for text that arrives in large pieces.
  void ir_egyben(std::string_view szoveg) {
    atad();
    nagy(szoveg);
  }

  // Hands everything gathered to the stream and flushes the stream. Returns
  // false once any write to the stream has failed.
  bool kiurit();

  // Hands everything gathered to the stream without flushing it.
  void atad();

 private:
  // A piece larger than a block goes to the stream as it is, not copied.
  void nagy(std::string_view szoveg);

  // Large enough that a write call costs little beside the copying, small
  // enough to stay in the cache; reserved once, so no growth touches fresh
  // memory again and again.
  static constexpr std::size_t kBlokk = 256 << 10;
  std::ostream& cel_;
  std::string puffer_;
};

}  // namespace kapcsolo
