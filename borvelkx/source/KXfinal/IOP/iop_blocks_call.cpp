/*
 * The call and return blocks of the $iop section: per function its stack
 * size and the calls it makes, the functions whose alignment the linker must
 * keep, the return points, the calls it may delete and the recursive calls.
 * The lists come from the function-level recorders; symbols and section names
 * are written as in the symbol blocks.
 */
#include "KXfinal/IOP/iop_writer.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/tbr_table.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

bool is_function_type(const ObjectSymbolRecord* s) { return s->type == 2 || s->type == 14; }
bool is_external(const ObjectSymbolRecord* s) { return s->binding == 1 && s->type == 0; }
uint32_t kind_word(const DictSymbol* d) { return d ? d->TypeInfo : 0; }
// Closes a record. The length is the distance from start to the current position, so start must be
// taken before the record's first byte and this called after its last one; a put in between the
// two records would be counted in neither.
void end_record(uint8_t kind, uint32_t start) { Iop_AddBlockHeader(kind, start, Iop_Position() - start); }
// A symbol without a section passes a null name rather than an empty string.
void put_section(const ObjectSymbolRecord* s) { Iop_PutName(s->section.empty() ? nullptr : s->section.c_str()); }

// The -1 test comes first so that a symbol numbered -1 cannot match a special slot that also holds
// -1.
bool special_function(const ObjectSymbolRecord* s)
{
    return s->number != -1 && (s->number == ObjRec_SpecialNumber[0] || s->number == ObjRec_SpecialNumber[1]);
}

/* The two live-register words of a call from the function. */
void live_words(const IopFunction& f, const ObjectSymbolRecord* s, const IopCall& call, uint32_t* live)
{
    // With the option on, the words recorded for this very call are used. Otherwise they are the
    // same for all calls of one function: the full masks 0xFFFF and 0x4000000, or the function's
    // register use cut down to those same bits.
    if (opt_final_is_live_range_for_func_call) {
        live[0] = call.live[0];
        live[1] = call.live[1];
    } else if (special_function(s) || (Iop_SecondFlags(f.record) & (1u << 20))) {
        live[0] = 0xFFFF;
        live[1] = 0x4000000;
    } else {
        live[0] = Iop_RegisterUse(f.record, 0) & 0xFFFF;
        live[1] = Iop_RegisterUse(f.record, 1) & 0x4000000u;
    }
}

/* The callee's symbol when the call is written: a function of this unit. */
const ObjectSymbolRecord* written_callee(const IopCall& call)
{
    // Null has two meanings for callers: the call names no callee, or its callee has no symbol or
    // function entry here. call_record tests call.callee itself to tell them apart, since it
    // writes the first sort and leaves out the second.
    if (!call.callee)
        return nullptr;
    const ObjectSymbolRecord* s = Iop_SymbolOfNumber(call.callee->dict_no);
    return s && Iop_FindFunction(s->number) ? s : nullptr;
}

// Needs a call with a callee, because its dictionary entry is read without a test.
uint8_t callee_flags(const ObjectSymbolRecord* callee, const IopCall& call)
{
    const DictSymbol* d = call.callee;
    uint8_t f = callee->binding != 0 ? 0x10 : 0;
    if (!(d->SymbolFlags & (1u << 12))) {
        // This assigns rather than adds, so an external callee loses the 0x10 its binding gave.
        // With binding 1, type 0 and the top TypeInfo bit set, the result is 0x60, and 0x61 for a
        // call of kind 2 or 3.
        if (is_external(callee))
            f = 0x20;
        if (kind_word(d) & 0x80000000u)
            f |= 0x40;
    } else {
        f |= 0x28;
    }
    if (Tbr_IsMember(d))
        f |= 0x40;
    if (call.kind == 2 || call.kind == 3)
        f |= 0x01;
    return f;
}

