// The function readers: the functions block gives each function its record
// and flags, the function-call block its stack size and the calls it makes,
// the recursive-call block the offsets of its calls to itself and the
// deleted-call block the calls that the compiler took out.  With the stack
// option they also build the call graph of the stack information file: an
// SNI_OWN per function with an SNI_CHILD per call.  A deleted call becomes a
// child of its caller once the caller's function-call record is read, and
// every deleted call of a caller is kept, not only the last one.
#include <cstdlib>
#include <cstring>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/iop/in_cainf_regpair.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {

// persymp is untyped, and the cast holds only for a function's record. The readers here therefore
// run in_Check_Sym_Kind with kind 2 on the symbol before they use the result. A null record gives
// null.
PFUNC_OPT* functionOf(const SYM_OPT* r) { return r ? static_cast<PFUNC_OPT*>(r->persymp) : nullptr; }

// The result is never null, so it can go straight into a message. The const_cast is there only to
// hand over the address of the symbol's m_links.
const char* nameOf(const OBSymbol* s) {
    const char* n = s ? OBSymbolList::nameOf(&const_cast<OBSymbol*>(s)->m_links) : nullptr;
    return n ? n : "";
}

// The function record says where the back end put the function (its
// section, offset in the unit's piece and size); the passes take the
// function's place from the symbol table.  A symbol moved by damage into
// another section or to another offset would have every record of the
// function's code describe the wrong bytes.  A record that names no
// section (a writer that leaves the place out) says nothing of it.
bool placedAsRecorded(const OTPassContext& cx, const OBObjectFile* unit, const OBSymbol* s, uint32_t sectionIndex,
                      uint32_t offset, uint32_t size) {
    // A symbol without a piece has no place to compare, and section index 0 means that the record
    // gives none. Both count as agreement, not as a contradiction.
    const OBSectionSub* sub = OBSectionSubList::at(s->m_piece.get());
    if (!sub || !sectionIndex) return true;
    // the name looked up here, not through in_stringAt: a bad index is this
    // record's contradiction, told once by the caller
    const INReaderState& st = cx.reader;
    // The index must lie inside the string table and a terminating zero must follow before the
    // table ends. With a table of 100 bytes and index 90, only the last 10 bytes are searched.
    // Without the second test the name comparison could run past the table.
    const bool named = sectionIndex < st.m_stringSize &&
                       std::memchr(st.m_strings + sectionIndex, 0, st.m_stringSize - sectionIndex);
    const char* section = named ? reinterpret_cast<const char*>(st.m_strings + sectionIndex) : nullptr;
    if (!section || !sub->m_owner || !cx.tables.m_model->m_sectionNames.equalsAt(sub->m_owner->m_name, section))
        return false;
    // The symbol's value counts from the start of the linked piece, the record's offset from the
    // start of the unit's piece, so the unit's own record of the piece is needed to convert. A
    // value of 0x120 with m_offset 0x100 must match a recorded offset of 0x20, and the sizes must
    // be equal too.
    for (CMPosition r = unit->m_records.getHeadPosition(); r; r = r->m_next) {
        const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
        if (piece && piece->m_piece == s->m_piece.get())
            return s->m_value - piece->m_offset == offset && s->m_size == size;
    }
    // The unit has no record of the symbol's piece, so there is no base to count the offset from,
    // and the record is let stand on its section name alone.
    return true;
}

// Kind 2, the global one, is tried before kind 1, the static one, so a global function wins where
// both have the name. A failure raises m_forbidRequest here, and the callers need only return -1.
CMPosition findEither(const OTPassContext& cx, const OBObjectFile* unit, const char* name) {
    CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, name, 2);
    if (!p) p = in_Target_Search_Symbol(cx, unit->m_module, name, 1);
    if (!p) cx.reader.m_forbidRequest = 1;
    return p;
}

// The function a record of the unit names, with its symbol and optimizer
// records.  False where the symbol is missing, is no function, or has no
// function record; the last is reported as the record's fault CODE.
struct NamedFunction {
    // The fields are filled one after another as the lookups succeed, so they belong together only
    // after namedFunction has returned true. After false, symbol and opt may be set while function
    // is null.
    OBSymbol* symbol = nullptr;
    SYM_OPT* opt = nullptr;
    PFUNC_OPT* function = nullptr;
};
bool namedFunction(const OTPassContext& cx, const OBObjectFile* unit, const char* function, const char* code,
                   const char* record, const char* name, NamedFunction& out) {
    CMPosition p = findEither(cx, unit, function);
    if (!p) return false;
    out.symbol = SYM_AT(p);
    // The kind test stands before functionOf because persymp of a symbol that is no function must
    // not be read as a PFUNC_OPT.
    if (!in_Check_Sym_Kind(cx, out.symbol, 2)) return false;
    out.opt = oc_findSymOpt(out.symbol);
    out.function = functionOf(out.opt);
    if (!out.function) {
        in_internal(cx.reader, code, __LINE__,
                    (CMString("IOP ") + record + " Symbol sym_opt or PFUNC_OPT table Not Found" + function).c_str(),
                    name);
        return false;
    }
    return true;
}

// The caller keeps the last child, which makes an append cheap and holds the calls in block order.
// It must start as null for an owner without children and be passed again for each child of that
// owner.
void appendChild(SNI_OWN* own, SNI_CHILD*& last, SNI_CHILD* child) {
    if (last) last->sni_child_next_p = child;
    else own->sni_own_child_p = child;
    last = child;
}

// A block of records of their own length: record(cursor, end) reads one and
// returns 1 to go on, 0 when the record runs past the block, -1 to stop.
template <class F>
int forEachRecord(const OTPassContext& cx, const uint8_t* start, uint8_t kind, const char* reader, F record) {
    // The callback moves the cursor itself and must have moved it whenever it returns 1, or the
    // loop would never end. It also has to test the length of its record before it reads, since
    // the loop checks only that some byte is left.
    INBlockLocation b = in_blockLocation(cx.reader, kind);
    in_dumpBlock(reader, start, b);
    const uint8_t* cursor = start + b.m_offset;
    const uint8_t* end = cursor + b.m_size;
    while (cursor < end) {
        oc_poll();
        int r = record(cursor, end);
        // The two failures stay apart: 0 becomes -2, on which the readers report 8009 with their
        // own format text, while -1 is passed on without a further message. Records read before
        // the failure keep their effect.
        if (r != 1) return r == 0 ? -2 : -1;
    }
    return 0;
}

}  // namespace

