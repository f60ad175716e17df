// The short-format pass of the VNQ model.
#include "OT/varaccess/sf_main_vn.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_symname.h"
#include "OT/update/ot_udphase_vn.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "OT/sf_main";

enum : uint16_t { ADD = 0, AND = 3, CMP = 37, EXTS = 44, EXTU = 45, MOV = 53, NEG = 58, NOT = 60, OR = 61,
                  ROTL = 65, ROTXR = 68, SHAL = 71, SHLR = 74, SUB = 79, XOR = 84, MOVA_B = 101, MOVA_L = 103 };
enum : uint16_t { K_REG = 1, K_IMM = 2, K_ABS8 = 12 };

bool isDisplacementKind(uint16_t k) { return k >= 8 && k <= 11; }

bool traced(uint32_t item) { return cd_checkItem("OPT_SHORT_FORMAT", item) != 0; }

const OBObjectSectionSub* partOf(const SCT_SUB_OPT* record) {
    return record && record->sub_opt_obobsub_posp
               ? static_cast<const OBObjectSectionSub*>(record->sub_opt_obobsub_posp->m_data)
               : nullptr;
}

// The record of the piece whose part holds the offset.
SCT_SUB_OPT* recordAt(const OBSectionSub* piece, uint32_t offset) {
    for (SCT_SUB_OPT* r = piece ? oc_subOptHead(piece) : nullptr; r; r = r->sub_opt_nexttblp) {
        const OBObjectSectionSub* part = partOf(r);
        if (part && offset >= part->m_offset && offset < part->m_offset + part->m_size) return r;
    }
    return nullptr;
}

// Whether a unit (its object file) still carries the information the pass reads.
bool unitUsable(CMPosition objFilePos) {
    const OBObjectFile* file = objFilePos ? OBF_AT(objFilePos) : nullptr;
    if (!file) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return false;
    }
    if (oc_CheckObf(file, 1)) return false;
    const OBModule* module = file->m_module ? OBModuleList::at(file->m_module) : nullptr;
    if (!module) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return false;
    }
    if (oc_CheckMdl(module, 1)) return false;
    const MDL_OPT* m = oc_getMdlOpt(file);
    return m && !(m->mdl_inf & DEL_ON) && (m->mdl_inf & MDL_IOPINC);
}
}  // namespace

bool OTSFOptVN::sf_moduleAllows(CMPosition objFilePos) {
    const OBObjectFile* file = objFilePos ? OBF_AT(objFilePos) : nullptr;
    if (!file) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return false;
    }
    const MDL_OPT* m = oc_getMdlOpt(file);
    return m && !(m->mdl_opt_forbid & 0x200) && (m->mdl_support_opt & 0x200);
}

OTSFOptVN::OTSFOptVN(const OTPassContext& cx) : m_cx(cx) {
    m_psd.psd_eatbl[0] = &m_ea[0];
    m_psd.psd_eatbl[1] = &m_ea[1];
    const uint32_t limit = m_cx.globals.m_spaceLimit;
    m_model = limit == 0xFFFF ? 0 : limit == 0xFFFFF ? 1 : limit == 0xFFFFFF ? 2 : limit == 0xFFFFFFF ? 3 : 4;
}

OTSFOptVN::~OTSFOptVN() = default;

bool OTSFOptVN::sf_sub_check(const OBSectionSub* piece) {
    return piece && (piece->m_type & 1) && (piece->m_attribute & 4) && !oc_CheckSub(piece, 0xF) &&
           !piece->m_absolute && oc_subOptHead(piece) && piece->m_romLink != 0xFFFFFFFEu;
}

