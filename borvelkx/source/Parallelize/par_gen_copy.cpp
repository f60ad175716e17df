/*
 * Parallel-function generation, the region copy: the region's blocks and
 * statements copied into the parallel function with each reference
 * translated by its variable's class (a shared variable through its COMRE
 * copy, a private one to its own temporary or per-processor copy, a
 * reduction to its per-processor array), and the symbols those copies are
 * made of (per-processor arrays, masks, the statics that carry them).
 */
#include "Parallelize/par_gen_local.h"

#include <cctype>

using namespace par_gen;

namespace par_gen {

/* --- label map and block copying --------------------------------------------- */

} // namespace par_gen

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

namespace par_gen {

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

/* Under par,private_data_to_static a private array some of whose
 * elements are assigned in some iterations only keeps every processor's
 * copy and mask in the common result area, a leading processor dimension
 * before the array's, where the combination finds them with no addresses
 * published.  An array allocated at run time keeps its allocated copies,
 * and the last interprocedural pass its per-procedure masks. */
bool static_conditional_array(const ParVarInfo* v)
{
    return opt_par_private_data_to_static && !masks_set_in_place() && conditional_array(v) && !Par_IsAllocatable(v);
}

/* In the last interprocedural pass a global's copy is the task-local
 * "_P_<name>" that the procedures the loop calls reach by name, and they
 * mark the elements they assign in the loop's mask common, a leading
 * processor dimension before the array's: each processor leaves its copy
 * in its row of the result area after its share, as a task-local copy is
 * another processor's storage, or gone, when the combination reads it. */
bool published_conditional_array(const ParVarInfo* v)
{
    return masks_set_in_place() && conditional_array(v) && !Par_IsAllocatable(v) &&
           Par_IsProgramStorage(static_cast<const Object*>(v->object)->Symbol);
}

/* An array whose copies and masks are rows of per-processor arrays. */
bool rows_of_processors(const ParVarInfo* v) { return static_conditional_array(v) || published_conditional_array(v); }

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

} // namespace par_gen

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

namespace par_gen {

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

} // namespace par_gen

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

namespace {

/* A compiler temporary that the copy keeps in its carrier static is stored
 * to memory, where the code generation widens no narrower value the
 * assignment widens (a register target's move does): the value is
 * converted to the temporary's type first. */
void widen_into_carrier(const ILNode* stmt, ILNode* t)
{
    if (IL_Kind(stmt) != IL_ASSIGN || IL_Kind(t) != IL_ASSIGN)
        return;
    const ILNode* from = IL_Op(stmt, 1);
    ILNode* to = IL_Op(t, 1);
    ILNode* value = IL_Op(t, 2);
    if (!from || !to || !value || (IL_Kind(from) != IL_TEMP && IL_Kind(from) != IL_OPT_TEMP) || IL_Kind(to) != IL_ID)
        return;
    const TypePair tt = IL_GetNodeType(to);
    const TypePair vt = IL_GetNodeType(value);
    if (Attr_KindOfTypeCode(tt.TypeCode) != ATTR_KIND_INTEGER || Attr_KindOfTypeCode(vt.TypeCode) != ATTR_KIND_INTEGER ||
        (tt.TypeCode & TYPECODE_IS_POINTER) || (vt.TypeCode & TYPECODE_IS_POINTER) ||
        Attr_CodeOfType(tt) == Attr_CodeOfType(vt))
        return;
    ILNode* conv = Par_NewTypedUnaryNode(IL_CONV, IL_CopyTree(value));
    IL_SetNodeType(conv, tt.Attribute, tt.TypeCode & ~(uint32_t)(TYPECODE_IS_VOLATILE | TYPECODE_IS_CONSTANT));
    IL_SwapNodes(value, conv);
    IL_FreeTree(value);
}

} // namespace

void Par_CopyStatement(const ILNode* stmt, BBlock* b)
{
    G.pending = nullptr;
    ILNode* t = Par_TranslateExp(stmt);
    if (!t)
        return;
    widen_into_carrier(stmt, t);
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

namespace par_gen {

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

} // namespace par_gen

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

namespace par_gen {

/* --- symbols ------------------------------------------------------------------ */

void set_symbol_code(DictSymbol* s, int32_t code)
{
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, code));
}

/* The statics made for the variables of a unit, one per variable; a new
 * dictionary section is a new unit, and starts afresh. */
