/*
 * Record writers of the optimization-message file and the logical-message
 * writer.  Every record writer opens the file for appending, writes one line
 * and closes it, so the records written before a crash stay in the file.
 */
#include "BackMain/logical_message.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/test_unit.h"
#include "Option/kx_option.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns optimizer events into lines of text. The record writers share this file name and the
// helpers below: the record number passed in selects which arguments are read and how they are
// laid out, and the digit before the quoted fields is the count of those fields. While the name is
// null, or the file cannot be opened, they return without output. The logical-message writer takes
// another path: it checks each tag, compares the tags with the filters set by options, then writes
// to its own file or to standard output.
const char* LogicalMsg_FileName = nullptr;

namespace {

FILE* OpenMessageFile() { return LogicalMsg_FileName ? std::fopen(LogicalMsg_FileName, "a") : nullptr; }

bool InRange(int n, int lo, int hi) { return n >= lo && n <= hi; }

// The argument words mix numbers and pointers without a type mark, so only a position that the
// record number defines as text may come here. A null pointer prints as an empty field.
const char* Text(intptr_t word) {
    const char* t = reinterpret_cast<const char*>(word);
    return t ? t : "";
}

/* Items with a comma after every item but the last. */
std::string NumberList(const intptr_t* args, int from, int to) {
    std::string out;
    // The upper bound is inclusive: args 10, 20, 30 with from 0 and to 1 give "10,20". A bound
    // below from gives an empty string, which callers passing count - 2 get when count is 1.
    for (int i = from; i <= to; ++i) {
        if (i > from) out += ',';
        out += std::to_string(static_cast<int32_t>(args[i]));
    }
    return out;
}

std::string TextList(const intptr_t* args, int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) {
        if (i > from) out += ',';
        out += Text(args[i]);
    }
    return out;
}

}  // namespace

void LogicalMsg_WriteError(int level, const char* function, int number, int flag, const char* text) {
    FILE* file = OpenMessageFile();
    if (!file) return;
    // Number 0 stands for none and prints as a dash, as does a null function. Level 4 in function
    // f with number 0, flag 1 and text x gives: 4 f - 1 "x".
    if (number)
        std::fprintf(file, "%d %s %d %d", level, function ? function : "-", number, flag);
    else
        std::fprintf(file, "%d %s - %d", level, function ? function : "-", flag);
    if (text) std::fprintf(file, " \"%s\"", text);
    std::fputc('\n', file);
    std::fclose(file);
}

void LogicalMsg_WritePhase(int number, int32_t value, const char* text) {
    FILE* file = OpenMessageFile();
    if (!file) return;
    std::fprintf(file, "P%d -  -  ", number);
    // Number 2 alone carries text and needs it non-null; 1 and 3 to 12 carry just the value.
    // Number 5 with value 7 ends in 1 "7".
    if ((number == 1 || InRange(number, 3, 12)) && value != 0)
        std::fprintf(file, "1 \"%d\"\n", value);
    else if (number == 2 && value != 0 && text)
        std::fprintf(file, "2 \"%d\" \"%s\"\n", value, text);
    std::fclose(file);
}

