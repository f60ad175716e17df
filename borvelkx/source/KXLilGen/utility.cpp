/*
 * Constants, immediates and reference points of new nodes.
 *
 * LIL carries a constant either as an IMMEDIATE, whose value sits in the node,
 * or as a LIL_CONST, which names a dictionary constant in a literal pool.  With
 * not_use_integral_const (the default) integer constants are never LIL_CONSTs:
 * each is loaded once into a global temporary from an IMMEDIATE and the
 * literal pool is left to pseudo-code generation.  The reference-point helpers
 * give every new memory access the data-flow reference that the low-level
 * optimizer relies on; they make nothing when the function is not optimized.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "KXLilGen/lil_gen.h"

/* --- Range tests ------------------------------------------------------------- */

bool lilIsInBitRange(int32_t value, int32_t bits, bool is_unsigned)
{
    // A width outside 1 to 32 fits nothing, so the answer is false instead of an undefined shift.
    // The bounds are worked out in 64 bits: with 4 bits the signed range is -8 to 7 and the
    // unsigned range 0 to 15, and with 32 bits the unsigned limit 4294967295 still does not
    // overflow.
    if (bits < 1 || bits > 32)
        return false;
    const int64_t v = value;
    if (is_unsigned)
        return v >= 0 && v <= (int64_t)((1ull << bits) - 1);
    return v >= -(int64_t)(1ull << (bits - 1)) && v <= (int64_t)(1ull << (bits - 1)) - 1;
}

// Same question as lilIsInBitRange with 8 bits: 200 passes as unsigned but not as signed, and -1
// the other way round.
bool lilIsImm8(int32_t value, bool is_unsigned)
{
    return is_unsigned ? (value >= 0 && value <= 255) : (value >= -128 && value <= 127);
}

/* --- Queries on constant nodes ---------------------------------------------- */

static const Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, IL_WORD_SYMBOL); }

/* The address of a symbol is a constant whose value only the linker knows:
 * its entry's value word is the offset from the symbol, never the value. */
static bool is_int_const(const ILNode* n)
{
    // The node test comes first because it also rejects null, and the type and symbol are read
    // only after it. The dictionary entry is read through IL_WORD_SYMBOL for both constant kinds,
    // while the builders below store it through LIL_WORD_CONST_CSYM, so the two indices must name
    // the same word.
    return lilIsConstNode(n) && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER && csym_of(n) &&
           !csym_of(n)->BaseSymbol;
}

// An IMMEDIATE does not count here, because it carries its value in the node and has no dictionary
// entry for the callers to read.
bool lilIsConstNode(const ILNode* n) { return n && (IL_Kind(n) == IL_CONST || IL_Kind(n) == IL_LIL_CONST); }

bool lilIsPlainIntConst(const ILNode* n)
{
    if (!is_int_const(n))
        return false;
    // Only a LIL_CONST has its mark word tested; one that carries CONST_SP_OFFSET is not a plain
    // number, although lilGetIntConstValue would still return its value. Callers that need a true
    // constant must ask this question first.
    return IL_Kind(n) == IL_CONST || !(IL_Word(n, LIL_WORD_CONST_MARKS) & CONST_SP_OFFSET);
}

bool lilIsPlainImmediate(const ILNode* n)
{
    // Plain means that the five header bits from bit 10 upward are all zero and IMM_SP_OFFSET is
    // not set. An IMMEDIATE that fails either test must not be folded by its value word alone.
    return n && IL_Kind(n) == IL_IMMEDIATE && ((IL_Header(n) >> 10) & 0x1F) == 0 &&
           !(IL_Word(n, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET);
}

// Complements lilIsConstNode: these are the two constant forms of the LIL, so an IL_CONST is
// refused here.
bool IsLilConstOrImmediate(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_CONST || IL_Kind(n) == IL_IMMEDIATE); }

