/*
 * Bit-field extraction: the loaded container becomes the field's value.
 *
 * The container is first widened into a working register x (SI4 for a signed
 * field, UI4 for an unsigned one: a 1- or 2-byte container's image is then
 * sign- or zero-extended by the container's own type).  The sequence for the
 * field is looked up in the tables of KXC_bitfield_table.cpp by signedness,
 * model class (with or without SHAD/SHLD), width, container size and offset,
 * decoded into steps whose counts and constants are computed from the
 * geometry, and each step becomes its LIL nodes.  The steps work on x and on
 * a second register t that some sequences build from the T bit; the value is
 * in the register that the last step wrote.
 *
 * Decoding is kept apart from emission so that the unit tests can run the
 * very steps that reach LIL on host integers over every geometry.
 */
#include "KXLilGen/KXC_bitfield.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "BackMain/logical_error.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "KXLilGen/KXC_bitfield_table.h"
#include "KXLilGen/lil_ops.h"

namespace {

/* --- Decoding ---------------------------------------------------------------- */

struct Geometry {
    // B is the container's size in bits, o the field's offset from the top bit, w its width, and d
    // the number of bits below the field, B - o - w. For w = 5 at o = 3 of a 4-byte container, d =
    // 24: the field stands in bits 28 to 24, and a right shift by d brings it to the bottom.
    int32_t B, o, w, d;
};

/* A count: a sum of terms d, o, w, B and numbers joined by + and -. */
bool eval_count(const char*& p, const Geometry& g, int32_t* out)
{
    // Terms are read from left to right and p is left on the first character that is not part of
    // the count, so the caller can go on with a suffix or a closing parenthesis. With B = 32 and o
    // = 3, "o+16-B" gives 3 + 16 - 32 = -13.
    int32_t sum = 0;
    int32_t sign = 1;
    bool any = false;
    for (;;) {
        while (*p == ' ')
            p++;
        // A sign is held until the next term and falls back to plus after it. This also admits a
        // leading minus, as in "-d".
        if (*p == '-' || *p == '+') {
            if (*p == '-')
                sign = -sign;
            p++;
            continue;
        }
        int32_t v;
        if (std::isdigit((unsigned char)*p)) {
            v = (int32_t)std::strtol(p, const_cast<char**>(&p), 10);
        } else if (*p == 'd') {
            v = g.d, p++;
        } else if (*p == 'o') {
            v = g.o, p++;
        } else if (*p == 'w') {
            v = g.w, p++;
        } else if (*p == 'B') {
            v = g.B, p++;
        } else {
            // Neither a sign nor a term: the count ends here, and it is valid only if at least one
            // term was read.
            break;
        }
        sum += sign * v;
        sign = 1;
        any = true;
        // Without a sign directly after the term the sum is complete; the space before a suffix
        // such as "to T" therefore stops the count.
        if (*p != '+' && *p != '-')
            break;
    }
    *out = sum;
    return any;
}

// The low n bits. 32 is handled apart because shifting a 32-bit value by its full width is
// undefined in C++; M(5) is 0x1F and M(0) is 0.
uint32_t mask_of(int32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

/* An immediate: M(e), ~M(e), S(e), bit(e) or a number. */
bool eval_value(const char*& p, const Geometry& g, uint32_t* out)
{
    int32_t e = 0;
    // Takes "name(" count ")" at p and leaves the count in e. When the name itself does not match,
    // p stays put, so the next name can be tried at the same place.
    auto arg = [&](const char* fn) {
        const size_t n = std::strlen(fn);
        if (std::strncmp(p, fn, n) != 0)
            return false;
        p += n;
        if (!eval_count(p, g, &e) || *p != ')')
            return false;
        p++;
        return true;
    };
    if (*p == '~' && arg("~M(")) {
        *out = ~mask_of(e);
        return true;
    }
    if (arg("M(")) {
        *out = mask_of(e);
        return true;
    }
    // S(e) is the sign bit of an e-bit field that already stands at the bottom: S(5) = 0x10. It
    // needs e of at least 1.
    if (arg("S(")) {
        *out = 1u << (e - 1);
        return true;
    }
    if (arg("bit(")) {
        *out = 1u << e;
        return true;
    }
    // A plain number goes through the signed count and is then reinterpreted, so "-1" becomes
    // 0xFFFFFFFF.
    int32_t v;
    if (!eval_count(p, g, &v))
        return false;
    *out = (uint32_t)v;
    return true;
}

// Consumes word if the text at p begins with it and otherwise leaves p alone, which lets
// decode_step try one spelling after another.
bool starts(const char*& p, const char* word)
{
    const size_t n = std::strlen(word);
    if (std::strncmp(p, word, n) != 0)
        return false;
    p += n;
    return true;
}

/* One step of the notation, from p up to the next '/' or the end. */
bool decode_step(const char* p, const Geometry& g, BfStep* s)
{
    *s = BfStep{BF_SHLL, BF_X, BF_X, 0, 0};
    struct Shift {
        const char* name;
        BfOp op;
    };
    static const Shift shifts[] = {{"SHLL ", BF_SHLL}, {"SHLR ", BF_SHLR}, {"SHAR ", BF_SHAR},
                                   {"SHLD ", BF_SHLD}, {"SHAD ", BF_SHAD}};
    // The names end in a space, so what follows at once is the count. Steps that are not shifts
    // pass this loop with p still on their first letter.
    for (const Shift& sh : shifts)
        if (starts(p, sh.name)) {
            s->op = sh.op;
            if (!eval_count(p, g, &s->count))
                return false;
            break;
        }
    // A step reaches decode_step without leading blanks, so an end or a blank here can only mean
    // that a shift and its count were just read.
    if (p[0] == 0 || p[0] == ' ') {
        /* a shift: its optional suffix */
    } else if (starts(p, "EXTS.B")) {
        s->op = BF_EXTS_B;
    } else if (starts(p, "EXTS.W")) {
        s->op = BF_EXTS_W;
    } else if (starts(p, "EXTU.B")) {
        s->op = BF_EXTU_B;
    } else if (starts(p, "EXTU.W")) {
        s->op = BF_EXTU_W;
    } else if (starts(p, "SWAP.W")) {
        s->op = BF_SWAP_W;
    } else if (starts(p, "ROTL")) {
        s->op = BF_ROTL;
    } else if (starts(p, "ROTCL t")) {
        // Steps that name t set their registers here, because the default made at the top is x to
        // x. The x,t forms keep that default: t is their second operand and the result goes to x.
        s->op = BF_ROTCL, s->src = s->dst = BF_T;
    } else if (starts(p, "MOVT t")) {
        s->op = BF_MOVT, s->dst = BF_T;
    } else if (starts(p, "SUBC t,t")) {
        s->op = BF_SUBC, s->dst = BF_T;
    } else if (starts(p, "SUBC x,x")) {
        s->op = BF_SUBC;
    } else if (starts(p, "XTRCT x,t")) {
        s->op = BF_XTRCT;
    } else if (starts(p, "ADD x,t")) {
        s->op = BF_ADD_REG;
    } else if (starts(p, "OR x,t")) {
        s->op = BF_OR_REG;
    } else if (starts(p, "XOR x,t")) {
        s->op = BF_XOR_REG;
    } else {
        struct Imm {
            const char* name;
            BfOp op;
        };
        static const Imm imms[] = {{"AND #", BF_AND}, {"OR #", BF_OR},   {"XOR #", BF_XOR},
                                   {"ADD #", BF_ADD}, {"TST #", BF_TST}, {"MOV #", BF_MOV_IMM}};
        bool found = false;
        for (const Imm& im : imms)
            if (starts(p, im.name)) {
                s->op = im.op;
                if (!eval_value(p, g, &s->value))
                    return false;
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    while (*p == ' ')
        p++;
    // "to T" leaves no mark in the step. It only demands a count of 1, since on SuperH the one-bit
    // shift is the one that moves the bit shifted out into T, which a following SUBC, ROTCL or
    // MOVT reads.
    if (starts(p, "to T")) {
        if (s->count != 1)
            return false;
    } else if (starts(p, "on t")) {
        // "on t" reads and writes t, while "into t" keeps x as the source and so leaves x intact
        // for a later step such as XTRCT x,t.
        s->src = s->dst = BF_T;
    } else if (starts(p, "into t")) {
        s->dst = BF_T;
    }
    while (*p == ' ')
        p++;
    // Leftover text makes the step invalid, so a misspelt suffix is refused and not dropped.
    if (*p)
        return false;
    // Only SHLD and SHAD may have a negative count, which turns them into right shifts. For the
    // constant shifts it would mean that the form does not fit this offset.
    if ((s->op == BF_SHLL || s->op == BF_SHLR || s->op == BF_SHAR) && s->count < 0)
        return false;
    return true;
}

// Splits the text at the slashes, trims each piece and decodes it in order. On failure the steps
// decoded so far stay in the vector, so the result counts only when true is returned.
bool decode_sequence(const char* text, const Geometry& g, std::vector<BfStep>* steps)
{
    steps->clear();
    if (std::strcmp(text, "no step") == 0)
        return true;
    std::string all(text);
    size_t at = 0;
    // The comparison includes the end of the text, so that an empty piece after a trailing slash
    // is still seen and refused.
    while (at <= all.size()) {
        size_t end = all.find('/', at);
        if (end == std::string::npos)
            end = all.size();
        std::string one = all.substr(at, end - at);
        while (!one.empty() && one.back() == ' ')
            one.pop_back();
        size_t lead = one.find_first_not_of(' ');
        one = lead == std::string::npos ? "" : one.substr(lead);
        BfStep s;
        if (one.empty() || !decode_step(one.c_str(), g, &s))
            return false;
        /* a count of 0 emits nothing */
        const bool shift = s.op == BF_SHLL || s.op == BF_SHLR || s.op == BF_SHAR || s.op == BF_SHLD || s.op == BF_SHAD;
        if (!(shift && s.count == 0))
            steps->push_back(s);
        at = end + 1;
    }
    return true;
}

/* The entry of a cell ("0: D4; 1-2,8: D2; ...") that lists the offset. */
bool find_entry(const char* cell, int32_t offset, std::string* entry)
{
    // For the cell "0: D4; 1-2,8: D2" and offset 8, the first entry's list does not match, the
    // second matches on its single number, and "D2" is returned. The first entry that lists the
    // offset wins, and an empty cell returns false.
    const std::string c(cell);
    size_t at = 0;
    while (at < c.size()) {
        size_t end = c.find(';', at);
        if (end == std::string::npos)
            end = c.size();
        const std::string e = c.substr(at, end - at);
        const size_t colon = e.find(':');
        if (colon == std::string::npos)
            return false;
        const char* p = e.c_str();
        const char* stop = p + colon;
        // Walks the list before the colon; a single number is treated as a range whose two ends
        // are equal.
        while (p < stop) {
            while (*p == ' ' || *p == ',')
                p++;
            if (p >= stop)
                break;
            char* q;
            const long lo = std::strtol(p, &q, 10);
            long hi = lo;
            if (q == p)
                return false;
            p = q;
            if (*p == '-') {
                hi = std::strtol(p + 1, &q, 10);
                p = q;
            }
            if (offset >= lo && offset <= hi) {
                size_t from = colon + 1;
                while (from < e.size() && e[from] == ' ')
                    from++;
                *entry = e.substr(from);
                return true;
            }
        }
        at = end + 1;
    }
    return false;
}

// Compares whole names, so "S1" does not find "S10". A null result is no error: the entry is then
// itself a sequence in the notation.
const char* find_form(const BfForm* forms, const std::string& name)
{
    for (const BfForm* f = forms; f->name; f++)
        if (name == f->name)
            return f->steps;
    return nullptr;
}

/* --- Emission ---------------------------------------------------------------- */

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context, ILNode** where = nullptr)
{
    // lilMakeNode gets a place to store through in any case; callers that set a field or flag on
    // the node afterwards pass their own pointer.
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, context);
}

// Node kinds whose table entry is not typed count as SI4.
int32_t attr_of(const ILNode* n) { return IL_KindTable[IL_Kind(n)].typed ? lilGetNodeAttr(n) : ATTR_SIGNED_INT_4; }

// The steps read their registers through this call, because one value can serve several of them: x
// in "EXTS.B into t / XTRCT x,t" is an operand twice.
ILNode* use(ILNode* r) { return lilCopyOperandUnmarked(r); }

/* A constant shift split into steps of 16, 8, 2 and 1. */
ILNode* split_shift(BfOp op, ILNode* v, int32_t n, int32_t work)
{
    // 13 becomes 8, 2, 2, 1. The longest split for a count up to 31 is 31 itself, 16, 8, 2, 2, 2,
    // 1, which fits the array.
    int32_t pieces[8];
    int32_t k = 0;
    for (int32_t i = 0; i < n / 16; i++)
        pieces[k++] = 16;
    if ((n / 8) % 2)
        pieces[k++] = 8;
    for (int32_t i = 0; i < (n / 2) % 4; i++)
        pieces[k++] = 2;
    if (n % 2)
        pieces[k++] = 1;
    for (int32_t i = 0; i < k; i++)
        v = op == BF_SHLL ? lilGenLeftShiftConst(use(v), pieces[i], work)
                          : lilGenShift(use(v), pieces[i], op == BF_SHAR, work);
    return v;
}

ILNode* dynamic_shift(ILNode* v, int32_t n, bool logical, int32_t work)
{
    // The count is signed, and its upper word repeats the sign: -27 is passed as 0xFFFFFFE5 with
    // 0xFFFFFFFF above it. Both directions use the left-shift node.
    ILNode* count = make(IL_LOAD_CONSTANT, lilMakeImmediate((uint32_t)n, (uint32_t)(n >> 31)), nullptr, work,
                         CONTEXT_DEFAULT);
    ILNode* op = nullptr;
    ILNode* r = make(IL_LEFT_SHIFT, use(v), count, work, CONTEXT_DEFAULT, &op);
    // The flag is all that tells SHLD from SHAD here; with a negative count it decides between
    // zeros and copies of the sign coming in at the top.
    lilSetShiftFlag(op, logical);
    return r;
}

ILNode* extend(ILNode* v, BfOp op, int32_t work)
{
    ILNode* n = nullptr;
    const bool sign = op == BF_EXTS_B || op == BF_EXTS_W;
    const int32_t size = op == BF_EXTS_B || op == BF_EXTU_B ? 1 : 2;
    ILNode* r = make(sign ? IL_SIGN_EXTEND : IL_BITFIELD_GET, use(v), nullptr, work, CONTEXT_DEFAULT, &n);
    if (sign) {
        Lil_SetField(n, LF_SourceByteSize, size);
    } else {
        // The bit position counts from the top of the register, so it depends on the register
        // size: EXTU.B takes 8 bits at position 24 of 32, or at 56 of 64.
        const int32_t reg = opt_lilgen_64bit || opt_lilgen_64bit_inst ? 64 : 32;
        Lil_SetField(n, LF_BitfieldGetBitPosition, reg - 8 * size);
        Lil_SetField(n, LF_BitfieldGetBitLength, 8 * size);
    }
    return r;
}

/* The steps as LIL on x; the register that the last step wrote is the value. */
ILNode* emit_steps(const std::vector<BfStep>& steps, ILNode* x, bool is_signed, int32_t width)
{
    const int32_t work = is_signed ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4;
    // Indexed by BF_X and BF_T. t has no value until some step writes it.
    ILNode* reg[2] = {x, nullptr};
    int32_t last = BF_X;
    /* the one-bit field's additions and masks are plain immediates */
    auto constant = [&](uint32_t v, bool immediate) {
        return immediate ? lilMakeImmediate(v, (uint32_t)((int32_t)v >> 31))
                         : lilMakeConstNode(v, (uint32_t)((int32_t)v >> 31), work);
    };
    for (const BfStep& s : steps) {
        ILNode* src = reg[s.src];
        // The three exempt operations do not read their src register; for the others an empty one
        // means that the sequence reads t before setting it.
        if (!src && s.op != BF_MOVT && s.op != BF_SUBC && s.op != BF_MOV_IMM)
            LOGICAL_ERROR(1, "ビットフィールド展開の手順がおかしい");
        ILNode* r = nullptr;
        switch (s.op) {
        case BF_SHLL:
        case BF_SHLR:
        case BF_SHAR: r = split_shift(s.op, src, s.count, work); break;
        case BF_SHLD:
        case BF_SHAD: r = dynamic_shift(src, s.count, s.op == BF_SHLD, work); break;
        case BF_EXTS_B:
        case BF_EXTS_W:
        case BF_EXTU_B:
        case BF_EXTU_W: r = extend(src, s.op, work); break;
        case BF_AND: r = make(IL_AND, use(src), constant(s.value, width == 1), work, CONTEXT_DEFAULT); break;
        case BF_OR: r = make(IL_OR, use(src), constant(s.value, false), work, CONTEXT_TARGET_1ST_OPERAND); break;
        case BF_XOR:
            r = make(IL_EXCLUSIVE_OR, use(src), constant(s.value, false), work, CONTEXT_TARGET_1ST_OPERAND);
            break;
        case BF_ADD: r = make(IL_INT_ADD, use(src), constant(s.value, width == 1), work, CONTEXT_DEFAULT); break;
        case BF_TST:
            lilGenCompare(use(src), lilMakeConstNode(s.value, 0, work), true, COND_TST, work, false);
            // TST writes only the T bit. Skipping the update below keeps both registers and last
            // as they were; the next step must pick up T before anything changes it.
            continue;
        case BF_ADD_REG: r = make(IL_INT_ADD, use(src), use(reg[BF_T]), work, CONTEXT_TARGET_1ST_OPERAND); break;
        case BF_OR_REG: r = make(IL_OR, use(src), use(reg[BF_T]), work, CONTEXT_DEFAULT); break;
        case BF_XOR_REG: r = make(IL_EXCLUSIVE_OR, use(src), use(reg[BF_T]), work, CONTEXT_DEFAULT); break;
        case BF_ROTL:
        case BF_ROTCL:
            r = lilGenInPlaceWithT(IL_LEFT_ROTATE, use(src), lilMakeImmediate(1, 0), work, s.op == BF_ROTCL);
            break;
        case BF_MOVT:
            r = make(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_SR_T), nullptr, work, CONTEXT_DEFAULT);
            break;
        // The result is 0 - T, that is 0 or all ones. The old value of x is handed over for SUBC
        // x,x, whereas t may not have a value yet.
        case BF_SUBC: r = lilGenTMask(s.dst == BF_X ? use(reg[BF_X]) : nullptr, work); break;
        case BF_SWAP_W: r = make(IL_SWAP, use(src), nullptr, work, CONTEXT_DEFAULT); break;
        case BF_XTRCT: r = make(IL_XTRCT, use(src), use(reg[BF_T]), work, CONTEXT_TARGET_1ST_OPERAND); break;
        case BF_MOV_IMM:
            r = make(IL_LOAD_CONSTANT, lilMakeImmediate(s.value, (uint32_t)((int32_t)s.value >> 31)), nullptr,
                     ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
            break;
        }
        reg[s.dst] = r;
        last = s.dst;
    }
    // With no steps this is x itself. "MOVT t / ADD #-1 on t" ends in t, and a sequence closed by
    // XTRCT x,t ends in x.
    return reg[last];
}

} // namespace

bool lilBitfieldSteps(bool is_signed, bool dynamic_shift, int32_t size, int32_t width, int32_t offset,
                      std::vector<BfStep>* steps, std::string* error)
{
    steps->clear();
    const int32_t B = 8 * size;
    // This check must come before the table access: width is the row index, and offset + width <=
    // B keeps d from going negative.
    if ((size != 1 && size != 2 && size != 4) || width < 1 || width > 32 || offset < 0 || offset + width > B) {
        *error = "no such geometry";
        return false;
    }
    const BfRow* rows = is_signed ? (dynamic_shift ? kSignedDynRows : kSignedConstRows)
                                  : (dynamic_shift ? kUnsignedDynRows : kUnsignedConstRows);
    const BfForm* forms = is_signed ? (dynamic_shift ? kSignedDynForms : kSignedConstForms)
                                    : (dynamic_shift ? kUnsignedDynForms : kUnsignedConstForms);
    // The columns stand for containers of 1, 2 and 4 bytes.
    const char* cell = rows[width].cell[size == 1 ? 0 : size == 2 ? 1 : 2];
    /* a 32-bit field is the widened container itself */
    if (width == 32)
        return true;
    std::string entry;
    if (!find_entry(cell, offset, &entry)) {
        *error = "offset not in the table";
        return false;
    }
    const char* text = find_form(forms, entry);
    // The form's text is evaluated with the numbers of this field, which is how one form serves
    // many offsets and widths.
    const Geometry g{B, offset, width, B - offset - width};
    if (!decode_sequence(text ? text : entry.c_str(), g, steps)) {
        *error = "bad sequence: " + entry;
        return false;
    }
    return true;
}

int32_t lilGetBitfieldUnitSize(const ILNode* value)
{
    // Only the size matters here; signedness comes from the attribute asked for in lilGenBitfield.
    switch (attr_of(value)) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1: return 1;
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: return 2;
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4: return 4;
    default: LOGICAL_ERROR(1, "ビットフィールド展開しない型があらわれた");
    }
}

