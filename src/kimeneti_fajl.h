// The output file of a run: whole or untouched.
//
// Where the output names an existing regular file or a new one, the run writes
// into a new temporary file beside it (same directory, so same file system)
// and `lezar` renames that into the output's place only after everything was
// written, flushed and closed. A run that fails or is interrupted (SIGINT,
// SIGTERM, SIGHUP) leaves an existing output file exactly as it was and no new
// file behind. The new file keeps the old one's permission bits; where the
// output name is a symbolic link, the file it leads to is replaced, not the
// link. A hard link to the old file keeps the old content. Beside the run,
// on a thread of its own that ends before the new file is closed: the old
// file's pages are dropped from the system's cache once the new file is open
// (its content stays as it is), so that the new file's pages reuse them, and
// then, every few milliseconds, what has been written of the new file is
// started on its way to the disk, where the file system would otherwise
// start all of it at the close (lemezre_indito), and where asked, what has
// been written of standard output's file likewise.
//
// Where the output is no regular file (the null device, a FIFO), is the file
// that standard error goes to, or no file can be made beside it (a directory
// that is not writable), the run writes straight into it as it goes, and a
// failure leaves what was written. (An output that is standard output's own
// file never comes here: the driver writes it through standard output.)
//
// Refusals come first, before anything is created or changed: an output that
// cannot be opened for writing (a read-only file, a missing directory, a
// directory) is refused whichever way it would be written.
#pragma once

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace kapcsolo {

class kimeneti_fajl {
 public:
  kimeneti_fajl() = default;
  // A file that never reached `lezar` is given up as by `elvet`.
  ~kimeneti_fajl();
  kimeneti_fajl(const kimeneti_fajl&) = delete;
  kimeneti_fajl& operator=(const kimeneti_fajl&) = delete;

  // Opens the output named `nev` for the run. False when it cannot be written:
  // nothing has been created or changed then. `szabvanyos_kimenet_is`: the
  // run writes to standard output too (the listing), whose file is then
  // started on its way to the disk beside the new file.
  bool nyit(const std::string& nev, bool szabvanyos_kimenet_is = false);

  // Where the run writes the output file's content (text mode).
  std::ostream& folyam() { return folyam_; }

  // Closes the stream and, when everything reached the file, puts it in the
  // output's place. False when a write, the close or the replacing failed: the
  // temporary file is removed then, and an existing output file is unchanged.
  bool lezar();

  // Gives up the run's output: closes the stream and removes the temporary
  // file. An output written straight into keeps what reached it.
  void elvet();

 private:
  // The work beside the run (see above) on `hatter_`, and its end.
  static void hatterben(const std::string& regi, const std::string& uj, bool szabvanyos_kimenet,
                        std::mutex& m, std::condition_variable& valtozott, const bool& leall);
  void hatter_leall();

  std::ofstream folyam_;
  std::string cel_;         // the file to replace: the output, or its link's target
  std::string ideiglenes_;  // the temporary file; empty when writing straight in
  std::thread hatter_;
  std::mutex m_;
  std::condition_variable valtozott_;
  bool leall_ = false;  // `hatter_` is to end
};

}  // namespace kapcsolo
