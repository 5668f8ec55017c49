// Generator of one big input for the benchmark: fk2's shape at a chosen size.
//
//   gen_nagy OUTDIR GIB
//
// Writes OUTDIR/input.txt of about GIB GiB (at least that much) and
// OUTDIR/info.txt. The tables are those of gen.py's fk2:
//   A(id int, a1 char(8), a2 int)  n rows, ids 1..n each once, shuffled;
//   B(id int, b1 char(8))          n rows, ids drawn uniformly from 1..n;
// so every B row finds exactly one A row and the join has n rows. Words are
// eight lowercase letters, a2 a number below 1,000,000. The same arguments
// always give the same bytes (fixed seed, own generator).
//
// A separate program, not Python, because a 5 GiB file is about 250 million
// rows: this writes it in well under a minute. It needs 4 bytes per A row of
// memory for the shuffle.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast, and the same sequence everywhere.
struct Vel {
  uint64_t s;
  uint64_t operator()() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // about uniform in [0, n) for n <= 2^32, by multiply-shift
  uint64_t alatt(uint64_t n) { return ((*this)() >> 32) * n >> 32; }
};

// Output through one large buffer; any write error ends the program.
class Kimenet {
 public:
  explicit Kimenet(const std::string& ut) : ut_(ut), f_(std::fopen(ut.c_str(), "wb")) {
    if (!f_) hiba("cannot create");
    buf_.reserve(kMeret + 64);
  }
  ~Kimenet() { lezar(); }
  void ir(const char* p, size_t n) {
    buf_.append(p, n);
    if (buf_.size() >= kMeret) urit();
  }
  void ir(const std::string& s) { ir(s.data(), s.size()); }
  void szam(uint64_t v) {
    char t[24];
    auto r = std::to_chars(t, t + sizeof t, v);
    ir(t, r.ptr - t);
  }
  void lezar() {
    if (!f_) return;
    urit();
    if (std::fclose(f_) != 0) hiba("cannot close");
    f_ = nullptr;
  }

 private:
  static constexpr size_t kMeret = 4 << 20;
  void urit() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
      hiba("cannot write");
    buf_.clear();
  }
  [[noreturn]] void hiba(const char* mi) {
    std::fprintf(stderr, "gen_nagy: %s %s\n", mi, ut_.c_str());
    std::exit(1);
  }
  std::string ut_;
  std::FILE* f_;
  std::string buf_;
};

void szo(Vel& v, char* t) {
  uint64_t r = v();
  for (int i = 0; i < 8; ++i, r >>= 8) t[i] = static_cast<char>('a' + (r & 0xff) * 26 / 256);
}

// Decimal digits of all of 1..n.
uint64_t jegyek(uint64_t n) {
  uint64_t ossz = 0;
  for (uint64_t also = 1, d = 1; also <= n; also *= 10, ++d)
    ossz += (std::min(n, also * 10 - 1) - also + 1) * d;
  return ossz;
}

// Expected size of input.txt with n rows per table: the ids of A are 1..n,
// those of B as long on average; a2 has 5.88889 digits on average.
double meret(uint64_t n) {
  double d = static_cast<double>(jegyek(n));
  return 65.0 + 2 * d + n * (1 + 8 + 1 + 5.88889 + 1) + n * (1 + 8 + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_nagy OUTDIR GIB\n");
    return 2;
  }
  std::string dir = argv[1];
  double gib = std::atof(argv[2]);
  if (!(gib > 0 && gib <= 64)) {
    std::fprintf(stderr, "gen_nagy: GIB must be in (0, 64]\n");
    return 2;
  }
  double cel = gib * 1024 * 1024 * 1024;
  uint64_t lo = 1, hi = 1;
  while (meret(hi) < cel) hi *= 2;
  while (lo < hi) {  // the least n whose size reaches the target
    uint64_t mid = lo + (hi - lo) / 2;
    if (meret(mid) < cel)
      lo = mid + 1;
    else
      hi = mid;
  }
  const uint64_t n = lo;

  Vel v{20240401};
  std::vector<uint32_t> ids(n);
  for (uint64_t i = 0; i < n; ++i) ids[i] = static_cast<uint32_t>(i + 1);
  for (uint64_t i = n - 1; i > 0; --i) std::swap(ids[i], ids[v.alatt(i + 1)]);

  Kimenet ki(dir + "/input.txt");
  ki.ir(std::string("join(A,B)\n\nA(id int, a1 char(8), a2 int)\n"));
  char w[8];
  for (uint64_t i = 0; i < n; ++i) {
    ki.szam(ids[i]);
    ki.ir(",", 1);
    szo(v, w);
    ki.ir(w, 8);
    ki.ir(",", 1);
    ki.szam(v.alatt(1000000));
    ki.ir("\n", 1);
  }
  std::vector<uint32_t>().swap(ids);
  ki.ir(std::string("\nB(id int, b1 char(8))\n"));
  for (uint64_t i = 0; i < n; ++i) {
    ki.szam(1 + v.alatt(n));
    ki.ir(",", 1);
    szo(v, w);
    ki.ir(w, 8);
    ki.ir("\n", 1);
  }
  ki.ir("\n", 1);
  ki.lezar();

  Kimenet info(dir + "/info.txt");
  info.ir("workload nagy\ngib " + std::string(argv[2]) + "\ntable A rows " + std::to_string(n) +
          "\ntable B rows " + std::to_string(n) + "\nexpected_result_rows " + std::to_string(n) +
          "\n");
  info.lezar();
  std::printf("generated nagy: %llu rows per table, expected result rows %llu\n",
              static_cast<unsigned long long>(n), static_cast<unsigned long long>(n));
  return 0;
}
