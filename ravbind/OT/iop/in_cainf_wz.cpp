// The WZ and PQ instruction blocks.  Both are sequences of 21-byte records:
// the section name, the instruction's offset in the unit's piece, the item
// kind and 12 bytes of the kind's data.  The WZ block is parsed whole before
// any record is made, so that a damaged block builds nothing; the PQ block is
// read record by record.
#include "OT/iop/in_cainf_wz.h"

#include <cstdlib>
#include <new>

#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_access.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/oc_serch.h"

namespace {
// Builds the offset chain and the item lists of a unit's pieces from the WZ and PQ blocks, then
// lays data areas over that chain. An item becomes an OFFINF_WZ on its piece's chain; jumps, MOVs,
// labels and ranges also get a record of their own, which off_infptr points to and which is
// appended to a list of its sort. Label symbols need their SYM_OPT beforehand, since a label
// writes its element into it. in_Add_WZ_Data_Range cuts the elements it finds on the chain, so
// elements chained afterwards are not cut.
const uint32_t kRecord = 21;
const uint8_t kBlockWZ = 0xC3, kBlockPQ = 0xC4;

void memoryOverflow() { CMMessage::instance().putMessage(3320); }

// in_IOP_Get4 moves the pointer it is given. Working on a copy leaves the caller's pointer alone,
// so fields can be read at fixed distances from the record's start.
uint32_t get4(const uint8_t* p) {
    const uint8_t* c = p;
    return in_IOP_Get4(&c);
}

// The link to the next record is written through the start of the old tail, so each record type
// put on such a list must have its next pointer as its first member. An empty list is known by its
// null tail.
void append(WZList list, void* record) {
    if (*list.tail) *static_cast<void**>(*list.tail) = record;
    else *list.head = record;
    *list.tail = record;
}

// Elements go to the tail in the order of the block, without sorting. The end pointer counts only
// while there is a head; without one the record starts a new chain.
void chainOffinf(SCT_SUB_OPT* sub, OFFINF_WZ* r) {
    auto* last = reinterpret_cast<OFFINF_WZ*>(sub->sub_opt_offinfendp);
    if (last && sub->sub_opt_offinftopp) last->next = r;
    else sub->sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(r);
    sub->sub_opt_offinfendp = reinterpret_cast<OFFINF_KX*>(r);
}

// The relocation of the piece's linker section sub at an offset of the piece.
uint32_t relocationAt(const OTPassContext& cx, const OBObjectSectionSub* piece, uint32_t offset) {
    // Offsets of items count from the piece, relocations from the linker section sub: in a piece
    // at 0x100, offset 0x22 is searched at 0x122.
    return in_Search_Reloc_Pos(cx, piece->m_piece, piece->m_offset + offset);
}
// Tells the relocation where its instruction starts, as an offset in the linker section sub. The
// place is turned into a list index first, and an index outside the list is ignored.
void setInstructionTop(const OTPassContext& cx, uint32_t place, const OBObjectSectionSub* piece, uint32_t offset) {
    OBRelocationList* list = cx.tables.m_relocations;
    uint32_t index = oc_relIndex(cx, place);
    if (list && index < list->getCount()) list->setInstructionTop(index, piece->m_offset + offset);
}

// The first symbol of the name in the unit's module, with its SYM_OPT; null
// after the internal error.
SYM_OPT* labelSymbol(const OTPassContext& cx, const OBObjectFile* unit, const char* name, const char* label,
                     CMPosition* found) {
    const OBLinkModel* model = cx.tables.m_model;
    CMPosition p = nullptr;
    // Several modules can have a symbol of the same name, so the walk goes on through the entries
    // of the name until one belongs to the unit's module.
    for (OBSymbolHashSub e = model->m_symbols.findSymbol(1, label); e && !p; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (s && s->m_module.get() == unit->m_module) p = e.position();
    }
    if (!p) {
        in_internal(cx.reader, "8043", __LINE__, CMString("OBSymbol Not Found:") + label, name);
        return nullptr;
    }
    SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(p));
    if (!o) {
        in_internal(cx.reader, "8043", __LINE__, CMString("IOP Symbol Arrangement sym_opt table Not Found:") + label,
                    name);
        return nullptr;
    }
    *found = p;
    // The position is handed out only together with a record; after an error *found keeps what the
    // caller had put there.
    return o;
}

