// The KX base tables.  The readers hang on every code piece a chain of the
// instructions the optimizer tracks (literal loads, literals, calls and
// branches, labels, fillers); every tracked instruction keeps its own bytes,
// and the bytes between two of them form a base block.  The walk also checks
// how the last function of a piece ends, marks the blocks of functions the
// same-code pass must leave alone, tells calls from branches and reduces the
// per-instruction state to what the passes read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records_function.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relcursor.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";

constexpr uint16_t OP_BRA = 7, OP_BSR = 8;
constexpr uint32_t kPcRelative = JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA;
constexpr uint32_t kMustReturn = JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BSRF | JSR_JSR;

// A block of the piece's walk, from the blocks' pool it asked for once.
BASEBLK* newBlock(OCRecordPool& blocks, CMPosition position) {
    auto* b = oc_makeInPool<BASEBLK>(blocks);
    if (b) b->base_sct_sub_posp = position;
    return b;
}

const OBObjectSectionSub* objectPieceOf(const SCT_SUB_OPT* r) {
    return r->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data)
                                   : nullptr;
}

// The record's offset index must not keep a record that goes.
void forgetIndexed(SCT_SUB_OPT* record, const OFFINF_KX* r) {
    INOffsetEntry* e = in_Offset_Find(record, r->secoffset);
    if (e && e->value == r) e->value = nullptr;
}

void builtPiece(const OTPassContext& cx, CMPosition objFilePos, SCT_SUB_OPT* record, const OBObjectSectionSub* piece,
                OCRelocationCursor& relocationAt) {
    if (!record->sub_opt_offinftopp) {
        // A code piece whose unit tracked none of its instructions: nothing
        // tells where they lie, so no pass may change it.
        record->sub_opt_inf |= SUBINF_FORBID;
        return;
    }
    (void)objFilePos;
    OCRecordPool& blocks = oc_poolOf<BASEBLK>();
    BASEBLK* first = newBlock(blocks, record->sub_opt_obsecsub_posp);
    if (!first) return;
    BASEBLK* b = first;
    BASEBLK* beforeB = nullptr;
    OFFINF_KX* previous = nullptr;
    // The walk edits neither the relocations nor the pieces' codes: after its
    // first address literal of a section piece the cursor steps on without
    // its checks for the next ones of that piece.
    relocationAt.startUneditedWalk();
    for (OFFINF_KX* r = record->sub_opt_offinftopp; r;) {
        oc_poll();
        uint16_t kind = r->off_inst_kind;
        if ((r->off_inf & DEL_ON) && !(kind & INST_MOV)) {
            previous = r;
            r = r->next;
            continue;
        }
        auto* literal = static_cast<LITRINF*>(r->off_infptr);
        if ((kind & INST_LITR) && literal && literal->litr_addrflag == 1) {
            const uint32_t at = r->secoffset + piece->m_offset;
            literal->litr_reltbl_posp = relocationAt.inPieceUnedited(cx, r->secsub_posp, at);
        }
        b->base_end_off = r->secoffset;
        uint32_t end;
        if (kind & INST_ALIGN) {
            end = r->secoffset + 2u * r->off_skip;
        } else if ((r->off_inf & DEL_ON) && (kind & INST_MOV)) {
            end = r->secoffset + 2;
            if (b->base_sta_off > r->secoffset) b->base_end_off = r->secoffset + 2;
        } else {
            end = r->secoffset + r->off_skip;
        }
        if (b->base_sta_off < b->base_end_off) {
            BASEBLK* next = newBlock(blocks, record->sub_opt_obsecsub_posp);
            if (!next) return;
            b->base_nexttblp = next;
            beforeB = b;
            b = next;
        } else if (b->base_sta_off > b->base_end_off && kind != INST_FREE) {
            // A record inside the instruction or literal before it: the code
            // is not what the information says, and the piece stays as it
            // was loaded, without blocks, as a piece no pass may touch.
            while (first) {
                BASEBLK* next = first->base_nexttblp;
                oc_freeRecord(first);
                first = next;
            }
            in_Leave_Undescribed_Piece(OBF_AT(record->sub_opt_objfil_posp), record);
            return;
        }
        b->base_sta_off = end;
        b->base_end_off = piece->m_size;
        OFFINF_KX* following = r->next;
        if (kind == INST_FREE) {
            (previous ? previous->next : record->sub_opt_offinftopp) = following;
            // The chain's end moves back with its last record.
            if (record->sub_opt_offinfendp == r) record->sub_opt_offinfendp = previous;
            forgetIndexed(record, r);
            oc_freeRecord(r);
            r = following;
            continue;
        }
        previous = r;
        if (following && (following->off_inf & DEL_ON) && (following->off_inst_kind & INST_MOV) && following->next &&
            following->next->secoffset == following->secoffset) {
            previous = following;
            following = following->next;
        }
        r = following;
    }
    if (b->base_sta_off >= b->base_end_off) {
        if (beforeB) beforeB->base_nexttblp = nullptr;
        if (b == first) first = nullptr;
        oc_freeRecord(b);
    }
    {
        // The last-instruction checks search the function of each end.
        OCTargetSymbolScope functions(cx.tables);
        in_lastcode_chk_KX(cx, record);
    }
    record->sub_opt_baseblktopp = first;
    in_set_otherchk_KX(cx, record);
    in_Clear_OFFINF_KX_Inf(record);
}
}  // namespace

