/*
 * Complex intrinsics and runtime calls.  The part intrinsics `_tk_imag`,
 * `_tk_conjg` and `_tk_cmplx` become inline part expressions; other
 * complex-valued runtime routines return an 8-, 16- or 32-byte structure;
 * powers, ABS and square roots of complex values become multiplications or
 * calls of `_tk_cpow`, `_tk_complexabs` and `_tk_complexsqrt`.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "BackMain/function_record.h"
#include "ComplexExpand/complex_expand.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

// Rewrites intrinsic calls, powers, absolute values and square roots in place, guided by the
// shared context Cx, whose is_real and is_imag flags say which parts the surrounding expression
// wants. Each expansion sets these flags for its operands, restores them, then puts the new node
// where the old one stood. Values that live on are detached before the old tree is freed. When a
// caller passes *whole as false, a structure-returning call goes through
// ComplexExpand_CallToStructVariable; otherwise the call itself is given back. The three symbols
// here cache the routines found or made by ComplexExpand_RoutineSymbol and belong to one unit, so
// ComplexExpandInit clears them.
DictSymbol* Cx_CpowSymbol = nullptr;
DictSymbol* Cx_ComplexAbsSymbol = nullptr;
DictSymbol* Cx_ComplexSqrtSymbol = nullptr;

namespace {

// With neither flag set, the context asks for no split into parts.
bool AnyFlag() { return Cx.is_real || Cx.is_imag; }

std::string_view NameOf(const DictSymbol* s)
{
    // An unnamed symbol gives an empty view, which matches none of the routine names compared
    // against it.
    if (!s || !s->Ident)
        return {};
    return std::string_view(s->Ident->text, (size_t)s->Ident->length);
}

// Operand 2 of a call is its callee and operand 1 its argument list. A callee that is not a plain
// ID gives null, so such a call matches no routine name and takes the general path in
// ComplexExpand_LibCall.
DictSymbol* CalleeSymbol(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_ID)
        return nullptr;
    return IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
}

ILNode* FirstArg(const ILNode* call)
{
    const ILNode* list = IL_Op(call, 1);
    return list ? IL_ListFirst(list) : nullptr;
}

/* The value of an argument element: the operand of an ARG, or the element itself. */
ILNode* ArgValue(ILNode* element)
{
    if (element && IL_Kind(element) == IL_ARG)
        return IL_Op(element, 1);
    return element;
}

/* Takes an argument's value out of its element and puts it where the call stands. */
ILNode* TakeArgInto(ILNode* element, ILNode* call)
{
    ILNode* value = ArgValue(element);
    // The value must leave the call's tree first, because freeing the call takes everything still
    // below it: the callee, the list and any other arguments.
    IL_DetachNode(value);
    Cx_Replace(call, value);
    IL_FreeTree(call);
    return value;
}

void SetLibOriginallyComplex(ILNode* call)
{
    ComplexExpand_ToStructType(call);
    // The flag is added with OR so that the flags an existing call already carries survive.
    IL_SetWord32(call, CX_WORD_LIB_CALL_FLAGS, IL_Word32(call, CX_WORD_LIB_CALL_FLAGS) | CX_LIB_IS_ORIGINALLY_COMPLEX);
}

ILNode* NewArg(ILNode* value, uint32_t flags)
{
    ILNode* arg = IL_NewNode(IL_ARG);
    const TypePair t = IL_GetNodeType(value);
    IL_SetNodeType(arg, t.Attribute, t.TypeCode);
    IL_SetWord32(arg, CX_WORD_ARG_FLAGS, (int32_t)flags);
    // The operand link and the parent link are separate and both must be set; this pairing recurs
    // wherever a node is built by hand.
    IL_SetOp(arg, 1, value);
    IL_SetParent(value, arg);
    return arg;
}

/* A new runtime call of the given result type, flagged as originally complex. */
ILNode* NewLibCall(TypePair type, bool structure)
{
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    IL_SetNodeType(call, type.Attribute, type.TypeCode);
    if (structure)
        SetLibOriginallyComplex(call);
    else
        IL_SetWord32(call, CX_WORD_LIB_CALL_FLAGS, CX_LIB_IS_ORIGINALLY_COMPLEX);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_SetOp(call, 1, list);
    IL_SetParent(list, call);
    return call;
}