// The unit's piece of a section with its SCT_SUB_OPT; false after the error.
bool pieceOf(const OTPassContext& cx, const OBObjectFile* unit, const char* name, const char* section,
             const OBObjectSectionSub** piece, SCT_SUB_OPT** sub) {
    // The piece supplies m_offset and the linker piece, the SCT_SUB_OPT takes the records. Callers
    // may use the two only after a true result.
    CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
    *piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
    if (!*piece) {
        in_internal(cx.reader, "8043", __LINE__,
                    CMString("IOP Section Arrangement OBObjectSectionSub class Not Found:") + section, name);
        return false;
    }
    *sub = in_Get_SCT_SUB_OPT_p(piecePos);
    if (!*sub) {
        in_internal(cx.reader, "8043", __LINE__,
                    CMString("IOP Section Arrangement sct_sub_opt table Not Found:") + section, name);
        return false;
    }
    return true;
}

// The offset record of a WZ item and its length, by kind.
bool wzOffinf(const WZBlockItem& item, uint32_t* offset, uint16_t* kind, uint32_t* length) {
    const WZItemData& d = *item.data;
    *offset = item.offset;
    // Kinds 7 to 9 carry the start of their range in the data, which replaces the item's own
    // offset. A label covers no bytes, so its length is 0.
    switch (item.kind) {
    case 1: case 2: case 4: *kind = OFFWZ_BRANCH, *length = d.operandSize; return true;
    case 3: *kind = OFFWZ_MARKED, *length = d.operandSize; return true;
    case 5: *kind = OFFWZ_MOV, *length = d.operandSize; return true;
    case 6: *kind = OFFWZ_LABEL, *length = 0; return true;
    case 7: case 8: case 9: *offset = d.offset, *kind = OFFWZ_RANGE, *length = d.length; return true;
    default: return false;
    }
}

