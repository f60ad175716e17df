/*
 * The two dictionary printers of the node dump: the value of a constant
 * symbol in the form its type asks for, and the one-line summary of a
 * dictionary symbol (name, kind, class, place and the flags that matter to a
 * reader of the IL).
 */
#include <cstdio>
#include <cstring>

#include "Dict/dict_mgr.h"
#include "MDUMP/mdump.h"
#include "MDUMP/mdump_kinds.h"

namespace {

uint32_t Le32(const unsigned char* b) { return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24; }
uint64_t Le64(const unsigned char* b) { return (uint64_t)Le32(b) | (uint64_t)Le32(b + 4) << 32; }
float F32(const unsigned char* b)
{
    const uint32_t bits = Le32(b);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
double F64(const unsigned char* b)
{
    const uint64_t bits = Le64(b);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

/* The base place of a bit-field symbol: its storage unit's location and the
 * unit's bit offset, which the unit file keeps beside the symbol. */
int32_t BitFieldBaseLocation(const DictSymbol* s) { return (int32_t)s->Word35; }
uint32_t BitFieldBaseOffset(const DictSymbol* s) { return s->Word36 & 0xFFu; }
/* The register that holds the symbol: the one #pragma global_register binds
 * it to (0 none; below 16 a general register, 16 to 31 a single-precision
 * one, from 32 a double-precision pair). */
int32_t HolderRegister(const DictSymbol* s) { return Sym_GlobalRegister(s); }

} // namespace

void MDUMP_PrintConstValue(const Csym* c)
{
    if (!c) {
        std::printf("undefined\n");
        return;
    }
    const int32_t kind = Csym_Kind(c);
    const int32_t type = Csym_Type(c);
    const unsigned char* v = c->ConstValue;
    const int32_t n = c->ByteSize;
    if (kind == CSYM_ALL_CONST) {
        if (type == ATTR_KIND_STRING) {
            /* bounded by the value's bytes, in case the NUL is missing */
            int32_t len = 0;
            while (len < n && v[len])
                ++len;
            std::printf(" %-.*s", (int)len, (const char*)v);
        }
        return;
    }
    if (kind == CSYM_AGGREGATE_LITERAL || kind == 3) {
        std::printf("--");
        return;
    }
    switch (type) {
    case 1:
    case 2:
    case 3:
        std::printf(" 0x");
        for (int32_t i = n - 1; i >= 0; --i)
            std::printf("%02X", v[i]);
        return;
    case 4:
    case 6:
        for (int32_t i = 0; i < n; ++i) {
            std::printf("%c", v[i] >= 0x20 && v[i] <= 0x7E ? (char)v[i] : '?');
            if (i != 0 && i % 256 == 0)
                std::printf("\n");
        }
        return;
    case 5:
        if (n == 4)
            std::printf(" %.7g", (double)F32(v));
        else if (n == 8)
            std::printf(" %.16g", F64(v));
        else if (n == 16)
            std::printf(" %.34Lg", (long double)F64(v));
        return;
    case 7:
        if (n == 8)
            std::printf(" (%.7g,%.7g)", (double)F32(v), (double)F32(v + 4));
        else if (n == 16)
            std::printf(" (%.16g,%.16g)", F64(v), F64(v + 8));
        else if (n == 32)
            std::printf(" (%.34Lg,%.34Lg)", (long double)F64(v), (long double)F64(v + 8));
        return;
    case 8:
        if (n == 2)
            std::printf("0x%04X", (uint32_t)(int32_t)(int16_t)(uint16_t)(v[0] | v[1] << 8));
        else if (n == 4)
            std::printf("0x%08X", Le32(v));
        return;
    case 9:
        if (n == 4)
            std::printf("0x%08X", Le32(v));
        else if (n == 8)
            std::printf("0x%s", int64toString((int64_t)Le64(v), "X"));
        return;
    default: std::printf("  Error Csymbol_Type!\n"); return;
    }
}

void MDUMP_PrintSymbolSummary(const DictSymbol* s)
{
    if (!s) {
        std::printf("\n");
        return;
    }
    std::printf(" [Name: %-s]", MDUMP_SymbolName(s));
    const int32_t kind = (int32_t)(s->TypeInfo << 22) >> 27;  /* signed bits 5-9 */
    const int32_t klass = (int32_t)(s->TypeInfo << 13) >> 28; /* signed bits 15-18 */
    const char* kind_word = kind == KIND_FUNCTION ? "func"
                            : kind == KIND_OBJECT ? "obj"
                            : kind == KIND_PARAMETER ? "param"
                            : kind == KIND_DEFINED ? "def"
                                                   : "etc";
    static const mdump::ValueName classes[] = {{CLASS_EXTERN_DEF, "e_def"}, {CLASS_EXTERN_DECL, "e_dec"},
                                               {CLASS_STATIC, "static"},    {CLASS_AUTO, "auto"},
                                               {CLASS_REGISTER, "reg"},     {CLASS_COMMON_DEF, "common"}};
    const char* class_word = mdump::NameOf(classes, 6, klass);
    std::printf("(kind:%s,class:%s)", kind_word, std::strcmp(class_word, "error") ? class_word : "etc");
    std::printf("(loc:%d)", s->Location);
    if (Sym_Is(s, TI_IS_BIT_FIELD)) {
        std::printf("(bit_offset:%d)", s->BitOffset);
        std::printf("(B_loc:%d)", BitFieldBaseLocation(s));
        std::printf("(B_off:%d)", (int)BitFieldBaseOffset(s));
    }
    if (s->MapSectionNo != 0)
        std::printf("(map:0x%x)", s->MapAddress);
    if (Sym_Is(s, TI_ADDRESS_IS_TAKEN))
        std::printf("(address_ref)");
    std::printf("(boundary=%d)", s->Boundary);
    const int32_t r = HolderRegister(s);
    if (r != 0) {
        if (r > 0 && r < 16)
            std::printf("[R%d]", r);
        else if (r >= 16 && r < 32)
            std::printf("[FR%d]", r - 16);
        else if (r >= 32)
            std::printf("[DR%d]", r - 32);
        else
            std::printf("[R%d]", r);
    }
    if (s->ExtraFlags & EF_BIT_ORDER)
        std::printf("[BitOrder]");
    const int32_t pack = Sym_PackValue(s);
    if (pack == 1)
        std::printf("[Pack1]");
    else if (pack == 2)
        std::printf("[Pack2]");
    if (Sym_Is(s, TI_IS_COMPILER_GENERATED))
        std::printf("[C-gen]");
    std::printf("\n");
}
