/*
 * The framework's switches: the global record (IP_FRAME_ environment
 * variables and the ip_frame options) and the records of the switch
 * definition file named by IP_FRAME_ENV, which set the analysis-information
 * switches per function and per kind.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"

namespace {

// Holds the settings from the environment and the options. It is also the last element of
// switch_list, where it catches lookups that no other record answers.
FW_SWITCH* global_switch;
FW_SWITCH* switch_list;
// Interned strings. Equal texts share one copy, found by a linear search.
std::vector<const char*> pooled;
FILE* dump_stream;

// Maps a keyword of the definition file to one bit of FW_SWITCH::bytes; byte is the index into
// that array.
struct Keyword {
    const char* word;
    int byte;
    uint8_t bit;
};
// The order matters because words may be shortened and the first fit wins: "O" means OPEN and "OV"
// OVERWRITE, "C" means CLOSE and "CO" COMPRESS. Adding an entry in front of others can change what
// existing short forms select.
const Keyword kKeywords[] = {{"OPEN", 2, 0x40},     {"CLOSE", 2, 0x20},     {"NONE", 2, 0x80},
                             {"READ", 2, 0x10},     {"WRITE", 2, 0x08},     {"MURMUR", 3, 0x80},
                             {"!MURMUR", 3, 0x40},  {"COMPRESS", 3, 0x20},  {"!COMPRESS", 3, 0x10},
                             {"SERIAL", 3, 0x08},   {"!SERIAL", 3, 0x04},   {"FLUSH", 3, 0x02},
                             {"!FLUSH", 3, 0x01},   {"NOTOVERWRITE", 4, 0x80}, {"OVERWRITE", 4, 0x40}};

// The record starts with no bits, no names and no successor. A null function or kind places no
// restriction on a match.
FW_SWITCH* new_switch()
{
    auto* s = static_cast<FW_SWITCH*>(FW_LM_Alloc((int32_t)sizeof(FW_SWITCH)));
    std::memset(s, 0, sizeof *s);
    return s;
}

// The terminating zero counts as a separator, so the word loops stop at the end of the line.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '.' || c == '|' || c == '\n' || c == 0; }

void apply_keyword(const std::string& word, std::vector<FW_SWITCH*>& made)
{
    // An empty word compares equal to the first keyword over zero characters and would switch on
    // OPEN. Trailing blanks on a line do produce such words.
    if (word.empty())
        return;
    // The word must be a beginning of the keyword: "MUR" fits MURMUR, "OPENS" fits nothing and is
    // ignored. A word and its "!" form set separate bits, and neither clears the other.
    for (const Keyword& k : kKeywords)
        if (std::strncmp(k.word, word.c_str(), word.size()) == 0) {
            for (FW_SWITCH* s : made)
                s->bytes[k.byte] |= k.bit;
            return;
        }
}

// Reads comma-separated targets, each a function, a kind after '.' or '|', or both, and after ';'
// the keywords, which go to all targets of the line. "foo*.K, bar; OPEN" makes two records:
// function prefix "foo" with kind "K", and function "bar" with no kind; both get the OPEN bit.
void parse_entry(const char* line, char section, std::vector<FW_SWITCH*>& records)
{
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    std::vector<FW_SWITCH*> made;
    std::string function, kind;
    bool in_kind = false, any = false;
    auto finish_target = [&] {
        // Nothing is made for an empty place between commas. A lone "." does count as a target and
        // gives a record without function or kind, which fits everything in its section.
        if (!any)
            return;
        FW_SWITCH* s = new_switch();
        s->bytes[1] = (uint8_t)section;
        if (!function.empty()) {
            // The star is cut off and remembered as bit 0x80 of byte 0, which turns the comparison
            // in matches() into a prefix test. A star alone leaves an empty prefix that fits every
            // name.
            if (function.back() == '*') {
                function.pop_back();
                s->bytes[0] |= 0x80;
            }
            s->function = FW_Intern_Name((int32_t)function.size(), function.c_str());
        }
        if (!kind.empty())
            s->kind = FW_Intern_Name((int32_t)kind.size(), kind.c_str());
        made.push_back(s);
        function.clear();
        kind.clear();
        in_kind = any = false;
    };
    while (*p && *p != '\n' && *p != ';') {
        if (*p == ',') {
            finish_target();
            ++p;
            continue;
        }
        if (*p == '.' || *p == '|') {
            in_kind = true;
            any = true;
            ++p;
            continue;
        }
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        // The tests above have ruled out all separators, so at least one character is consumed and
        // the loop moves on. A second word in the same field replaces the first.
        std::string word;
        while (!is_separator(*p))
            word += *p++;
        (in_kind ? kind : function) = word;
        any = true;
    }
    finish_target();
    // A line without ';' still yields its records, with no keyword bits. They take part in lookups
    // and can stand in front of the global record.
    if (*p == ';') {
        ++p;
        if (section == 'F') {
            /* recorded with its targets; nothing consults it */
            std::string word;
            while (*p == ' ' || *p == '\t')
                ++p;
            while (!is_separator(*p))
                word += *p++;
            FW_Intern_Name((int32_t)word.size(), word.c_str());
        } else {
            while (*p && *p != '\n') {
                std::string word;
                while (*p && (*p == ' ' || *p == '\t' || *p == ',' || *p == ';'))
                    ++p;
                while (*p && *p != '\n' && *p != ' ' && *p != '\t' && *p != ',' && *p != ';')
                    word += *p++;
                apply_keyword(word, made);
            }
        }
    }
    for (FW_SWITCH* s : made)
        records.push_back(s);
}