// Builds the records of one WZ item; false after an error.
bool wzItem(const OTPassContext& cx, OBObjectFile* unit, const char* name, const WZBlockItem& item) {
    const char* section = in_stringAt(cx.reader, item.section, "IOP: Illegal Block(WZ) Addition Information :");
    if (!section) return false;
    const OBObjectSectionSub* piece;
    SCT_SUB_OPT* sub;
    if (!pieceOf(cx, unit, name, section, &piece, &sub)) return false;
    uint32_t offset, length;
    uint16_t kind;
    if (!wzOffinf(item, &offset, &kind, &length)) {
        in_internal(cx.reader, "8001", __LINE__, "[parameter:Illegal Instruction Kind]", in_unitName(cx.reader.m_unit));
        return false;
    }
    // A forbidden piece is no error: the item is skipped with true and the block goes on. As the
    // test comes after the piece and kind checks, a bad record is still reported for such a piece.
    if (sub->sub_opt_inf & SUBINF_FORBID) return true;
    const WZItemData& d = *item.data;
    OFFINF_WZ* r = in_Make_Offtbl_WZ(sub, offset, kind, length);
    if (!r) return false;
    // The element is chained before the record of its kind is made. If a later step fails, it
    // stays on the chain.
    chainOffinf(sub, r);
    switch (kind) {
    case OFFWZ_BRANCH: {
        OFFINF_WZ* mov = nullptr;
        uint32_t relocation = 0;
        // A jump through a register names the MOV that loads it by offset. That MOV must already
        // be on this piece's chain, so its item has to come earlier in the block. off_kind is
        // compared as a whole, so an element with additional flag bits would not be found.
        if (item.kind == 2 && d.movFlag) {
            for (OFFINF_WZ* o = in_WZ_Offinf_Head(sub); o && !mov; o = o->next)
                if (o->secoffset == d.movOffset && o->off_kind == OFFWZ_MOV) mov = o;
            if (!mov) {
                in_internal(cx.reader, "8043", __LINE__, "OFFINF_WZ(for MOV Register) Not Found", name);
                return false;
            }
            // Counts the jumps that depend on this MOV, one for each item that names it.
            if (auto* m = static_cast<MOVINF_WZ*>(mov->off_infptr)) ++m->mov_refcnt;
        }
        if (item.kind == 1) {
            // distance leads from the instruction to its relocated field. For an item at 0x20 with
            // distance 2 the relocation is looked up at 0x22 of the piece, and its instruction top
            // is set to 0x20 plus m_offset.
            relocation = relocationAt(cx, piece, item.offset + d.distance);
            if (!relocation) {
                in_internal(cx.reader, "8043", __LINE__, "OBRelocation(for Label Jump) Not Found", name);
                return false;
            }
            setInstructionTop(cx, relocation, piece, item.offset);
        }
        // The item kind goes along because the valid operand sizes depend on it as well as on the
        // code.
        JSRINF_WZ* j =
            in_Make_Jsrtbl_WZ(cx, item.kind, d.code, d.operandSize, relocation, item.kind == 2 ? mov : nullptr);
        if (!j) return false;
        append(in_WZ_JSR_List(sub), j);
        r->off_infptr = j;
        return true;
    }
    case OFFWZ_MOV: {
        uint32_t relocation = 0;
        // A distance of 0xFF means that the MOV has no relocation; the record is then made with 0.
        if (d.distance != 0xFF) {
            relocation = relocationAt(cx, piece, item.offset + d.distance);
            if (!relocation) {
                in_internal(cx.reader, "8043", __LINE__, "OBRelocation(for MOV Register) Not Found", name);
                return false;
            }
            setInstructionTop(cx, relocation, piece, item.offset);
        }
        MOVINF_WZ* m = in_Make_WZ_MOV_Record(relocation);
        if (!m) return false;
        append(in_WZ_MOV_List(sub), m);
        r->off_infptr = m;
        return true;
    }
    case OFFWZ_LABEL: {
        // A label without a symbol reference keeps its element on the chain but gets no value
        // record.
        if (!d.symbol) return true;
        const char* label = in_stringAt(cx.reader, d.symbol, "IOP: Illegal Block(WZ) Addition Information :");
        CMPosition p = nullptr;
        SYM_OPT* o = label ? labelSymbol(cx, unit, name, label, &p) : nullptr;
        if (!o) return false;
        // The symbol holds one element, so a later label item for the same symbol replaces the
        // earlier one.
        o->sym_lbl_offinfp = r;
        VALUEINF_WZ* v = in_Make_Value_Record(p);
        if (!v) return false;
        append(in_WZ_LBL_List(sub), v);
        r->off_infptr = v;
        return true;
    }
    case OFFWZ_RANGE: {
        CMPosition symbol = nullptr;
        const char* kept = nullptr;
        // Kind 9 may name a symbol, which is looked up with search kind 2 and gets SYM_SAM_FORBID.
        // A reference of 0 leaves the range without a symbol.
        if (item.kind == 9 && d.symbol) {
            kept = in_stringAt(cx.reader, d.symbol, "IOP: Illegal Block(WZ) Addition Information :");
            if (!kept) return false;
            CMPosition e = in_Target_Search_Symbol(cx, unit->m_module, kept, 2);
            symbol = e;
            if (!symbol || !OBSymbolList::at(symbol)) {
                in_internal(cx.reader, "8043", __LINE__, CMString("OBSymbol Not Found:") + kept, name);
                return false;
            }
            SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(symbol));
            if (!o) {
                in_internal(cx.reader, "8043", __LINE__,
                            CMString("IOP Symbol Arrangement sym_opt table Not Found:") + kept, name);
                return false;
            }
            o->sym_opt_forbid |= SYM_SAM_FORBID;
        }
        // Item kinds 7, 8 and 9 become range kinds 1, 2 and 3. Kind 8 has a value of four bytes,
        // the other two a single byte in value8.
        uint8_t rangeKind = static_cast<uint8_t>(item.kind - 6);
        uint32_t value = item.kind == 8 ? d.value : d.value8;
        OR_A_GAP_INF* g = in_Make_Range_Record(rangeKind, value, r, item.kind == 9 ? d.attribute : 0, symbol);
        if (!g) return false;
        append(in_WZ_RNG_List(sub), g);
        r->off_infptr = g;
        // The search above can end at a definition outside the unit, so the module's own entry of
        // the name is looked up and marked as well.
        if (kept) {
            CMPosition p = nullptr;
            SYM_OPT* o = labelSymbol(cx, unit, name, kept, &p);
            if (!o) return false;
            o->sym_opt_forbid |= SYM_SAM_FORBID;
        }
        return true;
    }
    default: return true;
    }
}
}  // namespace

