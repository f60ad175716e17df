/*
 * Function-level recorders of the inter-module information.  The final-phase
 * driver announces each function before its code (Obj_BeginFunction), which
 * makes the function's object symbol and its function-list entry current;
 * from then on the emitter reports the function's saved registers, its save,
 * restore and return points, its calls, recursive calls and returns, and its
 * stack accesses.  The recorders only collect; the symbol and call blocks
 * read the lists when the section is written.  A function's number is the
 * dictionary number of its symbol, which is also its object symbol's number.
 */
#include "KXfinal/IOP/iop_writer.h"

#include "BackMain/bit_set.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_main.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_section.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>

int32_t Iop_SuppressDataNotes;

namespace {

struct IopRecordState {
    std::vector<IopFunction> functions;
    std::unordered_map<int32_t, size_t> function_of_number; /* index in functions */
    int32_t current_function = -1;
    const ObjectSymbolRecord* current_symbol = nullptr;
    std::map<const ObjectSymbolRecord*, std::vector<IopCall>> calls;
    std::map<const ObjectSymbolRecord*, std::vector<IopStackAccess>> stack;
    std::vector<IopOffsets> self_calls, returns;
    std::vector<std::pair<int32_t, int32_t>> deletions;
    std::vector<IopGlobalRegister> registers;
    std::vector<IopDataItem> data;
    std::vector<const ObjectSymbolRecord*> overflow;
};
IopRecordState IR;

const std::vector<IopCall> no_calls;
const std::vector<IopStackAccess> no_accesses;

IopFunction* current_entry() { return Iop_FindFunction(IR.current_function); }

uint32_t offset_now() { return Sec_CurrentOffset(); }

/* The record of the current function in a per-function offset list: the
 * last one when it belongs to the function, else a new one. */
IopOffsets& record_of_current(std::vector<IopOffsets>& list)
{
    if (list.empty() || list.back().function != IR.current_function)
        list.push_back(IopOffsets{IR.current_function, 0, {}, {}});
    return list.back();
}

} // namespace

int32_t Obj_FrameSize(const FunctionRecord* record) { return orv_frame_size(record); }
uint32_t Iop_FirstFlags(const FunctionRecord* record) { return record ? record->RegWorkFlags : 0; }
uint32_t Iop_SecondFlags(const FunctionRecord* record) { return record ? record->Flags1 : 0; }
uint32_t Iop_RegisterUse(const FunctionRecord* record, int32_t word)
{
    return record ? record->SavedRegMask[word ? 1 : 0] : 0;
}

void Iop_ResetRecords(void) { IR = IopRecordState{}; }

void Obj_BeginFunction(const FunctionRecord* record)
{
    if (!record || !record->Symbol)
        return;
    const DictSymbol* symbol = record->Symbol;
    const RfProc* proc = RF_find_proc(symbol);
    if (!proc)
        LOGICAL_ERROR(1, "the PROC table has no such function");
    const std::string name = orv_function_label(symbol);
    ObjRec_NewSymbol(name.c_str(), Sym_Class(symbol) == CLASS_STATIC ? 2 : 0, proc->size, symbol->dict_no, 0, 0, 0);
    IR.current_function = symbol->dict_no;
    IR.current_symbol = ObjRec_LastSymbol();
    Iop_NoteFunction(record, symbol->dict_no, symbol);
}

void Iop_NoteFunction(const FunctionRecord* record, int32_t number, const DictSymbol* symbol)
{
    if (IopFunction* f = Iop_FindFunction(number)) {
        /* a call noted the function before its own code announced it with
         * its code-generation record */
        if (!f->record && record) {
            f->record = record;
            f->scope = record->FuncNo;
        }
        return;
    }
    IopFunction f{};
    f.number = number;
    f.record = record;
    f.symbol = symbol;
    f.scope = record ? record->FuncNo : -1;
    IR.function_of_number.emplace(number, IR.functions.size());
    IR.functions.push_back(f);
}

