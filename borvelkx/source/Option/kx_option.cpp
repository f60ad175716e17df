/*
 * Generic code over the option tables: resetting cells to their defaults,
 * splitting an option argument into items, parsing a value by its kind, and
 * finding the options that -P, -Z, -E, -O, -C and -A name.  Every lookup is a
 * linear exact comparison: no abbreviation, no case folding.  Every error ends
 * the run through the internal-error routine.
 */
#include "Option/kx_option.h"

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

// Fills the option cells from command-line text and resets or prints them. An argument is split
// into name and value items, a name is looked up in a phase group or user table, and
// CmdLine_SetOptionValue converts the value by the record's kind and writes it through the cell
// pointer. Items live in the section the caller passes, while text and list values go to
// CommandLineMemSection, which must exist before such a value is set. Tables end at a record with
// a null name, and the loops here rely on it.
MemSection* CommandLineMemSection = nullptr;
MemSection* commandLineDummyMemSection = nullptr;

// Code after a call of this macro goes on to use the pointer or value just rejected, so it depends
// on the error routine not returning.
#define OPTION_ERROR(...) LogicalErrorf(__FILE__, __LINE__, 1, __VA_ARGS__)

// Needed because owner may be null, as it is for -O, -C, -A and directive items, and a null
// argument for %s is undefined.
static const char* OrNull(const char* text) { return text ? text : "(null)"; }

// The length excludes the terminator, so a piece from the middle of a longer text can be copied.
// The section owns the copy.
static char* CopyText(MemSection* section, const char* text, size_t length) {
    char* copy = static_cast<char*>(AllocSectionMem(section, static_cast<int32_t>(length + 1)));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void CmdLine_ResetOptionArray(PhaseOption* options) {
    for (PhaseOption* o = options; o->name; ++o) {
        switch (o->kind) {
        case OPTION_BOOL:
        // Defaults are stored as float for every kind, so an integer default above 16777216 may be
        // rounded before it gets here.
        case OPTION_INT:
            *static_cast<int32_t*>(o->cell) = static_cast<int32_t>(o->default_value);
            break;
        case OPTION_FLOAT:
            *static_cast<float*>(o->cell) = o->default_value;
            break;
        // Text and list cells become null whatever default_value says. The old text is not freed
        // here; it belongs to its section.
        case OPTION_STRING:
            *static_cast<char**>(o->cell) = nullptr;
            break;
        case OPTION_LIST:
            *static_cast<char***>(o->cell) = nullptr;
            break;
        default:
            // An unknown kind is taken as a sign that the array lacks its null-name end record and
            // the loop has run past it.
            OPTION_ERROR("オプション定義の最後がNULLでない");
        }
    }
}

void CmdLine_ResetAllOptions(void) {
    for (OptionTable* t = UserOptionTables; t->name; ++t) CmdLine_ResetOptionArray(t->options);
    for (PhaseGroup* g = PhaseGroupTable; g->name; ++g) CmdLine_ResetOptionArray(g->options);
}

void CmdLine_ResetStartupOptions(void) {
    PhaseGroup* back = CmdLine_FindGroup("back");
    for (const char* name : {"min_page_size", "mem_check"}) {
        PhaseOption* o = back ? CmdLine_FindOption(back->options, name) : nullptr;
        if (!o) OPTION_ERROR("オプション<%s>は、存在しません。", name);
        *static_cast<int32_t*>(o->cell) = static_cast<int32_t>(o->default_value);
    }
}

void CmdLine_ResetSwitches(void) {
    for (PhaseGroup* g = PhaseGroupTable; g->name; ++g) g->dump = 0;
    for (EnhancedSwitch* e = EnhancedSwitchTable; e->name; ++e) e->flag = 0;
}

// Splits "a,b=1,c:x,y:" into a with a null value, b with "1" and c with "x,y:". A colon as first
// separator opens a value in which commas are plain text until the next colon, and that closing
// colon stays in the value because ParseList needs it. Null or empty text gives count 0 and a null
// array.
void CmdLine_SplitItems(const char* text, OptionItem** items, int32_t* count, MemSection* section) {
    *count = 0;
    *items = nullptr;
    if (!text) return;
    size_t length = std::strlen(text);
    if (length == 0) return;
    /* one item per comma at most; the array grows beyond 1024 items as needed */
    size_t capacity = length < 1024 ? length : 1024;
    size_t needed = 1;
    // There can be no more items than commas plus one, so this bound keeps the writes in end_item
    // inside the array.
    for (const char* p = text; *p; ++p) needed += *p == ',';
    if (needed > capacity) capacity = needed;
    OptionItem* array = static_cast<OptionItem*>(
        AllocSectionMemArray(section, static_cast<int32_t>(capacity), static_cast<int32_t>(sizeof(OptionItem))));
    bool open = false;
    size_t start = 0;
    long separator = -1;
    bool colon_mode = false;
    auto end_item = [&](size_t end) {
        // A separator as the last character means an empty value, as in "split=", which is an
        // error; a bare "split" is allowed and gets a null value.
        if (separator >= 0 && static_cast<size_t>(separator) == end - 1)
            OPTION_ERROR("オプション%sの指定が不正", CopyText(section, text + start, end - start));
        OptionItem& item = array[(*count)++];
        if (separator < 0) {
            item.name = CopyText(section, text + start, end - start);
            item.value = nullptr;
        } else {
            item.name = CopyText(section, text + start, static_cast<size_t>(separator) - start);
            item.value = CopyText(section, text + separator + 1, end - static_cast<size_t>(separator) - 1);
        }
        open = false;
    };
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == ',' && !colon_mode) {
            // With no item open the comma is skipped, so "a,,b" and "a,b," both give two items.
            if (open) end_item(i);
            continue;
        }
        if (!open) {
            open = true;
            start = i;
            separator = -1;
            colon_mode = false;
        }
        if (c == '=') {
            if (i == start) OPTION_ERROR("オプションの指定が不正");
            // Only the first separator splits: "a=b=c" gives the name a and the value "b=c".
            if (separator < 0) separator = static_cast<long>(i);
        } else if (c == ':') {
            if (i == start) OPTION_ERROR("オプションの指定が不正");
            if (separator < 0) {
                separator = static_cast<long>(i);
                colon_mode = true;
            } else {
                // A colon after the first separator ends colon mode, so the next comma separates
                // items again.
                colon_mode = false;
            }
        }
    }
    if (open) end_item(length);
    *items = array;
}

