/*
 * Register effects of calls and return registers for data flow.  A call's
 * record is made on the first query and then shared by every call of the same
 * callee in the unit, on the assumption that they pass their arguments in the
 * same registers.  An ordinary call reads its argument registers and the stack
 * pointer and destroys every register the calling convention does not
 * preserve; a runtime routine reads and writes exactly its argument and result
 * registers (and the status and floating-point control registers).
 */
#include <initializer_list>
#include <cstring>

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "MD/gra_reg_effect.h"
#include "MD/register_table.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"


MemSection* GRA_MemSection;
int32_t RA_AllocationDone;

namespace {

struct EffectKey {
    const void* symbol;
    int32_t routine;
    const ILNode* call; /* calls that share no record are keyed by themselves */
};

struct EffectHashNode {
    EffectKey key;
    int32_t index;
    EffectHashNode* next;
};

struct ReturnHashNode {
    const FunctionRecord* function;
    int32_t index;
    ReturnHashNode* next;
};

enum { BUCKETS = 32, GROWTH = 32 };
/* The call flag that LIL generation sets on the calls of runtime routines. */
enum : uint32_t { CALL_RUNTIME = 1u << 11 };

/* The records themselves stay where they were made, so a record keeps its
 * identity when the array of pointers to them grows. */
GraRegEffect** effects;
int32_t effects_last = -1, effects_capacity;
EffectHashNode* effect_hash[BUCKETS];
BitSet** returns;
const FunctionRecord** return_owner;
int32_t returns_last = -1, returns_capacity;
ReturnHashNode* return_hash[BUCKETS];
GraRegEffect* empty_effect;
/* Where the cache lives when no unit section exists (a unit test). */
MemSection* fallback_section;

MemSection* section(void)
{
    if (GRA_MemSection)
        return GRA_MemSection;
    if (!fallback_section)
        CreateMemSection(&fallback_section, "&GRA_MemSection");
    return fallback_section;
}

BitSet* new_set(void) { return BitSet_New(GRA_REG_SET_BITS, section()); }

uint32_t bucket_of_address(const void* p) { return (uint32_t)(((uintptr_t)p >> 2) & 31u); }

template <class T> T* grow(T* old, int32_t count, int32_t capacity)
{
    T* fresh = (T*)AllocSectionMemArrayZero(section(), capacity, sizeof(T));
    if (old && count > 0)
        std::memcpy(fresh, old, sizeof(T) * (size_t)count);
    return fresh;
}

uint32_t call_flags(const ILNode* call) { return (uint32_t)IL_Word(call, LIL_WORD_CALL_FLAGS); }
const DictSymbol* call_symbol(const ILNode* call) { return IL_WordPtr<DictSymbol>(call, LIL_WORD_CALL_SYMBOL); }

/* An sr_jsr call is taken as an ordinary call: the registers its callee
 * keeps are not known here, so it clobbers the caller-saved ones like any
 * call.  No call of a callee that preserves no register is marked yet (LIL
 * generation does not lower the clobbering attribute). */
bool is_sr_jsr(const ILNode*) { return false; }
bool clobbers_all(const ILNode*) { return false; }

const char* symbol_name(const DictSymbol* s) { return s && s->Ident ? s->Ident->text : nullptr; }

/* The registers of the call's argument list, as (code, class) pairs. */
template <class F> void for_each_argument_register(const ILNode* call, F visit)
{
    const ILNode* list = IL_Op(call, 1);
    if (!list || IL_Shape(list) != IL_SHAPE_LIST)
        return;
    for (ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a)) {
        const ILNode* value = IL_Kind(a) == IL_ARG_REG ? IL_Op(a, 1) : a;
        if (value)
            visit(lilGetNodeRegister(value), lilGetNodeRegisterPart(value));
    }
}

/* The register that receives the call's value, when the call is the source of
 * an assignment (directly or through one list link); 0 otherwise. */
const ILNode* result_destination(const ILNode* call)
{
    const ILNode* parent = IL_Parent(call);
    if (parent && IL_IsLink(parent))
        parent = IL_Parent(IL_LinkList(parent));
    if (!parent || IL_Kind(parent) != IL_LIL_ASSIGN || IL_Op(parent, 2) != call)
        return nullptr;
    return IL_Op(parent, 1);
}

void add_float_pair(BitSet* set, int32_t code, int32_t part, const char* error)
{
    if (code == RA_CODE_DR0) {
        if (part == 0) {
            BitSet_Add(set, RA_CODE_FR0);
            BitSet_Add(set, RA_CODE_DR0);
        } else if (part == 4) {
            BitSet_Add(set, RA_CODE_DR0);
            BitSet_Add(set, RA_CODE_FR0);
            BitSet_Add(set, RA_CODE_FR1);
        } else {
            LOGICAL_ERROR(1, error);
        }
    } else if (code == RA_CODE_FR0) {
        BitSet_Add(set, RA_CODE_FR0);
        BitSet_Add(set, RA_CODE_DR0);
    }
}