// Fills an element with the piece's positions but does not chain it; that is left to the caller,
// which either appends it or puts it between two others.
OFFINF_WZ* in_Make_Offtbl_WZ(const SCT_SUB_OPT* sub, uint32_t offset, uint16_t kind, uint32_t length) {
    auto* r = oc_make<OFFINF_WZ>(0);
    if (!r) {
        memoryOverflow();
        return nullptr;
    }
    r->objfil_posp = sub->sub_opt_objfil_posp;
    r->obsecsub_posp = sub->sub_opt_obobsub_posp;
    r->secsub_posp = sub->sub_opt_obsecsub_posp;
    r->secoffset = offset;
    r->off_kind = kind;
    r->off_gapsize = length;
    return r;
}

// Checks the item kind w, the code k and the operand size s against each other and derives
// jsr_size, before any memory is taken. The size is not always s: code 19 accepts only s 1 with w
// 4 and stores 0, code 20 only s 3 with w 4 and stores 2.
JSRINF_WZ* in_Make_Jsrtbl_WZ(const OTPassContext& cx, uint8_t w, uint8_t k, uint8_t s, uint32_t relocation,
                             OFFINF_WZ* mov) {
    const char* wrong = nullptr;
    int size = -1;
    const char* badSize = "[parameter:Illegal Operand Size]";
    const char* badKind = "[parameter:Illegal Instruction Kind]";
    const char* badBoth = "[parameter:Illegal Operand Size Or Instruction Kind]";
    switch (k) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 12: case 13: case 14:
        if (s == 2) size = 2;
        else wrong = badSize;
        break;
    case 2: case 9:
        if (s >= 1 && s <= 3) size = s;
        else wrong = badSize;
        break;
    case 15:
        // For code 15 with size 2 the item kind decides: kind 1 gives 2, kind 2 gives 5, and
        // another kind leaves -1 and so reports the instruction kind. The comma matters, as wrong
        // is worked out from the size just set.
        if (s == 1 || s == 3 || s == 4) size = s;
        else if (s == 2) size = w == 1 ? 2 : w == 2 ? 5 : -1, wrong = size < 0 ? badKind : nullptr;
        else wrong = badSize;
        break;
    case 16:
        if (s == 2) size = w == 2 ? 5 : -1, wrong = size < 0 ? badKind : nullptr;
        else if (s == 3 || s == 4) size = s;
        else wrong = badSize;
        break;
    case 17: case 18:
        if (s == 2 && w == 2) size = 5;
        else wrong = badBoth;
        break;
    case 19:
        if (s == 1 && w == 4) size = 0;
        else wrong = badBoth;
        break;
    case 20:
        if (s == 3 && w == 4) size = 2;
        else wrong = badBoth;
        break;
    default: wrong = badKind; break;
    }
    // Each case sets either wrong or a size of 0 or more, so the -1 that size starts with does not
    // reach jsr_size.
    if (wrong) {
        in_internal(cx.reader, "8001", __LINE__, wrong, in_unitName(cx.reader.m_unit));
        return nullptr;
    }
    auto* j = oc_make<JSRINF_WZ>(0);
    if (!j) {
        memoryOverflow();
        return nullptr;
    }
    j->jsr_reltbl_posp = relocation;
    j->jsr_code = k;
    j->jsr_size = static_cast<uint8_t>(size);
    j->jsr_movoffp = mov;
    return j;
}

// A relocation of 0 stands for a MOV that has none.
MOVINF_WZ* in_Make_WZ_MOV_Record(uint32_t relocation) {
    auto* m = oc_make<MOVINF_WZ>(0);
    if (!m) {
        memoryOverflow();
        return nullptr;
    }
    m->mov_reltbl_posp = relocation;
    return m;
}

