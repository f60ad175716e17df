// Code-change records: the edit kind of a record (exactly one of delete,
// change and add, with sizes that fit it), the range of bytes that goes or
// comes, and the KX gap chain of an object piece after an edit, so that the
// alignment filler the later phases replay stays where the code put it.
#include "OT/update/oc_updat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/dump/ex_dump.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/oc_updat";

void wrongMode() {
    oc_internal("8927", kSource, __LINE__, "Parameter Error(Wrong Update Mode)", "oc_codetbl_check()");
}
}  // namespace

// Gives the edit kind, or CODE_NONE after an internal error has been reported; callers can
// therefore treat CODE_NONE as nothing to do.
uint16_t oc_codetbl_check(const CODCH* c) {
    if (!c) {
        oc_internal("8927", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_codetbl_check()");
        return CODE_NONE;
    }
    if (!c->obf_pos) {
        oc_internal("8927", kSource, __LINE__, "Paramter Error(CHG_OBF_POSP NULL)", "oc_codetbl_check()");
        return CODE_NONE;
    }
    const uint8_t f = c->chg_flg;
    const uint32_t oldSize = c->chg_old_sz, newSize = c->chg_new_sz;
    // Counting the kind bits rejects both none and a mixture: delete with add counts 2. The label
    // and function-end flags say where an insertion belongs, so they are refused on any other
    // kind.
    int kinds = ((f & COD_DEL) ? 1 : 0) + ((f & COD_CHG) ? 1 : 0) + ((f & COD_ADD) ? 1 : 0);
    uint16_t kind = CODE_NONE;
    bool fits = false;
    if (kinds != 1 || ((f & (COD_LABEL | COD_FUNCL)) && !(f & COD_ADD))) {
        wrongMode();
        return CODE_NONE;
    }
    if (f & COD_ADD) {
        kind = CODE_ADD;
        fits = oldSize == 0 && newSize > 0;
    } else if (f & COD_CHG) {
        fits = oldSize > 0 && newSize > 0;
        // The sizes choose the kind of change: 4 to 4 bytes is CODE_CHG_EQ, 2 to 4 is CODE_CHG_ADD
        // and 4 to 2 is CODE_CHG_SUB. A zero size on either side fails the check below.
        kind = oldSize == newSize ? CODE_CHG_EQ : oldSize < newSize ? CODE_CHG_ADD : CODE_CHG_SUB;
    } else {
        kind = CODE_DEL;
        fits = newSize == 0 && oldSize > 0;
    }
    if (!fits) {
        wrongMode();
        return CODE_NONE;
    }
    return kind;
}

// On entry offset holds the start of the edit. A change counts its common leading bytes as
// replaced in place, so only the difference goes or comes, behind them: 6 bytes cut to 2 at 0x100
// give size 4 at 0x102, and 2 grown to 6 give the same place and size but the result 0.
uint16_t oc_codetbl_range(uint16_t kind, uint32_t* offset, uint32_t* size, const CODCH* c) {
    const uint32_t oldSize = c->chg_old_sz, newSize = c->chg_new_sz;
    switch (kind) {
    case CODE_DEL: *size = oldSize - newSize; return 1;
    case CODE_CHG_SUB:
        *size = oldSize - newSize;
        *offset += newSize;
        return 1;
    case CODE_CHG_ADD:
        *size = newSize - oldSize;
        *offset += oldSize;
        return 0;
    // An addition has old size 0 and yields its whole new size; an equal change yields 0. The
    // offset stays at the start of the edit.
    default: *size = newSize - oldSize; return 0;
    }
}

// The offset is taken as the very place where the bytes go or come; it is not moved past the bytes
// a change keeps. Gap records count from the start of the object piece, so base converts between
// the two.
void oc_update_subgap(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t off,
                      const CODCH* c, uint16_t gapCode) {
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBSectionSub* piece = SUB_AT(piecePos);
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(tables, objFilePos, piece, off, 1, "oc_update_subgap");
    const OBObjectSectionSub* objectPiece = owner ? oc_getObObSub(owner, "oc_update_subgap") : nullptr;
    if (!objectPiece) return;
    const uint32_t base = objectPiece->m_offset;
    // A same-size change or a rejected record matches neither branch below and leaves the chain as
    // it is.
    const uint16_t kind = oc_codetbl_check(c);
    auto** head = reinterpret_cast<GAPINF**>(&owner->sub_opt_gaptopp);
    auto start = [&](const GAPINF* g) { return base + g->Gap_OBSOffset; };
    // The size is stored in a signed byte but read as unsigned, so a gap of 200 bytes, stored as
    // -56, still ends 200 bytes on.
    auto end = [&](const GAPINF* g) { return start(g) + static_cast<uint8_t>(g->Gap_Size); };
    // Makes an unchained gap of the same owner at an object offset; the caller sets its next
    // pointer.
    auto made = [&](uint32_t objectOffset, uint32_t size) {
        GAPINF* g = oc_make<GAPINF>(1);
        g->gap_owner = owner;
        g->Gap_OBSOffset = objectOffset;
        g->Gap_Size = static_cast<int8_t>(size);
        g->Gap_kind = GAP_CODE;
        g->Gap_update = GAP_ADD;
        return g;
    };
    if (kind == CODE_ADD || kind == CODE_CHG_ADD) {
        const uint32_t d = c->chg_new_sz - c->chg_old_sz;
        if (!gapCode) {
            for (GAPINF* g = *head; g; g = g->gap_next) {
                oc_poll();
                uint32_t s = start(g), e = end(g);
                // A gap that starts exactly at the insertion moves too, so the new code lands in
                // front of it.
                if (s >= off) {
                    g->Gap_OBSOffset += d;
                } else if (off < e) {
                    // The gap is split at the insertion; its tail moves with the code.
                    g->Gap_Size = static_cast<int8_t>(off - s);
                    // With base 0, a gap at 0x10 of 8 bytes and 4 bytes inserted at 0x14, the gap
                    // keeps 4 bytes and the tail gets 4 at 0x18.
                    GAPINF* tail = made(off - base + d, e - off);
                    tail->gap_next = g->gap_next;
                    g->gap_next = tail;
                    // The loop goes on behind the tail. It is already at its new place, and a
                    // visit would move it a second time.
                    g = tail;
                }
            }
        } else {
            // cursor ends up at the link behind the last gap that ends at or before the insertion,
            // or at the head if there is none; the filler is chained in there.
            GAPINF** cursor = head;
            for (GAPINF* g = *head; g; g = g->gap_next) {
                oc_poll();
                uint32_t s = start(g), e = end(g);
                if (s > off) g->Gap_OBSOffset += d;
                else if (e <= off) cursor = &g->gap_next;
            }
            // The inserted filler is a gap of its own.
            GAPINF* filler = made(off - base, d & 0xFF);
            filler->gap_next = *cursor;
            *cursor = filler;
        }
        return;
    }
    if (kind == CODE_DEL || kind == CODE_CHG_SUB) {
        const uint32_t d = c->chg_old_sz - c->chg_new_sz;
        // link points at the pointer that leads to the current gap, so a gap can be taken out
        // without knowing the one before it, the first included.
        GAPINF** link = head;
        while (GAPINF* g = *link) {
            oc_poll();
            uint32_t s = start(g), e = end(g);
            if (s < off) {
                // A gap that starts before the deleted bytes loses what they cover. With 8 bytes
                // at 0x10, deleting 2 at 0x12 leaves 6, and deleting 8 at 0x14 cuts it to the 4 in
                // front. One that ends at or before the offset is untouched.
                if (e > off) g->Gap_Size = static_cast<int8_t>(e < off + d ? off - s : static_cast<uint8_t>(g->Gap_Size) - d);
                link = &g->gap_next;
            } else if (s >= off + d) {
                g->Gap_OBSOffset -= d;
                link = &g->gap_next;
            } else if (e <= off + d) {
                *link = g->gap_next;
                // link is not moved on here, as it already leads to the gap that followed the
                // freed one.
                std::free(g);
            } else {
                // The gap starts among the deleted bytes and ends behind them; what is left closes
                // up to the deletion point. Deleting 0x10 to 0x18 from a gap at 0x14 to 0x1C
                // leaves 4 bytes at 0x10.
                g->Gap_Size = static_cast<int8_t>(e - off - d);
                g->Gap_OBSOffset = off - base;
                link = &g->gap_next;
            }
        }
    }
}

void oc_free_allcodch(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* r = oc_subOptHead(SUB_AT(p)); r; r = r->sub_opt_nexttblp) {
            for (auto* c = static_cast<CODCH*>(r->sub_opt_codchgtopp); c;) {
                CODCH* next = c->chg_nexttblp;
                std::free(c);
                c = next;
            }
            // The head is cleared once its records are freed, so a second call finds an empty
            // chain.
            r->sub_opt_codchgtopp = nullptr;
        }
    }
}