void SetCallee(ILNode* call, const char* routine)
{
    ILNode* id = Cx_IdOf(ComplexExpand_RoutineSymbol(routine));
    IL_SetOp(call, 2, id);
    IL_SetParent(id, call);
}

// Compares the low word and demands a zero high word, so for 2 a constant with low word 2 but a
// nonzero high word is refused. Pointer-typed constants are refused as well.
bool IsIntegerConstOf(const ILNode* n, int64_t value)
{
    if (!n || IL_Kind(n) != IL_CONST)
        return false;
    const TypePair t = IL_GetNodeType(n);
    if (Attr_KindOfTypeCode(t.TypeCode) != ATTR_KIND_INTEGER || (t.TypeCode & TYPECODE_IS_POINTER))
        return false;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    return c && Csym_High(c) == 0 && Csym_Low(c) == (uint32_t)value;
}

DictSymbol* FindFunctionSymbol(const FunctionRecord* chain, std::string_view name)
{
    for (const FunctionRecord* f = chain; f; f = f->NextDecl) {
        if (!f->Symbol)
            continue;
        if (!f->Symbol->Ident || f->Symbol->Ident->length <= 0)
            CX_IL_ERROR("関数シンボルに名前がない");
        if (NameOf(f->Symbol) == name)
            return f->Symbol;
    }
    return nullptr;
}

// Gives the address of the slot, so that the caller can both read and fill it. Other routines get
// null and are searched for on each request.
DictSymbol** CacheOf(std::string_view name)
{
    if (name == "_tk_cpow")
        return &Cx_CpowSymbol;
    if (name == "_tk_complexabs")
        return &Cx_ComplexAbsSymbol;
    if (name == "_tk_complexsqrt")
        return &Cx_ComplexSqrtSymbol;
    return nullptr;
}

} // namespace

const char* Cx_CalleeName(const ILNode* call)
{
    // The identifier text comes with a length, so it is copied here to get a terminated string.
    // The buffer is shared by all calls on a thread: the next call overwrites it, so compare or
    // copy the result before asking for another name.
    static thread_local std::string name;
    const DictSymbol* s = CalleeSymbol(call);
    if (!s || !s->Ident)
        return nullptr;
    name.assign(s->Ident->text, (size_t)s->Ident->length);
    return name.c_str();
}

// Looks in the cache, then in the unit's two function lists, and makes a symbol only when all of
// them fail, so a routine the unit already declares keeps its one symbol.
DictSymbol* ComplexExpand_RoutineSymbol(const char* routine)
{
    DictSymbol** cache = CacheOf(routine);
    if (cache && *cache)
        return *cache;
    DictSymbol* s = nullptr;
    if (unit_root) {
        s = FindFunctionSymbol(unit_root->NextDecl, routine);
        if (!s)
            s = FindFunctionSymbol(unit_root->FuncDeclList, routine);
    }
    if (!s) {
        DictSymbol templ{};
        s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(routine);
        Sym_SetKind(s, KIND_FUNCTION);
        Sym_SetClass(s, CLASS_STATIC);
        // The 4-byte integer type only fills in the symbol; the calls built here carry their own
        // result type, set by NewLibCall.
        const int32_t kind = Attr_FromAttrCode(&s->Attribute, ATTR_SIGNED_INT_4);
        Sym_SetType(s, kind);
        Sym_SetDeclaredType(s, DT_OTHER);
        // Without a unit the new symbol is still returned and cached, but it is linked into no
        // list.
        if (unit_root) {
            s->Next = unit_root->ExternSymbolList;
            unit_root->ExternSymbolList = s;
        }
    }
    if (cache)
        *cache = s;
    return s;
}

bool ComplexExpand_IsPartIntrinsic(const DictSymbol* function)
{
    const std::string_view n = NameOf(function);
    return n == "_tk_imag" || n == "_tk_conjg" || n == "_tk_cmplx";
}

bool ComplexExpand_LibCallInfo(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_LIB_CALL)
        return false;
    const DictSymbol* s = CalleeSymbol(node);
    return s && ComplexExpand_IsPartIntrinsic(s);
}

