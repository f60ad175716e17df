// A symbol's deletion and its services: the symbol's place in the list, the
// symbols a deletion takes with it, the functions an edit touches, and the
// literal entries and alignment gaps of a range of a piece.
#include <algorithm>
#include <cstdio>

#include "CD/cd_executor.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/oc_updat";

// Calls visit for each symbol of the module, from its first one and at most
// its number of symbols; stops when visit answers false.
template <class Visit> void eachModuleSymbol(CMPosition modulePos, Visit visit) {
    const OBModule* module = OBModuleList::at(modulePos);
    if (!module) return;
    // The count bounds the walk in addition to the end of the list, and a symbol of another module
    // ends it early. A module's symbols are thus taken to stand together in the list.
    uint32_t left = module->m_symbolCount;
    for (CMPosition p = module->m_firstSymbol; p && left; p = p->m_next, --left) {
        oc_poll();
        OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != modulePos) break;
        if (!visit(p, s)) return;
    }
}

// Compares the object files behind the positions rather than the positions themselves. A null
// position matches nothing, not even another null.
bool sameFile(CMPosition a, CMPosition b) { return a && b && OBObjectFileList::at(a) == OBObjectFileList::at(b); }
}  // namespace

// Searches only the symbol's own module, from its first symbol on. Null means that there was no
// symbol, that it has no module, which is reported, or that the module's run does not contain it.
CMPosition oc_getSymPos(const OBSymbol* symbol) {
    if (!symbol) return nullptr;
    CMPosition modulePos = symbol->m_module.get();
    if (!modulePos) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return nullptr;
    }
    CMPosition found = nullptr;
    eachModuleSymbol(modulePos, [&](CMPosition p, const OBSymbol* s) {
        if (s != symbol) return true;
        found = p;
        return false;
    });
    return found;
}

// Marks the symbol and those of the same file and piece that lie wholly inside its range, and sets
// their sizes to zero. Anything that still needs the symbol's size has to run before this;
// oc_update_debug recognises the zero size afterwards.
void oc_MarkDelSym(const OCLinkTables& tables, OBSymbol* symbol) {
    if (!symbol) return;
    const SYM_OPT* own = oc_getSymOpt_bySymbol(symbol, 1, "oc_MarkDelSym");
    if (!own) return;
    const OBObjectFile* file = OBObjectFileList::at(own->objfil_posp);
    if (!file || !file->m_module) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return;
    }
    // The range as it is now: the marks below shrink the symbol itself.
    const uint32_t value = symbol->m_value, size = symbol->m_size;
    const CMPosition piece = symbol->m_piece.get();
    const bool kx = (oc_cpumod(tables) & CPUMOD_KX) != 0;
    eachModuleSymbol(file->m_module, [&](CMPosition p, OBSymbol* t) {
        if (oc_CheckSymbol(t, 8) || !oc_CheckSymbol(t, 0x200)) return true;
        SYM_OPT* o = oc_getSymOpt_bySymbol(t, 0, "oc_MarkDelSym");
        if (!o || !sameFile(o->objfil_posp, own->objfil_posp) || t->m_piece.get() != piece) return true;
        // The symbol must fit completely: in a range from 0x100 with size 0x20, one at 0x110 with
        // size 0x10 is taken and one with size 0x12 is left. A symbol that still has references
        // stays too. The 64-bit sum keeps an end near the top of the address range from wrapping.
        if (t->m_value < value || uint64_t(t->m_value) + t->m_size > uint64_t(value) + size || o->ref_cnt) return true;
        bool mark = true;
        if (kx) {
            // On KX an empty symbol is taken only if it is the very one being deleted. One that
            // merely sits at either end of the range passes the containment test but is stopped
            // here.
            mark = (size && t->m_size) || (t == symbol && !size && !t->m_size);
        } else if (o->sym_opt_attr & SYM_FUNCTION) {
            // A function that still has deleted calls to follow is not marked.
            const auto* f = static_cast<const PFUNC_OPT*>(o->persymp);
            if (f && f->calldeltopp) mark = false;
        }
        // The families differ for a symbol that is not marked: on KX it stays as it is, elsewhere
        // its size still becomes zero.
        if (!mark && kx) return true;
        if (mark) t->m_status |= 0x08;
        t->m_size = 0;
        OCUpdateContext& context = oc_updateContext(tables);
        // Each symbol handled overwrites the one before, so after the walk the context names the
        // last of them. The debugging step reads it from there.
        context.symbolBeingDeleted = context.containingFunction = p;
        return true;
    });
}

