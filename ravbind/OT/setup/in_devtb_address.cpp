// The address bookkeeping of the optimizer's relative-address window.  Before
// the passes every symbol's and section's address and size is copied as it was,
// every symbol value becomes an offset in its section sub and every section-sub
// offset an offset in its section; afterwards both become absolute again from
// the final layout.  Also here: the object file of every defined symbol (the
// $iop information of a symbol lives in the object file that defines it) and
// the overlay number of the symbols placed in overlay groups.
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_start.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"
#include "CD/cd_executor.h"

namespace {
const char kSource[] = "OT/in_devtb";

// The symbol list's hashes: the optimizer's kind 2 is the global hash, 1 the
// static hash.
OBSymbolHash* hashOf(const OTPassContext& cx, int kind) {
    OBSymbolList& symbols = cx.tables.m_model->m_symbols;
    return symbols.getHash(kind == 2 ? 1 : 2);
}

template <class F>
void forEachSymbol(const OTPassContext& cx, int kind, F f) {
    OBSymbolHash* hash = hashOf(cx, kind);
    if (!hash) return;
    hash->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            oc_poll();
            f(e.position(), SYM_AT(e.position()));
        }
    });
}

bool definedDataOrCode(const OBSymbol* s) {
    uint8_t t = s->type();
    return (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC || t == STT_ENTRY_POINT) &&
           s->m_sectionIndex != SHN_UNDEF && s->m_sectionIndex != SHN_COMMON;
}

SYM_OPT* ensureSymOpt(const OBSymbol* s) {
    SYM_OPT*& field = oc_symOptOf(s);
    if (!field) field = oc_make<SYM_OPT>();
    return field;
}

// The base a symbol's value is taken from: its section sub's offset, or that of
// the RAM copy that the symbol's value was solved with (the linker gives the
// symbols of a ROM piece with a RAM copy the copy's address, section symbols
// excepted).
const OBSectionSub* baseOf(const OTPassContext& cx, const OBSymbol* s) {
    const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
    if (!piece || piece->m_romLink != 0xFFFFFFFEu || s->m_sectionKind != 0 || s->type() == STT_SECTION) return piece;
    const OBSectionSubList& pieces = cx.tables.m_model->m_pieces;
    uint32_t n = 1;
    for (CMPosition p = pieces.m_pieces.getHeadPosition(); p; p = p->m_next, ++n)
        if (n == piece->m_ramLink) return OBSectionSubList::at(p);
    return piece;
}
}  // namespace

void in_Copy_Sym_Original_Address(const OTPassContext& cx, int hashKind) {
    if (hashKind != 1 && hashKind != 2) {
        oc_internal("8005", kSource, __LINE__, "Non-Support LOCAL HASH", "in_Copy_Sym_Original_Address");
        return;
    }
    bool dump = cd_checkItem("OPT_SETUP", 836);
    forEachSymbol(cx, hashKind, [&](CMPosition p, OBSymbol* s) {
        if (!s || !definedDataOrCode(s)) return;
        SYM_OPT* r = ensureSymOpt(s);
        if (!r) return;
        r->orgaddr = s->m_value;
        r->orgsize = s->m_size;
        if (dump) ex_OBSymbol_1_Dump(p);
    });
}

void in_Copy_Sec_Original_Address(const OTPassContext& cx) {
    INOptGlobals& g = cx.globals;
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSection* section = OBSectionList::at(p);
        SCT_OPT* r = oc_getSctOpt(section);
        if (!r) {
            r = oc_make<SCT_OPT>();
            if (!r) return;
            oc_setSctOpt(section, r);
        }
        r->sct_opt_orgaddr = section->m_address;
        r->sct_opt_orgsize = section->m_size;
        if (section->m_align > g.m_largestAlign) g.m_largestAlign = section->m_align;
        if (cd_checkItem("OPT_SETUP", 871)) ex_OBSection_1_Dump(cx, section);
    }
}

void in_Change_Sym_Offset_Address(const OTPassContext& cx, int hashKind, int direction) {
    if (hashKind != 1 && hashKind != 2) {
        oc_internal("8005", kSource, __LINE__, "Illegal Search Symbol-Hash Kind Type!", "in_Change_Sym_Offset_Address");
        return;
    }
    forEachSymbol(cx, hashKind, [&](CMPosition, OBSymbol* s) {
        if (!s || s->type() == MORDASK_STT_BIT_SYMBOL) return;
        if (!ensureSymOpt(s)) return;
        if (s->m_status & 0x09) return;
        uint8_t t = s->type();
        if (s->m_sectionIndex == SHN_UNDEF && (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC)) return;
        if (s->m_sectionIndex == SHN_ABS || s->m_link.get()) return;
        const OBSectionSub* base = baseOf(cx, s);
        if (!base) return;
        // The stack-information call offsets follow the function's address on
        // the way back; no stack-information record is built yet.
        if (direction == 0)
            s->m_value -= base->m_address;
        else
            s->m_value += base->m_address;
    });
}