bool OTSFOptVN::sf_sym_check(CMPosition symbolPos) {
    const OBSymbol* s = symbolPos ? SYM_AT(symbolPos) : nullptr;
    if (!s || oc_CheckSymbol(s, 0x80) || !oc_CheckSymbol(s, 0x200)) return false;
    const OBSectionSub* piece = s->m_piece.get() ? SUB_AT(s->m_piece.get()) : nullptr;
    if (!piece || !(piece->m_type & 1) || !(piece->m_attribute & 4) || piece->m_romLink == 0xFFFFFFFEu) return false;
    const SCT_SUB_OPT* r = recordAt(piece, s->m_value);
    if (!r || (r->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID))) return false;
    const SYM_OPT* o = oc_findSymOpt(s);
    if (!o || (o->sym_opt_forbid & 0x200)) return false;
    return unitUsable(r->sub_opt_objfil_posp);
}

uint32_t OTSFOptVN::sf_functionSize(CMPosition symbolPos) {
    const OBSymbol* s = symbolPos ? SYM_AT(symbolPos) : nullptr;
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    const SYM_OPT* o = oc_findSymOpt(s);
    return o && ((o->sym_opt_inf & SYMINF_OBJ_C) || (o->sym_opt_showinf & CRT_SYM)) ? s->m_size : 0;
}

bool OTSFOptVN::sf_checkAlignArea(const SCT_SUB_OPT* record, uint32_t address, uint32_t& length) {
    const OBObjectSectionSub* part = partOf(record);
    const uint32_t start = part ? part->m_offset : 0;
    for (const auto* a = static_cast<const OR_AL_INF*>(record->sub_opt_or_al_topp); a; a = a->or_al_nextp) {
        oc_poll();
        const uint32_t point = a->or_al_gap_secoffset + start;
        if (point > address) {
            length = point - address;
            return false;
        }
    }
    return true;
}

bool OTSFOptVN::sf_checkDataArea(const SCT_SUB_OPT* record, uint32_t address, uint32_t& length) {
    const OBObjectSectionSub* part = partOf(record);
    const uint32_t start = part ? part->m_offset : 0;
    for (auto* r = reinterpret_cast<const OFFINF_VN*>(record->sub_opt_offinftopp); r; r = r->nexttblp) {
        oc_poll();
        if ((r->off_inf & DEL_ON) || !(r->off_inf & OFF_DATAINCODE)) continue;
        const uint32_t at = start + r->secoffset;
        if (address < at) return true;
        if (address < at + r->off_data_size) {
            length = r->off_data_size;
            return false;
        }
    }
    return true;
}

bool OTSFOptVN::sf_decode(CMPosition objFilePos, CMPosition piecePos, uint32_t address) {
    m_work = CODCH{};
    m_psd = PSDTBL{};
    m_psd.psd_eatbl[0] = &m_ea[0];
    m_psd.psd_eatbl[1] = &m_ea[1];
    m_ea[0] = m_ea[1] = EA_TBL_VN{};
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    if (!piece->m_object) return false;
    uint8_t code[14] = {};
    const uint32_t size = piece->m_object->getSize();
    const uint32_t got = address < size ? (size - address < sizeof code ? size - address : uint32_t(sizeof code)) : 0;
    if (!got || !piece->m_object->getAt(address, code, got)) return false;
    const uint16_t length = oc_obtopse(m_cx, got, code, objFilePos, piecePos, address, &m_psd);
    if (length == 0xFFFF || length == 0) return false;
    m_work.chg_old_sz = length;
    return true;
}

uint16_t OTSFOptVN::sf_classify() const {
    const uint16_t o = m_psd.psd_op, k1 = m_ea[0].ea_type, k2 = m_ea[1].ea_type;
    const bool two = o == ADD || o == AND || o == CMP || o == MOV || o == OR || o == SUB || o == XOR ||
                     (o >= MOVA_B && o <= MOVA_L);
    const bool one = o == EXTS || o == EXTU || o == NEG || o == NOT || (o >= ROTL && o <= ROTXR) ||
                     (o >= SHAL && o <= SHLR);
    if (traced(2)) {
        ex_Inst_Print(m_cx, &m_psd);
        std::printf("\n");
    }
    if (!two && !one) return 0;
    if (two && k1 == K_IMM) return isDisplacementKind(k2) ? 5 : 1;
    if (isDisplacementKind(k1)) return isDisplacementKind(k2) ? 4 : 2;
    if (isDisplacementKind(k2)) return 3;
    if (k1 >= 29 && k1 <= 32) return 4;
    if ((k1 >= 24 && k1 <= 28) || k1 == 33) return 3;
    return 0;
}

