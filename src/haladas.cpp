/*
 * Calls from the run and a counting stream buffer update atomics, which a separate thread reads
 * every 250 ms to redraw one line. The mutex guards the stop flag; the drawn length belongs to
 * that thread alone. The destructor sets the flag, wakes the thread and joins it, so the line is
 * blanked before destruction ends.
 */
#include "haladas.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "uzenetek.h"

namespace kapcsolo {

namespace {

using namespace std::chrono_literals;
constexpr auto kVarakozas = 1s;  // a shorter run shows no line at all
constexpr auto kIdokoz = 250ms;

std::string mib(std::uint64_t bajtok) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", static_cast<double>(bajtok) / (1 << 20));
  return s;
}

}  // namespace

haladas::haladas(std::ostream& ki) : ki_(ki) {
  try {
    szal_ = std::thread(&haladas::fut, this);
  } catch (const std::system_error&) {
  }
}

haladas::~haladas() {
  {
    // Setting the flag under the lock keeps it from falling between the thread's check and its
    // sleep, which would delay the stop by up to one interval.
    std::lock_guard z(m_);
    vege_ = true;
  }
  cv_.notify_one();
  // Not joinable when the constructor could not start a thread.
  if (szal_.joinable()) szal_.join();
}

void haladas::fut() {
  std::unique_lock z(m_);
  while (!cv_.wait_for(z, kIdokoz, [&] { return vege_; })) {
    if (std::chrono::steady_clock::now() - kezd_ < kVarakozas) continue;
    const std::string s = sor();
    // Blanks over what a longer line before left.
    ki_ << '\r' + s + std::string(kiirt_ - std::min(kiirt_, s.size()), ' ') << std::flush;
    kiirt_ = s.size();
  }
  if (kiirt_ > 0) ki_ << '\r' + std::string(kiirt_, ' ') + '\r' << std::flush;
}

std::string haladas::sor() const {
  namespace u = uzenet::haladas;
  // The copy's count is UINT64_MAX until the copy ends, which keeps the rows at 0; 10 lines copied
  // and 13 written give 13 - 10 - 1 = 2.
  const std::uint64_t masolat = masolat_sorai_, sorok = fajl_sorai_;
  // After the copy the result's schema line, then its rows.
  const std::uint64_t eredmeny =
      masolat != UINT64_MAX && sorok > masolat + 1 ? sorok - masolat - 1 : 0;
  const char* szakasz = !beolvasva_ ? u::kOlvasas : eredmeny > 0 ? u::kIras : u::kOsszekapcsolas;
  const auto mp =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - kezd_);
  return std::string(szakasz) + ": " + mib(olvasott_) + "/" + mib(meret_) + u::kMiB +
         std::to_string(eredmeny) + u::kSorok + std::to_string(mp.count()) + u::kMasodperc;
}

// No put area is ever set, so every single character arrives here and is counted at once.
haladas::szamlalo::int_type haladas::szamlalo::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (traits_type::to_char_type(c) == '\n') ++h_.fajl_sorai_;
  return cel_->sputc(traits_type::to_char_type(c));
}

std::streamsize haladas::szamlalo::xsputn(const char* s, std::streamsize n) {
  h_.fajl_sorai_ += static_cast<std::uint64_t>(std::count(s, s + n, '\n'));
  return cel_->sputn(s, n);
}

}  // namespace kapcsolo