// Handles the three part intrinsics first, then the routines that can take the two parts as
// separate arguments, then any other call. The intrinsic branches leave *whole untouched; the
// later ones clear it once the call has become a structure call.
ILNode* ComplexExpand_LibCall(ILNode* call, int32_t precision, bool* whole)
{
    (void)precision;
    DictSymbol* callee = CalleeSymbol(call);
    const std::string_view name = NameOf(callee);
    // The caller's request is saved because expanding arguments may need other flags.
    const bool re = Cx.is_real, im = Cx.is_imag;
    if (name == "_tk_imag") {
        Sym_SetClass(callee, CLASS_STATIC);
        ILNode* element = FirstArg(call);
        // The result is the argument's imaginary part whatever parts the caller wants, so the
        // flags are set for that part alone.
        Cx_ExprWith(ArgValue(element), false, false, true);
        // The argument is fetched again because the expansion may have put a new node in its
        // place.
        return TakeArgInto(FirstArg(call), call);
    }
    if (name == "_tk_conjg") {
        Sym_SetClass(callee, CLASS_STATIC);
        Cx_Expr(ArgValue(FirstArg(call)), false);
        ILNode* value = TakeArgInto(FirstArg(call), call);
        if (re && im) {
            ILNode* imag = Cx_TakeImag(value);
            // The real part stands in the tree and the negated imaginary part is recorded as its
            // partner: 3 + 4i becomes the pair 3 and -4.
            Cx_RecordPair(value, Cx_Unary(IL_MINUS, imag, imag));
        } else if (im) {
            ILNode* minus = IL_NewNode(IL_MINUS);
            const TypePair t = IL_GetNodeType(value);
            IL_SetNodeType(minus, t.Attribute, t.TypeCode);
            // The minus must take the value's place before the value becomes its operand; the
            // other way round, the replacement would put the minus below itself.
            Cx_Replace(value, minus);
            IL_SetOp(minus, 1, value);
            IL_SetParent(value, minus);
            return minus;
        }
        return value;
    }
    if (name == "_tk_cmplx") {
        Sym_SetClass(callee, CLASS_STATIC);
        ComplexExpand_ExpandArguments(IL_Op(call, 1));
        ILNode* first = FirstArg(call);
        ILNode* real_part = IL_DetachNode(ArgValue(first));
        ILNode* imag_part = IL_DetachNode(ArgValue(IL_NextElement(first)));
        // The placeholder keeps the call's position in the tree, so the call can be freed before
        // the pair is placed there.
        ILNode* placeholder = IL_NewNode(IL_ID);
        Cx_Replace(call, placeholder);
        IL_FreeTree(call);
        // Only wanted parts are handed over. The unwanted ones are still owned here and are freed
        // below.
        ILNode* result = Cx_PlacePair(placeholder, re ? real_part : nullptr, im ? imag_part : nullptr);
        if (!re)
            IL_FreeTree(real_part);
        if (!im)
            IL_FreeTree(imag_part);
        IL_FreeNode(placeholder);
        return result;
    }
    ILNode* first = FirstArg(call);
    const bool rapid_routine = name == "_tk_sin" || name == "_tk_cos" || name == "_tk_exp" || name == "_tk_log" ||
                               name == "_tk_gamma" || name == "_tk_cang";
    if (opt_complex_rapidcall && rapid_routine && first && Cx_IsComplex(ArgValue(first)) &&
        Cx_Precision(ArgValue(first)) <= 2) {
        // A pair table of its own keeps the argument's parts apart from those of the surrounding
        // expression. The imaginary part has to be taken out before the table is popped.
        ComplexExpand_PushPairTable();
        Cx.is_real = Cx.is_imag = true;
        ILNode* real_part = Cx_Expr(ArgValue(first), false);
        ILNode* imag_part = Cx_TakeImag(real_part);
        ComplexExpand_PopPairTable();
        Cx.is_real = re;
        Cx.is_imag = im;
        const TypePair rt = IL_GetNodeType(real_part);
        // The one complex argument becomes two floating arguments, f(z) turning into f(re, im), so
        // the existing element takes the real part's type.
        IL_SetNodeType(first, rt.Attribute, rt.TypeCode);
        IL_ListInsertAfter(first, NewArg(imag_part, 0));
        const bool part_mode = !*whole;
        *whole = false;
        // This routine keeps its own result type; the step below would turn the result into a
        // structure.
        if (name == "_tk_cang")
            return call;
        SetLibOriginallyComplex(call);
        if (AnyFlag() && part_mode)
            return ComplexExpand_CallToStructVariable(Cx_Precision(real_part), call);
        return call;
    }
    ComplexExpand_ExpandArguments(IL_Op(call, 1));
    // No part is wanted, so the call stays as it is apart from its arguments, and is hoisted if
    // the context asks for that.
    if (!AnyFlag())
        return Cx.hoist ? Cx_Hoist(call) : call;
    if (!IL_Op(call, 2) || IL_Kind(IL_Op(call, 2)) != IL_ID)
        CX_SPECIAL_ERROR("SFUNCの２子がIDでない");
    // The precision is read before the next step changes the call's type to a structure.
    const int32_t call_precision = Cx_Precision(call);
    SetLibOriginallyComplex(call);
    const bool part_mode = !*whole;
    *whole = false;
    if (part_mode)
        return ComplexExpand_CallToStructVariable(call_precision, call);
    return call;
}

