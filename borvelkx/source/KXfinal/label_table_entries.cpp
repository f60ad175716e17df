/*
 * The creators of the label table: for each category of symbol, the texts its
 * entry gets.  A symbol is written with the prefix "_" before its name; a
 * static is told apart from an external of the same name by the writers,
 * which write it "__$" and the name; sections get serial-numbered anchors.
 * Upper-case twins and lower-case copies exist only for double_symbol
 * without debugging information.
 */
#include "KXfinal/label_table_internal.h"
#include "KXfinal/orv_data.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/final_main.h"
#include "KXfinal/tbr_table.h"
#include "Option/kx_option.h"
#include "Storage/toc_support.h"
#include "cmn/cominf.h"

#include <cstring>

namespace {

// Turns dictionary symbols into label entries, choosing the creator by the symbol's kind, class,
// initial value and task-local flag. The creators for functions and variables share one path: find
// the section symbol, get or make its entry through section_entry, return if the symbol already
// has an entry, then build the texts, take over the section's TOC names and insert. The numbers in
// LT.serial advance along the way, so the order of calls decides the generated names. TagText is
// indexed by LabelSerial and must keep the order of that enum.
const char* const TagText[LS_COUNT] = {"CO", "EN", "EF", "IN", "BS", "TDB", "DT", "TDD", "VD", "EX", "TDE", "CM", "TDC", "LLB"};

// A null KX_Cominf counts as no debugging information, so the option alone decides then.
bool twins_on() { return opt_final_double_symbol && !(KX_Cominf && KX_Cominf->debug); }
// In these languages the names "__BLNK__" and "_" denote the blank common and are replaced by
// fixed texts; in the others they are ordinary names.
bool common_language() { return KX_Cominf && (KX_Cominf->language == 2 || KX_Cominf->language == 5); }
bool held_in_toc(const DictSymbol* s) { return s && (s->StorageFlags & SYM_IS_TOC_DATA); }
uintptr_t key_of(const void* s) { return reinterpret_cast<uintptr_t>(s); }
const char* ident(const DictSymbol* s) { return LabelTable_Ident(s); }

// Only the ASCII letters change, by the distance of 32 between the two cases, so the result does
// not depend on the locale: "aB_1" becomes "AB_1" or "ab_1".
std::string cased(const char* text, bool upper)
{
    std::string s(text);
    for (char& c : s)
        c = upper ? (char)((c >= 'a' && c <= 'z') ? c - 32 : c) : (char)((c >= 'A' && c <= 'Z') ? c + 32 : c);
    return s;
}

/* N and P of a symbol, with or without the lower-case rule. */
struct Names {
    // The text that labels are joined from, after the prefix.
    const char* n;
    // The text for plain_name, in which backslashes may be doubled.
    const char* p;
};
// With lower_rule set and twins on, a name with at least one capital yields one lower-case copy
// for both members: "Foo" gives {"foo", "foo"}. Otherwise n is the identifier as stored and only p
// is subject to the doubling of backslashes.
Names names_of(const DictSymbol* s, bool lower_rule)
{
    const char* id = ident(s);
    if (lower_rule && twins_on() && Name_LetterCase(id) >= 0) {
        const char* low = LT_Text(cased(id, false).c_str());
        return {low, low};
    }
    return {id, opt_final_change_double_yen ? Name_DoubleBackslash(id) : id};
}

bool is_main(const DictSymbol* s) { return std::strcmp(ident(s), "main") == 0 && Sym_Class(s) == CLASS_EXTERN_DEF; }

/* Under small_toc what the minimum TOC holds is named by its own place in
 * it (a constant type's offset symbol, a symbol's address-table entry)
 * rather than by the TOC.  Without the storage's minimum TOC the query is an
 * internal error. */
bool in_minimum_toc(const DictSymbol* section) { return opt_final_small_toc && section == Toc_GetMinimumToc(); }

/* The section symbol of a symbol: a static object has one only in the data
 * and bss sections; the storage services know no other for it. */
DictSymbol* section_of(const DictSymbol* s)
{
    if (!s)
        return nullptr;
    if (Sym_Class(s) == CLASS_STATIC && Sym_Kind(s) == KIND_OBJECT) {
        const int32_t k = Sym_SectionKind(s);
        if (k != SK_DATA && k != SK_BSS && k != SK_TLOCAL_BSS)
            return nullptr;
    }
    DictSymbol* sec = Toc_GetAddressingSymbol(s);
    if (sec && in_minimum_toc(sec))
        return Toc_GetAddressTableEntry(s);
    return sec;
}

/* The entry of a section symbol, created when missing. */
LabelTableEntry* section_entry(DictSymbol* section, LabelSerial tag, bool allow_lower, bool* created = nullptr)
{
    if (created)
        *created = false;
    if (!section)
        return nullptr;
    if (LabelTableEntry* e = LabelTable_LookupSymbol(section))
        return e;
    const char* name = ident(section);
    if (common_language() && (std::strcmp(name, "__BLNK__") == 0 || std::strcmp(name, "_") == 0))
        name = "LBCOMMON";
    else if (allow_lower)
        name = names_of(section, true).n;
    const bool toc = held_in_toc(section);
    LabelTableEntry* e = LT_NewEntry();
    e->label = toc ? nullptr : LT_Text(name);
    e->kind = toc ? LT_KIND_TOC_SECTION : LT_KIND_SECTION;
    // With number 3, tag LS_DT and the name "sec" the texts are "T_LDT0003_sec" and
    // "LDT0003_sec_TC"; a section held in the TOC ends in "_TD" instead. A call that finds an
    // existing entry returned above and uses up no number.
    const char* serial = LabelTable_FormatSerial(LT.serial[tag]);
    std::string s(serial);
    // For LS_TDE the toc_label stays null here; LabelTable_AddExternData fills it in from the
    // anchor.
    if (!opt_final_QUVAR && tag != LS_TDE)
        e->toc_label = LT_Join({"T", LT.prefix, "L", TagText[tag], s.c_str(), LT.prefix, name});
    e->toc_anchor = LT_Join({"L", TagText[tag], s.c_str(), LT.prefix, name, toc ? "_TD" : "_TC"});
    ++LT.serial[tag];
    LT_Insert(key_of(section), e, true);
    if (created)
        *created = true;
    return e;
}

// Set e->alt_label before calling this: the first symbol that arrives with one passes it on to the
// section, and later symbols leave it alone. The TOC names are shared as pointers, which is sound
// because all texts of the table are released together.
void copy_section(LabelTableEntry* e, LabelTableEntry* section)
{
    if (!section)
        return;
    e->toc_label = section->toc_label;
    e->toc_anchor = section->toc_anchor;
    if (!section->alt_label)
        section->alt_label = e->alt_label;
}

LabelTableEntry* new_entry(int32_t kind, const DictSymbol* s)
{
    LabelTableEntry* e = LT_NewEntry();
    e->kind = kind;
    (void)s; /* the dictionary has no attribute byte that marks a symbol as not exported */
    return e;
}

// True when the symbol itself has bit 14 or bit 13 set, or when it is a struct or union with a
// direct member that has bit 13. The external creators use the answer to withhold import_mark.
bool import_exception(const DictSymbol* s)
{
    if (s->StorageFlags & (1u << 14))
        return true;
    if (s->StorageFlags & (1u << 13))
        return true;
    if ((s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) && s->MemberList)
        for (const DictSymbol* m = s->MemberList; m; m = m->Next)
            if (m->StorageFlags & (1u << 13))
                return true;
    return false;
}

// Adds a second entry for s, with its names in capitals, under the symbol's address plus
// LABEL_KEY_TWIN. That offset is odd, so the key cannot equal the address of another
// pointer-aligned symbol. Call it once own and the section's entry are complete: the function form
// capitalises the section's texts, and the common form capitalises own->label.
void upper_twin(const DictSymbol* s, int32_t kind, const LabelTableEntry* own, const char* p)
{
    const uintptr_t key = key_of(s) + LABEL_KEY_TWIN;
    if (LabelTable_Lookup(key))
        return;
    const char* id = ident(s);
    const bool already = Name_LetterCase(id) == 1;
    const char* u = already ? id : LT_Text(cased(id, true).c_str());
    LabelTableEntry* e = new_entry(kind, s);
    e->plain_name = already ? p : u;
    if (kind == LT_KIND_UPPER_FUNCTION) {
        if (DictSymbol* section = section_of(s)) {
            const uintptr_t skey = key_of(section) + LABEL_KEY_TWIN;
            if (LabelTable_Lookup(skey))
                return;
            LabelTableEntry* se = LabelTable_LookupSymbol(section);
            LabelTableEntry* st = new_entry(LT_KIND_UPPER_SECTION, section);
            // Null is passed through, since a section held in the TOC has no label and toc_label
            // can be absent too.
            auto up = [](const char* t) { return t ? LT_Text(cased(t, true).c_str()) : nullptr; };
            if (se) {
                st->label = up(se->label);
                st->alt_label = up(se->alt_label);
                st->toc_label = up(se->toc_label);
                st->toc_anchor = up(se->toc_anchor);
            }
            LT_Insert(skey, st, true);
            e->toc_label = st->toc_label;
            e->toc_anchor = st->toc_anchor;
        }
        e->label = LT_Join({LT.prefix, u});
        e->alt_label = u;
        e->aux = u;
    } else if (kind == LT_KIND_UPPER_DATA) {
        // add_initialized_data has already advanced LS_VD for this variable, so one less is the
        // variable's own number. For the first one, named foo, the label is "LVD0000_FOO".
        std::string serial = LabelTable_FormatSerial(LT.serial[LS_VD] > 0 ? LT.serial[LS_VD] - 1 : 0);
        e->label = LT_Join({"L", "VD", serial.c_str(), LT.prefix, u});
    } else {
        e->label = own && own->label ? LT_Text(cased(own->label, true).c_str()) : nullptr;
    }
    LT_Insert(key, e, true);
}

void add_function(DictSymbol* s)
{
    LabelTableEntry* section = section_entry(section_of(s), LS_EN, true);
    (void)section;
    if (LabelTable_LookupSymbol(s))
        return;
    // Placed after the lookup, so that a function met a second time is not noted again.
    if (Final.running && Tbr_IsMember(s))
        Tbr_NoteExport(s);
    const bool main_program = is_main(s);
    const Names nm = names_of(s, !main_program);
    LabelTableEntry* e = new_entry(LT_KIND_FUNCTION, s);
    e->label = e->alt_label = e->aux = LT_Join({LT.prefix, nm.n});
    e->plain_name = nm.p;
    copy_section(e, section);
    LT_Insert(key_of(s), e, true);
    if (main_program) {
        // The main program gets no upper-case twin but a second, fixed key. It is not counted,
        // because it leads to the entry just inserted.
        if (!LabelTable_Lookup(LABEL_KEY_MAIN))
            LT_Insert(LABEL_KEY_MAIN, e, false);
    } else if (twins_on()) {
        upper_twin(s, LT_KIND_UPPER_FUNCTION, e, nm.p);
    }
}

void add_static_function(DictSymbol* s)
{
    DictSymbol* sec = section_of(s);
    LabelTableEntry* section = section_entry(sec, LS_IN, false);
    // Without a section symbol section_entry made nothing and advanced no number, so the number is
    // advanced here. The text for aux below is then built from one less, which gives "LIN0000_f"
    // for a first function f.
    if (!sec)
        ++LT.serial[LS_IN];
    if (LabelTable_LookupSymbol(s))
        return;
    const char* id = ident(s);
    LabelTableEntry* e = new_entry(LT_KIND_STATIC_FUNCTION, s);
    e->label = LT_Join({LT.prefix, id});
    if (Sym_Is(s, TI_ADDRESS_IS_TAKEN)) {
        e->alt_label = e->label;
        /* the address of a function whose descriptor stands outside every
         * parallel region is its descriptor's, which has no name of the
         * function's own, unless the descriptors are made at the parallel loop */
        const auto* record = static_cast<const FunctionRecord*>(s->Func);
        const bool descriptor_outside_regions =
            record && (record->Flags1 & FR1_DESCRIPTOR) && (record->Flags1 & FR1_REGION_FIELD) == 0;
        if (!descriptor_outside_regions || opt_final_make_func_desc_at_parallel_do)
            e->ref_name = LT_Text(id);
    }
    if (section) {
        e->toc_label = section->toc_label;
        e->toc_anchor = section->toc_anchor;
        // Unlike copy_section this overwrites the text, so the static function added last to a
        // section is the one that names it.
        section->alt_label = e->label;
    }
    e->plain_name = LT_Join({LT.prefix, names_of(s, false).p});
    std::string serial = LabelTable_FormatSerial(LT.serial[LS_IN] > 0 ? LT.serial[LS_IN] - 1 : 0);
    e->aux = LT_Join({"LIN", serial.c_str(), LT.prefix, id});
    LT_Insert(key_of(s), e, true);
}

void add_entry_point(DictSymbol* s)
{
    LabelTableEntry* section = section_entry(section_of(s), LS_EN, true);
    if (LabelTable_LookupSymbol(s))
        return;
    const Names nm = names_of(s, true);
    LabelTableEntry* e = new_entry(LT_KIND_ENTRY, s);
    e->label = e->alt_label = LT_Join({LT.prefix, nm.n});
    e->plain_name = nm.p;
    // Keeps the identifier's own spelling, while label may have been lowered by names_of.
    if (opt_final_QUVAR)
        e->aux = LT_Join({LT.prefix, ident(s)});
    copy_section(e, section);
    LT_Insert(key_of(s), e, true);
    if (twins_on())
        upper_twin(s, LT_KIND_UPPER_FUNCTION, e, nm.p);
}

void add_initialized_data(DictSymbol* s)
{
    DictSymbol* sec = section_of(s);
    const bool toc = held_in_toc(sec);
    const int32_t c = Sym_Class(s);
    // Statics get no twin and data in the TOC is named by its anchor, so the sections of both keep
    // their spelling.
    const bool lower = !toc && twins_on() && c != CLASS_STATIC;
    LabelTableEntry* section = section_entry(sec, toc ? LS_TDD : LS_DT, lower);
    if (LabelTable_LookupSymbol(s))
        return;
    LabelTableEntry* e = nullptr;
    if (c == CLASS_STATIC) {
        e = new_entry(LT_KIND_STATIC_DATA, s);
        e->label = LT_Join({LT.prefix, ident(s)});
        e->alt_label = sec ? LT_Join({LT.prefix, ident(sec)}) : nullptr;
        e->plain_name = sec ? ident(sec) : nullptr;
        copy_section(e, section);
        LT_Insert(key_of(s), e, true);
        // A null MemberList is fine, as the walk then ends at once.
        LabelTable_ShareWithMembers(s->MemberList, e);
        return;
    }
    if (c != CLASS_EXTERN_DEF && c != CLASS_FORMAL_EXTERN && c != CLASS_COMMON_DEF)
        LOGICAL_ERROR(1, "the argument is a symbol other than a variable with an initial value");
    const bool s_toc = held_in_toc(s);
    Names nm{};
    // The blank common has a fixed name here, whichever of its two spellings the dictionary uses.
    if (c == CLASS_COMMON_DEF && common_language() &&
        (std::strcmp(ident(s), "__BLNK__") == 0 || std::strcmp(ident(s), "_") == 0))
        nm = {"LBCOMMON", "LBCOMMON"};
    else
        nm = names_of(s, !s_toc);
    e = new_entry(s_toc ? LT_KIND_TOC_DATA : LT_KIND_DATA, s);
    if (!s_toc) {
        e->label = e->alt_label = LT_Join({LT.prefix, nm.n});
        ++LT.serial[LS_VD];
    } else {
        // Data held in the TOC has no label of its own and is named through the anchor of its
        // section. With no section symbol the text stays null.
        e->alt_label = section ? section->toc_anchor : nullptr;
    }
    e->plain_name = nm.p;
    copy_section(e, section);
    LT_Insert(key_of(s), e, true);
    LabelTable_ShareWithMembers(s->MemberList, e);
    // The fixed name of the blank common is in capitals already and gets no twin.
    if (!s_toc && twins_on() && std::strcmp(nm.n, "LBCOMMON") != 0)
        upper_twin(s, LT_KIND_UPPER_DATA, e, nm.p);
}

void add_uninitialized_data(DictSymbol* s)
{
    DictSymbol* sec = section_of(s);
    const bool toc = held_in_toc(sec);
    const int32_t c = Sym_Class(s);
    const bool lower = !toc && twins_on() && (c == CLASS_EXTERN_DEF || c == CLASS_FORMAL_EXTERN);
    LabelTableEntry* section = section_entry(sec, toc ? LS_TDB : LS_BS, lower);
    if (LabelTable_LookupSymbol(s))
        return;
    if (c == CLASS_STATIC) {
        LabelTableEntry* e = new_entry(LT_KIND_STATIC_BSS, s);
        const char* sid = sec ? ident(sec) : nullptr;
        // With opt_final_QUVAR a static has no label at all and is named only by alt_label, which
        // is built from the section: for a section "sec" that is "sec_BS", and "_sec" without the
        // option.
        e->label = opt_final_QUVAR ? nullptr : LT_Join({LT.prefix, ident(s)});
        if (sid)
            e->alt_label = opt_final_QUVAR ? LT_Join({sid, "_BS"}) : LT_Join({LT.prefix, sid});
        e->plain_name = sid;
        // copy_section does not fit here, since it would give the section this alt_label in every
        // case. Without opt_final_QUVAR the section has to take the variable's label instead.
        if (section) {
            e->toc_label = section->toc_label;
            e->toc_anchor = section->toc_anchor;
            if (!section->alt_label)
                section->alt_label = opt_final_QUVAR ? e->alt_label : e->label;
        }
        LT_Insert(key_of(s), e, true);
        LabelTable_ShareWithMembers(s->MemberList, e);
        return;
    }
    if (c != CLASS_EXTERN_DEF && c != CLASS_FORMAL_EXTERN)
        LOGICAL_ERROR(1, "the argument is a symbol other than a variable without an initial value");
    LabelTableEntry* e = nullptr;
    const bool s_toc = held_in_toc(s);
    const Names nm = names_of(s, !s_toc);
    e = new_entry(s_toc ? LT_KIND_TOC_BSS : LT_KIND_BSS, s);
    // When plain, one text serves for both names: foo gets "_foo" twice. With opt_final_QUVAR or
    // twins the alternative is set apart as "_foo_BS", and the section takes that one.
    const bool plain = !(opt_final_QUVAR || twins_on());
    if (s_toc) {
        e->alt_label = section ? section->toc_anchor : nullptr;
    } else {
        e->label = LT_Join({LT.prefix, nm.n});
        e->alt_label = plain ? e->label : LT_Join({LT.prefix, nm.n, "_BS"});
    }
    e->plain_name = nm.p;
    if (section) {
        e->toc_label = section->toc_label;
        e->toc_anchor = section->toc_anchor;
        if (!section->alt_label)
            section->alt_label = plain ? e->label : e->alt_label;
    }
    LT_Insert(key_of(s), e, true);
    LabelTable_ShareWithMembers(s->MemberList, e);
    // The common kind makes upper_twin capitalise the finished label, "_foo" to "_FOO", without
    // drawing on a serial number as initialized data does.
    if (twins_on() && !toc)
        upper_twin(s, LT_KIND_UPPER_COMMON, e, nm.p);
}

/* The private-area suffix (the class-suffix table has none). */
const char* const PrivateSuffix = "_TL";

void add_private(DictSymbol* s, bool is_static)
{
    // add_object sets this mark before it chooses a creator, so it covers the symbol being added
    // as well as those before it.
    if (LT.toc_data_seen)
        LOGICAL_ERROR(1, "the unit holds a private bss area and data in the TOC at once");
    DictSymbol* sec = section_of(s);
    if (is_static) {
        LabelTableEntry* section = section_entry(sec, held_in_toc(sec) ? LS_TDB : LS_BS, false);
        if (LabelTable_LookupSymbol(s))
            return;
        // All static task-local variables share a single entry. The first one sets alt_label and
        // plain_name from its section and leaves label null; the later ones only add their key.
        // Each key is counted, so LabelTable_Count counts these variables and not their one entry.
        if (!LT.private_static) {
            LabelTableEntry* e = new_entry(LT_KIND_PRIVATE_STATIC, s);
            if (sec) {
                e->alt_label = LT_Join({ident(sec), PrivateSuffix});
                e->plain_name = ident(sec);
            }
            copy_section(e, section);
            LT.private_static = e;
        }
        LT_Insert(key_of(s), LT.private_static, true);
        return;
    }
    LabelTableEntry* section = section_entry(sec, LS_CM, twins_on());
    if (LabelTable_LookupSymbol(s))
        return;
    const Names nm = names_of(s, true);
    LabelTableEntry* e = new_entry(LT_KIND_PRIVATE_DATA, s);
    // For foo the two texts are "_foo" and "_foo_TL".
    e->label = LT_Join({LT.prefix, nm.n});
    e->alt_label = LT_Join({LT.prefix, nm.n, PrivateSuffix});
    e->plain_name = nm.p;
    copy_section(e, section);
    LT_Insert(key_of(s), e, true);
    LabelTable_ShareWithMembers(s->MemberList, e);
    if (twins_on())
        upper_twin(s, LT_KIND_UPPER_COMMON, e, nm.p);
}

void add_common_data(DictSymbol* s)
{
    DictSymbol* sec = section_of(s);
    const bool toc = held_in_toc(sec);
    LabelTableEntry* section = section_entry(sec, toc ? LS_TDC : LS_CM, !toc && twins_on());
    if (LabelTable_LookupSymbol(s))
        return;
    const bool blank = common_language() && (std::strcmp(ident(s), "__BLNK__") == 0 || std::strcmp(ident(s), "_") == 0);
    const bool s_toc = held_in_toc(s);
    // Two independent tests give four kinds: whether the symbol is the blank common, and whether
    // it is itself held in the TOC. The latter is asked of the symbol, not of its section, which
    // only decides the serial tag.
    LabelTableEntry* e = new_entry(blank ? (s_toc ? LT_KIND_TOC_BLANK_COMMON : LT_KIND_BLANK_COMMON)
                                         : (s_toc ? LT_KIND_TOC_COMMON : LT_KIND_COMMON),
                                   s);
    // Stays empty for the blank common and for data in the TOC, which is why plain_name below
    // needs its fallback.
    Names nm{};
    if (s_toc) {
        e->alt_label = section ? section->toc_anchor : nullptr;
    } else if (blank) {
        // Literals need no copy in the string section, because they outlive the table.
        e->label = "LBCOMMON";
        e->alt_label = opt_final_QUVAR ? "LBCOMMON_BS" : "LBCOMMON_RW";
    } else {
        nm = names_of(s, true);
        e->label = LT_Join({LT.prefix, nm.n});
        e->alt_label = LT_Join({LT.prefix, nm.n, (opt_final_QUVAR || twins_on()) ? "_BS" : "_RW"});
    }
    // A common in the TOC skipped names_of above, so its name is fetched here without the
    // lower-case rule.
    e->plain_name = blank ? "#BLNK_COM" : (nm.p ? nm.p : names_of(s, false).p);
    if (section) {
        e->toc_label = section->toc_label;
        e->toc_anchor = section->toc_anchor;
        // The first common of a section names it, and with the same choice that the common's
        // alt_label shows: the "_BS" text when that is in use, else the label without a suffix.
        if (!section->alt_label)
            section->alt_label = blank ? (opt_final_QUVAR ? e->alt_label : "LBCOMMON")
                                       : ((opt_final_QUVAR || twins_on()) ? e->alt_label : e->label);
    }
    LT_Insert(key_of(s), e, true);
    LabelTable_ShareWithMembers(s->MemberList, e);
    if (!blank && !s_toc && twins_on())
        upper_twin(s, LT_KIND_UPPER_COMMON, e, nm.p);
}

void add_label(DictSymbol* s, DictSymbol* sec)
{
    LabelTableEntry* section = LabelTable_LookupSymbol(sec);
    // When the section has no entry yet, the label that comes first makes one and lends it its
    // number: LabelNo 12 gives the alt_label "L12". Later labels of the section take over the same
    // text, so they all share the name of the first. An entry made earlier by another creator is
    // used as it stands.
    if (!section) {
        section = new_entry(LT_KIND_LABEL_SECTION, sec);
        section->label = LT_Text(ident(sec));
        section->alt_label = LT_Text(("L" + std::to_string(s->LabelNo)).c_str());
        std::string serial = LabelTable_FormatSerial(LT.serial[LS_LLB]);
        if (!opt_final_QUVAR)
            section->toc_label = LT_Join({"T", LT.prefix, "LLB", serial.c_str(), LT.prefix, ident(sec)});
        section->toc_anchor = LT_Join({"LLB", serial.c_str(), LT.prefix, ident(sec), "_TC"});
        ++LT.serial[LS_LLB];
        LT_Insert(key_of(sec), section, true);
    }
    if (LabelTable_LookupSymbol(s))
        return;
    LabelTableEntry* e = new_entry(LT_KIND_LABEL, s);
    e->alt_label = section->alt_label;
    e->toc_label = section->toc_label;
    e->toc_anchor = section->toc_anchor;
    e->plain_name = ident(s);
    LT_Insert(key_of(s), e, true);
}

void add_object(DictSymbol* s)
{
    const int32_t c = Sym_Class(s);
    const bool init = Sym_Is(s, TI_HAS_INIT_VALUE);
    const bool priv = (s->SymbolFlags & SF_IS_TASK_LOCAL) != 0;
    // Records TOC data for the check in add_private. A formal external with Location -1 is left
    // out because it gets no entry below.
    if (c == CLASS_EXTERN_DEF || c == CLASS_COMMON_DEF || c == CLASS_EXTERN_DECL ||
        (c == CLASS_FORMAL_EXTERN && s->Location != -1))
        if (held_in_toc(s))
            LT.toc_data_seen = 1;
    switch (c) {
    case CLASS_EXTERN_DEF:
    case CLASS_COMMON_DEF:
        // An initial value outranks the task-local flag: a variable with both goes to
        // add_initialized_data. Statics are decided in the same order.
        if (init)
            add_initialized_data(s);
        else if (priv)
            add_private(s, false);
        else
            add_uninitialized_data(s);
        break;
    case CLASS_EXTERN_DECL: LabelTable_AddExternData(s); break;
    case CLASS_FORMAL_EXTERN:
        // Such a symbol gets no entry, so a later lookup of it returns null.
        if (s->Location == -1)
            break;
        if (priv)
            add_private(s, false);
        else
            add_common_data(s);
        break;
    case CLASS_STATIC:
        if (init)
            add_initialized_data(s);
        else if (priv)
            add_private(s, true);
        else
            add_uninitialized_data(s);
        break;
    default: LOGICAL_ERROR(1, "no label table exists for an AUTO or register variable");
    }
}

void add_symbol(DictSymbol* s)
{
    switch (Sym_Kind(s)) {
    case KIND_FUNCTION:
        switch (Sym_Class(s)) {
        case CLASS_EXTERN_DEF:
        case CLASS_FORMAL_EXTERN: add_function(s); break;
        case CLASS_EXTERN_DECL: LabelTable_AddExternFunction(s); break;
        case CLASS_STATIC: add_static_function(s); break;
        default: LOGICAL_ERROR(1, "the symbol is not a function symbol");
        }
        break;
    case KIND_ENTRY: add_entry_point(s); break;
    case KIND_OBJECT: add_object(s); break;
    case KIND_LABEL:
        // A statement label with no section symbol gets no entry.
        if (DictSymbol* sec = section_of(s))
            add_label(s, sec);
        break;
    default: break;
    }
}

} // namespace