SNI_OWN* in_SNI_OWN_Head(const INReaderState& reader) { return reader.m_ownHead; }
SNI_OWN* in_SNI_OWN_Tail(const INReaderState& reader) { return reader.m_ownTail; }

// A null tail stands for an empty list, so head and tail must change together. The list owns the
// record from here on, and in_Cut_SNI_OWN_List frees it.
void in_Append_SNI_OWN(INReaderState& reader, SNI_OWN* own) {
    if (reader.m_ownTail) reader.m_ownTail->sni_own_nextp = own;
    else reader.m_ownHead = own;
    reader.m_ownTail = own;
}

// Everything behind the given record is dropped and the record itself stays; null drops the whole
// list. The record must belong to this list. Head and tail are put right before the first free,
// and the children of a dropped owner are freed with it.
void in_Cut_SNI_OWN_List(INReaderState& reader, SNI_OWN* tail) {
    SNI_OWN* rest = tail ? tail->sni_own_nextp : reader.m_ownHead;
    if (tail) tail->sni_own_nextp = nullptr;
    else reader.m_ownHead = nullptr;
    reader.m_ownTail = tail;
    while (rest) {
        SNI_OWN* next = rest->sni_own_nextp;
        for (SNI_CHILD* c = rest->sni_own_child_p; c;) {
            SNI_CHILD* n = c->sni_child_next_p;
            std::free(c);
            c = n;
        }
        std::free(rest);
        rest = next;
    }
}

// One call takes one child, the oldest entry of that caller, because in_Cmplinfv3_CallDeleteDev
// appends at the end. The node is freed here, and the child passes to whoever called. The match is
// by the address of the SYM_OPT, so that record must stay where it is while an entry waits.
SNI_CHILD* in_Take_Pending_Children(INReaderState& reader, const SYM_OPT* caller) {
    for (INPendingChild** link = &reader.m_pendingChildren; *link; link = &(*link)->next) {
        if ((*link)->caller != caller) continue;
        INPendingChild* node = *link;
        SNI_CHILD* child = node->child;
        *link = node->next;
        std::free(node);
        return child;
    }
    return nullptr;
}

void in_Free_SNI_OWN_List(INReaderState& reader) {
    in_Cut_SNI_OWN_List(reader, nullptr);
    // Children still waiting hang on no SNI_OWN, so the cut above did not reach them. Each one is
    // freed together with its node.
    while (INPendingChild* node = reader.m_pendingChildren) {
        reader.m_pendingChildren = node->next;
        std::free(node->child);
        std::free(node);
    }
}

// The lists of the record are released but not the record itself. The SNI_OWN that sni_own_p
// points to is left alone too, since it belongs to the reader's list. The callee positions in the
// CALLDEL entries are only borrowed. Null is accepted.
void in_Free_Function_Records(PFUNC_OPT* f) {
    if (!f) return;
    in_Free_Stack_Accesses(f);
    in_Free_Rpar_List(f->rpar_copyp);
    in_Free_Rpar_List(f->rpar_makep);
    for (RECURINF* r = static_cast<RECURINF*>(f->recurinftopp); r;) {
        RECURINF* next = r->next;
        std::free(r);
        r = next;
    }
    f->recurinftopp = nullptr;
    for (CALLDEL* d = static_cast<CALLDEL*>(f->calldeltopp); d;) {
        CALLDEL* next = d->next;
        std::free(d);
        d = next;
    }
    f->calldeltopp = nullptr;
    in_Free_RegSave_Words(f->sv_offp);
    in_Free_RegSave_Words(f->rc_offp);
    f->sv_offp = f->rc_offp = nullptr;
    in_Free_RegPair_List(f->regpairtopp);
    in_Free_FuncFixReg_List(f->fixregtopp);
    in_Free_Forbid_Ranges(f->forbid_rangetopp);
    in_Free_Jump_Tables(f->jmptbl_topp);
}

namespace {
// The comma expression runs the registration during static initialisation and then yields true as
// the value of the constant. The release code thus gets to know in_Free_Function_Records without a
// call from any reader.
[[maybe_unused]] const bool g_functionRecordReleaseRegistered =
    (oc_registerFunctionRecordRelease(in_Free_Function_Records), true);
}  // namespace

void in_Count_Function_Call(CMPosition symbolPos) {
    OBSymbol* s = SYM_AT(symbolPos);
    SYM_OPT* r = s ? in_makeSymOpt(s) : nullptr;
    if (!r) return;
    // The reference is counted before the function record is made, so it stands even if that
    // allocation fails; SYM_FATH_ASM is then not set. An existing persymp is kept as it is.
    ++r->ref_cnt;
    if (!r->persymp) {
        if (!(r->persymp = in_makeFunctionRecord())) return;
        r->sym_opt_attr |= SYM_FUNCTION;
    }
    r->sym_opt_attr |= SYM_FATH_ASM;
}

void in_Set_Func_Attribute(const OTPassContext& cx, uint16_t flags, OBSymbol* symbol) {
    // The optimizer record is only looked up, not made. in_Cmplinfv3_SymFunDev therefore calls
    // in_makeSymOpt first; without a record the flags would be lost silently.
    SYM_OPT* r = oc_findSymOpt(symbol);
    if (!r) return;
    INReaderState& st = cx.reader;
    bool kx = st.m_cpuKind & 0x60;
    r->sym_opt_attr |= SYM_FUNCTION;
    if (flags & 0x0001) r->sym_opt_attr |= SYM_STATIC;
    if (flags & 0x0002) r->sym_opt_attr |= SYM_ADR_REF;
    // Both values must be taken before the bits are changed below, as they tell what an earlier
    // record said. If the first record has 0x0004 clear and a later one has it set, seen is true
    // and three is false, which is a mismatch. The opposite order is caught in the else branch,
    // and a first record never conflicts.
    bool seen = r->sym_opt_rgpar_seen & SYM_RGPAR_SEEN;
    bool three = r->sym_opt_attr & SYM_OWN_RGPAR3;
    if (flags & 0x0004) {
        if (seen && !three) in_Set_Rgpar_Mismatch(symbol);
        r->sym_opt_attr |= SYM_OWN_RGPAR3;
        if (!kx) st.m_featureMask |= 0x40;
    } else {
        if (seen && three) in_Set_Rgpar_Mismatch(symbol);
        if (!kx) st.m_featureMask |= 0x20;
    }
    // SYM_OWN_RGPAR3 alone cannot tell "said no" from "not said yet", so this bit records that a
    // statement was made. SYM_OWN_RGPAR3 is not cleared by a later record that says otherwise.
    r->sym_opt_rgpar_seen |= SYM_RGPAR_SEEN;
    if (flags & 0x0008) r->sym_opt_attr |= SYM_INTRUPT;
    if (flags & 0x0010) r->sym_opt_attr |= SYM_REGSAVE;
    if (flags & 0x0020) r->sym_opt_attr |= SYM_PRG_SAVE;
    if (flags & 0x0040) r->sym_opt_attr |= SYM_PRG_NONSAVE;
    if (flags & 0x0080) r->sym_opt_attr2 |= SYM_NO_REGALOC;
    // This flag does two things: besides the attribute it sets a forbid bit, so sym_opt_forbid can
    // change here without a forbid block.
    if (flags & 0x0100) {
        r->sym_opt_attr |= SYM_NOREF;
        r->sym_opt_forbid |= SYM_SAM_FORBID;
    }
    if (flags & 0x0200) r->sym_opt_attr2 |= SYM_PRG_ABS16;
    if (flags & 0x0800) r->sym_opt_attr2 |= SYM_VIRTUAL;
}