// Each element must be ended by a comma or, for the last one, a colon. "x,y:" counts two
// separators, allocates three zeroed entries and returns x, y and the closing null. A null value
// gives a list with only the null entry.
static char** ParseList(const char* owner, const char* value) {
    /* count the elements first */
    int32_t elements = 0;
    if (value)
        for (const char* p = value; *p; ++p)
            if (*p == ',' || *p == ':') {
                ++elements;
                if (*p == ':') break;
            }
    char** list = static_cast<char**>(AllocSectionMemArrayZero(CommandLineMemSection, elements + 1,
                                                               static_cast<int32_t>(sizeof(char*))));
    if (!value) return list;
    int32_t n = 0;
    size_t begin = 0;
    for (size_t i = 0; value[i]; ++i) {
        char c = value[i];
        if (c != ',' && c != ':') continue;
        // Two separators in a row, or one at the start, would make an empty element.
        if (i == begin) OPTION_ERROR("<%s>オプションの%d番目の右辺値が不正です", OrNull(owner), static_cast<int>(i));
        list[n++] = CopyText(CommandLineMemSection, value + begin, i - begin);
        begin = i + 1;
        if (c == ':') break;
    }
    /* text that no separator ends (a missing closing ':', or text after it)
       would be lost: it is an invalid element at the position where it starts */
    if (value[begin])
        OPTION_ERROR("<%s>オプションの%d番目の右辺値が不正です", OrNull(owner), static_cast<int>(begin));
    return list;
}

// The cell must have the type that belongs to kind, since the write goes through an unchecked
// cast. A null value means that the item had no separator; only bool and list options accept that.
void CmdLine_SetOptionValue(int32_t kind, void* cell, const char* owner, const char* name, const char* value) {
    switch (kind) {
    case OPTION_BOOL:
        // A bare option name switches a bool on. The spellings are case-sensitive, so "true" ends
        // in the error below.
        if (!value || !std::strcmp(value, "TRUE") || !std::strcmp(value, "ON") || !std::strcmp(value, "1")) {
            *static_cast<int32_t*>(cell) = 1;
        } else if (!std::strcmp(value, "FALSE") || !std::strcmp(value, "OFF") || !std::strcmp(value, "0")) {
            *static_cast<int32_t*>(cell) = 0;
        } else {
            *static_cast<int32_t*>(cell) = 0;
            OPTION_ERROR("<%s>オプションの<%s>はBoolean型です", OrNull(owner), OrNull(name));
        }
        break;
    case OPTION_INT:
        if (!value) OPTION_ERROR("<%s>オプションの%s指定に右辺値がありません", OrNull(owner), OrNull(name));
        *static_cast<int32_t*>(cell) = static_cast<int32_t>(std::strtol(value, nullptr, 10));
        break;
    case OPTION_FLOAT:
        if (!value) OPTION_ERROR("<%s>オプションの%s指定に右辺値がありません", OrNull(owner), OrNull(name));
        *static_cast<float*>(cell) = std::strtof(value, nullptr);
        break;
    case OPTION_STRING: {
        if (!value) OPTION_ERROR("<%s>オプションの%s指定に右辺値がありません", OrNull(owner), OrNull(name));
        char* copy = CopyText(CommandLineMemSection, value, std::strlen(value));
        // An at sign in the argument stands for a blank: "a@b" is stored as "a b".
        for (char* p = copy; *p; ++p)
            if (*p == '@') *p = ' ';
        *static_cast<char**>(cell) = copy;
        break;
    }
    case OPTION_LIST:
        *static_cast<char***>(cell) = ParseList(owner, value);
        break;
    default:
        OPTION_ERROR("オプション種別が不正");
    }
}