void LogicalMsg_WriteHigh(int number, const LoopMessageInfo* loop, int count, const intptr_t* args) {
    // Number 17 has its own writer, because it takes its fields from the loop and depends on
    // function flags. Rejecting numbers before the open keeps a stray prefix out of the file.
    if (number == 17 || !InRange(number, 1, 35)) return;
    FILE* file = OpenMessageFile();
    if (!file) return;
    char prefix[64];
    if (number < 31)
        std::snprintf(prefix, sizeof prefix, "l%dH%d -  - ", loop ? loop->serial : 0, number);
    else
        std::snprintf(prefix, sizeof prefix, "H%d -  - ", number);
    int label = loop ? loop->do_label : 0;
    if (InRange(number, 1, 7) || InRange(number, 9, 11) || number == 16 || number == 19) {
        std::fprintf(file, "%s 2 \"%d\" \"%d\"\n", prefix, label, static_cast<int32_t>(args[0]));
    } else if (number == 8) {
        std::string labels;
        const LoopMessageInfo* l = loop;
        // Walks down the nest by first children, one label per level, for at most count - 1
        // levels. With count 3 and nested labels 10 and 20 the first field is "10,20" and the
        // second lists args[0] and args[1]. A nest that ends early shortens just the label list.
        for (int i = 0; i < count - 1 && l; ++i, l = l->first_child) {
            if (i) labels += ',';
            labels += std::to_string(l->do_label);
        }
        std::fprintf(file, "%s 2 \"%s\" \"%s\" \n", prefix, labels.c_str(), NumberList(args, 0, count - 2).c_str());
    } else if (InRange(number, 12, 14) || number == 18 || number == 20 || number == 22 || number == 23 ||
               InRange(number, 25, 27) || number == 30) {
        // The last word is the number and the words before it are texts, so count must be at least
        // 1. With count 3, args[0] and args[1] form the list and args[2] is printed as a number.
        std::fprintf(file, "%s 3 \"%d\" \"%s\" \"%d\" \n", prefix, label, TextList(args, 0, count - 2).c_str(),
                     static_cast<int32_t>(args[count - 1]));
    } else if (number == 15 || number == 24 || number == 28 || number == 29) {
        // The first text has a field of its own, the middle words form the list and the last is
        // the number. Count must be at least 2; at exactly 2 the list is empty.
        std::fprintf(file, "%s 4 \"%d\" \"%s\" \"%s\" \"%d\" \n", prefix, label, Text(args[0]),
                     TextList(args, 1, count - 2).c_str(), static_cast<int32_t>(args[count - 1]));
    } else if (number == 21) {
        std::fprintf(file, "%s 3 \"%d\" \"%s\" \"%d\"\n", prefix, label, Text(args[0]), static_cast<int32_t>(args[1]));
    } else if (number == 31) {
        std::fprintf(file, "%s 1 \"%d\" \n", prefix, static_cast<int32_t>(args[0]));
    } else {
        // Numbers 32 to 35 arrive here. They have no loop in the prefix and no label field.
        std::fprintf(file, "%s 2 \"%s\" \"%d\" \n", prefix, TextList(args, 0, count - 2).c_str(),
                     static_cast<int32_t>(args[count - 1]));
    }
    std::fclose(file);
}

void LogicalMsg_WriteH17(const LoopMessageInfo* loop, uint32_t function_first_flags) {
    // Flags 0x30 pass; 0x50 and 0x70 do not, since bits 5 and 6 then hold 2 and 3. The loop is
    // read without a null check, so callers must supply one whenever the flags pass.
    if (!(function_first_flags & 0x10u) || ((function_first_flags >> 5) & 3u) != 1) return;
    FILE* file = OpenMessageFile();
    if (!file) return;
    std::fprintf(file, "l%dH17 -  - 2 \"%d\" \"%d\"\n", loop->serial, loop->do_label, loop->statement_line);
    std::fclose(file);
}

void LogicalMsg_WriteLow(int number, int32_t line, const LoopMessageInfo* loop, const char* text) {
    // Tests the number as passed in, before the renumbering below: a 32 that would become 42 is
    // still dropped when it has no line.
    if (InRange(number, 21, 41) && line == 0) return;
    std::string index_list;
    if (number == 27) {
        if (!text) return;
        // Builds one index per comma-separated item of the text: "i,j,k" gives [1, 2, 3], and an
        // empty text gives [1].
        index_list = "[1";
        int k = 2;
        for (const char* p = text; *p; ++p)
            if (*p == ',') index_list += ", " + std::to_string(k++);
        index_list += "]";
    }
    const LoopMessageInfo* serial_loop = loop;
    int walk_count = 0;
    // Counts the loops from this one down to the innermost, both included. A lone innermost loop
    // stays 32, or becomes 42 when copied; two levels give 33, and three or more give 34, which
    // also prints the depth. The record prefix then takes the serial of the innermost loop, while
    // line, label and copied state still come from the outer one.
    if (number == 32 && loop) {
        const LoopMessageInfo* l = loop;
        walk_count = 1;
        while (l && !l->is_innermost) {
            l = l->first_child;
            ++walk_count;
        }
        if (l) serial_loop = l;
        if (walk_count == 2)
            number = 33;
        else if (walk_count >= 3)
            number = 34;
        else if (loop->is_copied)
            number = 42;
    } else if (number == 41 && loop && !loop->is_innermost) {
        number = 43;
    } else if (number == 1000 && loop && loop->is_copied) {
        number = 1001;
    }
    char a[32], b[32];
    if (!loop) {
        if (line)
            std::snprintf(a, sizeof a, "%d", line);
        else
            std::snprintf(a, sizeof a, "-");
        std::snprintf(b, sizeof b, "-");
    } else if (loop->is_copied) {
        std::snprintf(a, sizeof a, "(%d)", line);
        if (loop->do_label)
            std::snprintf(b, sizeof b, "(%d)", loop->do_label);
        else
            std::snprintf(b, sizeof b, "(-)");
    } else {
        std::snprintf(a, sizeof a, "%d", line);
        if (loop->do_label)
            std::snprintf(b, sizeof b, "%d", loop->do_label);
        else
            std::snprintf(b, sizeof b, "-");
    }
    FILE* file = OpenMessageFile();
    if (!file) return;
    std::fprintf(file, "l%dL%d -  -  ", serial_loop ? serial_loop->serial : 0, number);
    const char* t = text ? text : "";
    // The layout follows the number after renumbering, so a new number assigned above must also be
    // listed here.
    if (number == 1 || InRange(number, 3, 12) || InRange(number, 14, 16) || InRange(number, 21, 26) ||
        InRange(number, 29, 31) || InRange(number, 35, 41) || number == 43 || number == 52 || number == 1000 ||
        number == 1001)
        std::fprintf(file, "2 \"%s\" \"%s\"\n", a, b);
    else if (number == 2 || number == 13 || number == 28 || number == 32 || number == 33 || number == 42 ||
             number == 51)
        std::fprintf(file, "3 \"%s\" \"%s\" \"%s\"\n", a, t, b);
    else if (number == 27)
        std::fprintf(file, "4 \"%s\" \"%s\" \"%s\" \"%s\"\n", a, index_list.c_str(), t, b);
    else if (number == 34)
        std::fprintf(file, "4 \"%s\" \"%s\" \"%d\" \"%s\"\n", a, t, walk_count, b);
    std::fclose(file);
}