// Flags as updated and changed the functions whose range covers the offset. The walk does not stop
// at the first hit, so overlapping functions are all flagged.
void oc_MarkAdjustSym(CMPosition objFilePos, CMPosition piecePos, uint32_t offset) {
    if (!objFilePos || !piecePos) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_MarkAdjustSym()");
        return;
    }
    oc_unitsubposchk(objFilePos, piecePos);
    const OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece || !piece->m_module) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return;
    }
    eachModuleSymbol(piece->m_module, [&](CMPosition, OBSymbol* s) {
        if (!oc_CheckSymbol(s, 0x200) || oc_CheckSymbol(s, 8) || s->m_piece.get() != piecePos) return true;
        SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "oc_MarkAdjustSym");
        if (!o || !sameFile(o->objfil_posp, objFilePos) || !(o->sym_opt_attr & SYM_FUNCTION)) return true;
        // Subtracting instead of adding avoids an overflow at the end of the range. A function at
        // 0x100 with size 0x20 covers 0x100 to 0x11F, and a function without size covers nothing.
        if (s->m_value <= offset && offset - s->m_value < s->m_size) {
            o->sym_opt_inf |= SYM_UPDATE;
            o->sym_opt_showinf |= CHG_SYM;
        }
        return true;
    });
}

// Sums up the literals and gaps from start up to, but not including, end, and returns the first
// record that counted. A four-byte literal, one gap slot and an alignment with off_skip 3 give a
// size of 4 + 2 + 6 = 12, gapKinds 3 and literalKinds 1. Without a record the three results are
// zero.
OFFINF_KX* oc_countLitrGap(const SCT_SUB_OPT* record, uint32_t start, uint32_t end, uint32_t* gapKinds,
                           uint32_t* literalKinds, uint32_t* size) {
    *gapKinds = *literalKinds = *size = 0;
    if (!record) return nullptr;
    // The records count from their object piece's start; the range is given
    // in section offsets.
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "oc_countLitrGap");
    const uint32_t base = objectPiece ? objectPiece->m_offset : 0;
    OFFINF_KX* first = nullptr;
    for (OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        const uint32_t at = base + r->secoffset;
        if (at < start) continue;
        // The first record at or behind the end stops the walk, which relies on the list being in
        // ascending offset.
        if (at >= end) break;
        if ((r->off_inst_kind & INST_LITR) && r->off_infptr) {
            const auto* l = static_cast<const LITRINF*>(r->off_infptr);
            if (r->off_relflg & OFF_REL_GAP) {
                *gapKinds |= 0x01;
                *size += 2;
            } else {
                *literalKinds |= 0x01;
                *size += l->litr_size4 ? 4 : 2;
            }
        } else if (r->off_inst_kind & INST_ALIGN) {
            *gapKinds |= 0x02;
            *size += 2u * r->off_skip;
        } else {
            continue;
        }
        if (!first) first = r;
    }
    return first;
}

