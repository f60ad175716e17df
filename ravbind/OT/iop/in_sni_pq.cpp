// The function and call-list blocks of a PQ link's stack information, written
// from the call graph.  The call records are numbered over the whole function
// block; a function's call-list entry names each call made to it by that
// number, which ties it to its call record.
#include "OT/iop/in_sni_pq.h"

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_pro.h"
#include "OT/setup/in_devtb.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_sni.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_sni_pq";
// Two bits, 0x08 and 0x01. The tests use &, so either one alone counts as gone.
const uint8_t kGone = 0x09;  // delete, optimization delete

// Gives an empty string for a null position or a nameless symbol, so the result can go into the
// name table or a message without a null test.
const char* symbolName(CMPosition p) {
    const char* n = p ? OBSymbolList::nameOf(p) : nullptr;
    return n ? n : "";
}

void put2(std::vector<uint8_t>& b, uint16_t v) {
    uint8_t x[2];
    // The encoder takes the address of a cursor, and an array's name cannot serve as one, hence
    // the separate pointer.
    uint8_t* c = x;
    in_SNIPRO_UStoB2(&c, v);
    b.insert(b.end(), x, x + 2);
}
void put4(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t x[4];
    uint8_t* c = x;
    in_SNIPRO_SLtoB4(&c, static_cast<int32_t>(v));
    b.insert(b.end(), x, x + 4);
}
// The place is an index and not a pointer because each append may move the vector's storage. The
// four bytes must already be there.
void patch4(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    uint8_t* c = b.data() + at;
    in_SNIPRO_SLtoB4(&c, static_cast<int32_t>(v));
}

// Both block writers walk the owners through here, so their entries come in the same order. A
// return inside f ends the work for that owner only, not the walk.
template <class F>
void forEachParent(const INReaderState& reader, F f) {
    for (CMPosition p = oc_PQ_Owners(reader).getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (auto* own = static_cast<PQ_OWN*>(p->m_data)) f(own);
    }
}

// The symbol a call names, or its definition when it is an undefined
// reference chained to one.
CMPosition calleeOf(CMPosition p) {
    const OBSymbol* s = p ? SYM_AT(p) : nullptr;
    if (!s) return p;
    // A reference without a link falls through and stands for itself, so its call is still
    // written.
    if (s->type() <= 2 && s->m_sectionIndex == 0)
        if (CMPosition d = s->m_link.get()) return d;
    return p;
}
PQ_OWN* parentOf(CMPosition p) {
    const OBSymbol* s = p ? SYM_AT(p) : nullptr;
    const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
    return o ? static_cast<PQ_OWN*>(o->pq_ownp) : nullptr;
}
// A null position is not gone, so a call without a symbol passes this test.
bool gone(CMPosition p) {
    const OBSymbol* s = p ? SYM_AT(p) : nullptr;
    return s && (s->m_status & kGone);
}
// Follows the link whatever the symbol's type, unlike calleeOf, and gives 0 when there is no
// symbol.
uint32_t addressOf(CMPosition p) {
    const OBSymbol* s = p ? SYM_AT(p) : nullptr;
    if (!s) return 0;
    if (CMPosition d = s->m_link.get()) s = OBSymbolList::at(d);
    return s ? s->m_value : 0;
}
// Whether the function goes into the file: not deleted, or an OS call that
// is still referenced.
bool written(const PQ_OWN* own, const SYM_OPT* r) {
    const OBSymbol* s = SYM_AT(own->pq_own_sym_pos);
    if (!s) return false;
    return !(s->m_status & kGone) || (own->pq_own_kind == 1 && r && r->ref_cnt);
}
}  // namespace

// A null position is an error here and not the end of the list, so a loop must test the position
// before each call. The result itself may be null for an empty node.
PQ_CALL* OTFunctionParent::getNextChildFunction(CMPosition& posChildFunction) const {
    if (!posChildFunction) {
        oc_internal("7890", kSource, __LINE__, "Parameter \"posChildFunction\" is NULL",
                    "OTFunctionParent::getNextChildFunction()");
        return nullptr;
    }
    return static_cast<PQ_CALL*>(m_owner->pq_own_calls.getNextValue(posChildFunction));
}

PQ_CALL* OTFunctionParent::getNextFromFunction(CMPosition& posFromFunction) const {
    if (!posFromFunction) {
        oc_internal("7890", kSource, __LINE__, "Parameter \"posFromFunction\" is NULL",
                    "OTFunctionParent::getNextFromFunction()");
        return nullptr;
    }
    return static_cast<PQ_CALL*>(m_owner->pq_own_callers.getNextValue(posFromFunction));
}