// Serves both blocks. The record points back to its element on the offset chain, and the attribute
// byte of a kind 9 item ends up in nextInstSize.
OR_A_GAP_INF* in_Make_Range_Record(uint8_t rangeKind, uint32_t value, OFFINF_WZ* record, uint8_t attribute,
                                   CMPosition symbol) {
    auto* g = oc_make<OR_A_GAP_INF>(0);
    if (!g) {
        memoryOverflow();
        return nullptr;
    }
    g->ubytOrAlKind = rangeKind;
    g->value = value;
    g->record = record;
    g->nextInstSize = attribute;
    g->headSymbol = symbol;
    return g;
}

// The item kind and the operand size are taken but not used, and the code is stored as it comes,
// without the checks of in_Make_Jsrtbl_WZ. Unlike the WZ jump record, this one points back to its
// element on the offset chain.
JSRINF_QC* in_Make_PQ_Jump_Record(uint8_t, uint8_t code, uint8_t, uint32_t relocation, uint8_t attribute,
                                  uint32_t value1, uint32_t value2, OFFINF_WZ* record) {
    auto* j = oc_make<JSRINF_QC>(0);
    if (!j) {
        memoryOverflow();
        return nullptr;
    }
    j->jsr_reltbl_posp = relocation;
    j->jsr_code = code;
    j->jsr_attribute = attribute;
    j->jsr_value[0] = value1;
    j->jsr_value[1] = value2;
    j->jsr_offinfp = record;
    return j;
}

// The value is the position of the label's symbol.
VALUEINF_WZ* in_Make_Value_Record(CMPosition value) {
    auto* v = oc_make<VALUEINF_WZ>(0);
    if (!v) {
        memoryOverflow();
        return nullptr;
    }
    v->val_value = value;
    return v;
}

// Each item owns its data, so both are deleted, and next is read before its item goes. The list is
// null afterwards, so a second call does nothing.
void in_clearBlockWZIFBuffer(WZBlockItem** list) {
    for (WZBlockItem* i = *list; i;) {
        WZBlockItem* next = i->next;
        delete i->data;
        delete i;
        i = next;
    }
    *list = nullptr;
}

// Turns the bytes from start up to end into a list in block order, which the caller must release
// with in_clearBlockWZIFBuffer. On a failure the list is released here and left null, so the
// caller has nothing to free.
int in_expandBlockWZIOP(const OTPassContext& cx, const uint8_t* start, const uint8_t* end, const char* name,
                        WZBlockItem** list) {
    *list = nullptr;
    WZBlockItem* last = nullptr;
    for (const uint8_t* c = start; c < end; c += kRecord) {
        oc_poll();
        if (!in_IOP_Fits(c, end, kRecord)) {
            in_clearBlockWZIFBuffer(list);
            in_internal(cx.reader, "8009", __LINE__, "IOP: Illegal Block(WZ) Addition Information :Format!", name);
            return -1;
        }
        auto* item = new (std::nothrow) WZBlockItem();
        auto* d = new (std::nothrow) WZItemData();
        // Either of the two may have failed alone. Both are deleted, which does nothing for the
        // null one.
        if (!item || !d) {
            delete item;
            delete d;
            in_clearBlockWZIFBuffer(list);
            memoryOverflow();
            return -1;
        }
        item->section = get4(c);
        item->offset = get4(c + 4);
        item->kind = c[8];
        item->data = d;
        const uint8_t* x = c + 9;
        // The 12 data bytes are laid out differently for each kind, and fields a kind does not
        // have keep their initial value. The length is four bytes for kinds 7 and 8 but one byte
        // for kind 9.
        switch (item->kind) {
        case 1: d->code = x[0], d->operandSize = x[1], d->distance = x[2]; break;
        case 2: d->code = x[0], d->operandSize = x[1], d->movFlag = x[2], d->movOffset = get4(x + 4); break;
        case 3: d->operandSize = x[1]; break;
        case 4: d->code = x[0], d->operandSize = x[1]; break;
        case 5: d->operandSize = x[0], d->distance = x[1], d->offset = get4(x + 4), d->value = get4(x + 8); break;
        case 6: d->symbol = get4(x); break;
        case 7: d->offset = get4(x), d->length = get4(x + 4), d->value8 = x[8]; break;
        case 8: d->offset = get4(x), d->length = get4(x + 4), d->value = get4(x + 8); break;
        case 9:
            d->offset = get4(x), d->length = x[4], d->attribute = x[5], d->value8 = x[6], d->symbol = get4(x + 8);
            break;
        default:
            // The item is linked only after its kind is known, so clearing the list would miss it
            // and it must be deleted here.
            delete item;
            delete d;
            in_clearBlockWZIFBuffer(list);
            in_internal(cx.reader, "8001", __LINE__, "[parameter:Illegal Instruction Kind]",
                        in_unitName(cx.reader.m_unit));
            return -1;
        }
        if (last) last->next = item;
        else *list = item;
        last = item;
    }
    return 0;
}

