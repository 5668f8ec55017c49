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
  // Large enough that a write call costs little beside the copying, small
  // enough to stay in the cache; reserved once, so no growth touches fresh
  // memory again and again.
  static constexpr std::size_t kAlapBlokk = 256 << 10;

  // A block that suits an input of `meret` bytes: a small input's output is
  // small, and smaller blocks keep its memory small.
  static std::size_t blokk_hozza(std::size_t meret) {
    std::size_t b = 32 << 10;
    while (b < kAlapBlokk && b < meret / 64) b *= 2;
    return b;
  }

  // `blokk`: the bytes gathered before they are handed to the stream.
  explicit kimenet(std::ostream& cel, std::size_t blokk = kAlapBlokk);
  ~kimenet();
  kimenet(const kimenet&) = delete;
  kimenet& operator=(const kimenet&) = delete;

  void ir(std::string_view szoveg) {
    if (puffer_.size() + szoveg.size() > blokk_) {
      atad();
      if (szoveg.size() >= blokk_) return nagy(szoveg);
    }
    puffer_.append(szoveg);
  }
  void ir(char c) {
    if (puffer_.size() == blokk_) atad();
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
  // A piece larger than a block goes to the stream as it is, not copied, in
  // calls of a block's size at most: a file's system cache takes a large
  // write in large pages of fresh memory, which on some systems (virtual
  // machines that give freed memory back to their host) costs several times
  // as much to get as the small pages that writes of a block's size take.
  void nagy(std::string_view szoveg);

  std::ostream& cel_;
  const std::size_t blokk_;
  std::string puffer_;
};

}  // namespace kapcsolo
