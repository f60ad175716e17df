/*
 * Services the refiner's phases share: stepping and moving records of the
 * stream, making records at the current position, the split of a 28-bit
 * constant for the shifted 20-bit load, the 16-bit-only pool test, the
 * alignment request of a branch target and the address-map look-up of the
 * final output.
 */
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_emit.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Edits and queries the doubly linked record stream for the refiner's phases. New records are
// emitted through the stream manager at its current position, while a move relinks the neighbours
// and the head and tail of PS_Stream directly. The queries answer zero or null when they find
// nothing, whereas a broken precondition ends in LogicalError, which does not return.
#define RF_COMMON_SOURCE "KXrefine/KX_rfcmn"

PseudoCode* RF_prev_code(PseudoCode* record) { return PS_mgr_prev_of(record); }

// Steps over deleted records, so the new current record is a live one. Running off the start is an
// error, not a null result.
PseudoCode* RF_set_current_to_prev(void)
{
    PseudoCode* p = PS_mgr_get_current();
    if (!p)
        LogicalError(RF_COMMON_SOURCE, __LINE__, 1, "current pseudo-code is null", nullptr);
    p = p->Prev;
    while (p && p->Code == PS_DELETED)
        p = p->Prev;
    if (!p)
        LogicalError(RF_COMMON_SOURCE, __LINE__, 1, "current pseudo-code has no predecessor", nullptr);
    PS_mgr_set_current_to(p);
    return p;
}

void RF_move_record_after(PseudoCode* record, PseudoCode* anchor)
{
    // Moving a record behind itself would link it to itself and cut the stream; one already in
    // place needs no work.
    if (record == anchor || anchor->Next == record)
        return;
    // Head and tail are corrected while the record still has its old links, which are overwritten
    // below. Moving A behind C in A B C makes B the head and A the tail.
    if (PS_Stream.tail == record)
        PS_Stream.tail = record->Prev;
    if (PS_Stream.head == record)
        PS_Stream.head = record->Next;
    if (record->Prev)
        record->Prev->Next = record->Next;
    if (record->Next)
        record->Next->Prev = record->Prev;
    record->Prev = anchor;
    record->Next = anchor->Next;
    if (anchor->Next)
        anchor->Next->Prev = record;
    else
        PS_Stream.tail = record;
    // Comes last, because the old successor is read from this link just above.
    anchor->Next = record;
}

// Stops at an instruction, literal data, a label or a procedure start and passes over other
// pseudo-operations. Null means the start of the stream was reached.
PseudoCode* RF_prev_significant(PseudoCode* record)
{
    if (!record)
        LogicalError(RF_COMMON_SOURCE, __LINE__, 1, "検索開始の疑似コードがNULL", nullptr);
    for (PseudoCode* p = record->Prev; p; p = p->Prev) {
        if (RF_is_insn(p))
            return p;
        if (p->Code == PS_PSEUDO_OP &&
            (p->PsKind == PS_LITDATA || p->PsKind == PS_LABEL || p->PsKind == PS_PROC))
            return p;
    }
    return nullptr;
}

PseudoCode* RF_make_code(uint32_t code, uint32_t revise, const PsOperand* o1, const PsOperand* o2,
                         const PsOperand* o3, const PsOperand* o4, uint32_t line)
{
    PseudoCode* p = PS_emit(code, revise, o1, o2, o3, o4);
    p->LineNo = line;
    return p;
}

PseudoCode* RF_make_code_at(PseudoCode* position, uint32_t code, uint32_t revise, const PsOperand* o1,
                            const PsOperand* o2, const PsOperand* o3, const PsOperand* o4, int32_t value,
                            uint32_t line)
{
    PS_mgr_set_current_to(position);
    PseudoCode* p = RF_make_code(code, revise, o1, o2, o3, o4, line);
    p->StackOffset = value;
    // A nonzero value marks save and restore code, which the delay-slot search may refuse to move
    // or pass; zero clears the marks so that ordinary code is not held back. The current position
    // is not restored.
    if (value != 0)
        p->GenFlags |= (uint8_t)(GENFLAG_PROLOG_EPILOG | GENFLAG_SAVE_RESTORE);
    else
        p->GenFlags &= (uint8_t)~(GENFLAG_PROLOG_EPILOG | GENFLAG_SAVE_RESTORE);
    return p;
}

int32_t RF_split_movi20s_value(int32_t value, int32_t* high, int32_t* low, uint32_t code)
{
    if (code != KXORI8S && code != KXADDI8S)
        return 0;
    // Unsigned, so that adding 128 near the top of the range wraps instead of overflowing.
    const uint32_t v = (uint32_t)value;
    // The OR takes its low byte as 0 to 255, the add as -128 to 127. For 0x12380 the OR gets
    // 0x12300 and 0x80; the add gets 0x12400 and -128, which again sum to 0x12380.
    if (code == KXORI8S || !(v & 0x80)) {
        *high = (int32_t)(v & ~0xffu);
        *low = (int32_t)(v & 0xffu);
    } else {
        *low = (int32_t)(int8_t)(v & 0xffu);
        *high = (int32_t)((v + 128u) & ~0xffu);
    }
    return 1;
}

int32_t RF_is_16bit_only_pool(const PseudoCode* record)
{
    if (!PS_IsPseudoOp(record, PS_LITDATA))
        return 0;
    const auto* t16 = reinterpret_cast<const RfLitTable*>(record->Args[5]);
    const auto* t32 = reinterpret_cast<const RfLitTable*>(record->Args[6]);
    // Two empty tables give 0: the pool must hold at least one 16-bit literal.
    return t16 && t16->head && (!t32 || !t32->head) ? 1 : 0;
}

void RF_align_branch_target(PseudoCode* label)
{
    if (!PS_IsPseudoOp(label, PS_LABEL))
        LogicalError(RF_COMMON_SOURCE, __LINE__, 1, "引数が疑似命令PS_LABELではない", nullptr);
    // The same two conditions make ConditionalSize reserve padding, so they must be changed
    // together.
    if (opt_refine_align_4byte_in_branch_address && RF_function_mode() == 1)
        label->Args[4] |= PSLABEL_ALIGN4;
}

int32_t RF_function_mode(void) { return KX_GetFunctionMode(RF_Pass.function ? RF_Pass.function->Flags4 : 0); }

int32_t RF_get_map_address(const DictSymbol* storage, int32_t offset, uint32_t* address, int32_t* displacement)
{
    if (opt_refine_get_mapaddress_only_object && (!KX_Cominf || KX_Cominf->object_code != 1))
        return 0;
    if (!opt_refine_get_mapaddress || !Map_IsLoaded())
        return 0;
    if (!storage || !storage->Ident)
        return 0;
    uint32_t section = 0;
    const uint32_t where = Map_GetSymbolAddress(const_cast<DictSymbol*>(storage), &section);
    // The section number, not the address, tells whether the symbol was found. The outputs are
    // written on success only.
    if (!section)
        return 0;
    const int32_t disp = storage->Location + offset + 680;
    // A negative displacement passes only if the address has its top bit set and the section is
    // not 2. With Location -700 and offset 0 it is -20: accepted for 0x8C001000 in section 1,
    // refused for 0x0C001000.
    if (disp < 0 && (!((int32_t)where < 0) || section == 2))
        return 0;
    *address = where;
    *displacement = disp;
    return 1;
}