// The bits of one byte are spread over three words of the record: sym_opt_attr, sym_opt_attr2 and
// sym_opt_inf. They are only added, so a clear bit does not take back what an earlier record set.
// Bit 0x80 is not looked at.
void in_Set_Func_Info(uint8_t info, OBSymbol* symbol) {
    SYM_OPT* r = oc_findSymOpt(symbol);
    if (!r) return;
    if (info & 0x40) r->sym_opt_attr2 |= SYM_ATTR2_FUNCTION_READ;
    if (info & 0x20) r->sym_opt_attr2 |= SYM_OPTIMIZE;
    if (info & 0x10) r->sym_opt_inf |= SYM_EEPMOV;
    if (info & 0x08) r->sym_opt_attr2 |= SYM_END_FUNC;
    if (info & 0x04) r->sym_opt_attr |= SYM_TAIL_REC;
    if (info & 0x02) r->sym_opt_attr |= SYM_INFINITY_LOOP;
    if (info & 0x01) r->sym_opt_attr |= SYM_RGMEMCALL;
}

// The new record is on no list yet. The caller has to pass it to in_Append_SNI_OWN, or nothing
// will free it. Without an optimizer record the file position stays null.
SNI_OWN* in_Make_SNI_OWN(CMPosition symbolPos, const OBSymbol* symbol, uint8_t attribute) {
    SNI_OWN* own = oc_make<SNI_OWN>();
    if (!own) return nullptr;
    const SYM_OPT* r = oc_findSymOpt(symbol);
    own->sni_own_fil_pos_p = r ? r->objfil_posp : nullptr;
    own->sni_own_sym_pos_p = symbolPos;
    own->sni_own_attribute = attribute;
    return own;
}

SNI_CHILD* in_Make_SNI_CHILD(const OTPassContext& cx, CMPosition owner, const OBSymbol* function, CMPosition calleePos,
                             uint16_t attribute, uint32_t callOffset) {
    SNI_CHILD* c = oc_make<SNI_CHILD>();
    if (!c) return nullptr;
    // Bits 0x2000, 0x0800 and 0x0400 of the incoming attribute do not go through as they are:
    // 0x0800 comes out as 0x0400, an incoming 0x0400 is dropped, and 0x2000 is decided anew below.
    // So 0x0880 becomes 0x0480.
    uint16_t a = static_cast<uint16_t>(attribute & ~0x2C00u);
    if (attribute & 0x0800) a |= 0x0400;
    const OBSymbol* callee = calleePos ? SYM_AT(calleePos) : nullptr;
    // A call without a known callee, or one marked 0x8000, gets no symbol position and is booked
    // on the caller's file.
    if (!callee || (attribute & 0x8000)) {
        c->sni_child_fil_pos_p = owner;
    } else if (attribute & 0x2000) {
        CMPosition linked = callee->m_link.get();
        // 0x2000 comes back only for a reference that is still open: no link, a type up to 2,
        // section index 0 and link status 0. A resolved reference loses the bit and is recorded as
        // a call of its definition.
        if (!linked && callee->type() <= 2 && callee->m_sectionIndex == 0 && callee->m_linkStatus == 0) a |= 0x2000;
        CMPosition target = linked ? linked : calleePos;
        c->sni_child_sym_pos_p = target;
        const SYM_OPT* r = oc_findSymOpt(OBSymbolList::at(target));
        // The file is that of the unit that defines the target. Where no unit has been noted for
        // it, the caller's file stands in.
        c->sni_child_fil_pos_p = r && r->objfil_posp ? r->objfil_posp : owner;
    } else {
        c->sni_child_sym_pos_p = calleePos;
        const SYM_OPT* r = oc_findSymOpt(callee);
        c->sni_child_fil_pos_p = r && r->objfil_posp ? r->objfil_posp : owner;
    }
    c->sni_child_attribute = a;
    uint16_t machine = cx.globals.m_machine;
    if (machine != 88 && machine != 117 && machine != 120) {
        // The stored offset counts from the start of the calling function: a call at 0x134 in a
        // function at 0x100 gives 0x34. A call before the start would wrap round in the unsigned
        // subtraction, so it is reported and the child is freed. For the three machines excluded
        // above, neither the test nor the offset applies.
        uint32_t start = in_Get_Sym_SecOffset(function);
        if (callOffset < start) {
            in_internal(cx.reader, "8022", __LINE__, "Illegal Call Offset", nameOf(callee ? callee : function));
            std::free(c);
            return nullptr;
        }
        c->sni_child_call_offset = callOffset - start;
    }
    return c;
}

