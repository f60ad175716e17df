/*
 * Parallel-function generation: the driver, the copying of the region's code
 * with its references translated by variable class, the division of a
 * parallel loop among the processors, the code before and after the divided
 * loop, and the FORK that takes the region's place.
 */
#include "Parallelize/par_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/par_const.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "KXfinal/init_data.h"
#include "MEM/mem_mgr.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_callee.h"
#include "Parallelize/par_fold.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"
#include "Parallelize/par_stack.h"
#include "Parallelize/par_transform.h"
#include "Parallelize/par_vars.h"
#include "Storage/toc_support.h"
#include "hopt/hopt_build.h"
#include "hopt/hopt_doloop.h"

int32_t Par_ParallelFunctionCounter = 0;
Par_DivisionState Par_Division{};

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_gen";

[[noreturn]] void gen_error(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

/* The flags by which the sections of a parallel function share the code
 * around their loops. */
struct Par_SectionGenFlags {
    /* the division of the coming parallel loops is already placed */
    bool region_opened = false;
    /* their pre- and post-loop code is already placed */
    bool loop_opened = false;
    /* the combination of final_loop's reductions follows the FORK */
    bool final_outside = false;
    Loop* final_loop = nullptr;
    /* the serial function tests whether the loop is worth the FORK: the
     * parallel function then needs no guard of its own */
    bool conditional_fork = false;
};

/* The state of the generation of one parallel function. */
struct G_t : Par_SectionGenFlags {
    FunctionRecord* serial = nullptr;
    FunctionRecord* target = nullptr;
    DictSymbol* proc_no = nullptr;
    DictSymbol* total_procs = nullptr;
    Loop* current = nullptr;
    Loop* root = nullptr;
    Par_Stack* loops = nullptr;
    std::unordered_map<const Loop*, ILNode*> loop_temps;
    std::unordered_map<const ParVarInfo*, ILNode*> private_temps;
    /* the COMRT slots of the loop being published: the symbol that gives a
     * slot its shape (a value per processor, 128 bytes apart), the TEMP that
     * holds its address, and the address */
    struct ComrtEntry {
        DictSymbol* symbol;
        ILNode* pointer;
        uint32_t address;
    };
    ComrtEntry comrt[16];
    /* the COMRE slots of the parallel function: the shared variable, its
     * copy in the parallel function (a scalar's value, an array's address),
     * the Object the serial function stores before the FORK, the address */
    struct ComreEntry {
        DictSymbol* symbol;
        DictSymbol* copy;
        Object* object;
        uint32_t address;
    };
    ComreEntry comre[32];
    /* each Object's COMRE entry, -1 when it has none */
    std::unordered_map<const Object*, int32_t> comre_of;
    /* the Objects that the region assigns */
    std::unordered_map<const Object*, bool> region_defs;
    bool region_defs_known = false;
    /* per private array assigned in some elements only: its mask in the
     * parallel function (1 where this processor assigned the element), and
     * the statics of the serial function where each processor leaves the
     * addresses of its copy and its mask */
    std::unordered_map<const DictSymbol*, DictSymbol*> mask_hash;
    std::unordered_map<const DictSymbol*, std::pair<DictSymbol*, DictSymbol*>> pointer_arrays;
    /* the "_P_" copy of each private array, one per parallel function */
    std::unordered_map<const DictSymbol*, DictSymbol*> sym_hash;
    /* per private variable assigned in some iterations only: whether this
     * processor assigned it */
    std::unordered_map<const ParVarInfo*, ILNode*> assigned_flags;
    std::vector<int32_t> label_map;
    ILNode* pending = nullptr;
    BBlock* order_tail = nullptr;
    ParRegion* region = nullptr;
    /* the compiler temporaries and frame scalars of the serial function
     * that the parallel function reaches, each through a static that the
     * serial function sets before the FORK (and, when back is set, reads
     * back after it) */
    struct Carried {
        Object* object;
        DictSymbol* symbol;
        bool back;
    };
    std::vector<Carried> saved_temps;
    /* statements that copies leave out: the update and test of the serial
     * loops being rebuilt around their bodies */
    std::vector<const ILNode*> left_out;
    /* while set, the loop whose control variable every processor keeps in
     * its own index (the entry test of the parallel loop inside a serial
     * one) */
    Loop* index_of = nullptr;
    /* while set, the loop of which processor 0 runs a serial copy */
    Loop* serial_copy = nullptr;
    /* the serial code before a branch that every processor runs itself */
    const ParSection* redundant = nullptr;
    /* a weighted division deals out the compile-time processors' weights:
     * with a run-time count it runs only on exactly that many */
    bool exact_count = false;
    /* the serial function's environment while the target one is built */
    MemSection* saved_il = nullptr;
    MemSection* saved_blocks = nullptr;
    FunctionRecord* saved_function = nullptr;
    int32_t saved_analysis = 0, saved_refs = 0, saved_scope_no = 0;
    Scope* saved_scope = nullptr;
} G;

MemSection* parallel_gen_MemSection = nullptr;

/* The loops that the master's inline share copied into the serial
 * function, from copied header to source loop; made by each inline share
 * and read once the serial function has been re-analysed.  None outside
 * the inline share. */
HashTable* inline_loop_map = nullptr;

/* the link variable, once per back-end run (per dictionary) */
struct LinkVar {
    const MemSection* section = nullptr;
    DictSymbol* symbol = nullptr;
} link_var;

int32_t index_code() { return Par_IndexAttrCode(); }
TypePair index_type() { return Par_TypePairOfAttr(index_code()); }
int32_t index_size() { return opt_par_64bit_mode ? 8 : 4; }
ILNode* cst(int64_t v) { return Par_MakeIntConstNode(v, index_code()); }
ILNode* copy(const ILNode* n) { return n ? IL_CopyTree(n) : nullptr; }

bool const_value(const ILNode* n, int64_t* v)
{
    if (!n || IL_Kind(n) != IL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    if (!c)
        return false;
    const int32_t code = Csym_AttrCode(c);
    if (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8) {
        *v = (int64_t)(((uint64_t)Csym_High(c) << 32) | Csym_Low(c));
        return true;
    }
    if (code == ATTR_SIGNED_INT_4) {
        *v = (int32_t)Csym_Low(c);
        return true;
    }
    if (code == ATTR_UNSIGNED_INT_4) {
        *v = Csym_Low(c);
        return true;
    }
    return false;
}

ILNode* bin(int32_t kind, ILNode* a, ILNode* b) { return Par_NewTypedBinaryNode(kind, a, b); }

ILNode* fold(ILNode* n) { return Par_FoldExp(n); }

/* An assignment: STR_ASSIGN for a structure or string target, else ASSIGN. */
ILNode* assign(ILNode* target, ILNode* value)
{
    const int32_t code = Attr_CodeOfType(IL_GetNodeType(target));
    const int32_t kind = (code == ATTR_STRING || code == ATTR_STRUCTURE) ? IL_STR_ASSIGN : IL_ASSIGN;
    ILNode* a = Par_NewTypedBinaryNode(kind, target, fold(value));
    return a;
}

ILNode* if_stmt(ILNode* condition) { return Par_NewUnaryNode(IL_IF, condition); }

ILNode* comp(ILNode* a, ILNode* b, int32_t code) { return Par_NewCompNode(fold(a), fold(b), code); }

void put_end(BBlock* b, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, b, 0); }
void put_start(BBlock* b, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, b, 1); }

ILNode* full_barrier() { return Par_NewBarrierNode(0, true, true); }

IntraParLoopInfo* info(const Loop* l) { return Par_LoopInfo(l); }
bool is_parallel(const Loop* l) { return l && (info(l)->flags & IntraParLoopInfo::is_parallel); }

} // namespace

bool Par_IsParallelNest(const Loop* l) { return (info(l)->flags & IntraParLoopInfo::is_parallel_nest) != 0; }

bool Par_IsFirstInList(const ParSection* s)
{
    return s->parent && s->parent->kind == PAR_SECTION_REGION_CONTROL && !s->previous;
}

bool Par_IsLastInList(const ParSection* s)
{
    return s->parent && s->parent->kind == PAR_SECTION_REGION_CONTROL && !s->next;
}

/* A serial loop may carry the division of the parallel nest below it when
 * every loop between them is a perfect DO child whose control variable is
 * not needed after it, and the nest's bounds do not change while it runs. */
bool Par_IsNestSafe(const Loop* l)
{
    if (Par_IsParallelNest(l))
        return true;
    for (const Loop* c = l->FirstChildLoop; c; c = c->FirstChildLoop) {
        if (!Par_IsPerfectDoChild(c) || (info(c)->flags & IntraParLoopInfo::control_var_final_value))
            return false;
        if (Par_IsParallelNest(c)) {
            for (const Loop* m = c; m; m = m->FirstChildLoop)
                if (!Par_BoundsInvariantIn(m, l))
                    return false;
            return true;
        }
    }
    return true;
}

ParSection* Par_FindParallelLoopSection(const ParSection* s)
{
    for (ParSection* c = s->first_child; c;) {
        if (c->kind == PAR_SECTION_PARALLEL_LOOP)
            return c;
        c = (c->flags & PAR_SECTION_CONTAIN_PARALLEL_LOOP) ? c->first_child : c->next;
    }
    gen_error(__LINE__, "並列セクションが見つからない");
}

namespace {

/* The serial loop of section s divides the parallel loop below it once,
 * before its rounds: the nest allows it, and the parallel loop's bounds
 * are the same in every round, also where the serial loop is the nest's
 * own outer loop. */
bool Par_OpensRegion(const ParSection* s)
{
    return Par_IsNestSafe(s->object) && Par_BoundsInvariantIn(Par_FindParallelLoopSection(s)->object, s->object);
}

} // namespace

/* Joins a range to the end of a chain being built; an empty range leaves
 * the chain as it is. */
void Par_AppendBlockRange(BBlock** head, BBlock** tail, BBlock* first, BBlock* last)
{
    if (!first)
        return;
    if (!*head)
        *head = first;
    else
        BBlock_Connect(*tail, first, EDGE_UNCOND);
    *tail = last;
}

namespace {

/* A range (first, last) of new blocks, appended to a chain. */
struct Chain {
    BBlock* first = nullptr;
    BBlock* last = nullptr;
    void append(BBlock* f, BBlock* l) { Par_AppendBlockRange(&first, &last, f, l); }
    void prepend(BBlock* f, BBlock* l)
    {
        if (!f)
            return;
        if (!first) {
            first = f;
            last = l;
            return;
        }
        BBlock_Connect(l, first, EDGE_UNCOND);
        first = f;
    }
    /* the chain runs when the IF statement holds */
    void guard(ILNode* test)
    {
        BBlock* c = BBlock_New();
        put_end(c, test);
        BBlock* j = BBlock_New();
        if (!first) {
            BBlock_Connect(c, j, EDGE_TAKEN);
            BBlock_Connect(c, j, EDGE_NOT_TAKEN);
        } else {
            BBlock_Connect(c, first, EDGE_TAKEN);
            BBlock_Connect(c, j, EDGE_NOT_TAKEN);
            BBlock_Connect(last, j, EDGE_UNCOND);
        }
        first = c;
        last = j;
    }
};

/* --- label map and block copying --------------------------------------------- */

} // namespace

/* One entry per label of the serial function, none mapped yet. */
void Par_InitLabelMap()
{
    const FunctionRecord* serial = G.serial;
    G.label_map.assign((size_t)(serial && serial->LabelCounter > 0 ? serial->LabelCounter : 0), -1);
}

/* Each copied range numbers its labels afresh. */
void Par_ClearLabelMap() { std::fill(G.label_map.begin(), G.label_map.end(), -1); }

int32_t Par_MapLabel(int32_t old)
{
    if (old < 0 || old >= (int32_t)G.label_map.size())
        gen_error(__LINE__, "ラベル番号が範囲外");
    if (G.label_map[(size_t)old] < 0)
        G.label_map[(size_t)old] = G.target->LabelCounter++;
    return G.label_map[(size_t)old];
}

namespace {

bool Par_IsAccessAuxOperand(const ILNode* n)
{
    const ILNode* p = IL_Parent(n);
    if (!p || IL_Shape(p) != IL_SHAPE_TERNARY || IL_Op(p, 3) != n)
        return false;
    switch (IL_Kind(p)) {
    case IL_ARRAY_BASE_MEMBER:
    case IL_ARRAY_CAST:
    case IL_CALL:
    case IL_INDIRECT:
    case IL_LIB_CALL:
    case IL_MEMBER:
    case IL_SUBSCRIPT_INDEX:
    case IL_LOAD:
    case IL_STORE: return true;
    default: return false;
    }
}

ILNode* Par_MaskRefOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>* subscripts, const Loop* loop);

/* In the last interprocedural pass a private scalar assigned in some
 * iterations only may be assigned in a procedure the loop calls, which
 * every processor runs as it is: the assignment marks the processor in the
 * loop's mask itself, wherever it stands, and the loop's own code does the
 * same.  Each processor clears its mask before its share; it publishes no
 * flag of its own. */
bool masks_set_in_place() { return Par_IpsPass == PAR_IPS_PPT; }
/* The translation of a reference to an element of a reduction array of
 * the current parallel loop: this processor's copy.  None for another
 * reference. */
ILNode* translate_copy_element(const ILNode* n);
ILNode* Par_CopyRefOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>* subscripts);

/* The type of a variable: its symbol's, or for a compiler temporary (the
 * control variable a loop transformation made has no symbol) the type its
 * Object was made with. */
TypePair object_type(const Object* o)
{
    if (o->Symbol)
        return Par_SymbolTypePair(o->Symbol);
    if (o->Kind != OBJ_TEMPORARY)
        gen_error(__LINE__, "シンボルが無い");
    return o->Type;
}

TypePair element_type(const ParVarInfo* v);

ILNode* Par_PrivateTemp(const ParVarInfo* v, const ILNode* like)
{
    ILNode*& t = G.private_temps[v];
    if (!t) {
        const Object* o = static_cast<const Object*>(v->object);
        /* the one element of an array that each iteration writes before it
         * reads it: a TEMP of the element's type */
        if (o->Kind == OBJ_ARRAY)
            t = Par_NewTempNode(like ? IL_GetNodeType(like) : element_type(v));
        else
            t = Par_NewTempNode(o->Symbol || !like ? object_type(o) : IL_GetNodeType(like));
    }
    return IL_CopyTree(t);
}

/* A private scalar assigned in some iterations only (a private array's
 * elements so assigned are kept apart: conditional_array). */
bool conditional_final(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return v->var_type == PRIVATE && (v->flags & ParVarInfo::need_conditional_final_value) &&
           !(o && o->Kind == OBJ_ARRAY);
}

bool conditional_array(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return v->var_type == PRIVATE && (v->flags & ParVarInfo::need_conditional_final_value) && o &&
           o->Kind == OBJ_ARRAY && !(v->flags & ParVarInfo::is_invariant_array);
}

ILNode* Par_AssignedFlagTemp(const ParVarInfo* v)
{
    ILNode*& t = G.assigned_flags[v];
    if (!t)
        t = Par_NewIndexTemp();
    return IL_CopyTree(t);
}

/* What the executing processor sets when it assigns a private scalar
 * assigned in some iterations only of the current loop: its mask in the
 * last interprocedural pass, its flag otherwise. */
ILNode* assigned_mark(const ParVarInfo* v)
{
    return masks_set_in_place() ? Par_MaskRefOfProc(v, Par_ProcNoRef(), nullptr, G.current) : Par_AssignedFlagTemp(v);
}

} // namespace

bool Par_IsAssignTarget(const ILNode* n)
{
    const ILNode* p = n ? IL_Parent(n) : nullptr;
    return p && (IL_Kind(p) == IL_ASSIGN || IL_Kind(p) == IL_STR_ASSIGN) && IL_Op(p, 1) == n;
}


/* What stands for the loop's control variable in the target function. */
ILNode* Par_LoopIndexRef(const Loop* l)
{
    Object* cv = Hopt_GetLoopControlVar(l);
    if (is_parallel(l)) {
        const ParVarInfo* v = Par_FindVarInfo(cv, l);
        if (!v)
            gen_error(__LINE__, "変数情報テーブルが無い");
        return Par_PrivateRef(v, nullptr);
    }
    ILNode*& t = G.loop_temps[l];
    if (!t)
        t = Par_NewTempNode(object_type(cv));
    return IL_CopyTree(t);
}

namespace {

/* Lists a new static of the serial function among its statics. */
void add_serial_static(DictSymbol* s)
{
    if (G.serial) {
        s->FuncNo = G.serial->FuncNo;
        s->Next = G.serial->StaticSymbolList;
        G.serial->StaticSymbolList = s;
    }
}

/* A one-dimensional shape of count elements stride bytes apart, from 0. */
ArrayDict* one_dim_array(int32_t count, int32_t stride)
{
    auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
    a->NumOfDims = 1;
    a->TotalNumOfElems = count;
    a->Dims[0].Multiplier = stride;
    a->Dims[0].LowerBound = 0;
    a->Dims[0].UpperBound = count - 1;
    a->Dims[0].ExtentSize = count;
    return a;
}

/* A scalar of the serial function's frame: the processors run on stacks
 * of their own, so the parallel function reaches it through a carrier. */
bool is_frame_scalar(const Object* o)
{
    return o && o->Kind == OBJ_SCALAR && o->Symbol &&
           (Sym_Class(o->Symbol) == CLASS_AUTO || Sym_Class(o->Symbol) == CLASS_REGISTER);
}

DictSymbol* new_symbol(const char* name)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    if (name)
        s->Ident = Dict_NewIdent(name);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    return s;
}

/* A frame scalar that a carrier may stand for: none whose address is
 * taken, which a pointer could reach while the processors work on the
 * carrier. */
bool carried_frame_scalar(const Object* o)
{
    return is_frame_scalar(o) && !Sym_Is(o->Symbol, TI_ADDRESS_IS_TAKEN) &&
           !Sym_Is(o->Symbol, TI_IS_VOLATILE_QUALIFIED);
}

/* A static of the type, in no list yet. */
DictSymbol* Par_MakeStaticOfType(TypePair type)
{
    DictSymbol* s = new_symbol(nullptr);
    Dict_SetSymbolType(&s->Attribute, type);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_STATIC);
    s->ByteOrBitSize = Attr_ByteSize(type);
    s->Boundary = (uint8_t)(s->ByteOrBitSize < 8 ? 4 : 8);
    return s;
}

/* The static that carries a compiler temporary or a frame scalar of the
 * serial function into the parallel one. */
DictSymbol* Par_GetTempSaveSymbol(Object* o, TypePair type)
{
    for (auto& c : G.saved_temps)
        if (c.object == o)
            return c.symbol;
    /* named after the variable it carries: the object file names every
     * static of the unit */
    std::string name = "_S_";
    if (o->Symbol && o->Symbol->Ident)
        name.append(o->Symbol->Ident->text, (size_t)o->Symbol->Ident->length);
    DictSymbol* s = Par_MakeStaticOfType(type);
    s->Ident = Dict_NewIdent(name.c_str());
    /* a static of the function's block: its label takes the symbol's
     * number, so that the unit's other carriers get labels of their own */
    s->BlockNestLevel = 1;
    add_serial_static(s);
    G.saved_temps.push_back({o, s, false});
    return s;
}

/* The shared variable of an Object as the parallel function names it: a
 * frame scalar through its carrier, which comes back after the FORK when
 * the parallel function writes it. */
ILNode* shared_var(Object* o, bool written)
{
    if (!is_frame_scalar(o) && o->Kind != OBJ_TEMPORARY)
        return Par_NewIdNode(o->Symbol);
    DictSymbol* s = Par_GetTempSaveSymbol(o, object_type(o));
    if (written)
        for (auto& c : G.saved_temps)
            if (c.object == o)
                c.back = true;
    return Par_NewIdNode(s);
}

template <class F> void for_each_region_ref(const ParRegion* r, F f);
void set_symbol_code(DictSymbol* s, int32_t code);

/* A fixed address: an unsigned CONST of the pointer's size. */
ILNode* address_const(uint32_t address)
{
    return Par_MakeUnsignedConstNode(address, opt_par_64bit_mode ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4);
}

/* A COMRE slot for S: one for an array (it holds the array's address),
 * else as many as its value needs; S's copy in the parallel function, a
 * scalar's "_C_" local or a pointer to the array.  -1 when none fits. */
int32_t Par_AssignComreSlot(DictSymbol* s)
{
    const bool array = Sym_Is(s, TI_IS_ARRAY);
    const int32_t slot = Par_TakeComreSlot(Attr_CodeOfType(Par_SymbolTypePair(s)), array);
    if (slot < 0)
        return -1;
    DictSymbol* c = nullptr;
    if (array) {
        /* the array's address, in a pointer of the parallel function */
        c = new_symbol(nullptr);
        set_symbol_code(c, ATTR_POINTER);
        Sym_SetKind(c, KIND_OBJECT);
        c->ByteOrBitSize = c->Boundary = (uint8_t)(opt_par_64bit_mode ? 8 : 4);
    } else {
        c = Par_CopyVariableSymbol(s, "_C_");
    }
    Sym_SetClass(c, CLASS_AUTO);
    c->BlockNestLevel = 1;
    c->FuncNo = G.target->FuncNo;
    c->Next = G.target->AutoSymbolList;
    G.target->AutoSymbolList = c;
    G.comre[slot] = {s, c, nullptr, Par_ComreSlotAddress(slot / 4, slot % 4)};
    return slot;
}

/* The first question about an Object decides for the whole parallel
 * function: a volatile or an aliased variable stays where it is, since
 * the slot would hold a stale value. */
int32_t* comre_decision(Object* o, bool* decided)
{
    auto found = G.comre_of.find(o);
    *decided = found != G.comre_of.end();
    if (*decided)
        return &found->second;
    int32_t* e = &G.comre_of[o];
    *e = -1;
    const DictSymbol* s = o->Symbol;
    if (Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) || Sym_Is(s, TI_ADDRESS_IS_TAKEN))
        *decided = true;
    return e;
}

/* The Object takes the first COMRE slot that fits its symbol, which then
 * carries it; with no slot left it keeps its shared way. */
bool claim_comre_slot(Object* o, int32_t* e)
{
    *e = Par_AssignComreSlot(o->Symbol);
    if (*e < 0)
        return false;
    G.comre[*e].object = o;
    return true;
}

/* An ID of symbol standing for the reference like, of like's type (the
 * symbol's own may be wider or an array's). */
ILNode* id_like(const ILNode* like, DictSymbol* symbol)
{
    ILNode* id = IL_NewNode(IL_ID);
    const TypePair t = IL_GetNodeType(like);
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, symbol);
    return id;
}

/* A compiler temporary of the serial function: its carrier static. */
ILNode* Par_TranslateTempRef(const ILNode* n)
{
    return id_like(n, Par_GetTempSaveSymbol(RP_Object(n), IL_GetNodeType(n)));
}

/* A scalar that the region only reads goes to COMRE by value. */
bool Par_IsComreScalar(Object* o)
{
    if (!opt_par_comre || !o || !o->Symbol || o->Kind != OBJ_SCALAR)
        return false;
    bool decided = false;
    int32_t* e = comre_decision(o, &decided);
    if (decided)
        return *e >= 0;
    if (!G.region_defs_known && G.region) {
        for_each_region_ref(G.region, [](ILNode* n) {
            if (RP(n) && RP_IsDef(RP(n)))
                G.region_defs[RP_Object(n)] = true;
        });
        G.region_defs_known = true;
    }
    if (G.region_defs.count(o) || Sym_Is(o->Symbol, TI_IS_ARRAY))
        return false;
    return claim_comre_slot(o, e);
}

/* A global or static array goes to COMRE by its address (a frame's
 * array has no address the serial function could hand over before the
 * parallel function's frame exists). */
bool Par_IsComreArray(Object* o)
{
    if (!opt_par_comre || !o || !o->Symbol || o->Kind != OBJ_ARRAY)
        return false;
    bool decided = false;
    int32_t* e = comre_decision(o, &decided);
    if (decided)
        return *e >= 0;
    DictSymbol* s = o->Symbol;
    if (!Sym_Is(s, TI_IS_ARRAY) || Sym_Kind(s) == KIND_PARAMETER || Sym_Class(s) == CLASS_AUTO ||
        Sym_Class(s) == CLASS_REGISTER)
        return false;
    return claim_comre_slot(o, e);
}

/* What the parallel function reads instead of the shared Object: a
 * scalar's copy, or the pointer through which it reaches an array. */
bool Par_GetComreCopy(Object* o, DictSymbol** out)
{
    if (!Par_IsComreScalar(o) && !Par_IsComreArray(o))
        return false;
    *out = G.comre[G.comre_of[o]].copy;
    return true;
}

ILNode* Par_TranslateSharedRef(const ILNode* n)
{
    Object* o = RP_Object(n);
    DictSymbol* comre_copy = nullptr;
    if (o && o->Kind == OBJ_SCALAR) {
        if (Par_GetComreCopy(o, &comre_copy)) {
            ILNode* id = Par_NewIdNode(comre_copy);
            const TypePair t = IL_GetNodeType(n);
            IL_SetNodeType(id, t.Attribute, t.TypeCode);
            return id;
        }
    }
    if (is_frame_scalar(o)) {
        /* serial code of the region that processor 0 runs may assign it */
        ILNode* id = shared_var(o, RP(n) && RP_IsDef(RP(n)));
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(id, t.Attribute, t.TypeCode);
        return id;
    }
    if (o && o->Kind == OBJ_TEMPORARY)
        return Par_TranslateTempRef(n);
    if (!o || !o->Symbol)
        gen_error(__LINE__, "シンボルが無い");
    return id_like(n, o->Symbol);
}

/* What stands for a variable that is the control variable of the loop
 * every processor runs on its own index, or of the current loop or one
 * enclosing it inside the parallel function; none for another variable. */
ILNode* Par_FindEnclosingLoopIndex(const Object* o, const Loop* current)
{
    if (G.index_of && o == Hopt_GetLoopControlVar(G.index_of))
        return Par_LoopIndexRef(G.index_of);
    for (const Loop* l = current; l && l != G.root; l = l->ParentLoop)
        if (Hopt_GetLoopControlVar(l) == o)
            return Par_LoopIndexRef(l);
    return nullptr;
}

ILNode* Par_TranslateOptId(const ILNode* n)
{
    if (Par_IsAccessAuxOperand(n))
        return nullptr;
    Object* o = RP_Object(n);
    if (ILNode* index = Par_FindEnclosingLoopIndex(o, G.current))
        return index;
    if (!G.current || !is_parallel(G.current))
        return Par_TranslateSharedRef(n);
    const ParVarInfo* v = Par_FindVarInfo(o, G.current);
    if (!v)
        gen_error(__LINE__, "変数情報テーブルが無い");
    if (v->var_type >= PRIVATE && v->var_type <= REDUCTION_MAX_MIN_LOC) {
        /* the processor records that it assigned the variable */
        if (conditional_final(v) && Par_IsAssignTarget(n))
            G.pending = assign(assigned_mark(v), cst(1));
        return Par_PrivateRef(v, n);
    }
    return Par_TranslateSharedRef(n);
}

