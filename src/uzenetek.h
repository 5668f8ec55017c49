// Every text that kapcsolo writes on its own account, in one place. The
// program's console and file output is otherwise the input's own text.
#pragma once

namespace kapcsolo::uzenet {

inline constexpr char kHasznalat[] = "Hasznalat: kapcsolo <inputfilename> <outputfilename>\n";
inline constexpr char kNemNyithato[] = "A file nem nyithato meg!";
inline constexpr char kNemIrhato[] = "A file nem irhato!";
inline constexpr char kNincsMemoria[] = "Nincs eleg memoria!";
inline constexpr char kNevekFelirat[] = "Tablak neve az osszekapcsolashoz:\n";
// The text the join stage opens with, before the line ends of the join.
inline constexpr char kJoinFelirat[] = "a tablak termeszetes osszekapcsolasa:";
// The names that the join gives its tables: the product's and the result's.
inline constexpr char kSzorzatNev[] = "direkszorzat";
inline constexpr char kEredmenyNev[] = "result";
// The prompt before the key press that ends a run on a terminal.
inline constexpr char kFolytatas[] = "Nyomjon meg egy billentyut a folytatashoz . . .";

}  // namespace kapcsolo::uzenet