// Removes one entry from a literal pool and runs the updates that depend on it. It does not set
// DEL_ON on the record; releaseLiterals does that afterwards, and setting it before the call would
// make this function return at once.
void oc_DelLiteral(const OTPassContext& cx, OFFINF_KX* literal, uint32_t debugMode) {
    if (!literal) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_DelLiteral()");
        return;
    }
    if ((literal->off_inf & DEL_ON) || !(literal->off_inst_kind & INST_LITR) || !literal->off_infptr) return;
    auto* entry = static_cast<LITRINF*>(literal->off_infptr);
    const CMPosition q = literal->secsub_posp, f = literal->objfil_posp;
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if (!f) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBSectionSub* piece = SUB_AT(q);
    const auto* objectPiece =
        literal->obsecsub_posp ? static_cast<const OBObjectSectionSub*>(literal->obsecsub_posp->m_data) : nullptr;
    const uint32_t o = (objectPiece ? objectPiece->m_offset : 0) + literal->secoffset;
    // The piece's record must exist before anything is changed; it is looked up again below,
    // because the adjustment can move the start of the deletion.
    if (!oc_getSymOpt_bySubOffset(cx.tables, f, piece, o, 1, "oc_DelLiteral()")) return;
    CODCH d{};
    d.chg_flg = COD_DEL;
    d.chg_old_sz = entry->litr_size4 ? 4 : 2;
    d.chg_ob_off = o;
    d.obf_pos = f;
    // The pool keeps its alignment: the deletion takes gap slots with it, or
    // leaves pool filler in the entry's place.
    oc_AdjustLitr(cx.tables, f, q, o, &d);
    // Offset and sizes are read back from d, since oc_AdjustLitr may have changed them. If filler
    // takes the entry's place no bytes go, and the symbol, block, piece and debugging steps are
    // left out.
    const uint32_t p = d.chg_ob_off;
    const bool deletes = d.chg_old_sz > d.chg_new_sz;
    if (deletes) oc_update_symoff(cx, f, q, p, &d);
    SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(cx.tables, f, piece, p, 1, "oc_DelLiteral()");
    if (!r) {
        oc_freeGapChain(&d);
        return;
    }
    const bool bss = r->sub_opt_sctinf & SCTINF_BSS, program = r->sub_opt_sctinf & SCTINF_PROGRAM;
    // A BSS piece has no object bytes to edit. Elsewhere the object is updated even if the size
    // stays the same, because the entry's bytes may have become filler.
    if (!bss) {
        oc_update_objtbl(cx, f, q, p, &d);
        if (deletes && program) oc_basicblupdate(cx.tables, f, q, p, &d);
    }
    if (deletes) {
        oc_update_secsub(cx, f, q, &d);
        if (!bss && program) oc_update_debug(cx, f, q, p, &d, static_cast<uint8_t>(debugMode));
    }
    if (program) oc_update_offset(cx, f, q, p, &d);
    if (const OBObjectSectionSub* now = oc_getObObSub(r, "oc_DelLiteral()"); now && now->m_size == 0)
        r->sub_opt_inf |= SUBINF_DELETED;
    // The gap chain can go only now: oc_update_debug reads it to tell the gaps as edits of their
    // own.
    oc_freeGapChain(&d);
    entry->litr_reltbl_posp = 0;
}