void ex_CodeChange_Dump(const OTPassContext& cx, CMPosition piecePos, const OBObject* object, const CODCH* c) {
    if (!piecePos) {
        oc_internal("8874", "OT/ex_dump1", __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if (!object || !c) return;
    const OBSectionSub* piece = SUB_AT(piecePos);
    const SCT_SUB_OPT* first = oc_subOptHead(piece);
    // Pieces of the data group are shown as bytes, since their content is not to be decoded as
    // instructions.
    const bool raw = first && (first->sub_opt_sctinf & SCTINF_DATA_GROUP);
    const bool tagged = cd_checkItem("OC_DUMP", 100);
    CMPosition owner = piece->m_module ? piece->m_module : piecePos;
    const uint32_t size = object->getSize();
    // The bytes decoded and shown as one instruction, or as a byte dump when
    // the codec does not know them.
    auto show = [&](const uint8_t* bytes, uint32_t count, bool asBytes) {
        // The table points at these two local operand records, so both must live until the
        // instruction has been printed.
        EA_TBL_ANY ea[2] = {};
        PSDTBL table{};
        table.psd_eatbl[0] = &ea[0];
        table.psd_eatbl[1] = &ea[1];
        // 0xFFFF stands for no instruction: bytes were asked for, there are none, or the decoder
        // gave that value. Any other result is printed as the length in place of count.
        uint16_t n = asBytes || !count ? 0xFFFF : oc_obtopse(cx, count, bytes, owner, piecePos, c->chg_ob_off, &table);
        if (n == 0xFFFF) {
            printf("(%dByte) ", static_cast<int>(count));
            ex_ByteDump(bytes, static_cast<uint8_t>(count > 255 ? 255 : count));
        } else {
            printf("(%dByte) ", static_cast<int>(n));
            ex_Inst_Print(cx, &table);
        }
    };
    if (c->chg_old_sz != 0) {
        uint8_t old[14] = {};
        // The test keeps the unsigned subtraction from wrapping when the edit starts at or beyond
        // the end. In an object of 0x10 bytes, 4 old bytes at 0x0E are cut to the 2 that exist.
        uint32_t have = c->chg_ob_off < size ? size - c->chg_ob_off : 0;
        uint32_t count = c->chg_old_sz < have ? c->chg_old_sz : have;
        if (count > sizeof old) count = sizeof old;
        object->getAt(c->chg_ob_off, old, count);
        if (tagged) printf("  x%08lx ID:x%p", static_cast<unsigned long>(c->chg_ob_off), static_cast<const void*>(c));
        else printf("Before=>");
        show(old, count, raw);
    }
    if (!tagged) printf("\t");
    // A deletion has no new bytes to show, so its line ends here.
    if (c->chg_new_sz == 0) {
        printf("(%lu)Byte Delete!!!\n", static_cast<unsigned long>(c->chg_old_sz));
        fflush(stdout);
        return;
    }
    if (tagged) {
        // An insertion printed no old part, so it gives its place and record here, with 25 blanks
        // in front of the arrow.
        if (c->chg_old_sz == 0)
            printf("  x%08lx ID:x%p%25s", static_cast<unsigned long>(c->chg_ob_off), static_cast<const void*>(c), "");
        printf(">>>");
    } else {
        printf("After=>");
    }
    // 14 is the 10 bytes of chg_code and the 4 of chg_code_fill, which continue it; a longer edit
    // shows its first 14.
    uint32_t count = c->chg_new_sz < 14 ? c->chg_new_sz : 14;
    // New bytes at or beyond the object's end are shown undecoded.
    show(c->chg_code, count, raw || c->chg_ob_off >= size);
    printf("\n");
    fflush(stdout);
}