// An unset or empty variable is silently accepted. If the file cannot be used, a message is
// printed and records stays empty, so the global settings remain in force.
void read_definition_file(std::vector<FW_SWITCH*>& records)
{
    const char* name = std::getenv("IP_FRAME_ENV");
    if (!name || !*name)
        return;
    struct stat st;
    if (stat(name, &st) != 0) {
        std::printf("**ERROR**: env_def_file(%s) stat error(%d:%s) !! \n", name, errno, std::strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        std::printf("**ERROR**: env_def_file(%s) is not normal file !! \n", name);
        return;
    }
    FILE* f = std::fopen(name, "r");
    if (!f) {
        std::printf("**ERROR**: env_def_file(%s) open error occured(%d:%s) !! \n", name, errno, std::strerror(errno));
        return;
    }
    // Entries before the first section line belong to 'O', the section FW_Switch_Option looks in.
    char section = 'O';
    char line[257];
    int number = 0;
    while (std::fgets(line, sizeof line, f)) {
        ++number;
        const size_t n = std::strlen(line);
        // The buffer takes 256 characters, so a full buffer without a newline means the line did
        // not fit. The remainder is consumed below; otherwise the next fgets would return it as a
        // line of its own.
        if (n >= 256 && line[n - 1] != '\n') {
            std::printf("**ERROR:env_def_file(%s)** too long line. error line is %d !!\n", name, number);
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        if (line[0] == '#' || line[0] == '\n' || line[0] == 0)
            continue;
        // Only the first character is tested, and the section lasts until the next such line. An
        // entry whose function begins with one of these letters needs a leading blank, which
        // parse_entry skips.
        if (line[0] == 'B' || line[0] == 'O' || line[0] == 'F') {
            section = line[0];
            continue;
        }
        parse_entry(line, section, records);
    }
    if (!std::feof(f))
        std::printf("**ERROR:env_def_file(%s)** feof error occured(%d:%s) !!\n", name, errno, std::strerror(errno));
    if (std::fclose(f) != 0)
        std::printf("**ERROR:env_def_file(%s)** close error occured(%d:%s) !!\n", name, errno, std::strerror(errno));
}

// With the prefix bit, "foo" fits "foo" and "foobar" but not "fo"; without it the lengths must
// agree too. A record that names a kind does not fit a lookup with a null kind_name.
bool matches(const FW_SWITCH* s, int32_t name_len, const char* name, const char* kind_name)
{
    if (s->function) {
        const size_t n = std::strlen(s->function);
        if (s->bytes[0] & 0x80) {
            if ((size_t)name_len < n || std::strncmp(name, s->function, n) != 0)
                return false;
        } else if ((size_t)name_len != n || std::strncmp(name, s->function, n) != 0) {
            return false;
        }
    }
    return !s->kind || (kind_name && std::strcmp(s->kind, kind_name) == 0);
}

} // namespace

// Returns 0 and leaves values alone when the variable is unset; otherwise returns 1, even for an
// empty text. Fields end at ':' or ',' and places not given are 0.
int FW_GetEnvInts(const char* name, int32_t* values, int32_t count)
{
    const char* v = std::getenv(name);
    if (!v)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        values[i] = 0;
    const char* p = v;
    for (int32_t i = 0; i < count && *p; ++i) {
        const char* end = p;
        while (*end && *end != ':' && *end != ',')
            ++end;
        // An empty field before ':' means the largest int, before ',' it means 0. With count 4,
        // "3::7" gives 3, 2147483647, 7, 0 and "3,,7" gives 3, 0, 7, 0.
        if (end == p)
            values[i] = *end == ':' ? 2147483647 : 0;
        else
            values[i] = (int32_t)std::strtol(std::string(p, (size_t)(end - p)).c_str(), nullptr, 10);
        p = *end ? end + 1 : end;
    }
    return 1;
}

// Returns the shared copy of the text, so equal names give the same pointer until FW_TermSwitches
// empties the pool. A len of 0 asks for the whole string; otherwise text must have at least len
// characters.
const char* FW_Intern_Name(int32_t len, const char* text)
{
    if (!text)
        return nullptr;
    if (len == 0)
        len = (int32_t)std::strlen(text);
    // The longest accepted name is 32761 characters, as 32761 + 6 is 0x7FFF.
    if (len + 6 > 0x7FFF)
        LogicalError("IP_FRAME/fw_EnvironmentVar", __LINE__, 1,
                     "スタック領域に登録するストリングが長すぎる (32761 舗可を越えている)", nullptr);
    for (const char* p : pooled)
        if ((int32_t)std::strlen(p) == len && std::strncmp(p, text, (size_t)len) == 0)
            return p;
    char* c = static_cast<char*>(FW_LM_Alloc(len + 1));
    std::memcpy(c, text, (size_t)len);
    c[len] = 0;
    pooled.push_back(c);
    return c;
}

void FW_InitSwitches(void)
{
    global_switch = new_switch();
    struct EnvBit {
        const char* name;
        int byte;
        uint8_t bit;
    };
    const EnvBit env[] = {{"IP_FRAME_MURMUR", 3, 0x80}, {"IP_FRAME_COMPRESS", 3, 0x20},
                          {"IP_FRAME_SERIAL", 3, 0x08}, {"IP_FRAME_FLUSH", 3, 0x02},
                          {"IP_FRAME_NOTOVERWRITE", 4, 0x80}, {"IP_FRAME_XDB", 0, 0x40}};
    for (const EnvBit& e : env) {
        int32_t value;
        // Being set is enough: the value is not looked at, so a variable set to 0 also switches
        // its bit on. The options below only add bits and cannot take one away.
        if (FW_GetEnvInts(e.name, &value, 1))
            global_switch->bytes[e.byte] |= e.bit;
    }
    if (opt_ip_frame_analyze_io_verbose)
        global_switch->bytes[3] |= 0x80;
    if (opt_ip_frame_analyze_info_compress)
        global_switch->bytes[3] |= 0x20;
    if (opt_ip_frame_analyze_info_serialize_on_close)
        global_switch->bytes[3] |= 0x08;
    if (opt_ip_frame_analyze_info_flush_on_close)
        global_switch->bytes[3] |= 0x02;
    if (opt_ip_frame_analyze_info_not_overwrite)
        global_switch->bytes[4] |= 0x80;
    if (opt_ip_frame_debug_on_xdb)
        global_switch->bytes[0] |= 0x40;
    std::vector<FW_SWITCH*> records;
    read_definition_file(records);
    /* most specific first, the latest line first within each group */
    std::vector<FW_SWITCH*> ordered;
    for (int group = 0; group < 4; ++group)
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            const FW_SWITCH* s = *it;
            // Group 0 names function and kind, 1 the function, 2 the kind, 3 neither. The lines
            // "foo", ".K" and "foo.K" are thus searched as foo.K, foo, .K.
            const int g = s->function && s->kind ? 0 : s->function ? 1 : s->kind ? 2 : 3;
            if (g == group)
                ordered.push_back(*it);
        }
    // The global record must come last because FW_Find_Switch stops at it unconditionally. It also
    // keeps ordered from being empty, which front() below relies on.
    ordered.push_back(global_switch);
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
        ordered[i]->next = ordered[i + 1];
    switch_list = ordered.front();
}