bool OTSFOptVN::reaches16(uint32_t value) const {
    static const uint32_t kTop[5] = {0xFFFF, 0xFFFFF, 0xFFFFFF, 0xFFFFFFF, 0xFFFFFFFF};
    const uint32_t top = kTop[m_model < 5 ? m_model : 4];
    return (value >= 1 && value <= 0x7FFF) || (value >= top - 0x7FFF && value <= top);
}

uint8_t OTSFOptVN::sf_selectWidth(uint16_t kind, uint8_t width, uint32_t value) const {
    const uint16_t o = m_psd.psd_op;
    const int s = m_psd.psd_size;
    const EA_TBL_VN& second = m_ea[1];
    if (kind == K_IMM) {
        if (o == MOV && value <= 15 && second.ea_type == K_ABS8 && second.ea_cdisp != SFW_8) {
            if (width == SFW_4) return 0;
            if (width == SFW_16 && s == 2) return 6;
            if (width == SFW_8 && s != 4) return 8;
        }
        if (o == MOV && value <= 0xFF) {
            if (width == SFW_32 && second.ea_type != K_REG) return 2;
            if (width == SFW_16 && second.ea_type != K_REG && s != 1) return 5;
            if (width == SFW_4) return 11;
        }
        if (value <= 0xFFFF) {
            if (width == SFW_32) return 1;
            if (value >= 0x100 && width == SFW_8 && s != 1) return 14;
            if (value >= 0x10 && width == SFW_4 && s == 2) return 12;
            return 0;
        }
        if (width == SFW_16 && s == 4) return 16;
        if (width == SFW_8 && s == 4) return 15;
        return 0;
    }
    const bool scaled = (s == 1 || s == 2 || s == 4) && value % uint32_t(s) == 0 && value >= uint32_t(s) &&
                        value <= 3u * uint32_t(s);
    if (kind != K_REG && scaled) return width == SFW_32 ? 4 : width == SFW_16 ? 7 : 0;
    if (reaches16(value)) return width == SFW_32 ? 1 : width == SFW_2 ? 9 : 0;
    if (value == 0) return width == SFW_32 ? 1 : 0;
    return width == SFW_16 ? 16 : width == SFW_2 ? 10 : 0;
}

bool OTSFOptVN::sf_targetValue(const OTPassContext& cx, uint32_t place, uint32_t& value, CMPosition& targetPiece) {
    const OBRelocationList* list = cx.tables.m_relocations;
    if (!list || !place || place - 1 >= list->getCount()) return false;
    OBRelocation rel = list->get(place - 1);
    for (uint32_t k = 0; k < rel.termCount(); ++k) {
        const OBRelocationTerm term = rel.term(k);
        CMPosition p = term.m_symbol;
        const OBSymbol* s = p ? SYM_AT(p) : nullptr;
        if (!s) continue;
        if (s->m_sectionIndex == 0 && s->m_link.get()) {
            p = s->m_link.get();
            s = SYM_AT(p);
        }
        if (!s || !s->m_piece.get()) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return false;
        }
        targetPiece = s->m_piece.get();
        value = oc_offset_to_abs_2(cx, SUB_AT(targetPiece), uint32_t(rel.term(0).m_addend) + s->m_value);
        return true;
    }
    oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
    return false;
}

