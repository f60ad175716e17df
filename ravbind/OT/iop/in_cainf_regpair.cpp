// The register-pair and fixed-register blocks: 9-byte records {function name,
// flags (bit 0: global), a 16-bit word, a value byte (pairs only), a reserved
// byte}.  The whole block is checked before anything is recorded, so that a
// damaged block leaves no half of its records behind.
#include "OT/iop/in_cainf_regpair.h"

#include <cstdlib>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/oc_serch.h"

namespace {
struct Record {
    uint32_t function;
    uint8_t flags;
    uint16_t word;
    uint8_t value;
};

int readBlock(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start, uint8_t kind,
              bool pairs) {
    const char* reader = pairs ? "in_Cmplinfv5_RegPairDev" : "in_Cmplinfv5_FuncFixRegDev";
    const char* formatText = pairs ? "IOP: Illegal Register Pair Addition Information :Format!"
                                   : "IOP: Illegal Fixed Register Addition Information :Format!";
    INBlockLocation b = in_blockLocation(cx.reader, kind);
    in_dumpBlock(reader, start, b);
    if (b.m_size % 9) {
        in_internal(cx.reader, "8009", __LINE__, formatText, name);
        return -1;
    }
    std::vector<Record> records;
    for (const uint8_t* c = start + b.m_offset; c < start + b.m_offset + b.m_size;) {
        oc_poll();
        Record r;
        r.function = in_IOP_Get4(&c);
        r.flags = c[0];
        ++c;
        r.word = in_IOP_Get2(&c);
        r.value = c[0];
        c += 2;
        records.push_back(r);
    }
    for (const Record& r : records) {
        oc_poll();
        const char* function = in_stringAt(cx.reader, r.function, formatText);
        if (!function) return -1;
        CMPosition p = in_Target_Search_Symbol(cx, unit->m_module, function, (r.flags & 1) ? 2 : 1);
        if (!p) {
            in_Duplicate_Sym_to_SUB_FORBID(cx.reader.m_current);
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
            in_Duplicate_Sym_to_SUB_FORBID(cx.reader.m_current);
            return -1;
        }
        auto* f = static_cast<PFUNC_OPT*>(o->persymp);
        if (!f) {
            in_internal(cx.reader, "8043", __LINE__,
                        CMString("IOP Symbol Arrangement pfunc_opt table Not Found:") + function, name);
            return -1;
        }
        if (pairs) {
            REGPAIR_INF* e = oc_make<REGPAIR_INF>();
            if (!e) return -1;
            e->regpair = r.word;
            e->value = r.value;
            e->next = static_cast<REGPAIR_INF*>(f->regpairtopp);
            f->regpairtopp = e;
        } else {
            FIXREG_INF* e = oc_make<FIXREG_INF>();
            if (!e) return -1;
            e->fixreg = r.word;
            e->next = static_cast<FIXREG_INF*>(f->fixregtopp);
            f->fixregtopp = e;
        }
    }
    return 0;
}

template <class T>
void freeList(void*& list) {
    for (T* e = static_cast<T*>(list); e;) {
        T* next = e->next;
        std::free(e);
        e = next;
    }
    list = nullptr;
}
}  // namespace

int in_Cmplinfv5_RegPairDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start) {
    return readBlock(cx, unit, name, start, IOP_REGISTER_PAIR, true);
}

int in_Cmplinfv5_FuncFixRegDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start) {
    return readBlock(cx, unit, name, start, IOP_FIXED_REGISTER, false);
}

void in_Free_RegPair_List(void*& list) { freeList<REGPAIR_INF>(list); }
void in_Free_FuncFixReg_List(void*& list) { freeList<FIXREG_INF>(list); }