bool lilGetIntConstValue(const ILNode* n, int32_t* value)
{
    // On every false return *value is left as it was, so a caller must test the result before
    // reading it.
    if (!is_int_const(n))
        return false;
    const Csym* c = csym_of(n);
    const uint32_t low = Csym_Low(c);
    const int32_t attr = lilGetNodeAttr(n);
    // The entry's size picks the width and the node's attribute picks the extension. A low word of
    // 0xFF in a 1-byte entry gives -1 for ATTR_SIGNED_INT_1 and 255 for any other attribute. A
    // 4-byte value is handed over bit for bit, so an unsigned 0xFFFFFFFF arrives as -1. An 8-byte
    // constant is refused, even when its value would fit.
    switch (c->ByteSize) {
    case 1: *value = attr == ATTR_SIGNED_INT_1 ? (int32_t)(int8_t)low : (int32_t)(low & 0xFF); return true;
    case 2: *value = attr == ATTR_SIGNED_INT_2 ? (int32_t)(int16_t)low : (int32_t)(low & 0xFFFF); return true;
    case 4: *value = (int32_t)low; return true;
    default: return false;
    }
}

bool lilGetImmediateValue(const ILNode* n, int32_t* value)
{
    // Only the low 32 bits of the value word are returned; a high half given to lilMakeImmediate
    // is not seen here.
    if (!lilIsPlainImmediate(n))
        return false;
    *value = (int32_t)(uint32_t)IL_Word(n, LIL_WORD_IMMEDIATE_VALUE);
    return true;
}

// Inherits the checks of lilGetUnsignedIntConst, so a node that is no integer constant is a
// logical error and not a false return. An 8-byte value is cut to its low word: 0x100000005 comes
// back as 5, which is why lilGetImm8Const tests the size first.
int32_t lilGetSignedIntConst(const ILNode* n)
{
    /* the low word of the value, extended as its own type says */
    return (int32_t)lilGetUnsignedIntConst(n);
}

/* --- Builders ----------------------------------------------------------------- */

ILNode* lilMakeImmediate(uint32_t low, uint32_t high)
{
    ILNode* n = IL_NewNode(IL_IMMEDIATE);
    IL_SetWord(n, LIL_WORD_IMMEDIATE_VALUE, (uintptr_t)(((uint64_t)high << 32) | low));
    return n;
}

/* A dictionary constant without a location gets its literal pool entry now:
 * the one location of that constant for the rest of the unit. */
static void give_literal_location(Csym* c, int32_t size, int32_t kind)
{
    // Dictionary constants are shared between nodes, so one that already has a location must keep
    // it; a second allocation would leave earlier users pointing at another entry. The section
    // kind is set only after the location exists, and it is what makes the next call return here.
    if (!c || Csym_SectionKind(c) != SK_NO_LOCATION || size <= 0)
        return;
    c->Location = Loc_AllocConstant(size, (uint32_t)size, kind);
    Csym_SetSectionKind(c, kind);
}

bool lilMakeDispOperand(uint32_t address, int32_t offset, int32_t attr, uint32_t* part, int32_t* displacement)
{
    // Splits an absolute address into a base and a displacement of 0 to 15 units of the access
    // size. A type that is not 1, 2 or 4 bytes wide is refused, and both outputs stay untouched on
    // failure.
    uint32_t size = 0;
    switch (attr) {
    case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: size = 1; break;
    case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2: size = 2; break;
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_POINTER: size = 4; break;
    default: return false;
    }
    // The sum is unsigned, so a negative offset wraps to the right address. An address that is not
    // a multiple of the access size has no such form.
    const uint32_t at = address + (uint32_t)offset;
    if (at % size != 0)
        return false;
    // Rounding down to a multiple of 16 units lets neighbouring accesses share one base. For a
    // 4-byte access at 0x1000 with offset 72, at is 0x1048, the remainder modulo 64 is 8, and the
    // result is part 0x1040 with displacement 8.
    const uint32_t rest = at % (16u * size);
    *part = at - rest;
    *displacement = (int32_t)rest;
    return true;
}

ILNode* lilMakeLilConst(uint32_t low, uint32_t high, int32_t attr)
{
    // Types narrower than 4 bytes are widened and a pointer becomes an unsigned integer of the
    // target's width before the lookup, so that the node's type, the dictionary entry and the size
    // of the literal all agree. The caller must pass words already extended to the wider type,
    // because only the attribute changes here.
    switch (attr) {
    case ATTR_POINTER: attr = opt_lilgen_64bit ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4; break;
    case ATTR_SIGNED_INT_1: case ATTR_SIGNED_INT_2: attr = ATTR_SIGNED_INT_4; break;
    case ATTR_UNSIGNED_INT_1: case ATTR_UNSIGNED_INT_2: attr = ATTR_UNSIGNED_INT_4; break;
    default: break;
    }
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, attr);
    Csym* c = Dict_LookupIntConst(attr, low, high);
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, c);
    give_literal_location(c, lilGetTypeSize(attr), SK_INT_LITERAL);
    return n;
}