bool OTSFOptVN::sf_rel_check(const OTPassContext& cx, uint32_t place) {
    const OBRelocationList* list = cx.tables.m_relocations;
    if (!list || !place || place - 1 >= list->getCount()) return false;
    OBRelocation rel = list->get(place - 1);
    const OBSymbol* s = nullptr;
    for (uint32_t k = 0; k < rel.termCount() && !s; ++k) s = rel.term(k).m_symbol ? SYM_AT(rel.term(k).m_symbol) : nullptr;
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return false;
    }
    if (s->m_sectionIndex == 0) {
        s = s->m_link.get() ? SYM_AT(s->m_link.get()) : nullptr;
        if (!s) return false;
    }
    const OBSectionSub* piece = s->m_piece.get() ? SUB_AT(s->m_piece.get()) : nullptr;
    if (!piece || oc_CheckSub(piece, 0xF)) return false;
    const SCT_SUB_OPT* r = recordAt(piece, s->m_value);
    if (!r || (r->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID))) return false;
    if (!unitUsable(r->sub_opt_objfil_posp)) return false;
    if (!oc_findSymOpt(s) || oc_CheckSymbol(s, 0x80) || !oc_CheckSymbol(s, 0x200)) return false;
    return !oc_check_entry(cx, r, s->m_value);
}

uint8_t OTSFOptVN::operandChange(int operand, uint16_t otherKind) {
    const EA_TBL_VN& e = m_ea[operand];
    const uint8_t info = m_psd.psd_relinfo;
    uint32_t place = 0;
    if (operand == 0) place = (info & 0x10) ? m_psd.psd_rel_posp : (info & 0x20) ? m_psd.psd_rel_posp2 : 0;
    else place = (info & 0x01) ? m_psd.psd_rel_posp : (info & 0x02) ? m_psd.psd_rel_posp2 : 0;
    const bool movRule = m_psd.psd_op == MOV && (m_psd.psd_size == 1 || m_psd.psd_size == 2) && otherKind == K_REG;
    auto mov = [&](uint8_t c) -> uint8_t { return !movRule ? c : c == 7 ? 0 : c == 4 ? 1 : c; };
    if (place) {
        uint32_t value = 0;
        CMPosition target = nullptr;
        if (!sf_rel_check(m_cx, place) || !sf_targetValue(m_cx, place, value, target)) return 0xFF;
        const uint8_t c = mov(sf_selectWidth(e.ea_type, e.ea_cdisp, value));
        // A short field that names the section: it must stay where it reaches.
        if (c == 1 || c == 9)
            if (OBSection* section = SUB_AT(target)->m_owner)
                if (SCT_OPT* o = oc_getSctOpt(section)) o->sct_opt_inf |= 0x08;
        return c;
    }
    uint8_t c = mov(sf_selectWidth(e.ea_type, e.ea_cdisp, uint32_t(e.ea_value)));
    if (c == 16 && uint32_t(e.ea_value) < 0x10000) c = 0;
    return c;
}

uint32_t OTSFOptVN::sf_makeChangeCode(uint16_t pattern) {
    uint32_t code = 0;
    if (pattern != 3) {
        uint8_t c1 = operandChange(0, m_ea[1].ea_type);
        if (c1 == 0xFF) c1 = 0;
        code |= uint32_t(c1) << ((pattern == 1 || pattern == 5) ? 16 : 8);
        if (pattern == 1 || pattern == 2) return code;
    }
    const uint8_t c2 = operandChange(1, m_ea[0].ea_type);
    if (c2 == 0xFF) return code;
    return code | c2;
}

uint8_t OTSFOptVN::newWidthOf(uint8_t change) {
    static const uint8_t kWidth[17] = {SFW_NONE, SFW_16, SFW_8, SFW_4, SFW_2, SFW_8,  SFW_4,  SFW_2, SFW_4,
                                       SFW_16,   SFW_32, SFW_8, SFW_16, SFW_32, SFW_16, SFW_32, SFW_32};
    return change < 17 ? kWidth[change] : uint8_t(SFW_NONE);
}

