// genlist: writes a large synthetic interrupt list for the benchmark.
//
//   genlist --topics N --seed S [--stats] > list
//
// The list has the shape of a real one: entries opened by separator lines,
// mostly interrupt calls walked upward by interrupt number with large clusters
// on 21h, 2Fh, 10h and 15h, then memory locations, ports, CMOS locations, far
// calls and one "S" entry; about one table per three entries; "SeeAlso" lines
// whose items name entries and tables that exist, some of them with a quoted
// description taken from the target's first line; "#" table references in the
// text. Lines end in CR LF.
//
// N counts topics as the converter does: one per entry and one per table. The
// converter holds at most 16380 topics and 16300 distinct text boundaries (one
// per topic, one for the end of the file and one per excluded section), so N
// is capped below both.
//
// The output depends only on N and S: the random numbers come from our own
// splitmix64 and are turned into ranges with integer arithmetic, so that every
// compiler and library gives the same bytes. For the same reason no expression
// draws more than one random number where C++ leaves the order of evaluation
// open (the operands of +, the arguments of one call): such draws stand in
// statements of their own.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <iterator>
#include <vector>

namespace {

// Topics at most: 16300 boundaries less the end of the file, the sections of
// the list (which become boundaries when excluded) and a small margin.
constexpr long kMaxTopics = 16290;
// Text() ends the run with status 3 on a line longer than this. WriteSeeAlso stops adding items at
// 200 characters, so its lines stay well below the limit.
constexpr int kMaxLine = 250;

// A splitmix64 generator whose one state runs through the planning and then the writing. Each draw
// moves the state on, so adding, dropping or reordering a single draw changes everything the
// program produces after that point for the same seed.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1 (n > 0).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  // Both ends are included: Range(2, 6) is 2 + Below(5), so 2 to 6. hi must not be less than lo.
  int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  // True for the draws 0 to per_mille - 1 out of 1000, so Chance(780) holds for 0 to 779. It takes
  // one draw whatever the outcome.
  bool Chance(int per_mille) { return Below(1000) < static_cast<uint32_t>(per_mille); }
  // The array length is deduced from the argument, so each element can be drawn and a table may
  // grow without a count to adjust. A word listed twice in a table is drawn twice as often.
  template <size_t N>
  const char* Pick(const char* const (&a)[N]) { return a[Below(N)]; }
};

// Fills the string from the right and drops the bits that do not fit: Hex(0x1A, 4) is "001A",
// Hex(0x123, 2) is "23".
std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s(digits, '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) s[i] = kDigits[value & 15];
  return s;
}

// Pads to four digits and leaves longer numbers whole. The tables are a quarter of the topics, at
// most 4072 of 16290, so four digits are enough for every table number.
std::string Decimal4(int n) {
  std::string s = std::to_string(n);
  return std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
}

// ---------------------------------------------------------------------------
// Vocabulary

const char* const kWords[] = {
    "the", "of", "to", "a", "in", "is", "for", "and", "or", "on", "if", "not", "be", "by",
    "buffer", "pointer", "segment", "offset", "register", "value", "returned", "called",
    "function", "driver", "device", "memory", "block", "handle", "file", "drive", "sector",
    "track", "head", "cylinder", "status", "error", "code", "flag", "set", "clear",
    "supported", "installed", "version", "byte", "word", "dword", "number", "count", "size",
    "length", "address", "entry", "interrupt", "vector", "mode", "video", "page", "cursor",
    "character", "attribute", "display", "keyboard", "mouse", "port", "data", "control",
    "timer", "clock", "DMA", "IRQ", "BIOS", "DOS", "network", "server", "client", "request",
    "reply", "packet", "name", "path", "directory", "current", "default", "first", "next",
    "last", "previous", "system", "process", "program", "environment", "parameter", "must",
    "may", "should", "will", "this", "that", "which", "with", "without", "under", "only",
    "also", "below", "above", "reserved", "undocumented", "ignored", "unused", "new", "old",
    "original", "extended", "expanded", "high", "low", "real", "protected", "virtual",
    "machine", "handler", "chain", "hook", "call", "return", "carry", "zero", "nonzero",
    "checksum", "signature", "ASCIZ", "string", "list", "array", "record", "header",
    "structure", "bits", "mask", "enable", "disable", "read", "write", "open", "close",
    "create", "delete", "rename", "lock", "unlock", "allocate", "free", "resize", "query",
    "install", "remove", "check", "identify", "select", "switch", "map", "load", "execute",
    "terminate", "resident", "task", "window", "screen", "palette", "font", "scan", "line",
    "row", "column", "width", "height", "color", "monochrome", "graphics", "text", "serial",
    "parallel", "printer", "modem", "disk", "floppy", "hard", "CD-ROM", "cache", "XMS",
    "EMS", "UMB", "HMA", "A20", "PSP", "FCB", "DTA", "MCB", "SFT", "CDS", "DS:DX", "ES:BX",
    "ES:DI", "DS:SI", "CF", "ZF", "AX", "BX", "CX", "DX", "0000h", "FFFFh", "01h", "80h",
    "(undocumented)", "(see below)", "e.g.", "i.e.", "etc.", "OS/2", "Windows", "v3.10+",
    "25\xF8" "C", "\xB1" "1", "{tail}", "x86",
};

const char* const kTitleWords[] = {
    "GET", "SET", "READ", "WRITE", "INSTALLATION", "CHECK", "STATUS", "VERSION",
    "INFORMATION", "BUFFER", "ADDRESS", "ALLOCATE", "FREE", "MEMORY", "BLOCK", "DEVICE",
    "DRIVER", "OPEN", "CLOSE", "FILE", "HANDLE", "DRIVE", "PARAMETERS", "RESET", "INITIALIZE",
    "DISK", "SYSTEM", "VIDEO", "MODE", "CURSOR", "POSITION", "CHARACTER", "ATTRIBUTE",
    "PALETTE", "REGISTER", "KEYBOARD", "MOUSE", "TIMER", "CLOCK", "DATE", "TIME", "NETWORK",
    "SERVER", "PRINTER", "SETUP", "QUERY", "ENABLE", "DISABLE", "EXTENDED", "ERROR", "CODE",
    "VECTOR", "INTERRUPT", "HANDLER", "UNINSTALL", "SIGNAL", "STRING", "SEARCH", "FIRST",
    "NEXT", "DIRECTORY", "PATH", "NAME", "CONFIGURATION", "DATA", "TABLE", "POINTER",
    "CONTROL", "FUNCTION", "CAPABILITIES", "SIZE", "LOCK", "UNLOCK", "MAP", "PAGE", "WINDOW",
    "SCREEN", "RESERVED", "UNUSED", "DEBUG", "TRACE", "API", "ENTRY POINT", "AND/OR", "TO",
    "FROM", "OF", "FOR",
};

const char* const kNickHeads[] = {
    "GET", "SET", "FIND", "OPEN", "CLOSE", "READ", "WRITE", "ALLOC", "FREE", "QUERY", "LOCK",
    "MAP", "INIT", "RESET", "SEEK", "EXEC", "TERM", "DUP", "MK", "RM", "CH", "IOCTL", "LOAD",
    "SPAWN", "POLL", "SEND", "RECV", "HOOK", "PUSH", "POP",
};

const char* const kNickTails[] = {
    "VER", "DRIVE", "BLOCK", "FIRST", "NEXT", "ATTR", "DATE", "TIME", "PSP", "VECT", "DIR",
    "FILE", "HANDLE", "MODE", "INFO", "STATE", "BUF", "PAGE", "NAME", "PATH", "KEY", "LIST",
    "TASK", "QUEUE", "EVENT", "PORT", "LINK", "DPB", "CDS", "SFT",
};

