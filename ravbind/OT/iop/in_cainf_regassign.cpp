// The register-assignment, forbidden-range, supported-kind and jump-table
// blocks.  Every record is checked against its block before it is read; the
// forbidden ranges of a block are read whole before any is recorded.
#include "OT/iop/in_cainf_regassign.h"

#include <cstdlib>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/oc_serch.h"

namespace {


template <class T>
void freeList(void*& list) {
    for (T* e = static_cast<T*>(list); e;) {
        T* next = e->next;
        std::free(e);
        e = next;
    }
    list = nullptr;
}

void forbidUnit(const OTPassContext& cx) { in_Duplicate_Sym_to_SUB_FORBID(cx.reader.m_current); }
}  // namespace

const LINK_REGINF& in_Link_RegInf(const INReaderState& reader) { return reader.m_linkRegisters; }
void in_Free_Forbid_Ranges(void*& list) { freeList<FORBID_RANGE>(list); }
void in_Free_Jump_Tables(void*& list) { freeList<JMPTBL_INF>(list); }

int in_Cmplinfv5_FixedRegisterDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                  const uint8_t*) {
    INBlockLocation b = in_blockLocation(cx.reader, IOP_FIXED_REGISTERS);
    in_dumpBlock("in_Cmplinfv5_FixedRegisterDev", start, b);
    if (b.m_size % 2) {
        in_internal(cx.reader, "8009", __LINE__, "IOP: Illegal Fixed-Register Addition Information :Format!", name);
        return -1;
    }
    const uint8_t* c = start + b.m_offset;
    for (uint32_t i = 0; i < b.m_size / 2; ++i) {
        oc_poll();
        uint16_t word = in_IOP_Get2(&c);
        uint32_t mask = word & ~1u;
        cx.reader.m_linkRegisters.fixed |= mask;
        if (!(word & 1)) continue;
        if (!cx.reader.m_linkRegisters.fastInterruptSet) {
            cx.reader.m_linkRegisters.fastInterrupt = mask;
            cx.reader.m_linkRegisters.fastInterruptSet = 1;
        } else if (cx.reader.m_linkRegisters.fastInterrupt != mask) {
            CMMessage::instance().putMessage(2403, in_unitName(unit));
        }
    }
    return 0;
}

int in_Cmplinfv5_BaseRegisterDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                 const uint8_t*) {
    INBlockLocation b = in_blockLocation(cx.reader, IOP_BASE_REGISTERS);
    in_dumpBlock("in_Cmplinfv5_BaseRegisterDev", start, b);
    if (b.m_size % 4) {
        in_internal(cx.reader, "8009", __LINE__, "IOP: Illegal Base-Register Addition Information :Format!", name);
        return -1;
    }
    const uint8_t* c = start + b.m_offset;
    for (uint32_t i = 0; i < b.m_size / 4; ++i, c += 4) {
        oc_poll();
        if (!cx.reader.m_linkRegisters.firstSet) {
            cx.reader.m_linkRegisters.firstRom = c[0];
            cx.reader.m_linkRegisters.firstRam = c[1];
            cx.reader.m_linkRegisters.firstSfr = c[2];
            cx.reader.m_linkRegisters.firstSet = 1;
        }
        if (!(c[3] & 1)) continue;
        if (!cx.reader.m_linkRegisters.referenceSet) {
            cx.reader.m_linkRegisters.referenceRom = c[0];
            cx.reader.m_linkRegisters.referenceRam = c[1];
            cx.reader.m_linkRegisters.referenceSfr = c[2];
            cx.reader.m_linkRegisters.referenceSet = 1;
            continue;
        }
        const char* unitName = in_unitName(unit);
        if (c[0] != cx.reader.m_linkRegisters.referenceRom) CMMessage::instance().putMessage(2404, "ROM", unitName);
        if (c[1] != cx.reader.m_linkRegisters.referenceRam) CMMessage::instance().putMessage(2404, "RAM", unitName);
        if (c[2] != cx.reader.m_linkRegisters.referenceSfr) CMMessage::instance().putMessage(2404, "SFR", unitName);
    }
    return 0;
}

