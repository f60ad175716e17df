/*
 * Where an auto variable or a parameter lives between which statements: the
 * allocation information that the register allocator leaves on the
 * variable's dictionary symbol for the debugging information.  It is the only
 * result of the allocator that outlives it; the final output turns the
 * statement numbers into address ranges at the end of the unit.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_ALLOC_INFO_H
#define BORVELKX_KXLOPT_ALLOC_ALLOC_INFO_H

#include <cstdint>

#include "Dict/dict_mgr.h"

enum : uint32_t { ALLOC_INFO_IN_REGISTER = 1u << 0, ALLOC_INFO_PARAMETER = 1u << 1, ALLOC_INFO_RENAMED = 1u << 2 };

struct AllocInfo {
    AllocInfo* next;
    int32_t StartStmtNo;
    int32_t EndStmtNo;
    /* a register range: the register's location code; a memory range: the
     * frame location of the memory home */
    int32_t RegNo;
    uint32_t flags;
};

/* The symbol's list, kept in its debugging-information word. */
inline AllocInfo* Sym_AllocInfo(const DictSymbol* s) { return s ? static_cast<AllocInfo*>(s->DebugInfo) : nullptr; }
inline void Sym_SetAllocInfo(DictSymbol* s, AllocInfo* list) { s->DebugInfo = list; }

/* One record in the dictionary's section. */
AllocInfo* NewAllocInfo(int32_t start, int32_t end, int32_t reg_no, int32_t reg_kind, int32_t location,
                        bool is_register);
/* The statement number of a program point of the allocation layer; crossed
 * tells that it was found only by searching the other way. */
int32_t StmtOfPoint(int32_t pp, bool want_start, bool* crossed);
/* The renamings of registers after allocation (a callee-saved register to a
 * free scratch register and the like) rename the registers of the records
 * of the function's symbols too: every entry of one renaming table is
 * applied, a record renamed once, then EndAllocInfoRenaming.  The function's
 * symbols are forgotten once it is complete. */
void RenameAllocInfoRegister(int32_t from_no, int32_t from_id, int32_t to_no, int32_t to_id);
void EndAllocInfoRenaming(void);
void ForgetAllocInfoSymbols(void);

#endif
