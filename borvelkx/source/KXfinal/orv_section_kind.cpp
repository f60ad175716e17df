/*
 * Section kinds.  A function is code (0); a variable with an initializer is
 * data (2) or, read-only, a constant (1); one without is uninitialized data
 * (3); the generated literal tables are constants; an external is not placed
 * (-2) unless it is read-only.  X and Y memory move each kind to its own
 * variant.  The absolute-address width of a symbol comes from the abs
 * settings of the parameter record for its section kind.
 */
#include "KXfinal/orv_section_kind.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/orv_section.h"
#include "cmn/cominf.h"

#include <cstring>
#include <string>

namespace {

// Sorts symbols and section names into numeric section kinds and derives address widths, fixed
// addresses and element sizes from symbol flags. orv_section_kind decides from flags and storage
// class, and hands section-boundary names to orv_section_kind_by_name. orv_base_section_kind folds
// the X and Y variants back, and orv_address_width uses that result to pick an abs setting.
// Nothing is cached: each call reads the symbol and, where needed, the current KX_Cominf, which
// may be null.
bool read_only(const DictSymbol* s) { return Sym_Is(s, TI_IS_CONST_QUALIFIED); }
bool is_volatile(const DictSymbol* s) { return Sym_Is(s, TI_IS_VOLATILE_QUALIFIED); }
// Without a parameter record, const volatile data counts as writable.
bool volatile_constants_with_constants() { return KX_Cominf && KX_Cominf->const_volatile != 0; }

// The two bits at EF_DSP_SHIFT hold the memory choice: 1 is X, 2 is Y.
bool in_x_memory(const DictSymbol* s) { return (s->ExtraFlags >> EF_DSP_SHIFT) & 1; }
bool in_y_memory(const DictSymbol* s) { return (s->ExtraFlags >> EF_DSP_SHIFT) & 2; }

std::string name_of(const DictSymbol* s)
{
    return s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

bool starts_with(const char* text, const std::string& prefix)
{
    // An empty prefix matches nothing; otherwise it would claim every name.
    return !prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

int32_t widest(int32_t a, int32_t b)
{
    // Takes setting codes but returns bits. Any code other than 1 to 3, including an unset 0,
    // counts as 32, so widest(1, 0) is 32.
    auto width = [](int32_t v) { return v == 1 ? 16 : v == 2 ? 20 : v == 3 ? 28 : 32; };
    const int32_t x = width(a), y = width(b);
    return x > y ? x : y;
}

} // namespace

int32_t orv_section_kind(const DictSymbol* s, int32_t gbr_as_data)
{
    const int32_t kind_code = Sym_Kind(s);
    if (kind_code == KIND_FUNCTION || kind_code == KIND_ENTRY)
        return 0;
    // X and Y symbols never leave here, because orv_gbr_kind gives 0 for them.
    if (gbr_as_data && orv_gbr_kind(s) != 0)
        return 2;
    int32_t kind;
    if (Sym_Is(s, TI_HAS_INIT_VALUE)) {
        if (!read_only(s))
            kind = 2;
        else if (!is_volatile(s))
            kind = 1;
        else
            kind = volatile_constants_with_constants() ? 1 : 2;
    } else if (Sym_Class(s) != CLASS_EXTERN_DECL) {
        const int32_t sk = Sym_SectionKind(s);
        if ((s->StorageFlags & SYM_IS_TOC_SYMBOL) && sk == SK_STRING_LITERAL)
            kind = KX_Cominf && KX_Cominf->string != 0 ? 2 : 1;
        else if ((s->StorageFlags & SYM_IS_TOC_SYMBOL) &&
                 (sk == SK_INT_LITERAL || sk == SK_FLOAT_LITERAL || sk == SK_AGGREGATE_LITERAL))
            kind = 1;
        else
            kind = 3;
    } else {
        const std::string name = name_of(s);
        // The text after the four-character prefix names the section, so "#topP" gives 0 under the
        // default names. This returns before the X/Y mapping and may yield -1.
        if (name.compare(0, 4, "#top") == 0 || name.compare(0, 4, "#end") == 0 || name.compare(0, 4, "#siz") == 0)
            return orv_section_kind_by_name(name.c_str() + 4);
        if (read_only(s) && (!is_volatile(s) || volatile_constants_with_constants()))
            kind = 1;
        else
            kind = -2;
    }
    // X is tested first, so it wins if both bits are set. Kind 0 passes through unchanged.
    if (in_x_memory(s)) {
        switch (kind) {
        case 1: return 9;
        case 2: return 11;
        case 3: return 13;
        case -2: return -3;
        default: return kind;
        }
    }
    if (in_y_memory(s)) {
        switch (kind) {
        case 1: return 10;
        case 2: return 12;
        case 3: return 14;
        case -2: return -4;
        default: return kind;
        }
    }
    return kind;
}

int32_t orv_base_section_kind(const DictSymbol* s, int32_t gbr_as_data)
{
    // Undoes the X/Y mapping: initialized Y data is 12 here and comes back as 2.
    const int32_t kind = orv_section_kind(s, gbr_as_data);
    switch (kind) {
    case 9: case 10: return 1;
    case 11: case 12: return 2;
    case 13: case 14: return 3;
    case -3: case -4: return -2;
    default: return kind;
    }
}

int32_t orv_gbr_kind(const DictSymbol* s)
{
    if (in_x_memory(s) || in_y_memory(s))
        return 0;
    if (s->ExtraFlags & SYMX_GBR_BASE)
        return 2;
    if (s->ExtraFlags & SYMX_GBR_BASE1)
        return 3;
    return 0;
}

// Name must not be null. Configured names match as prefixes in the order P, C, D, B and the first
// hit wins, so they take precedence over the fixed names below.
int32_t orv_section_kind_by_name(const char* name)
{
    if (KX_Cominf) {
        const char* names[4] = {KX_Cominf->p_section_name, KX_Cominf->c_section_name, KX_Cominf->d_section_name,
                                KX_Cominf->b_section_name};
        static const char* const defaults[4] = {"P", "C", "D", "B"};
        for (int32_t k = 0; k < 4; ++k)
            if (starts_with(name, names[k] ? names[k] : defaults[k]))
                return k;
    }
    if (std::strcmp(name, "S") == 0)
        return 6;
    if (name[0] != '$')
        return -1;
    if (std::strcmp(name, "$G0") == 0 || std::strcmp(name, "$G1") == 0)
        return 2;
    static const struct { const char* name; int32_t kind; } fixed[] = {
        {"$XC", 9}, {"$XD", 11}, {"$XB", 13}, {"$YC", 10}, {"$YD", 12}, {"$YB", 14}};
    for (const auto& f : fixed)
        if (std::strcmp(name, f.name) == 0)
            return f.kind;
    // A prefix test, since a table's section name may follow "$TBR".
    if (std::strncmp(name, "$TBR", 4) == 0)
        return 15;
    if (std::strncmp(name, "$ADDRESS$", 9) == 0) {
        // The prefix is nine characters long, so index 9 is the kind letter or the terminator:
        // "$ADDRESS$C10" gives 1.
        switch (name[9]) {
        case 'C': return 1;
        case 'D': return 2;
        case 'B': return 3;
        default: return -1;
        }
    }
    return -1;
}

// Kinds without a letter, such as -2, 6 and 15, end in a logical error, so callers must filter
// them out first.
const char* orv_section_letter(int32_t kind)
{
    switch (kind) {
    case 0: return "P";
    case 1: case 9: case 10: return "C";
    case 2: case 11: case 12: return "D";
    case 3: case 13: case 14: return "B";
    default: LOGICAL_ERROR(1, "unexpected section kind");
    }
}

int32_t orv_abs_setting_width(int32_t setting)
{
    switch (setting) {
    case 1: return 16;
    case 2: return 20;
    case 3: return 28;
    case 4: return 32;
    default: return 0;
    }
}

// A width flag on the symbol overrides the unit's settings, the narrowest first. A result of 0
// means no width is known.
int32_t orv_address_width(const DictSymbol* s)
{
    if (!s)
        return 0;
    if (s->ExtraFlags & SYMX_ABS16)
        return 16;
    if (s->ExtraFlags & SYMX_ABS20)
        return 20;
    if (s->ExtraFlags & SYMX_ABS28)
        return 28;
    if (s->ExtraFlags & SYMX_ABS32)
        return 32;
    if (!KX_Cominf)
        return 0;
    const int32_t p = KX_Cominf->abs_p, c = KX_Cominf->abs_c, d = KX_Cominf->abs_d, b = KX_Cominf->abs_b;
    // Passing 1 makes GBR symbols follow the data setting.
    switch (orv_base_section_kind(s, 1)) {
    case 0: {
        const int32_t w = orv_abs_setting_width(p);
        return w ? w : 0;
    }
    case 1: return orv_abs_setting_width(c);
    case 2: return orv_abs_setting_width(d);
    case 3: return orv_abs_setting_width(b);
    // An unplaced external may end up in data or bss, so the wider setting is used: abs_d 1 and
    // abs_b 2 give 20.
    case -2: return widest(d, b);
    // Here any section is possible. The inner results are bits and must be turned back into codes
    // before the outer call: p 1, c 2, d 1, b 1 become codes 2 and 1, giving 20.
    default: return widest(widest(p, c) == 32 ? 4 : widest(p, c) == 28 ? 3 : widest(p, c) == 20 ? 2 : 1,
                           widest(d, b) == 32 ? 4 : widest(d, b) == 28 ? 3 : widest(d, b) == 20 ? 2 : 1);
    }
}

// Both pointers may be null. When the address is not fixed, *address is still written, as 0.
int32_t orv_fixed_address(const DictSymbol* s, uint32_t* address)
{
    const bool fixed = s && (s->ExtraFlags & SYMX_FIXED_ADDRESS);
    if (address)
        *address = fixed ? s->Word43 : 0;
    return fixed ? 1 : 0;
}

// Pointers are settled before the attribute code is consulted. Structs, unions and unlisted codes
// give 0, so callers must check before dividing or scaling by the result.
int32_t orv_element_size(const DictSymbol* s)
{
    if (Sym_DeclaredType(s) == DT_POINTER)
        return 4;
    if (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION))
        return 0;
    switch (Attr_ToAttrCode(Sym_Type(s), s->Attribute)) {
    case 1: case 2: return 1;
    case 3: case 4: case 19: return 2;
    case 5: case 6: case 7: case 9: case 20: case 21: return 4;
    case 8: case 10: case 18: case 22: return 8;
    default: return 0;
    }
}
