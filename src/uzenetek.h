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

// --help: the usage line, then the options. The version comes from the
// build (CMakeLists.txt's project()).
inline constexpr char kSugo[] =
    "Hasznalat: kapcsolo <inputfilename> <outputfilename>\n"
    "\n"
    "Kapcsolok (csak elso argumentumkent):\n"
    "  -q, --quiet <input> <output>  futas a konzolos listazas nelkul\n"
    "  --check <input>               az input file gyanus helyeinek listaja\n"
    "                                (FILE:SOR:OSZLOP: szoveg) a hibakimeneten\n"
    "  -- <input> <output>           a kapcsolok vege: a ket nev filenev\n"
    "  -h, --help                    ez a sugo\n"
    "  -V, --version                 a program verzioja\n";
inline constexpr char kVerzio[] = "kapcsolo " KAPCSOLO_VERZIO "\n";

// The check's reports, one line each after "FILE:LINE:COLUMN: ". A quoted
// text stands where the report names a piece of the input.
namespace ellenorzes {
inline constexpr char kUres[] = "a file ures";
inline constexpr char kKevesNev[] = "a fejlec kettonel kevesebb tablat nevez meg: az eredmeny ures";
inline constexpr char kNincsTabla[] = "nincs ilyen nevu tabla: ";                 // + the name
inline constexpr char kNemNevezett[] = "a fejlec nem nevezi meg ezt a tablat: ";  // + the name
// + the character after the ",", which is skipped
inline constexpr char kElvalaszto[] = "a \",\" utan nem szokoz all, ez a karakter kimarad: ";
// a sorban <n> ertek van, a(z) <tabla> tablanak <m> attributuma
inline constexpr char kErtekszam1[] = "a sorban ";
inline constexpr char kErtekszam2[] = " ertek van, a(z) ";
inline constexpr char kErtekszam3[] = " tablanak ";
inline constexpr char kErtekszam4[] = " attributuma";
}  // namespace ellenorzes

// The progress line on standard error: "<phase>: <read>/<size> MiB,
// <rows> eredmenysor, <seconds> mp".
namespace haladas {
inline constexpr char kOlvasas[] = "olvasas";
inline constexpr char kOsszekapcsolas[] = "osszekapcsolas";
inline constexpr char kIras[] = "iras";
inline constexpr char kMiB[] = " MiB, ";
inline constexpr char kSorok[] = " eredmenysor, ";
inline constexpr char kMasodperc[] = " mp";
}  // namespace haladas

}  // namespace kapcsolo::uzenet