// Reinterprets bits and converts nothing: a single-precision 1.0 becomes the integer 0x3F800000.
// Only the low word is taken, so for an 8-byte constant this is the low half alone. The argument
// must be a constant with a dictionary entry, since neither is checked.
ILNode* lilConstBitsAsInt(const ILNode* c)
{
    return lilMakeLilConst(Csym_Low(IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM)), 0, ATTR_SIGNED_INT_4);
}

// Zero is refused along with negative and misaligned displacements, so a true result means that a
// displacement is really needed and fits. With size 4, 60 is the last one accepted (15 units) and
// 64 is too far.
bool lilIsShortDisp(int32_t size, int32_t displacement)
{
    if (displacement <= 0 || (size != 1 && size != 2 && size != 4) || displacement % size != 0)
        return false;
    return displacement / size <= 15;
}

ILNode* lilMakeConstNode(uint32_t low, uint32_t high, int32_t attr)
{
    // In the default mode the value travels as an IMMEDIATE into a load that belongs to the global
    // temporaries, and the caller receives its own copy of the operand, so that the node of the
    // load is not linked into two places.
    if (opt_lilgen_not_use_integral_const) {
        ILNode* ignored = nullptr;
        ILNode* t = lilMakeNode(IL_LOAD_CONSTANT, lilMakeImmediate(low, high), nullptr, attr, &ignored,
                                CONTEXT_GLOBAL_TEMP);
        return lilCopyOperand(t);
    }
    // Here the attribute is kept exactly as given, without the widening of lilMakeLilConst, and no
    // literal pool location is assigned.
    if (opt_lilgen_kxc_exp_attribute) {
        ILNode* n = IL_NewNode(IL_LIL_CONST);
        lilSetNodeAttr(n, attr);
        IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, Dict_LookupIntConst(attr, low, high));
        return n;
    }
    return lilMakeLilConst(low, high, attr);
}

// Zero is an IMMEDIATE in every mode. The shift by 31 supplies the high word as a sign extension:
// 5 gets high word 0 and -5 gets 0xFFFFFFFF, so the 64-bit value equals the 32-bit one.
ILNode* lilMakeIntOperand(int32_t value, int32_t attr)
{
    if (opt_lilgen_not_use_integral_const || value == 0)
        return lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31));
    return lilMakeConstNode((uint32_t)value, (uint32_t)(value >> 31), attr);
}

// The entry is looked up by symbol and offset together, and low is the offset, not an address. The
// literal pool slot has pointer size and is given even when integer constants otherwise stay out
// of the pool.
ILNode* lilMakeAddressConst(DictSymbol* symbol, uint32_t low, uint32_t /*high*/)
{
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, ATTR_POINTER);
    Csym* c = Dict_LookupIntConstAlt(symbol, (int32_t)low);
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, c);
    give_literal_location(c, PointerSize, SK_INT_LITERAL);
    return n;
}

/* --- Reference points ---------------------------------------------------------- */

void lilMakeLilIdOf(Result* out, ILNode* leaf)
{
    *out = Result{};
    // An optimized leaf goes through the conversion so that its reference point is carried over; a
    // plain one gets a new LIL_ID that names the same symbol. Attribute and type code are copied
    // as a pair, which keeps the volatile bit that lilHasVolatileReference tests.
    if (IL_Kind(leaf) == IL_OPT_ID) {
        out->part[0] = Convert_Ref_Node_To_LIL(leaf);
        return;
    }
    ILNode* n = IL_NewNode(IL_LIL_ID);
    const TypePair t = IL_GetNodeType(leaf);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, LIL_WORD_ID_SYMBOL, IL_WordPtr<DictSymbol>(leaf, IL_WORD_SYMBOL));
    out->part[0] = n;
}