/* A TEMP reference: a shared compiler temporary through its carrier, a
 * TEMP standing for a variable of the program as that variable. */
ILNode* Par_TranslateOptTemp(const ILNode* n)
{
    if (Par_IsAccessAuxOperand(n))
        return nullptr;
    Object* o = RP_Object(n);
    if (ILNode* index = Par_FindEnclosingLoopIndex(o, G.current))
        return index;
    auto shared = [&]() { return o && o->Kind == OBJ_TEMPORARY ? Par_TranslateTempRef(n) : Par_TranslateSharedRef(n); };
    if (!G.current || !is_parallel(G.current))
        return shared();
    const ParVarInfo* v = Par_FindVarInfo(o, G.current);
    if (!v)
        gen_error(__LINE__, "変数情報テーブルが無い");
    if (v->var_type >= PRIVATE && v->var_type <= REDUCTION_MAX_MIN_LOC) {
        if (conditional_final(v) && Par_IsAssignTarget(n))
            G.pending = assign(assigned_mark(v), cst(1));
        return Par_PrivateRef(v, n);
    }
    return shared();
}

/* The node alone, then its operands or elements, each translated. */
ILNode* Par_TranslateNode(const ILNode* n)
{
    ILNode* c = IL_CopyNode(n);
    const int32_t shape = IL_Shape(n);
    if (shape == IL_SHAPE_LIST) {
        IL_ForEachChild(n, [&](ILNode* e) {
            if (ILNode* t = Par_TranslateExp(e))
                IL_ListAppend(c, t);
        });
    } else if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        int i = 0;
        IL_ForEachChild(n, [&](ILNode* e) {
            ++i;
            IL_SetOp(c, i, nullptr);
            if (ILNode* t = Par_TranslateExp(e)) {
                IL_SetOp(c, i, t);
                IL_SetParent(t, c);
            }
        });
    } else if (shape != IL_SHAPE_LEAF) {
        gen_error(__LINE__, "ノードの子供情報がおかしい");
    }
    switch (IL_Kind(c)) {
    case IL_CASE_LABEL:
    case IL_CASE_LIST:
    case IL_LABEL_DEF:
    case IL_LABEL_REF:
    case IL_RANGE: IL_SetWord32(c, IL_WORD_LABEL_NO, Par_MapLabel(IL_Word32(c, IL_WORD_LABEL_NO))); break;
    default: break;
    }
    return c;
}

ILNode* Par_TranslateSubscript(const ILNode* n)
{
    if (ILNode* c = translate_copy_element(n))
        return c;
    /* a shared element: base and subscripts translated, the data-flow
     * operand left for the target's own analysis */
    ILNode* c = IL_CopyNode(n);
    ILNode* base = nullptr;
    const ILNode* ref = IL_Op(n, 3);
    DictSymbol* pointer = nullptr;
    /* an array whose address the COMRE slot handed over: reached
     * through the pointer loaded from it */
    if (IL_Kind(IL_Op(n, 1)) == IL_ARRAY_BASE && ref && Dflow_IsRefNode(ref) &&
        RP_Object(ref)->Kind == OBJ_ARRAY &&
        IL_WordPtr<DictSymbol>(IL_Op(n, 1), IL_WORD_SYMBOL) == RP_Object(ref)->Symbol &&
        Par_GetComreCopy(RP_Object(ref), &pointer))
        base = Par_NewArrayCastNode(Par_NewIdNode(pointer), Par_NewIdNode(RP_Object(ref)->Symbol));
    else
        base = Par_TranslateExp(IL_Op(n, 1));
    ILNode* list = Par_TranslateExp(IL_Op(n, 2));
    IL_SetOp(c, 1, base);
    IL_SetParent(base, c);
    IL_SetOp(c, 2, list);
    IL_SetParent(list, c);
    IL_SetOp(c, 3, nullptr);
    return c;
}

} // namespace

ILNode* Par_TranslateExp(const ILNode* n)
{
    if (!n)
        return nullptr;
    switch (IL_Kind(n)) {
    case IL_OPT_ID: return Par_TranslateOptId(n);
    case IL_OPT_TEMP: return Par_TranslateOptTemp(n);
    case IL_SUBSCRIPT_INDEX: return Par_TranslateSubscript(n);
    default: return Par_TranslateNode(n);
    }
}

void Par_CopyStatement(const ILNode* stmt, BBlock* b)
{
    G.pending = nullptr;
    ILNode* t = Par_TranslateExp(stmt);
    if (!t)
        return;
    put_end(b, t);
    if (G.pending)
        put_end(b, G.pending);
}

/* A copied loop header stands for its loop in the new function: the loop
 * analysis of that function finds the DO-loop trees, the directives and the
 * loop options on it as the front end had put them on the original.  A loop
 * rebuilt around its source's body already carries its own trees, which
 * hold its own bounds, and keeps them. */
void Par_RegisterCopiedLoop(Loop* loop, BBlock* header)
{
    header->Kind = BB_LOOP_HEAD;
    /* the serial function's blocks already have their analysis records,
     * which the re-analysis reads the DO-loop trees from, not the block:
     * the copy takes them from its source afterwards */
    if (inline_loop_map && G.target == G.serial)
        HashInsert(inline_loop_map, (HashWord)header, (HashWord)loop);
    if (!header->DoLoop)
        header->DoLoop = Hopt_CopyDoLoopInfo(CflowDoLoop(loop));
    Cflow_CopyLoopDirectives(loop, header);
    Cflow_CopyLoopOptions(loop, header);
}

namespace {

Loop* headed_loop(const BBlock* b)
{
    Loop* l = b->Ext ? CflowBelongingLoop(b) : nullptr;
    return l && l->LoopHeader == b ? l : nullptr;
}

/* Copies of the blocks from first to last in layout order with their
 * statements but the left-out ones, and the edges among them; the edges
 * given by skip (back edges of a loop being rebuilt) are not copied. */
std::unordered_map<const BBlock*, BBlock*> Par_CopyBlocks(BBlock* first, BBlock* last, const ILNode* left_out1,
                                                       const ILNode* left_out2, const BBlock* skip_to)
{
    std::unordered_map<const BBlock*, BBlock*> map;
    std::vector<BBlock*> order;
    for (BBlock* b = first; b; b = b->Sequence) {
        map[b] = BBlock_New();
        order.push_back(b);
        if (b == last)
            break;
    }
    Par_ClearLabelMap();
    for (BBlock* b : order) {
        BBlock* n = map[b];
        /* the header whose back edge is left out heads no loop in the copy,
         * nor that of a serial loop rebuilt around its body */
        if (b != skip_to)
            if (Loop* l = headed_loop(b))
                if (std::find(G.left_out.begin(), G.left_out.end(), Hopt_GetLoopUpdateStmt(l)) == G.left_out.end())
                    Par_RegisterCopiedLoop(l, n);
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            if (!s || s == left_out1 || s == left_out2 ||
                std::find(G.left_out.begin(), G.left_out.end(), s) != G.left_out.end())
                continue;
            Par_CopyStatement(s, n);
        }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            if (e->BBlock_ == skip_to)
                continue;
            auto it = map.find(e->BBlock_);
            if (it != map.end())
                BBlock_Connect(n, it->second, e->Kind);
        }
    }
    return map;
}

/* The loop's last block in layout order from its header. */
BBlock* last_block_in_layout(Loop* l)
{
    BBlock* latch = nullptr;
    for (BBlock* b = l->LoopHeader; b && Hopt_IsBBlockInLoop(b, l); b = b->Sequence)
        latch = b;
    if (!latch)
        gen_error(__LINE__, "並列ループ内にBBがない");
    return latch;
}

} // namespace

/* The body of the parallel loop: its blocks in layout order from the
 * header to the latch, without the update and the test, and without the
 * back edge and the exit. */
void Par_CopyLoopBody(Loop* l, BBlock** first, BBlock** last)
{
    BBlock* header = l->LoopHeader;
    BBlock* latch = last_block_in_layout(l);
    auto map = Par_CopyBlocks(header, latch, Hopt_GetLoopUpdateStmt(l), Hopt_GetLoopTestStmt(l), header);
    *first = map[header];
    *last = map[latch];
}

void Par_PushLoop(Loop* l)
{
    Par_PushStack(G.loops, G.current);
    G.current = l;
}
void Par_PopLoop() { G.current = static_cast<Loop*>(Par_PopStack(G.loops)); }

/* --- loop expressions ------------------------------------------------------- */

int32_t Par_LoopTestCode(const Loop* l)
{
    ILNode *a = nullptr, *b = nullptr;
    int32_t code = 0;
    if (!Hopt_DecomposeIfCondition(Hopt_GetLoopTestStmt(l), &a, &b, &code))
        gen_error(__LINE__, "ループ終了判定文がおかしい");
    /* the test reads "v code limit" when the control variable is its first side */
    if (!(Dflow_IsRefNode(a) && RP_Object(a) == Hopt_GetLoopControlVar(l))) {
        static const int32_t swapped[] = {1, 0, 2, 3, 5, 4};
        code = (code >= 0 && code <= 5) ? swapped[code] : code;
    }
    return code;
}

ILNode* Par_LoopLowerExp(const Loop* l)
{
    ILNode* init = Hopt_GetLoopInitialValue(l);
    if (!init)
        gen_error(__LINE__, "ループ下限値式が無い");
    return Par_TranslateExp(init);
}

ILNode* Par_LoopUpperExp(const Loop* l)
{
    ILNode* limit = Hopt_GetLoopLimitExp(l);
    if (!limit)
        gen_error(__LINE__, "ループ上限値式が無い");
    ILNode* t = Par_TranslateExp(limit);
    const int32_t code = Par_LoopTestCode(l);
    switch (code) {
    case 0: t = bin(IL_ADD, t, cst(1)); break;
    case 1: t = bin(IL_SUB, t, cst(1)); break;
    default: break;
    }
    /* tested at its bottom, the loop runs its first value whatever its limit */
    if (!Hopt_IsPretestDoLoop(l))
        t = bin(code == 1 || code == 5 ? IL_MAX : IL_MIN, t, Par_LoopLowerExp(l));
    return t;
}

ILNode* Par_LoopStepExp(const Loop* l)
{
    ILNode* update = Hopt_GetLoopUpdateStmt(l);
    if (!update)
        gen_error(__LINE__, "ループ制御変数更新文が無い");
    int32_t subtracts = 0;
    ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
    if (!step)
        gen_error(__LINE__, "ループ制御変数更新文が無い");
    ILNode* t = Par_TranslateExp(step);
    return subtracts ? Par_NewTypedUnaryNode(IL_MINUS, t) : t;
}

int32_t Par_LoopCompareCode(const Loop* l)
{
    const int32_t code = Par_LoopTestCode(l);
    if (code == 0 || code == 4)
        return 4;
    if (code == 1 || code == 5)
        return 5;
    gen_error(__LINE__, "ループ終了条件がおかしい");
}

bool Par_IsIncreasingLoop(const Loop* l)
{
    const int32_t code = Par_LoopTestCode(l);
    return code == 1 || code == 5;
}

ILNode* Par_LoopCountExp(const Loop* l)
{
    /* tested at its bottom, the loop runs at least once */
    const bool bottom = !Hopt_IsPretestDoLoop(l);
    ILNode* raw = Hopt_MakeLoopCountExp(l, IL_CopyTree(Hopt_GetLoopInitialValue(l)), bottom ? 0 : 1, 0);
    if (!raw)
        gen_error(__LINE__, "ループ回数式が作れない");
    ILNode* t = Par_TranslateExp(raw);
    IL_FreeTree(raw);
    return bottom ? bin(IL_MAX, t, cst(1)) : t;
}

bool Par_IsCountDivisible(const Loop* l, int64_t n)
{
    if (n == 0 || !Hopt_IsLoopLengthConst(l))
        return false;
    int64_t total = Hopt_GetConstLoopLength(l);
    /* a coalesced nest divides the product of its loops' counts */
    if (info(l)->division_type == PAR_DIVISION_COALESCED)
        for (const Loop* c = l->FirstChildLoop; c; c = c->FirstChildLoop)
            if (is_parallel(c)) {
                if (!Hopt_IsLoopLengthConst(c))
                    return false;
                total *= Hopt_GetConstLoopLength(c);
            }
    return total % n == 0;
}

/* The trip count of the loop times those of the coalesced loops of its
 * first-child chain. */
ILNode* Par_NestCountExp(const Loop* l)
{
    ILNode* product = Par_LoopCountExp(l);
    for (const Loop* c = l->FirstChildLoop; c; c = c->FirstChildLoop)
        if (is_parallel(c))
            product = bin(IL_MUL, product, Par_LoopCountExp(c));
    return fold(product);
}

namespace {

/* The deepest coalesced loop below the loop. */
Loop* innermost_coalesced(const Loop* l)
{
    Loop* n = nullptr;
    for (Loop* c = l->FirstChildLoop; c; c = c->FirstChildLoop)
        if (is_parallel(c))
            n = c;
    return n;
}

} // namespace

TypePair Par_ControlVarType(const Loop* l) { return object_type(Hopt_GetLoopControlVar(l)); }

/* The constant step of a DO loop; 0 when it has none. */
int64_t Par_LoopConstStep(const Loop* l)
{
    int64_t step = 0;
    return Hopt_GetLoopConstStep(l, &step) ? step : 0;
}

bool Par_NeedsFinalProc(const Loop* l)
{
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next)
        if (v->flags & ParVarInfo::need_final_value)
            return true;
    return false;
}

namespace {

/* --- symbols ------------------------------------------------------------------ */

void set_symbol_code(DictSymbol* s, int32_t code)
{
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, code));
}

/* The statics made for the variables of a unit, one per variable; a new
 * dictionary section is a new unit, and starts afresh. */
struct StaticsOfVariables {
    const MemSection* section = nullptr;
    std::unordered_map<const DictSymbol*, DictSymbol*> of;
    DictSymbol*& operator[](const DictSymbol* s)
    {
        if (section != DictMemSection) {
            of.clear();
            section = DictMemSection;
        }
        return of[s];
    }
};

/* The "_R_" copy of a variable, a compiler-made static of the serial
 * function: a symbol of its own, not the front end's, whose initial value
 * and debugging entry stay with the variable.  Its shape is the caller's. */
DictSymbol* result_copy(const DictSymbol* s)
{
    DictSymbol* r = Par_CopyVariableSymbol(s, "_R_");
    r->TypeInfo |= TI_IS_ARRAY;
    Sym_SetClass(r, CLASS_STATIC);
    return r;
}

/* One result array per scalar of the unit: the forks run one after
 * another, and a second static of the same name would be a second label. */
StaticsOfVariables result_arrays;

/* The symbols of a unit made by name. */
struct StaticsOfNames {
    const MemSection* section = nullptr;
    std::unordered_map<std::string, DictSymbol*> of;
    DictSymbol*& operator[](const std::string& name)
    {
        if (section != DictMemSection) {
            of.clear();
            section = DictMemSection;
        }
        return of[name];
    }
};

int32_t Par_RoundUp(int32_t size, int32_t alignment)
{
    return alignment >= 2 ? (size + alignment - 1) / alignment * alignment : size;
}

/* The "_M_" array of a private variable assigned in some iterations only:
 * per processor, whether it assigned the variable. */
StaticsOfVariables mask_arrays;

/* The same masks in the last interprocedural pass: every processor calls
 * the procedures of a loop parallelized around them, and a procedure sets
 * the mask of the loop's variable that it assigns.  The mask is a common
 * symbol of every unit that names it, so the caller and its callees must
 * make one name for it: the loop's procedure, the variable and the
 * variable's mask number in the loop's interprocedural record, given once
 * and kept.  A loop that Parallelize tested on its own has no such record:
 * its procedure and the next number name it. */
int32_t mask_counter = 0;
StaticsOfNames ppt_masks;

std::string ppt_mask_name(const ParVarInfo* v, const Loop* loop)
{
    Object* o = static_cast<Object*>(v->object);
    std::string procedure, variable;
    int32_t number = 0;
    if (!loop || (info(loop)->flags & IntraParLoopInfo::tested_locally)) {
        const CG_Node* node = IPD_Current_Proc;
        if (!node || !node->name)
            gen_error(__LINE__, "手続きが無い");
        procedure.assign(node->name, (size_t)node->name_len);
        variable = o->Symbol && o->Symbol->Ident ? std::string(o->Symbol->Ident->text, (size_t)o->Symbol->Ident->length) : "";
        number = ++mask_counter;
    } else {
        IPS_ParLoop* around = IPS_GetParallelizedLoopInfo(loop);
        const CG_Node* node = around ? around->IPS_CG_node : nullptr;
        IP_Object* ip = IPD_Get_IP_Object(o, 0);
        IPS_ParVarInfo* iv = around && ip ? IPS_FindParVarInfo(around, ip) : nullptr;
        if (!node || !node->name || !iv)
            gen_error(__LINE__, "手続き間並列化用変数情報テーブルがない");
        procedure.assign(node->name, (size_t)node->name_len);
        variable = IPD_Dump_Object_Name(ip);
        if (iv->ResultMaskSymbolNo < 0)
            iv->ResultMaskSymbolNo = ++mask_counter;
        number = iv->ResultMaskSymbolNo;
    }
    return "_M_" + procedure + "_" + variable + "_" + std::to_string(number);
}

DictSymbol* Par_MakeProcMask(const ParVarInfo* v, const Loop* loop)
{
    const bool ppt = Par_IpsPass == PAR_IPS_PPT;
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    const std::string name = ppt ? ppt_mask_name(v, loop) : std::string("_M_") + (s->Ident ? s->Ident->text : "");
    if (ppt)
        if (DictSymbol* made = ppt_masks[name])
            return made;
    DictSymbol* r = new_symbol(name.c_str());
    set_symbol_code(r, index_code());
    Sym_SetKind(r, KIND_OBJECT);
    r->TypeInfo |= TI_IS_ARRAY;
    r->ByteOrBitSize = index_size() * opt_par_proc_num;
    r->Boundary = (uint8_t)index_size();
    r->Array = one_dim_array(opt_par_proc_num, index_size());
    if (!ppt) {
        Sym_SetClass(r, CLASS_STATIC);
        r->BlockNestLevel = 1;
        add_serial_static(r);
        return r;
    }
    Sym_SetClass(r, CLASS_FORMAL_EXTERN);
    r->SymbolFlags &= ~(uint32_t)SF_IS_TASK_LOCAL;
    if (unit_root) {
        r->FuncNo = unit_root->FuncNo;
        r->Next = unit_root->StaticSymbolList;
        unit_root->StaticSymbolList = r;
    }
    if (opt_ips_ppc)
        Toc_GetAccessKind(r);
    ppt_masks[name] = r;
    return r;
}

} // namespace

DictSymbol* Par_GetProcMask(const ParVarInfo* v, const Loop* loop)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (!s)
        gen_error(__LINE__, "変数のシンボルが無い");
    /* the loop's own record keeps the mask it got first */
    if (Par_IpsPass == PAR_IPS_PPT) {
        if (!v->result_mask_sym)
            const_cast<ParVarInfo*>(v)->result_mask_sym = Par_MakeProcMask(v, loop);
        return static_cast<DictSymbol*>(v->result_mask_sym);
    }
    DictSymbol*& r = mask_arrays[s];
    if (!r)
        r = Par_MakeProcMask(v, loop);
    return r;
}

namespace {

ILNode* element_of(DictSymbol* array, ILNode* index)
{
    ILNode* base = Par_NewArrayBaseNode(array);
    ILNode* list = Par_NewSubscriptListNode(index);
    return Par_NewSubscriptIndexNode(Par_SymbolTypePair(array), base, list);
}

/* --- per-processor copies of reduction arrays --------------------------------- */

/* A reduction over the elements of a global or static array: each
 * processor works on a copy of the whole array in a static of the serial
 * function with one more leading dimension, the processor number. */
bool is_array_reduction(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return o && o->Kind == OBJ_ARRAY && v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN;
}

/* A reduction into an array of the serial function's frame, which the
 * parallel function cannot reach: the processors fill their copies from
 * the identity, and the serial function combines them into its array
 * after the FORK. */
bool is_frame_array_reduction(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return is_array_reduction(v) && o->Symbol &&
           (Sym_Class(o->Symbol) == CLASS_AUTO || Sym_Class(o->Symbol) == CLASS_REGISTER);
}

/* An array whose every bound is known at compile time, as the element
 * walks over the whole array need. */
bool fixed_shape(const DictSymbol* s)
{
    const ArrayDict* a = s ? s->Array : nullptr;
    if (!a || a->NumOfDims < 1 || (a->Flags & 3u))
        return false;
    for (int32_t k = 0; k < a->NumOfDims; ++k)
        if ((a->Dims[k].Flags & 7u) || a->Dims[k].UpperBound < a->Dims[k].LowerBound)
            return false;
    return true;
}

/* The "_R_" array of a reduction, one copy per processor.  A scalar's is a
 * static of the serial function, so that every processor reaches every
 * other one's result.  An array's copies are members of the common result
 * area, in the structure of their loop: the copies of different loops
 * share storage, so each loop's variable has its own. */
DictSymbol* Par_MakeReductionArray(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    DictSymbol* r = result_copy(s);
    if (!is_array_reduction(v)) {
        const int32_t stride = Par_RoundUp(s->ByteOrBitSize, s->Boundary);
        r->Array = one_dim_array(opt_par_proc_num, stride);
        r->ByteOrBitSize = stride * opt_par_proc_num;
        add_serial_static(r);
        return r;
    }
    const ArrayDict* from = s->Array;
    const int32_t dims = from->NumOfDims + 1;
    const auto bytes = (int32_t)(sizeof(ArrayDict) + (size_t)(dims - 1) * sizeof(ArrayDimension));
    auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, bytes));
    a->Flags = 0;
    a->RelativeVirtualOrigin = from->RelativeVirtualOrigin;
    a->TotalNumOfElems = from->TotalNumOfElems * opt_par_proc_num;
    a->NumOfDims = dims;
    a->Dims[0].Multiplier = s->ByteOrBitSize;
    a->Dims[0].LowerBound = 0;
    a->Dims[0].UpperBound = opt_par_proc_num - 1;
    a->Dims[0].ExtentSize = opt_par_proc_num;
    for (int32_t k = 0; k < from->NumOfDims; ++k)
        a->Dims[k + 1] = from->Dims[k];
    r->Array = a;
    r->TypeInfo &= ~TI_IS_VOLATILE_QUALIFIED;
    r->ByteOrBitSize = s->ByteOrBitSize * opt_par_proc_num;
    Sym_SetClass(r, CLASS_FORMAL_EXTERN);
    Par_PlaceInPrivateArea(r, PAR_RESULT_AREA);
    return r;
}

DictSymbol* Par_GetReductionArray(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (!is_array_reduction(v)) {
        if (!s)
            gen_error(__LINE__, "変数のシンボルが無い");
        DictSymbol*& r = result_arrays[s];
        if (!r)
            r = Par_MakeReductionArray(v);
        return r;
    }
    if (!s || !fixed_shape(s))
        gen_error(__LINE__, "配列の形がおかしい");
    if (!v->result_sym)
        const_cast<ParVarInfo*>(v)->result_sym = Par_MakeReductionArray(v);
    return static_cast<DictSymbol*>(v->result_sym);
}

/* An element of an array: the subscripts taken over. */
ILNode* array_element(DictSymbol* array, TypePair type, const std::vector<ILNode*>& subscripts)
{
    ILNode* list = nullptr;
    for (ILNode* e : subscripts) {
        if (!list)
            list = Par_NewSubscriptListNode(e);
        else
            IL_ListAppend(list, e);
    }
    return Par_NewSubscriptIndexNode(type, Par_NewArrayBaseNode(array), list);
}

/* The type of the array's elements, as the region's references to them
 * give it (the symbol's own type is the array's). */
TypePair element_type(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    for (BBlock* b = G.region ? G.region->first_block : nullptr; b; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* found = nullptr;
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if (!found && IL_Kind(n) == IL_SUBSCRIPT_INDEX && IL_Op(n, 3) && Dflow_IsRefNode(IL_Op(n, 3)) &&
                    RP_Object(IL_Op(n, 3)) == o)
                    found = n;
            });
            if (found)
                return IL_GetNodeType(found);
        }
        if (b == G.region->last_block)
            break;
    }
    gen_error(__LINE__, "配列要素の型が無い");
}

DictSymbol* Par_GetSymbolOfVar(const ParVarInfo* v)
{
    DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (!s)
        gen_error(__LINE__, "シンボルが無い");
    return s;
}

ILNode* Par_SharedElementRef(const ParVarInfo* v, const std::vector<ILNode*>& subscripts)
{
    std::vector<ILNode*> all;
    for (ILNode* e : subscripts)
        all.push_back(IL_CopyTree(e));
    return array_element(Par_GetSymbolOfVar(v), element_type(v), all);
}

/* Loops over every element of the array (with divided, the elements of the
 * first dimension dealt out in turn to the processors); the body, given the
 * subscripts, fills the innermost block and returns the block the loop
 * continues from. */
template <class Body>
void Par_MakeElementLoops(const ParVarInfo* v, bool divided, Body body, BBlock** first, BBlock** last)
{
    const ArrayDict* a = static_cast<const Object*>(v->object)->Symbol->Array;
    std::vector<ILNode*> subscripts;
    for (int32_t k = 0; k < a->NumOfDims; ++k)
        subscripts.push_back(Par_NewIndexTemp());
    BBlock* inner = BBlock_New();
    BBlock* f = inner;
    BBlock* l = body(inner, subscripts);
    for (int32_t k = a->NumOfDims - 1; k >= 0; --k) {
        const ArrayDimension& d = a->Dims[k];
        ILNode* init = cst((int64_t)d.LowerBound);
        ILNode* step = cst(1);
        if (divided && k == 0) {
            init = bin(IL_ADD, init, Par_ProcNoRef());
            step = Par_NumProcsExp();
        }
        BBlock *lf = nullptr, *lx = nullptr;
        Par_MakeDoLoop(IL_CopyTree(subscripts[(size_t)k]), init, cst((int64_t)d.UpperBound), step, 5, f, l, &lf, &lx);
        f = lf;
        l = lx;
    }
    for (ILNode* e : subscripts)
        IL_FreeTree(e);
    *first = f;
    *last = l;
}

/* --- private arrays ------------------------------------------------------------ */