int in_Cmplinfv5_ForbidRangeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                const uint8_t*) {
    const char* formatText = "IOP: Illegal Fixed Register Addition Information :Format!";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_FORBID_RANGE);
    in_dumpBlock("in_Cmplinfv5_ForbidRangeDev", start, b);
    struct Range {
        uint32_t start, size;
    };
    struct Record {
        uint32_t function;
        int kind;
        std::vector<Range> ranges;
    };
    std::vector<Record> records;
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        if (!in_IOP_Fits(c, end, 13)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        Record r;
        c += 4;
        r.function = in_IOP_Get4(&c);
        r.kind = (*c++ & 1) ? 2 : 1;
        uint32_t n = in_IOP_Get4(&c);
        if (!in_IOP_Fits(c, end, 8ull * n)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        for (uint32_t i = 0; i < n; ++i) {
            Range range;
            range.start = in_IOP_Get4(&c);
            range.size = in_IOP_Get4(&c);
            if (range.size) r.ranges.push_back(range);
        }
        if (!r.ranges.empty()) records.push_back(r);
    }
    for (const Record& r : records) {
        oc_poll();
        const char* function = in_stringAt(cx.reader, r.function, formatText);
        if (!function) return -1;
        CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, function, r.kind);
        if (!p) {
            forbidUnit(cx);
            return -1;
        }
        OBSymbol* s = SYM_AT(p);
        SYM_OPT* o = oc_findSymOpt(s);
        if (!o) {
            in_internal(cx.reader, "8043", __LINE__,
                        CMString("IOP Symbol Arrangement sym_opt table Not Found:") + function, name);
            return -1;
        }
        if (!in_Check_Sym_Kind(cx, s, 2)) {
            forbidUnit(cx);
            return -1;
        }
        auto* f = static_cast<PFUNC_OPT*>(o->persymp);
        if (!f) {
            in_internal(cx.reader, "8043", __LINE__,
                        CMString("IOP Symbol Arrangement pfunc_opt table Not Found:") + function, name);
            return -1;
        }
        FORBID_RANGE** link = reinterpret_cast<FORBID_RANGE**>(&f->forbid_rangetopp);
        while (*link) link = &(*link)->next;
        for (const Range& range : r.ranges) {
            if (s->m_size <= range.start) {
                in_internal(cx.reader, "8043", __LINE__, CMString("Illigal Range Address:") + function, name);
                return -1;
            }
            if (s->m_size - range.start < range.size) {
                in_internal(cx.reader, "8043", __LINE__, CMString("Illigal Range Size:") + function, name);
                return -1;
            }
            FORBID_RANGE* e = oc_make<FORBID_RANGE>();
            if (!e) return -1;
            e->fbr_start = range.start;
            e->fbr_size = range.size;
            e->fbr_flags = 0x3FE;
            *link = e;
            link = &e->next;
        }
    }
    return 0;
}

int in_Cmplinfv5_SupportOptKindDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                   const uint8_t*) {
    INBlockLocation b = in_blockLocation(cx.reader, IOP_SUPPORT_OPT_KIND);
    in_dumpBlock("in_Cmplinfv5_SupportOptKindDev", start, b);
    if (!b.m_size) return 0;
    if (b.m_size < 2) {
        in_internal(cx.reader, "8009", __LINE__, "IOP: Illegal Support Optimize Kind Addition Information :Format!",
                    name);
        return -1;
    }
    const uint8_t* c = start + b.m_offset;
    uint16_t word = in_IOP_Get2(&c);
    static const uint16_t kClears[9] = {0x0010, 0x0008, 0x0200, 0x0002, 0x0080, 0x0004, 0x0001, 0x0060, 0x0100};
    uint16_t support = 0xFFFF;
    for (int bit = 0; bit < 9; ++bit)
        if (word & (1u << bit)) support = static_cast<uint16_t>(support & ~kClears[bit]);
    if (MDL_OPT* m = oc_getMdlOpt(unit)) m->mdl_support_opt = support;
    return 0;
}

int in_Cmplinfv5_JumpTableDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t*) {
    const char* formatText = "IOP: Illegal Jump Table Addition Information :Format!";
    INBlockLocation b = in_blockLocation(cx.reader, IOP_JUMP_TABLE);
    in_dumpBlock("in_Cmplinfv5_JumpTableDev", start, b);
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    while (c < end) {
        oc_poll();
        if (!in_IOP_Fits(c, end, 8)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        uint32_t sectionIndex = in_IOP_Get4(&c);
        uint32_t n = in_IOP_Get4(&c);
        if (!in_IOP_Fits(c, end, 12ull * n)) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        const char* section = in_stringAt(cx.reader, sectionIndex, formatText);
        if (!section) return -1;
        CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
        const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
        SCT_SUB_OPT* sub = piecePos ? in_Find_SCT_SUB_OPT(piecePos) : nullptr;
        // A section the unit has no piece of is a damaged block.
        if (!piece || !sub) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        for (uint32_t i = 0; i < n; ++i) {
            oc_poll();
            uint32_t offset = in_IOP_Get4(&c);
            uint32_t value = in_IOP_Get4(&c);
            const char* function = in_stringAt(cx.reader, in_IOP_Get4(&c), formatText);
            if (!function) return -1;
            CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, function, 2);
            const OBSymbol* s = p ? SYM_AT(p) : nullptr;
            SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
            if (!s) {
                in_internal(cx.reader, "8001", __LINE__,
                            CMString("IOP: Jump Table Addition Information :") + function +
                                "):Not Found Target OBSymbol Class!",
                            name);
                return -1;
            }
            if (!o || !(o->sym_opt_attr & SYM_FUNCTION)) {
                in_internal(cx.reader, "8001", __LINE__,
                            CMString("IOP: Jump Table Addition Information :") + function + "):Not Function Symbol !",
                            name);
                return -1;
            }
            bool inside = s->m_piece.get() == piece->m_piece && value >= s->m_value &&
                          value <= s->m_value + s->m_size - 1;
            if (inside) continue;
            JMPTBL_INF* e = oc_make<JMPTBL_INF>();
            if (!e) return -1;
            e->sub = sub;
            e->offset = offset;
            e->value = value;
            auto* f = static_cast<PFUNC_OPT*>(o->persymp);
            if (!f) {
                std::free(e);
                in_internal(cx.reader, "8001", __LINE__,
                            CMString("IOP: Jump Table Addition Information :") + function + "):Not Function Symbol !",
                            name);
                return -1;
            }
            e->next = static_cast<JMPTBL_INF*>(f->jmptbl_topp);
            f->jmptbl_topp = e;
        }
    }
    return 0;
}