struct StaticsOfVariables {
    DictionaryBound<std::unordered_map<const DictSymbol*, DictSymbol*>> of;
    DictSymbol*& operator[](const DictSymbol* s) { return of.of()[s]; }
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
    DictionaryBound<std::unordered_map<std::string, DictSymbol*>> of;
    DictSymbol*& operator[](const std::string& name) { return of.of()[name]; }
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
std::unordered_map<std::string, int32_t> shared_mask_numbers;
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
        /* an array's record is named "a[]": the symbol takes its name */
        for (const char c : std::string(IPD_Dump_Object_Name(ip)))
            if (c == '_' || std::isalnum((unsigned char)c))
                variable += c;
        /* A procedure prepared in place marks a global's mask of one loop
         * only, whichever loop of its caller runs it: the loops of one
         * procedure share a global's mask, which each processor clears
         * before its share and the loop reads after it. */
        if (iv->ResultMaskSymbolNo < 0) {
            int32_t& shared = shared_mask_numbers[procedure + "_" + variable];
            if (!Par_IsProgramStorage(o->Symbol))
                iv->ResultMaskSymbolNo = ++mask_counter;
            else
                iv->ResultMaskSymbolNo = shared ? shared : (shared = ++mask_counter);
        }
        number = iv->ResultMaskSymbolNo;
    }
    return "_M_" + procedure + "_" + variable + "_" + std::to_string(number);
}

/* The masks of every processor for a private array assigned in some
 * elements only: a leading processor dimension before the array's, one
 * index integer per element, in the common result area. */
/* The shape of a mask per processor of the array's elements: the
 * processor first; the bytes of the whole in *size. */
ArrayDict* processor_rows_of(const ArrayDict* from, int32_t* size)
{
    const int32_t dims = from->NumOfDims + 1;
    const auto bytes = (int32_t)(sizeof(ArrayDict) + (size_t)(dims - 1) * sizeof(ArrayDimension));
    auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, bytes));
    a->NumOfDims = dims;
    a->TotalNumOfElems = from->TotalNumOfElems * opt_par_proc_num;
    int32_t stride = index_size();
    int64_t origin = 0;
    for (int32_t k = from->NumOfDims - 1; k >= 0; --k) {
        a->Dims[k + 1] = from->Dims[k];
        a->Dims[k + 1].Multiplier = stride;
        origin += (int64_t)from->Dims[k].LowerBound * stride;
        stride *= (int32_t)(from->Dims[k].UpperBound - from->Dims[k].LowerBound + 1);
    }
    a->Dims[0].Multiplier = stride;
    a->Dims[0].LowerBound = 0;
    a->Dims[0].UpperBound = opt_par_proc_num - 1;
    a->Dims[0].ExtentSize = opt_par_proc_num;
    a->RelativeVirtualOrigin = (decltype(a->RelativeVirtualOrigin))origin;
    *size = stride * opt_par_proc_num;
    return a;
}

DictSymbol* proc_mask_of_array(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    int32_t size = 0;
    ArrayDict* a = processor_rows_of(s->Array, &size);
    DictSymbol* m = new_symbol((std::string("_M_") + (s->Ident ? s->Ident->text : "")).c_str());
    set_symbol_code(m, index_code());
    Sym_SetKind(m, KIND_OBJECT);
    Sym_SetClass(m, CLASS_FORMAL_EXTERN);
    m->TypeInfo |= TI_IS_ARRAY;
    m->Array = a;
    m->ByteOrBitSize = size;
    m->Boundary = (uint8_t)index_size();
    if (unit_root)
        m->FuncNo = unit_root->FuncNo;
    Par_PlaceInPrivateArea(m, PAR_RESULT_AREA);
    return m;
}

/* A symbol of storage that several units share by its name: the unit that
 * defines it lists it with its statics, a unit that only names it with its
 * external declarations. */
void place_in_unit(DictSymbol* x, bool define)
{
    if (!unit_root)
        return;
    DictSymbol** list = define ? &unit_root->StaticSymbolList : &unit_root->ExternSymbolList;
    x->Next = *list;
    *list = x;
}

/* A symbol this unit named first and now defines (its own loop's code,
 * after a procedure it calls was prepared). */
void define_in_unit(DictSymbol* x)
{
    if (Sym_Class(x) != CLASS_EXTERN_DECL || !unit_root)
        return;
    for (DictSymbol** at = &unit_root->ExternSymbolList; *at; at = &(*at)->Next)
        if (*at == x) {
            *at = x->Next;
            break;
        }
    Sym_SetClass(x, CLASS_FORMAL_EXTERN);
    place_in_unit(x, true);
}