void LogicalMsg_WriteLowInt(int number, const LoopMessageInfo* loop) {
    FILE* file = OpenMessageFile();
    if (!file) return;
    std::fprintf(file, "l%dL%d -  - ", loop ? loop->serial : 0, number);
    if (loop && (number == 1 || InRange(number, 3, 6) || InRange(number, 8, 12)) && loop->statement_num != 0)
        std::fprintf(file, "2 \"%d\" \"%d\"\n", loop->statement_num, loop->do_label);
    std::fclose(file);
}

/* Logical messages. */

static bool AllDigits(const std::string& s, std::initializer_list<size_t> positions) {
    // A position past the end fails instead of being read. The cast matters because isdigit is
    // undefined for negative char values, which bytes of Japanese text can be.
    for (size_t p : positions)
        if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return false;
    return true;
}

// Like the other tag checks, returns null both for an absent tag and for a malformed one. A
// malformed tag is reported on standard error, and the message then continues as if the tag had
// not been given.
static const char* CheckCompiler(const char* c) {
    if (!c) return nullptr;
    if (!std::strcmp(c, "KXC") || !std::strcmp(c, "VNC") || !std::strcmp(c, "WZC")) return c;
    Back_PrintSjis(stderr, "コンパイラ名称はKXC or VNC or WZCのみ\n");
    return nullptr;
}

static const char* CheckVersion(const char* v) {
    if (!v) return nullptr;
    std::string s = v;
    if (s.size() != 4 && s.size() != 5) {
        Back_PrintSjis(stderr, "バージョン番号は 4 or 5文字\n");
        return nullptr;
    }
    auto digit_or_point = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'; };
    // Exactly one of the second and third characters must be the point: "1.23" and "12.34" pass,
    // "1234" and "1..2" fail. The length test above makes these indexes valid, and the fifth
    // character is read only when there is one.
    bool ok = AllDigits(s, {0, 3}) && digit_or_point(1) && digit_or_point(2) &&
              (s.size() == 4 || std::isdigit(static_cast<unsigned char>(s[4]))) &&
              ((s[1] == '.' && std::isdigit(static_cast<unsigned char>(s[2]))) ||
               (std::isdigit(static_cast<unsigned char>(s[1])) && s[2] == '.'));
    if (!ok) {
        Back_PrintSjis(stderr, "バージョン番号は x.xx or xx.xx の書式\n");
        return nullptr;
    }
    return v;
}

static const char* CheckItem(const char* v) {
    if (!v) return nullptr;
    std::string s = v;
    if (s.size() != 5 && s.size() != 6) {
        Back_PrintSjis(stderr, "項番は 5 or 6文字\n");
        return nullptr;
    }
    bool ok = AllDigits(s, {0, 1, 3, 4}) && (s[2] == '-' || s[2] == '.') &&
              (s.size() == 5 || std::isdigit(static_cast<unsigned char>(s[5])));
    if (!ok) {
        Back_PrintSjis(stderr, "項番は 'xx.xx ' or 'xx-xxx の書式\n");
        return nullptr;
    }
    return v;
}