const char* const kInputTemplates[] = {
    "DS:DX -> ASCIZ", "ES:BX -> buffer for", "CX = number of", "BX = handle of",
    "DX = offset of", "ES:DI -> table of", "DS:SI -> request for", "CX:DX = size of",
    "BL = subfunction for", "DL = drive number of", "SI = signature of", "BP = reserved for",
};

const char* const kReturns[] = {
    "CF clear if successful", "AX = status", "nothing", "AL = FFh if not installed",
    "CF set on error", "BX = segment of", "ES:BX -> entry point", "ZF set if",
};

const char* const kSizes[] = {"BYTE", "WORD", "DWORD", "4 BYTEs", "8 BYTEs", "16 BYTEs", "N BYTEs"};
// Runs parallel to kSizes: Table() draws one index, prints the name from there and moves the
// offset on by the number here. Both arrays need the same length and order; "N BYTEs" counts as
// 11.
const int kSizeBytes[] = {1, 2, 4, 4, 8, 16, 11};

// "RW" stands twice and so comes up in two of five draws.
const char* const kPortAccess[] = {"R-", "-W", "RW", "r-", "RW"};

// Takes one draw for every category except 'v', which has a fixed name and draws nothing. Letters
// without a case of their own, 'X' or 'I' for example, fall to kOther. Upper and lower case
// differ: 'V' is video, 'v' is not.
const char* Vendor(Rng& rng, char category) {
  static const char* const kDos[] = {"DOS 1+", "DOS 2+", "DOS 3.0+", "DOS 3.3+", "DOS 4.0+",
                                     "DOS 5+", "DR DOS 3.41+", "MS-DOS 7", "Novell DOS 7", "PTS-DOS"};
  static const char* const kVideo[] = {"VIDEO", "VESA SuperVGA BIOS", "EGA", "VGA", "Tseng ET4000",
                                       "S3", "Cirrus Logic BIOS", "ATI VGA Wonder", "Hercules"};
  static const char* const kBios[] = {"BIOS", "PS/2", "AT and later", "XT", "Compaq",
                                      "Phoenix BIOS", "AMI BIOS", "Award BIOS", "IBM", "Toshiba"};
  static const char* const kNet[] = {"Novell NetWare", "LANtastic", "Banyan VINES", "PC/TCP",
                                     "NetBIOS", "LAN Manager", "Windows for Workgroups", "PC-NFS"};
  static const char* const kUtil[] = {"DESQview", "4DOS", "QEMM-386", "PC Tools", "Norton Utilities",
                                      "SHARE", "APPEND", "DOSKEY", "MSCDEX", "SMARTDRV"};
  static const char* const kWin[] = {"Windows", "Windows 3.0+", "Windows95", "Win386", "DOSX"};
  static const char* const kMouse[] = {"MS MOUSE", "Logitech Mouse", "Genius Mouse"};
  static const char* const kExt[] = {"DPMI 0.9+", "DOS extender", "Phar Lap", "Rational DOS/4G", "CWSDPMI"};
  static const char* const kHard[] = {"IRQ", "Intel 80286+", "CPU-generated", "Hardware"};
  static const char* const kOther[] = {"Misc", "TSR", "PC-Cache", "FAX", "OS/2", "Soft-ICE", "APM",
                                       "PCI BIOS", "Plug-and-Play BIOS", "Remote access", "DOS/V"};
  switch (category) {
    case 'D': return rng.Pick(kDos);
    case 'V': return rng.Pick(kVideo);
    case 'B': case 'K': case 'P': case 'S': return rng.Pick(kBios);
    case 'N': return rng.Pick(kNet);
    case 'U': case 'Q': case 'T': return rng.Pick(kUtil);
    case 'W': return rng.Pick(kWin);
    case 'M': return rng.Pick(kMouse);
    case 'E': return rng.Pick(kExt);
    case 'C': case 'H': return rng.Pick(kHard);
    case 'v': return "VIRUS";
    default: return rng.Pick(kOther);
  }
}

// Words up to about target characters, never more than limit.
std::string Words(Rng& rng, int target, int limit) {
  std::string s;
  while (static_cast<int>(s.size()) < target) {
    const char* w = rng.Pick(kWords);
    size_t add = std::strlen(w) + (s.empty() ? 0 : 1);
    // Stops at the first word that does not fit instead of trying a shorter one, so the result can
    // end short of target. The blank before the word is counted, except for the first word.
    if (static_cast<int>(s.size() + add) > limit) break;
    if (!s.empty()) s += ' ';
    s += w;
  }
  return s;
}

// Joins up to count words. The length test counts a blank for the first word too, so joined words
// stay below limit. If even the first word does not fit, "RESERVED" stands in: with limit 8,
// "INSTALLATION" needs 13 and is refused. The result is therefore never empty, but can be 8
// characters long whatever the limit.
std::string TitleWords(Rng& rng, int count, int limit) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const char* w = rng.Pick(kTitleWords);
    if (static_cast<int>(s.size() + std::strlen(w) + 1) > limit) break;
    if (!s.empty()) s += ' ';
    s += w;
  }
  return s.empty() ? "RESERVED" : s;
}

// ---------------------------------------------------------------------------
// The plan: every entry with its code, first line and table count, made before
// anything is written so that cross references can name any entry.

enum class Kind { kInterrupt, kMemory, kFarCall, kPort, kCmos, kSpecial };

// One register of an entry's code: the two-letter name and its value as bare hexadecimal digits,
// without the "h" that the text lines and references add.
struct Register {
  std::string name;
  std::string value;
};

// Which fields count depends on kind: interrupts use number, ah, al and extra; memory locations
// and far calls use segment, offset and class_char; ports use number and port_end; CMOS locations
// use number alone. The rest keep their defaults.
struct Entry {
  Kind kind = Kind::kInterrupt;
  char category = 'D';
  int number = 0;  // interrupt number, port, or CMOS address
  // -1 means the register is not given; the separator line then has "--" in its place. al can be
  // set without ah.
  int ah = -1, al = -1;
  std::vector<Register> extra;  // register codes of columns 17 on
  unsigned segment = 0, offset = 0;
  // -1 for a single port, otherwise the last port of a range.
  int port_end = -1;
  char class_char = 'M';  // 'M' or 'm'; '@' or 'a'
  bool short_code = false;  // a memory location written with fewer digits
  // Empty when the entry has none. The first line quotes it, and references quote it from here as
  // their description, so the two agree.
  std::string nickname;
  std::string first_line;
  // How many tables follow the entry; MakePlan stops at 12.
  int tables = 0;
  int long_lines = 0;  // extra lines of a long entry
  int number_lo = 0, number_hi = 0;  // the entries of its interrupt number: [lo, hi)
};

// The order of entries is the order of the output, and the other vectors hold positions in it, as
// do number_lo and number_hi. Entries must not be moved or removed once they are planned.
struct Plan {
  std::vector<Entry> entries;
  std::vector<int> interrupts, memories, far_calls, ports, cmos;  // indexes by class
  // Tables really handed out to entries; main compares it with the number the Writer wrote.
  long tables = 0;
};

// Shares of the interrupt entries, in tenths of a percent, of the numbers that
// real lists fill with hundreds of entries; the other numbers share the rest.
struct Cluster {
  int number;
  int per_mille;
};
// The shares add up to 609, which leaves 391 per mille for all other interrupt numbers. The sum
// has to stay below 1000, or the others get nothing.
const Cluster kClusters[] = {
    {0x2F, 150}, {0x21, 130}, {0x10, 90}, {0x15, 70}, {0x13, 25}, {0x16, 20}, {0x1A, 20},
    {0x31, 20},  {0x33, 15},  {0x67, 12}, {0x17, 10}, {0x14, 10}, {0x4B, 6},  {0x7A, 6},
    {0x2A, 5},   {0x5C, 5},   {0x60, 3},  {0x61, 3},  {0x63, 3},  {0x25, 3},  {0x26, 3},
};

