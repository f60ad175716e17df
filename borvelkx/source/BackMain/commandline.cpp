/*
 * The command line of the back end.  All option sources are joined into one
 * text of blank-separated arguments, in order of precedence (lowest first), and
 * parsed from the defaults every time the options are rebuilt; the -P arguments
 * of the user's sources are kept apart and parsed last, so a user's -P always
 * wins.  Each -O, -C or -A value expands the matching set of the command
 * configuration file (.acf) where it stands.
 */
#include "BackMain/commandline.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/back_main.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "BackMain/retry.h"
#include "BackMain/test_unit.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "cmn/fileio.h"
#include "platform/fs.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A macro rather than a function, so that __FILE__ and __LINE__ name the place that found the
// error.
#define CMDLINE_ERROR(...) LogicalErrorf(__FILE__, __LINE__, 1, __VA_ARGS__)

// A colon after a letter means that the option takes a value. "_" takes none: "-_" is the filler
// that CmdLine_MergeRepeatedOptions leaves where an argument has been moved into a later one, and
// ParseOptions skips it.
static const char kOptionLetters[] = "f:F:o:m:e:d:SO:gz:TP:Z:GC:A:V_l:E:c:s:";
// CmdLine_SetRetryOptions adds this after the caller's options, so its values win: an earlier
// "-Ofold=1" and this "-Ofold=0" are merged into one argument that keeps just fold=0.
static const char kRetrySet[] = "-Oopt_level=0 -Ofold=0 -Oischedule=0 -Orapidcall=FALSE -Opseudovec=FALSE";
static const char kRetrySwitch[] = "-Pback,retry_noopt";
enum { BUFFER_STEP = 65536, MAX_SETS = 200, MAX_SET_DEPTH = 64 };

char* CmdLine_UnitFileName = nullptr;
char* CmdLine_UnitDirectory = nullptr;
char* CmdLine_ObjectFileName = nullptr;
char* CmdLine_AsmFileName = nullptr;
char* CmdLine_MName = nullptr;
char* CmdLine_DName = nullptr;
int32_t CmdLine_AsmSource = 0;
int32_t CmdLine_DebugInfo = 0;
int32_t CmdLine_Profiling = 0;
int32_t CmdLine_KRCompatible = 0;
int32_t CmdLine_PicModel = 0;
int32_t CmdLine_LoopLatency = 9999;
int32_t CmdLine_LoopValue = 0;
// Tells an explicit "-l0" from no -l at all, since CmdLine_LoopValue is 0 in both cases.
int32_t CmdLine_LoopValueGiven = 0;
int32_t CmdLine_LanguageCode = 0;
// 0: options may still be rebuilt for each function. 1: one set has been applied for all
// functions, and CmdLine_ResetInnerOptions and CmdLine_SetRetryOptions return at once. 2: set by
// CmdLine_FreezeOptions; those two work again, but CmdLine_ApplyFunctionOptions no longer does
// anything.
int32_t CmdLine_OptionState = 0;

int CmdLine_optind = 1;
char* CmdLine_optarg = nullptr;
int CmdLine_optopt = 0;
int CmdLine_opterr = 1;
// Index of the next letter within argv[CmdLine_optind]. The value 1 means that a new argument
// begins, so GetOpt runs its end-of-options checks just then. It belongs together with
// CmdLine_optind: save, reset and restore both or neither.
static int getopt_position = 1;