namespace {
// The new size stays 0 and no gaps are chained, so the record describes a plain removal of size
// bytes.
CODCH deletion(CMPosition objFilePos, uint32_t at, uint32_t size) {
    CODCH c{};
    c.chg_flg = COD_DEL;
    c.chg_ob_off = at;
    c.chg_old_sz = size;
    c.obf_pos = objFilePos;
    return c;
}

// The gap adjustment leaves a deletion of no bytes (a symbol without size,
// or one that rounds down to none), which is no edit at all.
bool deletesBytes(const CODCH& c) { return c.chg_old_sz > c.chg_new_sz; }

// Takes the base from the record's own object piece, so it also works for a literal that lies in
// another piece than the load that reads it. Without an object piece the base is 0.
uint32_t sectionOffsetOf(const OFFINF_KX* r) {
    const auto* objectPiece =
        r->obsecsub_posp ? static_cast<const OBObjectSectionSub*>(r->obsecsub_posp->m_data) : nullptr;
    return (objectPiece ? objectPiece->m_offset : 0) + r->secoffset;
}

// The literal loads of the function give up their literals: an entry that no
// load reads any more leaves the pool, unless the function that holds it must
// stay as it is.
void releaseLiterals(const OTPassContext& cx, const SCT_SUB_OPT* r, OBSymbol* s, uint32_t debugMode) {
    for (OFFINF_KX* k = r->sub_opt_offinftopp; k; k = k->next) {
        oc_poll();
        // Deleted records are passed over, except those for which oc_isDelaySlotCode answers 1;
        // these still have to let go of their literal.
        if ((k->off_inf & DEL_ON) && oc_isDelaySlotCode(k) != 1) continue;
        const uint32_t at = sectionOffsetOf(k);
        if (at < s->m_value) continue;
        if (at >= s->m_value + s->m_size) break;
        if (!(k->off_inst_kind & INST_MOV) || !k->off_infptr) continue;
        auto* load = static_cast<MOVINF*>(k->off_infptr);
        OFFINF_KX* literal = load->mov_litroffp;
        // A deleted load only loses its link and its load flag. The literal's count is left alone.
        if (k->off_inf & DEL_ON) {
            load->mov_litroffp = nullptr;
            k->off_inst_kind &= static_cast<uint16_t>(~INST_MOV);
            continue;
        }
        if (!literal || (literal->off_inf & DEL_ON)) continue;
        if (!(literal->off_inst_kind & INST_LITR) || !literal->off_infptr) {
            oc_internal("1709", kSource, __LINE__, "Parameter Error(not INST_LITR or NULL", "oc_DelSymbol()");
            return;
        }
        const CMPosition holderPos =
            oc_Search_Target_Symbol(cx, SUB_AT(literal->secsub_posp), sectionOffsetOf(literal));
        const OBSymbol* holder = holderPos ? OBSymbolList::at(holderPos) : nullptr;
        if (!holder) {
            oc_internal("1709", kSource, __LINE__, "Not Found Literal included Symbol", "oc_DelSymbol()");
            return;
        }
        const SYM_OPT* holderOpt = oc_getSymOpt_bySymbol(holder, 0, "oc_DelSymbol");
        if (!holderOpt) {
            oc_internal("1709", kSource, __LINE__, "Not Found Literal included Symbol:sym_opt", "oc_DelSymbol()");
            return;
        }
        // A literal held by a forbidden symbol keeps its count as well as its place.
        if (holderOpt->sym_opt_forbid) continue;
        auto* entry = static_cast<LITRINF*>(literal->off_infptr);
        // A count of 3 drops to 2 and the entry stays; a count of 1 drops to 0 and the entry goes.
        // A count that is already 0 is not lowered, which would wrap or go negative, and the entry
        // goes as well.
        if (entry->litr_refcnt && --entry->litr_refcnt) continue;
        oc_DelLiteral(cx, literal, debugMode);
        // Set after the call, because oc_DelLiteral ignores a record that is already marked. From
        // here on, other loads of the same literal pass it over.
        literal->off_inf |= DEL_ON;
    }
}

// A KX function: its code goes, the literal entries other code still reads
// stay and join the function in front of it.
void deleteFunction(const OTPassContext& cx, SCT_SUB_OPT* r, OBSymbol* s, CMPosition f, uint32_t debugMode) {
    // The literals go first, so that the walk below finds only those entries that other code still
    // reads or that must stay.
    releaseLiterals(cx, r, s, debugMode);
    const CMPosition own = oc_getSymPos(s);
    oc_updateContext(cx.tables).symbolBeingDeleted = own;
    const OBSectionSub* piece = SUB_AT(s->m_piece.get());
    const OBSymbol* next = oc_search_next_sym(f, s, s->m_value + s->m_size);
    uint32_t end = s->m_value + s->m_size;
    if (next) {
        // The deletion reaches up to the next symbol, so the padding between the two goes along
        // with the function.
        end = next->m_value;
    } else if (piece && (piece->m_align == 16 || piece->m_align == 32) && end < piece->m_size &&
               end % piece->m_align) {
        // Behind the last symbol the end is rounded up to the piece's alignment but not past the
        // piece: with alignment 16, an end of 0x2A becomes 0x30, or 0x2C if the piece ends there.
        end = std::min<uint32_t>(piece->m_size, (end + piece->m_align - 1) / piece->m_align * piece->m_align);
    }
    // The deletions between the entries that stay, chained from the highest
    // offset down.
    CODCH* head = nullptr;
    uint32_t cursor = s->m_value;
    // Each new record goes to the front of the chain. The highest offset is therefore handled
    // first, and its removal does not shift the ranges still waiting below it.
    auto add = [&](uint32_t at, uint32_t size) {
        auto* c = static_cast<CODCH*>(oc_maketbl(sizeof(CODCH), 1));
        if (!c) return;
        *c = deletion(f, at, size);
        c->chg_nexttblp = head;
        head = c;
    };
    for (OFFINF_KX* k = r->sub_opt_offinftopp; k; k = k->next) {
        oc_poll();
        if (k->off_inf & DEL_ON) continue;
        const uint32_t at = sectionOffsetOf(k);
        if (at < s->m_value) continue;
        if (at >= end) break;
        if (!(k->off_inst_kind & INST_LITR) || !k->off_infptr) continue;
        // For a function from 0x100 to 0x120 with a four-byte literal at 0x110, this adds 0x100
        // with size 0x10, and the line after the loop adds 0x114 with size 0xC. Entries that touch
        // leave nothing between them to delete.
        if (at > cursor) add(cursor, at - cursor);
        cursor = at + (static_cast<const LITRINF*>(k->off_infptr)->litr_size4 ? 4 : 2);
    }
    if (cursor < end) add(cursor, end - cursor);
    if (head) {
        r->sub_opt_codchgtopp = head;
        // Code filler is off just while this chain is applied. oc_update_debug reads the same
        // switch when it decides which gaps to tell, so it has to be on again before other edits
        // run.
        oc_codeFillerAllowed(cx.tables) = 0;
        oc_update_allcodch(cx, 0);
        oc_free_allcodch(cx);
        oc_codeFillerAllowed(cx.tables) = 1;
    }
    const CMPosition q = s->m_piece.get();
    if (s->m_size > 0) {
        // What is left belongs to no basic block, and the debugging
        // information loses the function's range.
        CODCH whole = deletion(f, s->m_value, s->m_size);
        oc_basicblupdate(cx.tables, f, q, s->m_value, &whole);
        OCUpdateContext& context = oc_updateContext(cx.tables);
        // With the context naming the function and mode 1, the range given below equals the
        // symbol's present start and size, which is what oc_update_debug needs to report a whole
        // symbol, as long as no size change is noted.
        context.symbolBeingDeleted = context.containingFunction = own;
        oc_update_debug(cx, f, q, s->m_value, &whole, 1);
        context.symbolBeingDeleted = context.containingFunction = nullptr;
        // The range comes back to the block tables in insertions of at most 10 bytes, so 24 bytes
        // become 10, 10 and 4. The literals that stay keep their bytes, but the old blocks are
        // gone.
        for (uint32_t done = 0; done < s->m_size; done += 10) {
            CODCH insert{};
            insert.chg_flg = COD_ADD;
            insert.chg_new_sz = std::min<uint32_t>(10, s->m_size - done);
            insert.chg_ob_off = s->m_value + done;
            insert.obf_pos = f;
            oc_basicblupdate(cx.tables, f, q, insert.chg_ob_off, &insert);
        }
        uint32_t gaps = 0, literals = 0, size = 0;
        const OBSymbol* after = oc_search_next_sym(f, s, s->m_value + s->m_size);
        // Counting goes up to the next symbol, because entries and gaps behind the function's own
        // size belong to what is handed over.
        const uint32_t poolEnd = after ? after->m_value : s->m_value + s->m_size;
        OFFINF_KX* first = oc_countLitrGap(r, s->m_value, poolEnd, &gaps, &literals, &size);
        if (literals || (gaps && size > 0)) oc_Adjust_Ltr_in_delfnc(cx, r, s, poolEnd, first);
    }
    // Comes last, because the steps above still work with the symbol's size, which this sets to
    // zero.
    oc_MarkDelSym(cx.tables, s);
}

// Tells the debugging information of a whole-range deletion of a KX data
// symbol: its range comes in again and goes.
void announceDataDeletion(const OTPassContext& cx, CMPosition f, CMPosition q, OBSymbol* s, CMPosition own,
                          uint32_t debugMode) {
    // The range is inserted in steps of at most 10 bytes and then deleted in one piece, so the
    // object's size ends where it began while the manager is told of a deletion of the full size.
    for (uint32_t done = 0; done < s->m_size; done += 10) {
        CODCH insert{};
        insert.chg_flg = COD_ADD;
        insert.chg_new_sz = std::min<uint32_t>(10, s->m_size - done);
        insert.chg_ob_off = s->m_value + done;
        insert.obf_pos = f;
        oc_update_objtbl(cx, f, q, insert.chg_ob_off, &insert);
        oc_update_debug(cx, f, q, insert.chg_ob_off, &insert, static_cast<uint8_t>(debugMode));
    }
    CODCH whole = deletion(f, s->m_value, s->m_size);
    oc_update_objtbl(cx, f, q, s->m_value, &whole);
    OCUpdateContext& context = oc_updateContext(cx.tables);
    // Set after the insertions, because oc_update_debug clears the containing function when it
    // finishes; set earlier, it would be gone before the deletion is told.
    context.symbolBeingDeleted = context.containingFunction = own;
    oc_update_debug(cx, f, q, s->m_value, &whole, static_cast<uint8_t>(debugMode));
}
}  // namespace