// PlanInterrupt gives all entries of these numbers no AH or AL value at all.
bool IsHardwareNumber(int n) {
  return n <= 0x0F || (n >= 0x70 && n <= 0x77) || n == 0x1B || n == 0x1C || n == 0x1D ||
         n == 0x1E || n == 0x1F || n == 0x23 || n == 0x24;
}

// The order of the tests matters: 10h, 14h, 16h and 17h are picked out before the range up to 1Fh,
// and 2Ah before the range 20h to 2Eh, which would otherwise claim them. primary stays 0 for a
// number that no test matches.
char InterruptCategory(Rng& rng, int n) {
  static const char* const kMixed = "NUDWQEvTNU";
  static const char* const kOthers = "UNEITXRGJFQylOg";
  char primary = 0;
  if (n <= 0x07) primary = 'C';
  else if (n <= 0x0F || (n >= 0x70 && n <= 0x77)) primary = 'H';
  else if (n == 0x10) primary = 'V';
  else if (n == 0x14) primary = 'S';
  else if (n == 0x16) primary = 'K';
  else if (n == 0x17) primary = 'P';
  else if (n <= 0x1F || n == 0x4B) primary = 'B';
  else if (n == 0x2A || n == 0x5C || n == 0x7A) primary = 'N';
  else if (n >= 0x20 && n <= 0x2E) primary = 'D';
  else if (n == 0x31 || n == 0x67) primary = 'E';
  else if (n == 0x33) primary = 'M';
  // 'N' and 'U' occur twice among the ten letters and so come up twice as often as the others.
  if (n == 0x2F) return kMixed[rng.Below(10)];
  // For 21h this gives 'D' in 78% of the cases. Of the remaining 22% a quarter becomes 'v' (5.5%),
  // 30% of what is left goes back to 'D' (about 5%), and the last 11.5% or so draw from kOthers. A
  // number without a primary letter skips this draw.
  if (primary && rng.Chance(780)) return primary;
  if ((n == 0x21 || n == 0x13 || n == 0x2F) && rng.Chance(250)) return 'v';
  return primary && rng.Chance(300) ? primary : kOthers[rng.Below(15)];
}

// Splits total into counts proportional to the weights (largest remainder).
std::vector<int64_t> Apportion(int64_t total, const std::vector<int64_t>& weights) {
  int64_t sum = 0;
  for (int64_t w : weights) sum += w;
  std::vector<int64_t> counts(weights.size(), 0);
  // With no weight anywhere the counts stay zero and do not add up to total; this also avoids
  // dividing by zero.
  if (sum == 0) return counts;
  std::vector<int64_t> remainders(weights.size());
  int64_t given = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    // Rounds down and keeps the remainder: 10 over the weights 1, 1, 1 gives 3 each with remainder
    // 1 each. One is left over and goes to the first, for 4, 3, 3.
    counts[i] = total * weights[i] / sum;
    remainders[i] = total * weights[i] % sum;
    given += counts[i];
  }
  // The largest remainders (the lower index on a tie) get one more each.
  for (int64_t left = total - given; left > 0; --left) {
    size_t best = 0;
    for (size_t i = 1; i < weights.size(); ++i)
      if (remainders[i] > remainders[best]) best = i;
    ++counts[best];
    // Below every real remainder, so that no item gets a second extra one. There are always more
    // nonzero remainders than units left over, so an item of weight zero keeps the count zero.
    remainders[best] = -1;
  }
  return counts;
}

// Head and tail are drawn in separate statements to fix their order. About one name in seven gets
// a hexadecimal digit at the end, as in "GETVER5".
std::string Nickname(Rng& rng) {
  std::string s = rng.Pick(kNickHeads);
  s += rng.Pick(kNickTails);
  if (rng.Chance(150)) s += Hex(rng.Below(16), 1);
  return s;
}

// Builds the line from left to right, one draw per statement. It reads category and nickname,
// which must be set before the call.
std::string InterruptFirstLine(Rng& rng, const Entry& e) {
  std::string s = "INT " + Hex(e.number, 2);
  if (rng.Chance(80)) s += " U";
  else if (rng.Chance(30)) s += " P";
  s += " - ";
  s += Vendor(rng, e.category);
  s += " - ";
  if (!e.nickname.empty()) s += "\"" + e.nickname + "\" - ";
  // Keeps the line within 79 characters: after "INT 21 - DOS 2+ - ", 18 characters long, 61 remain
  // for the title. The floor of 8 leaves room for the "RESERVED" that TitleWords falls back on.
  int room = 79 - static_cast<int>(s.size());
  return s + TitleWords(rng, rng.Range(2, 6), room < 8 ? 8 : room);
}