/* An array whose elements the loop works on as an array (not the one
 * element every iteration writes, nor the element of a reduction by
 * element). */
} // namespace

bool Par_IsTrueArray(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return o && o->Kind == OBJ_ARRAY && !(v->flags & (ParVarInfo::is_invariant_array | ParVarInfo::element_reduction));
}

namespace {

/* A private array that each processor works on in a copy of its own. */
bool is_private_array(const ParVarInfo* v) { return v->var_type == PRIVATE && Par_IsTrueArray(v); }

/* A private array of which every iteration writes one element, the same in
 * each, before it reads it: that element is all the copy needs. */
bool is_private_element(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return v->var_type == PRIVATE && o && o->Kind == OBJ_ARRAY && (v->flags & ParVarInfo::is_invariant_array);
}

/* The "_P_" copy of a private array: a variable of the parallel function's
 * frame, so that each processor has one of its own; one per array in each
 * parallel function. */
DictSymbol* Par_MakePrivateCopy(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    DictSymbol* c = Par_CopyVariableSymbol(s, "_P_");
    c->TypeInfo &= ~TI_IS_VOLATILE_QUALIFIED;
    c->BlockNestLevel = 1;
    Sym_SetClass(c, CLASS_AUTO);
    c->FuncNo = G.target->FuncNo;
    c->Next = G.target->AutoSymbolList;
    G.target->AutoSymbolList = c;
    return c;
}

DictSymbol* Par_GetPrivateCopy(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (!s || !fixed_shape(s))
        gen_error(__LINE__, "変数のシンボルが無い");
    DictSymbol*& c = G.sym_hash[s];
    if (!c)
        c = Par_MakePrivateCopy(v);
    return c;
}

/* The executing processor's own copy of a private array: the one it
 * allocated when the array's size is known at run time only, else the
 * copy in its frame. */
DictSymbol* own_copy(const ParVarInfo* v) { return Par_IsAllocatable(v) ? Par_GetBasedCopy(v) : Par_GetPrivateCopy(v); }

} // namespace

/* The executing processor's own copy of a variable: the "_P_" copy of an
 * array it works on as an array, the private TEMP of anything else.  like
 * gives the TEMP's type when the Object has no symbol of its own. */
ILNode* Par_PrivateRef(const ParVarInfo* v, const ILNode* like)
{
    if (!Par_IsTrueArray(v))
        return Par_PrivateTemp(v, like);
    ILNode* id = Par_NewIdNode(own_copy(v));
    /* the reference stands for the whole copy, not for its first element */
    IL_SetHeader(id, IL_Header(id) | 0x40000u);
    return id;
}

namespace {

ILNode* Par_PrivateElementRef(const ParVarInfo* v, const std::vector<ILNode*>& subscripts)
{
    std::vector<ILNode*> all;
    for (ILNode* e : subscripts)
        all.push_back(IL_CopyTree(e));
    return array_element(own_copy(v), element_type(v), all);
}

/* The mask of a private array assigned in some elements only: an index
 * integer per element, of the array's bounds, in the parallel function's
 * frame. */
DictSymbol* Par_MakeLocalMask(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    const ArrayDict* from = s->Array;
    const auto bytes =
        (int32_t)(sizeof(ArrayDict) + (size_t)(from->NumOfDims > 1 ? from->NumOfDims - 1 : 0) * sizeof(ArrayDimension));
    auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, bytes));
    a->NumOfDims = from->NumOfDims;
    a->TotalNumOfElems = from->TotalNumOfElems;
    int32_t stride = index_size();
    int64_t origin = 0;
    for (int32_t k = from->NumOfDims - 1; k >= 0; --k) {
        a->Dims[k] = from->Dims[k];
        a->Dims[k].Multiplier = stride;
        origin += (int64_t)a->Dims[k].LowerBound * stride;
        stride *= (int32_t)(a->Dims[k].UpperBound - a->Dims[k].LowerBound + 1);
    }
    a->RelativeVirtualOrigin = (decltype(a->RelativeVirtualOrigin))origin;
    DictSymbol* m = new_symbol(nullptr);
    set_symbol_code(m, index_code());
    Sym_SetKind(m, KIND_OBJECT);
    Sym_SetClass(m, CLASS_AUTO);
    m->TypeInfo |= TI_IS_ARRAY;
    m->Array = a;
    m->ByteOrBitSize = stride;
    m->Boundary = (uint8_t)index_size();
    m->BlockNestLevel = 1;
    m->FuncNo = G.target->FuncNo;
    m->Next = G.target->AutoSymbolList;
    G.target->AutoSymbolList = m;
    return m;
}

DictSymbol* Par_GetLocalMask(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    DictSymbol*& m = G.mask_hash[s];
    if (!m)
        m = Par_MakeLocalMask(v);
    return m;
}

DictSymbol* own_mask(const ParVarInfo* v) { return Par_IsAllocatable(v) ? Par_GetBasedMask(v) : Par_GetLocalMask(v); }

/* A static of the serial function that holds, per processor, the
 * address of a copy or of a mask; named after the variable, as the
 * object file names every static. */
DictSymbol* Par_MakePointerArray(const std::string& name)
{
    const int32_t size = opt_par_64bit_mode ? 8 : 4;
    DictSymbol* a = new_symbol(name.c_str());
    set_symbol_code(a, ATTR_POINTER);
    Sym_SetKind(a, KIND_OBJECT);
    Sym_SetClass(a, CLASS_STATIC);
    a->TypeInfo |= TI_IS_ARRAY;
    a->ByteOrBitSize = size * opt_par_proc_num;
    a->Boundary = (uint8_t)size;
    a->Array = one_dim_array(opt_par_proc_num, size);
    a->BlockNestLevel = 1;
    add_serial_static(a);
    return a;
}

std::string variable_name(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    return s->Ident ? s->Ident->text : "";
}

DictSymbol* Par_GetCopyPointers(const ParVarInfo* v)
{
    DictSymbol*& a = G.pointer_arrays[static_cast<const Object*>(v->object)->Symbol].first;
    if (!a)
        a = Par_MakePointerArray("_CP_" + variable_name(v));
    return a;
}

DictSymbol* Par_GetMaskPointers(const ParVarInfo* v)
{
    DictSymbol*& a = G.pointer_arrays[static_cast<const Object*>(v->object)->Symbol].second;
    if (!a)
        a = Par_MakePointerArray("_MP_" + variable_name(v));
    return a;
}

} // namespace

ILNode* Par_CopyPointerElem(const ParVarInfo* v, ILNode* p) { return element_of(Par_GetCopyPointers(v), p); }
ILNode* Par_MaskPointerElem(const ParVarInfo* v, ILNode* p) { return element_of(Par_GetMaskPointers(v), p); }

namespace {

/* An element of the copy, or of the mask, of a private array assigned in
 * some elements only, through the address its processor left in the
 * pointer array's element (taken over; the subscripts copied). */
ILNode* element_of_proc(ILNode* pointer, DictSymbol* shape, TypePair type, const std::vector<ILNode*>& subscripts)
{
    ILNode* cast = Par_NewArrayCastNode(pointer, Par_NewIdNode(shape));
    ILNode* list = nullptr;
    for (ILNode* e : subscripts) {
        if (!list)
            list = Par_NewSubscriptListNode(IL_CopyTree(e));
        else
            IL_ListAppend(list, IL_CopyTree(e));
    }
    return Par_NewSubscriptIndexNode(type, cast, list);
}

/* A region of an array as the loops over its elements take it: sections
 * whose bounds and steps are integer constants (a positive step), one
 * subscript each per dimension of the array; the unknown region stands
 * for the whole array. */
bool walkable_region(const void* region, int32_t dims)
{
    const auto* r = static_cast<const Triplet_Array*>(region);
    if (!r || Par_IsUnknownRegion(r) || Par_IsEmptyRegion(r))
        return true;
    for (const Triplet_Array* a = r; a; a = Par_NextSection(a)) {
        if (Par_SectionDims(a) != dims)
            return false;
        for (int32_t d = 0; d < dims; ++d) {
            const ILNode* t = Par_SectionTriplet(a, d);
            int64_t lo = 0, hi = 0, step = 1;
            if (!t || !const_value(IL_Op(t, 1), &lo) || !const_value(IL_Op(t, 2), &hi) ||
                (IL_Op(t, 3) && (!const_value(IL_Op(t, 3), &step) || step < 1)))
                return false;
        }
    }
    return true;
}

/* Loops over the elements of each section of the region (all elements of
 * the array for the unknown region), chained; the body as for
 * Par_MakeElementLoops. */
template <class Body>
void region_loops(const ParVarInfo* v, const void* region, Body body, BBlock** first, BBlock** last,
                  bool divided = false)
{
    const auto* r = static_cast<const Triplet_Array*>(region);
    if (!r || Par_IsUnknownRegion(r)) {
        Par_MakeElementLoops(v, divided, body, first, last);
        return;
    }
    Chain c;
    for (const Triplet_Array* a = Par_IsEmptyRegion(r) ? nullptr : r; a; a = Par_NextSection(a)) {
        const int32_t dims = Par_SectionDims(a);
        std::vector<ILNode*> subscripts;
        for (int32_t d = 0; d < dims; ++d)
            subscripts.push_back(Par_NewIndexTemp());
        BBlock* inner = BBlock_New();
        BBlock* f = inner;
        BBlock* l = body(inner, subscripts);
        for (int32_t d = dims - 1; d >= 0; --d) {
            const ILNode* t = Par_SectionTriplet(a, d);
            BBlock *lf = nullptr, *lx = nullptr;
            ILNode* init = IL_CopyTree(IL_Op(t, 1));
            ILNode* step = IL_Op(t, 3) ? IL_CopyTree(IL_Op(t, 3)) : cst(1);
            /* the processors deal out the first dimension's elements */
            if (divided && d == 0) {
                init = bin(IL_ADD, init, bin(IL_MUL, Par_ProcNoRef(), IL_CopyTree(step)));
                step = bin(IL_MUL, step, Par_NumProcsExp());
            }
            Par_MakeDoLoop(IL_CopyTree(subscripts[(size_t)d]), init, IL_CopyTree(IL_Op(t, 2)), step, 5, f, l, &lf,
                           &lx);
            f = lf;
            l = lx;
        }
        for (ILNode* e : subscripts)
            IL_FreeTree(e);
        c.append(f, l);
    }
    if (!c.first) {
        BBlock* b = BBlock_New();
        c.append(b, b);
    }
    *first = c.first;
    *last = c.last;
}

/* The shared variable as the parallel function names it; for the
 * one-element private array, the element of the shared array it stands
 * for: the subscripts of its definition region.  written: the parallel
 * function assigns it (a carrier then comes back after the FORK). */
ILNode* Par_SharedArrayRef(const ParVarInfo* v, bool written)
{
    if (!is_private_element(v))
        return shared_var(static_cast<Object*>(v->object), written);
    const auto* r = static_cast<const Triplet_Array*>(v->def_region);
    std::vector<ILNode*> subscripts;
    for (int32_t d = 0; d < Par_SectionDims(r); ++d)
        subscripts.push_back(IL_Op(Par_SectionTriplet(r, d), 1));
    return Par_SharedElementRef(v, subscripts);
}

ILNode* translate_copy_element(const ILNode* n)
{
    const ILNode* ref = IL_Op(n, 3);
    if (!ref || !Dflow_IsRefNode(ref))
        return nullptr;
    /* the serial copy of the loop cannot reach the serial function's frame:
     * a private array there that needs neither initial nor final values is
     * processor 0's copy */
    if (!G.current && G.serial_copy) {
        const ParVarInfo* v = Par_FindVarInfo(RP_Object(ref), G.serial_copy);
        const DictSymbol* s = v ? static_cast<const Object*>(v->object)->Symbol : nullptr;
        if (!s || (Sym_Class(s) != CLASS_AUTO && Sym_Class(s) != CLASS_REGISTER))
            return nullptr;
        if (is_private_element(v))
            return Par_PrivateTemp(v, n);
        if (!is_private_array(v))
            return nullptr;
        std::vector<ILNode*> subscripts;
        IL_ForEachChild(IL_Op(n, 2), [&](ILNode* e) { subscripts.push_back(Par_TranslateExp(e)); });
        return array_element(Par_GetPrivateCopy(v), IL_GetNodeType(n), subscripts);
    }
    if (!G.current || !is_parallel(G.current))
        return nullptr;
    const ParVarInfo* v = Par_FindVarInfo(RP_Object(ref), G.current);
    if (v && is_private_element(v))
        return Par_PrivateTemp(v, n);
    if (v && is_private_array(v)) {
        std::vector<ILNode*> subscripts;
        IL_ForEachChild(IL_Op(n, 2), [&](ILNode* e) { subscripts.push_back(Par_TranslateExp(e)); });
        /* the processor records which elements it assigned */
        if (conditional_array(v) && Par_IsAssignTarget(n)) {
            std::vector<ILNode*> again;
            for (ILNode* e : subscripts)
                again.push_back(IL_CopyTree(e));
            G.pending = assign(array_element(own_mask(v), index_type(), again), cst(1));
        }
        return array_element(own_copy(v), IL_GetNodeType(n), subscripts);
    }
    if (!v || !is_array_reduction(v))
        return nullptr;
    std::vector<ILNode*> subscripts{Par_ProcNoRef()};
    IL_ForEachChild(IL_Op(n, 2), [&](ILNode* e) { subscripts.push_back(Par_TranslateExp(e)); });
    return array_element(Par_GetReductionArray(v), IL_GetNodeType(n), subscripts);
}

/* --- section generation ----------------------------------------------------- */

void Par_GenSection(ParSection* s, BBlock** first, BBlock** last);

void Par_GenControlSection(ParSection* s, BBlock** first, BBlock** last)
{
    Chain c;
    for (ParSection* child = s->first_child; child; child = child->next) {
        if (child->flags & PAR_SECTION_IS_EMPTY)
            continue;
        BBlock *f = nullptr, *l = nullptr;
        Par_GenSection(child, &f, &l);
        c.append(f, l);
    }
    if (!c.first) {
        BBlock* b = BBlock_New();
        c.append(b, b);
    }
    *first = c.first;
    *last = c.last;
}

/* The block's last statement when the block ends in a branch. */
const ILNode* last_branch(const BBlock* b)
{
    bool branches = false;
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        branches = branches || e->Kind == EDGE_TAKEN || e->Kind == EDGE_NOT_TAKEN || e->Kind == EDGE_SWITCH;
    if (!branches)
        return nullptr;
    const ILNode* last = nullptr;
    for (ILNode* h : IL_Stmts(b))
        last = IL_Op(h, 1);
    return last;
}

/* Serial code inside the region: processor 0 runs it. */
ParSection* only_parallel_loop(ParSection* s, int* loops);
const ParSection* outermost_loop_section(const ParSection* s);

/* The statements of the serial code that its copy keeps. */
std::vector<const ILNode*> kept_statements(const ParSection* s)
{
    std::vector<const ILNode*> kept;
    for (BBlock* b = s->first_block; b; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* st = IL_Op(h, 1);
            if (st && IL_Kind(st) != IL_INFO_LIST &&
                std::find(G.left_out.begin(), G.left_out.end(), st) == G.left_out.end())
                kept.push_back(st);
        }
        if (b == s->last_block)
            break;
    }
    return kept;
}

/* The loop whose entry test ends the serial code before a branch section
 * (the first loop inside the branch): its initialisation and the test are
 * made by every processor on its own index, so that all of them take the
 * branch alike. */
Loop* entry_loop(const ParSection* s)
{
    const ParSection* next = s->next;
    if (!next || next->kind != PAR_SECTION_BRANCH || !last_branch(s->last_block))
        return nullptr;
    const ParSection* ls = outermost_loop_section(next);
    if (!ls)
        return nullptr;
    const ILNode* init = Hopt_GetLoopInitStmt(ls->object);
    for (const ILNode* st : kept_statements(s))
        if (st == init)
            return ls->object;
    return nullptr;
}

/* The statements of the serial code that processor 0 runs: all but the
 * initialisation of the loop that follows (which sets its own start, or
 * which every processor makes with the entry test) and the branch that the
 * branch section makes. */
struct SerialParts {
    const ILNode* init = nullptr;
    const ILNode* branch = nullptr;
    Loop* entry = nullptr;
    std::vector<const ILNode*> rest;
};

SerialParts serial_parts(const ParSection* s)
{
    SerialParts p;
    if (const ParSection* next = s->next) {
        if (next->kind == PAR_SECTION_PARALLEL_LOOP || next->kind == PAR_SECTION_SERIAL_LOOP)
            p.init = Hopt_GetLoopInitStmt(next->object);
        if (next->kind == PAR_SECTION_BRANCH) {
            p.branch = last_branch(s->last_block);
            if ((p.entry = entry_loop(s)))
                p.init = Hopt_GetLoopInitStmt(p.entry);
        }
    }
    for (const ILNode* st : kept_statements(s))
        if (st != p.init && st != p.branch)
            p.rest.push_back(st);
    return p;
}

} // namespace

void Par_GenSerialSection(ParSection* s, BBlock** first, BBlock** last)
{
    const SerialParts parts = serial_parts(s);
    /* inside a serial loop every processor runs the code on its way; at
     * the region's top the barriers of the sections say where they wait */
    const bool inside = G.current != nullptr;
    Chain c;
    if (!inside || !parts.rest.empty()) {
        auto map = Par_CopyBlocks(s->first_block, s->last_block, parts.init, parts.branch, nullptr);
        BBlock* c1 = map[s->first_block];
        BBlock* c2 = map[s->last_block];
        if (c2->HeadSuccList)
            c2 = c2->HeadSuccList->BBlock_;
        BBlock* x = BBlock_New();
        put_end(x, Par_ProcNoTest(0));
        BBlock* y = BBlock_New();
        BBlock_Connect(x, c1, EDGE_TAKEN);
        BBlock_Connect(x, y, EDGE_NOT_TAKEN);
        BBlock_Connect(c2, y, EDGE_UNCOND);
        /* processor 0 reads what the others stored in the iteration before
         * and they read what it stores: it runs between two barriers */
        const bool entry_barrier = s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY;
        const bool exit_barrier = s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT;
        if (inside && !entry_barrier)
            put_start(x, full_barrier());
        /* every processor takes the branch on what it stored */
        if ((inside || (parts.branch && !parts.rest.empty())) && !exit_barrier)
            put_end(y, full_barrier());
        c.append(x, y);
    }
    if (parts.entry || inside) {
        BBlock* b = BBlock_New();
        if (parts.entry) {
            G.redundant = s;
            if (parts.init) {
                G.index_of = parts.entry;
                Par_CopyStatement(parts.init, b);
                G.index_of = nullptr;
            }
        }
        c.append(b, b);
    }
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY)
        put_start(c.first, full_barrier());
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
        put_end(c.last, full_barrier());
    *first = c.first;
    *last = c.last;
}

namespace {

/* The identity of a reduction's operation, typed like the variable. */
ILNode* identity(const ParVarInfo* v, TypePair type)
{
    const int32_t code = Attr_CodeOfType(type);
    const int64_t one = v->var_type == REDUCTION_PRODUCT || v->var_type == REDUCTION_ALL;
    if (v->var_type == REDUCTION_ALL || v->var_type == REDUCTION_ANY)
        return cst(one);
    if ((code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4) || code == ATTR_SIGNED_INT_8 ||
        code == ATTR_UNSIGNED_INT_8 || (one && code == ATTR_POINTER))
        return Par_MakeIntConstNode(one, code);
    if (code >= ATTR_FLOAT_4 && code <= ATTR_COMPLEX_32)
        return Par_MakeFloatConstNode(one ? 1.0 : 0.0, code);
    gen_error(__LINE__, "リダクションの属性がおかしい");
}


BBlock* Par_GenInductionInit(Loop* l, BBlock* b);

} // namespace

/* Pre-loop code: the private copies' initial values. */
bool Par_GenVarInit(Loop* l, BBlock** first, BBlock** last)
{
    BBlock* b = nullptr;
    BBlock* first_block = nullptr;
    bool deferred = false;
    /* the block the next statement goes into */
    auto current = [&]() {
        if (!b)
            b = BBlock_New();
        if (!first_block)
            first_block = b;
        return b;
    };
    /* blocks lf to ll run next, and a new block follows them */
    auto splice = [&](BBlock* lf, BBlock* ll) {
        BBlock* before = current();
        BBlock* after = BBlock_New();
        BBlock_Connect(before, lf, EDGE_UNCOND);
        BBlock_Connect(ll, after, EDGE_UNCOND);
        b = after;
    };
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (o == Hopt_GetLoopControlVar(l))
            continue;
        if (is_private_array(v) || is_private_element(v)) {
            /* the elements read before the iteration writes them start from
             * the shared array's */
            if (conditional_array(v)) {
                /* no element is assigned yet */
                BBlock *lf = nullptr, *ll = nullptr;
                region_loops(
                    v, v->def_region,
                    [&](BBlock* in, const std::vector<ILNode*>& sub) {
                        std::vector<ILNode*> all;
                        for (ILNode* e : sub)
                            all.push_back(IL_CopyTree(e));
                        put_end(in, assign(array_element(own_mask(v), index_type(), all), cst(0)));
                        return in;
                    },
                    &lf, &ll);
                splice(lf, ll);
            }
            if (!(v->flags & ParVarInfo::need_init_value))
                continue;
            if (is_private_element(v)) {
                put_end(current(), assign(Par_PrivateTemp(v, nullptr), Par_SharedArrayRef(v, true)));
                continue;
            }
            BBlock *lf = nullptr, *ll = nullptr;
            region_loops(
                v, v->exposed_use_region,
                [&](BBlock* in, const std::vector<ILNode*>& sub) {
                    put_end(in, assign(Par_PrivateElementRef(v, sub), Par_SharedElementRef(v, sub)));
                    return in;
                },
                &lf, &ll);
            splice(lf, ll);
            continue;
        }
        if (is_array_reduction(v)) {
            /* every element of this processor's copy starts from the
             * identity, or from the shared element for a selection */
            BBlock *lf = nullptr, *ll = nullptr;
            Par_MakeElementLoops(
                v, false,
                [&](BBlock* in, const std::vector<ILNode*>& sub) {
                    ILNode* value = v->var_type <= REDUCTION_ANY ? identity(v, element_type(v)) : Par_SharedElementRef(v, sub);
                    put_end(in, assign(Par_CopyRefOfProc(v, Par_ProcNoRef(), &sub), value));
                    return in;
                },
                &lf, &ll);
            splice(lf, ll);
            continue;
        }
        ILNode* stmt = nullptr;
        switch (v->var_type) {
        case PRIVATE:
            if (v->flags & ParVarInfo::need_init_value)
                stmt = assign(Par_PrivateTemp(v, nullptr), Par_SharedArrayRef(v, false));
            if (conditional_final(v)) {
                BBlock* into = current();
                if (stmt)
                    put_end(into, stmt);
                stmt = assign(masks_set_in_place() ? Par_MaskRefOfProc(v, Par_ProcNoRef(), nullptr, l)
                                                   : Par_AssignedFlagTemp(v),
                              cst(0));
            }
            break;
        case INDUCTION:
            if (v->induction_value) {
                ILNode* inc = Par_TranslateExp(static_cast<ILNode*>(v->induction_value));
                stmt = assign(Par_PrivateTemp(v, nullptr),
                              bin(IL_ADD, Par_SharedArrayRef(v, false), bin(IL_MUL, bin(IL_MUL, inc, Par_SavedChunkExp()),
                                                            Par_ProcNoRef())));
            } else {
                /* its start depends on the iterations of the processors
                 * before this one: counted after the walk */
                current();
                deferred = true;
            }
            break;
        case REDUCTION_SUM:
        case REDUCTION_PRODUCT:
        case REDUCTION_ALL:
        case REDUCTION_ANY: stmt = assign(Par_PrivateTemp(v, nullptr), identity(v, object_type(o))); break;
        case REDUCTION_MAX:
        case REDUCTION_MIN:
        case REDUCTION_ABS_MAX:
        case REDUCTION_ABS_MIN:
        case REDUCTION_MAX_MIN_LOC: stmt = assign(Par_PrivateTemp(v, nullptr), Par_SharedArrayRef(v, false)); break;
        default: break;
        }
        if (!stmt)
            continue;
        put_end(current(), stmt);
    }
    if (deferred)
        b = Par_GenInductionInit(l, b);
    *first = first_block;
    *last = b;
    return b != nullptr;
}

