// Writes the text that several workers produce, piece by piece ("chunks"), to
// the console and the output file in chunk order, whatever order the workers
// finish in.
//
// Chunk i's text reaches the destinations only after every earlier chunk's
// text, and whole: the bytes written are exactly those of the chunks one
// after the other. Memory stays bounded: a worker may start chunk i only
// while fewer than `elore` chunks before it are unwritten and the finished
// ones waiting for their turn hold at most `korlat` bytes, and a worker whose
// chunk has grown large hands its text over as soon as its chunk is the
// oldest unwritten one (waiting until then), then goes on. Bounding the
// bytes rather than only the chunks lets many small chunks be under way, so
// that one slow chunk does not leave the other workers idle.
//
// Text is written outside the lock, by one worker at a time: the worker that
// completes the oldest unwritten chunk writes it and every complete chunk
// after it, and goes on while others complete theirs; a worker that completes
// a later chunk only leaves its text, and never waits for a write.
//
// Progress is certain: chunks are started in order, the oldest unwritten
// chunk's worker waits at most for a write under way, and finishing it lets
// the next one be written. `leall` wakes every waiting worker so that they
// can stop after a failure.
//
// With a gate (`kapu`), text that others write comes first (the listing,
// written beside the walk): no chunk is written before the gate opens, and
// meanwhile the workers walk on, the chunks they finish held up to a bound of
// their own. A worker opens the gate as soon as it finds it may (`kesz`),
// when it completes a chunk and no one writes; one that would have to wait
// (the bound reached, or its chunk large) while no one opens it opens it
// itself, waiting for that, so that progress stays certain. `befejez` opens
// it at the end when no worker did.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kimenet.h"

namespace kapcsolo {

class sorrendi_iro {
 public:
  // What comes before the chunks: `kesz` tells, without waiting, whether
  // `nyit` would return at once; `nyit` waits for it and writes what comes
  // between it and the chunks, false when the run is to stop.
  struct kapu {
    std::function<bool()> kesz;
    std::function<bool()> nyit;
  };

  // With the gate `k`, when given: until it opens, the chunks finished may
  // hold `zarva_korlat` bytes.
  sorrendi_iro(kimenet& fajl, kimenet& konzol, std::size_t elore, std::size_t korlat,
               const kapu* k = nullptr, std::size_t zarva_korlat = 0)
      : fajl_(fajl),
        konzol_(konzol),
        elore_(elore),
        korlat_(korlat),
        kapu_(k),
        zarva_korlat_(zarva_korlat),
        nyitva_(k == nullptr) {}

  // Waits until chunk i may be started. False when the run is stopping.
  bool kezd(std::size_t i);
  // Writes chunk i's text so far and empties `szoveg`, once chunk i is the
  // oldest unwritten one. False when the run is stopping.
  bool resz(std::size_t i, std::string& szoveg);
  // Chunk i is complete; `szoveg` is the rest of its text. `szoveg` comes
  // back empty, with room to be filled again.
  void vege(std::size_t i, std::string& szoveg);
  // Stops the run: every wait returns false from now on.
  void leall();
  // Once every worker is done: opens the gate if none did, and writes the
  // chunks it held. False when the run is stopping.
  bool befejez();

 private:
  void ir(const std::string& szoveg);
  void kiir_sorban(std::unique_lock<std::mutex>& zar);
  bool kinyit(std::unique_lock<std::mutex>& zar);
  template <class Felt>
  bool var(std::unique_lock<std::mutex>& zar, Felt mehet);
  std::size_t korlat() const { return nyitva_ ? korlat_ : zarva_korlat_; }

  kimenet& fajl_;
  kimenet& konzol_;
  const std::size_t elore_;
  const std::size_t korlat_;
  const kapu* const kapu_;
  const std::size_t zarva_korlat_;
  bool nyitva_;                // the gate is open, or there is none
  std::size_t varo_bajt_ = 0;  // held by the chunks in `kesz_` and `kiirando_`
  std::mutex m_;
  std::condition_variable valtozott_;
  std::size_t kovetkezo_ = 0;                // the oldest chunk not yet written whole
  std::map<std::size_t, std::string> kesz_;  // complete chunks waiting for their turn
  std::vector<std::string> tartalek_;        // emptied texts, to be filled again
  bool ir_ = false;                          // a worker is writing, outside the lock
  std::vector<std::string> kiirando_;        // what it writes, chunks from `kovetkezo_` on
  bool leall_ = false;
};

}  // namespace kapcsolo
