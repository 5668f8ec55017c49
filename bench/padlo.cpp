// The I/O floor of one kapcsolo run: what a run would cost if it did nothing
// but read its input and write its bytes. It reads the input file to its end
// and writes the bytes that kapcsolo wrote, the output file and the console
// text, all through 1 MiB buffers.
//
//   padlo <input> <output as kapcsolo wrote it> <console as kapcsolo wrote it> <output>
//
// The output file's bytes go to <output>, the console's to standard output.
// The bytes to write are read from kapcsolo's own files of the same round
// (warm in the page cache): one copy from the cache more than a program that
// makes them would need, so the floor is a little high, never low.
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kPuffer = std::size_t{1} << 20;

// Reads `be` to its end, writing every byte to `ki` when it is given. False
// on an error of either.
bool atmasol(std::FILE* be, std::FILE* ki, std::vector<char>& puffer) {
  for (;;) {
    const std::size_t n = std::fread(puffer.data(), 1, puffer.size(), be);
    if (n > 0 && ki != nullptr && std::fwrite(puffer.data(), 1, n, ki) != n) return false;
    if (n < puffer.size()) return std::ferror(be) == 0;
  }
}

bool fajlbol(const char* nev, std::FILE* ki, std::vector<char>& puffer) {
  std::FILE* be = std::fopen(nev, "rb");
  if (be == nullptr) return false;
  const bool jo = atmasol(be, ki, puffer);
  std::fclose(be);
  return jo;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: padlo <input> <kapcsolo's output> <kapcsolo's console> <output>\n", stderr);
    return 2;
  }
  std::vector<char> puffer(kPuffer);
  std::FILE* ki = std::fopen(argv[4], "wb");
  if (ki == nullptr) return 1;
  std::setvbuf(ki, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  bool jo = fajlbol(argv[1], nullptr, puffer);
  jo = jo && fajlbol(argv[2], ki, puffer);
  jo = std::fclose(ki) == 0 && jo;
  jo = jo && fajlbol(argv[3], stdout, puffer);
  return jo ? 0 : 1;
}