void in_Change_Sub_Offset_Address(const OTPassContext& cx, int direction) {
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSection* section = OBSectionList::at(p);
        for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
            oc_poll();
            auto* piece = static_cast<OBSectionSub*>(q->m_data);
            if (direction == 0) piece->m_address -= section->m_address;
            else piece->m_address += section->m_address;
        }
    }
}

namespace {
CMPosition searchIn(const OTPassContext& cx, CMPosition f, CMPosition piecePos, uint32_t value) {
    if (cx.globals.m_machine == EM_PQ || cx.globals.m_machine == EM_WZ) return f;
    for (CMPosition r = OBF_AT(f)->m_records.getHeadPosition(); r; r = r->m_next) {
        const auto* p = static_cast<const OBObjectSectionSub*>(r->m_data);
        if (p->m_piece == piecePos && p->m_offset <= value && value - p->m_offset < p->m_size) return f;
    }
    return nullptr;
}
}  // namespace

CMPosition in_Search_OBJFILE_POS(const OTPassContext& cx, CMPosition module, CMPosition piecePos, uint32_t value,
                                 const std::unordered_map<CMPosition, std::vector<CMPosition>>& filesOfModule) {
    auto it = filesOfModule.find(module);
    if (it == filesOfModule.end()) return nullptr;
    for (CMPosition f : it->second)
        if (CMPosition found = searchIn(cx, f, piecePos, value)) return found;
    return nullptr;
}

void in_Setup_OBJFILE_POS_to_SYMOPT(const OTPassContext& cx, int hashKind) {
    if (hashKind != 1 && hashKind != 2) {
        oc_internal("8000", kSource, __LINE__, "Non-Support LOCAL_HASH", "in_Setup_OBJFILE_POS_to_SYMOPT");
        return;
    }
    // The object files of each module in list order while the symbols are
    // walked: a link of many units would otherwise walk the object-file list
    // per symbol.
    std::unordered_map<CMPosition, std::vector<CMPosition>> files;
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next)
        files[OBF_AT(f)->m_module].push_back(f);
    bool dump = cd_checkItem("OPT_SETUP", 834);
    forEachSymbol(cx, hashKind, [&](CMPosition p, OBSymbol* s) {
        if (!s || !definedDataOrCode(s) || s->m_sectionIndex == SHN_ABS) return;
        CMPosition file =
            in_Search_OBJFILE_POS(cx, s->m_module.get(), s->m_piece.get(), OBSymbolList::getValue(*s), files);
        if (file) {
            SYM_OPT* r = ensureSymOpt(s);
            if (r) r->objfil_posp = file;
        }
        if (dump) ex_OBSymbol_1_Dump(p);
    });
}

void in_SymOpt_Overlay(const OTPassContext& cx) {
    // The overlay list: one node per section placed in a start group with an
    // overlay number, counted in the set-up's memory.
    struct Node {
        Node* next;
        const OBSection* section;
        uint32_t overlay;
    };
    Node* head = nullptr;
    Node** tail = &head;
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        if (!group->m_overlayNumber) continue;
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            Node* n = static_cast<Node*>(oc_maketbl(sizeof(Node), 1));
            if (!n) return;
            n->section = OBStartManage::at(r)->m_section;
            n->overlay = group->m_overlayNumber;
            *tail = n;
            tail = &n->next;
        }
    }
    if (!head) return;
    const bool dump = cd_checkItem("OPT_SETUP", 853);
    for (int kind : {2, 1})
        forEachSymbol(cx, kind, [&](CMPosition p, OBSymbol* s) {
            if (!s || !definedDataOrCode(s) || s->m_sectionIndex == SHN_ABS) return;
            if (SYM_OPT* r = oc_findSymOpt(s)) {
                const OBSection* section = OBSymbolList::getSection(*s);
                r->overlayno = 0;
                for (const Node* n = head; n; n = n->next)
                    if (n->section == section) {
                        r->overlayno = n->overlay;
                        break;
                    }
            }
            if (dump) {
                printf("===== 1Symbol Overlay Dump Start! =====\n");
                ex_OBSymbol_1_Dump(p);
                printf("===== 1Symbol Overlay Dump End! =====\n");
            }
        });
    while (head) {
        Node* next = head->next;
        std::free(head);
        head = next;
    }
}