// The entries of one interrupt number, in the order of a real list: entries
// without registers first, then the AH values upward, each with its AX
// subfunctions in AL order.
void PlanInterrupt(Rng& rng, Plan& plan, int n, int64_t count) {
  // A number without entries takes no draws.
  if (count == 0) return;
  int lo = static_cast<int>(plan.entries.size());
  // The reference returned points into plan.entries and is good only until the next add, which may
  // move the vector's storage. The calls below use it at once, inside the same statement.
  auto add = [&](int ah, int al) -> Entry& {
    Entry e;
    e.kind = Kind::kInterrupt;
    e.number = n;
    e.ah = ah;
    e.al = al;
    e.category = InterruptCategory(rng, n);
    plan.entries.push_back(e);
    return plan.entries.back();
  };
  // Hardware numbers put all their entries here. Others get at most one entry without registers:
  // with a chance of 60% when they have one or two entries, of 25% when they have more.
  long no_register = 0;
  if (IsHardwareNumber(n)) no_register = count;
  else if (count <= 2) no_register = rng.Chance(600) ? 1 : 0;
  else if (rng.Chance(250)) no_register = 1;
  for (long i = 0; i < no_register; ++i) add(-1, -1);
  long rest = count - no_register;
  if (rest > 0) {
    // Up to three entries get an AH value each; beyond that there are two AH values for every five
    // entries, so 100 entries share 40.
    long groups = rest <= 3 ? rest : rest * 2 / 5;
    if (groups < 1) groups = 1;
    // The sampling below needs no more groups than the 256 values AH can have.
    if (groups > 240) groups = 240;
    // Group sizes: one each, the rest spread with a few hot groups (an AH
    // value with dozens of subfunctions).
    std::vector<long> sizes(groups, 1);
    // With 40 groups there are 5 hot ones, the groups 0, 7, 14, 21 and 28. They share 30% of the
    // surplus entries, on top of what the even spread brings them.
    long hot = groups / 10 + 1;
    for (long i = groups; i < rest; ++i) {
      // The hot groups are every seventh one (modulo the count).
      long g = rng.Chance(300) ? rng.Below(static_cast<uint32_t>(hot)) * 7 % groups
                               : rng.Below(static_cast<uint32_t>(groups));
      ++sizes[g];
    }
    // Distinct AH values upward, chosen uniformly (selection sampling).
    std::vector<int> ah_values;
    long needed = groups;
    for (int v = 0; v < 256 && needed > 0; ++v) {
      // Takes v with the probability needed / (256 - v). Once as many values remain as are needed,
      // the test holds for each of them, so the loop ends with exactly one value per group. The
      // code below indexes ah_values by group and relies on that.
      if (rng.Below(static_cast<uint32_t>(256 - v)) < static_cast<uint32_t>(needed)) {
        ah_values.push_back(v);
        --needed;
      }
    }
    static const Register kExtras[] = {{"BX", ""}, {"BL", ""}, {"BH", ""}, {"CX", ""},
                                       {"CL", ""}, {"DX", ""}, {"DL", ""}, {"SI", ""},
                                       {"DI", ""}, {"BP", ""}, {"CH", ""}, {"DH", ""}};
    // Draws one register and a value of its width: two digits for names ending in L or H, such as
    // BL, four for the others, such as BX. The empty values in kExtras are filled in on the copy.
    auto extra_code = [&](Entry& e) {
      Register r = kExtras[rng.Below(12)];
      bool byte = r.name[1] == 'L' || r.name[1] == 'H';
      r.value = Hex(rng.Below(byte ? 0x100 : 0x10000), byte ? 2 : 4);
      e.extra.push_back(r);
    };
    for (long g = 0; g < groups; ++g) {
      int ah = ah_values[g];
      long size = sizes[g];
      if (size == 1) {
        // A value with one entry: 80% are plain AH entries, 12% have an AL value from 00 to 0F as
        // well, 5% have an extra register code, and 3% use the value as AL without any AH.
        int roll = rng.Range(0, 99);
        if (roll < 80) add(ah, -1);
        else if (roll < 92) add(ah, rng.Range(0, 15));
        else if (roll < 97) extra_code(add(ah, -1));
        else add(-1, ah);
        continue;
      }
      // An AH value with several entries is either a function with AX
      // subfunctions in AL order, or one function that several products
      // share, each an AH entry of its own with now and then a subfunction.
      bool subfunctions = size >= 16 || rng.Chance(200);
      int al = 0;
      // 60% of the groups open with an entry for the AH value alone. The others open with AL=00,
      // and the subfunctions that follow start at 01.
      if (rng.Chance(600)) add(ah, -1);
      else add(ah, al++);
      for (long i = 1; i < size; ++i) {
        int roll = rng.Range(0, 99);
        // In a group without subfunctions, rolls below 75 give one more entry with the same AH
        // value, and rolls below 6 add a register code to it. Rolls from 75 on fall through to the
        // cases below, as all rolls of a group with subfunctions do.
        if (!subfunctions && roll < 75) {
          if (roll < 6) extra_code(add(ah, -1));
          else add(ah, -1);
          continue;
        }
        if (roll < 88) {
          add(ah, al);
        } else if (roll < 95) {
          extra_code(add(ah, al));
        } else {
          add(-1, al);
        }
        // AL moves up by one in most cases and by 2 to 8 in the others, which leaves gaps. Past FF
        // it is drawn anew, and the values are then no longer in ascending order within the group.
        al += rng.Chance(700) ? 1 : rng.Range(2, 8);
        if (al > 0xFF) al = rng.Range(0, 0xFF);  // more products on used values
      }
    }
  }
  int hi = static_cast<int>(plan.entries.size());
  // A second pass, because number_hi is known only when all entries of this number exist.
  for (int i = lo; i < hi; ++i) {
    Entry& e = plan.entries[i];
    e.number_lo = lo;
    e.number_hi = hi;
    // Has to come before the first line, which quotes the nickname.
    if (rng.Chance(350)) e.nickname = Nickname(rng);
    e.first_line = InterruptFirstLine(rng, e);
    plan.interrupts.push_back(i);
  }
}

void PlanAddresses(Rng& rng, Plan& plan, Kind kind, long count) {
  struct Area {
    unsigned segment, span;
    int weight;
  };
  // In both tables the weights add up to 100, so each is a percentage of the class. The span is
  // the stretch of offsets the entries of an area are spread over.
  static const Area kMemoryAreas[] = {{0x0000, 0x0500, 10}, {0x0040, 0x0300, 40}, {0x0050, 0x0100, 5},
                                      {0x0060, 0x0100, 3},  {0x0070, 0x0200, 4},  {0xA000, 0x1000, 3},
                                      {0xB800, 0x1000, 3},  {0xC000, 0x8000, 8},  {0xE000, 0x8000, 3},
                                      {0xF000, 0xFFF0, 18}, {0xFFFF, 0x0100, 3}};
  static const Area kCallAreas[] = {{0x0000, 0x0400, 5},  {0xC000, 0x8000, 20}, {0xC800, 0x8000, 10},
                                    {0xE000, 0x8000, 15}, {0xF000, 0xFFF0, 50}};
  const Area* areas = kind == Kind::kMemory ? kMemoryAreas : kCallAreas;
  size_t n_areas = kind == Kind::kMemory ? std::size(kMemoryAreas) : std::size(kCallAreas);
  std::vector<int64_t> weights;
  for (size_t i = 0; i < n_areas; ++i) weights.push_back(areas[i].weight);
  std::vector<int64_t> counts = Apportion(count, weights);
  static const char* const kMemoryTopics[] = {"KEYBOARD", "VIDEO", "DISK", "TIMER", "BIOS",
                                              "PRINTER", "SERIAL", "POST", "EGA", "ROM BASIC"};
  for (size_t a = 0; a < n_areas; ++a) {
    unsigned offset = 0;
    // The gaps are drawn from 1 to step, so their mean is about span / count and the entries
    // roughly fill the area. Ten entries over 0x500 give a step of 256 and gaps of about 128.
    unsigned step = counts[a] ? 2 * areas[a].span / static_cast<unsigned>(counts[a]) : 1;
    // With more than two entries per offset of the span the division gives 0, which Below must not
    // be called with.
    if (step < 1) step = 1;
    for (long i = 0; i < counts[a]; ++i) {
      Entry e;
      e.kind = kind;
      e.segment = areas[a].segment;
      e.offset = offset & 0xFFFF;
      // A gap is at least 1, so the offsets of an area rise until the mask above wraps them to
      // four digits.
      offset += 1 + rng.Below(step);
      std::string where = Hex(e.segment, 4) + "h:" + Hex(e.offset, 4) + "h";
      if (kind == Kind::kMemory) {
        e.category = rng.Chance(800) ? 'B' : "VKDSX"[rng.Below(5)];
        e.class_char = rng.Chance(100) ? 'm' : 'M';
        // One memory location in a hundred has only its segment in the separator line and in the
        // first line. ClassItem passes over these, since a reference with an offset would not
        // match them.
        e.short_code = rng.Chance(10);
        e.first_line = (e.short_code ? "MEM " + Hex(e.segment, 4) + "h" : "MEM " + where) + " - ";
        e.first_line += rng.Pick(kMemoryTopics);
        e.first_line += " - " + TitleWords(rng, rng.Range(2, 5), 50);
      } else {
        e.category = "BNXV"[rng.Below(4)];
        e.class_char = rng.Chance(800) ? '@' : 'a';
        e.first_line = "CALL " + where + " - " + Vendor(rng, 'B');
        e.first_line += " - " + TitleWords(rng, rng.Range(2, 5), 50);
      }
      int index = static_cast<int>(plan.entries.size());
      plan.entries.push_back(e);
      (kind == Kind::kMemory ? plan.memories : plan.far_calls).push_back(index);
    }
  }
}