bool in_SNI_Is_PQ(const OTPassContext& cx) { return cx.globals.m_cpuMode & 0x1000; }

// Fills work[0] of the functions and calls with name offsets. The writers copy these out as they
// find them, so this edit has to come first.
void in_SNI_Str_Edit_PQ(const OTPassContext& cx) {
    INReaderState& st = cx.reader;
    forEachParent(st, [&](PQ_OWN* own) {
        CMPosition p = own->pq_own_sym_pos;
        const OBSymbol* s = p ? SYM_AT(p) : nullptr;
        if (!s) return;
        const SYM_OPT* r = oc_findSymOpt(s);
        if (s->m_status & kGone) {
            // The same condition as in written(): a deleted function takes a name only if it will
            // have a record to carry it.
            if (own->pq_own_kind == 1 && r && r->ref_cnt) own->pq_own_work[0] = in_SNI_Enter_Name(st, symbolName(p));
            return;
        }
        own->pq_own_work[0] = in_SNI_Enter_Name(st, symbolName(p));
        in_SNI_Ctr_Output_Check(st, own->pq_own_fil_pos, s->m_module.get());
        OTFunctionParent parent(own);
        for (CMPosition c = parent.getFirstChildPosition(); c;) {
            PQ_CALL* call = parent.getNextChildFunction(c);
            if (call && call->pq_call_sym_pos) call->pq_call_work[0] = in_SNI_Enter_Name(st, symbolName(call->pq_call_sym_pos));
        }
    });
}

// A function record is 32 bytes, ending in its call count, and each call record after it is 28, so
// a function with two calls takes 88. This must run before in_SNI_Write_CallList_PQ, which reuses
// the numbers and name offsets stored here.
bool in_SNI_Write_Function_PQ(const OTPassContext& cx, std::vector<uint8_t>& b) {
    const INReaderState& reader = cx.reader;
    uint32_t sequence = 0;
    // Zero means "no call record", which is why the numbers start at 1.
    for (CMPosition q = oc_PQ_Calls(reader).getHeadPosition(); q; q = q->m_next)
        if (auto* call = static_cast<PQ_CALL*>(q->m_data)) call->pq_call_work2 = 0;
    bool ok = true;
    forEachParent(reader, [&](PQ_OWN* own) {
        // The walk cannot be stopped, so after an error the remaining owners are passed over.
        // Bytes appended before it stay in b.
        if (!ok) return;
        CMPosition p = own->pq_own_sym_pos;
        const OBSymbol* s = p ? SYM_AT(p) : nullptr;
        const SYM_OPT* r = s ? oc_findSymOpt(s) : nullptr;
        // This catches a missing symbol too, since r is null whenever s is. Below here s can be
        // used without a test.
        if (!r) {
            oc_internal("8038", kSource, __LINE__, "Target Function is not found sym_opt inf.(OTFunctionParent)",
                        symbolName(p));
            ok = false;
            return;
        }
        if (!written(own, r)) return;
        own->pq_own_work[2] = in_SNI_Module_Name(reader, r->objfil_posp);
        uint8_t attribute = own->pq_own_flags;
        // Clears bits 4 to 6 and sets bit 7: flags of 0x75 become 0x85.
        if (own->pq_own_kind == 1) attribute = static_cast<uint8_t>((attribute & 0x8F) | 0x80);
        // Settles bit 7 of the reserved byte. It is set for a unit of language 3 and for a
        // function with no object file that is not an OS call, and cleared for an OS call with no
        // object file. Otherwise it keeps its earlier value.
        if (r->objfil_posp) {
            const OBObjectFile* unit = OBObjectFileList::at(r->objfil_posp);
            if (unit && unit->m_language == 3) own->pq_own_reserved |= 0x80;
        } else if (own->pq_own_kind == 1) {
            own->pq_own_reserved &= 0x7F;
        } else {
            own->pq_own_reserved |= 0x80;
        }
        put4(b, own->pq_own_work[0]);
        put4(b, own->pq_own_work[1]);
        put4(b, own->pq_own_work[2]);
        put4(b, addressOf(p));
        put4(b, own->pq_own_stack_size);
        put4(b, s->m_size);
        b.push_back(attribute);
        b.push_back(own->pq_own_reserved);
        // The factor 2048 is a shift by 11: the kind starts at bit 12 and a variable_prm of 0 or 1
        // lands in bit 11. Kind 1 with variable_prm 1 gives 3 * 2048 = 0x1800.
        put2(b, static_cast<uint16_t>((own->pq_own_kind * 2 + own->pq_own_variable_prm) * 2048));
        // The count is known only after the calls are filtered, so a zero holds its place until
        // patch4.
        size_t countAt = b.size();
        put4(b, 0);
        uint32_t count = 0;
        OTFunctionParent parent(own);
        for (CMPosition c = parent.getFirstChildPosition(); c;) {
            PQ_CALL* call = parent.getNextChildFunction(c);
            if (!call) continue;
            CMPosition callee = calleeOf(call->pq_call_sym_pos);
            const PQ_OWN* calleeParent = parentOf(callee);
            const bool osCall = calleeParent && calleeParent->pq_own_kind == 1;
            // Skipped before the number is drawn, so the sequence has no gaps and the call's work2
            // stays 0.
            if (gone(callee) && !osCall) continue;
            ++count;
            call->pq_call_work2 = ++sequence;
            uint16_t a = call->pq_call_attribute;
            uint16_t variable = 0;
            if (calleeParent) {
                const SYM_OPT* co = oc_findSymOpt(SYM_AT(callee));
                const OBObjectFile* unit = co && co->objfil_posp ? OBObjectFileList::at(co->objfil_posp) : nullptr;
                // Applies only when both bits of 0x0C00 are clear; an attribute that has either
                // one is left alone.
                if ((a & 0x0C00) == 0 && co &&
                    ((!co->objfil_posp && calleeParent->pq_own_kind != 1) || (unit && unit->m_language == 3)))
                    a |= 0x0C00;
                // Comes after the step above and overrides it, as the mask drops bits 10 to 15:
                // 0x0C05 becomes 0x8005.
                if (osCall) a = static_cast<uint16_t>((a & 0x03FF) | 0x8000);
                if (calleeParent->pq_own_variable_prm == 1) variable = 0x8000;
            }
            call->pq_call_work[2] = in_SNI_Module_Name(reader, call->pq_call_fil_pos);
            const OBSymbol* cs = callee ? SYM_AT(callee) : nullptr;
            put2(b, a);
            put2(b, variable);
            put4(b, call->pq_call_work2);
            put4(b, 0);
            put4(b, cs ? cs->m_value : 0);
            put4(b, call->pq_call_work[0]);
            put4(b, call->pq_call_work[1]);
            put4(b, call->pq_call_work[2]);
        }
        patch4(b, countAt, count);
    });
    return ok;
}