namespace {

/* An assignment of one of the loop's induction variables whose step some
 * iterations skip. */
bool Par_IsInductionDef(const ILNode* stmt, const Loop* l)
{
    ILNode *left = nullptr, *right = nullptr;
    if (!stmt || !Hopt_GetAssignOperands(stmt, &left, &right) || !left || !Dflow_IsRefNode(left))
        return false;
    const ParVarInfo* v = Par_FindVarInfo(RP_Object(left), l);
    return v && v->var_type == INDUCTION && !v->induction_value;
}

/* The block runs in every iteration of m: it dominates the source of each
 * back edge.  The serial function's dominators, computed before its copy
 * began, still hold for its blocks: asking for them anew would analyse
 * the function being built. */
bool runs_every_iteration(const BBlock* k, const Loop* m)
{
    for (const EdgeListNode* e = m->BackEdgeList; e; e = e->next)
        if (!CflowIsDominator(k, e->second))
            return false;
    return true;
}

/* The definitions of l's conditional inductions in loop m (l itself, then
 * its inner loops), each under the test that decides whether it runs, and
 * the inner loops around them: the steps one iteration of m takes. */
bool Par_CopyInductionDefs(Loop* l, Loop* m, BBlock** first, BBlock** last)
{
    Chain c;
    for (BBlock* k = m->LoopHeader; k && Hopt_IsBBlockInLoop(k, m); k = k->Sequence) {
        if (!k->Ext || k->Ext->BelongingLoop != m)
            continue;
        BBlock* n = nullptr;
        for (ILNode* h : IL_Stmts(k)) {
            const ILNode* stmt = IL_Op(h, 1);
            if (!Par_IsInductionDef(stmt, l))
                continue;
            if (!n)
                n = BBlock_New();
            Par_CopyStatement(stmt, n);
        }
        if (!n)
            continue;
        if (runs_every_iteration(k, m)) {
            c.append(n, n);
            continue;
        }
        /* the branch that decides it: the block reaches it through blocks
         * of one predecessor each */
        const BBlock* below = k;
        const BBlock* up = nullptr;
        const BBlockEdge* taken = nullptr;
        while (below->HeadPredList && !below->HeadPredList->Next) {
            up = below->HeadPredList->BBlock_;
            if (BBlock_NumSucc(up) > 1) {
                for (const BBlockEdge* e = up->HeadSuccList; e; e = e->Next)
                    if (e->BBlock_ == below && (e->Kind == EDGE_TAKEN || e->Kind == EDGE_NOT_TAKEN))
                        taken = e;
                break;
            }
            below = up;
        }
        const ILNode* branch = taken ? last_branch(up) : nullptr;
        if (!branch || IL_Kind(branch) != IL_IF)
            gen_error(__LINE__, "インダクション変数定義文の条件がおかしい");
        BBlock* test = BBlock_New();
        Par_CopyStatement(branch, test);
        BBlock* join = BBlock_New();
        BBlock_Connect(test, n, taken->Kind);
        BBlock_Connect(test, join, taken->Kind == EDGE_TAKEN ? EDGE_NOT_TAKEN : EDGE_TAKEN);
        BBlock_Connect(n, join, EDGE_UNCOND);
        c.append(test, join);
    }
    for (Loop* inner = m->FirstChildLoop; inner; inner = inner->NextLoop) {
        BBlock *bf = nullptr, *bl = nullptr;
        if (!Par_CopyInductionDefs(l, inner, &bf, &bl))
            continue;
        /* its control variable as the copied statements read it: l's copy */
        const ParVarInfo* index = Par_FindVarInfo(Hopt_GetLoopControlVar(inner), l);
        if (!index || index->var_type < PRIVATE || index->var_type > REDUCTION_MAX_MIN_LOC)
            gen_error(__LINE__, "変数情報テーブルが無い");
        BBlock *df = nullptr, *dl = nullptr;
        Par_MakeDoLoop(Par_PrivateTemp(index, nullptr), Par_LoopLowerExp(inner), Par_LoopUpperExp(inner),
                       Par_LoopStepExp(inner), Par_LoopCompareCode(inner), bf, bl, &df, &dl);
        c.append(df, dl);
    }
    *first = c.first;
    *last = c.last;
    return c.first != nullptr;
}

/* The start of each processor's conditional inductions: it counts the
 * steps of its own iterations, and after a barrier adds the counts of
 * the processors before it to the shared value.  b is the block before;
 * the result is the last block. */
BBlock* Par_GenInductionInit(Loop* l, BBlock* b)
{
    std::vector<const ParVarInfo*> vars;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next)
        if (v->var_type == INDUCTION && !v->induction_value)
            vars.push_back(v);
    for (const ParVarInfo* v : vars)
        put_end(b,
                assign(Par_PrivateTemp(v, nullptr),
                       Par_MakeIntConstNode(0, Attr_CodeOfType(object_type(static_cast<const Object*>(v->object))))));
    BBlock *df = nullptr, *dl = nullptr;
    Par_PushLoop(l);
    const bool copied = Par_CopyInductionDefs(l, l, &df, &dl);
    Par_PopLoop();
    if (!copied)
        gen_error(__LINE__, "インダクション変数初期化ループが作成できない");
    BBlock *lf = nullptr, *e = nullptr;
    Par_MakeDoLoop(Par_LoopIndexRef(l), Par_SavedLowerExp(), Par_SavedUpperExp(), Par_SavedStepExp(),
                   Par_LoopCompareCode(l), df, dl, &lf, &e);
    BBlock_Connect(b, lf, EDGE_UNCOND);
    for (const ParVarInfo* v : vars)
        put_end(e, assign(element_of(Par_GetReductionArray(v), Par_ProcNoRef()), Par_PrivateTemp(v, nullptr)));
    put_end(e, full_barrier());
    ILNode* t = Par_NewIndexTemp();
    BBlock* y = BBlock_New();
    for (const ParVarInfo* v : vars)
        put_end(y, assign(Par_PrivateTemp(v, nullptr), bin(IL_ADD, Par_PrivateTemp(v, nullptr),
                                                           element_of(Par_GetReductionArray(v), IL_CopyTree(t)))));
    BBlock *pf = nullptr, *px = nullptr;
    Par_MakeDoLoop(t, cst(0), Par_ProcNoRef(), cst(1), 1, y, y, &pf, &px);
    for (const ParVarInfo* v : vars)
        put_end(pf, assign(Par_PrivateTemp(v, nullptr), Par_SharedArrayRef(v, false)));
    BBlock_Connect(e, pf, EDGE_UNCOND);
    return px;
}

/* The symbol of a COMRT slot: the variable's, as an array of one value
 * per processor 128 bytes apart, in no list (the slot's address comes from
 * the options, not from a definition). */
DictSymbol* Par_MakeComrtSymbol(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    DictSymbol* s = nullptr;
    if (o->Symbol) {
        s = Dict_CopySymbol(o->Symbol);
    } else if (o->Kind == OBJ_TEMPORARY) {
        s = new_symbol(nullptr);
        Dict_SetSymbolType(&s->Attribute, o->Type);
        Sym_SetKind(s, KIND_OBJECT);
        s->Boundary = 8;
    } else {
        gen_error(__LINE__, "変数のシンボルが無い");
    }
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED | TI_IS_ARRAY;
    s->TypeInfo &= ~(TI_ADDRESS_IS_TAKEN | TI_HAS_INIT_VALUE);
    s->Next = nullptr;
    s->Init_IL_Tree = nullptr;
    s->DebugInfo = nullptr;
    s->Frt_No = 0;
    s->ByteOrBitSize = opt_par_proc_num * 128;
    s->Array = one_dim_array(opt_par_proc_num, 128);
    return s;
}

/* A scalar reduction's per-processor values in a COMRT slot, when the
 * option asks for them and a slot of the value's size is free. */
bool Par_AssignComrtSlot(ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    if (!opt_par_comrt || o->Kind == OBJ_ARRAY || (v->slot_flags & PAR_SLOT_COMRE))
        return false;
    const TypePair type = o->Symbol ? Par_SymbolTypePair(o->Symbol) : o->Type;
    const int32_t e = Par_TakeComrtSlot(Attr_CodeOfType(type));
    if (e < 0)
        return false;
    ILNode* pointer = Par_NewTempNode(Par_TypePairOfAttr(ATTR_POINTER));
    Par_DeferFreeTree(pointer);
    G.comrt[e] = {Par_MakeComrtSymbol(v), pointer, Par_ComrtSlotAddress(e / 2, e % 2)};
    v->comrt_index = e;
    v->slot_flags |= PAR_SLOT_COMRT;
    return true;
}

/* The reference names the executing processor. */
bool is_proc_no(const ILNode* p)
{
    return p && IL_Kind(p) == IL_ID && IL_WordPtr<DictSymbol>(p, IL_WORD_SYMBOL) == G.proc_no;
}

/* An element of a copy or mask of the executing processor's own (the
 * subscripts copied). */
ILNode* own_element(DictSymbol* array, TypePair type, const std::vector<ILNode*>& subscripts)
{
    std::vector<ILNode*> all;
    for (ILNode* e : subscripts)
        all.push_back(IL_CopyTree(e));
    return array_element(array, type, all);
}

/* Processor p's copy of the variable (p taken over, the subscripts
 * copied): of a private array assigned in some elements only, through the
 * address p left; of a reduction array, p's part of the result array; of
 * a scalar, its element of the COMRT slot or of the result array. */
ILNode* Par_CopyRefOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>* subscripts)
{
    if (conditional_array(v) && Par_IsAllocatable(v) && is_proc_no(p)) {
        /* the executing processor reaches its own copy through its base */
        IL_FreeTree(p);
        return own_element(Par_GetBasedCopy(v), element_type(v), *subscripts);
    }
    if (conditional_array(v))
        return element_of_proc(Par_CopyPointerElem(v, p), own_copy(v), element_type(v), *subscripts);
    if (is_array_reduction(v)) {
        std::vector<ILNode*> all{p};
        for (ILNode* e : *subscripts)
            all.push_back(IL_CopyTree(e));
        return array_element(Par_GetReductionArray(v), element_type(v), all);
    }
    if (!(v->slot_flags & PAR_SLOT_COMRT))
        return element_of(Par_GetReductionArray(v), p);
    const G_t::ComrtEntry& c = G.comrt[v->comrt_index];
    ILNode* cast = Par_NewArrayCastNode(IL_CopyTree(c.pointer), Par_NewIdNode(c.symbol));
    return Par_NewSubscriptIndexNode(Par_SymbolTypePair(c.symbol), cast, Par_NewSubscriptListNode(p));
}

/* Processor p's mask (p taken over, the subscripts copied): whether it
 * assigned the scalar, or each element of the private array. */
ILNode* Par_MaskRefOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>* subscripts, const Loop* loop)
{
    if (conditional_array(v) && Par_IsAllocatable(v) && is_proc_no(p)) {
        IL_FreeTree(p);
        return own_element(Par_GetBasedMask(v), index_type(), *subscripts);
    }
    if (conditional_array(v))
        return element_of_proc(Par_MaskPointerElem(v, p), own_mask(v), index_type(), *subscripts);
    return element_of(Par_GetProcMask(v, loop), p);
}

/* Each processor's partial result goes to its element of the result array,
 * or of its COMRT slot. */
void Par_GenPublish(Loop* l, BBlock* b)
{
    if (opt_par_comrt) {
        Par_ClearComrtTable();
        for (ParVarInfo* v = info(l)->variables; v; v = v->next)
            v->slot_flags &= ~PAR_SLOT_COMRT;
    }
    for (ParVarInfo* v = info(l)->variables; v; v = v->next) {
        /* a reduction by element publishes its locations only */
        const bool published = Par_IsReduction(v->var_type) && !is_array_reduction(v) &&
                               !(v->flags & ParVarInfo::element_reduction);
        if (published && Par_AssignComrtSlot(v)) {
            const G_t::ComrtEntry& c = G.comrt[v->comrt_index];
            put_end(b, assign(IL_CopyTree(c.pointer), address_const(c.address)));
        }
        if (published || conditional_final(v))
            put_end(b, assign(Par_CopyRefOfProc(v, Par_ProcNoRef(), nullptr), Par_PrivateRef(v, nullptr)));
        /* where the others find this processor's copy and mask (an
         * allocated one's, once allocated) */
        if (conditional_array(v) && !Par_IsAllocatable(v)) {
            put_end(b, assign(Par_CopyPointerElem(v, Par_ProcNoRef()), Par_NewAddressNode(Par_NewIdNode(Par_GetPrivateCopy(v)))));
            put_end(b, assign(Par_MaskPointerElem(v, Par_ProcNoRef()), Par_NewAddressNode(Par_NewIdNode(Par_GetLocalMask(v)))));
        }
        if (conditional_final(v))
            if (!masks_set_in_place())
                put_end(b, assign(Par_MaskRefOfProc(v, Par_ProcNoRef(), nullptr, l), Par_AssignedFlagTemp(v)));
    }
}

/* The processor that ran the last iteration stores the final values. */
bool Par_GenFinalValues(Loop* l, BBlock** first, BBlock** last)
{
    BBlock* b = nullptr;
    BBlock* first_block = nullptr;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        if (static_cast<const Object*>(v->object) == Hopt_GetLoopControlVar(l))
            continue;
        const bool priv = v->var_type == PRIVATE && (v->flags & ParVarInfo::need_final_value) &&
                          !(v->flags & ParVarInfo::need_conditional_final_value);
        const bool ind = v->var_type == INDUCTION && (v->flags & ParVarInfo::need_final_value);
        if (!priv && !ind)
            continue;
        if (!b)
            b = first_block = BBlock_New();
        if (is_private_element(v)) {
            put_end(b, assign(Par_SharedArrayRef(v, true), Par_PrivateTemp(v, nullptr)));
        } else if (is_private_array(v)) {
            /* every element that the last iteration wrote */
            BBlock *lf = nullptr, *ll = nullptr;
            region_loops(
                v, v->def_region,
                [&](BBlock* in, const std::vector<ILNode*>& sub) {
                    put_end(in, assign(Par_SharedElementRef(v, sub), Par_PrivateElementRef(v, sub)));
                    return in;
                },
                &lf, &ll);
            BBlock* after = BBlock_New();
            BBlock_Connect(b, lf, EDGE_UNCOND);
            BBlock_Connect(ll, after, EDGE_UNCOND);
            b = after;
        } else {
            put_end(b, assign(Par_SharedArrayRef(v, true), Par_PrivateRef(v, nullptr)));
        }
    }
    if (!b)
        return false;
    Chain c;
    c.append(first_block, b);
    c.guard(Par_FinalProcTest());
    *first = c.first;
    *last = c.last;
    return true;
}

/* A loop over the processors 0 .. P-1 around the body. */
void processor_loop(ILNode** counter, BBlock* bf, BBlock* bl, BBlock** first, BBlock** last)
{
    *counter = Par_NewIndexTemp();
    Par_MakeDoLoop(IL_CopyTree(*counter), cst(0), Par_LastProcExp(), cst(1), 5, bf, bl, first, last);
}

/* The blocks of a selection over the processors: the test block, where
 * processor T's side is compared with the shared one, runs the keep
 * block when T's side wins. */
struct SelectionLoop {
    ILNode* t;
    BBlock* test;
    BBlock* keep;
};

SelectionLoop selection_loop(BBlock** first, BBlock** last)
{
    SelectionLoop l{nullptr, BBlock_New(), BBlock_New()};
    BBlock* e = BBlock_New();
    BBlock_Connect(l.test, l.keep, EDGE_TAKEN);
    BBlock_Connect(l.test, e, EDGE_NOT_TAKEN);
    BBlock_Connect(l.keep, e, EDGE_UNCOND);
    processor_loop(&l.t, l.test, e, first, last);
    return l;
}

/* The test of a selection: processor T's side a against the shared side
 * b, both through ABS for the ABS kinds. */
void put_selection_test(const ParVarInfo* v, int32_t code, BBlock* test, ILNode* a, ILNode* b)
{
    if (v->var_type == REDUCTION_ABS_MAX || v->var_type == REDUCTION_ABS_MIN) {
        a = Par_NewTypedUnaryNode(IL_ABS, a);
        b = Par_NewTypedUnaryNode(IL_ABS, b);
    }
    put_end(test, if_stmt(Par_NewCompNode(a, b, code)));
}

/* The blocks of a conditional final value: from the highest processor
 * down, the test block asks the processor's mark, and the keep block
 * takes its value and leaves the loop. */
SelectionLoop highest_marked_loop(BBlock** first, BBlock** last)
{
    SelectionLoop l{nullptr, BBlock_New(), BBlock_New()};
    BBlock* e = BBlock_New();
    BBlock_Connect(l.test, l.keep, EDGE_TAKEN);
    BBlock_Connect(l.test, e, EDGE_NOT_TAKEN);
    l.t = Par_NewIndexTemp();
    Par_MakeDoLoop(IL_CopyTree(l.t), Par_LastProcExp(), cst(0), cst(-1), 4, l.test, e, first, last);
    BBlock_Connect(l.keep, *last, EDGE_UNCOND);
    return l;
}

/* The shared variable of a reduction as the code that combines it names
 * it: the parallel function's (a frame scalar's carrier), or, after the
 * FORK, the serial function's own. */
using SharedRefOf = ILNode* (*)(const ParVarInfo* v, bool written);


/* A private scalar assigned in some iterations only: the highest
 * processor that assigned the variable gives its value; when none did,
 * the variable keeps its own. */
void Par_CondFinalScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    const SelectionLoop l = highest_marked_loop(first, last);
    put_end(l.test, if_stmt(comp(Par_MaskRefOfProc(v, IL_CopyTree(l.t), nullptr, nullptr), cst(0), 2)));
    put_end(l.keep, assign(shared(v, true), Par_CopyRefOfProc(v, IL_CopyTree(l.t), nullptr)));
}

/* A scalar reduction accumulated with every processor's published result
 * by the operation op, as a loop over the processors. */
void accumulate_scalar(const ParVarInfo* v, SharedRefOf shared, int32_t op, BBlock** first, BBlock** last)
{
    ILNode* t = nullptr;
    BBlock* y = BBlock_New();
    processor_loop(&t, y, y, first, last);
    ILNode* other = Par_CopyRefOfProc(v, IL_CopyTree(t), nullptr);
    put_end(y, assign(shared(v, true), bin(op, shared(v, false), other)));
}

void Par_CombineSumScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    accumulate_scalar(v, shared, IL_ADD, first, last);
}

void Par_CombineProductScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    accumulate_scalar(v, shared, IL_MUL, first, last);
}

void Par_CombineAllScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    accumulate_scalar(v, shared, IL_BIT_AND, first, last);
}

void Par_CombineAnyScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    accumulate_scalar(v, shared, IL_BIT_OR, first, last);
}

/* The comparison by which a processor's value wins a selection: ties keep
 * the lower processor unless the comparison is inclusive. */
int32_t selection_code(const ParVarInfo* v)
{
    if (v->var_type < REDUCTION_MAX || v->var_type > REDUCTION_ABS_MIN)
        gen_error(__LINE__, "リダクションの属性がおかしい");
    const bool incl = (v->flags & ParVarInfo::inclusive_comparison) != 0;
    const bool max = v->var_type == REDUCTION_MAX || v->var_type == REDUCTION_ABS_MAX;
    return max ? (incl ? 4 : 0) : (incl ? 5 : 1);
}

/* A scalar selection: processor T's value wins over the shared one when
 * it compares so, and brings its locations (the variables set beside the
 * value) with it. */
void Par_CombineMaxMinScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    const int32_t code = selection_code(v);
    const SelectionLoop l = selection_loop(first, last);
    ILNode* a = Par_CopyRefOfProc(v, IL_CopyTree(l.t), nullptr);
    put_selection_test(v, code, l.test, a, shared(v, false));
    put_end(l.keep, assign(shared(v, true), Par_CopyRefOfProc(v, IL_CopyTree(l.t), nullptr)));
    for (const ParVarInfo* c = v->location_link; c; c = c->location_link)
        put_end(l.keep, assign(shared(c, true), Par_CopyRefOfProc(c, IL_CopyTree(l.t), nullptr)));
}

/* A selection by element: the shared array's element at processor T's
 * locations wins over its element at the shared locations when it
 * compares so, and the locations themselves are what the processor
 * brings; the array's elements are never stored. */
void Par_CombineMaxMinByElement(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    const int32_t code = selection_code(v);
    const SelectionLoop l = selection_loop(first, last);
    std::vector<ILNode*> copies, shareds;
    for (const ParVarInfo* c = v->location_link; c; c = c->location_link) {
        copies.push_back(Par_CopyRefOfProc(c, IL_CopyTree(l.t), nullptr));
        shareds.push_back(shared(c, false));
    }
    ILNode* a = Par_SharedElementRef(v, copies);
    ILNode* b = Par_SharedElementRef(v, shareds);
    for (ILNode* n : copies)
        IL_FreeTree(n);
    for (ILNode* n : shareds)
        IL_FreeTree(n);
    put_selection_test(v, code, l.test, a, b);
    for (const ParVarInfo* c = v->location_link; c; c = c->location_link)
        put_end(l.keep, assign(shared(c, true), Par_CopyRefOfProc(c, IL_CopyTree(l.t), nullptr)));
}

/* One scalar combined with every processor's published result, by its
 * kind. */
void combine_scalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    if (conditional_final(v)) {
        Par_CondFinalScalar(v, shared, first, last);
        return;
    }
    switch (v->var_type) {
    case REDUCTION_SUM: Par_CombineSumScalar(v, shared, first, last); break;
    case REDUCTION_PRODUCT: Par_CombineProductScalar(v, shared, first, last); break;
    case REDUCTION_ALL: Par_CombineAllScalar(v, shared, first, last); break;
    case REDUCTION_ANY: Par_CombineAnyScalar(v, shared, first, last); break;
    default:
        if (v->flags & ParVarInfo::element_reduction)
            Par_CombineMaxMinByElement(v, shared, first, last);
        else
            Par_CombineMaxMinScalar(v, shared, first, last);
        break;
    }
}

/* The elements of a reduction array accumulated by the operation op with
 * every processor's copy: the processors share out the elements, each
 * walking the processors' copies in turn. */
void accumulate_array(const ParVarInfo* v, int32_t op, BBlock** first, BBlock** last, bool divided)
{
    Par_MakeElementLoops(
        v, divided,
        [&](BBlock* in, const std::vector<ILNode*>& sub) {
            ILNode* t = nullptr;
            BBlock *lf = nullptr, *ll = nullptr;
            BBlock* y = BBlock_New();
            processor_loop(&t, y, y, &lf, &ll);
            put_end(y, assign(Par_SharedElementRef(v, sub),
                              bin(op, Par_SharedElementRef(v, sub), Par_CopyRefOfProc(v, IL_CopyTree(t), &sub))));
            BBlock_Connect(in, lf, EDGE_UNCOND);
            return ll;
        },
        first, last);
}

void Par_CombineSumArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    accumulate_array(v, IL_ADD, first, last, divided);
}

void Par_CombineProductArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    accumulate_array(v, IL_MUL, first, last, divided);
}

void Par_CombineAllArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    accumulate_array(v, IL_BIT_AND, first, last, divided);
}

void Par_CombineAnyArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    accumulate_array(v, IL_BIT_OR, first, last, divided);
}

/* The elements of a selection array: each element of every processor's
 * copy in turn wins over the shared element when it compares so. */
void Par_CombineMaxMinArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    const int32_t code = selection_code(v);
    Par_MakeElementLoops(
        v, divided,
        [&](BBlock* in, const std::vector<ILNode*>& sub) {
            BBlock *lf = nullptr, *ll = nullptr;
            const SelectionLoop l = selection_loop(&lf, &ll);
            ILNode* a = Par_CopyRefOfProc(v, IL_CopyTree(l.t), &sub);
            put_selection_test(v, code, l.test, a, Par_SharedElementRef(v, sub));
            put_end(l.keep, assign(Par_SharedElementRef(v, sub), Par_CopyRefOfProc(v, IL_CopyTree(l.t), &sub)));
            BBlock_Connect(in, lf, EDGE_UNCOND);
            return ll;
        },
        first, last);
}

/* One reduction array combined with every processor's copy, by its kind
 * (divided: the processors share out the elements). */
void combine_array(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided = true)
{
    switch (v->var_type) {
    case REDUCTION_SUM: Par_CombineSumArray(v, first, last, divided); break;
    case REDUCTION_PRODUCT: Par_CombineProductArray(v, first, last, divided); break;
    case REDUCTION_ALL: Par_CombineAllArray(v, first, last, divided); break;
    case REDUCTION_ANY: Par_CombineAnyArray(v, first, last, divided); break;
    default: Par_CombineMaxMinArray(v, first, last, divided); break;
    }
}

/* A private array assigned in some elements only: each element takes the
 * value of the highest processor that assigned it, the processors sharing
 * out the elements. */
void Par_CondFinalArray(const ParVarInfo* v, BBlock** first, BBlock** last)
{
    region_loops(
        v, v->def_region,
        [&](BBlock* in, const std::vector<ILNode*>& sub) {
            BBlock *lf = nullptr, *ll = nullptr;
            const SelectionLoop l = highest_marked_loop(&lf, &ll);
            put_end(l.test, if_stmt(comp(Par_MaskRefOfProc(v, IL_CopyTree(l.t), &sub, nullptr), cst(0), 2)));
            put_end(l.keep, assign(Par_SharedElementRef(v, sub), Par_CopyRefOfProc(v, IL_CopyTree(l.t), &sub)));
            BBlock_Connect(in, lf, EDGE_UNCOND);
            return ll;
        },
        first, last, true);
}

/* A variable whose processors' results the combination brings together. */
bool combined_reduction(const ParVarInfo* v)
{
    return (Par_IsReduction(v->var_type) && v->var_type != REDUCTION_MAX_MIN_LOC) || conditional_final(v);
}

} // namespace

/* The reductions combined: each scalar's combination goes to the bucket of
 * one processor, so that they run at the same time. */
bool Par_GenCombine(Loop* l, BBlock** first, BBlock** last)
{
    const int32_t n = opt_par_dynamic_proc_num ? 1 : opt_par_proc_num;
    std::vector<Chain> buckets((size_t)n);
    /* every processor combines its share of each array's elements */
    Chain arrays;
    int32_t counter = 0;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        if (conditional_array(v)) {
            BBlock *lf = nullptr, *ll = nullptr;
            Par_CondFinalArray(v, &lf, &ll);
            arrays.append(lf, ll);
            continue;
        }
        if (!combined_reduction(v))
            continue;
        BBlock *lf = nullptr, *ll = nullptr;
        /* a reduction by element combines its locations, as a scalar does */
        const bool by_element = (v->flags & ParVarInfo::element_reduction) != 0;
        if (is_frame_array_reduction(v) && !by_element)
            continue;
        if (is_array_reduction(v) && !by_element) {
            combine_array(v, &lf, &ll);
            arrays.append(lf, ll);
            continue;
        }
        combine_scalar(v, Par_SharedArrayRef, &lf, &ll);
        /* a value in a COMRT slot is combined by the processor of its row */
        const bool slot = (v->slot_flags & PAR_SLOT_COMRT) != 0;
        Chain& bucket = buckets[(size_t)(slot ? v->comrt_index / 2 % n : counter++ % n)];
        bucket.append(lf, ll);
    }
    Chain result = arrays;
    for (int32_t i = 0; i < n; ++i) {
        if (!buckets[(size_t)i].first)
            continue;
        buckets[(size_t)i].guard(Par_ProcNoTest(i));
        result.append(buckets[(size_t)i].first, buckets[(size_t)i].last);
    }
    *first = result.first;
    *last = result.last;
    return result.first != nullptr;
}

namespace {

/* Whether the loop's reductions may be combined after the FORK, in the
 * serial function: the FORK's end then stands for the barrier before the
 * combination.  Not with run-time versions or a run-time processor count,
 * whose result tables the serial function cannot size, and not for a
 * closed-form induction, whose start needs the division.  A reduction the
 * serial function names by no symbol of its own keeps the combination
 * inside. */
bool Par_CanMoveFinalOut(const Loop* l)
{
    /* the COMRT slots' addresses are held in the parallel function */
    if (!opt_par_move_final_val_set || opt_par_multiversion || opt_par_dynamic_proc_num || opt_par_comrt)
        return false;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (v->var_type == INDUCTION || is_array_reduction(v) ||
            (is_private_array(v) && (v->flags & (ParVarInfo::need_init_value | ParVarInfo::need_final_value))))
            return false;
        if (combined_reduction(v) && (!o || !o->Symbol))
            return false;
    }
    return true;
}

/* The loop's record says so when the control variable's use after the
 * loop is known; else the data flow tells whether anything reads it
 * there. */
bool needs_control_var_final(const Loop* l)
{
    return (info(l)->flags & IntraParLoopInfo::control_var_final_value) ||
           Par_IsLiveAfterLoop(Hopt_GetLoopControlVar(l), l);
}

/* The control variable of the loop as the parallel function names it
 * when it stores the variable's value (a frame scalar's carrier then
 * comes back after the FORK). */