// Writes one record: names, stack size, flags and call count, then one entry per call.
void call_record(const ObjectSymbolRecord* s, const IopFunction& f)
{
    const uint32_t second = Iop_SecondFlags(f.record);
    uint32_t stack = (uint32_t)Obj_FrameSize(f.record);
    if (KX_Cominf->cpu_type <= 1 && (second & (1u << 5)) && !(second & (1u << 7)))
        stack += 8;
    const std::vector<IopCall>& calls = Iop_CallsOf(s);
    uint32_t count = 0;
    // The count precedes the entries, so it is found in a pass of its own. Its condition must
    // match what the loop below skips, or the count and the entries would disagree.
    for (const IopCall& c : calls)
        if (!c.callee || written_callee(c))
            ++count;
    const uint32_t start = Iop_Position();
    Iop_PutSymbolName(s);
    put_section(s);
    Iop_Put32(stack);
    uint8_t flags = s->binding != 0 ? 0x10 : 0;
    if (second & (1u << 5)) flags |= 0x20;
    if (second & (1u << 7)) flags |= 0x01;
    if (kind_word(f.symbol) & 0x80000000u) flags |= 0x40;
    Iop_Put8(flags);
    Iop_Put8(0);
    Iop_Put16(0);
    Iop_Put32(count);
    for (const IopCall& c : calls) {
        // A call without a callee has both live words all ones and a zero word in place of the
        // symbol name. Its two leading bytes are 0x80 0x80 for kind 1, 0x81 0x00 for kind 2 and
        // 0x81 0x80 for kind 3.
        if (!c.callee) {
            Iop_Put8(c.kind != 1 ? 0x81 : 0x80);
            Iop_Put8(c.kind == 1 || c.kind == 3 ? 0x80 : 0);
            Iop_Put32(0xFFFFFFFFu);
            Iop_Put32(0xFFFFFFFFu);
            Iop_Put32(c.offset);
            Iop_Put32(0);
            continue;
        }
        const ObjectSymbolRecord* callee = written_callee(c);
        if (!callee)
            continue;
        const uint8_t fl = callee_flags(callee, c);
        uint32_t live[2];
        live_words(f, s, c, live);
        Iop_Put8(fl);
        // The second byte repeats the first and adds 0x80 for kinds 1 and 3: flags of 0x11 on a
        // kind 3 call give 0x11 0x91.
        Iop_Put8((uint32_t)(fl | (c.kind == 1 || c.kind == 3 ? 0x80 : 0)));
        Iop_Put32(live[0]);
        Iop_Put32(live[1]);
        Iop_Put32(c.offset);
        Iop_PutSymbolName(callee);
    }
    end_record(0x50, start);
}

// Iop_WriteReturnBlock reads the result's binding without a null test, so it relies on
// LOGICAL_ERROR not returning here.
const ObjectSymbolRecord* symbol_of_function(int32_t number, const char* error)
{
    const ObjectSymbolRecord* s = Iop_SymbolOfNumber(number);
    if (!s)
        LOGICAL_ERROR(1, error);
    return s;
}

} // namespace

// Records follow the order of the symbol list. A function that makes no calls still gets one, with
// a count of zero.
void Iop_WriteCallBlock(void)
{
    for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
        if (is_function_type(s))
            if (const IopFunction* f = Iop_FindFunction(s->number))
                call_record(s, *f);
}

void Iop_WriteAlignProtectBlock(void)
{
    for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next) {
        if (!s->code || s->type == 0)
            continue;
        const IopFunction* f = Iop_FindFunction(s->number);
        // The record must be tested before its Flags4 is read; a function whose mode is 0 gets no
        // record.
        if (!f || !f->record || KX_GetFunctionMode(f->record->Flags4) == 0)
            continue;
        const uint32_t start = Iop_Position();
        put_section(s);
        Iop_Put32(0);
        Iop_PutSymbolName(s);
        Iop_Put8(s->binding ? 0x20 : 0);
        end_record(0x47, start);
    }
}

void Iop_WriteReturnBlock(void)
{
    for (const IopOffsets& r : Iop_Returns()) {
        const ObjectSymbolRecord* s =
            symbol_of_function(r.function, "the function symbol is not registered in the symbol information table");
        const uint32_t start = Iop_Position();
        Iop_PutSymbolName(s);
        put_section(s);
        // Here the byte is 1 for a binding of zero, the reverse of the flag bytes in the call and
        // alignment records.
        Iop_Put8(s->binding ? 0 : 1);
        Iop_Put8(0);
        Iop_Put16(0);
        Iop_Put32((uint32_t)r.offsets.size());
        // kinds runs parallel to offsets and needs at least as many elements. Each return point
        // takes eight bytes, so three points add 24 after the count.
        for (size_t i = 0; i < r.offsets.size(); ++i) {
            Iop_Put8(r.kinds[i]);
            Iop_Put8(0);
            Iop_Put16(0);
            Iop_Put32(r.offsets[i]);
        }
        end_record(0x54, start);
    }
}

void Iop_WriteCallDeleteBlock(void)
{
    // Each pair holds the caller's number first and the callee's second, and gets a record of its
    // own; repeated pairs are not merged.
    for (const auto& pair : Iop_Deletions()) {
        const ObjectSymbolRecord* caller = Iop_SymbolOfNumber(pair.first);
        if (!caller)
            LOGICAL_ERROR(1, "the call-deletion information cannot be generated (proc_sym_no)");
        const ObjectSymbolRecord* callee = Iop_SymbolOfNumber(pair.second);
        if (!callee)
            LOGICAL_ERROR(1, "the call-deletion information cannot be generated (call_sym_no)");
        const uint32_t start = Iop_Position();
        Iop_PutSymbolName(caller);
        Iop_PutSymbolName(callee);
        end_record(0x52, start);
    }
}

void Iop_WriteRecursiveCallBlock(void)
{
    for (const IopOffsets& r : Iop_SelfCalls()) {
        const ObjectSymbolRecord* s =
            symbol_of_function(r.function, "the function symbol is not registered in the symbol information table");
        const uint32_t start = Iop_Position();
        Iop_PutSymbolName(s);
        Iop_Put32((uint32_t)r.offsets.size());
        // Unlike the return points, these offsets carry no kind byte, so each takes four bytes.
        for (uint32_t o : r.offsets)
            Iop_Put32(o);
        end_record(0x51, start);
    }
}