void PlanPorts(Rng& rng, Plan& plan, long count) {
  static const char* const kDevices[] = {"DMA CONTROLLER", "PIC", "PIT", "KEYBOARD CONTROLLER",
                                         "CMOS RTC", "GAME PORT", "SERIAL PORT", "PRINTER PORT",
                                         "VGA", "HARD DISK CONTROLLER", "FLOPPY CONTROLLER",
                                         "SOUND BLASTER", "NETWORK ADAPTER", "PCI CONFIGURATION"};
  // 70% of the ports lie in the low part, which starts at 0000h; the rest start at 0400h.
  long low = count * 7 / 10;
  unsigned port = 0;
  for (long i = 0; i < count; ++i) {
    // The first port of the upper part jumps to 0400h, unless the random gaps have already carried
    // the low part beyond it. In that case the numbering just goes on, so it does not step back.
    if (i == low) port = port < 0x400 ? 0x400 : port;
    unsigned span = i < low ? 0x400 : 0xFC00;
    long in_part = i < low ? low : count - low;
    unsigned step = in_part ? 2 * span / static_cast<unsigned>(in_part) : 1;
    Entry e;
    e.kind = Kind::kPort;
    e.number = static_cast<int>(port & 0xFFFF);
    // Three ports in ten are ranges that reach 1 to 31 ports further.
    if (rng.Chance(300)) e.port_end = (e.number + rng.Range(1, 0x1F)) & 0xFFFF;
    port += 1 + rng.Below(step < 1 ? 1 : step);
    e.category = "KVSHBPdX"[rng.Below(8)];
    e.first_line = "PORT " + Hex(e.number, 4) + (e.port_end >= 0 ? "-" + Hex(e.port_end, 4) : "") +
                   " - " + rng.Pick(kDevices);
    e.first_line += " - " + TitleWords(rng, rng.Range(1, 4), 40);
    plan.ports.push_back(static_cast<int>(plan.entries.size()));
    plan.entries.push_back(e);
  }
}

void PlanCmos(Rng& rng, Plan& plan, long count) {
  int address = 0;
  for (long i = 0; i < count; ++i) {
    Entry e;
    e.kind = Kind::kCmos;
    e.category = 'C';
    e.number = address;
    // One address in five or so is skipped. Beyond 7Fh the address restarts at a random place from
    // 0Eh on, so a long class can hold the same address more than once.
    address += rng.Chance(800) ? 1 : 2;
    if (address > 0x7F) address = rng.Range(0x0E, 0x7F);
    e.first_line = "CMOS " + Hex(e.number, 2) + "h - " + Vendor(rng, 'B');
    e.first_line += " - " + TitleWords(rng, rng.Range(2, 4), 40);
    plan.cmos.push_back(static_cast<int>(plan.entries.size()));
    plan.entries.push_back(e);
  }
}

Plan MakePlan(Rng& rng, long topics) {
  Plan plan;
  long tables = topics / 4;  // one table for every three entries
  long entries = topics - tables;
  long specials = entries >= 20 ? 1 : 0;
  long cmos = entries * 7 / 1000;
  long far_calls = entries * 15 / 1000;
  long ports = entries * 55 / 1000;
  long memories = entries * 60 / 1000;
  // The interrupts get what the other classes leave, so entries lost by rounding down end up here.
  // 16290 topics give 4072 tables and 12218 entries: 1 special, 85 CMOS, 183 far calls, 671 ports
  // and 733 memory locations, which leaves 10545 interrupts.
  long interrupts = entries - specials - cmos - far_calls - ports - memories;

  // Interrupt numbers: the clusters take their shares, the others split the
  // rest by weights of their own (some get none).
  std::vector<int64_t> weights(256, 0);
  int64_t other_weight = 0;
  for (int n = 0; n < 256; ++n) {
    int roll = rng.Range(0, 99);
    // About 15% of the numbers get no weight, 60% a small one and 25% a larger one. The cluster
    // numbers draw here as well; their weights are taken out again below.
    weights[n] = roll < 15 ? 0 : roll < 75 ? rng.Range(1, 6) : rng.Range(6, 20);
    other_weight += weights[n];
  }
  long cluster_total = 0;
  for (const Cluster& c : kClusters) {
    other_weight -= weights[c.number];
    cluster_total += c.per_mille;
  }
  // Scale so that the clusters get their per mille and the others the rest.
  for (int n = 0; n < 256; ++n) weights[n] *= (1000 - cluster_total);
  // Overwrites what the loop before it did to the cluster numbers, so it has to come second. The
  // others now add up to 391 times other_weight and the clusters to 609 times, so a share of 150
  // is exactly 150 out of 1000.
  for (const Cluster& c : kClusters) weights[c.number] = c.per_mille * other_weight;
  std::vector<int64_t> counts = Apportion(interrupts, weights);
  // This order of numbers and classes is the order of the output. main opens a section wherever
  // the kind changes, so each class must stay in one piece.
  for (int n = 0; n < 256; ++n) PlanInterrupt(rng, plan, n, counts[n]);
  PlanAddresses(rng, plan, Kind::kMemory, memories);
  PlanPorts(rng, plan, ports);
  PlanCmos(rng, plan, cmos);
  PlanAddresses(rng, plan, Kind::kFarCall, far_calls);
  for (long i = 0; i < specials; ++i) {
    Entry e;
    e.kind = Kind::kSpecial;
    e.category = 'S';
    e.first_line = "Admin - LIST OF ALL TABLES";
    plan.entries.push_back(e);
  }

  // Long entries, and the tables: mostly one here and there, some entries
  // with several.
  std::vector<int> holders;
  // About one entry in eighty gets 100 to 400 extra lines.
  for (Entry& e : plan.entries)
    if (rng.Chance(12)) e.long_lines = rng.Range(100, 400);
  long placed = 0;
  int n_entries = static_cast<int>(plan.entries.size());
  // One draw in five goes to an entry that already has a table, which makes some entries collect
  // several. The loop ends because there are at least three entries for each table, far more room
  // than the limit of 12 per entry needs.
  while (placed < tables && n_entries > 0) {
    int i = !holders.empty() && rng.Chance(200) ? holders[rng.Below(static_cast<uint32_t>(holders.size()))]
                                                : static_cast<int>(rng.Below(static_cast<uint32_t>(n_entries)));
    Entry& e = plan.entries[i];
    if (e.tables >= 12) continue;
    // The count is tested before it is raised, so an entry joins holders once, with its first
    // table.
    if (e.tables++ == 0) holders.push_back(i);
    ++placed;
  }
  plan.tables = placed;
  return plan;
}

// ---------------------------------------------------------------------------
// Writing

class Writer {
 public:
  // Keeps references to both, so they must outlive the Writer. rng goes on from where the planning
  // left it, and the text of the list therefore depends on every draw MakePlan made.
  Writer(Rng& rng, const Plan& plan) : rng_(rng), plan_(plan) {}

  // Written before the first entry and without a boundary, so it counts as no topic.
  void Header(long topics, uint64_t seed) {
    Section("Admin");
    Text("Synthetic interrupt list: " + std::to_string(topics) + " topics, seed " +
         std::to_string(seed) + ".");
    Text("Every entry, table and reference of this file is made up for measuring the");
    Text("converter; the shape follows a real list, the contents do not.");
    Text("");
    Text("Format of the separator lines: eight dashes, the category letter, a dash and");
    Text("the code of the entry.");
    Text("");
  }

  // Goes through Raw, as Text refuses lines that begin with eight dashes. The minimum of 45 equals
  // the largest length Pad draws, so these lines come out 45 wide: the 21 characters for "MEMORY"
  // get 24 more dashes. The draw in Pad is made all the same.
  void Section(const std::string& name) {
    std::string line = "--------!---" + name + "---";
    Pad(line, 45);
    Raw(line);
  }