ILNode* lilNewStackRefPoint(int32_t offset, int32_t attr)
{
    // Null is a normal result without optimization, and the splitting helpers below pass it
    // through. The scratch node serves only to turn an attribute into the matching type pair.
    if (!opt_back_is_optimize)
        return nullptr;
    ILNode* scratch = lilGetScratchTypeNode();
    lilSetNodeAttr(scratch, attr);
    return Make_Ref_Node_Of_Stack_Object(0, 0, offset, IL_GetNodeType(scratch));
}

ILNode* lilNewStackRefPointOfSize(int32_t offset, int32_t size)
{
    // An empty block touches no memory and gets no reference point.
    if (!opt_back_is_optimize || size < 1)
        return nullptr;
    /* a block of bytes: the string kind, whose attribute is its size */
    const TypePair type = {(uint32_t)size, (uint32_t)ATTR_KIND_STRING};
    return Make_Ref_Node_Of_Stack_Object(0, 0, offset, type);
}

/* A call made here carries the anchor the data flow expects of every call: a
 * dummy reference of the side-effect object, to which the objects the call
 * touches are chained. */
ILNode* lilNewRefPoint(void)
{
    ILNode* anchor = Make_Ref_Node_Of_Object(Dflow_SideEffectObject(), REF_DEFINE_AND_USE);
    RP_SetType(RP(anchor), DUMMY_REF);
    return anchor;
}

/* A memory access whose object is not known refers to any object. */
ILNode* lilNewAnyObjectRefPoint(void)
{
    return Make_Ref_Node_Of_Object(Dflow_Sentinels[SENT_ANY_OBJECT], REF_DEFINE_AND_USE);
}

bool lilIsSameLocation(const ILNode* a, const ILNode* b)
{
    // Two missing operands match and a missing one never matches a present one; the comparison of
    // the optional children of an indirect access relies on this.
    if (!a || !b)
        return !a && !b;
    // An 8-byte integer is reported as different even from itself, so callers never treat such an
    // access as one repeated location. A false result therefore means not known to be the same,
    // and it must not be used as proof that two accesses are apart.
    if (IL_KindTable[IL_Kind(a)].typed) {
        const int32_t attr = lilGetNodeAttr(a);
        if (attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8)
            return false;
    }
    if (IL_Kind(a) != IL_Kind(b))
        return false;
    switch (IL_Kind(a)) {
    case IL_ARRAY_BASE:
    case IL_ID:
    case IL_LIL_ID: return IL_Word(a, IL_WORD_SYMBOL) == IL_Word(b, IL_WORD_SYMBOL);
    case IL_TEMP: return IL_Word32(a, IL_WORD_TEMP) == IL_Word32(b, IL_WORD_TEMP);
    case IL_LIL_TEMP: return lilTempNumber(a) == lilTempNumber(b);
    // Optimized leaves are compared by the data-flow object of their reference points. Without a
    // reference point on both sides the answer is false.
    case IL_OPT_ID:
    case IL_LIL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_TEMP: return RP(a) && RP(b) && RP(a)->Object == RP(b)->Object;
    // Two computed accesses are the same only if the words beside the operands, the type and all
    // three operands agree; operands are compared by this same function, so a constant among them,
    // being no location, makes the result false.
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
        if (IL_Word(a, IL_WORD_BYTE) != IL_Word(b, IL_WORD_BYTE) || IL_Word(a, 3) != IL_Word(b, 3))
            return false;
        if (lilGetNodeAttr(a) != lilGetNodeAttr(b))
            return false;
        return lilIsSameLocation(IL_Op(a, 1), IL_Op(b, 1)) && lilIsSameLocation(IL_Op(a, 2), IL_Op(b, 2)) &&
               lilIsSameLocation(IL_Op(a, 3), IL_Op(b, 3));
    default: return false;
    }
}

bool lilHasVolatileReference(const ILNode* n)
{
    // Under kxc_volatile_opt the whole question is answered with no, for every tree.
    if (!n || opt_lilgen_kxc_volatile_opt)
        return false;
    const int32_t k = IL_Kind(n);
    // An object that the analysis marked UNOPTIMIZABLE counts as volatile even if its type does
    // not say so.
    if (k == IL_OPT_ID || k == IL_OPT_TEMP || k == IL_LIL_OPT_ID || k == IL_LIL_OPT_TEMP || k == IL_OPT_REG) {
        if (RP(n) && RP(n)->Object && RP(n)->Object->AnalysisLevel == UNOPTIMIZABLE)
            return true;
    }
    if (IL_KindTable[k].typed && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE))
        return true;
    // The children are visited next, so a node whose shape cannot be walked has to stop here.
    if (!IL_HasWalkableShape(n))
        LOGICAL_ERROR(1, "子供の数がおかしい");
    return IL_AnyChild(n, lilHasVolatileReference);
}