ILNode* lilGenBitfield(ILNode* container, int32_t width, int32_t offset, int32_t attr)
{
    const int32_t size = lilGetBitfieldUnitSize(container);
    // The signedness of the result selects the tables and the working type, while the container's
    // own type gives the size.
    const bool is_signed = attr == ATTR_SIGNED_INT_1 || attr == ATTR_SIGNED_INT_2 || attr == ATTR_SIGNED_INT_4;
    const int32_t work = is_signed ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4;
    ILNode* x = make(IL_INT_COPY, container, nullptr, work, CONTEXT_DEFAULT);
    ILNode* r = x;
    // A 32-bit field needs no steps and goes straight to the final conversion.
    if (width >= 1 && width <= 31) {
        std::vector<BfStep> steps;
        std::string error;
        // The offset is reduced to the container's own bits: 37 with a 4-byte container becomes 5.
        if (!lilBitfieldSteps(is_signed, lilCpuHasDynamicShift(), size, width, offset % (8 * size), &steps, &error))
            LOGICAL_ERROR(1, "ビットサイズ不正");
        r = emit_steps(steps, x, is_signed, width);
    }
    // The steps yield a 32-bit value, so a narrower result type needs one more copy.
    if (attr_of(r) != attr)
        r = make(IL_INT_COPY, use(r), nullptr, attr, CONTEXT_DEFAULT);
    return r;
}