  // Must be called for the entries in the order of the plan, once each: table numbers are handed
  // out as the entries are written, and the boundaries have to rise.
  void WriteEntry(int index) {
    const Entry& e = plan_.entries[index];
    Separator(e);
    ++entries_written_;
    // Taken after the separator line, so the topic begins at the entry's first line.
    Boundary(out_.size());
    Text(e.first_line);
    int first_table = next_table_;
    std::vector<int> own;
    for (int t = 0; t < e.tables; ++t) own.push_back(first_table + t);
    // The numbers are reserved before the body is written, so the body can refer to tables that
    // stand below it. Every number under next_table_ belongs to a table that is written by the end
    // of this entry at the latest.
    next_table_ += e.tables;

    switch (e.kind) {
      case Kind::kInterrupt: InterruptBody(e, own); break;
      case Kind::kMemory: MemoryBody(e, own); break;
      case Kind::kFarCall: CallBody(e, own); break;
      case Kind::kPort: PortBody(e, own); break;
      case Kind::kCmos: CmosBody(e, own); break;
      case Kind::kSpecial: SpecialBody(); break;
    }
    for (int i = 0; i < e.long_lines; ++i) {
      // Every fortieth line is a heading. The dashed kind has three dashes, short of the eight
      // that would make Text end the run.
      if (i % 40 == 0) Text(rng_.Chance(500) ? "Notes:\t" + Sentence(60) : "---" + Words(rng_, 12, 30) + "---");
      else Text("\t" + Sentence(rng_.Range(20, 72)));
    }
    if (rng_.Chance(600)) SeeAlso(index);
    Text("");
    for (int t : own) Table(index, t, own);
  }

  // Moves the text out, so End() and the last entry have to come before it. The counters and
  // boundaries stay as they were, and main still reads them for the statistics.
  std::string Take() { return std::move(out_); }
  long entries_written() const { return entries_written_; }
  long tables_written() const { return tables_written_; }
  long boundaries() const { return static_cast<long>(boundaries_.size()); }
  bool starts_increase() const {
    for (size_t i = 1; i < boundaries_.size(); ++i)
      if (boundaries_[i] <= boundaries_[i - 1]) return false;
    return true;
  }
  // The end of the text closes the last topic, which makes one boundary more than there are
  // topics.
  void End() { Boundary(out_.size()); }

 private:
  // A line of text: never a separator line and never a table line.
  void Text(const std::string& s) {
    // Lines that really are separators or table tags go through Raw instead. The comparison from
    // position 0 also works for the empty string, which blank lines pass in.
    if (s.find("(Table") != std::string::npos || s.compare(0, 8, "--------") == 0 ||
        static_cast<int>(s.size()) > kMaxLine) {
      std::fprintf(stderr, "genlist: internal error: bad text line \"%s\"\n", s.c_str());
      std::exit(3);
    }
    Raw(s);
  }
  void Raw(const std::string& s) {
    // The text grows nowhere else, and by whole lines, so out_.size() is the start of a line at
    // every call of Boundary.
    out_ += s;
    out_ += "\r\n";
  }
  void Boundary(size_t at) {
    // Compares with the last offset alone, which is enough to keep them distinct as long as they
    // rise; starts_increase() confirms that at the end.
    if (boundaries_.empty() || boundaries_.back() != at) boundaries_.push_back(at);
  }
  void Pad(std::string& line, int minimum) {
    // Drawn even if the minimum or the length of the line overrides it. A line of 50 characters is
    // brought to 52: at least two dashes always follow the code, and the count passed to append
    // cannot go negative.
    int length = rng_.Range(30, 45);
    if (length < minimum) length = minimum;
    if (static_cast<int>(line.size()) + 2 > length) length = static_cast<int>(line.size()) + 2;
    line.append(length - line.size(), '-');
  }

  void Separator(const Entry& e) {
    std::string code;
    switch (e.kind) {
      case Kind::kInterrupt:
        // Missing registers are written as "--", so that the extra codes start at column 17 in any
        // case: INT 21 with AH=4C and BL=01 gives "--------D-214C--BL01".
        code = Hex(e.number, 2) + (e.ah >= 0 ? Hex(e.ah, 2) : "--") + (e.al >= 0 ? Hex(e.al, 2) : "--");
        for (const Register& r : e.extra) code += r.name + r.value;
        break;
      case Kind::kMemory:
        code = std::string(1, e.class_char) + Hex(e.segment, 4) + (e.short_code ? "" : Hex(e.offset, 4));
        break;
      case Kind::kFarCall: code = std::string(1, e.class_char) + Hex(e.segment, 4) + Hex(e.offset, 4); break;
      case Kind::kPort: code = "P" + Hex(e.number, 4) + (e.port_end >= 0 ? Hex(e.port_end, 4) : ""); break;
      case Kind::kCmos: code = "R" + Hex(e.number, 2); break;
      case Kind::kSpecial: code = "S"; break;
    }
    std::string line = "--------" + std::string(1, e.category) + "-" + code;
    Pad(line, 0);
    Raw(line);
  }

  // An input register line: "\tDS:DX -> ASCIZ ..." and the like.
  std::string Input() {
    // The template is drawn in a statement of its own, before the words. In the next line the
    // length is an argument of Words and so is drawn before Words makes its own draws.
    std::string s = "\t" + std::string(rng_.Pick(kInputTemplates));
    return s + " " + Words(rng_, rng_.Range(8, 30), 40);
  }

  std::string Sentence(int target) {
    std::string s = Words(rng_, target, 76);
    // Subtracting 32 turns a lower-case ASCII letter into its capital. Words such as "80h" or
    // "(see below)" fail the letter test and take no draw here.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z' && rng_.Chance(500)) s[0] = static_cast<char>(s[0] - 32);
    return s;
  }

  // A reference to one of the tables: mostly the entry's own, else an earlier one.
  std::string TableRef(const std::vector<int>& own) {
    // Without tables of its own the caller gets any number handed out so far: with next_table_ at
    // 8, one from 1 to 7, such as "#0005". Before the first table the result is empty, and callers
    // have to test for that.
    int t;
    if (!own.empty() && (rng_.Chance(700) || next_table_ <= 1)) t = own[rng_.Below(static_cast<uint32_t>(own.size()))];
    else if (next_table_ > 1) t = 1 + static_cast<int>(rng_.Below(static_cast<uint32_t>(next_table_ - 1)));
    else return "";
    return "#" + Decimal4(t);
  }

  // The line is complete, with all its draws made, before the draw for the reference. A reference
  // such as " (see #0012)" adds 12 characters, and "(see" does not trip the "(Table" test in Text.
  std::string WithRef(std::string line, const std::vector<int>& own, int per_mille) {
    if (rng_.Chance(per_mille)) {
      std::string ref = TableRef(own);
      if (!ref.empty()) line += " (see " + ref + ")";
    }
    return line;
  }

  void InterruptBody(const Entry& e, const std::vector<int>& own) {
    if (e.ah >= 0 && e.al >= 0) Text("\tAX = " + Hex(e.ah, 2) + Hex(e.al, 2) + "h");
    else if (e.ah >= 0) Text("\tAH = " + Hex(e.ah, 2) + "h");
    else if (e.al >= 0) Text("\tAL = " + Hex(e.al, 2) + "h");
    for (const Register& r : e.extra) Text("\t" + r.name + " = " + r.value + "h");
    int inputs = rng_.Range(0, 4);
    // An entry with tables refers to one in 45% of these lines, an entry without any in 6%.
    for (int i = 0; i < inputs; ++i) Text(WithRef(Input(), own, own.empty() ? 60 : 450));
    Text("Return: " + std::string(rng_.Pick(kReturns)));
    int returns = rng_.Range(0, 3);
    for (int i = 0; i < returns; ++i)
      Text(WithRef("\t    " + Words(rng_, rng_.Range(10, 50), 60), own, own.empty() ? 40 : 300));
    Notes(own);
  }