// Accepts a complex base of precision 1 or less with an integer constant exponent from 2 up to
// opt_complex_pow_to_mul. With a limit of 4, exponents 2, 3 and 4 qualify while 1 and 5 do not. *n
// is written only on success.
bool ComplexExpand_PowIsSmallInt(const ILNode* pow, int32_t* n)
{
    const ILNode* x = IL_Op(pow, 1);
    const ILNode* y = IL_Op(pow, 2);
    if (!Cx_IsComplex(x) || Cx_Precision(x) > 1 || !y || IL_Kind(y) != IL_CONST || opt_complex_pow_to_mul == 0)
        return false;
    const TypePair t = IL_GetNodeType(y);
    if (Attr_KindOfTypeCode(t.TypeCode) != ATTR_KIND_INTEGER || (t.TypeCode & TYPECODE_IS_POINTER))
        return false;
    const Csym* c = IL_WordPtr<Csym>(y, IL_WORD_SYMBOL);
    if (!c)
        return false;
    int32_t value = 0;
    switch (c->ByteSize) {
    case 1: value = (int32_t)(Csym_Low(c) & 0xFF); break;
    case 2: value = (int32_t)(Csym_Low(c) & 0xFFFF); break;
    case 4: value = (int32_t)Csym_Low(c); break;
    // A constant of another size, such as 8 bytes, counts as 0 and so fails the range test below.
    default: value = 0; break;
    }
    if (value < 2 || value > opt_complex_pow_to_mul)
        return false;
    *n = value;
    return true;
}

// Raises by repeated squaring: cur holds the latest square and acc the product of the lower powers
// that n needs. For n = 5, acc starts as x, cur goes through x^2 and x^4, and the last product
// gives x^5. For n = 6, acc starts empty, takes x^2, and x^4 * x^2 gives x^6.
ILNode* ComplexExpand_PowToMul(ILNode* pow, int32_t n)
{
    ILNode* x = IL_DetachNode(IL_Op(pow, 1));
    const TypePair type = IL_GetNodeType(x);
    /* t := value, as a complex statement of its own */
    auto assign = [&](ILNode* value) {
        ILNode* t = Cx_NewTempOfType(type);
        ILNode* stmt = IL_NewNode(IL_ASSIGN);
        IL_SetOp(stmt, 1, t);
        IL_SetParent(t, stmt);
        IL_SetOp(stmt, 2, value);
        IL_SetParent(value, stmt);
        const int32_t number = IL_Word32(t, IL_WORD_TEMP); /* t itself is replaced by the expansion */
        Cx_ExpandInserted(stmt);
        ILNode* name = IL_NewNode(IL_TEMP);
        IL_SetWord32(name, IL_WORD_TEMP, number);
        IL_SetNodeType(name, type.Attribute, type.TypeCode);
        return name; /* a template naming the temporary */
    };
    auto mul = [&](ILNode* a, ILNode* b) {
        ILNode* m = IL_NewNode(IL_MUL);
        IL_SetNodeType(m, type.Attribute, type.TypeCode);
        // Operands are copied because the templates are used again, as in mul(cur, cur), and a
        // node can have only one parent.
        ILNode* ca = IL_CopyNode(a);
        ILNode* cb = IL_CopyNode(b);
        IL_SetOp(m, 1, ca);
        IL_SetParent(ca, m);
        IL_SetOp(m, 2, cb);
        IL_SetParent(cb, m);
        return m;
    };
    // The base goes into a temporary first, so it is evaluated once however often it is
    // multiplied.
    ILNode* t0 = assign(x);
    int32_t bit = n % 2, m = n / 2;
    ILNode* acc = bit ? assign(IL_CopyNode(t0)) : nullptr;
    ILNode* cur = t0;
    while (m != 0) {
        ILNode* sq = assign(mul(cur, cur));
        bit = m % 2;
        m /= 2;
        // The highest bit is left out of acc because cur already holds that power when the loop
        // ends. For n = 2 acc therefore stays null and the first square is the result.
        if (bit == 1 && m != 0)
            acc = assign(acc ? mul(acc, sq) : IL_CopyNode(sq));
        cur = sq;
    }
    if (acc)
        cur = assign(mul(cur, acc));
    ILNode* result = IL_CopyNode(cur);
    Cx_Replace(pow, result);
    IL_FreeTree(pow);
    // The expansion of the final name picks the parts that the context wants.
    return ComplexExpand_ExpandName(result, false);
}

