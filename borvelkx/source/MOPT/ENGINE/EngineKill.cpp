/*
 * The engine's kill manager: for an operand variable, the statements of the
 * current scope that define it (the depth-first number of the statement's
 * block and its head), gathered once from the variable's data-flow
 * references the first time it is asked for (for a member also those of
 * its structure and of the members that overlap it, for a piece of an
 * object those of every object above it).  A reference that defines,
 * may define (UNKNOWN) or defines and uses counts; a use or an address
 * reference does not.  An alias or dummy reference stands at the statement
 * of its true reference.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"

KillManager* SubexpKills = nullptr;

namespace {

uint32_t killHashFunc(const void* key)
{
    const auto* n = (const ILNode*)key;
    if (IL_Kind(n) == IL_ARRAY_BASE) ENGINE_ERROR("mopt killHashFunc : valiable is array_base.");
    return (uint32_t)getScalarVarID(n) % 501u;
}

int32_t killMatchFunc(const void* object, const void* key)
{
    const auto* v = (const KillVariable*)object;
    const auto* n = (const ILNode*)key;
    if (IL_Kind(n) != IL_Kind(v->var)) return 0;
    if (IL_Kind(n) == IL_ARRAY_BASE) ENGINE_ERROR("mopt killMatchFunc : valiable is array_base.");
    if (IL_Kind(n) == IL_IMMEDIATE) ENGINE_ERROR("mopt killMatchFunc : valiable is immediate.");
    return scalarVarMatch(n, v->var);
}

/* The node whose statement a reference stands for. */
const ILNode* position_node(const ILNode* r)
{
    const RefPoint* p = RP(r);
    if (p && (RP_Type(p) == ALIAS_REF || RP_Type(p) == DUMMY_REF) && p->TrueRefPoint) return p->TrueRefPoint;
    return r;
}

int32_t killVarMatchFunc(const void* object, const void* key)
{
    const auto* s = (const KillStatement*)object;
    const ILNode* n = position_node((const ILNode*)key);
    const BBlock* b = IL_GetBBlockOfNode(n);
    if (!b || !b->Ext) ENGINE_ERROR("mopt killVarMatchFunc : BBlock is null.");
    return s->dfn == b->Ext->DFN_No && IL_GetStmtHead(n) == s->stmtHead;
}

KillStatement* newKillStatement(const ILNode* r)
{
    if (!r) ENGINE_ERROR("mopt newKillStatement: ref point is empty.");
    const ILNode* n = position_node(r);
    const BBlock* b = IL_GetBBlockOfNode(n);
    if (!b || !b->Ext) ENGINE_ERROR("mopt newKillStatement: ref_point is bear.");
    auto* s = (KillStatement*)MoptEngine::malloc(sizeof(KillStatement));
    s->dfn = b->Ext->DFN_No;
    s->stmtHead = IL_GetStmtHead(n);
    return s;
}

KillVariable* current_variable(KillManager* km)
{
    auto* v = (KillVariable*)currentHashObject(km->variables);
    if (!v) ENGINE_ERROR("mopt nextKill : var table is empty.");
    return v;
}

bool addKillStatement(KillManager* km, const ILNode* r)
{
    if (!km) ENGINE_ERROR("mopt addKillStatement : manager is empty.");
    KillVariable* v = current_variable(km);
    /* the references of one statement come one after another: a second
     * definition in the statement that was entered last adds nothing (a
     * statement listed twice would only repeat a kill) */
    KillStatement* s = newKillStatement(r);
    if (v->statements->tail) {
        const auto* last = (const KillStatement*)v->statements->tail->object;
        if (last->dfn == s->dfn && last->stmtHead == s->stmtHead) {
            MoptEngine::free(s);
            return false;
        }
    }
    zz_addLink(v->statements, s);
    return true;
}

void zz_getKillPoint(KillManager* km, const ILNode* r)
{
    switch (RP_Kind(RP(r))) {
    case REF_UNKNOWN:
    case REF_DEFINE:
    case REF_DEFINE_AND_USE:
        addKillStatement(km, r);
        break;
    case REF_USE:
    case REF_ADDRESS:
        break;
    default:
        ENGINE_ERROR("mopt zz_getKillPoint : RefPoint Info is invalid.");
    }
}

void getKillOfRefBlock(KillManager* km, const RefBlock* rb)
{
    if (RB_Kind(rb) == USE_ONLY) return;
    if (RB_Is(rb, RBF_RefPointIsOmitted) && rb->RefBlockOfDummy) rb = rb->RefBlockOfDummy;
    for (const ILNode* r = rb->FirstRefPoint; r;) {
        const ILNode* next = RP(r) ? RP(r)->NextRef : nullptr;
        if (RP(r)) zz_getKillPoint(km, r);
        r = next;
    }
}