void lilNewRefPointFor(ILNode* call_ref, Object* object, int32_t kind)
{
    // A call without an anchor, or an anchor without a reference point, has nothing to chain to,
    // and the object is left out silently.
    if (!call_ref || !object || !RP(call_ref))
        return;
    ILNode* dummy = Make_Dummy_Ref_Node_For_Call(nullptr, object, kind);
    if (!dummy || !RP(dummy))
        return;
    /* on the anchor's chain of dependent references, where the call-site
     * registration looks for them */
    Set_Alias_RefPoint(call_ref, dummy, 1);
}

ILNode* lilSplitRefPoint(ILNode* ref, int32_t part_size, int32_t index, int32_t attr)
{
    // The part is chosen by its index, in units of part_size. A pair already consists of separate
    // references, one for each half, so splitting it is a logical error.
    if (!ref)
        return nullptr;
    if (IL_Kind(ref) == IL_PAIR)
        LOGICAL_ERROR(1, "ペア参照点の分割参照点は作成できない");
    return Split_RefPoint(ref, part_size, index, attr);
}

ILNode* lilSplitConstRefPoint(ILNode* ref, int32_t size, int32_t offset, int32_t attr)
{
    // Same rules as lilSplitRefPoint, but the part is given by its offset and so need not lie on a
    // multiple of its size.
    if (!ref)
        return nullptr;
    if (IL_Kind(ref) == IL_PAIR)
        LOGICAL_ERROR(1, "ペア参照点の分割参照点は作成できない");
    return Split_RefPoint_At_Offset(ref, size, offset, attr);
}

/* --- More constant queries and builders ---------------------------------------- */

bool lilGetImm8Const(const ILNode* n, int32_t* value)
{
    // The size test guards the value below, which is cut to 32 bits: an 8-byte 0x100000005 would
    // otherwise pass as 5. The value is first extended by its own type, so the byte 0xC8 is
    // accepted as -56 when signed and refused as 200 when unsigned.
    if (!is_int_const(n) || csym_of(n)->ByteSize > 4)
        return false;
    const int32_t v = lilGetSignedIntConst(n);
    if (!lilIsImm8(v, false))
        return false;
    *value = v;
    return true;
}

bool lilGetShortConstValue(const ILNode* n, int32_t* value)
{
    if (!is_int_const(n))
        return false;
    const Csym* c = csym_of(n);
    int32_t v = 0;
    switch (c->ByteSize) {
    case 1:
    // The result needs no test, because the checks of lilGetIntConstValue for these sizes have
    // already been passed above.
    case 2: lilGetIntConstValue(n, &v); *value = v; return true;
    case 4:
        v = (int32_t)Csym_Low(c);
        if (v < -32768 || v > 32767)
            return false;
        *value = v;
        return true;
    case 8: {
        // The range is tested on all 64 bits, so 0x100000005 is refused although its low word is
        // small, and -1 with both words 0xFFFFFFFF is accepted.
        const int64_t w = (int64_t)(((uint64_t)Csym_High(c) << 32) | Csym_Low(c));
        if (w < -32768 || w > 32767)
            return false;
        *value = (int32_t)w;
        return true;
    }
    default: return false;
    }
}

bool lilGetFloatConstValue(const ILNode* n, double* value, bool* is_single)
{
    // The value is rebuilt from its bit pattern: a double has its sign and exponent in the high
    // word, so 1.0 is high 0x3FF00000 and low 0. The bytes are copied because reading them through
    // a pointer of another type is undefined. A single is widened without loss, and is_single
    // tells the caller which type it was.
    if (!lilIsConstNode(n) || !csym_of(n) || Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) != ATTR_KIND_FLOAT)
        return false;
    const Csym* c = csym_of(n);
    const int32_t attr = lilGetNodeAttr(n);
    if (attr == ATTR_FLOAT_8) {
        const uint64_t bits = ((uint64_t)Csym_High(c) << 32) | Csym_Low(c);
        double d;
        static_assert(sizeof d == sizeof bits, "double is 8 bytes");
        __builtin_memcpy(&d, &bits, sizeof d);
        *value = d;
        *is_single = false;
        return true;
    }
    if (attr == ATTR_FLOAT_4) {
        const uint32_t bits = Csym_Low(c);
        float f;
        __builtin_memcpy(&f, &bits, sizeof f);
        *value = f;
        *is_single = true;
        return true;
    }
    return false;
}