int in_Cmplinfv3_SymFunDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t*) {
    const char* formatText = "IOP: Illegal Symbol Function Addition Information :Format!";
    INReaderState& st = cx.reader;
    int r =
        forEachRecord(cx, start, IOP_FUNCTION, "in_Cmplinfv3_SymFunDev", [&](const uint8_t*& c, const uint8_t* end) {
            // The 21 bytes are four words, the two-byte flags and three single bytes. All of them
            // are read before the first lookup, so the cursor stands on the next record.
            if (!in_IOP_Fits(c, end, 21)) return 0;
            uint32_t nameIndex = in_IOP_Get4(&c);
            // where the back end put the function: its section, offset and size
            uint32_t sectionIndex = in_IOP_Get4(&c);
            uint32_t offset = in_IOP_Get4(&c);
            uint32_t size = in_IOP_Get4(&c);
            uint16_t flags = in_IOP_Get2(&c);
            uint8_t info = c[0], option = c[1], align = c[2];
            c += 3;
            const char* function = in_stringAt(cx.reader, nameIndex, formatText);
            if (!function) return -1;
            CMPosition p = in_findFunction(cx, unit, function, (flags & 0x0001) ? 1 : 2);
            if (!p) return -1;
            OBSymbol* s = SYM_AT(p);
            // The optimizer record has to exist before the setters below run, because they only
            // look it up and return without a word if there is none.
            SYM_OPT* o = s ? in_makeSymOpt(s) : nullptr;
            if (!o || !in_Check_Sym_Kind(cx, s, 2)) return -1;
            // The place is checked before any flag is stored, so a contradicting record leaves no
            // attributes behind on the symbol.
            if (!placedAsRecorded(cx, unit, s, sectionIndex, offset, size)) {
                in_internal(
                    cx.reader, "8009", __LINE__,
                    CMString("IOP: Symbol Function Addition Information contradicts the symbol table : ") + function,
                    name);
                return -1;
            }
            in_Set_Func_Attribute(cx, flags, s);
            in_Set_Func_Info(info, s);
            if (st.m_language == 1 || st.m_language == 2) o->sym_opt_inf |= SYMINF_OBJ_C;
            in_Set_Sym_Cmpl_Option(option, s);
            // The byte is kept whole, but only if bit 0x02 or 0x04 is set: 0x05 is stored as 5,
            // while 0x01 leaves the earlier aligndata.
            if (align & 0x06) o->aligndata = align;
            // A function record may be there already, for instance from in_Count_Function_Call for
            // a deleted call. It is kept, since its lists and counts would be lost with a new one.
            if (!o->persymp) {
                if (!(o->persymp = in_makeFunctionRecord())) return -1;
                o->sym_opt_attr |= SYM_FUNCTION;
                o->sym_opt_sizeinf |= SYM_FUNC;
            }
            return 1;
        });
    if (r == -2) in_internal(cx.reader, "8009", __LINE__, formatText, name);
    return r < 0 ? -1 : 0;
}