// The records and strings are forgotten here, not released. Clearing the pool keeps a later start
// from handing out pointers of this run.
void FW_TermSwitches(void)
{
    global_switch = switch_list = nullptr;
    pooled.clear();
}

FW_SWITCH* FW_GlobalSwitch(void) { return global_switch; }

// Returns the first fitting record of the section, or the global record, which fits any section.
// Bits are not merged: a specific record hides the global settings completely. Null comes back
// only while the list is empty, before FW_InitSwitches or after FW_TermSwitches.
FW_SWITCH* FW_Find_Switch(int32_t name_len, const char* name, const char* kind_name, char section)
{
    for (FW_SWITCH* s = switch_list; s; s = s->next) {
        if (s == global_switch)
            return s;
        if (s->bytes[1] == (uint8_t)section && matches(s, name_len, name, kind_name))
            return s;
    }
    return nullptr;
}

namespace {

constexpr int kCilCodes = 110;
const char* cil_node_names[kCilCodes];

} // namespace

void FW_CIL_Init_Node_Names(void)
{
    /* the unit files' tree codes in order; 105 to 109 are unnamed */
    static const char* const names[] = {
        "FNCDF",  "BLOCK",  "STMTH", "OPLST",  "LABDF",  "ENTRY",  "ENTRYP",  "LOOP",  "LOOPH",  "LOOPE",
        "ITRAT",  "EXTBL",  "EXITL", "BREAK",  "COUNT",  "CONTI",  "IF",      "GOTO",  "GOTOV",  "RETURN",
        "SWITCH", "CASEL",  "CLAB",  "FUNC",   "SFUNC",  "ARGL",   "ARG",     "COMP",  "SCOMP",  "BCOMP",
        "TCHK",   "SZCHK",  "SCAND", "SCOR",   "NOT",    "ASGN",   "SASGN",   "BASGN", "CONV",   "BCONV",
        "ATTR",   "AMPER",  "EXPLST", "BAND",  "BOR",    "BXOR",   "BNOT",    "AADD",  "ASUB",   "AMUL",
        "ADIV",   "AMOD",   "ABOR",  "ABAND",  "ABXOR",  "ASFTL",  "ASFTR",   "ADD",   "SUB",    "MUL",
        "DIV",    "MINUS",  "MOD",   "POW",    "SFTL",   "SFTR",   "COND",    "LABRF", "ROUND",  "ID",
        "CNST",   "TEMP",   "SLOT",  "SUBSTR", "AINDX",  "BINDX",  "PPNT",    "INITL", "INIT",   "SINIT",
        "AINIT",  "IREPEAT", "null", "end",    "ABS",    "IO",     "INFO",    "PRAGMA", "RANGE", "LABL",
        "PARML",  "HINDX",  "SUBSL", "WHERE",  "ACNST",  "STRUCT", "DOT",     "DOH",   "DOP",    "ITEML",
        "IMDO",   "TRIPLET", "DO_INFO", "PARM", "IBLOCK"};
    // Ties the list to the bound 105 in the loop below, so adding or dropping a name without
    // adjusting it fails to compile.
    static_assert(sizeof names / sizeof names[0] == 105);
    for (int i = 0; i < kCilCodes; ++i) cil_node_names[i] = i < 105 ? names[i] : nullptr;
}

