// The VN family's offset records.  The branch source/destination block names
// every branch and call of a code piece with the form, condition and
// displacement width the compiler gave it; the record keeps them with the
// relocation of the branch's target, so that the branch passes can tell the
// target and shorten or lengthen the branch.  The data-in-code block marks
// data the code must never be read as, and the gaps that .ORG and .ALIGN
// leave.  Records of one piece stay in ascending offset; two at one offset
// are a damaged block, except data laid over a branch's place.
#include "OT/iop/in_cainf_vn.h"

#include <algorithm>
#include <cstdio>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_access.h"
#include "OT/iop/in_cainf_forbid.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"

namespace {
// Turns two blocks of a unit into records kept on its code pieces. Each reader walks records of a
// fixed size, finds the piece by section name and gives up with -1 at a damaged one. For a branch,
// in_Make_Offtbl_VN_Branch decodes the instruction if the check byte asks for it, finds the
// target's relocation and symbol, and chains the record last. Data shares that chain, while gaps
// go to in_Chain_OR_AL_INF. Relocations and object code are addressed from the start of the linker
// section sub, chained records from the start of the piece; the two differ by the piece's
// m_offset.
const uint32_t kVnq = 0x800;
const uint32_t kBranchRecord = 14, kDataRecord = 13;

// Only symbols of these four types are put into symtbl_posp; with another type a record has its
// relocation but gets no symbol.
bool plainType(const OBSymbol* s) {
    uint8_t t = s->type();
    return t == 0 || t == 1 || t == 2 || t == 14;
}

// The relocation of the linker section sub at an offset, as a place.
uint32_t relocationAt(const OTPassContext& cx, CMPosition sectionSub, uint32_t offset) {
    return in_Search_Reloc_Pos(cx, sectionSub, offset);
}

// The relocation's symbol into the record, when it is of a plain type; false
// after 8878 for a relocation without any symbol.
bool takeSymbol(const OTPassContext& cx, OFFINF_VN* r, uint32_t place) {
    CMPosition symbol = in_Get_Reloc_Symbol(cx, place);
    if (!symbol) {
        in_internal(cx.reader, "8878", __LINE__, "Position is NULL", "SYM_AT");
        return false;
    }
    // A symbol of another type is not an error: the result is still true and symtbl_posp keeps the
    // value it had.
    if (plainType(SYM_AT(symbol))) r->symtbl_posp = symbol;
    return true;
}

// The first byte of the piece's object code at the section offset, or -1.
int firstByte(CMPosition sectionSub, uint32_t offset) {
    const OBSectionSub* sub = sectionSub ? OBSectionSubList::at(sectionSub) : nullptr;
    const OBObject* code = sub ? sub->m_object : nullptr;
    // A piece without object code and an offset past its end both give -1, which lies outside 0 to
    // 255 and so matches no opcode byte the caller compares with.
    if (!code || offset >= code->getSize()) return -1;
    return code->data()[offset];
}
// What the instruction check leaves for the target search: the relocation
// it found (a place, 0 none) and the offset of the target field inside the
// instruction.
struct InstructionCheck {
    uint32_t relocation = 0;
    uint32_t fieldOffset = 0;
};

bool contradicts(const OTPassContext& cx, const char* name) {
    in_internal(cx.reader, "8061", __LINE__, "The information which corresponds to the instruction contradicts.", name);
    return false;
}

// Decodes the instruction at the section offset and compares it with what
// the check byte says; false after the internal error.  The relocations of
// the operands are those inside the instruction, in ascending offset.
bool checkInstruction(const OTPassContext& cx, const char* name, const SCT_SUB_OPT* record, uint32_t offset,
                      uint8_t check, OFFINF_VN* r, InstructionCheck* out) {
    const CMPosition sectionSub = record->sub_opt_obsecsub_posp;
    const OBSectionSub* sub = OBSectionSubList::at(sectionSub);
    const OBObject* code = sub ? sub->m_object : nullptr;
    const uint32_t size = code ? code->getSize() : 0;
    // The decoder gets at most 14 bytes and no more than the section sub still holds: at offset
    // 0x1FA of 0x200 bytes it gets 6. An offset at or past the end gives 0, and then the decoder
    // is not called.
    const uint32_t available = offset < size ? std::min<uint32_t>(14, size - offset) : 0;
    PSDTBL t{};
    EA_TBL_VN ea[2]{};
    t.psd_eatbl[0] = &ea[0];
    t.psd_eatbl[1] = &ea[1];
    uint16_t length = available ? oc_obtopse(cx, available, code->data() + offset, record->sub_opt_objfil_posp,
                                             sectionSub, offset, &t)
                                : 0xFFFF;
    // The length is compared as a signed number, so the 0xFFFF set for no bytes becomes -1 and
    // fails together with lengths 0 and 1.
    if (static_cast<int16_t>(length) < 2) {
        in_internal(cx.reader, "8060", __LINE__, "The Instruction could not be analyzed.", name);
        return false;
    }
    uint32_t operandRelocation[2] = {};
    // The scan starts behind the first byte and ends after two finds. Entries without a find stay
    // 0, the value for no relocation.
    for (uint32_t k = 1, found = 0; k < length && found < 2; ++k)
        if (uint32_t place = relocationAt(cx, sectionSub, offset + k)) operandRelocation[found++] = place;
    const uint16_t op = t.psd_op;
    const EA_TBL_VN &first = ea[0], &second = ea[1];
    const uint8_t kind = check & 0x1C;
    // The caller drops the record when the result is false, so bits may be added to it before op
    // is compared.
    if (check & 0x04) {
        r->off_bra_kind += 0x0500;
        out->fieldOffset = 1;
        out->relocation = operandRelocation[0];
        if (op != 0x56) return contradicts(cx, name);
    }
    // This form has no relocated target. The two flags set here make the caller skip the target
    // search, and out stays at its zeros.
    if (kind == 0x08) {
        if ((op != 0x06 && op != 0x20) || first.ea_type < 0x15 || first.ea_type > 0x17) return contradicts(cx, name);
        r->off_inf |= OFFVN_INDREG;
        r->off_bra_kind += VNBRA_CHECKED_INDIRECT;
    } else if (kind == 0x10) {
        // Each op has its own entry: 0x58 gives index 1 and adds 0x0C00. The range test must stay
        // in front of the access, as the index is op - 0x57.
        static const uint32_t kBits[] = {0x0800, 0x0C00, 0x1000, 0x1400};
        if (op < 0x57 || op > 0x5A) return contradicts(cx, name);
        r->off_bra_kind += kBits[op - 0x57];
        // The sub-codes are the width classes of the operands' value fields
        // (6 8 bits, 7 16 bits, 9 32 bits).
        const uint8_t sub1 = first.ea_cdisp, sub2 = second.ea_cdisp;
        if ((first.ea_type != 0x12 && first.ea_type != 0x13) || second.ea_type != 0x10 || (sub2 != 6 && sub2 != 7))
            return contradicts(cx, name);
        const bool direct = first.ea_type == 0x13;
        // The two width classes give the place of the target field. With a second class of 6,
        // first classes 6, 7 and 9 put it at 3, 5 and 7; with a second class of 7 it is one byte
        // further, at 4, 6 and 8, and 0x10000 more is added. Classes 7 and 7 thus give offset 6
        // and add 0x20000.
        if (sub2 == 6) {
            // The register form's 0x8000 is added once, below.
            if (direct || sub1 == 6) out->fieldOffset = 3;
            else if (sub1 == 7) out->fieldOffset = 5, r->off_bra_kind += 0x10000;
            else if (sub1 == 9) out->fieldOffset = 7, r->off_bra_kind += 0x20000;
        } else {
            if (direct || sub1 == 6) out->fieldOffset = 4, r->off_bra_kind += 0x10000;
            else if (sub1 == 7) out->fieldOffset = 6, r->off_bra_kind += 0x20000;
            else if (sub1 == 9) out->fieldOffset = 8, r->off_bra_kind += 0x30000;
        }
        // The direct form takes the first relocation of the scan, the other form the one the
        // decoder names. When psd_relinfo lacks 0x08 the relocation stays 0, which checkTarget
        // reports as 8876 for the forms 0x00 and 0x10.
        if (direct) {
            r->off_bra_kind += 0x8000;
            out->relocation = operandRelocation[0];
        } else if (t.psd_relinfo & 0x08) {
            // The displacement's field is patched by the first or the second
            // relocation of the instruction (the address may have the other).
            out->relocation = (t.psd_relinfo & 0x02) ? t.psd_rel_posp2 : t.psd_rel_posp;
        }
    } else if (kind == 0x18) {
        if (op != 0x30 && op != 0x2F) return contradicts(cx, name);
        out->fieldOffset = 1;
        out->relocation = operandRelocation[0];
        // Without a relocation there is no target to follow, so the branch is marked indirect; the
        // caller then skips both the search and checkTarget.
        if (!out->relocation) r->off_inf |= OFFVN_INDREG;
    }
    return true;
}

// The checked target: its relocation must exist and lie at the field.
bool checkTarget(const OTPassContext& cx, const char* name, uint32_t place, uint32_t expected) {
    const OBRelocationList* list = cx.tables.m_relocations;
    // A place counts from 1, so a place equal to the count is still valid and get takes place - 1.
    // The value 0 means none and is reported like a place past the end.
    if (!place || !list || place > list->getCount()) {
        in_internal(cx.reader, "8876", __LINE__, "Position is NULL", "REL_AT");
        return false;
    }
    // Both sides are offsets in the linker section sub. A relocation at another byte belongs to
    // some other field, and taking it would give the branch a wrong target.
    if (list->get(place - 1).offset() != expected) {
        in_internal(cx.reader, "8062", __LINE__, "The offset value of branch destination relocation discords.", name);
        return false;
    }
    return true;
}

}  // namespace