DictSymbol* Par_MakeProcMask(const ParVarInfo* v, const Loop* loop)
{
    const bool ppt = Par_IpsPass == PAR_IPS_PPT;
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (static_conditional_array(v))
        return proc_mask_of_array(v);
    const std::string name = ppt ? ppt_mask_name(v, loop) : std::string("_M_") + (s->Ident ? s->Ident->text : "");
    /* the unit of the loop's parallel code defines the mask, a unit that
     * only prepares a procedure the loop calls names it: one definition in
     * the program */
    const bool define = !(loop && (info(loop)->flags & IntraParLoopInfo::parallelize_in_caller));
    if (ppt)
        if (DictSymbol* made = ppt_masks[name]) {
            if (define)
                define_in_unit(made);
            return made;
        }
    DictSymbol* r = new_symbol(name.c_str());
    set_symbol_code(r, index_code());
    Sym_SetKind(r, KIND_OBJECT);
    r->TypeInfo |= TI_IS_ARRAY;
    r->ByteOrBitSize = index_size() * opt_par_proc_num;
    r->Boundary = (uint8_t)index_size();
    r->Array = one_dim_array(opt_par_proc_num, index_size());
    /* an array's marks are per element */
    if (ppt && conditional_array(v)) {
        if (!fixed_shape(s))
            gen_error(__LINE__, "配列の形がおかしい");
        int32_t size = 0;
        r->Array = processor_rows_of(s->Array, &size);
        r->ByteOrBitSize = size;
    }
    if (!ppt) {
        Sym_SetClass(r, CLASS_STATIC);
        r->BlockNestLevel = 1;
        add_serial_static(r);
        return r;
    }
    Sym_SetClass(r, define ? CLASS_FORMAL_EXTERN : CLASS_EXTERN_DECL);
    r->SymbolFlags &= ~(uint32_t)SF_IS_TASK_LOCAL;
    if (unit_root)
        r->FuncNo = unit_root->FuncNo;
    place_in_unit(r, define);
    if (opt_ips_ppc)
        Toc_GetAccessKind(r);
    ppt_masks[name] = r;
    return r;
}

} // namespace par_gen

DictSymbol* Par_GetProcMask(const ParVarInfo* v, const Loop* loop)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (!s)
        gen_error(__LINE__, "変数のシンボルが無い");
    /* the loop's own record keeps the mask it got first; an array's
     * masks in the result area are the loop's own, as its copies are */
    if (Par_IpsPass == PAR_IPS_PPT || static_conditional_array(v)) {
        if (!v->result_mask_sym)
            const_cast<ParVarInfo*>(v)->result_mask_sym = Par_MakeProcMask(v, loop);
        return static_cast<DictSymbol*>(v->result_mask_sym);
    }
    DictSymbol*& r = mask_arrays[s];
    if (!r)
        r = Par_MakeProcMask(v, loop);
    return r;
}