int in_Cmplinfv3_FunctionCallDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                 const uint8_t*) {
    const char* formatText = "IOP: Illegal Function-Call Addition Information :Format!";
    INReaderState& st = cx.reader;
    bool stack = in_optionGiven(CD_CMD_STACK);
    bool level1 = unit->m_optimizeKind == 1;
    int r = forEachRecord(
        cx, start, IOP_FUNCTION_CALL, "in_Cmplinfv3_FunctionCallDev", [&](const uint8_t*& c, const uint8_t* end) {
            // The fixed part is 20 bytes: three words, a group of four bytes of which only the
            // first is used, and the number of calls.
            if (!in_IOP_Fits(c, end, 20)) return 0;
            uint32_t nameIndex = in_IOP_Get4(&c);
            uint32_t sectionIndex = in_IOP_Get4(&c);
            uint32_t stackSize = in_IOP_Get4(&c);
            uint8_t flags = c[0];
            c += 4;
            uint32_t calls = in_IOP_Get4(&c);
            // A call takes 18 bytes, a two-byte attribute and four words. The product is made in
            // 64 bits so that a huge count cannot wrap and pass. After this test the call loop
            // reads without further length checks.
            if (!in_IOP_Fits(c, end, 18ull * calls)) return 0;
            const char* function = in_stringAt(cx.reader, nameIndex, formatText);
            const char* section = function ? in_stringAt(cx.reader, sectionIndex, formatText) : nullptr;
            if (!section) return -1;
            CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
            const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
            if (!piece) {
                in_internal(
                    cx.reader, "8011", __LINE__,
                    (CMString("IOP: Function-Call Addition Information:") + section + "):Section Not Found!").c_str(),
                    name);
                return -1;
            }
            // The compiler sets 0x10 for a function of global binding (and the
            // same bit, 0x1000, in a call's attribute for a global callee of the
            // unit, 0x2000 instead for an external one): clear is a static one.
            int kind = (flags & 0x10) ? 2 : 1;
            CMPosition p = in_findFunction(cx, unit, function, kind);
            if (!p) return -1;
            OBSymbol* s = SYM_AT(p);
            SYM_OPT* o = oc_findSymOpt(s);
            const char* missing =
                "IOP: Illegal Function-Call Addition Information :Format!->Symbol Function Addition Not Exist!";
            if (!o) {
                // At level 1 the functions block must have made the record already, and a missing
                // one is an error. At other levels the record is made here, with the file position
                // that the children of this function are booked on later.
                if (level1) {
                    in_internal(cx.reader, "8019", __LINE__, missing, name);
                    return -1;
                }
                if (!(o = in_makeSymOpt(s))) return -1;
                o->sym_opt_sizeinf |= SYM_FUNC;
                o->sym_opt_attr |= SYM_FUNCTION | (kind == 1 ? SYM_STATIC : 0);
                o->objfil_posp = st.m_current;
            }
            if (!in_Check_Sym_Kind(cx, s, 2)) return -1;
            // A record that the set-up made bare is a function's from here on: its
            // persymp is a PFUNC_OPT, and the later readers and the stack
            // information tell the kind by this bit.
            o->sym_opt_attr |= SYM_FUNCTION;
            if (flags & 0x40) o->sym_opt_attr |= SYM_ADR_REF;
            if (flags & 0x20) o->sym_opt_attr |= SYM_INTRUPT;
            if (flags & 0x08) o->sym_opt_attr2 |= SYM_VIRTUAL;
            if (flags & 0x01) o->sym_opt_attr2 |= SYM_STACK_CHG;
            if (st.m_language == 1 || st.m_language == 2) o->sym_opt_inf |= SYMINF_OBJ_C;
            if (!o->persymp) {
                if (level1) {
                    in_internal(cx.reader, "8019", __LINE__, missing, name);
                    return -1;
                }
                if (!(o->persymp = in_makeFunctionRecord())) return -1;
            }
            PFUNC_OPT* f = functionOf(o);
            // Bit 0x0002 says that a size came from a reference, 0x0004 that the conflict message
            // was given. If a reference said 0x20 and this record says 0x30, message 103 appears
            // once, and only with the stack option. The function's own size then replaces the
            // other, and 0x0001 marks it as such.
            if ((f->stack_flags & 0x0002) && !(f->stack_flags & 0x0004) && f->stacksize != stackSize && stack) {
                CMMessage::instance().putMessage(103, nameOf(s));
                f->stack_flags |= 0x0004;
            }
            f->stack_flags |= 0x0001;
            f->stacksize = stackSize;
            // The VN and KX families say which registers each call uses.
            bool callRegisters = st.m_cpuKind & 0x87F;
            REGSAVE_INF* registers = nullptr;
            // At level 1 the register record must exist already unless the unit's CPU kind is 14
            // to 17. In the other cases a missing one is made here, as the calls below are added
            // to it.
            if (callRegisters && !(registers = in_Search_RegSave_Inf(cx.reader, p))) {
                if (level1 && !(unit->m_cpuKind >= 14 && unit->m_cpuKind <= 17)) {
                    in_internal(cx.reader, "8019", __LINE__, missing, name);
                    return -1;
                }
                if (!(registers = in_Make_RegSave_Inf(cx, unit, name, piecePos, p, f))) return -1;
            }
            SNI_OWN* own = nullptr;
            SNI_CHILD* last = nullptr;
            if (stack) {
                // The stack information says static with 0x10.
                uint8_t ownAttribute = static_cast<uint8_t>((flags & ~0x10u) | (kind == 1 ? 0x10u : 0u));
                if (!(own = in_Make_SNI_OWN(p, s, ownAttribute))) return -1;
                // The owner goes on the reader's list before its calls are read. If a call fails
                // further down, the owner and the children added so far can still be reached and
                // freed from that list.
                in_Append_SNI_OWN(cx.reader, own);
                f->sni_own_p = own;
            }
            for (uint32_t i = 0; i < calls; ++i) {
                oc_poll();
                uint16_t attribute = in_IOP_Get2(&c);
                uint32_t words[2] = {0, 0};
                words[0] = in_IOP_Get4(&c);
                words[1] = in_IOP_Get4(&c);
                // The block counts the call from the start of the unit's piece; adding m_offset
                // moves it into the linked piece. A call at 0x34 in a unit piece at 0x100 becomes
                // 0x134, the same measure as the function start that in_Make_SNI_CHILD subtracts.
                uint32_t offset = in_IOP_Get4(&c) + piece->m_offset;
                uint32_t calleeIndex = in_IOP_Get4(&c);
                CMPosition calleePos = nullptr;
                // Neither an external reference (0x2000) nor global (0x1000).
                bool calleeStatic = !(attribute & 0x3000);
                // With name index 0 or bit 0x8000 there is no callee to look up. The position
                // stays null, the register step is skipped, and the child is booked on the
                // caller's file.
                if (calleeIndex != 0 && !(attribute & 0x8000)) {
                    const char* callee = in_stringAt(cx.reader, calleeIndex, formatText);
                    if (!callee) return -1;
                    int ck = (attribute & 0x2000) ? 4 : (attribute & 0x1000) ? 2 : 1;
                    if (!(calleePos = in_findFunction(cx, unit, callee, ck))) return -1;
                    OBSymbol* cs = SYM_AT(calleePos);
                    SYM_OPT* co = oc_findSymOpt(cs);
                    // Outside level 1 a callee without a record gets one, so that later readers
                    // find it marked as a function. At level 1 it is left without, and the
                    // attribute check below is then skipped.
                    if (!co && !level1) {
                        if (!(co = in_makeSymOpt(cs))) return -1;
                        co->sym_opt_sizeinf |= SYM_FUNC;
                        co->sym_opt_attr |=
                            SYM_FUNCTION | (ck == 1 ? SYM_STATIC : 0) | ((attribute & 0x4000) ? SYM_ADR_REF : 0);
                    }
                    if (!in_Check_Sym_Kind(cx, cs, 2)) return -1;
                    // A callee whose defining unit is not read yet has no record
                    // to check against.
                    SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(piecePos);
                    bool forbidden = sub && (sub->sub_opt_inf & SUBINF_FORBID);
                    // The caller's view of the callee is held against the callee's own record: it
                    // must be a function, and static on both sides or on neither. In a forbidden
                    // piece the check is left out.
                    if (level1 && co && !forbidden &&
                        (!(co->sym_opt_attr & SYM_FUNCTION) ||
                         calleeStatic != ((co->sym_opt_attr & SYM_STATIC) != 0))) {
                        in_internal(cx.reader, "8021", __LINE__,
                                    "IOP: Illegal Function-Call Addition Information :Format(Call Attribute:Address "
                                    "Ref/Static/Function)",
                                    name);
                        return -1;
                    }
                }
                if (callRegisters && calleePos &&
                    !in_Make_CALL_REGINF(cx, calleePos, registers, words, attribute, offset))
                    return -1;
                // Bit 0x1000 turns its meaning round on the way: in the block it marks a global
                // callee, in the child a static one. 0x1080 becomes 0x0080 and 0x0080 becomes
                // 0x1080, while the external 0x2080 goes through unchanged. A call without a
                // callee keeps its attribute.
                if (stack) {
                    // The child's attribute says static with 0x1000, as a deleted call's does.
                    uint16_t childAttribute =
                        calleePos ? static_cast<uint16_t>((attribute & ~0x1000u) | (calleeStatic ? 0x1000u : 0u))
                                  : attribute;
                    SNI_CHILD* child = in_Make_SNI_CHILD(cx, o->objfil_posp, s, calleePos, childAttribute, offset);
                    if (!child) return -1;
                    appendChild(own, last, child);
                }
            }
            // This has to wait until the calls have been read, because the function counts as a
            // leaf only if calltopp is still empty.
            if (registers) registers->leaf = registers->calltopp ? 0 : 1;
            if (stack) {
                if (SNI_CHILD* pending = in_Take_Pending_Children(cx.reader, o)) appendChild(own, last, pending);
            }
            return 1;
        });
    if (r == -2) in_internal(cx.reader, "8009", __LINE__, formatText, name);
    return r < 0 ? -1 : 0;
}