ILNode* Par_ControlVarId(const Loop* l) { return shared_var(Hopt_GetLoopControlVar(l), true); }

/* Processor 0 stores the control variable's value after the loop. */
BBlock* Par_GenControlVarFinal(Loop* l, BBlock* x)
{
    put_end(x, Par_ProcNoTest(0));
    BBlock* k = BBlock_New();
    BBlock* j = BBlock_New();
    ILNode* count = bin(IL_MAX, Par_LoopCountExp(l), cst(0));
    put_end(k, assign(Par_ControlVarId(l),
                      bin(IL_ADD, Par_LoopLowerExp(l), bin(IL_MUL, Par_LoopStepExp(l), count))));
    BBlock_Connect(x, k, EDGE_TAKEN);
    BBlock_Connect(x, j, EDGE_NOT_TAKEN);
    BBlock_Connect(k, j, EDGE_UNCOND);
    return j;
}

/* Every result of the loop sits in a COMRT slot: then the publishing needs
 * no barrier of its own kind. */
int32_t Par_AllResultsInComrt(const Loop* l)
{
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        if ((v->var_type == PRIVATE || v->var_type == INDUCTION) && (v->flags & ParVarInfo::need_final_value))
            return 0;
        if (v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN && !(v->slot_flags & PAR_SLOT_COMRT))
            return 0;
    }
    return 1;
}

/* --- run-time versions ------------------------------------------------------------- */

/* The trip count of a loop, at least zero, in the serial function's own
 * terms or translated for the parallel function; none when it has no
 * expression. */
ILNode* count_in(const Loop* l, bool translated)
{
    const ILNode* init = Hopt_GetLoopInitialValue(l);
    ILNode* raw = init ? Hopt_MakeLoopCountExp(l, IL_CopyTree(init), 1, 0) : nullptr;
    if (!raw || !translated)
        return raw;
    ILNode* t = Par_TranslateExp(raw);
    IL_FreeTree(raw);
    return t;
}

bool bounds_invariant_in(const Loop* l, const Loop* outer)
{
    int32_t subtracts = 0;
    const ILNode* step = Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(l), &subtracts);
    return Hopt_IsLoopInvariantExp(Hopt_GetLoopInitialValue(l), outer) &&
           Hopt_IsLoopInvariantExp(Hopt_GetLoopLimitExp(l), outer) && step && Hopt_IsLoopInvariantExp(step, outer);
}

/* Whether the nest of loop L is worth running in parallel: its trip count
 * reaches the iterations whose work covers the least granularity and the
 * parallel overhead, and the FORK's when the test decides the FORK (in
 * the serial function) rather than runs in the parallel function.  None
 * when the count is a constant, when an inner count cannot be told, or when
 * the loop's directive gives a condition of its own (the loop then runs in
 * parallel, guarded by its trip count). */
/* The condition of the loop's directive, in the terms of the function
 * that tests it, with the test that the loop runs at all unless the
 * condition says so itself. */
ILNode* directive_condition(Loop* N, bool in_parallel)
{
    const ILNode* c = N->ParallelDirective_->Condition;
    ILNode *a = nullptr, *b = nullptr;
    int32_t code = 0;
    if (!Hopt_DecomposeCompNode(c, &a, &b, &code))
        gen_error(__LINE__, "並列化条件の指示式がCOMPでない");
    ILNode* condition = in_parallel ? Par_TranslateExp(c) : IL_CopyTree(c);
    if (Hopt_IsLoopLengthConst(N) && Hopt_GetConstLoopLength(N) > 0)
        return condition;
    ILNode* count = count_in(N, false);
    if (!count)
        return condition;
    int64_t v = 0;
    const bool implies_positive =
        IsSameTreeStrict(a, count) && const_value(b, &v) && ((code == 4 && v >= 1) || (code == 0 && v >= 0));
    IL_FreeTree(count);
    if (implies_positive)
        return condition;
    ILNode* positive = comp(count_in(N, in_parallel), cst(0), 0);
    return Par_NewTypedBinaryNode(IL_BIT_AND, condition, positive);
}

/* The loop that stands for L's nest in the condition: L when it heads a
 * parallel nest, else the deepest loop of its first-child chain that does. */
Loop* profit_nest(Loop* L)
{
    auto nest_flag = [](const Loop* l) { return (info(l)->flags & IntraParLoopInfo::is_parallel_nest) != 0; };
    Loop* N = L;
    if (!nest_flag(L))
        for (Loop* c = L->FirstChildLoop; c; c = c->FirstChildLoop)
            if (nest_flag(c))
                N = c;
    return N;
}

} // namespace

/* The condition alone (see Par_MakeProfitTest) for the nest loop N of L;
 * with use_directive N's directive may give it. */
ILNode* Par_ProfitCondition(Loop* N, Loop* L, bool in_parallel, bool use_directive)
{
    if (use_directive && N->ParallelDirective_ && N->ParallelDirective_->Condition)
        return directive_condition(N, in_parallel);
    if (N != L && (!Hopt_IsDoFormLoop(N) || !Hopt_IsSimpleInductionLoop(N) || !bounds_invariant_in(N, L)))
        return nullptr;
    ILNode* product = count_in(N, in_parallel);
    if (!product)
        return nullptr;
    const Loop* M = N;
    for (Loop* l = N->FirstChildLoop; l && !l->NextLoop && Hopt_IsDoFormLoop(l) && Hopt_IsSimpleInductionLoop(l);
         l = l->FirstChildLoop) {
        /* an inner loop whose bounds move with L counts as the outer one */
        ILNode* count = bounds_invariant_in(l, L) ? count_in(l, in_parallel) : count_in(N, in_parallel);
        if (!count) {
            IL_FreeTree(product);
            return nullptr;
        }
        product = bin(IL_MUL, product, count);
        M = l;
    }
    product = fold(product);
    if (IL_Kind(product) == IL_CONST) {
        IL_FreeTree(product);
        return nullptr;
    }
    const Loop* Q = N;
    while (Q && !is_parallel(Q))
        Q = Q->FirstChildLoop;
    const double overhead = (Q ? info(Q)->overhead : 0.0) + (in_parallel ? 0.0 : opt_par_fork_overhead);
    int64_t threshold = opt_par_min_loop_length;
    if (!(info(N)->stmt_kinds & (PAR_STMT_CALL | PAR_STMT_LIB_CALL))) {
        const double x = info(M)->iteration_cost > 0.0 ? info(M)->iteration_cost : 1.0;
        const auto t = (int32_t)((opt_par_min_granularity_of_loop + overhead) / x);
        if (t > threshold)
            threshold = t;
    }
    /* the parallel version has no guard of its own: a loop that runs no
     * iteration never takes it */
    if (threshold < 1)
        threshold = 1;
    return Par_NewCompNode(product, Par_MakeIntConstNode(threshold, Attr_CodeOfType(IL_GetNodeType(product))), 4);
}

ILNode* Par_MakeProfitTest(Loop* L, bool in_parallel)
{
    ILNode* e = Par_ProfitCondition(profit_nest(L), L, in_parallel, true);
    return e ? if_stmt(e) : nullptr;
}

namespace {

/* The FORK of a region of several sections is worth it when one of its
 * nests is: the nests' conditions joined by BIT_OR, none when a nest needs
 * no condition and is certainly worth it (stop set). */
ILNode* Par_NestForkCondition(const ParSection* s, bool* stop)
{
    *stop = false;
    if ((s->kind == PAR_SECTION_PARALLEL_LOOP || s->kind == PAR_SECTION_SERIAL_LOOP) && s->object &&
        Par_IsParallelNest(s->object)) {
        Loop* l = s->object;
        ILNode* e = Par_ProfitCondition(profit_nest(l), l, false, false);
        if (!e) {
            const Loop* q = l;
            while (q && !is_parallel(q))
                q = q->FirstChildLoop;
            if (q && (info(q)->flags & IntraParLoopInfo::is_effective))
                *stop = true;
        }
        return e;
    }
    ILNode* all = nullptr;
    for (const ParSection* c = s->first_child; c; c = c->next) {
        ILNode* e = Par_NestForkCondition(c, stop);
        if (*stop) {
            if (all)
                IL_FreeTree(all);
            if (e)
                IL_FreeTree(e);
            return nullptr;
        }
        if (e)
            all = all ? Par_NewTypedBinaryNode(IL_BIT_OR, all, e) : e;
    }
    return all;
}

/* The region is the loop's blocks alone, entered at its header: a copy of
 * them is the whole serial way. */
bool region_is_loop(const ParRegion* r, const Loop* l)
{
    if (!r || r->first_block != l->LoopHeader)
        return false;
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        if (!Hopt_IsBBlockInLoop(b, l))
            return false;
        if (b == r->last_block)
            return true;
    }
    return false;
}

} // namespace

/* The loop as the serial function had it, run by processor 0 alone: every
 * reference is the shared variable's (a frame scalar's carrier), so the
 * results land where the serial function reads them. */
void Par_GenSerialLoopCopy(Loop* l, BBlock** first, BBlock** last)
{
    Loop* const saved = G.current;
    G.current = nullptr;
    G.serial_copy = l;
    BBlock* header = l->LoopHeader;
    BBlock* latch = last_block_in_layout(l);
    BBlock* init = BBlock_New();
    if (const ILNode* i = Hopt_GetLoopInitStmt(l))
        Par_CopyStatement(i, init);
    auto map = Par_CopyBlocks(header, latch, nullptr, nullptr, nullptr);
    BBlock_Connect(init, map[header], EDGE_UNCOND);
    BBlock* out = BBlock_New();
    for (BBlock* b = header; b; b = b->Sequence) {
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (map.find(e->BBlock_) == map.end())
                BBlock_Connect(map[b], out, e->Kind);
        if (b == latch)
            break;
    }
    G.current = saved;
    G.serial_copy = nullptr;
    BBlock* x = BBlock_New();
    put_end(x, Par_ProcNoTest(0));
    BBlock* y = BBlock_New();
    BBlock_Connect(x, init, EDGE_TAKEN);
    BBlock_Connect(x, y, EDGE_NOT_TAKEN);
    BBlock_Connect(out, y, EDGE_UNCOND);
    *first = x;
    *last = y;
}

namespace {

/* A branch inside the region: every processor takes it alike (its
 * operands are shared, written before the barrier at its entry), into the
 * child sections its edges lead to. */
void Par_GenBranchSection(ParSection* s, BBlock** first, BBlock** last)
{
    if (!s->previous || s->previous->kind != PAR_SECTION_SERIAL)
        gen_error(__LINE__, "接続されていない子セクションがある");
    const BBlock* b = s->previous->last_block;
    BBlock* e = BBlock_New();
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY)
        put_start(e, full_barrier());
    if (const ILNode* branch = last_branch(b)) {
        if (G.redundant == s->previous)
            G.index_of = entry_loop(s->previous);
        Par_CopyStatement(branch, e);
        G.index_of = nullptr;
    }
    BBlock* x = BBlock_New();
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
        put_start(x, full_barrier());
    ParSection* c = s->first_child;
    for (const BBlockEdge* edge = b->HeadSuccList; edge; edge = edge->Next) {
        if (!c || Par_SectionOfBlock(edge->BBlock_) != c) {
            BBlock_Connect(e, x, edge->Kind);
            continue;
        }
        BBlock *f = nullptr, *l = nullptr;
        Par_GenSection(c, &f, &l);
        BBlock_Connect(e, f, edge->Kind);
        BBlock_Connect(l, x, EDGE_UNCOND);
        c = c->next;
    }
    if (c)
        gen_error(__LINE__, "接続されていない子セクションがある");
    *first = e;
    *last = x;
}

/* The section's first child, with the section's loop the current one. */
void Par_GenLoopSectionBody(ParSection* s, BBlock** first, BBlock** last)
{
    Par_PushLoop(s->object);
    Par_GenSection(s->first_child, first, last);
    Par_PopLoop();
}

/* Whether every per-processor copy of the parallel loop p may live through
 * all iterations of the serial loops around it, started once before them
 * and published once after them.  A sum, a product, a maximum, a minimum
 * or an all/any test gathers the whole nest's iterations alike, and a
 * private variable's last value is the one of the processor that runs p's
 * last iterations, since every round divides p the same way.  An induction
 * starts each round from where the round before left it, a location or a
 * value assigned in some iterations only goes with the serial order of the
 * rounds, and a private array's elements are published per round: these
 * keep the code around p inside the serial loop. */
bool copies_span_rounds(const Loop* p)
{
    for (const ParVarInfo* v = info(p)->variables; v; v = v->next) {
        if (v->var_type == INDUCTION || v->var_type == REDUCTION_MAX_MIN_LOC || v->location_link ||
            conditional_final(v) || conditional_array(v))
            return false;
        if ((is_private_array(v) || is_private_element(v)) &&
            (v->flags & (ParVarInfo::need_init_value | ParVarInfo::need_final_value)))
            return false;
    }
    return true;
}

/* What the section that opens parallel loop p's pre- and post-loop code
 * decided for it. */
struct NestCode {
    Loop* p = nullptr;
    /* p's combination follows the FORK, in the serial function */
    bool outside = false;
    /* p's pre-loop code runs before every guard and version: the copies
     * that the serial function combines start from their identity whether
     * or not p runs */
    bool init_first = false;
    /* the allocation of p's copies whose size the run decides */
    bool allocated = false;
    BBlock* alloc_first = nullptr;
    BBlock* alloc_last = nullptr;
};

/* The pre-loop code of p that section s places, appended to the chain:
 * the decision whether p's combination may follow the FORK, a fresh
 * structure in the common areas, then p's copies' start. */
NestCode Par_OpenNestCode(const ParSection* s, Loop* p, Chain& c)
{
    NestCode n;
    n.p = p;
    if ((s->flags & PAR_SECTION_NEED_FINAL_BARRIER) && Par_IsLastInList(s) && Par_CanMoveFinalOut(p)) {
        G.final_outside = true;
        G.final_loop = p;
    }
    n.outside = G.final_outside && G.final_loop == p;
    /* the per-processor data of p's code start a structure of their own
     * in the common areas */
    Par_ForgetAreaStructures();
    bool frame_arrays = false;
    for (const ParVarInfo* v = info(p)->variables; v; v = v->next)
        frame_arrays = frame_arrays || is_frame_array_reduction(v);
    n.init_first = n.outside || frame_arrays;
    /* the copies whose size the run decides are allocated before the
     * pre-loop code writes into them, and released after the last reader */
    n.allocated = Par_GenAutoAlloc(p, &n.alloc_first, &n.alloc_last);
    if (n.allocated && !n.init_first)
        c.append(n.alloc_first, n.alloc_last);
    BBlock *f = nullptr, *e = nullptr;
    if (!n.init_first && Par_GenVarInit(p, &f, &e))
        c.append(f, e);
    return n;
}

/* p's post-loop code after the chain: publishing, the barrier before the
 * results are read, final values, combination, and the release of what
 * the pre-loop code allocated. */
void Par_CloseNestCode(const ParSection* s, const NestCode& n, Chain& c)
{
    BBlock *f = nullptr, *e = nullptr;
    int32_t r = 0;
    if (!n.outside) {
        BBlock* b = BBlock_New();
        c.append(b, b);
        Par_GenPublish(n.p, c.last);
        r = Par_AllResultsInComrt(n.p);
        /* every processor's result is in place before anyone reads them: a
         * reduction's combination reads them all, whatever the section says */
        bool combined = false;
        for (const ParVarInfo* v = info(n.p)->variables; v; v = v->next)
            combined = combined || Par_IsReduction(v->var_type) || conditional_final(v) || conditional_array(v);
        if ((s->flags & PAR_SECTION_NEED_FINAL_BARRIER) || combined)
            put_end(c.last, Par_NewBarrierNode(0, r == 0, true));
    }
    if (Par_GenFinalValues(n.p, &f, &e))
        c.append(f, e);
    if (!n.outside) {
        if (Par_GenCombine(n.p, &f, &e))
            c.append(f, e);
        if (r != 0)
            put_end(c.last, Par_NewBarrierNode(0, true, false));
        else if (n.allocated && Par_Alloc.pointer_barrier_needed)
            put_end(c.last, full_barrier());
    }
    if (n.allocated && !n.init_first && Par_GenAutoFree(&f, &e))
        c.append(f, e);
}

/* Section s opened the region of parallel loop p: with run-time versions
 * the chain runs when loop l is worth dividing, processor 0 running l
 * serially otherwise; else the chain is skipped when p has no iteration.
 * A FORK made under l's own condition needs neither. */
void Par_WrapForkedChain(const ParSection* s, Loop* l, Loop* p, Chain& c)
{
    if (G.conditional_fork && Par_IsFirstInList(s) && Par_IsLastInList(s))
        return;
    ILNode* test = opt_par_multiversion && region_is_loop(G.region, l) ? Par_MakeProfitTest(l, true) : nullptr;
    if (test) {
        BBlock *sf = nullptr, *sl = nullptr;
        Par_GenSerialLoopCopy(l, &sf, &sl);
        BBlock* t = BBlock_New();
        put_end(t, test);
        BBlock* j = BBlock_New();
        BBlock_Connect(t, c.first, EDGE_TAKEN);
        BBlock_Connect(c.last, j, EDGE_UNCOND);
        BBlock_Connect(t, sf, EDGE_NOT_TAKEN);
        BBlock_Connect(sl, j, EDGE_UNCOND);
        c.first = t;
        c.last = j;
    } else if (!Par_NestCountsPositive(p)) {
        c.guard(Par_MakeCountGuard(p));
    }
}

/* The pre-loop code that goes before every guard, and the publishing of
 * a combination that follows the FORK: every processor publishes, whether
 * or not it ran an iteration, since the serial function combines all. */
void Par_FinishNestCode(const NestCode& n, Chain& c)
{
    BBlock *f = nullptr, *e = nullptr;
    if (n.init_first && Par_GenVarInit(n.p, &f, &e))
        c.prepend(f, e);
    if (n.allocated && n.init_first)
        c.prepend(n.alloc_first, n.alloc_last);
    if (n.outside) {
        BBlock* b = BBlock_New();
        c.append(b, b);
        Par_GenPublish(n.p, b);
    }
    if (n.allocated && n.init_first && Par_GenAutoFree(&f, &e))
        c.append(f, e);
}

/* The loop's control variable after it, and the section's barriers. */
void Par_EndLoopSection(const ParSection* s, Loop* l, Chain& c)
{
    if (needs_control_var_final(l))
        c.last = Par_GenControlVarFinal(l, c.last);
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY)
        put_start(c.first, full_barrier());
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
        put_end(c.last, full_barrier());
}

/* A serial loop around the parallel loop: every processor runs it, with
 * its control variable of its own.  When the parallel loop's bounds do not
 * change while it runs, the division of the parallel loop is made once
 * before it; when it is the outer loop of the parallel nest, the copies'
 * start and their publishing and combination go outside it too, so that
 * each round only runs its share. */
void Par_GenSerialLoopSection(ParSection* s, BBlock** first, BBlock** last)
{
    Loop* l = s->object;
    bool fork_here = false;
    bool nest_here = false;
    if (!G.region_opened && Par_OpensRegion(s)) {
        fork_here = true;
        G.region_opened = true;
    }
    Loop* p = nullptr;
    if (G.region_opened && !G.loop_opened && Par_IsParallelNest(l)) {
        p = Par_FindParallelLoopSection(s)->object;
        if (copies_span_rounds(p) && Par_BoundsInvariantIn(p, l)) {
            nest_here = true;
            G.loop_opened = true;
        }
    }
    Chain c;
    BBlock *f = nullptr, *e = nullptr;
    if (fork_here) {
        p = Par_FindParallelLoopSection(s)->object;
        Par_GenDivision(p, &f, &e);
        c.append(f, e);
    }
    /* the chain of the rounds alone, guarded below when p's copies start
     * outside it */
    Chain nest;
    NestCode n;
    if (nest_here)
        n = Par_OpenNestCode(s, p, nest);
    G.left_out.push_back(Hopt_GetLoopUpdateStmt(l));
    G.left_out.push_back(Hopt_GetLoopTestStmt(l));
    BBlock *bf = nullptr, *bl = nullptr;
    Par_GenLoopSectionBody(s, &bf, &bl);
    G.left_out.pop_back();
    G.left_out.pop_back();
    Par_MakeDoLoop(Par_LoopIndexRef(l), Par_LoopLowerExp(l), Par_LoopUpperExp(l), Par_LoopStepExp(l),
                   Par_LoopCompareCode(l), bf, bl, &f, &e);
    Par_RegisterCopiedLoop(l, f->HeadSuccList->BBlock_);
    nest.append(f, e);
    if (nest_here) {
        Par_CloseNestCode(s, n, nest);
        /* a serial loop of no round, or a parallel loop that each round's
         * entry test skips, leaves the copies as they started: nothing of
         * them may be published then */
        if (Par_NeedsFinalProc(p))
            for (Loop* m : {p, l})
                if (!(Hopt_IsLoopLengthConst(m) && Hopt_GetConstLoopLength(m) > 0)) {
                    ILNode* count = count_in(m, true);
                    if (!count)
                        gen_error(__LINE__, "ループ回数式が作れない");
                    nest.guard(if_stmt(comp(count, cst(0), 0)));
                }
    }
    c.append(nest.first, nest.last);
    if (fork_here)
        Par_WrapForkedChain(s, l, p, c);
    if (nest_here)
        Par_FinishNestCode(n, c);
    Par_EndLoopSection(s, l, c);
    *first = c.first;
    *last = c.last;
}

void Par_GenParallelLoopSection(ParSection* s, BBlock** first, BBlock** last)
{
    Loop* l = s->object;
    /* A loop that the interprocedural parallelization runs in parallel
     * across its calls marks, in its procedure and in every procedure it
     * calls, the element of the calling processor in the masks of the
     * variables whose final value comes from the last processor that
     * assigned them: the procedure's record says that it sets such masks.
     * The masks are named by the loop's interprocedural record, which the
     * mask references take from the loop they are made for. */
    if (Par_IpsPass == PAR_IPS_PPT && !(info(l)->flags & IntraParLoopInfo::tested_locally))
        if (ParProc* proc = IPS_CurrentParProc())
            if (!(proc->prepared_flags & PAR_PROC_MASKS_MADE) && Par_HasConditionalFinalVar(l))
                proc->prepared_flags |= PAR_PROC_MASKS_MADE;
    Chain c;
    const bool open_region = !G.region_opened;
    const bool open_loop = !G.loop_opened;
    BBlock *f = nullptr, *e = nullptr;
    if (open_region) {
        Par_GenDivision(l, &f, &e);
        c.append(f, e);
    }
    NestCode n;
    if (open_loop)
        n = Par_OpenNestCode(s, l, c);
    const int32_t type = info(l)->division_type;
    if (type == PAR_DIVISION_BLOCK)
        Par_GenBlockLoop(l, &f, &e);
    else if (type == PAR_DIVISION_CYCLIC)
        Par_GenCyclicLoop(l, &f, &e);
    else if (type == PAR_DIVISION_COALESCED_CYCLIC)
        Par_GenCyclicNestLoop(l, &f, &e);
    else if (type == PAR_DIVISION_COALESCED)
        Par_GenCoalescedLoop(l, &f, &e);
    else if (type == PAR_DIVISION_PIPELINE)
        Par_GenPipelineLoop(l, &f, &e);
    else
        gen_error(__LINE__, "分割タイプがおかしい");
    c.append(f, e);
    if (open_loop)
        Par_CloseNestCode(s, n, c);
    if (open_region)
        Par_WrapForkedChain(s, l, l, c);
    if (open_loop)
        Par_FinishNestCode(n, c);
    if (needs_control_var_final(l))
        c.last = Par_GenControlVarFinal(l, c.last);
    /* inside a serial loop the next round reads what this one wrote, on
     * any processor */
    if (G.current && !(s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT))
        put_end(c.last, full_barrier());
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY)
        put_start(c.first, full_barrier());
    if (s->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT)
        put_end(c.last, full_barrier());
    G.loop_opened = G.region_opened = false;
    *first = c.first;
    *last = c.last;
}

void Par_GenSection(ParSection* s, BBlock** first, BBlock** last)
{
    *first = *last = nullptr;
    switch (s->kind) {
    case PAR_SECTION_REGION_CONTROL:
    case PAR_SECTION_CONTROL: Par_GenControlSection(s, first, last); return;
    case PAR_SECTION_PARALLEL_LOOP: Par_GenParallelLoopSection(s, first, last); return;
    case PAR_SECTION_SERIAL: Par_GenSerialSection(s, first, last); return;
    case PAR_SECTION_BRANCH: Par_GenBranchSection(s, first, last); return;
    case PAR_SECTION_SERIAL_LOOP: Par_GenSerialLoopSection(s, first, last); return;
    default: gen_error(__LINE__, "セクションの種類がおかしい");
    }
}

void Par_OrderBlocks(BBlock* b, std::unordered_map<const BBlock*, bool>& seen)
{
    if (seen[b])
        return;
    seen[b] = true;
    std::vector<BBlock*> succ;
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        succ.push_back(e->BBlock_);
    for (BBlock* s : succ)
        Par_OrderBlocks(s, seen);
    /* reverse postorder: each block goes in front of those linked so far */
    b->Sequence = G.order_tail;
    if (G.order_tail)
        G.order_tail->BackSequence = b;
    b->BackSequence = nullptr;
    G.order_tail = b;
}

/* --- the region and its FORK ------------------------------------------------- */

/* Every variable reference of the region's blocks (the region's own
 * variable table reduced to what the checks need). */
template <class F> void for_each_region_ref(const ParRegion* r, F f)
{
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if (Dflow_IsRefNode(n))
                    f(n);
            });
        if (b == r->last_block)
            break;
    }
}

/* The one block outside the region that enters it and the one that it
 * leaves to; 0 when both are found, else the count of the one that is
 * missing or not alone (-1 for the entry, 1 for the exit, 2 and -2 when
 * there are several). */
int region_ends(const ParRegion* r, BBlock** entry, BBlock** exit_to)
{
    *entry = *exit_to = nullptr;
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
            if (!Par_IsBlockInRegion(e->BBlock_, r)) {
                if (*entry && *entry != e->BBlock_)
                    return -2;
                *entry = e->BBlock_;
            }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (!Par_IsBlockInRegion(e->BBlock_, r)) {
                if (*exit_to && *exit_to != e->BBlock_)
                    return 2;
                *exit_to = e->BBlock_;
            }
        if (b == r->last_block)
            break;
    }
    if (!*entry)
        return -1;
    if (!*exit_to)
        return 1;
    return 0;
}

/* Every reference of the region to the array names one element with all
 * its subscripts, which the copies can stand for. */