// Works in two passes: the whole block is expanded first, then the items are built in block order,
// which lets a jump find an earlier MOV. A missing block is no error. An item that fails in the
// second pass leaves the records of the items before it in place.
int in_Cmplinfv5_BlockWZDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                            const uint8_t*) {
    INBlockLocation b = in_blockLocation(cx.reader, kBlockWZ);
    if (!b.m_size) return 0;
    in_dumpBlock("in_Cmplinfv5_BlockWZDev", start, b);
    WZBlockItem* list = nullptr;
    if (in_expandBlockWZIOP(cx, start + b.m_offset, start + b.m_offset + b.m_size, name, &list) != 0) return -1;
    for (const WZBlockItem* i = list; i; i = i->next) {
        oc_poll();
        if (!wzItem(cx, unit, name, *i)) {
            // The expanded items are only a buffer and are released on this way out too; the
            // records made from them do not refer to them.
            in_clearBlockWZIFBuffer(&list);
            return -1;
        }
    }
    in_clearBlockWZIFBuffer(&list);
    return 0;
}

// Builds each record as it is read, so what precedes a damaged record stays chained. The label and
// range lists are those of the WZ block, but jumps go to a list of their own with JSRINF_QC
// records.
int in_Cmplinfv5_BlockPQDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                            const uint8_t*) {
    const char* formatText = "IOP: Illegal Block(PQ) Addition Information :";
    INBlockLocation b = in_blockLocation(cx.reader, kBlockPQ);
    if (!b.m_size) return 0;
    in_dumpBlock("in_Cmplinfv5_BlockPQDev", start, b);
    const uint8_t* end = start + b.m_offset + b.m_size;
    for (const uint8_t* c = start + b.m_offset; c < end; c += kRecord) {
        oc_poll();
        // A record cut short by the block's end is a damaged block; nothing
        // past the end is read.
        if (!in_IOP_Fits(c, end, kRecord)) {
            in_internal(cx.reader, "8009", __LINE__, CMString(formatText) + "Format!", name);
            return -1;
        }
        const char* section = in_stringAt(cx.reader, get4(c), formatText);
        if (!section) return -1;
        uint32_t offset = get4(c + 4);
        uint8_t kind = c[8];
        const uint8_t* x = c + 9;
        const OBObjectSectionSub* piece;
        SCT_SUB_OPT* sub;
        if (!pieceOf(cx, unit, name, section, &piece, &sub)) return -1;
        uint16_t offKind = 0;
        uint32_t length = 0;
        // Kind 7 takes the start of its range from the data, the others use the offset in the
        // record. Kind 2 is accepted only when its third data byte is 0. Every refused kind leaves
        // offKind at 0 and ends in 8001.
        switch (kind) {
        case 1: offKind = OFFWZ_BRANCH, length = x[1]; break;
        case 2: offKind = x[2] == 0 ? OFFWZ_BRANCH : 0, length = x[1]; break;
        case 3: case 4: offKind = OFFWZ_MARKED, length = x[1]; break;
        case 6: offKind = OFFWZ_LABEL; break;
        case 7: offKind = OFFWZ_RANGE, offset = get4(x), length = get4(x + 4); break;
        case 8: offKind = OFFPQ_AREA, length = get4(x); break;
        default: break;
        }
        if (!offKind) {
            in_internal(cx.reader, "8001", __LINE__, "[parameter:Illegal Instruction Kind]",
                        in_unitName(cx.reader.m_unit));
            return -1;
        }
        // Only this record is skipped for a forbidden piece, and only after its kind was found
        // valid.
        if (sub->sub_opt_inf & SUBINF_FORBID) continue;
        OFFINF_WZ* r = in_Make_Offtbl_WZ(sub, offset, offKind, length);
        if (!r) return -1;
        chainOffinf(sub, r);
        if (offKind == OFFWZ_BRANCH) {
            uint8_t code = x[0];
            uint32_t relocation = 0;
            // A kind 1 jump needs a relocation unless its code is 0x13 or 0x16. x[2] is the
            // distance from the instruction to the relocated field.
            if (kind == 1 && code != 0x13 && code != 0x16) {
                relocation = relocationAt(cx, piece, offset + x[2]);
                if (!relocation) {
                    in_internal(cx.reader, "8043", __LINE__, "OBRelocation(for Label Jump) Not Found", name);
                    return -1;
                }
                setInstructionTop(cx, relocation, piece, offset);
            }
            JSRINF_QC* j = in_Make_PQ_Jump_Record(kind, code, x[1], relocation, x[3], 0, 0, r);
            if (!j) return -1;
            append(in_PQ_JSR_List(sub), j);
            r->off_infptr = j;
        } else if (offKind == OFFWZ_LABEL) {
            uint32_t labelAt = get4(x);
            // Without a symbol reference the element stays on the chain as a plain label.
            if (!labelAt) continue;
            const char* label = in_stringAt(cx.reader, labelAt, formatText);
            CMPosition p = nullptr;
            SYM_OPT* o = label ? labelSymbol(cx, unit, name, label, &p) : nullptr;
            if (!o) return -1;
            o->sym_lbl_offinfp = r;
            VALUEINF_WZ* v = in_Make_Value_Record(p);
            if (!v) return -1;
            append(in_WZ_LBL_List(sub), v);
            r->off_infptr = v;
        } else if (offKind == OFFWZ_RANGE) {
            // Ranges of this block have the fixed range kind 1 and value 2 and no symbol.
            OR_A_GAP_INF* g = in_Make_Range_Record(1, 2, r, 0, nullptr);
            if (!g) return -1;
            append(in_WZ_RNG_List(sub), g);
            r->off_infptr = g;
        }
    }
    return 0;
}