  void Notes(const std::vector<int>& own) {
    if (!rng_.Chance(550)) return;
    Text(WithRef("Notes:\t" + Sentence(rng_.Range(30, 60)), own, 80));
    int lines = rng_.Range(0, 4);
    for (int i = 0; i < lines; ++i) Text(WithRef("\t" + Sentence(rng_.Range(20, 64)), own, 60));
  }

  void MemoryBody(const Entry&, const std::vector<int>& own) {
    Text("Size:\t" + std::string(rng_.Pick(kSizes)));
    int lines = rng_.Range(0, 4);
    for (int i = 0; i < lines; ++i) Text(WithRef(Sentence(rng_.Range(20, 70)), own, own.empty() ? 50 : 400));
    Notes(own);
  }

  void CallBody(const Entry&, const std::vector<int>& own) {
    int inputs = rng_.Range(1, 3);
    for (int i = 0; i < inputs; ++i) Text(Input());
    Text("Return: " + std::string(rng_.Pick(kReturns)));
    Notes(own);
  }

  void PortBody(const Entry& e, const std::vector<int>& own) {
    int last = e.port_end >= 0 ? e.port_end : e.number;
    int rows = 0;
    // A range can cover up to 32 ports, but no more than 16 rows are written. A single port gives
    // one row.
    for (int p = e.number; p <= last && rows < 16; ++p, ++rows) {
      std::string row = Hex(p, 4) + "\t" + rng_.Pick(kPortAccess);
      row += "  " + Words(rng_, rng_.Range(15, 50), 60);
      Text(WithRef(row, own, own.empty() ? 30 : 300));
    }
    Notes(own);
  }

  void CmosBody(const Entry&, const std::vector<int>& own) {
    int lines = rng_.Range(1, 4);
    for (int i = 0; i < lines; ++i) Text(WithRef(Sentence(rng_.Range(20, 70)), own, own.empty() ? 40 : 500));
    Notes(own);
  }

  void SpecialBody() {
    Text("This entry is the index of all the tables of the list.");
    for (int i = 0; i < 6; ++i) Text("\t" + Sentence(rng_.Range(20, 60)));
  }

  // entry_index is the entry the table belongs to; it serves to choose an interrupt for the
  // "SeeAlso" line.
  void Table(int entry_index, int number, const std::vector<int>& own) {
    std::string tag = "(Table " + Decimal4(number) + ")";
    // One table in a hundred is long, with 100 to 300 rows.
    int rows = rng_.Chance(10) ? rng_.Range(100, 300) : rng_.Range(2, 12);
    // Style 0 is a list of offsets, 1 a list of bits, and 2 and 3 are both a list of values, which
    // therefore makes up half of the tables.
    int style = rng_.Range(0, 3);
    // Set before any line of the table, so it marks the title line in styles 0 and 1 and the tag
    // line in the others.
    Boundary(out_.size());
    if (style <= 1) {
      // The tag at the end of the line after the title: the table begins at
      // the title line.
      if (style == 0) {
        Text("Format of " + Words(rng_, rng_.Range(10, 40), 50) + ":");
        // Raw, because Text ends the run on a line containing "(Table".
        Raw("Offset\tSize\tDescription\t" + tag);
        int offset = 0;
        for (int r = 0; r < rows; ++r) {
          int size = static_cast<int>(rng_.Below(std::size(kSizes)));
          // Offsets have two digits below 100h and three from there on, as in "1Ah" and "104h";
          // the mask starts them over at 1000h in a very long table. The size is drawn beforehand,
          // so that this expression draws in one place only.
          Text(WithRef(" " + Hex(offset & 0xFFF, offset < 0x100 ? 2 : 3) + "h\t" + kSizes[size] + "\t" +
                           Words(rng_, rng_.Range(10, 45), 50),
                       own, 40));
          offset += kSizeBytes[size];
        }
      } else {
        Text("Bitfields for " + Words(rng_, rng_.Range(10, 40), 50) + ":");
        Raw("Bit(s)\tDescription\t" + tag);
        for (int r = 0; r < rows; ++r) {
          // The bits run downward, 7 to 0 for eight rows. In a table of more than 32 rows the
          // numbers repeat from 31.
          int bit = rows - 1 - r;
          Text(" " + std::to_string(bit % 32) + "\t" + Words(rng_, rng_.Range(10, 50), 60));
        }
      }
    } else {
      // The tag on a line of its own: the table begins there.
      Raw(tag);
      Text("Values for " + Words(rng_, rng_.Range(10, 40), 50) + ":");
      // Past 256 rows the two-digit values begin again at 00.
      for (int r = 0; r < rows; ++r)
        Text(" " + Hex(r & 0xFF, 2) + "h\t" + Words(rng_, rng_.Range(10, 55), 60));
    }
    ++tables_written_;
    if (rng_.Chance(200)) {
      std::vector<std::string> items;
      int n = rng_.Range(1, 3);
      for (int i = 0; i < n; ++i) {
        std::string ref = TableRef(own);
        if (!ref.empty()) items.push_back(ref);
      }
      // With -1 the item is not tied to the entry's own interrupt number and is written out in
      // full, beginning with "INT".
      if (rng_.Chance(300)) items.push_back(InterruptItem(entry_index, -1, false));
      WriteSeeAlso(items);
    }
    Text("");
  }

  // ---- cross references ----

  static std::string RegisterItem(const Entry& t) {
    // AH=4C with BL=01 becomes "AH=4Ch/BL=01h", and AH and AL together become one AX value. An
    // entry without registers gives an empty string.
    std::string s;
    if (t.ah >= 0 && t.al >= 0) s = "AX=" + Hex(t.ah, 2) + Hex(t.al, 2) + "h";
    else if (t.ah >= 0) s = "AH=" + Hex(t.ah, 2) + "h";
    else if (t.al >= 0) s = "AL=" + Hex(t.al, 2) + "h";
    for (const Register& r : t.extra) s += (s.empty() ? "" : "/") + r.name + "=" + r.value + "h";
    return s;
  }

  // An item naming an interrupt entry; same_number picks one of the current
  // interrupt number, written as a bare register list.
  std::string InterruptItem(int current, int want_same, bool describe) {
    const Entry& c = plan_.entries[current];
    // Needs at least two entries of the number, or there would be none to name but the current
    // one.
    bool same = want_same > 0 && c.kind == Kind::kInterrupt && c.number_hi - c.number_lo > 1;
    int target = -1;
    // Looks for a target other than the current entry, and with a nickname if a description is
    // wanted. After six failures the last target is used as it is, so an entry may name itself,
    // and the nickname is tested again before it is quoted.
    for (int attempt = 0; attempt < 6; ++attempt) {
      if (same) {
        int span = c.number_hi - c.number_lo;
        // 70% of these references go to an entry at most 10 places away, held inside the range of
        // the number: at 104 in the range from 100 to 130, a step of -10 lands on 100.
        if (rng_.Chance(700)) {
          target = current + rng_.Range(-10, 10);
          if (target < c.number_lo) target = c.number_lo;
          if (target >= c.number_hi) target = c.number_hi - 1;
        } else {
          target = c.number_lo + static_cast<int>(rng_.Below(static_cast<uint32_t>(span)));
        }
      } else {
        target = plan_.interrupts[rng_.Below(static_cast<uint32_t>(plan_.interrupts.size()))];
      }
      if (target != current && (!describe || !plan_.entries[target].nickname.empty())) break;
    }
    const Entry& t = plan_.entries[target];
    std::string regs = RegisterItem(t);
    std::string item;
    // A bare register list relies on the reader knowing the interrupt number. A target without
    // registers would leave the item empty, so it is written as "INT" and its number.
    if (same && t.number == c.number && !regs.empty()) item = regs;
    else item = "INT " + Hex(t.number, 2) + (regs.empty() ? "" : "/" + regs);
    if (describe && !t.nickname.empty()) item += " \"" + t.nickname + "\"";
    return item;
  }