const char* check_array_refs(const ParRegion* r, const Object* o)
{
    const char* why = nullptr;
    for_each_region_ref(r, [&](ILNode* n) {
        if (why || RP_Object(n) != o)
            return;
        const ILNode* p = IL_Parent(n);
        if (!p || IL_Kind(p) != IL_SUBSCRIPT_INDEX || IL_Op(p, 3) != n || !IL_Op(p, 1) ||
            IL_Kind(IL_Op(p, 1)) != IL_ARRAY_BASE || IL_WordPtr<DictSymbol>(IL_Op(p, 1), IL_WORD_SYMBOL) != o->Symbol) {
            why = "a reduction array reached otherwise than by its elements";
            return;
        }
        int32_t count = 0;
        IL_ForEachChild(IL_Op(p, 2), [&](ILNode*) { ++count; });
        if (count != o->Symbol->Array->NumOfDims)
            why = "a reduction array reached otherwise than by its elements";
    });
    return why;
}

/* A private array whose copy the parallel function can make: a variable
 * of a fixed shape that no pointer reaches, named by its elements only,
 * its elements read before the loop and left after it in sections the
 * element loops can walk. */
/* A private array whose copies each processor allocates: the array's own
 * storage stays out of reach of the parallel function (it names no
 * element of it), and every bound and stride of its shape is a constant
 * or a variable the parallel function reaches. */
const char* check_allocated_array(const ParRegion* r, const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    const DictSymbol* s = o->Symbol;
    if (!s || !s->Array || s->Array->NumOfDims < 1 || v->array_shape || Sym_Is(s, TI_ADDRESS_IS_TAKEN) ||
        Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
        return "an allocated copy of no shape of its own, or one a pointer may reach";
    if (v->flags & (ParVarInfo::need_init_value | ParVarInfo::need_final_value))
        return "an allocated copy with initial or final values";
    /* the serial copy of run-time versions works on processor 0's copy in
     * its frame */
    if (opt_par_multiversion)
        return "an allocated copy under run-time versions";
    if (check_array_refs(r, o))
        return "a private array reached otherwise than by its elements";
    const ArrayDict* a = s->Array;
    std::vector<intptr_t> named;
    if (a->Flags & 1u)
        named.push_back(a->RelativeVirtualOrigin);
    for (int32_t k = 0; k < a->NumOfDims; ++k) {
        const ArrayDimension& d = a->Dims[k];
        if (d.Flags & 1u)
            named.push_back(d.Multiplier);
        if (d.Flags & 2u)
            named.push_back(d.UpperBound);
        if (d.Flags & 4u)
            named.push_back(d.LowerBound);
    }
    for (intptr_t field : named) {
        const auto* b = reinterpret_cast<const DictSymbol*>(field);
        if (!b)
            continue;
        const bool frame = Sym_Class(b) == CLASS_AUTO || Sym_Class(b) == CLASS_REGISTER;
        if (frame && (Sym_Is(b, TI_IS_ARRAY) || Sym_Is(b, TI_ADDRESS_IS_TAKEN) || Sym_Is(b, TI_IS_VOLATILE_QUALIFIED)))
            return "an allocated copy of bounds the parallel function cannot reach";
    }
    return nullptr;
}

const char* check_private_array(const ParRegion* r, const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    const DictSymbol* s = o->Symbol;
    if (Par_IsAllocatable(v))
        return check_allocated_array(r, v);
    if (!s || Sym_Kind(s) == KIND_PARAMETER || Sym_Is(s, TI_ADDRESS_IS_TAKEN) ||
        Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) || !fixed_shape(s))
        return "a private array of no fixed shape, or one a pointer may reach";
    if (check_array_refs(r, o))
        return "a private array reached otherwise than by its elements";
    const int32_t dims = s->Array->NumOfDims;
    if ((v->flags & ParVarInfo::need_init_value) &&
        (is_private_element(v) || !walkable_region(v->exposed_use_region, dims)))
        return "a private array's initial values in sections of no constant bounds";
    if (v->flags & ParVarInfo::need_final_value) {
        const auto* d = static_cast<const Triplet_Array*>(v->def_region);
        if (!d || Par_IsUnknownRegion(d) || !walkable_region(d, dims) ||
            (is_private_element(v) && (Par_IsEmptyRegion(d) || Par_NextSection(d))))
            return "a private array's final values in sections of no constant bounds";
    }
    return nullptr;
}

ParSection* only_parallel_loop(ParSection* s, int* loops)
{
    ParSection* found = nullptr;
    for (ParSection* c = s->first_child; c; c = c->next) {
        if (c->kind == PAR_SECTION_PARALLEL_LOOP) {
            ++*loops;
            found = c;
        } else if (ParSection* inner = only_parallel_loop(c, loops)) {
            found = inner;
        }
    }
    return found;
}

const char* check_inner_loops(const Loop* l)
{
    for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop) {
        if (is_parallel(c))
            return "a parallel loop inside a parallel loop";
        if (const char* why = check_inner_loops(c))
            return why;
    }
    return nullptr;
}

const char* check_do_form(const Loop* l);
const char* check_cyclic_nest(const Loop* l);

/* A coalesced nest that its normalized index can stand for: DO loops of
 * step 1 (each index is its lower bound plus its offset), none of whose
 * inner indices is read after the nest (the last iteration leaves them at
 * their last value, not past it), under no loop division, and no parallel
 * loop inside the innermost one. */
const char* check_coalesced(const Loop* l)
{
    if (l->ParallelDirective_ && l->ParallelDirective_->LoopdivList)
        return "a coalesced nest under a loop division";
    const Loop* n = innermost_coalesced(l);
    if (!n)
        return "a coalesced nest without its inner loop";
    for (const Loop* m = l; m; m = m == n ? nullptr : m->FirstChildLoop) {
        if (const char* why = check_do_form(m))
            return why;
        if (Par_LoopConstStep(m) != 1)
            return "a coalesced loop of a step other than 1";
        if (m == l)
            continue;
        const ParVarInfo* v = Par_FindVarInfo(Hopt_GetLoopControlVar(m), l);
        if (!v || v->var_type != PRIVATE || (v->flags & ParVarInfo::need_final_value) ||
            needs_control_var_final(m))
            return "an inner index of a coalesced nest read after it";
    }
    return check_inner_loops(n);
}

/* A nest whose innermost iterations are dealt out in turn: every processor
 * walks the whole nest, rebuilt from the loops' bounds around the innermost
 * body, so the loops must be DO loops, each inside the next with nothing
 * else in between, and nothing in the copies may depend on which
 * processor ran which iteration before the last: an inner index read after
 * the nest would keep its value when no innermost iteration ran (nobody
 * runs the last one then), and inductions, positions of a maximum and
 * values assigned in some iterations only rely on each processor's
 * iterations following the earlier processors'. */
const char* check_cyclic_nest(const Loop* l)
{
    const Loop* n = Par_InnermostParallelChild(l);
    if (!n)
        return "a nest dealt out in turn without its inner loop";
    for (const Loop* m = l; m; m = m == n ? nullptr : m->FirstChildLoop) {
        if (const char* why = check_do_form(m))
            return why;
        if (m == l)
            continue;
        if (!Par_IsPerfectDoChild(m))
            return "a nest dealt out in turn with code between its loops";
        const ParVarInfo* v = Par_FindVarInfo(Hopt_GetLoopControlVar(m), l);
        if (!v || v->var_type != PRIVATE || (v->flags & ParVarInfo::need_final_value) ||
            needs_control_var_final(m))
            return "an inner index of a nest dealt out in turn read after it";
    }
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next)
        if (v->var_type == INDUCTION || v->var_type == REDUCTION_MAX_MIN_LOC || v->location_link ||
            (v->flags & ParVarInfo::need_conditional_final_value))
            return "a nest dealt out in turn whose variables need the order of the iterations";
    return check_inner_loops(n);
}

/* The shape a divided loop needs: a DO loop with a computable trip count
 * and a single exit, so that each processor's share is a range of it. */
const char* check_do_form(const Loop* l)
{
    if (!Hopt_GetLoopControlVar(l) || !Hopt_GetLoopUpdateStmt(l) || !Hopt_GetLoopTestStmt(l) ||
        !Hopt_IsSimpleInductionLoop(l))
        return "a loop without DO form";
    /* the division counts the iterations: an unsigned control variable or
     * a step that is no constant gives no count */
    if (ILNode* count = Hopt_MakeLoopCountExp(l, IL_CopyTree(Hopt_GetLoopInitialValue(l)), 1, 0))
        IL_FreeTree(count);
    else
        return "a loop whose trip count has no expression";
    int exits = 0;
    for (const EdgeListNode* e = l->ExitEdgeList; e; e = e->next)
        ++exits;
    if (exits != 1)
        return "a loop with several exits";
    return nullptr;
}

/* A loop that the parallel function rebuilds from its trip count. */
const char* check_do_loop(const Loop* l)
{
    if (const char* why = check_do_form(l))
        return why;
    const Object* cv = Hopt_GetLoopControlVar(l);
    if (cv->Symbol && (Sym_Class(cv->Symbol) == CLASS_AUTO || Sym_Class(cv->Symbol) == CLASS_REGISTER) &&
        !carried_frame_scalar(cv) && needs_control_var_final(l))
        return "the final value of a frame variable";
    return nullptr;
}

const char* check_sections(const ParSection* s)
{
    for (const ParSection* c = s->first_child; c; c = c->next) {
        switch (c->kind) {
        case PAR_SECTION_CONTROL:
        case PAR_SECTION_REGION_CONTROL:
            if (const char* why = check_sections(c))
                return why;
            break;
        case PAR_SECTION_SERIAL:
            /* processor 0 runs serial code, between barriers inside a
             * serial loop */
            break;
        case PAR_SECTION_PARALLEL_LOOP: break;
        case PAR_SECTION_BRANCH:
            /* the branch is the last statement of the serial code before it */
            if (!c->previous || c->previous->kind != PAR_SECTION_SERIAL || !last_branch(c->previous->last_block))
                return "a branch that no serial code ends in";
            if (const char* why = check_sections(c))
                return why;
            break;
        case PAR_SECTION_SERIAL_LOOP: {
            /* every processor runs the loop around the parallel one */
            int loops = 0;
            if (!only_parallel_loop(const_cast<ParSection*>(c), &loops) || loops != 1 || !c->object)
                return "a serial loop without the parallel loop";
            if (const char* why = check_do_loop(c->object))
                return why;
            G.left_out.push_back(Hopt_GetLoopUpdateStmt(c->object));
            G.left_out.push_back(Hopt_GetLoopTestStmt(c->object));
            const char* why = check_sections(c);
            G.left_out.pop_back();
            G.left_out.pop_back();
            if (why)
                return why;
            break;
        }
        default: return "a section of a kind not generated (a link or a parallel callee)";
        }
    }
    return nullptr;
}

const ParSection* outermost_loop_section(const ParSection* s)
{
    for (const ParSection* c = s->first_child; c; c = c->next) {
        if ((c->kind == PAR_SECTION_PARALLEL_LOOP || c->kind == PAR_SECTION_SERIAL_LOOP) && c->object)
            return c;
        if (const ParSection* inner = outermost_loop_section(c))
            return inner;
    }
    return nullptr;
}

} // namespace

/* ============================================================================ */

void Par_BeginGeneration(FunctionRecord* serial, FunctionRecord* target, DictSymbol* proc_no, DictSymbol* total_procs)
{
    G.serial = serial;
    G.target = target;
    G.proc_no = proc_no;
    G.total_procs = total_procs;
    G.current = nullptr;
    G.loop_temps.clear();
    G.mask_hash.clear();
    G.pointer_arrays.clear();
    for (auto& e : G.comre)
        e = G_t::ComreEntry{};
    G.comre_of.clear();
    G.region_defs.clear();
    G.region_defs_known = false;
    Par_InitLabelMap();
    G.pending = nullptr;
    G.saved_temps.clear();
    G.region_opened = G.loop_opened = false;
    G.left_out.clear();
    G.index_of = nullptr;
    G.serial_copy = nullptr;
    G.redundant = nullptr;
    G.final_outside = false;
    G.final_loop = nullptr;
    G.conditional_fork = false;
    G.exact_count = false;
    Par_Division = Par_DivisionState{};
    G.saved_il = IL_TreeMemSection;
    G.saved_blocks = BBlockMemSection;
    G.saved_function = current_function;
    G.saved_analysis = function_analysis_active;
    G.saved_refs = Analyze_RefPointsActive;
    G.saved_scope_no = current_scope_no;
    G.saved_scope = current_scope;
    /* the new function's trees and blocks live in its own sections: the
     * serial function's go when it has been compiled */
    IL_ClearNodeFreeLists();
    if (target && IL_TreeMemTbl && target->FuncNo < MaxFncdfNo) {
        IL_TreeMemSection = IL_TreeMemTbl[target->FuncNo];
        BBlockMemSection = BBlockMemTbl[target->FuncNo];
    }
    if (target)
        current_function = target;
    function_analysis_active = 0;
    Analyze_RefPointsActive = 0;
}

FunctionRecord* Par_TargetFunction(void) { return G.target; }

DictSymbol* Par_CopyVariableSymbol(const DictSymbol* s, const char* prefix)
{
    DictSymbol* c = Dict_CopySymbol(s);
    /* a variable without a name of its own gives its copies none either */
    if (s->Ident)
        c->Ident = Dict_NewIdent((std::string(prefix) + std::string(s->Ident->text, (size_t)s->Ident->length)).c_str());
    c->TypeInfo |= TI_IS_COMPILER_GENERATED;
    c->TypeInfo &= ~(TI_ADDRESS_IS_TAKEN | TI_HAS_INIT_VALUE);
    c->Next = nullptr;
    c->Init_IL_Tree = nullptr;
    c->Frt_No = 0;
    c->DebugInfo = nullptr;
    c->Location = 0;
    return c;
}

DictSymbol* Par_ReachableSymbol(DictSymbol* s)
{
    if (!s || Sym_Is(s, TI_IS_ARRAY) || (Sym_Class(s) != CLASS_AUTO && Sym_Class(s) != CLASS_REGISTER))
        return s;
    Object* o = s->OptInfo ? static_cast<Object*>(s->OptInfo) : Get_Object_Of_Symbol(s);
    if (!carried_frame_scalar(o))
        return s;
    return Par_GetTempSaveSymbol(o, object_type(o));
}

void Par_ResetVarCaches(const ParSection* root)
{
    G.private_temps.clear();
    G.sym_hash.clear();
    G.assigned_flags.clear();
    for (const ParSection* s = root ? root->first_child : nullptr; s; s = s->next) {
        if (s->kind == PAR_SECTION_PARALLEL_LOOP && s->object)
            for (ParVarInfo* v = info(s->object)->variables; v; v = v->next)
                v->slot_flags &= ~(uint32_t)(PAR_SLOT_COMRT | PAR_SLOT_COMRE);
        Par_ResetVarCaches(s);
    }
}

void Par_EndGeneration(void)
{
    IL_ClearNodeFreeLists();
    IL_TreeMemSection = G.saved_il;
    BBlockMemSection = G.saved_blocks;
    current_function = G.saved_function;
    function_analysis_active = G.saved_analysis;
    Analyze_RefPointsActive = G.saved_refs;
    current_scope_no = G.saved_scope_no;
    current_scope = G.saved_scope;
    G.target = nullptr;
}

/* --- loop shapes ------------------------------------------------------------- */

void Par_MakeDoLoop(ILNode* v, ILNode* init, ILNode* limit, ILNode* step, int32_t code, BBlock* bf, BBlock* bl,
                    BBlock** out_first, BBlock** out_last)
{
    BBlock* i = BBlock_New();
    BBlock* t = BBlock_New();
    BBlock* u = BBlock_New();
    BBlock* x = BBlock_New();
    /* The loop's own bounds, as the caller gave them, before the statements
     * take and fold them: a divided loop runs over this processor's share,
     * not over its source loop's range.  No trip count goes with them: a
     * share may be empty, and a count read as a constant would promise an
     * iteration that the share need not have. */
    auto* d = static_cast<DoLoop*>(AllocSectionMemZero(BBlockMemSection, (int32_t)sizeof(DoLoop)));
    d->Exprs[0] = v;
    d->Exprs[1] = init ? IL_CopyTree(init) : nullptr;
    d->Exprs[2] = limit ? IL_CopyTree(limit) : nullptr;
    d->Exprs[3] = step ? IL_CopyTree(step) : nullptr;
    if (init)
        put_end(i, fold(assign(IL_CopyTree(v), init)));
    if (limit)
        put_end(t, fold(if_stmt(comp(IL_CopyTree(v), limit, code))));
    if (step)
        put_end(u, fold(assign(IL_CopyTree(v), bin(IL_ADD, IL_CopyTree(v), step))));
    t->DoLoop = d;
    BBlock_Connect(i, t, EDGE_UNCOND);
    BBlock_Connect(t, bf ? bf : u, EDGE_TAKEN);
    BBlock_Connect(t, x, EDGE_NOT_TAKEN);
    if (bl)
        BBlock_Connect(bl, u, EDGE_UNCOND);
    BBlock_Connect(u, t, EDGE_UNCOND);
    *out_first = i;
    *out_last = x;
}

void Par_GenBlockLoop(Loop* l, BBlock** out_first, BBlock** out_last)
{
    BBlock *bf = nullptr, *bl = nullptr;
    Par_PushLoop(l);
    Par_CopyLoopBody(l, &bf, &bl);
    Par_MakeDoLoop(Par_LoopIndexRef(l), Par_SavedLowerExp(), Par_SavedUpperExp(), Par_SavedStepExp(),
                   Par_LoopCompareCode(l), bf, bl, out_first, out_last);
    Par_PopLoop();
}

void Par_GenCyclicLoop(Loop* l, BBlock** out_first, BBlock** out_last)
{
    int64_t b = 0;
    if (const_value(Par_Division.chunk, &b) && b == 1) {
        Par_GenBlockLoop(l, out_first, out_last);
        return;
    }
    BBlock *bf = nullptr, *bl = nullptr;
    Par_PushLoop(l);
    Par_CopyLoopBody(l, &bf, &bl);
    ILNode* k = Par_NewTempNode(Par_ControlVarType(l));
    ILNode* s = Par_LoopStepExp(l);
    ILNode* end = bin(IL_ADD, IL_CopyTree(k), bin(IL_MUL, bin(IL_SUB, Par_SavedChunkExp(), cst(1)), copy(s)));
    if (!(const_value(Par_Division.chunk, &b) && Par_IsCountDivisible(l, b)))
        end = bin(Par_IsIncreasingLoop(l) ? IL_MIN : IL_MAX, end, Par_LoopUpperExp(l));
    BBlock *inf = nullptr, *inl = nullptr;
    Par_MakeDoLoop(Par_LoopIndexRef(l), IL_CopyTree(k), end, s, Par_LoopCompareCode(l), bf, bl, &inf, &inl);
    /* the loop over one block runs L's iterations; the stride loop around
     * it stands for no loop of the source */
    Par_RegisterCopiedLoop(l, inf->HeadSuccList->BBlock_);
    Par_MakeDoLoop(k, Par_SavedLowerExp(), Par_SavedUpperExp(), Par_SavedStepExp(),
                   Par_LoopCompareCode(l), inf, inl, out_first, out_last);
    Par_PopLoop();
}

void Par_GenCoalescedLoop(Loop* l, BBlock** out_first, BBlock** out_last)
{
    Loop* n = innermost_coalesced(l);
    if (!n)
        gen_error(__LINE__, "内側並列ループがない");
    /* an inner loop's index is the private copy of its control variable
     * in the coalesced loop, as the copied body names it */
    auto index_of = [&](const Loop* m) {
        const ParVarInfo* v = Par_FindVarInfo(Hopt_GetLoopControlVar(m), l);
        if (!v)
            gen_error(__LINE__, "変数情報テーブルが無い");
        return Par_PrivateRef(v, nullptr);
    };
    BBlock *bf = nullptr, *bl = nullptr;
    Par_PushLoop(l);
    Par_CopyLoopBody(n, &bf, &bl);
    Chain c;
    c.append(bf, bl);
    /* the loops between that are not coalesced run whole */
    for (Loop* m = n->ParentLoop; m && m != l; m = m->ParentLoop) {
        if (is_parallel(m))
            continue;
        BBlock *f = nullptr, *x = nullptr;
        Par_MakeDoLoop(index_of(m), Par_LoopLowerExp(m), Par_LoopUpperExp(m), Par_LoopStepExp(m),
                       Par_LoopCompareCode(m), c.first, c.last, &f, &x);
        Par_RegisterCopiedLoop(m, f->HeadSuccList->BBlock_);
        c.first = f;
        c.last = x;
    }
    /* the normalized index I gives each coalesced loop its index: the
     * quotient by the count of the loops inside it, the rest going on */
    const TypePair type = Par_ControlVarType(l);
    ILNode* index = Par_NewTempNode(type);
    ILNode* q = Par_NewTempNode(type);
    ILNode* r = Par_NewTempNode(type);
    BBlock* p = BBlock_New();
    auto rest = [&](ILNode* from, ILNode* d) {
        int64_t k = 0;
        if (const_value(d, &k) && k >= INT32_MIN && k <= INT32_MAX && Par_IsPowerOfTwo((int32_t)k))
            return bin(IL_MOD, from, d);
        return bin(IL_SUB, from, bin(IL_MUL, IL_CopyTree(r), d));
    };
    const Loop* first_inner = nullptr;
    for (const Loop* m = l->FirstChildLoop; m && !first_inner; m = m->FirstChildLoop)
        if (is_parallel(m))
            first_inner = m;
    ILNode* d = Par_NestCountExp(first_inner);
    put_end(p, assign(IL_CopyTree(r), bin(IL_DIV, IL_CopyTree(index), IL_CopyTree(d))));
    put_end(p, assign(Par_LoopIndexRef(l), bin(IL_ADD, Par_LoopLowerExp(l), IL_CopyTree(r))));
    put_end(p, assign(IL_CopyTree(q), rest(IL_CopyTree(index), d)));
    for (Loop* m = l->FirstChildLoop; m && m != n; m = m->FirstChildLoop) {
        if (!is_parallel(m))
            continue;
        const Loop* below = nullptr;
        for (const Loop* k = m->FirstChildLoop; k && !below; k = k->FirstChildLoop)
            if (is_parallel(k))
                below = k;
        ILNode* dm = Par_NestCountExp(below);
        put_end(p, assign(IL_CopyTree(r), bin(IL_DIV, IL_CopyTree(q), IL_CopyTree(dm))));
        put_end(p, assign(index_of(m), bin(IL_ADD, Par_LoopLowerExp(m), IL_CopyTree(r))));
        put_end(p, assign(IL_CopyTree(q), rest(IL_CopyTree(q), dm)));
    }
    put_end(p, assign(index_of(n), bin(IL_ADD, Par_LoopLowerExp(n), IL_CopyTree(q))));
    IL_FreeTree(r);
    IL_FreeTree(q);
    c.prepend(p, p);
    Par_MakeDoLoop(index, Par_SavedLowerExp(), Par_SavedUpperExp(), Par_SavedStepExp(), 5, c.first,
                   c.last, out_first, out_last);
    Par_RegisterCopiedLoop(l, (*out_first)->HeadSuccList->BBlock_);
    Par_PopLoop();
}

int32_t Par_IsPowerOfTwo(int32_t value)
{
    /* the magnitude of INT32_MIN, 2 to the 31st, is no int32_t */
    return value != INT32_MIN && Par_IsPowerOfTwo((int64_t)value);
}

/* --- range division ------------------------------------------------------------ */

void Par_GenBlockDivisionOf(ILNode* lower, ILNode* upper, ILNode* step, ILNode* count, TypePair type,
                            bool increasing_loop, bool count_divisible_by_procs, bool final_proc, BBlock** out_first,
                            BBlock** out_last)
{
    BBlock* d = BBlock_New();
    ILNode* f = Par_NewTempNode(type);
    ILNode* lt = Par_NewTempNode(type);
    ILNode* c = Par_NewTempNode(type);
    put_end(d, assign(IL_CopyTree(c), bin(IL_DIV, bin(IL_ADD, copy(count), bin(IL_SUB, Par_NumProcsExp(), cst(1))),
                                          Par_NumProcsExp())));
    put_end(d, assign(IL_CopyTree(f), bin(IL_ADD, lower, bin(IL_MUL, Par_ProcNoRef(),
                                                                bin(IL_MUL, IL_CopyTree(c), copy(step))))));
    ILNode* last = bin(IL_ADD, IL_CopyTree(f), bin(IL_MUL, bin(IL_SUB, IL_CopyTree(c), cst(1)), copy(step)));
    if (!(count_divisible_by_procs && !G.total_procs))
        last = bin(increasing_loop ? IL_MIN : IL_MAX, last, upper);
    else
        IL_FreeTree(upper);
    put_end(d, assign(IL_CopyTree(lt), last));
    if (final_proc) {
        Par_Division.final_proc_temp = Par_NewIndexTemp();
        put_end(d, assign(IL_CopyTree(Par_Division.final_proc_temp),
                          bin(IL_SUB, bin(IL_DIV, bin(IL_ADD, copy(count), bin(IL_SUB, IL_CopyTree(c), cst(1))),
                                          IL_CopyTree(c)),
                              cst(1))));
    }
    IL_FreeTree(count);
    Par_SaveDivision(f, lt, step, c);
    *out_first = *out_last = d;
}