namespace {
// The range an element of the offset chain covers: a size of 0 ends at its
// start.
uint32_t rangeEnd(const OFFINF_WZ* x) { return x->off_gapsize ? x->secoffset + x->off_gapsize - 1 : x->secoffset; }

// A new element [s, e] in front of x (at the tail when x is null), behind
// before; the element made, or null after 3320.
OFFINF_WZ* linkRange(SCT_SUB_OPT* sub, OFFINF_WZ*& before, OFFINF_WZ* x, uint32_t s, uint32_t e, uint16_t flags) {
    // Both ends are part of the range, hence the + 1: 0x18 to 0x1F is a size of 8. The caller must
    // keep s no greater than e.
    OFFINF_WZ* r = in_Make_Offtbl_WZ(sub, s, flags, e - s + 1);
    if (!r) return nullptr;
    r->next = x;
    if (before) before->next = r;
    else sub->sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(r);
    if (!x) sub->sub_opt_offinfendp = reinterpret_cast<OFFINF_KX*>(r);
    // before moves on to the new element, so that a second call with the same x puts its element
    // between the two.
    before = r;
    return r;
}
}  // namespace

// Lays the range over the chain: bytes no element covers get new elements with flags, and covered
// bytes get flags added to those they have. Laying 0x18 to 0x27 over an element 0x10 to 0x1F gives
// 0x10 to 0x17 unchanged, 0x18 to 0x1F with both flags and 0x20 to 0x27 with the new ones. The
// walk relies on ascending offsets. The result is 0 on every path, also when memory runs out.
int in_Add_WZ_Data_Range(const OTPassContext& cx, SCT_SUB_OPT* sub, uint32_t offset, uint16_t flags, uint32_t size) {
    if (!sub || !size || !(cx.reader.m_cpuKind & 0x18000)) return 0;
    // E is the last byte of the range, and c the first byte not yet placed. Each step either moves
    // c or x forward.
    const uint32_t E = offset + size - 1;
    uint32_t c = offset;
    OFFINF_WZ* before = nullptr;
    OFFINF_WZ* x = in_WZ_Offinf_Head(sub);
    while (x) {
        oc_poll();
        const uint32_t xs = x->secoffset, xe = rangeEnd(x);
        uint32_t s = 0, e = 0, length = 0;
        const int where = cm_intersectRange(xs, xe, c, E, s, e, length);
        if (where == 1) {
            // x lies behind what is left
            linkRange(sub, before, x, c, E, flags);
            return 0;
        }
        // x ends before what is left, so it is only stepped over.
        if (where != 0) {
            before = x;
            x = x->next;
            continue;
        }
        // The bytes in front of x are free and get their own element. x is then tested again, now
        // with c at its start.
        if (c < s) {
            if (!linkRange(sub, before, x, c, s - 1, flags)) return 0;
            c = s;
            continue;
        }
        if (xs == s) {
            // x reaches past the range and is split. For x from 0x20 to 0x2F and an end of 0x27, a
            // new element takes 0x20 to 0x27 with both flags, and x itself, with its off_infptr,
            // keeps 0x28 to 0x2F, a size of 8.
            if (xe > E) {
                linkRange(sub, before, x, c, E, static_cast<uint16_t>(x->off_kind | flags));
                x->secoffset = E + 1;
                x->off_gapsize = xe - E;
                return 0;
            }
            // An element of size 0 has no bytes to flag, so it stays as it is and c does not move.
            // The rest of the range goes behind it, so a label stays in front of the data that
            // begins at its offset.
            if (!x->off_gapsize) {
                if (!x->next) {
                    before = x;
                    linkRange(sub, before, nullptr, c, E, flags);
                    return 0;
                }
                before = x;
                x = x->next;
                continue;
            }
            // x lies wholly inside the range, so it only gains the flags.
            x->off_kind |= flags;
            c = e + 1;
        } else {
            // x starts in front of what is left: its head keeps its flags
            const uint16_t own = x->off_kind;
            if (!linkRange(sub, before, x, xs, s - 1, own)) return 0;
            // The range ends inside x, which therefore falls into three parts: the head made
            // above, the flagged middle made here, and x itself as the unflagged tail.
            if (E < xe) {
                linkRange(sub, before, x, s, E, static_cast<uint16_t>(own | flags));
                x->secoffset = E + 1;
                x->off_gapsize = xe - E;
                return 0;
            }
            // The range covers x up to its end: x shrinks to the covered part and takes the flags,
            // its head being an element of its own by now.
            x->secoffset = s;
            x->off_gapsize = xe - s + 1;
            x->off_kind |= flags;
            if (E == xe) return 0;
            c = xe + 1;
        }
        if (c > E) return 0;
        before = x;
        x = x->next;
    }
    // Whatever is left behind the last element becomes the new tail.
    if (c <= E) linkRange(sub, before, nullptr, c, E, flags);
    return 0;
}