int in_Cmplinfv3_RecurcibCall(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t*) {
    const char* formatText = "IOP: Illegal Recurcib-Call Addition Information :";
    const char* function = nullptr;
    int r = forEachRecord(
        cx, start, IOP_RECURSIVE_CALL, "in_Cmplinfv3_RecurcibCall", [&](const uint8_t*& c, const uint8_t* end) {
            // The name is cleared for each record, so that a length error found before the new
            // name is read does not put the previous function's name in the message.
            function = nullptr;
            if (!in_IOP_Fits(c, end, 8)) return 0;
            uint32_t nameIndex = in_IOP_Get4(&c);
            uint32_t count = in_IOP_Get4(&c);
            if (!in_IOP_Fits(c, end, 4ull * count)) return 0;
            if (!(function = in_stringAt(cx.reader, nameIndex, formatText))) return -1;
            NamedFunction named;
            if (!namedFunction(cx, unit, function, "8027", "Recurcib-Call", name, named)) return -1;
            PFUNC_OPT* f = named.function;
            // A second record for the function replaces the first. The old entries are freed and
            // the head is cleared before new ones are made, so an early return leaves a shorter
            // list but no pointer to freed memory.
            for (RECURINF* old = static_cast<RECURINF*>(f->recurinftopp); old;) {
                RECURINF* next = old->next;
                std::free(old);
                old = next;
            }
            f->recurinftopp = nullptr;
            RECURINF* tail = nullptr;
            for (uint32_t i = 0; i < count; ++i) {
                RECURINF* e = oc_make<RECURINF>();
                if (!e) return -1;
                e->value = in_IOP_Get4(&c);
                if (tail)
                    tail->next = e;
                else
                    f->recurinftopp = e;
                // Keeping the tail holds the offsets in block order. Each entry is attached as
                // soon as it is filled, so in_Free_Function_Records finds those made before a
                // failure.
                tail = e;
            }
            return 1;
        });
    if (r == -2)
        in_internal(cx.reader, "8009", __LINE__, (CMString(formatText) + (function ? function : "")).c_str(), name);
    return r < 0 ? -1 : 0;
}

int in_Cmplinfv3_CallDeleteDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t*) {
    const char* formatText = "IOP: Illegal Call-Delete Addition Information :";
    bool stack = in_optionGiven(CD_CMD_STACK);
    const char* caller = nullptr;
    int r = forEachRecord(
        cx, start, IOP_CALL_DELETE, "in_Cmplinfv3_CallDeleteDev", [&](const uint8_t*& c, const uint8_t* end) {
            caller = nullptr;
            if (!in_IOP_Fits(c, end, 8)) return 0;
            uint32_t callerIndex = in_IOP_Get4(&c);
            uint32_t calleeIndex = in_IOP_Get4(&c);
            if (!(caller = in_stringAt(cx.reader, callerIndex, formatText))) return -1;
            const char* callee = in_stringAt(cx.reader, calleeIndex, formatText);
            if (!callee) return -1;
            CMPosition callerPos = findEither(cx, unit, caller);
            if (!callerPos) return -1;
            // findEither is not used for the callee because the kind that matched matters: a match
            // with kind 1 adds 0x1000, the static mark of a child, which turns 0x0380 into 0x1380.
            CMPosition calleePos = in_Target_Search_Symbol(cx, unit->m_module, callee, 2);
            uint16_t attribute = 0x0380;
            if (!calleePos && (calleePos = in_Target_Search_Symbol(cx, unit->m_module, callee, 1))) attribute = 0x1380;
            if (!calleePos) {
                cx.reader.m_forbidRequest = 1;
                return -1;
            }
            OBSymbol* cs = SYM_AT(callerPos);
            SYM_OPT* o = oc_findSymOpt(cs);
            if (o && !o->persymp && !(o->persymp = in_makeFunctionRecord())) return -1;
            if (!in_Check_Sym_Kind(cx, cs, 2)) return -1;
            PFUNC_OPT* f = functionOf(o);
            // A function record is made above only where the caller has an optimizer record.
            // Without one, f is null and the block ends with 8027.
            if (!f) {
                in_internal(cx.reader, "8027", __LINE__,
                            (CMString("IOP Call-Delete Symbol sym_opt or PFUNC_OPT table Not Found") + caller).c_str(),
                            name);
                return -1;
            }
            // Every deleted call of the caller is kept, the latest first.
            CALLDEL* d = oc_make<CALLDEL>();
            if (!d) return -1;
            d->callee = calleePos;
            d->next = static_cast<CALLDEL*>(f->calldeltopp);
            f->calldeltopp = d;
            // The callee is counted as referenced although the call itself is gone. The same step
            // gives it a function record if it had none.
            in_Count_Function_Call(calleePos);
            if (stack) {
                const OBSymbol* target = SYM_AT(calleePos);
                // The child's offset is taken from the callee's own start.
                uint32_t value = OBSymbolList::getValue(*target);
                SNI_CHILD* child = in_Make_SNI_CHILD(cx, o->objfil_posp, target, calleePos, attribute, value);
                if (!child) return -1;
                // The child is kept under the caller's SYM_OPT until in_Cmplinfv3_FunctionCallDev
                // asks for it. Until the node holds it, nothing else knows the child, so a failed
                // allocation must free it here.
                INPendingChild* node = oc_make<INPendingChild>();
                if (!node) {
                    std::free(child);
                    return -1;
                }
                node->child = child;
                node->caller = o;
                INPendingChild** tail = &cx.reader.m_pendingChildren;
                while (*tail) tail = &(*tail)->next;
                *tail = node;
            }
            return 1;
        });
    if (r == -2)
        in_internal(cx.reader, "8009", __LINE__, (CMString(formatText) + (caller ? caller : "")).c_str(), name);
    return r < 0 ? -1 : 0;
}

namespace {
// One stack-size message per function, with the stack option only.
void stackConflict(PFUNC_OPT* f, const OBSymbol* s, bool stack) {
    // Bit 0x0004 is shared with in_Cmplinfv3_FunctionCallDev, which tests and sets it for the same
    // message 103, so a conflict told there is not told again here. Without the stack option the
    // bit stays clear.
    if (!stack || (f->stack_flags & 0x0004)) return;
    CMMessage::instance().putMessage(103, nameOf(s));
    f->stack_flags |= 0x0004;
}
}  // namespace