bool lilGetConstValueKind(const ILNode* n)
{
    // True means that the high word carries nothing: every constant of up to 4 bytes, and an
    // 8-byte one such as 7. An 8-byte -1 has high word 0xFFFFFFFF and gives false.
    if (!is_int_const(n))
        return false;
    const Csym* c = csym_of(n);
    switch (c->ByteSize) {
    case 1: case 2: case 4: return true;
    case 8: return Csym_High(c) == 0;
    default: LOGICAL_ERROR(1, "定数のサイズがおかしい");
    }
}

int64_t lilGetUnsignedIntConst(const ILNode* n)
{
    if (!lilIsConstNode(n))
        LOGICAL_ERROR(1, "定数ノードでない");
    if (!is_int_const(n))
        LOGICAL_ERROR(1, "整数型でない");
    const Csym* c = csym_of(n);
    const uint32_t low = Csym_Low(c);
    // In spite of the name, the sign bit of the node's type decides: a 4-byte 0xFFFFFFFF is -1
    // when signed and 4294967295 when unsigned. An 8-byte value is returned as its bits, so an
    // unsigned one from 2^63 upward appears negative.
    const bool is_signed = (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0;
    switch (c->ByteSize) {
    case 1: return is_signed ? (int64_t)(int8_t)low : (int64_t)(low & 0xFF);
    case 2: return is_signed ? (int64_t)(int16_t)low : (int64_t)(low & 0xFFFF);
    case 4: return is_signed ? (int64_t)(int32_t)low : (int64_t)low;
    case 8: return (int64_t)(((uint64_t)Csym_High(c) << 32) | low);
    default: LOGICAL_ERROR(1, "定数のサイズがおかしい");
    }
}

DictSymbol* lilGetConstDictField(const ILNode* n)
{
    // A result other than null marks an address constant, whose value words hold an offset from
    // this symbol; an ordinary number gives null. An IL_CONST is not looked at.
    if (!n || IL_Kind(n) != IL_LIL_CONST || !csym_of(n))
        return nullptr;
    return csym_of(n)->BaseSymbol;
}

ILNode* lilMakeFloatConst(uint32_t low, uint32_t high, int32_t attr)
{
    double value;
    // The words are bits, not a number. A single uses low only and is widened, because the
    // dictionary lookup takes a double together with the attribute; any other attribute is read as
    // a full double.
    if (attr == ATTR_FLOAT_4) {
        float f;
        __builtin_memcpy(&f, &low, sizeof f);
        value = f;
    } else {
        const uint64_t bits = ((uint64_t)high << 32) | low;
        __builtin_memcpy(&value, &bits, sizeof value);
    }
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, attr);
    Csym* c = Dict_LookupFloatConst(attr, value);
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, c);
    give_literal_location(c, lilGetTypeSize(attr), SK_FLOAT_LITERAL);
    return n;
}

