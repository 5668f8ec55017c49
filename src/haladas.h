// The progress line of a long run, on standard error at a terminal.
//
// Once the run has taken a second, a thread of its own rewrites one line in
// place a few times a second: the phase (reading, joining, writing), the
// bytes of the input read so far of its size, the result rows written into
// the output file, and the seconds gone. The line is rewritten with a carriage
// return and blanks over a longer earlier text, so it needs no terminal
// control sequences; at the end it is blanked and the cursor put back at its
// start, so what the terminal showed before is all that stays. It never
// writes anything else and changes no byte of the run's output.
//
// The run reports through the calls below from any thread; they only count.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

namespace kapcsolo {

class haladas {
 public:
  // Starts the thread that writes the line to `ki` (standard error). Where no
  // thread can be had, the run goes on without a line.
  explicit haladas(std::ostream& ki);
  // Stops the thread and blanks the line, if one was shown.
  ~haladas();
  haladas(const haladas&) = delete;
  haladas& operator=(const haladas&) = delete;

  void meret(std::uint64_t bajtok) { meret_ = bajtok; }
  void olvasott(std::uint64_t bajtok) { olvasott_ += bajtok; }
  void beolvasva() { beolvasva_ = true; }
  // Everything before the result block has reached the output file's stream.
  void masolat_kesz() { masolat_sorai_ = fajl_sorai_.load(); }

  // A stream buffer that passes everything on to `cel` and counts the line
  // ends that go into the output file; the result rows are those after the
  // copy and the result's schema line.
  class szamlalo : public std::streambuf {
   public:
    szamlalo(std::streambuf* cel, haladas& h) : cel_(cel), h_(h) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override { return cel_->pubsync(); }

   private:
    std::streambuf* cel_;
    haladas& h_;
  };

 private:
  void fut();
  std::string sor() const;

  std::ostream& ki_;
  const std::chrono::steady_clock::time_point kezd_ = std::chrono::steady_clock::now();
  std::atomic<std::uint64_t> meret_{0}, olvasott_{0}, fajl_sorai_{0};
  std::atomic<std::uint64_t> masolat_sorai_{UINT64_MAX};
  std::atomic<bool> beolvasva_{false};
  std::mutex m_;
  std::condition_variable cv_;
  bool vege_ = false;
  std::size_t kiirt_ = 0;  // the length of the line on the terminal
  std::thread szal_;
};

}  // namespace kapcsolo