void LabelTable_AddSymbolList(DictSymbol* first, bool single)
{
    // With single set the symbol's Next is not followed, for callers whose symbol is linked into a
    // different chain.
    for (DictSymbol* s = first; s; s = single ? nullptr : s->Next)
        add_symbol(s);
}

void LabelTable_AddConstantPool(Csym* first, int32_t kind)
{
    DictSymbol* sec = Toc_GetSymbol(first);
    if (sec && in_minimum_toc(sec))
        sec = Toc_GetOffsetSymbol(first);
    LabelTableEntry* section = section_entry(sec, LS_CO, false);
    LabelTableEntry* existing = nullptr;
    // One constant with an entry is enough: the rest of the chain joins that entry, and no second
    // pool entry is made.
    for (Csym* c = first; c && !existing; c = c->Next)
        existing = LabelTable_LookupSymbol(c);
    if (existing) {
        for (Csym* c = first; c; c = c->Next)
            if (!LabelTable_LookupSymbol(c))
                LT_Insert(key_of(c), existing, false);
        return;
    }
    LabelTableEntry* e = LT_NewEntry();
    e->kind = kind;
    // The alternative name is that of the section with "_RW" added. It has to be set before
    // copy_section, which may pass it on to the section.
    e->alt_label = sec ? LT_Join({ident(sec), "_RW"}) : nullptr;
    copy_section(e, section);
    // The pool counts once however long its chain is, so the insertions below do not count.
    ++LT.entry_count;
    for (Csym* c = first; c; c = c->Next)
        LT_Insert(key_of(c), e, false);
}