// Terms without a symbol are passed over, so a constant followed by a symbol still gives the
// symbol. Null stands both for a place outside the list and for an expression with no symbol at
// all.
CMPosition in_Get_Reloc_Symbol(const OTPassContext& cx, uint32_t place) {
    const OBRelocationList* list = cx.tables.m_relocations;
    if (!list || place == 0 || place > list->getCount()) return nullptr;
    OBRelocation rel = list->get(place - 1);
    for (uint32_t k = 0, n = rel.termCount(); k < n; ++k)
        if (CMPosition s = rel.term(k).m_symbol) return s;
    return nullptr;
}

// The walk compares the offset argument with the secoffset of the records already chained, so the
// caller must pass the record's own secoffset; any other value would break the ascending order.
// The chain's ends are declared for OFFINF_KX, hence the casts.
void in_Chain_Offtbl_VN(const OTPassContext& cx, OBObjectFile*, const char* name, CMPosition piecePos, uint32_t offset,
                        OFFINF_VN* record) {
    SCT_SUB_OPT* sub = piecePos ? in_Find_SCT_SUB_OPT(piecePos) : nullptr;
    if (!sub) {
        in_internal(cx.reader, "8011", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)", name);
        return;
    }
    // link is the address of the pointer to change, the head or some nexttblp, so that inserting
    // at the front needs no case of its own. With records at 0x10 and 0x20, a new one at 0x18
    // stops with link at the nexttblp of the first.
    auto** link = reinterpret_cast<OFFINF_VN**>(&sub->sub_opt_offinftopp);
    while (*link) {
        oc_poll();
        if ((*link)->secoffset >= offset) break;
        link = &(*link)->nexttblp;
    }
    // A data record is let through and lands in front of the record that already has the offset,
    // because the walk stops at the first offset not below its own.
    if (*link && (*link)->secoffset == offset && !(record->off_inf & OFFVN_DATAINCODE)) {
        in_internal(cx.reader, "8032", __LINE__, "Duplicate Branch Source-Offset", name);
        return;
    }
    record->nexttblp = *link;
    *link = record;
    // A record with nothing behind it is the new end, which also covers the first record of an
    // empty chain.
    if (!record->nexttblp) sub->sub_opt_offinfendp = reinterpret_cast<OFFINF_KX*>(record);
}