void Par_GenWeightedDivisionOf(const int64_t* weights, int32_t weight_count, ILNode* lower, ILNode* upper,
                               ILNode* step, ILNode* count, TypePair type, bool increasing_loop, bool final_proc,
                               BBlock** out_first, BBlock** out_last)
{
    const int32_t p = opt_par_proc_num;
    if (p < 1)
        gen_error(__LINE__, "分割指示の値が不正");
    /* one weight and one start per processor, unlisted processors weigh 0 */
    std::vector<int64_t> w((size_t)p, 0), start((size_t)p, 0);
    int64_t total = 0;
    for (int32_t i = 0; i < weight_count && i < p; ++i) {
        if (weights[i] < 0)
            gen_error(__LINE__, "分割指示の値が不正");
        w[(size_t)i] = weights[i];
    }
    for (int32_t i = 0; i < p; ++i) {
        if (i > 0)
            start[(size_t)i] = start[(size_t)i - 1] + w[(size_t)i - 1];
        total += w[(size_t)i];
    }
    if (total < 1)
        gen_error(__LINE__, "分割指示の値が不正");
    DictSymbol* wt = Par_MakeConstTable(w.data(), p);
    DictSymbol* st = Par_MakeConstTable(start.data(), p);
    BBlock* d = BBlock_New();
    ILNode* f = Par_NewTempNode(type);
    ILNode* lt = Par_NewTempNode(type);
    ILNode* c = Par_NewTempNode(type);
    put_end(d, assign(IL_CopyTree(c), bin(IL_DIV, bin(IL_ADD, copy(count), cst(total - 1)), cst(total))));
    /* this processor's first iteration is the sum of the chunks before it */
    put_end(d, assign(IL_CopyTree(f),
                      bin(IL_ADD, lower, bin(IL_MUL, bin(IL_MUL, Par_TableElement(st, Par_ProcNoRef()), IL_CopyTree(c)),
                                             copy(step)))));
    ILNode* mine = bin(IL_MUL, IL_CopyTree(c), Par_TableElement(wt, Par_ProcNoRef()));
    put_end(d, assign(IL_CopyTree(lt), bin(increasing_loop ? IL_MIN : IL_MAX,
                                           bin(IL_ADD, IL_CopyTree(f),
                                               bin(IL_MUL, bin(IL_SUB, IL_CopyTree(mine), cst(1)), copy(step))),
                                           upper)));
    Chain range;
    range.append(d, d);
    if (final_proc) {
        /* the last processor whose start lies before the end */
        Par_Division.final_proc_temp = Par_NewIndexTemp();
        ILNode* k = Par_NewIndexTemp();
        BBlock* g = BBlock_New();
        BBlock* brk = BBlock_New();
        BBlock* e = BBlock_New();
        put_end(g, if_stmt(comp(bin(IL_MUL, Par_TableElement(st, IL_CopyTree(k)), IL_CopyTree(c)), copy(count), 4)));
        BBlock_Connect(g, brk, EDGE_TAKEN);
        BBlock_Connect(g, e, EDGE_NOT_TAKEN);
        BBlock *lf = nullptr, *lx = nullptr;
        ILNode* k_end = IL_CopyTree(k);
        Par_MakeDoLoop(k, cst(1), cst(p - 1), cst(1), 5, g, e, &lf, &lx);
        BBlock_Connect(brk, lx, EDGE_UNCOND);
        put_end(lx, assign(IL_CopyTree(Par_Division.final_proc_temp), bin(IL_SUB, k_end, cst(1))));
        range.append(lf, lx);
    }
    IL_FreeTree(count);
    Par_SaveDivision(f, lt, step, mine);
    *out_first = range.first;
    *out_last = range.last;
}

void Par_GenCyclicDivisionOf(ILNode* lower, ILNode* upper, ILNode* step, ILNode* count, ILNode* block_size,
                             TypePair type, bool final_proc, BBlock** out_first, BBlock** out_last)
{
    int64_t b = 0;
    const bool blocked = !(const_value(block_size, &b) && b == 1);
    BBlock* d = BBlock_New();
    ILNode* f = Par_NewTempNode(type);
    ILNode* stride = blocked ? bin(IL_MUL, bin(IL_MUL, copy(step), Par_NumProcsExp()), copy(block_size))
                             : bin(IL_MUL, copy(step), Par_NumProcsExp());
    ILNode* first = blocked ? bin(IL_MUL, Par_ProcNoRef(), bin(IL_MUL, copy(step), copy(block_size)))
                            : bin(IL_MUL, Par_ProcNoRef(), copy(step));
    put_end(d, assign(IL_CopyTree(f), bin(IL_ADD, lower, first)));
    if (final_proc) {
        Par_Division.final_proc_temp = Par_NewIndexTemp();
        ILNode* last_iteration =
            blocked ? bin(IL_SUB, bin(IL_DIV, bin(IL_ADD, copy(count), bin(IL_SUB, copy(block_size), cst(1))),
                                      copy(block_size)),
                          cst(1))
                    : bin(IL_SUB, copy(count), cst(1));
        put_end(d, assign(IL_CopyTree(Par_Division.final_proc_temp), bin(IL_MOD, last_iteration, Par_NumProcsExp())));
    }
    IL_FreeTree(count);
    IL_FreeTree(step);
    Par_SaveDivision(f, upper, fold(stride), block_size);
    *out_first = *out_last = d;
}

void Par_SaveDivision(ILNode* lower, ILNode* upper, ILNode* step, ILNode* chunk)
{
    Par_Division.lower = lower;
    Par_Division.upper = upper;
    Par_Division.step = step;
    Par_Division.chunk = chunk;
}

ILNode* Par_SavedLowerExp(void) { return copy(Par_Division.lower); }
ILNode* Par_SavedUpperExp(void) { return copy(Par_Division.upper); }
ILNode* Par_SavedStepExp(void) { return copy(Par_Division.step); }
ILNode* Par_SavedChunkExp(void) { return copy(Par_Division.chunk); }

ILNode* Par_DivisionCountExp(const Loop* l)
{
    return info(l)->division_type == PAR_DIVISION_COALESCED ? Par_NestCountExp(l) : Par_LoopCountExp(l);
}

ILNode* Par_CyclicBlockSize(const Loop* l)
{
    const ParallelDirective* directive = l->ParallelDirective_;
    return directive && directive->CyclicExpression ? Par_TranslateExp(directive->CyclicExpression)
                                                    : cst(opt_par_cyclic_block_size);
}

void Par_GenBlockDivision(Loop* l, BBlock** out_first, BBlock** out_last)
{
    /* a coalesced nest: its normalized index from 0 to the product of the
     * counts less one */
    if (info(l)->division_type == PAR_DIVISION_COALESCED) {
        ILNode* count = Par_DivisionCountExp(l);
        Par_GenBlockDivisionOf(cst(0), bin(IL_SUB, IL_CopyTree(count), cst(1)), cst(1), count, Par_ControlVarType(l),
                               true, Par_IsCountDivisible(l, opt_par_proc_num), Par_NeedsFinalProc(l), out_first,
                               out_last);
        return;
    }
    Par_GenBlockDivisionOf(Par_LoopLowerExp(l), Par_LoopUpperExp(l), Par_LoopStepExp(l), Par_DivisionCountExp(l),
                           Par_ControlVarType(l), Par_IsIncreasingLoop(l), Par_IsCountDivisible(l, opt_par_proc_num),
                           Par_NeedsFinalProc(l), out_first, out_last);
}

void Par_GenWeightedDivision(Loop* l, BBlock** out_first, BBlock** out_last)
{
    std::vector<int64_t> w;
    for (const ILNode* e : IL_Elements(l->ParallelDirective_->LoopdivList)) {
        int64_t v = 0;
        const ILNode* value = IL_Kind(e) == IL_CONST ? e : IL_Op(e, 1);
        if (!const_value(value, &v) || v < 0)
            gen_error(__LINE__, "分割指示の値が不正");
        w.push_back(v);
    }
    G.exact_count = true;
    Par_GenWeightedDivisionOf(w.data(), (int32_t)w.size(), Par_LoopLowerExp(l), Par_LoopUpperExp(l),
                              Par_LoopStepExp(l), Par_DivisionCountExp(l), Par_ControlVarType(l),
                              Par_IsIncreasingLoop(l), Par_NeedsFinalProc(l), out_first, out_last);
}

void Par_GenCyclicDivision(Loop* l, BBlock** out_first, BBlock** out_last)
{
    ILNode* b = Par_CyclicBlockSize(l);
    Par_GenCyclicDivisionOf(Par_LoopLowerExp(l), Par_LoopUpperExp(l), Par_LoopStepExp(l), Par_DivisionCountExp(l), b,
                            Par_ControlVarType(l), Par_NeedsFinalProc(l), out_first, out_last);
}

void Par_GenDivision(Loop* l, BBlock** out_first, BBlock** out_last)
{
    const int32_t type = info(l)->division_type;
    const bool weighted = l->ParallelDirective_ && l->ParallelDirective_->LoopdivList;
    const bool ranged = type == PAR_DIVISION_BLOCK || type == PAR_DIVISION_PIPELINE;
    if (type == PAR_DIVISION_COALESCED && !weighted)
        Par_GenBlockDivision(l, out_first, out_last);
    else if (ranged && weighted)
        Par_GenWeightedDivision(l, out_first, out_last);
    else if (ranged)
        Par_GenBlockDivision(l, out_first, out_last);
    else if (type == PAR_DIVISION_COALESCED_CYCLIC) {
        /* every processor walks the whole nest: no range, and no earlier
         * loop's left for the shape */
        Par_Division = Par_DivisionState{};
        *out_first = *out_last = BBlock_New();
    } else if (type == PAR_DIVISION_CYCLIC)
        Par_GenCyclicDivision(l, out_first, out_last);
    else
        gen_error(__LINE__, "分割タイプがおかしい");
}

ILNode* Par_ProcNoTest(int32_t n)
{
    ILNode* s = if_stmt(comp(Par_ProcNoRef(), cst(n), 3));
    IL_SetWord32(s, IL_WORD_ATTRIBUTE, 2);
    return s;
}

ILNode* Par_FinalProcTest(void)
{
    if (!Par_Division.final_proc_temp)
        gen_error(__LINE__, "final_proc_tempが無い");
    ILNode* s = if_stmt(comp(Par_ProcNoRef(), IL_CopyTree(Par_Division.final_proc_temp), 3));
    IL_SetWord32(s, IL_WORD_ATTRIBUTE, 2);
    return s;
}

/* --- run-time conditions ------------------------------------------------------- */

ILNode* Par_MakeCountGuard(Loop* l) { return if_stmt(comp(Par_LoopCountExp(l), cst(0), 0)); }

bool Par_NestCountsPositive(const Loop* l)
{
    for (const Loop* m = l; m; m = m->FirstChildLoop)
        if (is_parallel(m) && !(Hopt_IsLoopLengthConst(m) && Hopt_GetConstLoopLength(m) > 0))
            return false;
    return true;
}

/* --- loop expressions ------------------------------------------------------------ */

ILNode* Par_ProcNoRef(void) { return Par_NewIdNode(G.proc_no); }

ILNode* Par_NumProcsExp(void) { return G.total_procs ? Par_NewIdNode(G.total_procs) : cst(opt_par_proc_num); }

ILNode* Par_LastProcExp(void)
{
    return G.total_procs ? bin(IL_SUB, Par_NewIdNode(G.total_procs), cst(1)) : cst(opt_par_proc_num - 1);
}

ILNode* Par_NewIndexTemp(void) { return Par_NewTempNode(index_type()); }

DictSymbol* Par_MakeConstTable(const int64_t* values, int32_t count)
{
    const int32_t size = index_size();
    DictSymbol* s = new_symbol(nullptr);
    set_symbol_code(s, index_code());
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_STATIC);
    s->TypeInfo |= TI_IS_ARRAY | TI_HAS_INIT_VALUE;
    s->ByteOrBitSize = count * size;
    s->Boundary = (uint8_t)size;
    s->Array = one_dim_array(count, size);
    ILNode* list = IL_NewStaticNode(IL_INIT_LIST);
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t low = (uint32_t)values[k];
        const uint32_t high = (uint32_t)((uint64_t)values[k] >> 32);
        IL_ListAppend(list, PE_StaticElement(IL_INIT, k * size, size,
                                             PE_StaticConst(index_code(), Dict_LookupIntConst(index_code(), low,
                                                                                              size == 8 ? high : 0))));
    }
    s->Init_IL_Tree = list;
    /* the front end's initial values hold no record of it: the object
     * writer takes its words as a record of the back end's own */
    std::vector<MadeInitItem> items((size_t)count);
    for (int32_t k = 0; k < count; ++k)
        items[(size_t)k] = MadeInitItem{(uint16_t)size, (uint8_t)size, (uint64_t)values[k], nullptr, 0, 0, 0, 0, 0, 0};
    InitData_AddMadeValue(s, items.data(), count);
    add_serial_static(s);
    return s;
}

ILNode* Par_TableElement(DictSymbol* table, ILNode* index) { return element_of(table, index); }

/* --- the COMRT and COMRE slot areas ----------------------------------------------- */

uint32_t Par_ComrtSlotAddress(int32_t row, int32_t slot)
{
    return (uint32_t)opt_par_comrt_address + (uint32_t)row * 4096u + (uint32_t)slot * 8u;
}

uint32_t Par_ComreSlotAddress(int32_t row, int32_t slot)
{
    return (uint32_t)opt_par_comre_address + (uint32_t)row * 4096u + (uint32_t)(slot / 2) * 128u +
           (uint32_t)(slot % 2) * 8u;
}

uint32_t Par_ComrtProcessorAddress(int32_t row, int32_t slot, int32_t processor)
{
    return Par_ComrtSlotAddress(row, slot) + 128u * (uint32_t)processor;
}

namespace {

/* 8 rows of 2 slots, and 8 rows of 4 */
bool comrt_used[16];
bool comre_used[32];

int32_t first_fit(bool* used, int32_t rows, int32_t per_row, int32_t size)
{
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t slot = 0; slot < per_row; ++slot) {
            const int32_t e = row * per_row + slot;
            if (size == 1 && !used[e]) {
                used[e] = true;
                return e;
            }
            if (size == 2 && slot % 2 == 0 && slot + 1 < per_row && !used[e] && !used[e + 1]) {
                used[e] = used[e + 1] = true;
                return e;
            }
        }
    return -1;
}

} // namespace

int32_t Par_SlotSizeOfAttr(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_SIGNED_INT_8:
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8:
    case ATTR_COMPLEX_8:
    case ATTR_UNSIGNED_INT_8: return 1;
    case ATTR_COMPLEX_16: return 2;
    default: return 0;
    }
}

void Par_ClearComrtTable(void)
{
    for (bool& u : comrt_used)
        u = false;
}

void Par_ClearComreTable(void)
{
    for (bool& u : comre_used)
        u = false;
    comre_used[0] = comre_used[2] = comre_used[4] = true;
}

int32_t Par_TakeComrtSlot(int32_t code)
{
    const int32_t size = Par_SlotSizeOfAttr(code);
    if (size == 0)
        return -1;
    /* a processor count beyond the table's rows searches the rows there are */
    const int32_t rows = opt_par_dynamic_proc_num ? 1 : (opt_par_proc_num < 8 ? opt_par_proc_num : 8);
    return first_fit(comrt_used, rows, 2, size);
}

int32_t Par_TakeComreSlot(int32_t code, bool array)
{
    const int32_t size = array ? 1 : Par_SlotSizeOfAttr(code);
    if (size == 0)
        return -1;
    return first_fit(comre_used, 8, 4, size);
}

/* --- the driver ------------------------------------------------------------------- */

bool Par_HasParallelRegions(void) { return !opt_par_no_convert && Par_RegionList != nullptr; }

const char* Par_RegionRefusal(const ParRegion* r)
{
    /* the master's share would read the processor count from a variable
     * the runtime does not keep, and the values the parallel function
     * loads from the COMRE slots at its entry */
    if (opt_par_inline && (opt_par_dynamic_proc_num || opt_par_comrt || opt_par_comre))
        return "the master's share inline with a run-time processor count or the COMRT and COMRE areas";
    const ParSection* root = r->control_section;
    if (!root || !root->first_child)
        return "a region without sections";
    /* the FORK takes the place of a region of one entry and one exit */
    BBlock *entry = nullptr, *exit_to = nullptr;
    if (region_ends(r, &entry, &exit_to) != 0)
        return "a region without one entry and one exit";
    if (const char* why = check_sections(root))
        return why;
    int loops = 0;
    ParSection* ls = only_parallel_loop(const_cast<ParSection*>(root), &loops);
    if (loops != 1 || !ls)
        return "more than one parallel loop in a region";
    Loop* l = ls->object;
    const IntraParLoopInfo* li = info(l);
    if (li->division_type == PAR_DIVISION_COALESCED) {
        if (const char* why = check_coalesced(l))
            return why;
    } else if (li->division_type == PAR_DIVISION_PIPELINE && Par_PipelineRefusal(l)) {
        return Par_PipelineRefusal(l);
    } else if (li->division_type == PAR_DIVISION_COALESCED_CYCLIC) {
        if (const char* why = check_cyclic_nest(l))
            return why;
    } else if (li->division_type != PAR_DIVISION_BLOCK && li->division_type != PAR_DIVISION_CYCLIC &&
               li->division_type != PAR_DIVISION_PIPELINE) {
        return "a division of no loop shape";
    } else if (const char* why = check_inner_loops(l)) {
        return why;
    }
    if (const char* why = check_do_form(l))
        return why;
    for (const ParVarInfo* v = li->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (o && o->Kind == OBJ_ARRAY && v->var_type == PRIVATE) {
            if (const char* why = check_private_array(r, v))
                return why;
            /* the masks of such an array are not made for the master's
             * share in the serial function */
            if (opt_par_inline && conditional_array(v))
                return "the master's share inline with a private array assigned in some elements only";
        } else if (o && o->Kind == OBJ_ARRAY && v->var_type != SHARED && v->var_type != SERIAL) {
            if (!is_array_reduction(v))
                return "an array's location reduction";
            /* the copies are statics of the serial function: a frame array
             * would need its own frame's addressing from the parallel one */
            /* the serial function combines a frame array's copies after the
             * FORK: it needs the copies of every processor from their
             * identity, and a loop that runs in parallel whenever it forks */
            bool induction = false;
            for (const ParVarInfo* w = li->variables; w; w = w->next)
                induction = induction || w->var_type == INDUCTION;
            if (!o->Symbol || Sym_Kind(o->Symbol) == KIND_PARAMETER ||
                (is_frame_array_reduction(v) &&
                 (v->var_type > REDUCTION_ANY || induction || opt_par_multiversion || opt_par_dynamic_proc_num)))
                return "a reduction array of the serial function's frame";
            if (Sym_Is(o->Symbol, TI_ADDRESS_IS_TAKEN) || Sym_Is(o->Symbol, TI_IS_VOLATILE_QUALIFIED) ||
                !fixed_shape(o->Symbol))
                return "a reduction array of no fixed shape, or one a pointer may reach";
            if (const char* why = check_array_refs(r, o))
                return why;
            /* the serial function combines a frame array's copies once, after
             * the FORK: the loop must run once in the region, and nothing but
             * the loop may reach the array there */
            if (is_frame_array_reduction(v)) {
                if (ls->parent != root)
                    return "a reduction array of the serial function's frame inside a serial loop";
                bool outside_loop = false;
                for_each_region_ref(r, [&](ILNode* n) {
                    if (RP_Object(n) == o && !Hopt_IsBBlockInLoop(IL_GetBBlockOfNode(n), l))
                        outside_loop = true;
                });
                if (outside_loop)
                    return "a reduction array of the serial function's frame outside its loop";
            }
        }
        if (o && o->Kind != OBJ_SCALAR && o->Kind != OBJ_ARRAY && o->Kind != OBJ_TEMPORARY)
            return "a variable that is neither a scalar nor an array";
        if (v->flags & ParVarInfo::element_reduction)
            return "element reductions";
        /* the combination walks the copies of reduction arrays over a fixed
         * shape */
        if (Par_IsAllocatable(v) && v->var_type != PRIVATE)
            return "a reduction array allocated at run time";
        if ((v->flags & ParVarInfo::need_conditional_final_value) && !conditional_array(v) &&
            (!conditional_final(v) || !o || o->Kind != OBJ_SCALAR || !o->Symbol))
            return "conditional final values of other than a named scalar or private array";
        /* each processor counts the steps of the processors before it:
         * their iterations must all come before its own, and the copied
         * definitions must run where the loop's own do */
        if (v->var_type == INDUCTION && !v->induction_value &&
            (li->division_type != PAR_DIVISION_BLOCK || !region_is_loop(r, l) || !o || !o->Symbol))
            return "a conditional induction outside a loop of consecutive shares";
        /* the combination gives a tie to the lower processor, whose
         * position is the first only when the processors' iterations follow
         * each other in order; and the barrier of results in COMRT slots
         * would not wait for a location published beside them */
        if ((v->var_type == REDUCTION_MAX_MIN_LOC || v->location_link) &&
            (li->division_type == PAR_DIVISION_CYCLIC || opt_par_comrt || !o || o->Kind != OBJ_SCALAR))
            return "a reduction with a location";
        const bool per_processor = v->var_type >= PRIVATE && v->var_type <= REDUCTION_MAX_MIN_LOC;
        const bool control = o == Hopt_GetLoopControlVar(l);
        /* The parallel function reaches the serial function's frame only
         * through the carriers of its scalars: another variable of the frame
         * that it must read or write as it is (shared, or a copy's initial
         * or final value) keeps the region serial. */
        if (o && o->Symbol && (Sym_Class(o->Symbol) == CLASS_AUTO || Sym_Class(o->Symbol) == CLASS_REGISTER) &&
            !carried_frame_scalar(o) && !is_frame_array_reduction(v)) {
            if (!per_processor)
                return "a shared variable of the serial function's frame";
            if (!control && (v->var_type != PRIVATE || (v->flags & (ParVarInfo::need_init_value |
                                                                     ParVarInfo::need_final_value))))
                return "a copy of a frame variable with an initial or final value";
        }
        /* a shared compiler temporary goes through its carrier, which
         * holds only what the serial function set before the FORK: the
         * check of the references keeps a region that assigns it serial */
    }
    if (needs_control_var_final(l)) {
        const Object* cv = Hopt_GetLoopControlVar(l);
        if (cv->Symbol && (Sym_Class(cv->Symbol) == CLASS_AUTO || Sym_Class(cv->Symbol) == CLASS_REGISTER) &&
            !carried_frame_scalar(cv))
            return "the final value of a frame variable";
    }
    /* the references the copied code and the loop bounds make */
    const char* why = nullptr;
    auto check = [&](ILNode* n, bool in_region) {
        if (why || !Dflow_IsRefNode(n))
            return;
        const Object* o = RP_Object(n);
        if (!o || o == Dflow_SideEffectObject())
            return;
        /* the processors would make the accesses in another order */
        if (o->Symbol && Sym_Is(o->Symbol, TI_IS_VOLATILE_QUALIFIED)) {
            why = "a volatile access";
            return;
        }
        if (Par_IsAccessAuxOperand(n))
            return;
        const ParVarInfo* v = Par_FindVarInfo(const_cast<Object*>(o), l);
        /* the assigned flag is set beside an assignment statement */
        if (v && in_region && RP_IsDef(RP(n)) &&
            ((conditional_final(v) && !Par_IsAssignTarget(n)) ||
             (conditional_array(v) && !(IL_Parent(n) && Par_IsAssignTarget(IL_Parent(n)))))) {
            why = "a conditionally assigned variable set otherwise than by an assignment";
            return;
        }
        const bool per_processor = v && v->var_type >= PRIVATE && v->var_type <= REDUCTION_MAX_MIN_LOC;
        if (per_processor || o == Hopt_GetLoopControlVar(l))
            return;
        if (o->Kind == OBJ_TEMPORARY) {
            /* read through a static set before the FORK; one the region
             * sets would have to come back */
            if (in_region && RP_IsDef(RP(n)))
                why = "a shared compiler temporary that the region assigns";
        } else if (!o->Symbol) {
            why = "a reference without a symbol";
        } else if ((Sym_Class(o->Symbol) == CLASS_AUTO || Sym_Class(o->Symbol) == CLASS_REGISTER) &&
                   !carried_frame_scalar(o)) {
            why = "a shared variable of the serial function's frame";
        } else if (o->Kind != OBJ_SCALAR && o->Kind != OBJ_ARRAY) {
            why = "a reference through a pointer or a member";
        }
    };
    for_each_region_ref(r, [&](ILNode* n) { check(n, true); });
    /* a volatile access: the processors would make them in another order */
    for (BBlock* b = r->first_block; b && !why; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if ((IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) ||
                    (Dflow_IsRefNode(n) && ((IL_Header(n) >> 15) & 1)))
                    why = "a volatile access";
            });
        if (b == r->last_block)
            break;
    }
    /* labels would need the blocks' own labels copied along */
    for (BBlock* b = r->first_block; b && !why; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                switch (IL_Kind(n)) {
                case IL_CASE_LABEL:
                case IL_CASE_LIST:
                case IL_LABEL_DEF:
                case IL_LABEL_REF:
                case IL_RANGE: why = "a label or a switch in the region"; break;
                default: break;
                }
            });
        if (b == r->last_block)
            break;
    }
    std::vector<ILNode*> bounds = {Hopt_GetLoopInitialValue(l), Hopt_GetLoopLimitExp(l)};
    int32_t subtracts = 0;
    bounds.push_back(Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(l), &subtracts));
    for (const ParVarInfo* v = li->variables; v; v = v->next)
        bounds.push_back(static_cast<ILNode*>(v->induction_value));
    if (l->ParallelDirective_)
        bounds.push_back(l->ParallelDirective_->CyclicExpression);
    for (ILNode* b : bounds)
        if (b)
            IL_VisitPostOrder(b, [&](ILNode* n) { check(n, false); });
    return why;
}

namespace {

DictSymbol* new_param(const char* name, FunctionRecord* f)
{
    DictSymbol* p = new_symbol(name);
    set_symbol_code(p, index_code());
    Sym_SetKind(p, KIND_PARAMETER);
    Sym_SetClass(p, CLASS_AUTO);
    p->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    p->ByteOrBitSize = index_size();
    p->Boundary = (uint8_t)index_size();
    p->FuncNo = f->FuncNo;
    return p;
}

} // namespace

/* The parallel functions' parameters: the process number, and with
 * par,dynamic_proc_num the run-time processor count (else none). */
void Par_MakeParallelParams(FunctionRecord* f, DictSymbol** proc_no, DictSymbol** total_procs)
{
    *proc_no = new_param("_tk_process_no", f);
    f->NumOfParams = 1;
    f->DefParams = static_cast<DictSymbol**>(AllocSectionMemZero(DictMemSection, (int32_t)(2 * sizeof(DictSymbol*))));
    f->DefParams[0] = *proc_no;
    *total_procs = nullptr;
    if (opt_par_dynamic_proc_num) {
        *total_procs = new_param("_tk_total_process_num", f);
        f->DefParams[1] = *total_procs;
        f->NumOfParams = 2;
    }
}

void Par_DeclareCompLinkVar(void)
{
    if (link_var.section == DictMemSection && link_var.symbol)
        return;
    DictSymbol* s = new_symbol("_tq_comp_link_var");
    set_symbol_code(s, index_code());
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    s->ByteOrBitSize = index_size();
    s->Boundary = (uint8_t)index_size();
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    link_var.section = DictMemSection;
    link_var.symbol = s;
}

namespace {

/* The C library's abort, which stops the program, once per unit (and
 * dictionary); compiler-generated, so the object names it as written. */
struct Stopper {
    const MemSection* section = nullptr;
    DictSymbol* symbol = nullptr;
} stopper;

DictSymbol* stop_routine(void)
{
    if (stopper.section == DictMemSection && stopper.symbol)
        return stopper.symbol;
    stopper.section = DictMemSection;
    stopper.symbol = Dict_NewExternRoutine("_abort");
    return stopper.symbol;
}

} // namespace