void lilSplitWideConst(Result* out, const ILNode* n)
{
    if (!lilIsConstNode(n) || !csym_of(n))
        LOGICAL_ERROR(1, "定数ノードでない");
    const Csym* c = csym_of(n);
    const uint32_t low = Csym_Low(c), high = Csym_High(c);
    // Each half becomes a signed 4-byte constant of its own, so each is extended by its own top
    // bit. For 0x0000000180000002 the low half gets high word 0xFFFFFFFF and the high half, 1,
    // gets 0.
    ILNode* lo = lilMakeConstNode(low, (uint32_t)((int32_t)low >> 31), ATTR_SIGNED_INT_4);
    ILNode* hi = lilMakeConstNode(high, (uint32_t)((int32_t)high >> 31), ATTR_SIGNED_INT_4);
    if (opt_lilgen_kxc_64bit_const_to_temp) {
        ILNode* ignored = nullptr;
        lo = lilMakeNode(IL_LOAD_CONSTANT, lo, nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
        hi = lilMakeNode(IL_LOAD_CONSTANT, hi, nullptr, ATTR_SIGNED_INT_4, &ignored, CONTEXT_DEFAULT);
    }
    *out = Result{};
    // The parts stand in memory order: on a big-endian target part 0 is the high word, 1 in the
    // example above, and on a little-endian target it is the low word.
    out->part[0] = lilTargetIsBigEndian() ? hi : lo;
    out->part[1] = lilTargetIsBigEndian() ? lo : hi;
    out->flags = lilGetNodeAttr(n) == ATTR_FLOAT_8 ? RESULT_FLOATING_IN_2_REGS : RESULT_LOW_WORD_ONLY;
}

ILNode* lilLoadConstToTemp(ILNode* n)
{
    // Anything but a LIL_CONST, null included, comes back unchanged, so the function can be
    // applied to any operand.
    if (!n || IL_Kind(n) != IL_LIL_CONST)
        return n;
    const int32_t attr = lilGetNodeAttr(n);
    if (attr == ATTR_SIGNED_ACCUM_4 || attr == ATTR_SIGNED_ACCUM_8)
        LOGICAL_ERROR(1, "定数値の型がおかしい。");
    ILNode* ignored = nullptr;
    return lilMakeNode(IL_LOAD_CONSTANT, n, nullptr, attr, &ignored, CONTEXT_DEFAULT);
}

/* --- More reference points and location tests ------------------------------------ */

ILNode* lilNewGbrMemRefPoint(bool uses, bool defines, int32_t attr)
{
    // The check of the flags runs only when optimizing; a reference that neither reads nor writes
    // would tell the data flow nothing.
    if (!opt_back_is_optimize)
        return nullptr;
    if (!uses && !defines)
        LOGICAL_ERROR(1, "参照・設定フラグがおかしい");
    ILNode* scratch = lilGetScratchTypeNode();
    lilSetNodeAttr(scratch, attr);
    return Make_Ref_Node_Of_Gbr_Object(uses ? 1 : 0, defines ? 1 : 0, IL_GetNodeType(scratch));
}

void lilMakeLilConstOf(Result* out, const ILNode* mil_const)
{
    *out = Result{};
    // The new node shares the dictionary entry and keeps the type as it is. Unlike lilMakeLilConst
    // it neither widens the type nor assigns a literal pool location.
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    const TypePair t = IL_GetNodeType(mil_const);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, IL_WordPtr<Csym>(mil_const, IL_WORD_SYMBOL));
    out->part[0] = n;
}

ILNode* lilConvertRefNode(ILNode* n)
{
    if (!n)
        return nullptr;
    if (IL_Kind(n) == IL_OPT_ID)
        return Convert_Ref_Node_To_LIL(n);
    if (IL_Kind(n) == IL_MIL_PAIR) {
        ILNode* pair = IL_NewNode(IL_PAIR);
        for (ILNode* e = IL_ListFirst(n); e;) {
            // The successor is fetched first, since converting an element and appending it to the
            // new pair may change its link.
            ILNode* next = IL_NextElement(e);
            IL_ListAppend(pair, Convert_Ref_Node_To_LIL(e));
            e = next;
        }
        return pair;
    }
    // Any other kind has no reference to convert and yields null.
    return nullptr;
}

static bool under_assign_to_same(const ILNode* e, const ILNode* t)
{
    // The expression must be the right side of the assignment itself, as x & 3 is in x = x & 3;
    // deeper inside a larger expression it does not qualify.
    const ILNode* p = IL_ParentThroughLinks(e);
    return p && IL_Kind(p) == IL_ASSIGN && IL_Op(p, 2) == e && lilIsSameLocation(IL_Op(p, 1), t);
}