void fill_runtime_effect(const ILNode* call, GraRegEffect* e)
{
    BitSet_Add(e->Read, RA_CODE_R15);
    for_each_argument_register(call, [e](int32_t code, int32_t part) {
        if (code == 0)
            LOGICAL_ERROR(1, "argument register not set");
        if (code == RA_CODE_DR0 || code == RA_CODE_FR0)
            add_float_pair(e->Read, code, part, "argument register is strange");
        else
            BitSet_Add(e->Read, (uint32_t)code);
    });
    BitSet_Assign(e->Written, e->Read);
    BitSet_Remove(e->Written, RA_CODE_R15);
    /* The routine keeps the registers it is not given, but the call itself
     * loads the routine's address into R3 for its JSR (the work register of
     * a call that names no other): a value left in R3 across the call is
     * lost. */
    BitSet_Add(e->Written, RA_CODE_R3);
    if (const ILNode* destination = result_destination(call)) {
        const int32_t code = lilGetNodeRegister(destination);
        if (code == RA_CODE_R0)
            BitSet_Add(e->Written, RA_CODE_R0);
        else if (code == RA_CODE_DR0 || code == RA_CODE_FR0)
            add_float_pair(e->Written, code, lilGetNodeRegisterPart(destination), "return register is strange");
        else
            LOGICAL_ERROR(1, "return register is strange");
    }
    for (uint32_t code : {RA_CODE_SR_T, RA_CODE_SR, RA_CODE_FPSCR, RA_CODE_FPUL})
        BitSet_Add(e->Written, code);
    BitSet_Assign(e->Third, e->Written);
}

void fill_general_effect(const ILNode* call, bool sr_jsr_preserves, GraRegEffect* e)
{
    BitSet_Add(e->Read, RA_CODE_R15);
    for_each_argument_register(call, [e](int32_t code, int32_t) {
        if (code > 0 && code < GRA_REG_SET_BITS)
            BitSet_Add(e->Read, (uint32_t)code);
    });
    BitSet_Fill(e->Written);
    BitSet_Remove(e->Written, 0);
    if (!clobbers_all(call)) {
        BitSet_RemoveRange(e->Written, RA_CODE_R8, RA_CODE_R14);
        BitSet_RemoveRange(e->Written, RA_CODE_FR12, RA_CODE_FR15);
        BitSet_Remove(e->Written, RA_CODE_DR12);
        BitSet_Remove(e->Written, RA_CODE_DR14);
        if (KX_Option_Is_MacSave()) {
            BitSet_Remove(e->Written, RA_CODE_MACH);
            BitSet_Remove(e->Written, RA_CODE_MACL);
        }
        BitSet_Remove(e->Written, RA_CODE_R15);
        BitSet_Remove(e->Written, RA_CODE_PR);
        if (sr_jsr_preserves) {
            BitSet_RemoveRange(e->Written, RA_CODE_R0, RA_CODE_R7);
            BitSet_RemoveRange(e->Written, RA_CODE_FR0, RA_CODE_FR11);
            BitSet_RemoveRange(e->Written, RA_CODE_DR0, RA_CODE_DR10);
            BitSet_RemoveRange(e->Written, RA_CODE_X0, RA_CODE_A1G);
            for (uint32_t code : {RA_CODE_MACH, RA_CODE_MACL, RA_CODE_FPSCR, RA_CODE_FPUL})
                BitSet_Remove(e->Written, code);
            if (opt_lopt_use_autogbr)
                BitSet_Remove(e->Written, RA_CODE_GBR);
        }
    }
    BitSet_Assign(e->Third, e->Written);
}

/* The effect of a call: a runtime routine's registers are the runtime
 * table's (the two string compare routines excepted), any other call takes
 * the general rule.  The flag a runtime call carries also marks other calls
 * free of side effects (the profile counter's, a C function): those keep only
 * the registers any callee keeps. */
void fill_call_effect(const ILNode* call, GraRegEffect* e)
{
    const DictSymbol* symbol = call_symbol(call);
    const char* name = symbol_name(symbol);
    if (symbol && (call_flags(call) & CALL_RUNTIME) && name && lilFindRuntimeRoutine(name) != 0 &&
        std::strcmp(name, "_quick_strcmp1") != 0 && std::strcmp(name, "_slow_strcmp1") != 0)
        fill_runtime_effect(call, e);
    else
        fill_general_effect(call, opt_lopt_allocate_caller_reg_across_sr_jsr_call && is_sr_jsr(call), e);
}