namespace {
INKxOperationDecoder g_decodeKxOperation = nullptr;
}  // namespace

INKxOperationDecoder in_registerKxOperationDecoder(INKxOperationDecoder decode) {
    INKxOperationDecoder replaced = g_decodeKxOperation;
    g_decodeKxOperation = decode;
    return replaced;
}

uint16_t in_Decode_KX_Op(const OTPassContext& cx, const OBObject* code, CMPosition objFilePos, CMPosition sectionSub,
                         uint32_t offset) {
    return g_decodeKxOperation ? g_decodeKxOperation(cx, code, objFilePos, sectionSub, offset) : 0;
}

void in_Make_Basictbl_KX(const OTPassContext& cx, CMPosition objFilePos, OBObjectFile* file) {
    if (!file || file->m_optimizeKind == OB_NO_GOPTIMIZE || file->m_optimizeKind == OB_OPTIMIZE_DELETE) return;
    const MDL_OPT* m = oc_getMdlOpt(file);
    if (!m || !(m->mdl_inf & MDL_IOPINC) || !(m->mdl_inf & OBJ_C)) return;
    // A piece's chain is in rising offset: the search of each address
    // literal's relocation goes on from the last one's answer.
    OCRelocationCursor relocationAt;
    for (CMPosition p = file->m_records.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const auto* piece = static_cast<const OBObjectSectionSub*>(p->m_data);
        const OBSectionSub* sectionSub = OBSectionSubList::at(piece->m_piece);
        SCT_SUB_OPT* record =
            oc_getSymOpt_bySubOffset(cx.tables, objFilePos, sectionSub, piece->m_offset, 0, "in_Make_Basictbl_KX");
        if (!record || (record->sub_opt_sctinf & SCTINF_KIND_MASK) == SCTINF_KIND_ABSOLUTE ||
            !(record->sub_opt_sctinf & SCTINF_PROGRAM) || (record->sub_opt_inf & SUBINF_FORBID))
            continue;
        builtPiece(cx, objFilePos, record, piece, relocationAt);
    }
}

void in_lastcode_chk_KX(const OTPassContext& cx, SCT_SUB_OPT* record) {
    for (OFFINF_KX* s = record->sub_opt_offinftopp; s;) {
        oc_poll();
        if (!s->symtbl_posp) {
            s = s->next;
            continue;
        }
        OFFINF_KX* last = s;
        while (last->next && !last->next->symtbl_posp) {
            oc_poll();
            last = last->next;
        }
        const SYM_OPT* o = oc_findSymOpt(SYM_AT(s->symtbl_posp));
        if (o && (o->sym_opt_attr & SYM_TAIL_REC) && !last->next) {
            uint16_t kind = last->off_inst_kind;
            if (kind == INST_MOV || kind == (INST_MOV | INST_LABEL)) {
                oc_internal("8092", kSource, __LINE__, "Unexpected table end.(mov.l PC,Rn | MOVA)", "in_lastcode_chk_KX");
                return;
            }
            if (kind == INST_LABEL) {
                if (last->off_skip == 0 && in_lastinst_jump_chk_KX(cx, record, last) != 1) {
                    oc_internal("8090", kSource, __LINE__, "Unexpected table end(add,sub,mov...etc..)",
                                "in_lastcode_chk_KX");
                    return;
                }
                if (last->off_skip == 2) in_lastinst_jump_chk_KX(cx, record, last);
            } else if (kind == INST_JSR || kind == (INST_JSR | INST_LABEL)) {
                const auto* j = static_cast<const JSRINF*>(last->off_infptr);
                uint32_t branch = j ? j->jsr_kind : 0;
                uint16_t answer =
                    (branch & (JSR_BSR | JSR_BRA)) && in_lastinst_jump_chk_KX(cx, record, last) == 1 ? 1 : 0;
                if (answer == 0 && ((branch & ~JSR_FUNCTION_CALL) & kMustReturn)) {
                    oc_internal("8093", kSource, __LINE__, "Must be RTS|RTE function exit.", "in_lastcode_chk_KX");
                    return;
                }
            }
        }
        s = last->next;
    }
}