// Walks records of 13 bytes, of which the first 12 are used: name reference, offset in the piece
// and size. The piece and its SCT_SUB_OPT must exist for each record, even for one that adds no
// range.
int in_Cmplinfv3_SectionArrangeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name,
                                   const uint8_t* start) {
    INBlockLocation b = in_blockLocation(cx.reader, IOP_ENDIAN_AREA);
    if (!b.m_size) return 0;
    const uint8_t* end = start + b.m_offset + b.m_size;
    for (const uint8_t* c = start + b.m_offset; c < end; c += 13) {
        oc_poll();
        if (!in_IOP_Fits(c, end, 13)) {
            in_internal(cx.reader, "8009", __LINE__, "Illegal $iop section size information", name);
            return -1;
        }
        const char* section = in_stringAt(cx.reader, get4(c), "Illegal $iop section size information");
        if (!section) return -1;
        const OBObjectSectionSub* piece;
        SCT_SUB_OPT* sub;
        if (!pieceOf(cx, unit, name, section, &piece, &sub)) return -1;
        const OBSectionSub* linkerPiece = OBSectionSubList::at(piece->m_piece);
        const OBSection* owner = linkerPiece ? linkerPiece->m_owner : nullptr;
        // Only sections of type 1 with attribute bit 0x4 get a range; records of others, or of a
        // piece without an owner section, are passed over without an error.
        if (owner && owner->m_type == 1 && (owner->m_attribute & 0x4))
            in_Add_WZ_Data_Range(cx, sub, get4(c + 4), OFFPQ_AREA, get4(c + 8));
    }
    return 0;
}
