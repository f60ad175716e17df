#include <cstdio>

#include "BBlock/bblock_mgr.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "VectorExpand/vexp_assign.h"
#include "VectorExpand/vexp_entry.h"
#include "VectorExpand/vexp_get_out.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_work_array.h"
#include "ANALYZE/LOOP/loop_dump.h"

HashTable* VectorExpandLineCache = nullptr;

namespace {

void ExpandBlocks(FunctionRecord* f, const VexpPasses& passes)
{
    /* The chain is read after each block is done, so blocks that splitting
     * makes come next. */
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence) {
        passes.pass1_block(b);
        if (opt_vexp_nopass2)
            continue;
        /* The follower is taken before a statement is expanded, so what the
         * expansion inserts before or after it is not visited again. */
        ILNode* head = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr;
        while (head) {
            ILNode* next = IL_NextElement(head);
            if (ILNode* stmt = IL_Op(head, 1))
                passes.pass2_stmt(stmt);
            head = next;
        }
    }
}

void Dump(FunctionRecord* f)
{
    /* A dump that cannot be written is skipped: it is a developer's aid. */
    if (FILE* out = std::fopen("Vec_DUMP", first_function_pending ? "w" : "a")) {
        Hopt_DumpFunction(out, f);
        std::fclose(out);
    }
}

} // namespace

void VectorExpand_Run(const VexpPasses& passes)
{
    FunctionRecord* f = current_function;
    if (!f)
        return;
    /* MIL generation marks every function that names an array; only the
     * array language of units that are neither C nor C++ is rewritten here */
    const bool c_family = CmdLine_LanguageCode == 1 || CmdLine_LanguageCode == 4;
    if (!opt_vexp_ignore && (f->Flags1 & FR1_USES_ARRAYS) && !c_family) {
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        VectorExpandLineCache = HashCreate(100, VectorExpandPhaseWork);
        VectorExpand_ClearReuseList();
        ExpandBlocks(f, passes);
        HashDestroy(VectorExpandLineCache);
        VectorExpandLineCache = nullptr;
        VectorExpand_ClearReuseList(); /* its entries lived in the section */
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
    }
    if (opt_vexp_dump)
        Dump(f);
}

void VectorExpand(void) { VectorExpand_Run(VexpPasses{VectorExpand_Pass1Block, VectorExpand_Pass2Stmt}); }

int32_t VectorExpand_ConstValue(const Csym* c)
{
    if (!c)
        LOGICAL_ERROR(1, "定数がNULL。");
    const uint32_t low = Csym_Low(c);
    const bool is_signed = (c->Attribute & ATTRIB_IS_SIGNED) != 0;
    switch (c->ByteSize) {
    case 1: return is_signed ? (int32_t)(int8_t)low : (int32_t)(uint8_t)low;
    case 2: return is_signed ? (int32_t)(int16_t)low : (int32_t)(uint16_t)low;
    case 4:
    case 8: return (int32_t)low;
    default: LOGICAL_ERROR(1, "定数の長さが不正。");
    }
}