// Replaces abs(z)**2 by re*re + im*im, which needs no square root: for 3 + 4i it is 9 + 16 = 25.
// Both parts are needed whatever the caller's flags say, so the flags are forced on and restored
// afterwards.
ILNode* ComplexExpand_AbsSquare(ILNode* pow, ILNode* abs)
{
    ILNode* z = IL_DetachNode(IL_Op(abs, 1));
    Cx_Replace(pow, z);
    IL_FreeTree(pow);
    const bool re = Cx.is_real, im = Cx.is_imag;
    ComplexExpand_PushPairTable();
    Cx.is_real = Cx.is_imag = true;
    ILNode* real_part = Cx_Expr(z, false);
    ILNode* imag_part = Cx_TakeImag(real_part);
    ComplexExpand_PopPairTable();
    Cx.is_real = re;
    Cx.is_imag = im;
    // Each part occurs twice, so the products use copies. The original real part still marks the
    // place in the tree until the sum replaces it, and only then are both originals freed.
    ILNode* sum = Cx_Binary(IL_ADD, Cx_Binary(IL_MUL, IL_CopyTree(real_part), IL_CopyTree(real_part), real_part),
                            Cx_Binary(IL_MUL, IL_CopyTree(imag_part), IL_CopyTree(imag_part), real_part), real_part);
    Cx_Replace(real_part, sum);
    IL_FreeTree(real_part);
    IL_FreeTree(imag_part);
    return sum;
}

// Tries the cheap forms first: multiplications for a small constant exponent, then the sum of
// squares for the square of an absolute value. What remains becomes a call of the power routine.
ILNode* ComplexExpand_Pow(ILNode* pow, bool* whole)
{
    int32_t n = 0;
    if (ComplexExpand_PowIsSmallInt(pow, &n))
        return ComplexExpand_PowToMul(pow, n);
    ILNode* x = IL_Op(pow, 1);
    ILNode* y = IL_Op(pow, 2);
    if (opt_complex_pow_abs_opt && x && IL_Kind(x) == IL_ABS && !Cx_IsComplex(x) &&
        Attr_KindOfTypeCode(IL_GetNodeType(x).TypeCode) == ATTR_KIND_FLOAT && Cx_IsComplex(IL_Op(x, 1)) &&
        IsIntegerConstOf(y, 2))
        return ComplexExpand_AbsSquare(pow, x);
    const bool re = Cx.is_real, im = Cx.is_imag, hoist = Cx.hoist;
    const bool part_wanted = re || im;
    const bool x_complex = Cx_IsComplex(x);
    const TypePair yt = IL_GetNodeType(y);
    // In the rapid form the base travels as two floating values and the exponent by value, which
    // needs a complex base of precision 1 or less and a 4-byte integer exponent.
    const bool rapid = x_complex && opt_complex_rapidcall && Attr_KindOfTypeCode(yt.TypeCode) == ATTR_KIND_INTEGER &&
                       !(yt.TypeCode & TYPECODE_IS_POINTER) && Attr_IntByteSize(yt.Attribute) == 4 &&
                       Cx_Precision(x) <= 1;
    ILNode* imag_of_x = nullptr;
    // Every part of the result depends on both parts of the base, so a complex base is expanded in
    // full even if the caller wants one part.
    if (x_complex) {
        Cx.is_real = Cx.is_imag = true;
        Cx.hoist = true;
        if (rapid) {
            ComplexExpand_PushPairTable();
            x = Cx_Expr(x, false);
            imag_of_x = Cx_TakeImag(x);
            ComplexExpand_PopPairTable();
        } else {
            x = Cx_Expr(x, true);
        }
    } else {
        Cx.is_real = Cx.is_imag = false;
        x = Cx_Expr(x, true);
    }
    const bool y_complex = Cx_IsComplex(y);
    // The exponent is expanded by its own type, independently of the base: both parts if complex,
    // no split if real or integer.
    Cx.is_real = Cx.is_imag = y_complex;
    Cx.hoist = y_complex;
    y = Cx_Expr(y, true);
    Cx.is_real = re;
    Cx.is_imag = im;
    Cx.hoist = hoist;
    // With no part wanted the power node stays, its operands already expanded.
    if (!part_wanted)
        return pow;
    const int32_t precision = Cx_Precision(pow);
    ILNode* call = NewLibCall(IL_GetNodeType(pow), true);
    SetCallee(call, "_tk_cpow");
    ILNode* list = IL_Op(call, 1);
    IL_DetachNode(x);
    IL_DetachNode(y);
    // The argument list is (re, im, y) by value in the rapid form and (x, y) by reference
    // otherwise. The order of the appends fixes the order of the arguments.
    IL_ListAppend(list, NewArg(x, rapid ? CX_ARG_IS_USED : CX_ARG_IS_PASSED_BY_REF | CX_ARG_IS_USED));
    if (rapid)
        IL_ListAppend(list, NewArg(imag_of_x, CX_ARG_IS_USED));
    IL_ListAppend(list, NewArg(y, rapid ? CX_ARG_IS_USED : CX_ARG_IS_PASSED_BY_REF | CX_ARG_IS_USED));
    Cx_Replace(pow, call);
    IL_FreeTree(pow);
    const bool part_mode = !*whole;
    *whole = false;
    if (part_mode)
        return ComplexExpand_CallToStructVariable(precision, call);
    return call;
}