// The offset counts from the start of the piece, like secoffset. When records share an offset, the
// one nearest the head is returned. Null means no record there or, after 8011, a piece without its
// SCT_SUB_OPT.
OFFINF_VN* in_Search_Offtbl_VN(const OTPassContext& cx, OBObjectFile*, const char* name, CMPosition piecePos,
                               uint32_t offset) {
    SCT_SUB_OPT* sub = piecePos ? in_Find_SCT_SUB_OPT(piecePos) : nullptr;
    if (!sub) {
        in_internal(cx.reader, "8011", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)", name);
        return nullptr;
    }
    for (auto* r = reinterpret_cast<OFFINF_VN*>(sub->sub_opt_offinftopp); r; r = r->nexttblp) {
        oc_poll();
        if (r->secoffset == offset) return r;
    }
    return nullptr;
}

// The attribute holds the form in 0x30, an absolute target in 0x80 and the condition in its low
// four bits; a set 0x40 moves the field from +1 to +2. The check byte holds the operand class in
// 0xE0 and the check kind in 0x1C. Attribute 0x47 is a conditional branch with condition 7, its
// field at +2 and no VNBRA_D8; 0x10 is a BSR with its field at +1 and VNBRA_D8.
OFFINF_VN* in_Make_Offtbl_VN_Branch(const OTPassContext& cx, OBObjectFile* unit, const char* name, SCT_SUB_OPT* record,
                                    CMPosition piecePos, uint32_t sectionOffset, uint32_t displacement,
                                    uint8_t attribute, uint8_t check) {
    if (!record || !record->sub_opt_objfil_posp || !record->sub_opt_obsecsub_posp) {
        in_internal(cx.reader, "8033", __LINE__, "Illegal Parameter(OBSectionSub Ptr or Offset in SecSub)", name);
        return nullptr;
    }
    const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
    const uint32_t pieceStart = piece ? piece->m_offset : 0;
    const uint8_t form = attribute & 0x30, operandClass = check & 0xE0;
    auto* r = oc_make<OFFINF_VN>();
    if (!r) return nullptr;
    const CMPosition sectionSub = record->sub_opt_obsecsub_posp;
    const uint32_t field = sectionOffset + ((attribute & 0x40) ? 2 : 1);
    // The instruction check: the decoded instruction must be the one the
    // block describes; it gives the offset of the target field inside the
    // instruction and the relocation the decoder found there.
    const uint8_t checkKind = check & 0x1C;
    InstructionCheck decoded;
    // The check must run before the target search, whose condition reads the indirect flags that
    // the check may set.
    if (checkKind && !checkInstruction(cx, name, record, sectionOffset, check, r, &decoded)) return nullptr;
    uint32_t place = 0;
    uint32_t searched = field;
    // An absolute branch, one the check found to be indirect and operand class 0x60 have no target
    // to search; place stays 0 and checkTarget does not run.
    if (!(attribute & 0x80) && !(r->off_inf & OFFVN_INDREG) && !(r->off_bra_kind & VNBRA_CHECKED_INDIRECT) &&
        operandClass != 0x60) {
        if (form == 0x00 || form == 0x10) {
            // After a check the decoder's relocation is taken even when it is 0, so that
            // checkTarget reports the missing one.
            place = checkKind ? decoded.relocation : relocationAt(cx, sectionSub, field);
        } else if (operandClass == 0x80) {
            searched = sectionOffset + 1;
            place = checkKind == 0x18 ? decoded.relocation : relocationAt(cx, sectionSub, searched);
        } else {
            searched = sectionOffset + 1;
            place = relocationAt(cx, sectionSub, searched);
            // A relocation at +1 wins; +2 is tried only when there is none.
            if (!place) {
                searched = sectionOffset + 2;
                place = relocationAt(cx, sectionSub, searched);
            }
            int first = firstByte(sectionSub, sectionOffset);
            // This path is reached by the JSR and JMP forms outside operand classes 0x60 and 0x80,
            // so no other branch gets VNBRA_VNQ_FORM here.
            if ((cx.reader.m_cpuKind & kVnq) && (first == 0x59 || first == 0x5D)) r->off_bra_kind |= VNBRA_VNQ_FORM;
        }
        // A decoded instruction names its target field from its own start.
        if (checkKind && !checkTarget(cx, name, place, sectionOffset + decoded.fieldOffset)) return nullptr;
    }
    if (attribute & 0x80) r->off_inf |= OFFVN_ABS;
    // This has to follow the search: class 0x80 needs its relocation looked up, and a flag already
    // set here would have skipped that.
    if (operandClass == 0x60 || operandClass == 0x80) r->off_inf |= OFFVN_INDREG;
    r->objfil_posp = record->sub_opt_objfil_posp;
    r->obsecsub_posp = record->sub_opt_obobsub_posp;
    r->secsub_posp = sectionSub;
    // With a piece that starts at 0x100, section offset 0x124 is kept as 0x24.
    r->secoffset = sectionOffset - pieceStart;
    r->off_disp = displacement;
    r->reltblp_posp = place;
    if (place) {
        r->off_bra_kind |= VNBRA_REL;
        if (!takeSymbol(cx, r, place)) return nullptr;
    }
    switch (form) {
    case 0x10:
        r->off_bra_kind |= VNBRA_BSR | ((attribute & 0x40) ? 0u : uint32_t{VNBRA_D8});
        break;
    case 0x20:
        r->off_bra_kind |= VNBRA_JSR;
        break;
    case 0x30:
        r->off_bra_kind |= VNBRA_JMP;
        break;
    default:
        r->off_bra_kind |= (attribute & 0x0Fu) | ((attribute & 0x40) ? 0u : uint32_t{VNBRA_D8});
        break;
    }
    // The copies are taken after the last flag is set; a bit added to off_bra_kind later would be
    // missing from off_bra_kindc.
    r->off_bra_kindc = r->off_bra_kind;
    r->off_dispc = r->off_disp;
    in_Chain_Offtbl_VN(cx, unit, name, piecePos, r->secoffset, r);
    return r;
}