void OTSFOptVN::sf_applyChange(uint32_t code) {
    if (uint8_t c = uint8_t(code)) m_ea[1].ea_cdisp = newWidthOf(c);
    if (uint8_t c = uint8_t(code >> 8)) m_ea[0].ea_cdisp = newWidthOf(c);
    if (uint8_t c = uint8_t(code >> 16)) m_ea[0].ea_cdisp = newWidthOf(c);
}

bool OTSFOptVN::sf_recordChange(uint32_t address) {
    OBJCODE out{};
    if (oc_psetoob(m_cx.tables, &m_psd, &out) != 0 || out.objlen <= 0 || uint32_t(out.objlen) > sizeof m_work.chg_code)
        return false;
    std::memcpy(m_work.chg_code, out.objdata, size_t(out.objlen));
    m_work.chg_new_sz = uint32_t(out.objlen);
    m_work.chg_ob_off = address;
    m_work.chg_flg = COD_CHG;
    if (traced(20)) {
        ex_Inst_Print(m_cx, &m_psd);
        std::printf("\n");
    }
    return true;
}

uint8_t OTSFOptVN::sf_dispRelType(uint8_t change, uint8_t bitPosition) const {
    static const uint8_t k16[5] = {17, 22, 21, 20, 19}, k32[5] = {5, 4, 3, 2, 1};
    const uint32_t m = m_model < 5 ? m_model : 4;
    if (change == 1 || change == 9) return k16[m];
    if (change == 4 || change == 7) {
        const int s = m_psd.psd_size;
        if (s != 1 && s != 2 && s != 4) return 0;
        const uint8_t base = bitPosition == 4 ? 39 : 36;
        return uint8_t(base + (s == 1 ? 0 : s == 2 ? 1 : 2));
    }
    return k32[m];
}

uint8_t OTSFOptVN::sf_immRelType(uint8_t change, uint8_t bitPosition) const {
    if (change == 1 || change == 12 || change == 14) return 17;
    if (change == 2 || change == 5 || change == 11) return 24;
    if (change == 3 || change == 6 || change == 8) return bitPosition == 4 ? 35 : 34;
    return 1;
}

void OTSFOptVN::sf_updateRelocation(uint16_t pattern, uint32_t code, uint32_t address) {
    OBRelocationList* list = m_cx.tables.m_relocations;
    const OTOCChangeObjNQ* codec = m_cx.tables.m_nqCodec;
    if (!list || !codec || codec->m_sPatIdx < 0) return;
    const PATTBL_NQ& t = oc_nq_pattbl[codec->m_sPatIdx];
    const uint8_t info = m_psd.psd_relinfo;
    auto retype = [&](uint32_t place, const NQ_FLD& field, uint8_t type) {
        if (!place || place - 1 >= list->getCount()) return;
        const uint32_t index = place - 1;
        if (traced(10)) ex_Relocation_Dump(m_cx, place);
        OBRelocation rel = list->get(index);
        if (type && rel.termCount()) {
            OBRelocationTerm term = rel.term(0);
            term.m_type = type;
            list->setTerm(index, 0, term);
        }
        if (field.pos) list->setOffset(index, address + field.pos - 1u);
        if (traced(10)) ex_Relocation_Dump(m_cx, place);
    };
    const uint8_t bit1 = uint8_t(8 - t.pt_dsp1->bit - (t.pt_dsp1->width < 8 ? t.pt_dsp1->width : 8));
    const uint8_t bit2 = uint8_t(8 - t.pt_dsp2->bit - (t.pt_dsp2->width < 8 ? t.pt_dsp2->width : 8));
    const uint32_t first = (info & 0x10) ? m_psd.psd_rel_posp : (info & 0x20) ? m_psd.psd_rel_posp2 : 0;
    if (first) {
        uint8_t type = 0;
        if ((pattern == 1 || pattern == 5) && uint8_t(code >> 16)) type = sf_immRelType(uint8_t(code >> 16), bit1);
        else if ((pattern == 2 || pattern == 4) && uint8_t(code >> 8)) type = sf_dispRelType(uint8_t(code >> 8), bit1);
        retype(first, *t.pt_dsp1, type);
    }
    const uint32_t second = (info & 0x01) ? m_psd.psd_rel_posp : (info & 0x02) ? m_psd.psd_rel_posp2 : 0;
    if (second && pattern >= 3) retype(second, *t.pt_dsp2, uint8_t(code) ? sf_dispRelType(uint8_t(code), bit2) : 0);
}