// The absolute value of a complex number is real, so the call gets a plain result type and, unlike
// the power and the square root, needs no structure variable and no whole flag.
ILNode* ComplexExpand_Abs(ILNode* abs)
{
    ILNode* operand = IL_Op(abs, 1);
    if (!Cx_IsComplex(operand)) {
        Cx_ExprWith(operand, true, false, false);
        return abs;
    }
    const bool hoist = Cx.hoist;
    ILNode* call = NewLibCall(IL_GetNodeType(abs), false);
    // Hoisting is requested for the operand only; the caller's setting is put back before the call
    // is built up.
    Cx.hoist = true;
    operand = Cx_ExprWith(operand, true, true, true);
    Cx.hoist = hoist;
    SetCallee(call, "_tk_complexabs");
    IL_DetachNode(operand);
    IL_ListAppend(IL_Op(call, 1), NewArg(operand, CX_ARG_IS_PASSED_BY_REF | CX_ARG_IS_USED));
    Cx_Replace(abs, call);
    IL_FreeTree(abs);
    return call;
}

ILNode* ComplexExpand_Sqrt(ILNode* sqrt, bool* whole)
{
    ILNode* operand = IL_Op(sqrt, 1);
    // The test is on the root's own type, not on its operand's.
    if (!Cx_IsComplex(sqrt)) {
        Cx_Expr(operand, false);
        return sqrt;
    }
    const bool part_wanted = Cx.is_real || Cx.is_imag;
    const int32_t precision = Cx_Precision(sqrt);
    const bool hoist = Cx.hoist;
    Cx.hoist = true;
    // Either part of the root depends on both parts of the operand: the root of 3 + 4i is 2 + i,
    // and neither 2 nor 1 follows from the 3 alone.
    operand = Cx_ExprWith(operand, true, true, true);
    Cx.hoist = hoist;
    // As with powers, the node is kept when no part is wanted, and only its operand has been
    // expanded.
    if (!part_wanted)
        return sqrt;
    ILNode* call = NewLibCall(IL_GetNodeType(sqrt), true);
    SetCallee(call, "_tk_complexsqrt");
    IL_DetachNode(operand);
    IL_ListAppend(IL_Op(call, 1), NewArg(operand, CX_ARG_IS_PASSED_BY_REF | CX_ARG_IS_USED));
    Cx_Replace(sqrt, call);
    IL_FreeTree(sqrt);
    const bool part_mode = !*whole;
    *whole = false;
    if (part_mode)
        return ComplexExpand_CallToStructVariable(precision, call);
    return call;
}