// A record is 14 bytes: section name reference, offset and displacement of four bytes each, then
// the attribute and check bytes. The offset counts from the piece, so m_offset is added before the
// branch record is made. A result of -1 leaves the records chained so far in place.
int in_Cmplinfv3_BranchSrcDestDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                  const uint8_t*) {
    const char* formatText = "IOP: Illegal Branch Source/Destination Addition Information :Format!";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_BRANCH_SRC_DEST);
    if (cd_checkItem("OPT_SETUP", 2113)) {
        printf("in_Cmplinfv3_BranchSrcDestDev():IOP Dump\n");
        printf("IOP:Information_Offset = %#x Information_Size = %#x\n", b.m_offset, b.m_size);
        ex_HexDump(start + b.m_offset, b.m_size);
    }
    const MDL_OPT* module = oc_getMdlOpt(unit);
    // A unit without an MDL_OPT counts as not compiled, which decides below what a checked
    // indirect branch does to its piece.
    const bool compiled = module && (module->mdl_inf & OBJ_C);
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        // The size is tested before a byte is read: a block of 30 bytes gives two records, and the
        // 2 bytes left over end in 8009.
        if (!in_IOP_Fits(c, end, kBranchRecord)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        const char* section = in_stringAt(cx.reader, in_IOP_Get4(&c), formatText);
        uint32_t offset = in_IOP_Get4(&c);
        uint32_t displacement = in_IOP_Get4(&c);
        uint8_t attribute = c[0], check = c[1];
        c += 2;
        if (!section) return -1;
        CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
        const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
        if (!piece || !OBSectionSubList::at(piece->m_piece)) {
            in_internal(cx.reader, "8011", __LINE__, CMString("IOP: OBObjectSectionSub Not Found:") + section, name);
            return -1;
        }
        SCT_SUB_OPT* sub = in_Search_sct_sub_opt(cx.tables, unit, piecePos);
        // A forbidden piece ends the whole block with -1, not just this record.
        if (!sub || (sub->sub_opt_inf & SUBINF_FORBID)) return -1;
        OFFINF_VN* r = in_Make_Offtbl_VN_Branch(cx, unit, name, sub, piecePos, piece->m_offset + offset, displacement,
                                                attribute, check);
        if (!r) continue;
        uint32_t kind = r->off_bra_kind & 0x7F;
        // JSR, JMP and absolute branches may go without a relocation. What remains are BSR and the
        // conditional branches, which need one unless the check found them indirect.
        if (kind == VNBRA_JSR || kind == VNBRA_JMP || (attribute & 0x80)) continue;
        if (!(r->off_bra_kind & VNBRA_CHECKED_INDIRECT) && !r->reltblp_posp) {
            in_internal(cx.reader, "8079", __LINE__, "Relocation Not Found BCC/BSR Instruction", name);
            return -1;
        }
        // In a unit without OBJ_C an indirect BSR or conditional branch forbids its whole piece;
        // the record itself stays chained.
        if ((r->off_bra_kind & VNBRA_CHECKED_INDIRECT) && !compiled) sub->sub_opt_inf |= SUBINF_FORBID;
    }
    return 0;
}