void OTSFOptVN::sf_makeAsmSymbols(CMPosition piecePos) {
    for (SCT_SUB_OPT* r = oc_subOptHead(SUB_AT(piecePos)); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) continue;
        if (!r->sub_opt_objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        if (r->sub_opt_inf & SUBINF_COMPILER) continue;
        const OBObjectSectionSub* part = partOf(r);
        if (!part) continue;
        uint32_t from = part->m_offset;
        const uint32_t end = part->m_offset + part->m_size;
        // Code in front of the entry point stays as it is.
        while ((r->sub_opt_inf & SUBINF_ENTRY_INSIDE) && from < end && oc_check_entry(m_cx, r, from)) ++from;
        const std::string name = oc_mk_symname(m_cx, 0x80);
        CMPosition made = oc_make_sym(m_cx.tables, r->sub_opt_objfil_posp, piecePos, name.c_str(), 0x12, 1);
        OBSymbol* s = made ? SYM_AT(made) : nullptr;
        if (!s) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        s->m_value = from;
        s->m_size = end - from;
        if (SYM_OPT* o = oc_findSymOpt(s)) o->sym_opt_showinf |= CRT_SYM;
        m_asmSymbols.push_back(made);
    }
}

void OTSFOptVN::sf_deleteAsmSymbols() {
    for (auto it = m_asmSymbols.rbegin(); it != m_asmSymbols.rend(); ++it) {
        OBSymbol* s = SYM_AT(*it);
        const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
        if (o && (o->sym_opt_showinf & CRT_SYM)) s->m_status |= 0x01;
    }
    m_asmSymbols.clear();
}

void OTSFOptVN::optimize(OTUdTree& tree) {
    auto* vnTree = dynamic_cast<OTUdTreeVN*>(&tree);
    OBLinkModel* model = m_cx.tables.m_model;
    if (!vnTree || !model) return;
    for (CMPosition q = model->m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        const OBSectionSub* piece = SUB_AT(q);
        if (!sf_sub_check(piece)) continue;
        sf_makeAsmSymbols(q);
        if (traced(0)) ex_OBSectionSub_1_Dump(m_cx, piece);
        for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            const OBSymbol* s = SYM_AT(p);
            if (!s || s->m_piece.get() != q || !sf_sym_check(p)) continue;
            if (traced(1)) ex_OBSymbolClass_Dump(s);
            SCT_SUB_OPT* record = recordAt(piece, s->m_value);
            if (!record || !sf_moduleAllows(record->sub_opt_objfil_posp)) continue;
            const uint32_t size = sf_functionSize(p);
            for (uint32_t offset = 0; offset < size;) {
                oc_poll();
                const uint32_t address = s->m_value + offset;
                uint32_t skip = 0;
                if (!sf_checkAlignArea(record, address, skip) || !sf_checkDataArea(record, address, skip)) {
                    offset += skip ? skip : 1;
                    continue;
                }
                if (!sf_decode(record->sub_opt_objfil_posp, q, address)) break;
                const uint32_t length = m_work.chg_old_sz;
                const uint16_t pattern = sf_classify();
                const uint32_t code = pattern ? sf_makeChangeCode(pattern) : 0;
                // With two relocated operands the record carries the first of
                // them in the list and the one after it, whichever operand
                // each relocates; operands whose relocations lie apart there
                // keep their fields.
                const bool two = m_psd.psd_rel_posp && m_psd.psd_rel_posp2;
                const uint32_t head = two ? sf_pairHead(m_cx, m_psd.psd_rel_posp, m_psd.psd_rel_posp2) : OC_NOREL;
                if (code && (!two || head != OC_NOREL)) {
                    sf_applyChange(code);
                    if (sf_recordChange(address)) {
                        auto change = std::make_unique<CODCH>(m_work);
                        change->obf_pos = record->sub_opt_objfil_posp;
                        change->chg_rel_posp = two ? head : m_psd.psd_rel_posp;
                        if (two) change->chg_genflg |= CHG_SECOND_REL;
                        if (vnTree->addEdit(piece, change.get())) {
                            sf_updateRelocation(pattern, code, address);
                            ++m_changed;
                            m_records.push_back(std::move(change));
                        }
                    }
                }
                offset += length;
            }
        }
    }
}

