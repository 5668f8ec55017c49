// Every text that kapcsolo writes on its own account, in one place. The
// program's console and file output is otherwise the input's own text.
#pragma once

namespace kapcsolo::uzenet {

inline constexpr char kHasznalat[] = "Hasznalat: kapcsolo <inputfilename> <outputfilename>\n";
inline constexpr char kNemNyithato[] = "A file nem nyithato meg!";
inline constexpr char kNemIrhato[] = "A file nem irhato!";
inline constexpr char kNincsMemoria[] = "Nincs eleg memoria!";
inline constexpr char kNevekFelirat[] = "Tablak neve az osszekapcsolashoz:\n";

}  // namespace kapcsolo::uzenet