void LabelTable_AddExternFunction(DictSymbol* s)
{
    bool created = false;
    DictSymbol* sec = section_of(s);
    LabelTableEntry* section = section_entry(sec, LS_EF, false, &created);
    if (LabelTable_LookupSymbol(s))
        return;
    /* a called external reaches its table entry through the label that
     * its defining unit exports */
    if (Final.running && Tbr_IsMember(s) && !orv_is_expanded_builtin(s))
        Tbr_NoteImport(s);
    // The lower-case rule applies only if the section had an entry before this call. A section
    // made just now got its name without the rule, and the function then keeps its spelling too.
    const Names nm = names_of(s, sec && !created);
    LabelTableEntry* e = new_entry(LT_KIND_EXTERN_FUNCTION, s);
    const char* prefix = orv_is_runtime_routine(s) ? "" : LT.prefix;
    e->label = LT_Join({prefix, nm.n});
    // An external whose address is not taken and that has no section gets neither alt_label nor
    // plain_name, so a reader of the entry must expect null there.
    if (Sym_Is(s, TI_ADDRESS_IS_TAKEN) || sec) {
        e->alt_label = e->label;
        if (section) {
            section->alt_label = e->alt_label;
            e->toc_label = section->toc_label;
            e->toc_anchor = section->toc_anchor;
        }
        e->plain_name = nm.p;
    }
    // Keeps the dictionary's spelling even when label was lowered; the search below recognises the
    // same function by this text.
    e->ref_name = LT_Join({prefix, ident(s)});
    e->aux = LT_IsCalled(s) ? "IsCalled" : nullptr;
    const FunctionRecord* f = static_cast<const FunctionRecord*>(s->Func);
    // Either condition is enough for the mark: the flag in the function record sets it even for a
    // symbol that import_exception holds back.
    e->import_mark = f && (f->Flags2 & (1u << 25)) ? 1 : 0;
    if (!import_exception(s))
        e->import_mark = 1;
    /* one entry for every symbol of the same external function */
    LabelTableEntry* chosen = e;
    // s has no entry yet, so it cannot match itself. The search does not stop at the first hit, so
    // the last match in the lists of the outermost functions wins. When there is one, s is mapped
    // to that entry, and e stays unreferenced until the table is freed.
    for (FunctionRecord* top = unit_root; top; top = top->NextDecl)
        for (DictSymbol* x = top->ExternSymbolList; x; x = x->Next)
            if (LabelTableEntry* other = LabelTable_LookupSymbol(x))
                if (other->ref_name && *other->ref_name && std::strcmp(other->ref_name, e->ref_name) == 0)
                    chosen = other;
    LT_Insert(key_of(s), chosen, true);
}