// The result is null for codes out of range, for the unnamed ones, and for all codes until
// FW_CIL_Init_Node_Names has run.
const char* FW_CIL_Node_Name(int code) { return code >= 0 && code < kCilCodes ? cil_node_names[code] : nullptr; }

void FW_Dump_Init(void)
{
    dump_stream = stdout;
    FW_CIL_Init_Node_Names();
}

void FW_Dump_Term(void)
{
    // stdout is never closed here, and afterwards the stream is stdout again, so a repeated call
    // does nothing more.
    if (dump_stream && dump_stream != stdout)
        std::fclose(dump_stream);
    dump_stream = stdout;
}

// Picks the source by descriptor: none uses the global record, one in state IPA_CREATE is looked
// up by function and kind, and one in another state answers from its own copy.
bool FW_Switch_Option(const IPAnalyzeInfo* desc, int byte, uint8_t on_bit, uint8_t off_bit)
{
    (void)off_bit;
    if (desc && desc->state != IPA_CREATE) {
        /* the descriptor's own copy of the switches it was made with */
        const uint8_t copy = desc->file.switches;
        if (byte == 3) {
            // The copy packs switches of several bytes into one, so the bits sit elsewhere: a
            // query for byte 3, bit 0x20 tests 0x40 of the copy, and 0x02 tests 0x10.
            const uint8_t mapped = on_bit == 0x02 ? 0x10 : on_bit == 0x08 ? 0x20 : on_bit == 0x20 ? 0x40 : on_bit == 0x80 ? 0x80 : on_bit;
            return (copy & mapped) != 0;
        }
        // Bit 0x80 of byte 4 is kept as 0x08, since 0x80 of the copy already serves byte 3.
        if (byte == 4 && on_bit == 0x80)
            return (copy & 0x08) != 0;
        return (copy & on_bit) != 0;
    }
    const FW_SWITCH* s = desc ? FW_Find_Switch(desc->node->name_len, desc->node->name, desc->file.kind_name, 'O')
                              : FW_GlobalSwitch();
    return s && byte >= 0 && byte < 5 && (s->bytes[byte] & on_bit) != 0;
}

// Events need a record of section 'B' that fits the descriptor; falling back to the global record
// counts as no. NONE, bit 0x80 of byte 2, overrides the rest, so a line with "OPEN NONE" reports
// nothing.
bool FW_Switch_Event(const IPAnalyzeInfo* desc, int byte, uint8_t bit)
{
    if (!desc)
        return false;
    const FW_SWITCH* s = FW_Find_Switch(desc->node->name_len, desc->node->name, desc->file.kind_name, 'B');
    if (!s || s == FW_GlobalSwitch() || (s->bytes[2] & 0x80))
        return false;
    return byte >= 0 && byte < 5 && (s->bytes[byte] & bit) != 0;
}