static const char* CheckId(const char* v) {
    if (!v) return nullptr;
    std::string s = v;
    if (s.size() != 2) {
        Back_PrintSjis(stderr, "パターン識別子は 2文字\n");
        return nullptr;
    }
    if (!AllDigits(s, {0, 1})) {
        Back_PrintSjis(stderr, "パターン識別子は 'xx' の書式\n");
        return nullptr;
    }
    return v;
}

static std::string Lower(const char* text) {
    std::string s = text;
    // Phase names and the phase filter both pass through here, so they compare without regard to
    // case and on their first 31 characters.
    if (s.size() > 31) s.resize(31);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

static bool CheckPhase(const char* phase, std::string& lowered) {
    if (!phase) return false;
    lowered = Lower(phase);
    static const char* const passes[] = {"combine", "reduce", "common",          "peephole", "branch",
                                         "modulo",  "alloc",  "global_schedule", "reorder"};
    for (const char* p : passes)
        if (lowered == p) return true;
    // A name outside the list still counts as a phase if CmdLine_FindGroup finds a group under its
    // lowercase form.
    if (CmdLine_FindGroup(lowered.c_str())) return true;
    Back_PrintSjis(stderr, "存在しないフェーズ文字列\n");
    return false;
}

void LogicalMsg_FormatLine(const char* text, const char* compiler, const char* version, const char* item,
                           const char* id, const char* phase, int level) {
    if (level != 1) {
        Back_PrintSjis(stderr, "リリース版では最適化の適用有無のみメッセージ出力可\n");
        return;
    }
    compiler = CheckCompiler(compiler);
    version = CheckVersion(version);
    item = CheckItem(item);
    id = CheckId(id);
    std::string lowered;
    bool has_phase = CheckPhase(phase, lowered);
    // A filter rejects only a tag that is present and different. With item filter "12.34", a
    // message tagged "12-34" is dropped, but one without an item goes through.
    auto passes = [](const char* value, const char* filter) { return !value || !filter || !std::strcmp(value, filter); };
    if (!passes(compiler, opt_back_logical_message_specify_compiler_name) ||
        !passes(version, opt_back_logical_message_specify_compiler_version) ||
        !passes(item, opt_back_logical_message_specify_item_number) ||
        !passes(id, opt_back_logical_message_specify_id_number))
        return;
    if (has_phase && opt_back_logical_message_specify_phase &&
        lowered != Lower(opt_back_logical_message_specify_phase))
        return;
    const char* function = Back_CurrentFunctionName();
    // Stricter than the tag filters: with a function filter set, a message issued when there is no
    // current function is dropped.
    if (opt_back_logical_message_specify_func &&
        (!function || std::strcmp(function, opt_back_logical_message_specify_func) != 0))
        return;
    if (opt_back_logical_message_level < 1) return;
    FILE* out = opt_back_logical_message_file ? std::fopen(opt_back_logical_message_file, "a") : nullptr;
    bool own = out != nullptr;
    // Without a named file, or when it cannot be opened, the line goes to standard output. The own
    // flag keeps that stream from being closed at the end.
    if (!out) out = stdout;
    // An absent tag is replaced by blanks of the same width, so columns line up from message to
    // message. A phase name longer than ten characters, such as global_schedule, pushes the later
    // columns right.
    if (compiler)
        std::fprintf(out, "%-4s", compiler);
    else
        std::fprintf(out, "    ");
    if (version)
        std::fprintf(out, "V%-5s, ", version);
    else
        std::fprintf(out, "      , ");
    if (item)
        std::fprintf(out, "#%-6s, ", item);
    else
        std::fprintf(out, "       , ");
    if (id)
        std::fprintf(out, "ID: %-2s, ", id);
    else
        std::fprintf(out, "ID:   , ");
    if (has_phase)
        std::fprintf(out, "%-10s, ", lowered.c_str());
    else
        std::fprintf(out, "          , ");
    if (opt_back_logical_message_print_func_name) {
        if (function) {
            char* shown = KX_DemangleFunctionName(function);
            // Falls back to the raw name when demangling returns null; freeing a null pointer
            // afterwards does nothing.
            std::fprintf(out, "FuncName: %-8s, ", shown ? shown : function);
            std::free(shown);
        } else
            std::fprintf(out, "FuncName:         , ");
    }
    if (opt_back_logical_message_print_level) std::fprintf(out, "Level: %d , ", 1);
    std::fprintf(out, "%s\n", text ? text : "");
    if (own) std::fclose(out);
}