// An entry is 16 bytes and 8 more for each call. A function reached by calls 3 and 7 gets count 2,
// then 3 and its stack size, then 7 and its stack size.
bool in_SNI_Write_CallList_PQ(const OTPassContext& cx, std::vector<uint8_t>& b) {
    forEachParent(cx.reader, [&](PQ_OWN* own) {
        CMPosition p = own->pq_own_sym_pos;
        const OBSymbol* s = p ? SYM_AT(p) : nullptr;
        const SYM_OPT* r = s ? oc_findSymOpt(s) : nullptr;
        // No message for a missing option record here, because the function block has already
        // reported it and returned false.
        if (!r || !written(own, r)) return;
        put4(b, own->pq_own_work[0]);
        put4(b, own->pq_own_work[2]);
        put4(b, addressOf(p));
        size_t countAt = b.size();
        put4(b, 0);
        uint32_t count = 0;
        OTFunctionParent parent(own);
        for (CMPosition c = parent.getFirstFromPosition(); c;) {
            PQ_CALL* call = parent.getNextFromFunction(c);
            if (!call) continue;
            CMPosition callee = calleeOf(call->pq_call_sym_pos);
            // The same filter as in the function block: a deleted callee keeps its calls only if
            // it is an OS call.
            if (gone(callee)) {
                const PQ_OWN* calleeParent = parentOf(callee);
                if (!calleeParent || calleeParent->pq_own_kind != 1) continue;
            }
            // A call whose caller left the file has no call record to name.
            if (!call->pq_call_work2) continue;
            ++count;
            put4(b, call->pq_call_work2);
            put4(b, call->pq_call_stack_size);
        }
        patch4(b, countAt, count);
    });
    return true;
}