int32_t graMakeCallRegEffect(const ILNode* call)
{
    const DictSymbol* symbol = call_symbol(call);
    EffectKey key = {symbol, 0, symbol ? nullptr : call};
    const bool sr_jsr = is_sr_jsr(call);
    const bool fresh_each_time = opt_lopt_allocate_caller_reg_across_sr_jsr_call && sr_jsr;
    const uint32_t bucket = bucket_of_address(symbol ? (const void*)symbol : (const void*)call);
    if (!fresh_each_time)
        for (EffectHashNode* h = effect_hash[bucket]; h; h = h->next)
            if (h->key.symbol == key.symbol && h->key.routine == key.routine && h->key.call == key.call)
                return h->index;
    const int32_t index = effects_last + 1;
    if (index >= effects_capacity) {
        effects = grow(effects, effects_last + 1, effects_capacity + GROWTH);
        effects_capacity += GROWTH;
    }
    effects_last = index;
    if (!fresh_each_time) {
        auto* h = (EffectHashNode*)AllocSectionMemZero(section(), sizeof(EffectHashNode));
        *h = {key, index, effect_hash[bucket]};
        effect_hash[bucket] = h;
    }
    GraRegEffect* e = (GraRegEffect*)AllocSectionMemZero(section(), sizeof(GraRegEffect));
    *e = {new_set(), new_set(), new_set()};
    effects[index] = e;
    fill_call_effect(call, e);
    return index;
}

} // namespace

void graResetRegEffects(void)
{
    std::memset(effect_hash, 0, sizeof effect_hash);
    std::memset(return_hash, 0, sizeof return_hash);
    effects = nullptr;
    effects_last = -1;
    effects_capacity = 0;
    returns = nullptr;
    return_owner = nullptr;
    returns_last = -1;
    returns_capacity = 0;
    empty_effect = nullptr;
    if (fallback_section) {
        DeleteMemSection(fallback_section);
        fallback_section = nullptr;
    }
}

void GRA_ResetUnit(void) { graResetRegEffects(); }

bool graCallMayDestroy(const ILNode* call, uint32_t code, bool* reads)
{
    *reads = true;
    if (!call || IL_Kind(call) != IL_MACHINE_CALL || code >= GRA_REG_SET_BITS)
        return false;
    /* sets of the caller's own, so that asking leaves the cache as it was */
    enum { WORDS = 1 + (GRA_REG_SET_BITS + 31) / 32 };
    uint32_t read[WORDS] = {GRA_REG_SET_BITS}, written[WORDS] = {GRA_REG_SET_BITS}, third[WORDS] = {GRA_REG_SET_BITS};
    GraRegEffect e = {read, written, third};
    fill_call_effect(call, &e);
    *reads = BitSet_Contains(read, code) != 0;
    return raFunctionClobbersAll() || BitSet_Contains(written, code) != 0;
}

GraRegEffect* graGetCallRegEffect(const ILNode* call)
{
    if (call && IL_Kind(call) == IL_MACHINE_CALL && RA_AllocationDone) {
        const int32_t index = graMakeCallRegEffect(call);
        GraRegEffect* e = effects[index];
        if (raFunctionClobbersAll()) {
            BitSet_Fill(e->Written);
            BitSet_Fill(e->Third);
        }
        return e;
    }
    if (!empty_effect) {
        empty_effect = (GraRegEffect*)AllocSectionMemZero(section(), sizeof(GraRegEffect));
        *empty_effect = {new_set(), new_set(), new_set()};
    }
    return empty_effect;
}

BitSet* graGetReturnRegSet(FunctionRecord* function, int32_t add, int32_t code)
{
    const uint32_t bucket = bucket_of_address(function);
    for (ReturnHashNode* h = return_hash[bucket]; h; h = h->next)
        if (h->function == function) {
            BitSet* set = returns[h->index];
            if (add && code > 0 && code < GRA_REG_SET_BITS)
                BitSet_Add(set, (uint32_t)code);
            return set;
        }
    const int32_t index = returns_last + 1;
    if (index >= returns_capacity) {
        returns = grow(returns, returns_last + 1, returns_capacity + GROWTH);
        returns_capacity += GROWTH;
    }
    returns_last = index;
    BitSet* set = new_set();
    BitSet_Add(set, RA_CODE_R15);
    if (add && code > 0 && code < GRA_REG_SET_BITS)
        BitSet_Add(set, (uint32_t)code);
    returns[index] = set;
    auto* h = (ReturnHashNode*)AllocSectionMemZero(section(), sizeof(ReturnHashNode));
    *h = {function, index, return_hash[bucket]};
    return_hash[bucket] = h;
    return set;
}

void graGetRoutineRegEffect(FunctionRecord* function, int32_t kind, int32_t reg)
{
    graGetReturnRegSet(function, kind == 1 ? 1 : 0, reg);
}