namespace {

/* A text buffer in the command-line section that grows in 64 KB steps; old
 * copies stay in the section. */
struct TextBuffer {
    char* text = nullptr;
    // Characters before the terminating zero. Code that edits the text in place has to keep this
    // length true, as CmdLine_ExtractPhaseOptions does by overwriting with blanks instead of
    // cutting.
    int32_t length = 0;
    int32_t capacity = 0;
};

TextBuffer command_line_buffer;
TextBuffer all_options_buffer;
TextBuffer phase_echo_buffer;
// The -P arguments taken out of command_line_buffer by ParseCommandLine. Every rebuild in
// CmdLine_SetRetryOptions appends them last.
char* phase_option_string = nullptr;
bool version_printed = false;

struct OptionSet {
    OptionItem header;         /* name and value text; name null ends the table */
    PhaseOption* option;
    intptr_t value;            /* int or bool, float bits, or a text reference */
    char* option_string;
};
OptionSet* option_sets = nullptr;
int32_t option_set_count = 0;
// Number of ExpandOptionSet calls now nested in one another; the limit MAX_SET_DEPTH stops sets
// that refer to each other in a circle.
int set_depth = 0;

// Empties the text but keeps a capacity that has already grown; memory is taken on first use, or
// after the buffer was replaced by a fresh TextBuffer.
void BufferReset(TextBuffer& b) {
    if (!b.text) {
        b.capacity = BUFFER_STEP;
        b.text = static_cast<char*>(AllocSectionMem(CommandLineMemSection, b.capacity));
    }
    b.text[0] = '\0';
    b.length = 0;
}

// Puts a blank before the piece, so pieces from different sources cannot run together into one
// argument. A null piece adds nothing, yet the buffer is allocated by then, so its text is an
// empty string and not null.
void BufferAppend(TextBuffer& b, const char* piece) {
    if (!b.text) BufferReset(b);
    if (!piece) return;
    int32_t n = static_cast<int32_t>(std::strlen(piece));
    // Room is needed for the blank, the n characters and the terminating zero. With length 65530
    // and n 5 the sum is 65536, which leaves no place for the zero in 65536 bytes, so the buffer
    // grows to 131072.
    if (b.length + 1 + n >= b.capacity) {
        int32_t capacity = b.capacity;
        while (b.length + 1 + n >= capacity) capacity += BUFFER_STEP;
        char* text = static_cast<char*>(AllocSectionMem(CommandLineMemSection, capacity));
        // The + 1 carries the terminating zero along. Pointers handed out before this step still
        // show the old copy and do not see what is appended later.
        std::memcpy(text, b.text, static_cast<size_t>(b.length) + 1);
        b.text = text;
        b.capacity = capacity;
    }
    b.text[b.length++] = ' ';
    std::memcpy(b.text + b.length, piece, static_cast<size_t>(n) + 1);
    b.length += n;
}

char* CopyText(MemSection* section, const char* text) {
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(AllocSectionMem(section, static_cast<int32_t>(n + 1)));
    std::memcpy(copy, text, n + 1);
    return copy;
}

bool EndsWith(const char* text, const char* tail) {
    size_t n = std::strlen(text), m = std::strlen(tail);
    // The length test comes first, because text + n - m would point before the start of a text
    // shorter than the tail.
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

bool IsDirectory(const char* path) { return Plat_IsDirectory(path); }

bool CanOpen(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

/* One line of a text file without its line end; false at the end of the file. */
bool ReadLine(FILE* file, std::string& line) { return File_GetLine(file, line); }

/* The unit file's name after its last separator, with ".cif" replaced by ext. */
char* DerivedName(const char* ext) {
    // The directory is dropped, so "src/x.cif" with ".o" gives "x.o", a name relative to the
    // current directory. Callers make sure that CmdLine_UnitFileName is set before they come here.
    const char* base = Plat_FileNamePart(CmdLine_UnitFileName);
    std::string name(base);
    if (EndsWith(name.c_str(), ".cif")) name.resize(name.size() - 4);
    name += ext;
    return CopyText(CommandLineMemSection, name.c_str());
}

// Leaves the code at 0 when there is no unit name, the file does not open or it holds fewer than
// 24 bytes; CmdLine_CommandConfigFileName then takes its default branch.
void ReadLanguageCode() {
    CmdLine_LanguageCode = 0;
    if (!CmdLine_UnitFileName) return;
    std::string path = CmdLine_UnitFileName;
    // -F stores the unit's name without its directory, so the directory has to be put in front
    // here. A name that contains a slash is used as it stands.
    if (CmdLine_UnitDirectory && !std::strchr(CmdLine_UnitFileName, '/'))
        path = std::string(CmdLine_UnitDirectory) + "/" + CmdLine_UnitFileName;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    unsigned char header[24];
    if (std::fread(header, 1, sizeof header, f) == sizeof header) {
        uint32_t word = static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                        static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
        // The language is the upper half of the first little-endian word, that is, bytes 2 and 3.
        // The bytes 00 00 04 00 make 0x00040000, and the shift yields 4.
        CmdLine_LanguageCode = static_cast<int32_t>(word >> 16);
    }
    std::fclose(f);
}

// Appends the lines of the file named by ORVEL_CONFIGFILE to the command line. The file is
// optional: if the variable is unset or the file cannot be opened, nothing is added.
void ReadOrvelConfigFile() {
    const char* name = std::getenv("ORVEL_CONFIGFILE");
    if (!name) return;
    FILE* file = std::fopen(name, "r");
    if (!file) return;
    char piece[2000];
    long total = 0;
    while (std::fgets(piece, sizeof piece, file)) {
        size_t n = std::strlen(piece);
        if (n > 0 && piece[n - 1] == '\n') piece[--n] = '\0';
        if (n > 0 && piece[n - 1] == '\r') piece[--n] = '\0';
        // fgets delivers at most 1999 characters. A line of 1998 with its newline just fits; 1999
        // without a newline means that the line may go on, and its rest would otherwise be read as
        // a line of its own.
        if (n > 1998) {
            std::fclose(file);
            CMDLINE_ERROR("オプションが長すぎる");
        }
        total += static_cast<long>(n);
        // The total is counted before the test for "#", so comment lines use up the limit as well,
        // while line ends do not.
        if (total > 65535) {
            std::fclose(file);
            CMDLINE_ERROR("コンフィグファイルサイズが大きすぎる");
        }
        if (n > 0 && piece[0] == '#') continue;
        BufferAppend(command_line_buffer, piece);
    }
    std::fclose(file);
}

// Tables are searched in their order in UserOptionTables, so the first one that knows the name
// wins. Null means that no user option has this name.
PhaseOption* FindUserOption(const char* name) {
    for (OptionTable* t = UserOptionTables; t->name; ++t)
        if (PhaseOption* o = CmdLine_FindOption(t->options, name)) return o;
    return nullptr;
}

// Brings the option's current value into the same form as OptionSet::value, so that the two can be
// compared. The cell is read with the type that the kind calls for: floats travel as their 32
// bits, strings as the pointer itself.
intptr_t CellValue(const PhaseOption* o) {
    switch (o->kind) {
    case OPTION_BOOL:
    case OPTION_INT:
        return *static_cast<int32_t*>(o->cell);
    case OPTION_FLOAT: {
        int32_t bits;
        std::memcpy(&bits, o->cell, sizeof bits);
        return bits;
    }
    default:
        return reinterpret_cast<intptr_t>(*static_cast<char**>(o->cell));
    }
}

bool SetValueMatches(const OptionSet& set, const PhaseOption* o) {
    intptr_t value = CellValue(o);
    switch (o->kind) {
    case OPTION_BOOL:
    case OPTION_INT:
        return set.value == value;
    case OPTION_FLOAT: {
        float a, b;
        int32_t ba = static_cast<int32_t>(set.value), bb = static_cast<int32_t>(value);
        std::memcpy(&a, &ba, sizeof a);
        std::memcpy(&b, &bb, sizeof b);
        // Compared as floats and not as bits, so that 0.0 and -0.0 count as equal.
        return a == b;
    }
    default: {
        const char* a = reinterpret_cast<const char*>(set.value);
        const char* b = reinterpret_cast<const char*>(value);
        // Strings match by content. A null matches only another null, and strcmp is kept away from
        // it.
        return a && b ? std::strcmp(a, b) == 0 : a == b;
    }
    }
}

/* Applies the set of the configuration file that matches the option's value. */
void ExpandOptionSet(int32_t, PhaseOption* o) {
    if (o->kind == OPTION_LIST) CMDLINE_ERROR("%s", "");
    for (int32_t i = 0; i < option_set_count; ++i) {
        OptionSet& set = option_sets[i];
        // By now the option's cell holds the value to look up. The first set in file order with
        // the same name and value is used, and the search ends there.
        if (std::strcmp(set.header.name, o->name) != 0 || !SetValueMatches(set, o)) continue;
        /* a set that leads back to itself would recurse without end */
        if (set_depth >= MAX_SET_DEPTH) CMDLINE_ERROR("展開指定<%s>の展開が循環しています。", o->name);
        int count;
        char** args;
        CmdLine_SplitArguments(set.option_string, &count, &args);
        // ParseOptions restarts the scan state for the set's own arguments. GetOpt has already
        // moved past the option being expanded, so restoring these two lets the outer parse
        // continue with the argument after it. Options further right can therefore still overrule
        // what the set has chosen.
        int saved_optind = CmdLine_optind;
        int saved_position = getopt_position;
        ++set_depth;
        ParseOptions(count, args);
        --set_depth;
        CmdLine_optind = saved_optind;
        getopt_position = saved_position;
        return;
    }
    CMDLINE_ERROR("オプション<%s>はコンフィグファイルに存在しません。", o->name);
}

bool MarkerFilePresent() {
    return CanOpen("/.__ORVEL_TEST_MACHINE__") || CanOpen(".__ORVEL_TEST_MACHINE__");
}

const char* TrueFalse(int32_t v) { return v ? "TRUE" : "FALSE"; }

}  // namespace

const char* CmdLine_CommandLineBuffer(void) { return command_line_buffer.text ? command_line_buffer.text : ""; }
const char* CmdLine_PhaseOptionString(void) { return phase_option_string ? phase_option_string : ""; }
const char* CmdLine_AllOptionsBuffer(void) { return all_options_buffer.text ? all_options_buffer.text : ""; }

// Depends on CmdLine_LanguageCode, so ReadLanguageCode has to run first. The result is null when
// the environment variable is not set, and callers must check for that.
const char* CmdLine_CommandConfigFileName(void) {
    switch (CmdLine_LanguageCode) {
    case 1: return std::getenv("ORVEL_CMD_CONFIGFILE_C");
    case 4: return std::getenv("ORVEL_CMD_CONFIGFILE_CXX");
    case 5: return std::getenv("TK_ORVEL_CMD_CONFIGFILE");
    default: {
        /* A unit that cannot be read has no language; the C file that start-up
         * guarantees then stands in, so that the run gets as far as reporting
         * what is wrong with its arguments. */
        const char* name = std::getenv("ORVEL_CMD_CONFIGFILE");
        return name ? name : std::getenv("ORVEL_CMD_CONFIGFILE_C");
    }
    }
}

int32_t CmdLine_TextLength(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

// Builds a new text and points *text at it; the old one is left alone. A null *text counts as
// empty, and the result then starts with a blank.
void CmdLine_AppendWord(char** text, const char* word, MemSection* section) {
    std::string joined = *text ? *text : "";
    joined += ' ';
    joined += word;
    *text = CopyText(section, joined.c_str());
}

// Only the text grows here. Option values change when the buffer is next parsed through
// CmdLine_SetRetryOptions.
void CmdLine_AppendCommandLine(const char* text) { BufferAppend(command_line_buffer, text); }
void CmdLine_AppendUnitOptions(const char* text) { BufferAppend(command_line_buffer, text); }

// Joins vector[first] to vector[last], both included. Together with CmdLine_SplitArguments it
// carries blanks inside a value through the joined text.
void CmdLine_JoinArguments(int first, int last, char** vector, char** out) {
    std::string joined;
    for (int i = first; i <= last; ++i) {
        std::string element = vector[i];
        // A blank inside a value becomes the character 2, which CmdLine_SplitArguments turns back
        // after splitting: "-o" and "my file.o" stay two arguments. An argument that begins with
        // "-" keeps its blanks, so "-g -S" passed as one argument is split into two options.
        if (element.empty() || element[0] != '-')
            for (char& c : element)
                if (c == ' ') c = '\x02';
        joined += element;
        joined += ' ';
    }
    *out = CopyText(commandLineDummyMemSection ? commandLineDummyMemSection : CommandLineMemSection, joined.c_str());
}

// Works on a copy, so the caller's text can be split again later, as an option set's is. The words
// point into that copy, and both it and the array live in the section chosen here; whatever must
// outlast the parse has to be copied out of it. A null text gives a count of 0.
void CmdLine_SplitArguments(const char* text, int* count, char*** array) {
    MemSection* section = commandLineDummyMemSection ? commandLineDummyMemSection : CommandLineMemSection;
    char* copy = CopyText(section, text ? text : "");
    int capacity = 1024;
    // A text with s separators holds at most s + 1 words, so the array cannot overflow. The extra
    // zeroed entry leaves a null after the last word.
    for (const char* p = copy; *p; ++p) capacity += (*p == ' ' || *p == '\t');
    char** args = static_cast<char**>(
        AllocSectionMemArrayZero(section, capacity + 1, static_cast<int32_t>(sizeof(char*))));
    int n = 0;
    for (char* p = copy; *p;) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        if (!*p) break;
        args[n++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    for (int i = 0; i < n; ++i)
        for (char* p = args[i]; *p; ++p)
            if (*p == '\x02') *p = ' ';
    *count = n;
    *array = args;
}

// Moves the arguments that begin with "-P" to *out. They are overwritten with blanks where they
// stood, so the text keeps its length and the other arguments their order: "-g -Pa,b -S" leaves
// "-g", nine blanks and "-S", and gives "-Pa,b ".
void CmdLine_ExtractPhaseOptions(char* buffer, char** out) {
    std::string moved;
    for (char* p = buffer; *p;) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        if (start[0] == '-' && start[1] == 'P') {
            moved.append(start, static_cast<size_t>(p - start));
            moved += ' ';
            for (char* q = start; q < p; ++q) *q = ' ';
        }
    }
    *out = CopyText(CommandLineMemSection, moved.c_str());
}

// True for an argument with text directly after its letter, such as "-Ofold=0", but not for "-g"
// or a lone "-O". The excluded letters include those that carry file names, whose commas and equal
// signs must not be read as lists of items.
int CmdLine_IsMergeable(const char* argument) {
    if (argument[0] != '-' || argument[1] == '\0' || argument[2] == '\0') return 0;
    return std::strchr("defmo_D", argument[1]) == nullptr;
}

/* The key of a mergeable argument: from the letter to the first "," or "=". */
static size_t KeyEnd(const char* argument) {
    size_t i = 1;
    while (argument[i] && argument[i] != ',' && argument[i] != '=') ++i;
    return i;
}

// Two passes. The first joins arguments with the same key into the later one; the second drops,
// within one argument, items that a later item of the same name replaces. "-Ofold=0 -Ofold=1"
// becomes "-_ -Ofold=0,fold=1" and then "-_ -Ofold=1".
void CmdLine_MergeRepeatedOptions(int count, char** array) {
    MemSection* section = commandLineDummyMemSection ? commandLineDummyMemSection : CommandLineMemSection;
    for (int i = 0; i < count; ++i) {
        if (!CmdLine_IsMergeable(array[i])) continue;
        size_t key = KeyEnd(array[i]);
        for (int j = i + 1; j < count; ++j) {
            if (!CmdLine_IsMergeable(array[j])) continue;
            size_t later_key = KeyEnd(array[j]);
            // The lengths must agree too; otherwise a key that is the beginning of a longer one
            // would match it.
            if (later_key != key || std::strncmp(array[i] + 1, array[j] + 1, key - 1) != 0) continue;
            std::string merged = array[i];
            merged += ',';
            // If the later key ends at "=", the key is itself the name of an item and has to be
            // repeated, so copying starts after the letter. Otherwise the key already stands at
            // the front of the merged text, and just the part behind it is added.
            merged += array[j][later_key] == '=' ? array[j] + 2 : array[j] + later_key;
            array[j] = CopyText(section, merged.c_str());
            // The array keeps its size, so indexes stay valid. The merged text now sits at j, and
            // the outer loop meets it there again, which is how three or more repeats collect in
            // the last one.
            array[i] = CopyText(section, "-_");
            break;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!CmdLine_IsMergeable(array[i])) continue;
        char* a = array[i];
        size_t n = std::strlen(a);
        struct Item { size_t start, name_end, end; };
        std::string names;
        Item items[1024];
        int k = 0;
        // Items start after "-" and the letter. Each runs to the next comma, and its name ends at
        // "=" if there is one; past 1024 items the rest is left as it is.
        for (size_t p = 2; p <= n && k < 1024;) {
            Item it{p, p, p};
            while (it.name_end < n && a[it.name_end] != ',' && a[it.name_end] != '=') ++it.name_end;
            it.end = it.name_end;
            if (it.end < n && a[it.end] == '=')
                while (it.end < n && a[it.end] != ',') ++it.end;
            items[k++] = it;
            p = it.end + 1;
        }
        for (int x = 0; x < k; ++x)
            for (int y = x + 1; y < k; ++y) {
                size_t lx = items[x].name_end - items[x].start, ly = items[y].name_end - items[y].start;
                if (lx == ly && std::strncmp(a + items[x].start, a + items[y].start, lx) == 0) {
                    // The comma behind the item goes too, so that no empty item remains in its
                    // place. Blanks mark the removed characters, and the loop below closes the
                    // gaps; the text only gets shorter, so this works in place.
                    size_t stop = items[x].end < n ? items[x].end + 1 : items[x].end;
                    for (size_t q = items[x].start; q < stop; ++q) a[q] = ' ';
                    break;
                }
            }
        size_t w = 0;
        for (size_t r = 0; r < n; ++r)
            if (a[r] != ' ') a[w++] = a[r];
        a[w] = '\0';
    }
}

// Returns the next option letter, "?" for an unknown letter or a missing value, or -1 at the end.
// Letters without a value can share an argument: "-gS" gives "g" and then "S". The first word that
// is neither an option nor an option's value ends the scan, and nothing behind it is read.
int GetOpt(int argc, char** argv, const char* letters) {
    if (getopt_position == 1) {
        if (CmdLine_optind >= argc) return -1;
        const char* arg = argv[CmdLine_optind];
        /* options begin with "-"; an argument that begins with "/" is a path */
        if (arg[0] != '-' || arg[1] == '\0') return -1;
        if (std::strcmp(arg, "--") == 0) {
            ++CmdLine_optind;
            return -1;
        }
    }
    const char* arg = argv[CmdLine_optind];
    int c = static_cast<unsigned char>(arg[getopt_position]);
    CmdLine_optopt = c;
    // The colon is ruled out by hand, because strchr would find it in the letter list, where it is
    // a mark and not an option.
    const char* letter_at = c == ':' ? nullptr : std::strchr(letters, c);
    if (!letter_at) {
        if (CmdLine_opterr) std::fprintf(stderr, "%s: illegal option -- %c\r\n", argv[0], c);
        if (arg[++getopt_position] == '\0') {
            ++CmdLine_optind;
            getopt_position = 1;
        }
        return '?';
    }
    if (letter_at[1] != ':') {
        if (arg[++getopt_position] == '\0') {
            ++CmdLine_optind;
            getopt_position = 1;
        }
        CmdLine_optarg = nullptr;
        return c;
    }
    if (arg[getopt_position + 1] != '\0') {
        // Points into the argument itself, without a copy. Callers that keep the value copy it
        // into CommandLineMemSection.
        CmdLine_optarg = const_cast<char*>(arg + getopt_position + 1);
        CmdLine_optind += 1;
    } else if (CmdLine_optind + 1 < argc) {
        CmdLine_optarg = argv[CmdLine_optind + 1];
        CmdLine_optind += 2;
    } else {
        CmdLine_optind += 1;
        if (CmdLine_opterr) std::fprintf(stderr, "%s: option requires an argument -- %c\r\n", argv[0], c);
        getopt_position = 1;
        return '?';
    }
    getopt_position = 1;
    return c;
}

// Picks out just what is needed before the options can be parsed: the unit file, whose language
// selects the configuration file, and the message file. It reads argv alone, so a -f in ORVEL_OPTS
// or in a configuration file does not name the unit. Unknown letters are passed over here and
// reported later by ParseOptions.
void PreScanCommandLine(int argc, char** argv) {
    // Starts at 1 because argv[0] is the program's name; ParseOptions starts at 0 because its
    // lists have none.
    CmdLine_optind = 1;
    getopt_position = 1;
    CmdLine_opterr = 0;
    int c;
    bool seen_version = false;
    while ((c = GetOpt(argc, argv, kOptionLetters)) != -1) {
        switch (c) {
        case 'F': {
            CmdLine_UnitDirectory = CopyText(CommandLineMemSection, CmdLine_optarg);
            /* entries in byte order, so that the choice does not depend on the
             * file system's listing order */
            if (!Plat_IsDirectory(CmdLine_UnitDirectory))
                CMDLINE_ERROR("-Fで指定されたディレクトリ(%s)がオープンできません", CmdLine_UnitDirectory);
            const char* found = nullptr;
            for (const std::string& entry : Plat_ListFiles(std::string(CmdLine_UnitDirectory) + "/*")) {
                std::string name = entry.substr(entry.find_last_of('/') + 1);
                if (IsCifFileName(name.c_str())) {
                    found = CopyText(CommandLineMemSection, name.c_str());
                    break;
                }
            }
            if (!found) CMDLINE_ERROR("-Fで指定されたディレクトリ(%s)にCIFファイルが存在しません", CmdLine_UnitDirectory);
            CmdLine_UnitFileName = const_cast<char*>(found);
            break;
        }
        case 'V':
            seen_version = true;
            break;
        case 'e':
            LogicalMsg_FileName = CopyText(CommandLineMemSection, CmdLine_optarg);
            break;
        case 'f':
            CmdLine_UnitFileName = CopyText(CommandLineMemSection, CmdLine_optarg);
            break;
        default:
            break;
        }
    }
    /* a retry child runs with the same arguments; the supervisor has printed */
    if (seen_version && !version_printed && !std::getenv("Orvel_IsChildProcess")) {
        version_printed = true;
        // The name of the configuration file depends on the language, so the code is read here
        // already, ahead of the regular call in ParseCommandLine.
        ReadLanguageCode();
        const char* config = CmdLine_CommandConfigFileName();
        std::printf("Copyright  :   KX optimizing back end borvelkx\n");
        std::printf("MakeTime   :   %s %s\n", __DATE__, __TIME__);
        std::printf("ConfigFile :   %s\n", config ? config : "(null)");
        std::fflush(stdout);
    }
}

// A line that starts with neither "#" nor "-" opens a set and names one option with its value; the
// "-" lines below it are the set's arguments. A header "opt_level=2" followed by "-Ofold=1" and
// "-Oischedule=1" stores " -Ofold=1 -Oischedule=1". Lines before the first header are ignored.
void ReadCommandConfigFile(void) {
    const char* name = CmdLine_CommandConfigFileName();
    FILE* file = name ? std::fopen(name, "r") : nullptr;
    if (!file) CMDLINE_ERROR("コンフィグファイル%sは、存在しません。", name ? name : "(null)");
    option_sets = static_cast<OptionSet*>(
        AllocSectionMemArrayZero(CommandLineMemSection, MAX_SETS + 1, static_cast<int32_t>(sizeof(OptionSet))));
    option_set_count = 0;
    std::string line;
    std::string options;
    int32_t current = -1;
    // A set's arguments are complete only when the next header or the end of the file is reached,
    // so this runs at both. Before the first header, current is -1 and there is nothing to store.
    auto close_set = [&]() {
        if (current >= 0) option_sets[current].option_string = CopyText(CommandLineMemSection, options.c_str());
        options.clear();
    };
    while (ReadLine(file, line)) {
        if (!line.empty() && line[0] == '#') continue;
        if (line.empty() || line[0] == '-') {
            if (current >= 0) {
                options += ' ';
                options += line;
            }
        } else {
            // Must come before current moves on, or the collected arguments would go to the new
            // set.
            close_set();
            ++current;
            if (current >= MAX_SETS) {
                std::fclose(file);
                CMDLINE_ERROR("オプションが多すぎる");
            }
            OptionItem* items;
            int32_t count;
            CmdLine_SplitItems(line.c_str(), &items, &count, CommandLineMemSection);
            if (count != 1) {
                std::fclose(file);
                CMDLINE_ERROR("フェーズオプション展開識別子が不正");
            }
            OptionSet& set = option_sets[current];
            set.header = items[0];
            set.option = FindUserOption(items[0].name);
            if (!set.option) {
                std::fclose(file);
                CMDLINE_ERROR("展開指定<%s>は、存在しません。", items[0].name);
            }
            if (set.option->kind == OPTION_FLOAT) {
                // The value is converted into a local variable, so reading the file does not
                // change the option itself. Its form matches what CellValue returns, which
                // SetValueMatches relies on.
                float f;
                CmdLine_SetOptionValue(OPTION_FLOAT, &f, nullptr, set.option->name, items[0].value);
                int32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                set.value = bits;
            } else if (set.option->kind == OPTION_STRING) {
                char* s = nullptr;
                CmdLine_SetOptionValue(OPTION_STRING, &s, nullptr, set.option->name, items[0].value);
                set.value = reinterpret_cast<intptr_t>(s);
            } else {
                int32_t v = 0;
                CmdLine_SetOptionValue(set.option->kind, &v, nullptr, set.option->name, items[0].value);
                set.value = v;
            }
            option_set_count = current + 1;
        }
    }
    close_set();
    std::fclose(file);
}

void CmdLine_ResetInnerOptions(void) {
    if (CmdLine_OptionState == 1) return;
    BufferReset(all_options_buffer);
    CmdLine_ResetAllOptions();
}

// Applies the arguments from left to right, so a later one overrules an earlier one.
// ExpandOptionSet calls it again for the contents of a set, in the middle of the outer parse;
// state that has to survive such a call must be saved there.
void ParseOptions(int argc, char** argv) {
    CmdLine_optind = 0;
    getopt_position = 1;
    CmdLine_opterr = 0;
    bool saw_f = false, saw_F = false;
    int c;
    while ((c = GetOpt(argc, argv, kOptionLetters)) != -1) {
        switch (c) {
        // The names themselves were taken by PreScanCommandLine. Here -f and -F are just noted, so
        // that giving both can be reported.
        case 'f':
            saw_f = true;
            break;
        case 'F':
            saw_F = true;
            break;
        case 'o':
            // A directory gets the unit's derived name appended: "-o out" with the unit
            // "src/x.cif" gives "out/x.o". Without a unit name there is nothing to derive, and the
            // text is taken as it is.
            if (IsDirectory(CmdLine_optarg) && CmdLine_UnitFileName) {
                std::string name = CmdLine_optarg;
                if (name.back() != '/') name += '/';
                name += DerivedName(".o");
                CmdLine_ObjectFileName = CopyText(CommandLineMemSection, name.c_str());
            } else {
                CmdLine_ObjectFileName = CopyText(CommandLineMemSection, CmdLine_optarg);
            }
            break;
        case 'm':
            CmdLine_MName = CopyText(CommandLineMemSection, CmdLine_optarg);
            break;
        case 'd':
            CmdLine_DName = CopyText(CommandLineMemSection, CmdLine_optarg);
            break;
        case 'e':
        case 'V':
        case '_':
            break;
        case 'S':
            CmdLine_AsmSource = 1;
            break;
        case 'g':
            CmdLine_DebugInfo = 1;
            break;
        case 'G':
            CmdLine_Profiling = 1;
            break;
        case 'T':
            CmdLine_KRCompatible = 1;
            break;
        case 'z':
            if (!std::strcmp(CmdLine_optarg, "small"))
                CmdLine_PicModel = 1;
            else if (!std::strcmp(CmdLine_optarg, "large"))
                CmdLine_PicModel = 2;
            else
                CMDLINE_ERROR("%s", "");
            break;
        case 'O':
            CmdLine_ParseTableOption(CmdLine_optarg, OPTION_TABLE_OPT, ExpandOptionSet);
            break;
        case 'C':
            CmdLine_ParseTableOption(CmdLine_optarg, OPTION_TABLE_COMPATIBLE, ExpandOptionSet);
            break;
        case 'A':
            CmdLine_ParseTableOption(CmdLine_optarg, OPTION_TABLE_ANALYZE, ExpandOptionSet);
            break;
        case 'P':
            // Kept for DumpOptions, which lists these arguments; those that come from an expanded
            // set are included.
            BufferAppend(phase_echo_buffer, CmdLine_optarg);
            CmdLine_ParsePhaseOption(CmdLine_optarg);
            break;
        case 'Z':
            CmdLine_ParseDumpOption(CmdLine_optarg);
            break;
        case 'E':
            CmdLine_ParseEnhancedOption(CmdLine_optarg);
            break;
        case 'l':
            CmdLine_LoopValue = static_cast<int32_t>(std::strtol(CmdLine_optarg, nullptr, 10));
            CmdLine_LoopValueGiven = 1;
            break;
        case 'c':
            Mem_CompSizeLimit = static_cast<int32_t>(std::strtol(CmdLine_optarg, nullptr, 10));
            break;
        case 's':
            CmdLine_LoopLatency = static_cast<int32_t>(std::strtol(CmdLine_optarg, nullptr, 10));
            break;
        default:
            CMDLINE_ERROR("オプションの指定に誤りがあります。");
        }
        if (saw_f && saw_F) CMDLINE_ERROR("-fと-Fは同時に指定できません");
    }
}

// Rebuilds the options from their defaults. The order of the appended pieces is their precedence:
// the given text, the retry set, the retry switch and last the user's -P arguments. A null text is
// skipped. The pieces are added to what all_options_buffer already holds;
// CmdLine_ResetInnerOptions is what empties it.
void CmdLine_SetRetryOptions(const char* text, int32_t dump) {
    if (CmdLine_OptionState == 1) return;
    CmdLine_ResetAllOptions();
    BufferReset(phase_echo_buffer);
    // ParseCommandLine creates the scratch section itself and goes on using it after this call. A
    // call from elsewhere creates its own and deletes it at the end, so the section is removed by
    // whoever made it.
    bool inside_parse = commandLineDummyMemSection != nullptr;
    if (!inside_parse) CreateMemSection(&commandLineDummyMemSection, "&commandLineDummyMemSection");
    if (!all_options_buffer.text) BufferReset(all_options_buffer);
    BufferAppend(all_options_buffer, text);
    int32_t function = Back_CurrentFunctionNumber();
    if (is_retry && (is_all_no_opt || Retry_IsFailedFunction(function))) BufferAppend(all_options_buffer, kRetrySet);
    if (!MarkerFilePresent()) BufferAppend(all_options_buffer, kRetrySwitch);
    BufferAppend(all_options_buffer, phase_option_string);
    int count;
    char** args;
    CmdLine_SplitArguments(all_options_buffer.text, &count, &args);
    CmdLine_MergeRepeatedOptions(count, args);
    ParseOptions(count, args);
    BackMain_LatchSignalOptions();
    // The dump argument was evaluated before this parse. During ParseCommandLine opt_back_option
    // is looked at again, since the parse may have switched it on.
    if (dump || (inside_parse && opt_back_option))
        DumpOptions(text && Back_CurrentFunctionName() ? Back_CurrentFunctionName() : nullptr);
    if (!inside_parse) {
        DeleteMemSection(commandLineDummyMemSection);
        commandLineDummyMemSection = nullptr;
    }
}

// When all functions share the same options, they are applied once and later rebuilds are turned
// off through state 1. A null text keeps the options that are in force now.
void CmdLine_ApplyFunctionOptions(int32_t has_functions, int32_t all_same, const char* text) {
    if (CmdLine_OptionState != 0 || !has_functions || !all_same) return;
    /* a retry that compiles some functions without optimization needs the
     * options of every function anew, even when their texts agree */
    if (is_retry && Retry_FailedFunctionCount() > 0) return;
    if (text) CmdLine_SetRetryOptions(text, 0);
    // Set after the call above, which would return without doing anything if the state were
    // already 1.
    CmdLine_OptionState = 1;
}

// Also ends state 1: CmdLine_SetRetryOptions tests for that value alone, so it rebuilds the
// options again from here on.
void CmdLine_FreezeOptions(void) { CmdLine_OptionState = 2; }

/* The difference file has no name of its own in this back end. */
void CmdLine_SetDifFileName(void) {}

void ParseCommandLine(int argc, char** argv) {
    CmdLine_UnitFileName = CmdLine_ObjectFileName = CmdLine_AsmFileName = nullptr;
    CmdLine_MName = nullptr;
    LogicalMsg_FileName = nullptr;
    CmdLine_AsmSource = CmdLine_DebugInfo = CmdLine_Profiling = CmdLine_KRCompatible = 0;
    CmdLine_PicModel = 0;
    Mem_CompSizeLimit = 0;
    CmdLine_LoopLatency = 9999;
    // Forgets the old text instead of clearing it, so BufferReset takes new memory and a pointer
    // from an earlier run keeps its contents.
    command_line_buffer = TextBuffer();
    CreateMemSection(&commandLineDummyMemSection, "&commandLineDummyMemSection");
    BufferReset(command_line_buffer);
    // These three steps depend on each other: the scan finds the unit, the unit's header gives the
    // language, and the language selects the configuration file. The sets must be loaded before
    // any -O, -C or -A is parsed, beginning with "-Cdefault_option" below.
    PreScanCommandLine(argc, argv);
    ReadLanguageCode();
    ReadCommandConfigFile();
    // Comes first and so has the lowest precedence; the configuration file, ORVEL_OPTS and the
    // arguments of this run follow, and each can overrule what stands before it.
    BufferAppend(command_line_buffer, "-Cdefault_option");
    ReadOrvelConfigFile();
    if (const char* opts = std::getenv("ORVEL_OPTS")) BufferAppend(command_line_buffer, opts);
    if (argc > 1) {
        char* joined;
        CmdLine_JoinArguments(1, argc - 1, argv, &joined);
        BufferAppend(command_line_buffer, joined);
    }
    // Has to happen before the parse, or the -P arguments would be applied both in their old place
    // and again at the end.
    CmdLine_ExtractPhaseOptions(command_line_buffer.text, &phase_option_string);
    if (KX_CurrentCominfLoaded()) MapCominfToOptions();
    CmdLine_ResetInnerOptions();
    CmdLine_SetRetryOptions(command_line_buffer.text, opt_back_option);
    // Checked after the parse, so that mistakes in the arguments are reported ahead of a missing
    // unit.
    if (!CmdLine_UnitFileName) CMDLINE_ERROR("「-f」オプションが指定されていない。");
    if (!EndsWith(CmdLine_UnitFileName, ".cif")) CMDLINE_ERROR("-fで指定されたファイル名の拡張子が「.cif」でない。");
    if (!CmdLine_ObjectFileName) CmdLine_ObjectFileName = DerivedName(".o");
    // Derived from the unit's name even when -o was given, so the assembler file does not follow
    // the object file's directory.
    CmdLine_AsmFileName = DerivedName(".s");
    DeleteMemSection(commandLineDummyMemSection);
    commandLineDummyMemSection = nullptr;
}

void DumpOptions(const char* function_name) {
    if (function_name) std::printf("***************  %s  ***************\n", function_name);
    std::printf("\n<Commandline option>\n    ");
    // Every piece in the buffer has a blank in front, so turning blanks into line breaks puts each
    // -P argument on its own line. The buffer is emptied at each rebuild, so the list shows the
    // latest one.
    for (const char* p = phase_echo_buffer.text ? phase_echo_buffer.text : ""; *p; ++p) {
        if (*p == ' ')
            std::printf("\n    ");
        else
            std::putchar(*p);
    }
    std::printf("\n<Inner option>\n");
    // Names may still be null here, because ParseCommandLine fills in the default object and
    // assembler names after the parse that can lead to this dump; printf must not be given a null
    // for %s.
    auto name_or_null = [](const char* s) { return s ? s : "(null)"; };
    Back_PrintSjis(stdout, "   CIF = %-10s\t\t: CIFファイルを指定する\n", name_or_null(CmdLine_UnitFileName));
    Back_PrintSjis(stdout, "   Object = %-10s\t\t: \".o\"ファイル名を指定する\n", name_or_null(CmdLine_ObjectFileName));
    Back_PrintSjis(stdout, "   -S = %-10s\t\t: アセンブラソース出力を行なう\n", TrueFalse(CmdLine_AsmSource));
    Back_PrintSjis(stdout, "   Asm = %-10s\t\t: アセンブラソース\n", name_or_null(CmdLine_AsmFileName));
    Back_PrintSjis(stdout, "   -g = %-10s\t\t: デバッグ情報出力を行なう\n", TrueFalse(CmdLine_DebugInfo));
    Back_PrintSjis(stdout, "   -G = %-10s\t\t: gprof情報出力を行なう\n", TrueFalse(CmdLine_Profiling));
    Back_PrintSjis(stdout, "   -T = %-10s\t\t: K&R互換用の処理を行なう\n", TrueFalse(CmdLine_KRCompatible));
    Back_PrintSjis(stdout, "   -z = %-10s\t: PICコード出力を行なう\n",
                   CmdLine_PicModel == 1 ? "SMALL_PIC_CODE" : "LARGE_PIC_CODE");
    std::printf("\n");
    // Both the groups and the options within a group end with an entry whose name is null.
    for (PhaseGroup* g = PhaseGroupTable; g->name; ++g) {
        std::printf("  [%s]\n", g->name);
        for (PhaseOption* o = g->options; o->name; ++o) {
            std::printf("    %-20s = ", o->name);
            CmdLine_PrintOptionValue(o, stdout);
            if (o->help && *o->help) Back_PrintSjis(stdout, "\t: %s", o->help);
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}