IopFunction* Iop_FindFunction(int32_t number)
{
    const auto it = IR.function_of_number.find(number);
    return it == IR.function_of_number.end() ? nullptr : &IR.functions[it->second];
}

int32_t Iop_CurrentFunction(void) { return IR.current_function; }

void Iop_NoteSavedRegisters(const int32_t* registers)
{
    IopFunction* f = current_entry();
    if (!f)
        return;
    for (int32_t i = 0; i < 3 && registers[i] != -1; ++i) {
        const int32_t r = registers[i];
        if (r >= 0 && r <= 15)
            f->saved[0] |= 1u << r;
        else if (r == 20)
            f->saved[1] |= 0x4000000u;
    }
}

void Iop_NoteSavePoint(int32_t format)
{
    if (IopFunction* f = current_entry()) {
        f->saves.push_back({offset_now(), (uint8_t)(format == 0x38 ? 1 : 0)});
        f->has_save = true;
    }
}

void Iop_NoteRestorePoint(int32_t format)
{
    if (IopFunction* f = current_entry()) {
        f->restores.push_back({offset_now(), (uint8_t)(format == 0x12 ? 1 : 0)});
        f->has_restore = true;
    }
}

void Iop_NoteReturnPoint(void)
{
    if (IopFunction* f = current_entry()) {
        f->returns.push_back({offset_now(), 0});
        f->has_return = true;
    }
}

void Iop_NoteCall(const DictSymbol* callee, int32_t kind)
{
    if (!IR.current_symbol)
        return;
    IopCall c{callee, kind, offset_now(), {0xFFFFu, 0x4000000u}};
    /* the live-register set the optimizer gave the call: R0..R15 by codes 1
     * to 16, PR by 21 */
    const PseudoCode* p = opt_final_is_live_range_for_func_call ? PS_mgr_get_current() : nullptr;
    const AddInfoTable* t = p && p->AddInfo ? p->AddInfo->table : nullptr;
    if (const BitSet* live = t ? reinterpret_cast<const BitSet*>(t->word0) : nullptr) {
        c.live[0] = c.live[1] = 0;
        for (uint32_t n = 0; n < 16; ++n)
            if (n + 1 < BitSet_Size(live) && BitSet_Contains(live, n + 1))
                c.live[0] |= 1u << n;
        if (21 < BitSet_Size(live) && BitSet_Contains(live, 21))
            c.live[1] |= 0x4000000u;
    }
    IR.calls[IR.current_symbol].push_back(c);
}

void Iop_NoteSelfCall(const DictSymbol* callee)
{
    if (!callee || !IR.current_symbol || callee->dict_no != IR.current_function)
        return;
    IopOffsets& r = record_of_current(IR.self_calls);
    r.offsets.push_back(offset_now() - IR.current_symbol->value);
}

void Iop_NoteReturn(uint8_t kind)
{
    if (IR.current_function == -1)
        return;
    const ObjectSymbolRecord* s = Iop_SymbolOfNumber(IR.current_function);
    if (!s)
        LOGICAL_ERROR(1, "the function symbol is not registered in the symbol information table");
    IopOffsets& r = record_of_current(IR.returns);
    r.value = s->value;
    r.offsets.push_back(offset_now() - s->value);
    r.kinds.push_back(kind);
}

void Iop_NoteReturnInstruction(uint16_t type, bool leaves)
{
    if (leaves)
        Iop_NoteReturn(1);
    Iop_NoteBlock(type, offset_now(), 0, 0);
    if (type != 9)
        Iop_NoteReturnPoint();
}

void Iop_NoteCallDeletion(void)
{
    /* the refiner deleted the function's last tail call because the callee
     * follows it: the call that the linker may treat as deleted is the one
     * to the next function of the stream */
    for (PseudoCode* p = PS_mgr_next_of(PS_mgr_get_current()); p; p = PS_mgr_next_of(p)) {
        if (!PS_IsPseudoOp(p, PS_PROC))
            continue;
        const FunctionRecord* next = reinterpret_cast<const FunctionRecord*>(p->Args[0]);
        if (!next || !next->Symbol)
            break;
        IR.deletions.emplace_back(IR.current_function, next->Symbol->dict_no);
        return;
    }
    LOGICAL_ERROR(1, "the called function was not found");
}