void addKillVarliable(KillManager* km, const ILNode* v)
{
    if (!km) ENGINE_ERROR("mopt addKillVarliable: kill manager empty.");
    if (!v) ENGINE_ERROR("mopt addKillVarliable : RefPoint is empty.");
    auto* kv = (KillVariable*)MoptEngine::malloc(sizeof(KillVariable));
    kv->statements = newLinkManager(killVarMatchFunc);
    kv->var = v;
    addHash(km->variables, const_cast<ILNode*>(v));
    replaceHash(km->variables, kv);
}

} // namespace

void newKillManager(void)
{
    if (SubexpKills) ENGINE_ERROR("mopt newKillManager : kill table exist.");
    auto* km = (KillManager*)MoptEngine::malloc(sizeof(KillManager));
    km->variables = newHashlist(501, killHashFunc, killMatchFunc);
    SubexpKills = km;
}

void freeKillManager(void) { SubexpKills = nullptr; }

bool notDefineVar(const ILNode* v)
{
    if (!v) ENGINE_ERROR("mopt notDefineVar : ref_point is null.");
    switch (IL_Kind(v)) {
    case IL_ARRAY_BASE:
    case IL_CONST:
    case IL_ID:
    case IL_BASE_ADDRESS:
    case IL_LIL_CONST:
    case IL_IMMEDIATE:
        return true;
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG:
        if (!findKill(SubexpKills, v)) getKillInformation(SubexpKills, v);
        return false;
    default:
        ENGINE_ERROR("mopt notDefinedVar : invalid node.");
    }
}

bool findKill(KillManager* km, const ILNode* var)
{
    if (!km) ENGINE_ERROR("mopt findKill : manger is empty.");
    if (!findHash(km->variables, var)) return false;
    resetCurrentKill(km);
    return true;
}

bool getKillInformation(KillManager* km, const ILNode* v)
{
    if (!v) ENGINE_ERROR("mopt getKillInformation: ref point is null.");
    switch (IL_Kind(v)) {
    case IL_CONST:
        ENGINE_ERROR("mopt getKillInformation: const node.");
    case IL_ARRAY_BASE:
        ENGINE_ERROR("mopt getKillInformation: array base node.");
    case IL_IMMEDIATE:
        ENGINE_ERROR("mopt getKillInformation: immediate node.");
    case IL_ID:
    case IL_BASE_ADDRESS:
        ENGINE_ERROR("mopt getKillInformation: id node.");
    default:
        break;
    }
    if (findKill(km, v)) ENGINE_ERROR("mopt getKillInformation: var table exist.");
    addKillVarliable(km, v);
    const Object* o = Get_Object_Of_Node(v);
    if (!o || !o->RefBlocks) ENGINE_ERROR("mopt zz_getKillInformation : RefBlock is empty.");
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) getKillOfRefBlock(km, rb);
    /* a member shares its bytes with its whole structure and with the
     * members that overlap it (those of a union), whose references say
     * nothing of a store to another member.  A piece of an object (the
     * byte or word a bit-field is loaded and stored through) is a child
     * of its member as well: a store of another bit-field of that unit is
     * a read-modify-write of the same bytes, seen only in the references
     * of the structure above */
    const auto shares_parent_bytes = [](const Object* m) {
        return (m->Kind == OBJ_MEMBER || m->Kind == OBJ_ARRAY || Obj_Is(m, OF_IsPseudoMember)) && m->Parent;
    };
    for (const Object* m = o; shares_parent_bytes(m); m = m->Parent) {
        const Object* top = m->Parent;
        for (const RefBlock* rb = top->RefBlocks; rb; rb = rb->NextRefBlockOfObject) getKillOfRefBlock(km, rb);
        for (const Object* x = top->SameStructChain; x; x = x->SameStructChain)
            if (x != m && x->Offset < m->Offset + m->ObjectSize && m->Offset < x->Offset + x->ObjectSize)
                for (const RefBlock* rb = x->RefBlocks; rb; rb = rb->NextRefBlockOfObject) getKillOfRefBlock(km, rb);
    }
    return findKill(km, v);
}

void resetCurrentKill(KillManager* km)
{
    if (!km) ENGINE_ERROR("mopt resetCurrentKill : manager is empty.");
    current_variable(km)->statements->current = nullptr;
}

bool nextKill(KillManager* km)
{
    if (!km) ENGINE_ERROR("mopt nextKill : manager is empty.");
    return nextLink(current_variable(km)->statements);
}

void retrieveKill(KillManager* km, int32_t* dfn, ILNode** stmt_head)
{
    if (!km) ENGINE_ERROR("mopt retrieveKill : manager is empty.");
    const auto* s = (const KillStatement*)currentLinkObject(current_variable(km)->statements);
    *dfn = s ? s->dfn : -1;
    *stmt_head = s ? s->stmtHead : nullptr;
}