  std::string ClassItem(const std::vector<int>& of, Kind kind) {
    if (of.empty()) return "";
    // Only a memory location with a short code leads to another draw, through the continue below,
    // which acts on this loop. The other kinds return on the first pass.
    for (int attempt = 0; attempt < 4; ++attempt) {
      const Entry& t = plan_.entries[of[rng_.Below(static_cast<uint32_t>(of.size()))]];
      switch (kind) {
        case Kind::kMemory:
          if (t.short_code) continue;
          return "MEM " + Hex(t.segment, 4) + "h:" + Hex(t.offset, 4) + "h";
        case Kind::kFarCall: return "@" + Hex(t.segment, 4) + "h:" + Hex(t.offset, 4) + "h";
        case Kind::kPort:
          return "PORT " + Hex(t.number, 4) + "h" + (t.port_end >= 0 ? "-" + Hex(t.port_end, 4) + "h" : "");
        case Kind::kCmos: return "CMOS " + Hex(t.number, 2) + "h";
        default: return "";
      }
    }
    return "";
  }

  void SeeAlso(int current) {
    // The shares add up to 100, so the loop below always stops inside the table. A roll of 60
    // loses 25 and 25, and the remaining 10 is below 20: three items.
    static const int kCountShares[] = {25, 25, 20, 15, 9, 6};  // 1 to 6 items, percent
    int roll = rng_.Range(0, 99), count = 1;
    for (int share : kCountShares) {
      if (roll < share) break;
      roll -= share;
      ++count;
    }
    const Entry& c = plan_.entries[current];
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
      int kind = rng_.Range(0, 99);
      std::string item;
      if (kind < 65) {
        bool same = kind < 40 && c.kind == Kind::kInterrupt;
        item = InterruptItem(current, same ? 1 : 0, rng_.Chance(300));
      } else if (kind < 78) {
        // Given no tables of its own, TableRef picks among all numbers handed out so far, those of
        // the current entry included.
        item = next_table_ > 1 || c.tables ? TableRef({}) : "";
      } else if (kind < 85) {
        item = ClassItem(plan_.memories, Kind::kMemory);
      } else if (kind < 92) {
        item = ClassItem(plan_.ports, Kind::kPort);
      } else if (kind < 96) {
        item = ClassItem(plan_.cmos, Kind::kCmos);
      } else {
        item = ClassItem(plan_.far_calls, Kind::kFarCall);
      }
      // Items that found no target are dropped, so the line can have fewer than count items or be
      // left out altogether.
      if (!item.empty()) items.push_back(item);
    }
    WriteSeeAlso(items);
  }

  void WriteSeeAlso(const std::vector<std::string>& items) {
    if (items.empty()) return;
    std::string line = "SeeAlso: ";
    std::vector<std::string> taken;
    for (const std::string& item : items) {
      // Compares the written text, so "AH=4Ch" and "INT 21/AH=4Ch" pass as different items even
      // when they name the same entry.
      bool repeated = false;
      for (const std::string& t : taken) repeated = repeated || t == item;
      if (repeated) continue;
      std::string add = (taken.empty() ? "" : ",") + item;
      // The first item that would pass 200 characters ends the line, even if a later one would
      // still fit.
      if (line.size() + add.size() > 200) break;
      line += add;
      taken.push_back(item);
    }
    Text(line);
  }

  Rng& rng_;
  const Plan& plan_;
  std::string out_;
  // The number of the next table, starting at 1, and at the same time the bound below which
  // references may choose.
  int next_table_ = 1;
  long entries_written_ = 0;
  long tables_written_ = 0;
  // Byte offsets into out_ at which topics begin, in rising order, with the end of the text last.
  std::vector<size_t> boundaries_;
};

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: genlist --topics N --seed S [--stats] > list\n"
               "Writes a synthetic interrupt list of N topics (entries and tables, at most %ld)\n"
               "to standard output; the same N and S give the same bytes.\n",
               kMaxTopics);
}

// Accepts a whole decimal number and nothing after it; value is left alone on failure.
bool ParseNumber(const char* text, uint64_t& value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoull reports overflow through errno and does not reset it on success, so an old value
  // would look like a failure.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  // "12x" is refused because end stops at the x. The minus sign needs a test of its own, as
  // strtoull accepts "-1" and returns a huge number.
  if (errno || *end || text[0] == '-') return false;
  value = v;
  return true;
}

}  // namespace

// Returns 0 on success, 1 if the output cannot be written, 2 on wrong arguments and 3 if the
// finished list fails its own checks.
int main(int argc, char** argv) {
  uint64_t topics = 0, seed = 0;
  bool have_topics = false, have_seed = false, stats = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // An option whose number is missing or malformed fails this test and ends in the usage branch.
    if (a == "--topics" && i + 1 < argc && ParseNumber(argv[i + 1], topics)) {
      have_topics = true;
      ++i;
    } else if (a == "--seed" && i + 1 < argc && ParseNumber(argv[i + 1], seed)) {
      have_seed = true;
      ++i;
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  if (!have_topics || !have_seed) {
    Usage(stderr);
    return 2;
  }
  // Compared as 64-bit numbers, before the conversion to long further down. The run goes on with
  // the reduced count, and the header of the list shows that one.
  if (topics > static_cast<uint64_t>(kMaxTopics)) {
    std::fprintf(stderr, "genlist: %llu topics is more than the converter holds; writing %ld\n",
                 static_cast<unsigned long long>(topics), kMaxTopics);
    topics = kMaxTopics;
  }
  Rng rng{seed};
  Plan plan = MakePlan(rng, static_cast<long>(topics));
  Writer writer(rng, plan);
  writer.Header(static_cast<long>(topics), seed);
  for (size_t i = 0; i < plan.entries.size(); ++i) {
    // Each class after the interrupts opens a section of its own, as the
    // files of a real list do when they are put together.
    Kind kind = plan.entries[i].kind;
    // The first entry opens no section, and the special entry falls to the default case and gets
    // none either.
    if (i > 0 && plan.entries[i - 1].kind != kind) {
      switch (kind) {
        case Kind::kMemory: writer.Section("MEMORY"); break;
        case Kind::kPort: writer.Section("PORTS"); break;
        case Kind::kCmos: writer.Section("CMOS"); break;
        case Kind::kFarCall: writer.Section("FARCALL"); break;
        default: break;
      }
    }
    writer.WriteEntry(static_cast<int>(i));
  }
  writer.End();
  long written = writer.entries_written() + writer.tables_written();
  // Checked before a single byte goes out, since the whole list is still in memory. The boundaries
  // may be one more than the topics, for the end of the text: 16291 at most.
  if (written != static_cast<long>(topics) || writer.tables_written() != plan.tables || !writer.starts_increase() ||
      writer.boundaries() > written + 1) {
    std::fprintf(stderr, "genlist: internal error: %ld topics, %ld boundaries for %llu asked\n", written,
                 writer.boundaries(), static_cast<unsigned long long>(topics));
    return 3;
  }
  std::string out = writer.Take();
  // A short write or a full disk may show only when the buffer is flushed, so both results are
  // tested.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::perror("genlist: writing the list");
    return 1;
  }
  // Goes to stderr, as stdout carries the list itself.
  if (stats)
    std::fprintf(stderr, "genlist: %ld topics (%ld entries, %ld tables), %ld boundaries, %zu bytes\n",
                 written, writer.entries_written(), writer.tables_written(), writer.boundaries(), out.size());
  return 0;
}