// A record is 13 bytes: name reference, offset, size and one flag byte, whose bit 0x80 tells data
// from a gap. Offsets stay relative to the piece, and m_offset is added only to look up a
// relocation.
int in_Cmplinfv3_DataInCodeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t*) {
    const char* formatText = "IOP: Illegal Data in Code Addition Information :";
    const char* overflow = ": Buffer Pointer Overflow!";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_DATA_IN_CODE);
    in_dumpBlock("in_Cmplinfv3_DataInCodeDev", start, b);
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        if (!in_IOP_Fits(c, end, kDataRecord)) {
            in_internal(cx.reader, "8009", __LINE__, CMString(formatText) + overflow, name);
            return -1;
        }
        const char* section = in_stringAt(cx.reader, in_IOP_Get4(&c), formatText);
        uint32_t offset = in_IOP_Get4(&c);
        uint32_t size = in_IOP_Get4(&c);
        uint8_t flags = *c++;
        if (!section) return -1;
        CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
        const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
        if (!piece) {
            in_internal(cx.reader, "8011", __LINE__,
                        CMString("IOP: Data in Code Addition Section Not Found:") + section, name);
            return -1;
        }
        SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(piecePos);
        if (!sub || (sub->sub_opt_inf & SUBINF_FORBID)) return -1;
        if (flags & 0x80) {
            // The search is needed because in_Chain_Offtbl_VN lets a data record share an offset
            // and would not report the clash.
            if (in_Search_Offtbl_VN(cx, unit, name, piecePos, offset)) {
                in_internal(cx.reader, "8077", __LINE__,
                            CMString("Data in Code-Section or Branch Instruction ") + "Exist in OFFINF_VN:" + section,
                            name);
                return -1;
            }
            auto* r = oc_make<OFFINF_VN>();
            if (!r) return -1;
            r->objfil_posp = sub->sub_opt_objfil_posp;
            r->obsecsub_posp = sub->sub_opt_obobsub_posp;
            r->secsub_posp = sub->sub_opt_obsecsub_posp;
            r->secoffset = offset;
            r->off_inf = OFFVN_DATAINCODE;
            r->off_data_size = size;
            // Data may go without a relocation, and a relocation without a symbol is no error
            // here, unlike in takeSymbol. Only the first byte of the data is looked up.
            if (uint32_t place = relocationAt(cx, sub->sub_opt_obsecsub_posp, piece->m_offset + offset)) {
                r->reltblp_posp = place;
                r->off_bra_kind |= VNBRA_REL;
                CMPosition symbol = in_Get_Reloc_Symbol(cx, place);
                if (symbol && plainType(SYM_AT(symbol))) r->symtbl_posp = symbol;
            }
            in_Chain_Offtbl_VN(cx, unit, name, piecePos, offset, r);
        } else {
            auto* g = oc_make<OR_AL_INF>();
            if (!g) return -1;
            // Both offsets of a new gap record begin at the start of the gap.
            g->or_al_gap_secoffset = offset;
            g->or_al_secoffset = offset;
            g->or_al_gap_size = size;
            in_Chain_OR_AL_INF(cx, unit, name, piecePos, offset, g);
            if (cd_checkItem("OPT_SETUP", 2101)) ex_OR_AL_INF_Dump(g);
        }
    }
    return 0;
}