ILNode* Par_NewStopCall(void)
{
    ILNode* id = IL_NewNode(IL_ID);
    const TypePair t = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, stop_routine());
    ILNode* call = IL_NewNode(IL_CALL);
    const TypePair v = PE_TypeOfCode(ATTR_VOID);
    IL_SetNodeType(call, v.Attribute, v.TypeCode);
    IL_SetOperand(call, 2, id);
    return call;
}

namespace {

/* The per-processor tables hold par,proc_num entries: a run-time count
 * above that (or below one) would write past them or divide by zero, so
 * the program stops there instead.  Every processor makes the test before
 * anything else. */
Chain gen_count_check(void)
{
    auto stop_chain = [](ILNode* test) {
        Chain c;
        BBlock* b = BBlock_New();
        put_end(b, Par_NewStopCall());
        c.append(b, b);
        c.guard(if_stmt(test));
        return c;
    };
    Chain all;
    const int32_t p = opt_par_proc_num;
    Chain high = stop_chain(comp(Par_NumProcsExp(), cst(p), 0));
    all.append(high.first, high.last);
    Chain low = stop_chain(comp(cst(G.exact_count ? p : 1), Par_NumProcsExp(), 0));
    all.append(low.first, low.last);
    return all;
}

/* The values and addresses that the serial function left in the COMRE
 * slots, loaded into their copies before anything else. */
void Par_GenComreLoads(BBlock** first, BBlock** last)
{
    BBlock* b = BBlock_New();
    *first = *last = b;
    for (const auto& e : G.comre) {
        if (!e.symbol)
            continue;
        ILNode* t = Par_NewTempNode(Par_TypePairOfAttr(ATTR_POINTER));
        put_end(b, assign(IL_CopyTree(t), address_const(e.address)));
        ILNode* copy = Par_NewIdNode(e.copy);
        put_end(b, assign(copy, Par_NewIndirectNode(IL_GetNodeType(copy), t, nullptr)));
    }
}

/* Before the FORK the serial function stores what the COMRE slots hand
 * over: a scalar's value, an array's address. */
void gen_comre_stores(BBlock* x)
{
    for (const auto& e : G.comre) {
        if (!e.symbol)
            continue;
        ILNode* value = e.object->Kind == OBJ_ARRAY ? Par_NewAddressNode(Par_NewIdNode(e.symbol))
                                                    : Make_Ref_Node_Of_Object(e.object, REF_USE);
        ILNode* slot = address_const(e.address);
        const TypePair pt = Par_TypePairOfAttr(ATTR_POINTER);
        IL_SetNodeType(slot, pt.Attribute, pt.TypeCode);
        ILNode* store = Par_NewTypedBinaryNode(IL_ASSIGN, Par_NewIndirectNode(IL_GetNodeType(value), slot, nullptr),
                                               value);
        put_end(x, store);
        Register_RefPoints_Of_Tree(store);
    }
}

} // namespace

std::string Par_NewFunctionName(const FunctionRecord* serial)
{
    char name[64];
    std::snprintf(name, sizeof name, "_parallel_func_%d_", (int)Par_ParallelFunctionCounter);
    return std::string(name) + Function_Name(serial);
}

DictSymbol* Par_NewFunctionSymbol(FunctionRecord* f, const FunctionRecord* serial)
{
    DictSymbol* s = new_symbol(Par_NewFunctionName(serial).c_str());
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_STATIC);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    Sym_SetDeclaredType(s, DT_OTHER);
    s->Func = f;
    s->FuncNo = f->FuncNo;
    return s;
}

FunctionRecord* Par_NewParallelFunction(FunctionRecord* serial)
{
    auto* f = static_cast<FunctionRecord*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(FunctionRecord)));
    f->FuncNo = Dict_BuildFunctionTable();
    f->IsParallelFunction = 1;
    f->ParallelParent = serial;
    f->Flags1 = serial->Flags1 & 1u;
    f->Options = serial->Options;
    f->SourceFileIndex = serial->SourceFileIndex;
    f->SourceLine = serial->SourceLine;
    f->LabelCounter = 1;
    f->Symbol = Par_NewFunctionSymbol(f, serial);
    /* compiled right after the serial function, like any other */
    f->NextCompile = serial->NextCompile;
    serial->NextCompile = f;
    f->NextDecl = serial->NextDecl;
    serial->NextDecl = f;
    return f;
}

namespace {

/* --- the conditional FORK ------------------------------------------------------ */

/* The region is entered at its first block: the test before the FORK
 * goes on that edge, the region kept behind it as the serial way. */
bool entered_from_outside(const ParRegion* r)
{
    for (BBlockEdge* e = r->first_block->HeadPredList; e; e = e->Next)
        if (!Par_IsBlockInRegion(e->BBlock_, r))
            return true;
    return false;
}

/* A region of one parallel loop, or of one serial loop that divides the
 * parallel loop inside it once before its rounds, entered at its first
 * block, may fork under the loop's own condition: the loop the region
 * opens with, or none. */
Loop* conditional_fork_loop(const ParRegion* r)
{
    const ParSection* root = r->control_section;
    const ParSection* only = root ? root->first_child : nullptr;
    if (!opt_par_conditional_fork || !only || !only->object || !Par_IsFirstInList(only) || !Par_IsLastInList(only))
        return nullptr;
    if (only->kind != PAR_SECTION_PARALLEL_LOOP &&
        !(only->kind == PAR_SECTION_SERIAL_LOOP && Par_OpensRegion(only)))
        return nullptr;
    return entered_from_outside(r) ? only->object : nullptr;
}

/* The IF before the FORK, or none: a region of one parallel loop forks
 * under the loop's own condition (loop_decides set: the parallel function
 * then makes no test of its own); a region of more than its loop when one
 * of its nests is worth the FORK, the parallel function keeping its own
 * guards. */
ILNode* Par_ForkCondition(const ParRegion* r, bool* loop_decides)
{
    Loop* head = conditional_fork_loop(r);
    ILNode* condition = head ? Par_MakeProfitTest(head, false) : nullptr;
    *loop_decides = condition != nullptr;
    if (!condition && opt_par_conditional_fork && opt_par_fork_condition_level == 1 && entered_from_outside(r)) {
        bool stop = false;
        if (ILNode* e = Par_NestForkCondition(r->control_section, &stop))
            condition = if_stmt(e);
    }
    return condition;
}

/* The serial function's own name of a reduction's variable. */
ILNode* serial_shared(const ParVarInfo* v, bool)
{
    return Par_NewIdNode(static_cast<const Object*>(v->object)->Symbol);
}

void register_block(BBlock* b)
{
    for (ILNode* h : IL_Stmts(b))
        Register_RefPoints_Of_Tree(IL_Op(h, 1));
}

/* Registers every block reached from first without passing last (last
 * included): the blocks made for the serial function after the FORK. */
void register_blocks(BBlock* first, BBlock* last)
{
    std::unordered_map<const BBlock*, bool> seen;
    std::vector<BBlock*> work{first};
    while (!work.empty()) {
        BBlock* b = work.back();
        work.pop_back();
        if (seen[b])
            continue;
        seen[b] = true;
        register_block(b);
        if (b != last)
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                work.push_back(e->BBlock_);
    }
}

/* The temporaries and frame scalars the parallel function reaches, handed
 * over in statics; one that comes back is handed over too, since a loop
 * that runs no iteration leaves it as it was.  Then what the COMRE slots
 * hand over.  The FORK follows in the same block. */
BBlock* Par_GenPreForkCode(BBlock* x)
{
    for (auto& c : G.saved_temps) {
        ILNode* use = Make_Ref_Node_Of_Object(c.object, REF_USE);
        ILNode* set = Par_NewTypedBinaryNode(IL_ASSIGN, id_like(use, c.symbol), use);
        put_end(x, set);
        Register_RefPoints_Of_Tree(set);
    }
    gen_comre_stores(x);
    return x;
}

/* After the FORK, from block x on: what comes back through the carriers,
 * then the reductions of the region's loop whose combination was left to
 * the serial function; the block the serial function continues in. */
BBlock* Par_GenPostForkCode(const ParRegion* r, BBlock* x)
{
    for (auto& c : G.saved_temps) {
        if (!c.back)
            continue;
        ILNode* def = Make_Ref_Node_Of_Object(c.object, REF_DEFINE);
        ILNode* set = Par_NewTypedBinaryNode(IL_ASSIGN, def, id_like(def, c.symbol));
        put_end(x, set);
        Register_RefPoints_Of_Tree(set);
    }
    int count = 0;
    ParSection* ls = only_parallel_loop(r->control_section, &count);
    Loop* loop = ls ? ls->object : nullptr;
    BBlock* current = x;
    for (const ParVarInfo* v = loop ? info(loop)->variables : nullptr; v; v = v->next) {
        const bool frame_array = is_frame_array_reduction(v);
        if (!frame_array && !(G.final_outside && G.final_loop == loop && combined_reduction(v)))
            continue;
        BBlock *f = nullptr, *l = nullptr;
        if (frame_array)
            combine_array(v, &f, &l, false);
        else
            combine_scalar(v, serial_shared, &f, &l);
        BBlock_Connect(current, f, EDGE_UNCOND);
        /* the loop's own blocks, from its first to its exit */
        register_blocks(f, l);
        current = l;
    }
    return current;
}

/* Replaces the region's blocks in the serial function by a FORK of the
 * parallel function; under a condition the region stays as the way the
 * serial function takes when the loop is not worth the FORK. */
void Par_ReplaceRegionByFork(ParRegion* r, FunctionRecord* pf, ILNode* condition, BBlock* master_first,
                             BBlock* master_last)
{
    BBlock* entry = nullptr;
    BBlock* exit_to = nullptr;
    std::vector<BBlock*> blocks;
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        blocks.push_back(b);
        if (b == r->last_block)
            break;
    }
    switch (region_ends(r, &entry, &exit_to)) {
    case -2: gen_error(__LINE__, "リージョン入口が複数ある");
    case 2: gen_error(__LINE__, "リージョン出口が複数ある");
    case -1: gen_error(__LINE__, "リージョン入口がみつからない");
    case 1: gen_error(__LINE__, "リージョン出口がみつからない");
    default: break;
    }
    BBlock* x = Par_GenPreForkCode(BBlock_New());
    BBlock* const fork_block = x;
    ILNode* fork = Par_NewForkNode(pf->Symbol);
    /* what the parallel part touches: every variable of the region's table */
    for (const ParVarInfo* v = static_cast<const ParVarInfo*>(r->variables); v; v = v->next) {
        auto* o = static_cast<Object*>(v->object);
        const int32_t kind = ((v->flags & ParVarInfo::has_def) ? REF_DEFINE : 0) |
                             ((v->flags & ParVarInfo::has_use) ? REF_USE : 0);
        if (!kind || o == Dflow_SideEffectObject())
            continue;
        Make_Dummy_Ref_Node_For_Call(fork, o, kind);
        o->ObjectFlags |= 0x100u;
    }
    /* the parallel function reads the statics that carry the temporaries:
     * their stores before the FORK are not dead; those that come back are
     * written there too */
    for (auto& c : G.saved_temps)
        if (Object* carrier = Get_Object_Of_Symbol(c.symbol))
            Make_Dummy_Ref_Node_For_Call(fork, carrier, c.back ? REF_DEFINE_AND_USE : REF_USE);
    put_end(x, fork);
    /* the FORK stands for the region's outermost loop at its line */
    if (const ParSection* ls = outermost_loop_section(r->control_section))
        IL_SetWord32(IL_GetStmtHead(fork), IL_WORD_STMT_NO, ls->object->StatementNum);
    Register_RefPoints_Of_Tree(fork);
    /* the master's own share runs right after the FORK: what comes back is
     * read once it has passed the barrier behind which all shares are done */
    if (master_first) {
        BBlock_Connect(x, master_first, EDGE_UNCOND);
        x = BBlock_New();
        BBlock_Connect(master_last, x, EDGE_UNCOND);
    }
    x = Par_GenPostForkCode(r, x);
    if (!condition) {
        for (BBlock* b : blocks)
            BBlock_Delete(b);
        BBlock_Connect(entry, fork_block, EDGE_UNCOND);
        BBlock_Connect(x, exit_to, EDGE_UNCOND);
        return;
    }
    BBlock* g = BBlock_InsertOnEdge(entry, r->first_block);
    put_end(g, condition);
    Register_RefPoints_Of_Tree(condition);
    BBlock_DeleteEdge(g, r->first_block);
    BBlock_Connect(g, fork_block, EDGE_TAKEN);
    BBlock_Connect(g, r->first_block, EDGE_NOT_TAKEN);
    BBlock_Connect(x, exit_to, EDGE_UNCOND);
}

} // namespace

/* --- the region's variables ------------------------------------------------------ */

ParVarInfo* Par_NewRegionVar(Object* o, ParRegion* r)
{
    auto* v = static_cast<ParVarInfo*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(ParVarInfo)));
    v->object = o;
    v->var_type = SHARED;
    v->next = static_cast<ParVarInfo*>(r->variables);
    r->variables = v;
    HashInsert(static_cast<HashTable*>(r->variable_table), (HashWord)o, (HashWord)v);
    return v;
}

ParVarInfo* Par_FindRegionVar(const Object* o, const ParRegion* r)
{
    if (!r || !r->variable_table)
        return nullptr;
    return reinterpret_cast<ParVarInfo*>(HashLookup(static_cast<HashTable*>(r->variable_table), (HashWord)o));
}

namespace {

/* The region whose variables Par_MarkDirectiveVar marks. */
ParRegion* marked_region = nullptr;

void mark_region_tree(const void* region)
{
    const auto* t = static_cast<const Triplet_Array*>(region);
    if (!t || Par_IsUnknownRegion(t) || Par_IsEmptyRegion(t))
        return;
    for (const Triplet_Array* a = t; a; a = Par_NextSection(a))
        for (int32_t d = 0; d < Par_SectionDims(a); ++d)
            if (const ILNode* triplet = Par_SectionTriplet(a, d))
                IL_WalkTreePreOrder(const_cast<ILNode*>(triplet), Par_MarkDirectiveVar);
}

} // namespace

/* A variable that a subscript range of a parallel loop's variable names is
 * read by the parallel function even when no statement of the region
 * reads it, so its value is passed in. */
void Par_MarkDirectiveVar(ILNode* n)
{
    ILNode* ref = Get_RefPoint_Node_Of_Exp(n);
    if (!ref || !RP(ref) || !RP_Object(ref))
        return;
    Object* o = RP_Object(ref);
    ParVarInfo* v = Par_FindRegionVar(o, marked_region);
    if (!v)
        v = Par_NewRegionVar(o, marked_region);
    v->flags |= ParVarInfo::has_use | ParVarInfo::need_init_value;
}

void Par_MarkDirectiveVars(const ParSection* s)
{
    if (s->kind != PAR_SECTION_PARALLEL_LOOP) {
        for (const ParSection* c = s->first_child; c; c = c->next)
            Par_MarkDirectiveVars(c);
        return;
    }
    for (const ParVarInfo* v = s->object ? info(s->object)->variables : nullptr; v; v = v->next) {
        mark_region_tree((v->flags & ParVarInfo::is_allocatable_reduction_array_by_declaration) ? v->decl_region
                                                                                                 : v->def_region);
        mark_region_tree(v->exposed_use_region);
    }
}

void Par_BuildRegionVarTable(ParRegion* r)
{
    r->variable_table = HashCreate(128, PAR_MemSection);
    r->variables = nullptr;
    const ParSection* head = r->control_section ? r->control_section->first_child : nullptr;
    if (!head || (head->kind != PAR_SECTION_PARALLEL_LOOP && head->kind != PAR_SECTION_SERIAL_LOOP) || !head->object)
        gen_error(__LINE__, "リージョン先頭がループでない");
    Loop* head_loop = head->object;
    BBlock* preheader = head_loop->LoopPreheader;
    const ILNode* init = Hopt_GetLoopInitStmt(head_loop);
    const ILNode* init_head = init ? IL_GetStmtHead(init) : nullptr;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            continue;
        uint32_t flags = 0;
        bool initial = false;
        auto count = [&](const RefBlock* rb, bool only_init) {
            if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
                gen_error(__LINE__, "参照テーブルが省略されている");
            for (ILNode* ref = rb->FirstRefPoint; ref; ref = RP(ref)->NextRef) {
                if (!only_init || (init_head && IL_GetStmtHead(ref) == init_head)) {
                    const RefPoint* p = RP(ref);
                    if (only_init)
                        initial = true;
                    if (RP_Type(p) == ALIAS_REF)
                        flags |= ParVarInfo::has_alias_ref;
                    if (RP_Type(p) == DUMMY_REF)
                        flags |= ParVarInfo::has_dummy_ref;
                    if (RP_IsDef(p))
                        flags |= ParVarInfo::has_def;
                    if (RP_IsUse(p))
                        flags |= ParVarInfo::has_use;
                }
                if (ref == rb->LastRefPoint)
                    break;
            }
        };
        if (preheader && init_head)
            if (const RefBlock* rb = Get_RefBlock_In_BBlock(preheader, o))
                count(rb, true);
        for (BBlock* b = r->first_block; b; b = b->Sequence) {
            if (const RefBlock* rb = Get_RefBlock_In_BBlock(b, o))
                count(rb, false);
            if (b == r->last_block)
                break;
        }
        if (!(flags & (ParVarInfo::has_def | ParVarInfo::has_use)))
            continue;
        ParVarInfo* v = Par_NewRegionVar(o, r);
        v->flags = flags | (initial ? ParVarInfo::need_init_value : 0u);
    }
    G.region = r;
    marked_region = r;
    Par_MarkDirectiveVars(r->control_section);
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        bool entered = false;
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
            entered = entered || !Par_IsBlockInRegion(e->BBlock_, r);
        for (ParVarInfo* v = static_cast<ParVarInfo*>(r->variables); entered && v; v = v->next)
            if ((v->flags & ParVarInfo::has_use) && !(v->flags & ParVarInfo::need_init_value) &&
                Is_Object_Live_At_BBlock_Entry(b, static_cast<Object*>(v->object)))
                v->flags |= ParVarInfo::need_init_value;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            if (Par_IsBlockInRegion(e->BBlock_, r))
                continue;
            for (ParVarInfo* v = static_cast<ParVarInfo*>(r->variables); v; v = v->next)
                if ((v->flags & ParVarInfo::has_def) &&
                    Is_Object_Live_At_BBlock_Entry(e->BBlock_, static_cast<Object*>(v->object)))
                    v->flags |= ParVarInfo::need_final_value;
        }
        if (b == r->last_block)
            break;
    }
}

/* The variables the region writes that nothing reads after it are dead at
 * the end of the parallel function: the back end need not keep their last
 * values. */
void Par_GenDeadSymbolInfo(BBlock* b, const ParRegion* r)
{
    for (const ParVarInfo* v = static_cast<const ParVarInfo*>(r->variables); v; v = v->next) {
        const auto* o = static_cast<const Object*>(v->object);
        if (!(v->flags & ParVarInfo::has_def) || (v->flags & ParVarInfo::need_final_value) || !o->Symbol)
            continue;
        ILNode* n = IL_NewNode(IL_INFO_LIST);
        IL_SetHeader(n, (IL_Header(n) & ~(0xFu << 11)) | ((uint32_t)INFO_KIND_DEAD_SYMBOL << 11));
        IL_SetWordPtr(n, 3, o->Symbol);
        put_end(b, n);
    }
}

void Par_GenRegionBody(ParRegion* region, bool conditional_fork, BBlock** first, BBlock** last)
{
    G.loops = Par_NewStack(parallel_gen_MemSection, (int32_t)opt_par_max_nest_depth + 1);
    G.region = region;
    G.conditional_fork = conditional_fork;
    /* the loops of the region run in the parallel function: above them
     * the serial function's */
    const ParSection* outer = outermost_loop_section(region->control_section);
    G.root = outer ? outer->object->ParentLoop : nullptr;
    Par_GenSection(region->control_section, first, last);
}

FunctionRecord* Par_MakeParallelFunction(ParRegion* region, bool conditional_fork)
{
    FunctionRecord* serial = current_function;
    ++Par_ParallelFunctionCounter;
    FunctionRecord* f = Par_NewParallelFunction(serial);
    DictSymbol *proc_no = nullptr, *total_procs = nullptr;
    Par_MakeParallelParams(f, &proc_no, &total_procs);
    Par_DeclareCompLinkVar();

    Par_BeginGeneration(serial, f, proc_no, total_procs);
    Par_ResetVarCaches(region->control_section);
    CreateMemSection(&parallel_gen_MemSection, "&parallel_gen_MemSection");
    if (opt_par_comre)
        Par_ClearComreTable();

    BBlock* start = BBlock_New();
    start->Kind = BB_START;
    BBlock* pro = BBlock_New();
    pro->Kind = BB_FUNC_PRO;
    BBlock* epi = BBlock_New();
    epi->Kind = BB_FUNC_EPI;
    BBlock* end = BBlock_New();
    end->Kind = BB_END;
    Par_GenDeadSymbolInfo(epi, region);
    BBlock *bf = nullptr, *bl = nullptr;
    Par_GenRegionBody(region, conditional_fork, &bf, &bl);
    BBlock *prologue = nullptr, *prologue_last = nullptr;
    Par_GenComreLoads(&prologue, &prologue_last);
    BBlock_Connect(start, pro, EDGE_UNCOND);
    BBlock_Connect(pro, prologue, EDGE_UNCOND);
    if (total_procs) {
        Chain check = gen_count_check();
        BBlock_Connect(prologue_last, check.first, EDGE_UNCOND);
        BBlock_Connect(check.last, bf, EDGE_UNCOND);
    } else {
        BBlock_Connect(prologue_last, bf, EDGE_UNCOND);
    }
    BBlock_Connect(bl, epi, EDGE_UNCOND);
    BBlock_Connect(epi, end, EDGE_UNCOND);
    std::unordered_map<const BBlock*, bool> seen;
    G.order_tail = nullptr;
    Par_OrderBlocks(start, seen);
    /* the epilogue and the end close the chain */
    for (BBlock* b : {epi, end}) {
        if (b->BackSequence)
            b->BackSequence->Sequence = b->Sequence;
        if (b->Sequence)
            b->Sequence->BackSequence = b->BackSequence;
        b->Sequence = b->BackSequence = nullptr;
    }
    BBlock* lastb = start;
    while (lastb->Sequence)
        lastb = lastb->Sequence;
    lastb->Sequence = epi;
    epi->BackSequence = lastb;
    epi->Sequence = end;
    end->BackSequence = epi;
    f->FirstBBlock = start;
    f->LastBBlock = end;

    if (opt_par_parallel_func_dump) {
        char name[64];
        std::snprintf(name, sizeof name, "PARALLEL_FUNC_DUMP_%d", (int)Par_ParallelFunctionCounter);
        FILE* out = std::fopen(name, "w");
        if (!out)
            gen_error(__LINE__, "並列関数のダンプファイルが開けない");
        Hopt_DumpFunction(out, f);
        std::fclose(out);
    }
    DeleteMemSection(parallel_gen_MemSection);
    parallel_gen_MemSection = nullptr;
    Par_EndGeneration();
    return f;
}

void Par_GenInlineMaster(ParRegion* region, bool conditional_fork, BBlock** out_first, BBlock** out_last)
{
    FunctionRecord* serial = current_function;
    /* the master reaches the serial function's frame through the same
     * carriers as the other processors: it works on them while they do */
    const auto carriers = G.saved_temps;
    Par_BeginGeneration(serial, serial, nullptr, nullptr);
    Par_ResetVarCaches(region->control_section);
    G.saved_temps = carriers;
    /* the code goes into the analysed serial function: its blocks need the
     * analysis records, and its trees are registered below */
    function_analysis_active = G.saved_analysis;
    Analyze_RefPointsActive = G.saved_refs;
    const Par_ProcNoSymbols made = Par_MakeProcNoSymbol(serial);
    G.proc_no = made.proc_no;
    G.total_procs = made.total_procs;
    CreateMemSection(&parallel_gen_MemSection, "&parallel_gen_MemSection");
    inline_loop_map = HashCreate(128, PAR_MemSection);
    BBlock *bf = nullptr, *bl = nullptr;
    Par_GenRegionBody(region, conditional_fork, &bf, &bl);
    BBlock* m1 = BBlock_New();
    put_end(m1, Par_NewBarrierNode(1, true, true));
    put_end(m1, assign(Par_NewIdNode(G.proc_no), cst(0)));
    BBlock* m2 = BBlock_New();
    put_end(m2, Par_NewBarrierNode(2, true, true));
    if (bf) {
        BBlock_Connect(m1, bf, EDGE_UNCOND);
        BBlock_Connect(bl, m2, EDGE_UNCOND);
    } else {
        BBlock_Connect(m1, m2, EDGE_UNCOND);
    }
    register_blocks(m1, m2);
    DeleteMemSection(parallel_gen_MemSection);
    parallel_gen_MemSection = nullptr;
    Par_EndGeneration();
    *out_first = m1;
    *out_last = m2;
}

void Par_GenerateParallelFunctions(void)
{
    if (!Par_HasParallelRegions())
        return;
    inline_loop_map = nullptr;
    Par_ForgetAllocRoutines();
    /* each procedure of the last interprocedural pass has areas of its own */
    if (Par_IpsPass == PAR_IPS_PPT) {
        /* a procedure parallelized in its caller is prepared in place:
         * every processor calls it */
        if (Par_IsCalleeRegion(Par_RegionList)) {
            Par_GenCalleeProcedure(current_function);
            Par_FreeDeferredTrees();
            return;
        }
    }
    /* every table from the serial function as it stands, before a FORK
     * replaces any region */
    for (ParRegion* r = Par_RegionList; r; r = r->next)
        if (!Par_RegionRefusal(r))
            Par_BuildRegionVarTable(r);
    bool made = false;
    for (ParRegion* r = Par_RegionList; r; r = r->next) {
        if (const char* why = Par_RegionRefusal(r)) {
            if (opt_par_verbose)
                std::printf("region %d stays serial: %s\n", (int)r->number, why);
            continue;
        }
        /* the condition is the serial function's: made before the
         * generation moves to the parallel function's sections */
        bool loop_decides = false;
        ILNode* condition = Par_ForkCondition(r, &loop_decides);
        FunctionRecord* f = Par_MakeParallelFunction(r, loop_decides);
        BBlock *master_first = nullptr, *master_last = nullptr;
        if (opt_par_inline)
            Par_GenInlineMaster(r, loop_decides, &master_first, &master_last);
        Par_ReplaceRegionByFork(r, f, condition, master_first, master_last);
        made = true;
    }
    if (!made)
        return;
    CflowUpdateScope(25);
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
    if (opt_par_inline)
        Par_RestoreLoopInfo(Cflow_ScopeRootLoop(), inline_loop_map);
    inline_loop_map = nullptr;
}