bool lilIsByteBitOpOnSelf(const ILNode* e, const ILNode* t)
{
    if (!e || !t)
        return false;
    // All conditions must hold for a read, modify and write of one byte in memory: an AND, OR or
    // XOR of byte type, a constant that fits eight unsigned bits, a target in static storage and
    // an assignment back to that target.
    const int32_t k = IL_Kind(e);
    if (k != IL_BIT_AND && k != IL_BIT_OR && k != IL_BIT_XOR)
        return false;
    const int32_t attr = lilGetNodeAttr(e);
    if (attr != ATTR_SIGNED_INT_1 && attr != ATTR_UNSIGNED_INT_1)
        return false;
    int32_t v = -1;
    // The mask must be the second operand. It is compared as an extended value, so the unsigned
    // byte 255 passes while a signed byte -1 is refused.
    if (!lilIsPlainIntConst(IL_Op(e, 2)) || !lilGetIntConstValue(IL_Op(e, 2), &v) || v < 0 || v > 255)
        return false;
    const DictSymbol* s = nullptr;
    switch (IL_Kind(t)) {
    case IL_ID: case IL_OPT_ID: s = lilGetSymbolOfIdNode(t); break;
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
        // Only an array base without an index is accepted, because then the address is known from
        // the symbol alone.
        if (!IL_Op(t, 1) || IL_Kind(IL_Op(t, 1)) != IL_ARRAY_BASE || IL_Op(t, 2))
            return false;
        s = lilGetSymbolOfIdNode(IL_Op(t, 1));
        break;
    default: return false;
    }
    // Automatic and register variables have no fixed address.
    if (!s || Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER)
        return false;
    return under_assign_to_same(e, t);
}

bool lilIsRhsOfSelfAssign(const ILNode* e, const ILNode* t)
{
    if (!e || !t)
        return false;
    // The target must be a variable or a temporary; indirect accesses are left out, although
    // lilIsSameLocation could compare them.
    switch (IL_Kind(t)) {
    case IL_ID: case IL_OPT_ID: case IL_OPT_TEMP: case IL_TEMP: case IL_LIL_ID: case IL_LIL_TEMP:
    case IL_LIL_OPT_ID: case IL_LIL_OPT_TEMP: return under_assign_to_same(e, t);
    default: return false;
    }
}

static bool symbol_is_volatile(const DictSymbol* s)
{
    // A member inherits the qualifier from the structure or union around it, at any depth. The
    // climb ends at the first symbol that is not a member.
    for (; s; s = (Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER)) ? s->Parent : nullptr)
        if (Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
            return true;
    return false;
}

bool lilRefersToVolatile(const ILNode* e)
{
    if (!e)
        return false;
    const DictSymbol* s = nullptr;
    // Looks at the one object that an access names and, unlike lilHasVolatileReference, does not
    // search the whole tree. Operand 3, where present, takes precedence over the symbol found
    // through the base.
    switch (IL_Kind(e)) {
    case IL_BITFIELD: return lilRefersToVolatile(IL_Op(e, 1));
    case IL_BYTE_INDEX:
        if (IL_Op(e, 3))
            return lilRefersToVolatile(IL_Op(e, 3));
        if (IL_Op(e, 1) && IL_Kind(IL_Op(e, 1)) == IL_ARRAY_BASE)
            s = lilGetSymbolOfIdNode(IL_Op(e, 1));
        break;
    case IL_INDIRECT:
        if (IL_Op(e, 3))
            return lilRefersToVolatile(IL_Op(e, 3));
        // Indirection through an address just taken is the addressed object itself, so the
        // question passes to it.
        if (IL_Op(e, 1) && IL_Kind(IL_Op(e, 1)) == IL_ADDRESS)
            return lilRefersToVolatile(IL_Op(IL_Op(e, 1), 1));
        if (IL_Op(e, 2) && (IL_Kind(IL_Op(e, 2)) == IL_ID || IL_Kind(IL_Op(e, 2)) == IL_OPT_ID))
            s = lilGetSymbolOfIdNode(IL_Op(e, 2));
        break;
    case IL_ID: case IL_OPT_ID: s = lilGetSymbolOfIdNode(e); break;
    case IL_LIL_ID: s = IL_WordPtr<DictSymbol>(e, LIL_WORD_ID_SYMBOL); break;
    case IL_LIL_OPT_ID: s = RP(e) && RP(e)->Object ? RP(e)->Object->Symbol : nullptr; break;
    default: return false;
    }
    if (!s)
        return false;
    // Under kxc_pack every access with a known symbol counts as volatile; one without a symbol has
    // already returned false.
    return opt_lilgen_kxc_pack || symbol_is_volatile(s);
}