void LabelTable_AddExternData(DictSymbol* s)
{
    bool created = false;
    DictSymbol* sec = section_of(s);
    const bool toc = held_in_toc(sec);
    LabelTableEntry* section = section_entry(sec, toc ? LS_TDE : LS_EX, false, &created);
    if (LabelTable_LookupSymbol(s))
        return;
    LabelTableEntry* e = new_entry(held_in_toc(s) ? LT_KIND_TOC_EXTERN_DATA : LT_KIND_EXTERN_DATA, s);
    // Outside the TOC the variable is named by its own prefixed identifier, and the section, if
    // there is one, adds only its TOC names.
    if (!sec || !toc) {
        e->alt_label = LT_Join({LT.prefix, ident(s)});
        if (section) {
            e->toc_label = section->toc_label;
            e->toc_anchor = section->toc_anchor;
        }
    } else {
        // section is not null in this branch: sec is set, and section_entry returns null only for
        // a null symbol.
        e->alt_label = section->toc_anchor;
        // section_entry leaves toc_label empty for this tag, so the anchor serves as the TOC name
        // as well. A section that has one from an earlier call keeps it.
        if (!section->toc_label && !opt_final_QUVAR)
            section->toc_label = e->alt_label;
        // Only a section entry made by this call is marked; one that another creator made first
        // keeps its aux.
        if (created)
            section->aux = "EXTERN_SYMBOL_LABEL";
        e->toc_label = section->toc_label;
        e->toc_anchor = section->toc_anchor;
    }
    e->ref_name = LT_Text(ident(s));
    e->plain_name = names_of(s, false).p;
    e->import_mark = import_exception(s) ? 0 : 1;
    LT_Insert(key_of(s), e, true);
    // Members of an external struct are found under the same entry, so a reference to a member
    // needs no entry of its own.
    LabelTable_ShareWithMembers(s->MemberList, e);
}

// Gives the TOC base its own entry, named after its identifier with "_RW" added. LabelTable_Build
// calls this last and only under small_toc; section_entry makes the entry of the minimum TOC here
// if no earlier symbol has done so, and that may use up an LS_DT number.
void LabelTable_AddTocBase(void)
{
    LabelTableEntry* section = section_entry(Toc_GetMinimumToc(), LS_DT, false);
    DictSymbol* base = Toc_GetTocBase();
    if (LabelTable_LookupSymbol(base))
        return;
    LabelTableEntry* e = new_entry(LT_KIND_TOC_BASE, base);
    e->alt_label = LT_Join({ident(base), "_RW"});
    e->attr_mark = 0;
    copy_section(e, section);
    LT_Insert(key_of(base), e, true);
}