int in_Cmplinfv3_StackSizeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t*) {
    const char* formatText = "IOP: Illegal Stack-Size Addition Information :";
    bool stack = in_optionGiven(CD_CMD_STACK);
    const char* function = nullptr;
    int r = forEachRecord(
        cx, start, IOP_STACK_SIZE, "in_Cmplinfv3_StackSizeDev", [&](const uint8_t*& c, const uint8_t* end) {
            function = nullptr;
            if (!in_IOP_Fits(c, end, 12)) return 0;
            uint32_t nameIndex = in_IOP_Get4(&c);
            uint32_t size = in_IOP_Get4(&c);
            // The top two bits tell the kind of entry: 0x80 is a reference and is searched with
            // kind 4, 0x40 is a static function with kind 1, and the other two values are searched
            // with kind 2.
            uint8_t entry = c[0] & 0xC0;
            c += 4;
            if (!(function = in_stringAt(cx.reader, nameIndex, formatText))) return -1;
            bool reference = entry == 0x80;
            bool isStatic = entry == 0x40;
            CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, function, isStatic ? 1 : reference ? 4 : 2);
            // If the stated kind finds nothing, a static function of the name is taken instead.
            // The entry then counts as a definition, even if it was marked as a reference, so its
            // size overrides earlier ones.
            if (!p && (p = in_Target_Search_Symbol(cx, unit->m_module, function, 1))) {
                isStatic = true;
                reference = false;
            }
            if (!p) {
                // A function of the block that the link does not know forbids the
                // unit's pieces; the rest of the block is read all the same.
                cx.reader.m_forbidRequest = 1;
                return 1;
            }
            OBSymbol* s = SYM_AT(p);
            SYM_OPT* o = oc_findSymOpt(s);
            if (!o) {
                in_internal(cx.reader, "8027", __LINE__,
                            (CMString("IOP Stack-Size Symbol sym_opt table Not Found") + function).c_str(), name);
                return -1;
            }
            if (!in_Check_Sym_Kind(cx, s, 2)) return -1;
            if (o->sym_opt_attr & SYM_VARIABLE) {
                in_internal(cx.reader, "8027", __LINE__,
                            (CMString("IOP Stack-Size : Symbol is not Function ") + function).c_str(), name);
                return -1;
            }
            if (!o->persymp) {
                if (!(o->persymp = oc_make<PFUNC_OPT>())) return -1;
                o->sym_opt_attr |= SYM_FUNCTION;
            }
            o->sym_opt_attr |= SYM_FUNCTION;
            PFUNC_OPT* f = functionOf(o);
            bool undefinedSymbol = s->type() <= 2 && s->m_sectionIndex == 0;
            // The symbol has no definition and no link, so its size is not stored. With the stack
            // option, message 102 gives the size, for instance 0x40, with the function and the
            // module. Reading then goes on with the next record.
            if (undefinedSymbol && s->m_linkStatus == 0) {
                if (stack) {
                    const OBModule* module = OBModuleList::at(unit->m_module);
                    CMString text = CMString::format("%#x", size);
                    CMMessage::instance().putMessage(102, text.c_str(), nameOf(s),
                                                     module ? module->m_name.c_str() : "");
                }
                return 1;
            }
            if (!reference) {
                // The comparison must come before the size is overwritten. Only a size from a
                // reference, bit 0x0002, can conflict here; a size from an earlier definition is
                // replaced without a message.
                if ((f->stack_flags & 0x0002) && f->stacksize != size) stackConflict(f, s, stack);
                f->stack_flags |= 0x0001;
                f->stacksize = size;
                // An owner is made only if the function has none yet, as
                // in_Cmplinfv3_FunctionCallDev may have built one with its calls. One made here
                // has no children and carries 0x80 in sni_own_attribute2.
                if (stack && !f->sni_own_p &&
                    oc_getSymOpt_bySubPos(cx.tables, o->objfil_posp, s->m_piece.get(), s->m_value, 0,
                                          "in_Cmplinfv3_StackSizeDev")) {
                    SNI_OWN* own = in_Make_SNI_OWN(p, s, isStatic ? 0x10 : 0);
                    if (!own) return -1;
                    own->sni_own_attribute2 |= 0x80;
                    in_Append_SNI_OWN(cx.reader, own);
                    f->sni_own_p = own;
                }
                return 1;
            }
            // A reference sets the size if none is known yet. For a symbol with section index 0
            // the newest reference replaces the size without a comparison.
            if (undefinedSymbol || !(f->stack_flags & 0x0003)) {
                f->stack_flags |= 0x0002;
                f->stacksize = size;
            } else if (!(f->stack_flags & 0x0001)) {
                // So far only references have given a size, and the larger one is kept, whatever
                // the order: 0x20 then 0x40 and 0x40 then 0x20 both end as 0x40, with one message
                // at most.
                if (f->stacksize != size) {
                    stackConflict(f, s, stack);
                    if (size > f->stacksize) f->stacksize = size;
                }
                f->stack_flags |= 0x0002;
            } else if (f->stacksize != size) {
                // The function's own size is known and stays. A reference that differs can only
                // cause the message.
                stackConflict(f, s, stack);
            }
            return 1;
        });
    if (r == -2)
        in_internal(cx.reader, "8009", __LINE__, (CMString(formatText) + (function ? function : "")).c_str(), name);
    return r < 0 ? -1 : 0;
}

void in_Free_Stack_Accesses(PFUNC_OPT* f) {
    if (!f) return;
    for (STKACC* a = static_cast<STKACC*>(f->stkacctopp); a;) {
        STKACC* next = a->stkacc_nexttblp;
        std::free(a);
        a = next;
    }
    // The head is cleared, so a second call finds an empty list instead of freed entries.
    f->stkacctopp = nullptr;
}

