// The few places where kapcsolo depends on the operating system: the process
// environment a run starts in, which standard streams are terminals and which
// file standard output writes to, the key press that ends a run, making and
// replacing files beside the output file and starting their bytes on their
// way to the disk, how text-mode reading treats the input's bytes, how much
// memory and how many cores the machine has, where a new thread starts,
// large pages, backing a buffer's pages at once, giving freed memory back and
// loading memory ahead.
//
// Everything else in the program is portable C++; the rest of the code never
// tests for a platform itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

namespace kapcsolo {

// Makes the process fit for a run whatever started it; called first thing in
// `main`, before any file is opened. On Unix systems:
//  - a descriptor among 0-2 that is closed is opened on the null device, so no
//    file that the run opens becomes standard input, output or error by chance;
//  - SIGPIPE is ignored: console text into a pipe whose reader has gone is lost
//    as text into a full device is, and the run goes on;
//  - SIGXFSZ is ignored: a write beyond the file-size limit fails as one on a
//    full disk does, and the run reports it;
//  - SIGINT, SIGTERM and SIGHUP, unless ignored from the start, first remove
//    the temporary file of `uj_fajl` and give the terminal back its settings
//    (`billentyure_var`), then end the program as the signal asks.
// On Windows nothing of this is done: the C runtime keeps descriptors 0-2 for
// the standard streams even when they are missing, there is no SIGPIPE or
// SIGXFSZ, and Ctrl-C ends the program as the system does by default (an open
// file cannot be removed there, so a temporary file may stay behind).
void folyamat_elokeszit();

// Waits for one key press before the program ends, only when standard input
// and standard output are both terminals (on Windows: console handles), so
// that the prompt is seen where the key is typed; otherwise nothing is
// written and nothing waited for, so that a redirected run (a file, a pipe, a
// pager) and scripts never hang. On Windows the wait is the command
// processor's "PAUSE". Elsewhere the prompt is written to `konzol` and one key
// is read without echo and without Enter (Ctrl-C counts as a key); the
// terminal is restored afterwards. A key is read whole: every byte of an
// escape sequence (an arrow key, a function key) or of a UTF-8 letter, so none
// of it is left for the shell.
void billentyure_var(std::ostream& konzol);

// True when standard error is a terminal (on Windows: a console).
bool hiba_terminalon();

// True when standard output goes to the terminal that standard error is (on
// Windows: both are the console).
bool konzol_a_hiba_terminalon();

// True when `nev` names the file that standard output writes to: /dev/stdout,
// /dev/fd/1, or the very file (same device and inode) that standard output was
// redirected to. Always false on Windows.
bool konzol_kimenete(const std::string& nev);

// What `uj_fajl` did.
enum class letrehozas { kesz, foglalt, hiba };

// Creates the new, empty file `nev`, never one that exists already (then
// `foglalt`), to take the place of the file `cel` later. On Unix systems,
// while `cel` exists, it is open to its owner alone until it takes over
// `cel`'s permission bits with its place; else it gets the permissions that a
// file created under the name `cel` would get. Until `helyere_tesz` or
// `ideiglenes_torol`, a SIGINT, SIGTERM or SIGHUP removes the file (one such
// file at a time). On Windows it gets what any new file in its directory gets.
letrehozas uj_fajl(const std::string& nev, const std::string& cel);

// Puts the file `ideiglenes` in the place of `cel` in one step (a rename in
// the same directory), replacing the file that `cel` names, if any: a reader
// finds either the old file or the new one, never a part. On Unix systems the
// new file first gets the permission bits of the file it replaces (and, where
// the system allows, its owner); on Windows the read-only attribute, the one
// permission bit there, never gets this far (such an output is refused). False
// when the system refused; `ideiglenes` is then still there.
bool helyere_tesz(const std::string& ideiglenes, const std::string& cel);

// Removes a file made by `uj_fajl` that did not take its place.
void ideiglenes_torol(const std::string& ideiglenes);

// True when `nev` names the very file that standard output or standard error
// writes to already: /dev/stdout, or the file the console was redirected to.
// (The run sends standard output's own file through standard output itself,
// konzol_kimenete below; this is the output file's last guard.)
bool konzol_fajlja(const std::string& nev);

// True when the existing file `nev` can be opened for writing, as the output
// file would be opened: permissions, a read-only file system or attribute.
bool irhato(const std::string& nev);

// Applies the input side of the platform's text mode to the bytes of a file,
// in place: a CR LF pair becomes one "\n" (a lone CR stays an ordinary byte),
// and on Windows a Ctrl-Z byte ends the input. Afterwards every line end of
// the input is a single "\n".
template <class Bajtok>
void szoveges_olvasas(Bajtok& bajtok);

// Asks for large pages behind a buffer that is about to be filled, where the
// system offers them: a fresh page costs a fault to touch, and a large buffer
// in 4 KiB pages costs thousands of faults and TLB misses. A hint only; the
// buffer's content and use do not change.
void nagy_lapok(void* kezd, std::size_t meret);

// Asks for small pages behind the part of [kezd, kezd + meret) not yet
// touched, until nagy_lapok asks again: for a buffer where it is not yet
// known whether large pages pay. A hint only, as nagy_lapok.
void nagy_lapok_nelkul(void* kezd, std::size_t meret);

// Backs the pages of [kezd, kezd + meret) with memory at once, where the
// system can, for a buffer about to be written whole: one call for all its
// pages costs less than a fault for each as it is written. A hint only;
// elsewhere, or where refused, the pages come as they are touched.
void elore_lefoglal(void* kezd, std::size_t meret);

// From here on the process is given small pages, also where nagy_lapok
// asked for large ones: for a run where large pages of fresh memory cost
// more to get than they save (a small input, or large pages found dear). A
// hint only, as nagy_lapok; on Linux, elsewhere nothing.
void kis_lapokra_valt();

// Asks the system to drop the pages of the file `nev` from its cache, where
// they are written out already; elsewhere nothing. The file's content does not
// change. For an output file about to be replaced: the new file's pages are
// then ones just given back, not fresh memory, which costs a virtual machine
// the most to touch.
void gyorsitotarbol_elenged(const std::string& nev);

// Starts the bytes written so far into a file (named, or a descriptor's) on
// their way to its disk, as a writer elsewhere goes on writing it: a hint,
// which changes neither the file's content nor what the writer may do. Only
// where it costs nothing that closing the file would not cost anyway: on
// Linux, on a file system of the ext family, which starts writing out the
// whole of a file truncated when it was opened, or that replaces another,
// before its close or rename returns. (Standard output's file is one a shell
// truncated as it redirected to it, or one appended to, whose pages the
// system would write out a little later anyway.) Elsewhere nothing is done.
class lemezre_indito {
 public:
  explicit lemezre_indito(const std::string& nev);
  // The file that the descriptor `leiro` writes to (standard output's, say),
  // where it is a regular file, from the bytes it holds already on; none for
  // a negative one.
  explicit lemezre_indito(int leiro);
  ~lemezre_indito();
  lemezre_indito(const lemezre_indito&) = delete;
  lemezre_indito& operator=(const lemezre_indito&) = delete;