uint32_t OTSFOptVN::sf_pairHead(const OTPassContext& cx, uint32_t first, uint32_t second) {
    if (first == OC_NOREL || second == OC_NOREL) return OC_NOREL;
    if (oc_relPosAt(cx, oc_relIndex(cx, first) + 1) == second) return first;
    if (oc_relPosAt(cx, oc_relIndex(cx, second) + 1) == first) return second;
    return OC_NOREL;
}

void OTSFUdPhase1::onSymbolNode(OTUdTree& tree, OTTablePos node) {
    OTUdPhase1VN::onSymbolNode(tree, node);
    const OTURUdTreeSymNode* n = node.as<OTURUdTreeSymNode>();
    if (!(n->flags & VNUD_EDITS) || !traced(30)) return;
    std::printf("  m_nOldSize = 0x%08x", n->oldSize);
    std::printf("  m_nNewSize = 0x%08x", n->newSize);
    std::printf("  m_nOldOffset = 0x%08x", n->oldOffset);
    std::printf("  m_nNewOffset = 0x%08x\n", n->newOffset);
}

void OTSFUdSecPhase::removeRelocations(OTUdTree& tree, OTTablePos sub, CMPosition piecePos) {
    const OTUdTreeSubNode* entry = sub.as<OTUdTreeSubNode>();
    if (!entry || !entry->symTable || entry->symTable->getCount() == 0) return;
    OTUdSecPhaseVN::removeRelocations(tree, sub, piecePos);
    if (!traced(40)) return;
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const CMPosition module = OBSectionSubList::at(piecePos)->m_module;
    OBRelocationList* list = m_cx.tables.m_relocations;
    const uint32_t count = list ? list->getCount() : 0;
    OCRelPos at = count ? oc_relPosAt(m_cx, 0) : OC_NOREL;
    for (uint32_t i = 0; i < count; ++i) {
        oc_poll();
        if (at == OC_NOREL) {
            oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
            return;
        }
        const OBRelocation rel = list->get(i);
        if (!rel.dropped() && rel.module() == module) ex_Relocation_Dump(m_cx, at);
        if (i + 1 == count) break;
        at = oc_relPosAt(m_cx, i + 1);
        if (at == OC_NOREL) {
            oc_internal("8877", kSource, __LINE__, "Position is NULL", "REL_NEXT");
            return;
        }
    }
}

void sf_main_vnq(const OTPassContext& cx) {
    OTVNUpdate vn;
    OTUtility::getInstanceVN(cx);
    OTSFOptVN* optimizer = nullptr;
    {
        OTOptRunner runner;
        optimizer = new OTSFOptVN(cx);
        auto* tree = new OTUdTreeVN(cx, &vn.treeUtility);
        vn.prepare(runner, tree, optimizer, new OTSFUdPhase1(cx.tables, &vn.phase1Utility),
                   new OTSFUdSecPhase(&vn.secUtility, tree, cx));
        runner.run();
        optimizer->sf_deleteAsmSymbols();
    }
    OTUtility::release(cx);
}