// Expects the group name in items[0], which serves as the owner in messages, so callers pass first
// as 1. Items are applied in order, so the last of several with the same name wins.
void CmdLine_SetPhaseOptions(PhaseOption* options, OptionItem* items, int32_t count, int32_t first) {
    /* options carry no group name here; the caller that knows it reports */
    for (int32_t i = first; i < count; ++i) {
        bool found = false;
        for (PhaseOption* o = options; o->name; ++o)
            if (!std::strcmp(o->name, items[i].name)) {
                // The search goes on after a match, so records that share a name are all set.
                CmdLine_SetOptionValue(o->kind, o->cell, items[0].name, o->name, items[i].value);
                found = true;
            }
        if (!found)
            OPTION_ERROR("<%s>オプションの%d番目の指定'%s'は定義されていません", items[0].name, static_cast<int>(i),
                         items[i].name);
    }
}

PhaseGroup* CmdLine_FindGroup(const char* name) {
    for (PhaseGroup* g = PhaseGroupTable; g->name; ++g)
        if (!std::strcmp(g->name, name)) return g;
    return nullptr;
}

PhaseOption* CmdLine_FindOption(PhaseOption* options, const char* name) {
    for (PhaseOption* o = options; o->name; ++o)
        if (!std::strcmp(o->name, name)) return o;
    return nullptr;
}

int32_t CmdLine_OptionCount(const PhaseOption* options) {
    int32_t n = 0;
    while (options[n].name) ++n;
    return n;
}

// For "back,mem_check=1" item 0 selects the group back and item 1 sets its option. A group name
// alone is accepted and changes nothing.
void CmdLine_ParsePhaseOption(const char* text) {
    OptionItem* items;
    int32_t count;
    CmdLine_SplitItems(text, &items, &count, commandLineDummyMemSection);
    if (count == 0) OPTION_ERROR("フェーズ指定<%s>は、存在しません。", text);
    PhaseGroup* group = CmdLine_FindGroup(items[0].name);
    if (!group) OPTION_ERROR("フェーズ指定<%s>は、存在しません。", items[0].name);
    if (count >= 2) CmdLine_SetPhaseOptions(group->options, items, count, 1);
}

// The whole text is compared as one name without splitting, so one call names one group.
void CmdLine_ParseDumpOption(const char* text) {
    bool found = false;
    for (PhaseGroup* g = PhaseGroupTable; g->name; ++g)
        if (!std::strcmp(g->name, text)) {
            g->dump = 1;
            found = true;
        }
    if (!found) OPTION_ERROR("フェーズ指定<%s>は、存在しません。", text);
}

void CmdLine_ParseEnhancedOption(const char* text) {
    bool found = false;
    for (EnhancedSwitch* e = EnhancedSwitchTable; e->name; ++e)
        if (!std::strcmp(e->name, text)) {
            e->flag = 1;
            found = true;
        }
    if (!found) OPTION_ERROR("Enhanced Option<%s>は、存在しません。", text);
}

// Unlike a directive item, an unknown name here is an error. The table index is not checked and
// must be one of the OPTION_TABLE values.
void CmdLine_ParseTableOption(const char* text, int32_t table, OptionSetExpander expand) {
    OptionItem* items;
    int32_t count;
    CmdLine_SplitItems(text, &items, &count, commandLineDummyMemSection);
    for (int32_t i = 0; i < count; ++i) {
        PhaseOption* o = CmdLine_FindOption(UserOptionTables[table].options, items[i].name);
        if (!o) OPTION_ERROR("オプション<%s>はバックの認識対象外です。", items[i].name);
        CmdLine_SetOptionValue(o->kind, o->cell, nullptr, o->name, items[i].value);
        // Runs after the cell is written and before the next item, so a later item in the same
        // text overrides what the callback stored.
        if (expand) expand(table, o);
    }
}

// The stream must be a FILE pointer. Numbers and bools are padded to ten columns, while texts are
// quoted and unpadded.
void CmdLine_PrintOptionValue(const PhaseOption* option, void* stream) {
    FILE* out = static_cast<FILE*>(stream);
    switch (option->kind) {
    case OPTION_BOOL:
        std::fprintf(out, "%-10s", *static_cast<int32_t*>(option->cell) ? "TRUE " : "FALSE");
        break;
    case OPTION_INT:
        std::fprintf(out, "%-10d", *static_cast<int32_t*>(option->cell));
        break;
    case OPTION_FLOAT:
        std::fprintf(out, "%-10f", static_cast<double>(*static_cast<float*>(option->cell)));
        break;
    case OPTION_STRING: {
        const char* text = *static_cast<char**>(option->cell);
        std::fprintf(out, "\"%s\"", text ? text : "(null)");
        break;
    }
    case OPTION_LIST: {
        char** list = *static_cast<char***>(option->cell);
        // A list cell is null after a reset, and then nothing is printed. Elements follow one
        // another without a blank: "x""y".
        for (; list && *list; ++list) std::fprintf(out, "\"%s\"", *list);
        break;
    }
    default:
        break;
    }
}