namespace par_gen {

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
    if (!is_array_reduction(v) && !rows_of_processors(v)) {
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
    if (rows_of_processors(v) && unit_root)
        r->FuncNo = unit_root->FuncNo;
    Par_PlaceInPrivateArea(r, PAR_RESULT_AREA);
    return r;
}

DictSymbol* Par_GetReductionArray(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (!is_array_reduction(v) && !rows_of_processors(v)) {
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
    /* An array the region reaches only through its calls, whose elements
     * it only copies (a copy's initial and final values): the unit's
     * symbol of the array keeps no element type, so an integer of the
     * element's size carries them. */
    const ArrayDict* a = o->Symbol && Sym_Is(o->Symbol, TI_IS_ARRAY) ? o->Symbol->Array : nullptr;
    switch (a && a->NumOfDims > 0 ? a->Dims[a->NumOfDims - 1].Multiplier : 0) {
    case 1: return Par_TypePairOfAttr(ATTR_UNSIGNED_INT_1);
    case 2: return Par_TypePairOfAttr(ATTR_UNSIGNED_INT_2);
    case 4: return Par_TypePairOfAttr(ATTR_UNSIGNED_INT_4);
    case 8: return Par_TypePairOfAttr(ATTR_UNSIGNED_INT_8);
    default: break;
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

/* --- private arrays ------------------------------------------------------------ */

/* An array whose elements the loop works on as an array (not the one
 * element every iteration writes, nor the element of a reduction by
 * element). */
} // namespace par_gen

bool Par_IsTrueArray(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return o && o->Kind == OBJ_ARRAY && !(v->flags & (ParVarInfo::is_invariant_array | ParVarInfo::element_reduction));
}

namespace par_gen {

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
 * parallel function.  Under par,private_data_to_static it is a member of
 * the unit's common private area instead, whose storage each processor
 * has apart (the area is task-local): the loops of one parallel function
 * share it, a later loop's structure taking the storage again. */
DictSymbol* Par_MakePrivateCopy(const ParVarInfo* v)
{
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (Par_IpsPass == PAR_IPS_PPT && Par_IsProgramStorage(s))
        return Par_SharedPrivateCopy(s, true);
    DictSymbol* c = Par_CopyVariableSymbol(s, "_P_");
    c->TypeInfo &= ~TI_IS_VOLATILE_QUALIFIED;
    if (opt_par_private_data_to_static && Par_IsTrueArray(v)) {
        Sym_SetClass(c, CLASS_FORMAL_EXTERN);
        if (unit_root)
            c->FuncNo = unit_root->FuncNo;
        Par_PlaceInPrivateArea(c, PAR_PRIVATE_AREA);
        return c;
    }
    c->BlockNestLevel = 1;
    Sym_SetClass(c, CLASS_AUTO);
    c->FuncNo = G.target->FuncNo;
    c->Next = G.target->AutoSymbolList;
    G.target->AutoSymbolList = c;
    return c;
}

} // namespace par_gen

bool Par_IsProgramStorage(const DictSymbol* s)
{
    if (!s)
        return false;
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF:
    case CLASS_EXTERN_DECL:
    case CLASS_FORMAL_EXTERN:
    case CLASS_COMMON_DEF: return true;
    default: return false;
    }
}

namespace par_gen {
StaticsOfNames shared_private_copies;
} // namespace par_gen

DictSymbol* Par_SharedPrivateCopy(const DictSymbol* s, bool define)
{
    const std::string name = std::string("_P_") + (s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "");
    DictSymbol*& c = shared_private_copies[name];
    /* the unit of the loop's parallel code defines the copy, the units of
     * the procedures it calls name it: one definition in the program */
    if (c) {
        if (define)
            define_in_unit(c);
        return c;
    }
    c = Par_CopyVariableSymbol(s, "_P_");
    c->TypeInfo &= ~TI_IS_VOLATILE_QUALIFIED;
    Sym_SetClass(c, define ? CLASS_FORMAL_EXTERN : CLASS_EXTERN_DECL);
    c->SymbolFlags |= SF_IS_TASK_LOCAL;
    c->BlockNestLevel = 0;
    if (unit_root)
        c->FuncNo = unit_root->FuncNo;
    place_in_unit(c, define);
    return c;
}

namespace par_gen {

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

} // namespace par_gen

/* The executing processor's own copy of a variable: the "_P_" copy of an
 * array it works on as an array, the private TEMP of anything else.  like
 * gives the TEMP's type when the Object has no symbol of its own. */
ILNode* Par_PrivateRef(const ParVarInfo* v, const ILNode* like)
{
    /* the procedures the loop calls reach a global's copy by its name */
    const DictSymbol* s = static_cast<const Object*>(v->object)->Symbol;
    if (!Par_IsTrueArray(v) && Par_IpsPass == PAR_IPS_PPT && Par_IsProgramStorage(s) &&
        static_cast<const Object*>(v->object)->Kind == OBJ_SCALAR)
        return Par_NewIdNode(Par_SharedPrivateCopy(s, true));
    if (!Par_IsTrueArray(v))
        return Par_PrivateTemp(v, like);
    ILNode* id = Par_NewIdNode(own_copy(v));
    /* the reference stands for the whole copy, not for its first element */
    IL_SetHeader(id, IL_Header(id) | 0x40000u);
    return id;
}

namespace par_gen {

ILNode* Par_PrivateElementRef(const ParVarInfo* v, const std::vector<ILNode*>& subscripts)
{
    if (static_conditional_array(v))
        return Par_CopyRefOfProc(v, Par_ProcNoRef(), &subscripts);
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

} // namespace par_gen

ILNode* Par_CopyPointerElem(const ParVarInfo* v, ILNode* p) { return element_of(Par_GetCopyPointers(v), p); }
ILNode* Par_MaskPointerElem(const ParVarInfo* v, ILNode* p) { return element_of(Par_GetMaskPointers(v), p); }

namespace par_gen {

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
            if (rows_of_processors(v)) {
                again.insert(again.begin(), Par_ProcNoRef());
                G.pending = assign(array_element(Par_GetProcMask(v, G.current), index_type(), again), cst(1));
            } else {
                G.pending = assign(array_element(own_mask(v), index_type(), again), cst(1));
            }
        }
        if (static_conditional_array(v)) {
            subscripts.insert(subscripts.begin(), Par_ProcNoRef());
            return array_element(Par_GetReductionArray(v), IL_GetNodeType(n), subscripts);
        }
        return array_element(own_copy(v), IL_GetNodeType(n), subscripts);
    }
    if (!v || !is_array_reduction(v))
        return nullptr;
    std::vector<ILNode*> subscripts{Par_ProcNoRef()};
    IL_ForEachChild(IL_Op(n, 2), [&](ILNode* e) { subscripts.push_back(Par_TranslateExp(e)); });
    return array_element(Par_GetReductionArray(v), IL_GetNodeType(n), subscripts);
}

} // namespace par_gen