uint16_t in_lastinst_jump_chk_KX(const OTPassContext& cx, SCT_SUB_OPT* record, OFFINF_KX* last) {
    const OBObjectFile* file = record->sub_opt_objfil_posp ? OBF_AT(record->sub_opt_objfil_posp) : nullptr;
    const MDL_OPT* m = file ? oc_getMdlOpt(file) : nullptr;
    if (!m || !m->mdl_map_name) return 0;
    const OBSectionSub* sectionSub = SUB_AT(last->secsub_posp);
    const OBObject* code = sectionSub ? sectionSub->m_object : nullptr;
    uint32_t offset = oc_obtoseoff(last);
    if (!code || offset >= sectionSub->m_size || offset >= code->getSize()) return 0;
    uint16_t op = in_Decode_KX_Op(cx, code, last->objfil_posp, last->secsub_posp, offset);
    bool isLast = !last->next;
    bool accepted;
    if (op == OP_BRA || op == OP_BSR) {
        last->off_skip = 4;  // the branch and its delay slot
        accepted = oc_search_reltbl_byObj(cx, code, offset) != OC_NOREL || (op == OP_BSR && isLast);
    } else {
        accepted = (last->off_inst_kind & INST_LABEL) && isLast;
    }
    if (!accepted) return 0;
    CMPosition symbol = last->symtbl_posp ? last->symtbl_posp : oc_Search_Target_Symbol(cx, sectionSub, offset);
    if (symbol)
        if (SYM_OPT* o = oc_findSymOpt(SYM_AT(symbol))) o->sym_opt_forbid |= SYM_ALL_FORBID;
    return 1;
}

