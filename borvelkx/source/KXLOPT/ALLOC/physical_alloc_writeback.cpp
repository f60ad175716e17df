/*
 * Write-back of the physical allocation.  Layer by layer, every variable's
 * references are rewritten into its register or into memory accesses with
 * the load, store, restore and save code its marks ask for.  Statements that
 * the rewriting makes redundant are queued and deleted only after the phase,
 * so that statement lists stay intact while other references are rewritten.
 * A `register` variable that ends in memory is worth telling the user about.
 */
#include "KXLOPT/ALLOC/physical_alloc.h"

#include <string>
#include <unordered_set>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/common_base.h"
#include "KXLOPT/ALLOC/ra_layer_edges.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"
#include "cmn/message.h"

extern int32_t RA_ByRefParamVar;

namespace {

void registerVariableLeftInMemory(const RA_Variable& var, const RA_VarLayer* record)
{
    if (RA_AllocPass != 0 || !KX_Cominf || KX_Cominf->evable_reg != 1 || raVarKind(var) != 4 || var.value == -1 ||
        !var.value)
        return;
    const auto* symbol = reinterpret_cast<const DictSymbol*>(var.value);
    if (Sym_Class(symbol) != CLASS_REGISTER || (record && record->reg_no != -1))
        return;
    const char* function = Function_Name(current_function);
    if (!symbol->Ident || !symbol->Ident->text[0] || !function || !function[0])
        return;
    const std::string text = std::string(symbol->Ident->text, (size_t)symbol->Ident->length) + "\" in \"" + function;
    Msg_Output(KX_FindFunctionEntry((int16_t)current_function->SourceFileIndex),
               current_function->SourceLine > 0 ? current_function->SourceLine : 0, 102, text.c_str());
}

} // namespace

void writeBackLayer(RA_Layer* node)
{
    if (!node)
        return;
    if (!(opt_lopt_single_layer && node == RA_LayerRoot)) {
        const int32_t layer = RA_LayerNoOf(node);
        RA_EnterLayer(layer);
        for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
            RA_Variable& var = RA_VariableTable[v];
            RA_VarLayer* record = var.current_layer();
            /* a record of a layer the value only lives through has no
             * reference to write */
            if (record && (record->layer_no != layer || RA_IsCarriedRecord(record)))
                continue;
            registerVariableLeftInMemory(var, record);
            if (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED))
                continue;
            const int32_t key = (var.VarAttr & RA_VA_DIVIDED) && var.divided_key >= 0 ? var.divided_key : v;
            if (RA_AllocPass == 0 && key == RA_ByRefParamVar)
                continue;
            if (record && record->reg_no == -1)
                markVariableExtensions(v, record);
            if (record && opt_lopt_not_generate_unnecessary_zero_sign_extend)
                rewriteVariableRefsEconomical(v);
            else if (record)
                rewriteVariableRefs(v, record);
        }
    }
    for (RA_Layer* child = node->first_child; child; child = child->next_sibling)
        writeBackLayer(child);
}

void queueStmtDeletion(ILNode* stmt)
{
    auto* cell = (RA_StmtCell*)AllocSectionMemZero(RA_MemPPoint, sizeof(RA_StmtCell));
    cell->stmt = stmt;
    cell->next = RA_DeferredDeletions;
    RA_DeferredDeletions = cell;
}

void DeleteDeferredStatements(void)
{
    /* an address load noted for the common-base phase may be one of them (a
     * rematerialized address, a store that nothing reads): the phase must
     * not look at a statement that is gone */
    std::unordered_set<const ILNode*> deleted;
    for (RA_StmtCell* c = RA_DeferredDeletions; c; c = c->next)
        if (c->stmt)
            deleted.insert(c->stmt);
    for (CommonBaseCandidate** link = &RA_CommonBaseCandidates; *link;) {
        if (deleted.count((*link)->statement))
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    for (RA_StmtCell* c = RA_DeferredDeletions; c; c = c->next)
        if (c->stmt)
            BBlock_DeleteStmt(c->stmt, 1);
    RA_DeferredDeletions = nullptr;
}