  // Whether `indit` does anything for this file.
  bool van() const { return fd_ >= 0; }
  // Starts the whole MiBs written since the last start, once there are at
  // least `legalabb` bytes of them.
  void indit(std::uint64_t legalabb);

 private:
  int fd_ = -1;
  std::uint64_t kesz_ = 0;  // the bytes started so far
};

// Gives the memory freed so far back to the system, where the allocator
// keeps it for reuse (glibc's does, even across threads that never reuse
// it); elsewhere nothing. Costs a pass over the allocator's free lists.
void memoria_vissza();

// Asks the processor to start loading the cache line at `p`: a hint only,
// for memory that will be read soon.
inline void elore_tolt(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// The processors this process may run on at once: on Linux those of its
// affinity mask (taskset, a container's cpuset), elsewhere the machine's.
// At least 1.
unsigned magok_szama();

// Has the thread `t`, just started, run on the cores of this process other
// than the one the calling thread is on, for the rest of its life, where
// there is another (Linux); elsewhere nothing. Returns the core so left out,
// or -1. A new thread is queued on its starter's core, and where the
// starter goes on (into a page fault that the host of a virtual machine
// takes milliseconds to back, say) it waits there while another core is
// idle: chain3's second reading thread began 3-5 ms late in half of its
// runs after sqlite3.
int masik_magra(std::thread& t);

// Physical memory of the machine in bytes (0 when it cannot be told).
std::size_t fizikai_memoria();

}  // namespace kapcsolo