void in_set_otherchk_KX(const OTPassContext& cx, SCT_SUB_OPT* record) {
    const OBObjectSectionSub* piece = objectPieceOf(record);
    const OBObjectFile* file = record->sub_opt_objfil_posp ? OBF_AT(record->sub_opt_objfil_posp) : nullptr;
    const OBModule* module = file ? OBModuleList::at(file->m_module) : nullptr;
    if (!piece || !module) return;
    const MDL_OPT* m = oc_getMdlOpt(file);
    const uint32_t ps = piece->m_offset, pe = piece->m_offset + piece->m_size;
    const bool trace = cd_checkItem("OPT_SETUP", 201);
    // Each function below looks at the records and the basic blocks of its
    // own offsets, found from where the last function's were (a walk from
    // the head per function is quadratic in the functions of a piece); a
    // chain of records out of order is walked whole, as it always was.
    INChainFinder<OFFINF_KX, &OFFINF_KX::next, &OFFINF_KX::secoffset> records(record->sub_opt_offinftopp,
                                                                             in_Offset_Index_Count(record));
    INChainFinder<BASEBLK, &BASEBLK::base_nexttblp, &BASEBLK::base_sta_off> blocks(record->sub_opt_baseblktopp, 0);
    const bool ascending = records.ascends();
    CMPosition p = module->m_firstSymbol;
    for (uint32_t n = 0; p && n < module->m_symbolCount; ++n, p = p->m_next) {
        oc_poll();
        const OBSymbol* s = SYM_AT(p);
        uint8_t type = s->type();
        if (type != STT_NOTYPE && type != STT_OBJECT && type != STT_FUNC && type != STT_ENTRY_POINT) continue;
        if (s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_COMMON || s->m_sectionIndex == SHN_ABS) continue;
        if (!m) continue;
        SYM_OPT* own = oc_findSymOpt(s);
        if (own && own->objfil_posp != record->sub_opt_objfil_posp) continue;
        if (s->m_piece.get() != record->sub_opt_obsecsub_posp) continue;
        if (m->mdl_objfil_posp != record->sub_opt_objfil_posp) {
            oc_internal("8099", kSource, __LINE__, "Illegal Setting: POSITION to OBObjectFile",
                        "[mdl_objfil_posp<->sub_opt_objfil_posp]");
            return;
        }
        if (s->m_size == 0) continue;
        uint32_t start = s->m_value, stop = s->m_value + s->m_size;
        if (start < ps || stop > pe) continue;
        uint32_t fs = start - ps, fe = stop - ps;
        if (trace)
            printf("func_start<->end offset_address'%s':%#lx<->%#lx\n", in_Symbol_Name(s),
                   static_cast<unsigned long>(start), static_cast<unsigned long>(stop));
        if (own && ((own->sym_opt_cmpl_option & (0x80 | SYM_CMPL_INLN_ON | SYM_CMPL_LOOP_ON)) ||
                    (own->sym_opt_forbid & SYM_SAM_FORBID))) {
            BASEBLK* b = blocks.first(fs);
            if (b && trace)
                printf("\tBasicBlock StartOffset(%#lx)...EndOffset(%#lx)\n", static_cast<unsigned long>(b->base_sta_off),
                       static_cast<unsigned long>(fe));
            for (; b && b->base_sta_off < fe; b = b->base_nexttblp) b->base_noopt = 1;
        }
        const auto* function = own ? static_cast<const PFUNC_OPT*>(own->persymp) : nullptr;
        // The calls and jumps of the function.  In a chain that ascends the
        // walk starts at the function's first record and stops at its end;
        // any other chain is walked whole, each record's offset checked.
        auto isCall = [](const OFFINF_KX* r) { return (r->off_inst_kind & INST_JSR) && r->off_inf != DEL_ON; };
        auto call = [&](OFFINF_KX* r) {
            auto* j = static_cast<JSRINF*>(r->off_infptr);
            if (!j) return;
            j->jsr_kindc = j->jsr_kind;
            if (j->jsr_kind & kPcRelative) {
                const OFFINF_KX* target = j->jsr_branchoffp;
                if (!target || !target->symtbl_posp) {
                    j->jsr_symtbl_posp = nullptr;
                    return;
                }
                j->jsr_kind |= JSR_FUNCTION_CALL;
                j->jsr_kindc |= JSR_FUNCTION_CALL;
                if (SYM_OPT* callee = oc_findSymOpt(SYM_AT(target->symtbl_posp))) {
                    bool recursive = false;
                    if (target->symtbl_posp == p && function && (own->sym_opt_attr & SYM_FUNCTION))
                        for (const auto* e = static_cast<const RECURINF*>(function->recurinftopp); e; e = e->next)
                            if (j->jsr_secoffset + ps == start + e->value) recursive = true;
                    if (!recursive) ++callee->ref_cnt;
                }
                j->jsr_symtbl_posp = target->symtbl_posp;
                if (target->symtbl_posp == p && own) own->sym_opt_attr |= SYM_TAIL_REC;
            } else if (j->jsr_kind & JSR_WITHOUT_DISPLACEMENT) {
                const OFFINF_KX* load = j->jsr_movoffp;
                const auto* mov = load ? static_cast<const MOVINF*>(load->off_infptr) : nullptr;
                const OFFINF_KX* word = mov ? mov->mov_litroffp : nullptr;
                const auto* literal = word ? static_cast<const LITRINF*>(word->off_infptr) : nullptr;
                OBRelocationList* list = cx.tables.m_relocations;
                if (!literal || literal->litr_reltbl_posp == OC_NOREL || !list) return;
                uint32_t i = oc_relIndex(cx, literal->litr_reltbl_posp);
                if (i >= list->getCount()) return;
                OBRelocation rel = list->get(i);
                for (uint32_t k = 0, terms = rel.termCount(); k < terms; ++k) {
                    OBRelocationTerm t = rel.term(k);
                    if (!t.m_symbol) continue;
                    const SYM_OPT* callee = oc_findSymOpt(SYM_AT(t.m_symbol));
                    if (!callee) continue;
                    if (t.m_symbol == p && own) own->sym_opt_attr |= SYM_TAIL_REC;
                    if (callee->sym_opt_attr & SYM_FUNCTION) j->jsr_kind |= JSR_FUNCTION_CALL;
                }
            }
        };
        if (ascending) {
            for (OFFINF_KX* r = records.first(fs); r && r->secoffset < fe; r = r->next) {
                oc_poll();
                if (isCall(r)) call(r);
            }
        } else {
            for (OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next) {
                oc_poll();
                if (r->secoffset < fs || r->secoffset >= fe) continue;
                if (isCall(r)) call(r);
            }
        }
    }
}

void in_Clear_OFFINF_KX_Inf(SCT_SUB_OPT* record) {
    for (OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf2 & OFF_SPECIAL_LABEL) r->off_inst_kind |= INST_MVALBL;
        bool deletedCall = (r->off_inf & DEL_ON) && (r->off_inst_kind & (INST_MOV | INST_JSR));
        r->off_inf = deletedCall ? DEL_ON : 0;
    }
}