// Deletes a symbol's bytes and carries the change through the symbols, the object, the blocks, the
// piece, the debugging information and the offset records. KX has separate paths for functions,
// statics and data. On the other families a given m means that the symbol moves: its old bytes go,
// but the symbol itself is not marked.
void oc_DelSymbol(const OTPassContext& cx, OBSymbol* s, SYMMOVE_INF* m, uint32_t debugMode) {
    if (!s) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_DelSymbol()");
        return;
    }
    const bool trace = cd_checkItem("OC_DUMP", 30030);
    SYM_OPT* own = oc_getSymOpt_bySymbol(s, 1, "oc_DelSymbol");
    if (!own || oc_CheckSymbol(s, 8)) return;
    const CMPosition f = own->objfil_posp;
    if (!f) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const MDL_OPT* unit = oc_getMdlOpt(OBF_AT(f));
    const CMPosition q = s->m_piece.get();
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(cx.tables, f, SUB_AT(q), s->m_value, 1, "oc_DelSymbol");
    if (!r) return;
    // A piece of the data group can be edited only if its unit carries the MDL_IOPINC information;
    // otherwise the error is reported before anything changes.
    if (!(unit && (unit->mdl_inf & MDL_IOPINC)) && (r->sub_opt_sctinf & SCTINF_DATA_GROUP)) {
        oc_internal("8990", kSource, __LINE__, "Wrong Symbol(not IOP Infomation or DATA)", "oc_DelSymbol()");
        return;
    }
    if (trace) {
        printf("==== oc_DelSymbol Before ====\n");
        ex_sct_sub_opt_Dump(r);
    }
    const bool bss = r->sub_opt_sctinf & SCTINF_BSS, program = r->sub_opt_sctinf & SCTINF_PROGRAM;
    // A KX piece that the deletion emptied is deleted with it; on the other
    // families the piece keeps its records.
    auto finish = [&] {
        if (const OBObjectSectionSub* now = oc_getObObSub(r, "oc_DelSymbol");
            now && now->m_size == 0 && (oc_cpumod(cx) & CPUMOD_KX))
            r->sub_opt_inf |= SUBINF_DELETED;
        if (trace) {
            printf("==== oc_DelSymbol After ====\n");
            ex_sct_sub_opt_Dump(r);
        }
    };
    OCUpdateContext& context = oc_updateContext(cx.tables);
    if (oc_cpumod(cx) & CPUMOD_KX) {
        // Stays set during the whole KX deletion, so each way out of this branch has to clear it
        // again.
        context.symbolDeletion = 1;
        if (own->sym_opt_attr & SYM_FUNCTION) {
            deleteFunction(cx, r, s, f, debugMode);
        } else if (own->sym_opt_attr == SYM_STATIC) {
            // Applies when SYM_STATIC is the only attribute. The symbol is marked and its size
            // dropped, but no bytes leave the piece; with further attributes it takes the data
            // path below.
            oc_MarkDelSym(cx.tables, s);
            context.symbolDeletion = 0;
            return;
        } else {
            const CMPosition pos = oc_getSymPos(s);
            // Runs while the symbol still has its size, before the gap adjustment and the mark. A
            // BSS symbol has no object bytes to put in and take out.
            if (!bss && s->m_size) announceDataDeletion(cx, f, q, s, pos, debugMode);
            CODCH c{};
            // Has to come before oc_MarkDelSym, which sets the size to zero; the range to delete
            // is worked out from the symbol as it is now.
            oc_AdjustGap(cx.tables, s, &c);
            const bool deletes = deletesBytes(c);
            if (deletes) oc_MarkDelSym(cx.tables, s);
            // For aligned data the names are withdrawn, so oc_update_debug finds no symbol to test
            // and tells the remaining deletion outside any function.
            if (own->aligndata) context.symbolBeingDeleted = context.containingFunction = nullptr;
            if (deletes) {
                const uint32_t p = c.chg_ob_off;
                oc_update_symoff(cx, f, q, p, &c);
                if (!bss) {
                    oc_update_objtbl(cx, f, q, p, &c);
                    if (program) oc_basicblupdate(cx.tables, f, q, p, &c);
                }
                oc_update_secsub(cx, f, q, &c);
                oc_update_debug(cx, f, q, p, &c, static_cast<uint8_t>(debugMode));
                if (program) oc_update_offset(cx, f, q, p, &c);
            }
            // Freed whether or not bytes went, and after oc_update_debug, which still walks the
            // chain.
            oc_freeGapChain(&c);
        }
        context.symbolBeingDeleted = context.containingFunction = nullptr;
        context.symbolDeletion = 0;
        finish();
        return;
    }
    // The other families.
    if ((r->sub_opt_sctinf & SCTINF_KIND_MASK) == SCTINF_KIND_STACK) return;
    CODCH c{};
    oc_AdjustGap(cx.tables, s, &c);
    const bool deletes = deletesBytes(c);
    if (m) {
        if (DWMain* dwarf = oc_getDwarfManager(cx)) {
            const uint8_t type = s->type();
            if (type == STT_FUNC || type == STT_ENTRY_POINT) {
                dwarf->optMoveProgram(m->p_SymPos, m->p_BeforeSecSubPos, m->p_BeforeAddr, m->p_BeforeSize,
                                      m->p_AfterSecSubPos, m->p_AfterAddr, m->p_AfterSize);
            } else {
                // The manager gets the number of bytes that really go, which can differ from the
                // symbol's size after the gap adjustment. The caller's record is changed by this.
                if (m->p_BeforeSize != c.chg_old_sz) m->p_BeforeSize = c.chg_old_sz;
                dwarf->optMoveVariable(m->p_SymPos, m->p_BeforeSecSubPos, m->p_BeforeAddr, m->p_BeforeSize,
                                       m->p_AfterSecSubPos, m->p_AfterAddr, m->p_AfterSize);
            }
        }
    } else if (deletes) {
        oc_MarkDelSym(cx.tables, s);
    }
    if (deletes) {
        const uint32_t p = c.chg_ob_off;
        oc_Update_OR_AL_INF(cx.tables, f, q, p, &c);
        // The mark is up only while the symbol offsets are updated, and only when debugMode is 0,
        // the mode in which this path tells no deletion to the debugging information.
        context.deletionDriverMark = debugMode == 0 ? 1 : 0;
        oc_update_symoff(cx, f, q, p, &c);
        context.deletionDriverMark = 0;
        if (program) oc_update_offset(cx, f, q, p, &c);
        if (!bss) {
            if (OBObject* code = SUB_AT(q)->m_object) oc_codechg_obj(cx, q, code, &c);
            if (program) oc_basicblupdate(cx.tables, f, q, p, &c);
        }
        oc_update_secsub(cx, f, q, &c);
        if (debugMode) oc_update_debug(cx, f, q, p, &c, static_cast<uint8_t>(debugMode));
    }
    // Reset to its empty state, so that a removal request from this deletion does not carry over
    // into the next edit.
    context.relocationRemovalRequest = OCRelocationRemovalRequest{};
    finish();
}