int in_Cmplinfv3_StackAccessDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t kind,
                                const uint8_t* start, const uint8_t*) {
    const char* formatText = "IOP: Illegal Stack-Access Addition Information :";
    // An entry is an offset, a command size and a register byte, 9 bytes in all; the
    // IOP_STACK_ACCESS2 form adds the stkacc_eainf byte. The same width serves the length test and
    // the reading, so the two must change together.
    const uint32_t width = kind == IOP_STACK_ACCESS2 ? 10 : 9;
    const char* function = nullptr;
    int r = forEachRecord(cx, start, kind, "in_Cmplinfv3_StackAccessDev", [&](const uint8_t*& c, const uint8_t* end) {
        function = nullptr;
        if (!in_IOP_Fits(c, end, 8)) return 0;
        uint32_t nameIndex = in_IOP_Get4(&c);
        uint32_t count = in_IOP_Get4(&c);
        if (!in_IOP_Fits(c, end, static_cast<uint64_t>(width) * count)) return 0;
        if (!(function = in_stringAt(cx.reader, nameIndex, formatText))) return -1;
        NamedFunction named;
        if (!namedFunction(cx, unit, function, "8027", "Stack-Access", name, named)) return -1;
        OBSymbol* s = named.symbol;
        SYM_OPT* o = named.opt;
        PFUNC_OPT* f = named.function;
        // WZ: the accessing instructions are data ranges of the function's
        // piece, in offsets of the unit's piece like its other records.
        const bool wz = cx.reader.m_cpuKind & 0x18000;
        SCT_SUB_OPT* range = nullptr;
        uint32_t pieceStart = 0;
        if (wz) {
            // The unit's record of the function's piece gives both the place to hang the ranges on
            // and the unit's start in that piece. Where none is found, range stays null and no
            // data range is added below.
            for (CMPosition r = unit->m_records.getHeadPosition(); r && !range; r = r->m_next) {
                const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
                if (piece && piece->m_piece == s->m_piece.get()) {
                    range = in_Get_SCT_SUB_OPT_p(r);
                    pieceStart = piece->m_offset;
                }
            }
        }
        // Unlike the recursive-call and register-parameter readers, this one adds to the entries
        // that an earlier record of the function left.
        for (uint32_t i = 0; i < count; ++i) {
            oc_poll();
            STKACC* a = oc_make<STKACC>();
            if (!a) return -1;
            a->stkacc_offset = in_IOP_Get4(&c);
            a->stkacc_cmdsize = in_IOP_Get4(&c);
            a->stkacc_reg = static_cast<int8_t>(*c++);
            if (width == 10) a->stkacc_eainf = *c++;
            // A size of 0 gives no range to mark, so the function gets a forbid bit instead.
            // Otherwise the range starts in the unit's piece: a symbol at 0x140, a unit start of
            // 0x100 and an entry offset of 8 give 0x48.
            if (wz && !a->stkacc_cmdsize)
                o->sym_opt_forbid |= SYM_SAM_FORBID;
            else if (wz && range)
                in_Add_WZ_Data_Range(cx, range, s->m_value - pieceStart + a->stkacc_offset, 0x1000, a->stkacc_cmdsize);
            // Equal offsets keep their block order.
            STKACC** link = reinterpret_cast<STKACC**>(&f->stkacctopp);
            while (*link && (*link)->stkacc_offset <= a->stkacc_offset) link = &(*link)->stkacc_nexttblp;
            a->stkacc_nexttblp = *link;
            *link = a;
        }
        if (count) o->sym_opt_inf |= SYM_STACK_ACC;
        return 1;
    });
    if (r == -2)
        in_internal(cx.reader, "8009", __LINE__, (CMString(formatText) + (function ? function : "")).c_str(), name);
    return r < 0 ? -1 : 0;
}

// The caller owns the list that comes back, even a partial one. With a count of 3 and 20 bytes
// left, two values of 8 bytes are read and the third does not fit, so fitted turns false and two
// values are returned. The flag is never set to true here, so the caller must start it that way.
RPAR_VALUE* in_Read_Rpar_Values(const uint8_t** cursor, const uint8_t* end, bool* fitted) {
    if (!in_IOP_Fits(*cursor, end, 1)) {
        *fitted = false;
        return nullptr;
    }
    uint8_t count = *(*cursor)++;
    RPAR_VALUE* head = nullptr;
    RPAR_VALUE** tail = &head;
    for (uint8_t i = 0; i < count; ++i) {
        oc_poll();
        if (!in_IOP_Fits(*cursor, end, 8)) {
            *fitted = false;
            return head;
        }
        RPAR_VALUE* v = oc_make<RPAR_VALUE>();
        if (!v) return head;
        v->first = in_IOP_Get4(cursor);
        v->second = in_IOP_Get4(cursor);
        *tail = v;
        tail = &v->next;
    }
    return head;
}

RPAR_REG* in_Read_Rpar_List(const uint8_t** cursor, const uint8_t* end, bool* fitted) {
    if (!in_IOP_Fits(*cursor, end, 1)) {
        *fitted = false;
        return nullptr;
    }
    uint8_t count = *(*cursor)++;
    RPAR_REG* head = nullptr;
    RPAR_REG** tail = &head;
    // Testing fitted in the loop stops the list once the values of a register have run past the
    // block; otherwise the next register would be read from the middle of a broken record.
    for (uint8_t i = 0; i < count && *fitted; ++i) {
        oc_poll();
        if (!in_IOP_Fits(*cursor, end, 1)) {
            *fitted = false;
            break;
        }
        // The register is linked in before its values are read, so that a list cut short can still
        // be freed from the head. The bytes 1, 5, 0 make one register 5 without values.
        RPAR_REG* r = oc_make<RPAR_REG>();
        if (!r) break;
        *tail = r;
        tail = &r->next;
        r->reg = *(*cursor)++;
        r->values = in_Read_Rpar_Values(cursor, end, fitted);
    }
    return head;
}

// The pointer is taken by reference so that the field of the function record itself becomes null.
// The values hang on their register and have to go before it.
void in_Free_Rpar_List(void*& list) {
    for (RPAR_REG* r = static_cast<RPAR_REG*>(list); r;) {
        RPAR_REG* next = r->next;
        for (RPAR_VALUE* v = r->values; v;) {
            RPAR_VALUE* n = v->next;
            std::free(v);
            v = n;
        }
        std::free(r);
        r = next;
    }
    list = nullptr;
}

int in_Cmplinfv3_RegParameterDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                 const uint8_t*) {
    const char* formatText = "IOP: Illegal Register-Parameter Addition Information :";
    const char* function = nullptr;
    int r = forEachRecord(
        cx, start, IOP_REGISTER_PARAMETER, "in_Cmplinfv3_RegParameterDev", [&](const uint8_t*& c, const uint8_t* end) {
            function = nullptr;
            // Only the name has a fixed length. The two lists carry their own counts, so their
            // bounds are tested piece by piece while they are read.
            if (!in_IOP_Fits(c, end, 4)) return 0;
            uint32_t nameIndex = in_IOP_Get4(&c);
            if (!(function = in_stringAt(cx.reader, nameIndex, formatText))) return -1;
            NamedFunction named;
            if (!namedFunction(cx, unit, function, "8001", "Register-Parameter", name, named)) return -1;
            PFUNC_OPT* f = named.function;
            // A second record of the function replaces both of its lists.
            in_Free_Rpar_List(f->rpar_copyp);
            in_Free_Rpar_List(f->rpar_makep);
            bool fitted = true;
            // The copy list comes first in the record and the make list starts where it ends, so
            // the second is read only if the first fitted. A partial list is stored all the same:
            // the function record then owns it and frees it later.
            f->rpar_copyp = in_Read_Rpar_List(&c, end, &fitted);
            if (fitted) f->rpar_makep = in_Read_Rpar_List(&c, end, &fitted);
            return fitted ? 1 : 0;
        });
    if (r == -2)
        in_internal(cx.reader, "8009", __LINE__, (CMString(formatText) + (function ? function : "")).c_str(), name);
    return r < 0 ? -1 : 0;
}