void Iop_NoteStackAccess(int32_t key1, int32_t key2, uint32_t size)
{
    if (!IR.current_symbol)
        return;
    std::vector<IopStackAccess>& list = IR.stack[IR.current_symbol];
    if (key1 != -1)
        for (const IopStackAccess& a : list)
            if (a.key1 == key1 && a.key2 == key2)
                return;
    list.push_back(IopStackAccess{offset_now(), 1, key1, key2, size});
}

void Iop_SetStackAccessOffset(int32_t key1, int32_t key2, uint32_t offset)
{
    for (auto& entry : IR.stack)
        for (IopStackAccess& a : entry.second)
            if (a.key1 == key1 && a.key2 == key2)
                a.offset = offset;
}

void Iop_NoteGlobalRegister(const char* name, const DictSymbol* symbol, int32_t mode)
{
    IR.registers.push_back(IopGlobalRegister{name ? name : "", symbol ? Sym_GlobalRegister(symbol) : -1,
                                             symbol ? (uint32_t)symbol->ByteOrBitSize : 0, mode, symbol});
}

/* A register a unit binds is the whole program's: the linker's register pass
 * gives a function's values only registers that no unit of the link claims,
 * so every variable of the unit that #pragma global_register binds is told,
 * once per name. */
void Iop_NoteUnitGlobalRegisters(void)
{
    IR.registers.clear();
    std::set<std::string> told;
    for (const DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict) {
        if (Sym_GlobalRegister(s) == 0 || !s->Ident || s->Parent || Sym_Kind(s) != KIND_OBJECT)
            continue;
        const std::string name(s->Ident->text, (size_t)s->Ident->length);
        if (told.insert(name).second)
            Iop_NoteGlobalRegister(name.c_str(), s, 0);
    }
}

void Iop_NoteDataItem(uint32_t size)
{
    if (Iop_SuppressDataNotes)
        return;
    const SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
    IR.data.push_back(IopDataItem{e && e->name ? e->name : "", offset_now(), (uint16_t)size});
}

const std::vector<IopFunction>& Iop_Functions(void) { return IR.functions; }

const std::vector<IopCall>& Iop_CallsOf(const ObjectSymbolRecord* symbol)
{
    const auto it = IR.calls.find(symbol);
    return it == IR.calls.end() ? no_calls : it->second;
}

const std::vector<IopStackAccess>& Iop_StackAccessesOf(const ObjectSymbolRecord* symbol)
{
    const auto it = IR.stack.find(symbol);
    return it == IR.stack.end() ? no_accesses : it->second;
}

const std::vector<IopOffsets>& Iop_SelfCalls(void) { return IR.self_calls; }
const std::vector<IopOffsets>& Iop_Returns(void) { return IR.returns; }
const std::vector<std::pair<int32_t, int32_t>>& Iop_Deletions(void) { return IR.deletions; }
const std::vector<IopGlobalRegister>& Iop_GlobalRegisters(void) { return IR.registers; }
const std::vector<IopDataItem>& Iop_DataItems(void) { return IR.data; }

const ObjectSymbolRecord* Iop_SymbolOfNumber(int32_t number)
{
    if (number < 0)
        return nullptr;
    /* the first record of the number: a definition comes before any later
     * record of the same number */
    return ObjRec_FirstSymbolOfNumber(number);
}

void Iop_MarkOverflow(const ObjectSymbolRecord* symbol) { IR.overflow.push_back(symbol); }

bool Iop_HasOverflow(const ObjectSymbolRecord* symbol)
{
    for (const ObjectSymbolRecord* s : IR.overflow)
        if (s == symbol)
            return true;
    return false;
}
