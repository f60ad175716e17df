/*
 * Folds equal 1-, 2- and 4-byte constants of constant sections into one survivor each and turns
 * the relocations that name the others to it. The selection walks the link model's symbols, tests
 * each one and enters those that pass into a list per size, where equal values form a group. Each
 * group of two or more is then given a survivor, an existing global member or a new aligned copy,
 * and the tree records which members go and where their references lead. The relocations are
 * rewritten once, after all three lists are merged. Phase 1 later places each copy and writes its
 * bytes, knowing it by the tree's table of copies.
 */
#include "OT/string/srs_opt.h"

#include <algorithm>

#include "CM/cm_message.h"

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_symname.h"
#include "OT/update/ot_util.h"
#include "OT/update/ur_opt_vn.h"

namespace {
const char kSource[] = "srs_opt.cpp";
// A piece whose m_romLink holds neither of these two values has its constants left out of the
// merge.
constexpr uint32_t kNoRomLink = 0xFFFFFFFFu, kRomSide = 0xFFFFFFFEu;
constexpr uint16_t kCommonSection = 0xFFF2;


// False also for a null position and for a file without an optimizer record, so callers need no
// check of their own.
bool optimizedFile(CMPosition file) {
    const OBObjectFile* f = file ? OBObjectFileList::at(file) : nullptr;
    const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
    return m && (m->mdl_inf & MDL_IOPINC);
}

// The node of a symbol in the tree, made when it has none.
OTTablePos nodeOf(OTUdTree& tree, CMPosition symbol) {
    const OBSymbol* s = OBSymbolList::at(symbol);
    const OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
    OTTablePos n = piece ? OTUtility::findEntryForObject(tree, piece, symbol) : OTTablePos();
    // An existing node is reused, so marks already on it stay. A new one must get its edit lists
    // before use; an empty position tells the caller that the symbol can't be marked.
    if (!n) {
        n = tree.addSymbolNode(symbol);
        if (!n || !n.as<OTURUdTreeSymNode>()->createEditLists()) return OTTablePos();
    }
    return n;
}
}  // namespace

// --- The tree.

template <class Base>
OTTablePos OTSRMergeTreeOf<Base>::markKept(CMPosition symbol) {
    OTTablePos n = nodeOf(*this, symbol);
    if (n) n.as<OTURUdTreeSymNode>()->flags |= kSurvivorMark;
    return n;
}

// The redirect is entered only once the node is marked, so a member that could not be deleted
// keeps its own references. A survivor is itself never redirected: each symbol joins at most one
// group, and the survivor is skipped when the members go. One lookup therefore always ends at a
// symbol that stays.
template <class Base>
OTTablePos OTSRMergeTreeOf<Base>::markDeleted(CMPosition symbol, CMPosition survivor) {
    OTTablePos n = markDeleted(symbol);
    if (n) m_redirects[symbol] = survivor;
    return n;
}

template <class Base>
OTTablePos OTSRMergeTreeOf<Base>::addAlignedCopy(CMPosition member, uint32_t align, CMPosition& copySymbol) {
    copySymbol = nullptr;
    const OBSymbol* s = OBSymbolList::at(member);
    const OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
    OTUtility* u = OTUtility::instance(this->context());
    // Padding inside the piece aligns the copy's final address only if the piece starts on a
    // multiple of that alignment. For align 4 a piece aligned to 4 or 8 will do, one aligned to 2
    // will not. An m_align of 0 is stopped by the "less than" test, as 0 % align alone would let
    // it pass.
    if (!piece || !u || !align || piece->m_align < align || piece->m_align % align) return OTTablePos();
    const char* name = oc_mk_symname(this->m_cx, 1);
    if (!name) return OTTablePos();
    CMPosition made = u->createOptSymbol("string_unify", member, name);
    if (!made) return OTTablePos();
    OTTablePos n = this->addSymbolNode(made);
    // Unlike the failures above this one throws, because the new symbol exists by now and would be
    // left without a node.
    if (!n) throw CMBlockErr(3320);
    OTURUdTreeSymNode* node = n.as<OTURUdTreeSymNode>();
    // The copy takes no bytes of the old code: it lies behind them.
    node->oldSize = 0;
    node->newSize = OBSymbolList::at(made)->m_size;
    // This entry is what marks the node as a copy for the later steps. The fill stays 0 until
    // recalcSymbolNode knows the offset.
    m_copies[made] = {member, align, 0};
    copySymbol = made;
    return n;
}

// Null for a null node and for an ordinary symbol; phase 1 uses that to choose between its own
// handling and the base class's.
template <class Base>
const OTSRCopy* OTSRMergeTreeOf<Base>::copyOf(const OTURUdTreeSymNode* node) const {
    auto it = node ? m_copies.find(node->symbol) : m_copies.end();
    return it == m_copies.end() ? nullptr : &it->second;
}

template <class Base>
void OTSRMergeTreeOf<Base>::recalcSymbolNode(OTTablePos pos) {
    OTURUdTreeSymNode* n = pos.as<OTURUdTreeSymNode>();
    auto it = m_copies.find(n->symbol);
    if (it == m_copies.end()) {
        Base::recalcSymbolNode(pos);
        return;
    }
    this->updateNodeGap(pos);
    Copy& c = it->second;
    // The bytes needed to reach the next multiple of align, taken from newOffset as updateNodeGap
    // leaves it. With align 4, offset 10 gives (4 - 2) % 4 = 2 and the copy moves to 12; offset 12
    // gives 4 % 4 = 0, which is why the outer remainder is needed.
    c.fill = (c.align - n->newOffset % c.align) % c.align;
    n->newOffset += c.fill;
    // The size leaves the fill out: updateObjDepOnOpt adds the two when it advances its output
    // offset.
    n->newSize = OBSymbolList::at(c.member)->m_size;
    n->flags |= UDSYM_CREATED;
}

template <class Base>
CMPosition OTSRMergeTreeOf<Base>::redirectOf(CMPosition symbol) const {
    auto it = m_redirects.find(symbol);
    return it == m_redirects.end() ? nullptr : it->second;
}

template <class Base>
uint32_t OTSRMergeTreeOf<Base>::redirectRelocations(OBRelocationList* list) const {
    return sr_redirectRelocations(list, m_redirects);
}

template class OTSRMergeTreeOf<OTURUdTree>;
template class OTSRMergeTreeOf<OTURUdTreeVN>;

// Returns the number of terms changed, not of relocations; a term whose two symbols both change
// counts once. A null list or an empty map gives 0.
uint32_t sr_redirectRelocations(OBRelocationList* list, const std::unordered_map<CMPosition, CMPosition>& redirects) {
    if (!list || redirects.empty()) return 0;
    auto redirectOf = [&](CMPosition symbol) -> CMPosition {
        auto it = redirects.find(symbol);
        return it == redirects.end() ? nullptr : it->second;
    };
    // A term names the member or an external reference bound to it.
    auto survivorOf = [&](CMPosition named) -> CMPosition {
        if (!named) return nullptr;
        if (CMPosition to = redirectOf(named)) return to;
        const OBSymbol* s = OBSymbolList::at(named);
        // An undefined symbol has no entry of its own in the map, so the definition it is bound to
        // is looked up instead. Without this, references from other files would still name a
        // deleted member.
        if (s && s->m_sectionIndex == 0 && s->m_link.get()) return redirectOf(s->m_link.get());
        return nullptr;
    };
    uint32_t changed = 0;
    for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        if (rel.dropped()) continue;
        for (uint32_t k = 0, terms = rel.termCount(); k < terms; ++k) {
            OBRelocationTerm t = rel.term(k);
            CMPosition first = survivorOf(t.m_symbol), second = survivorOf(t.m_symbol2);
            if (!first && !second) continue;
            if (first) t.m_symbol = first;
            if (second) t.m_symbol2 = second;
            // The changes above were made to a local term, so they reach the list only through
            // this call. The other fields go back as they were read.
            list->setTerm(i, k, t);
            ++changed;
        }
    }
    return changed;
}

// --- The first phase.

template <class Base, class Tree>
void OTSRUdPhase1Of<Base, Tree>::onSymbolNode(OTUdTree& tree, OTTablePos pos) {
    // A copy's node goes straight to the tree's recalculation, which sets its fill, and bypasses
    // the base phase's handling of symbol nodes.
    if (static_cast<Tree&>(tree).copyOf(pos.as<OTURUdTreeSymNode>())) tree.recalcSymbolNode(pos);
    else Base::onSymbolNode(tree, pos);
}

template <class Base, class Tree>
void OTSRUdPhase1Of<Base, Tree>::updateObjDepOnOpt(OTTablePos pos, uint32_t& out, OBObject* oldCode,
                                                   OBObject* newCode, OTUdTree& tree) {
    const OTURUdTreeSymNode* n = pos.as<OTURUdTreeSymNode>();
    const OTSRCopy* c = static_cast<Tree&>(tree).copyOf(n);
    if (!c) {
        Base::updateObjDepOnOpt(pos, out, oldCode, newCode, tree);
        return;
    }
    // The fill, then the member's bytes from the old code.
    uint8_t bytes[4] = {};
    const OBSymbol* member = OBSymbolList::at(c->member);
    if (newCode) {
        // The fill is written as zeros from the still empty buffer, so this loop has to come
        // before the member's bytes are read into it.
        for (uint32_t k = 0; k < c->fill; ++k) newCode->setAt(out + k, bytes, 1);
        if (oldCode && member->m_size <= sizeof bytes && oldCode->getAt(member->m_value, bytes, member->m_size))
            newCode->setAt(out + c->fill, bytes, member->m_size);
    }
    // The offset advances even without a new code object, so a call that writes nothing still
    // accounts for the space: fill 2 and size 4 move it by 6.
    out += c->fill + n->newSize;
}

// --- The relocations in constant data.

uint16_t OTSRRelocationCursor::isConstDataInRelocation(OBRelocationList* list, CMPosition symbol,
                                                       const std::vector<OTSRConstRelocation>& firsts) {
    const OBSymbol* s = symbol ? OBSymbolList::at(symbol) : nullptr;
    if (!s) {
        oc_internal("8600", kSource, __LINE__, "Symbol is NULL", "isConstDataInRelocation");
        return 0;
    }
    CMPosition piece = s->m_piece.get();
    if (!piece) {
        oc_internal("8600", kSource, __LINE__, "Sub pos is NULL", "isConstDataInRelocation");
        return 0;
    }
    // The index found for a piece is kept, so successive symbols of one piece search the list
    // once. It points into firsts, so the cursor must be reset whenever that list is rebuilt, as
    // optimize does.
    if (piece != m_piece) {
        m_piece = nullptr;
        for (uint32_t k = 0; k < firsts.size(); ++k)
            if (firsts[k].piece == piece) {
                m_piece = piece;
                m_index = k;
                break;
            }
    }
    if (m_piece != piece) return 0;
    if (!list) return 0;
    // Every run of the piece's relocations in the list, from the first one.
    for (uint32_t k = m_index; k < firsts.size(); ++k) {
        // A piece may have several separate runs in the relocation list; entries of other pieces
        // between them are passed over.
        if (firsts[k].piece != piece) continue;
        for (uint32_t i = firsts[k].index, n = list->getCount(); i < n; ++i) {
            oc_poll();
            OBRelocation rel = list->get(i);
            if (rel.piece() != piece) break;
            // The relocation's offset must lie within the symbol: for value 8 and size 4, offsets
            // 8 to 11 count and 12 does not.
            if (!rel.dropped() && rel.offset() >= s->m_value && rel.offset() - s->m_value < s->m_size) return 1;
        }
    }
    return 0;
}

// --- The selection.

uint16_t OTSRSOptKX::checkFamily(const SCT_SUB_OPT*, const SYM_OPT* symbol, uint8_t) {
    // A constant the code reaches by a 16-bit absolute address stays where
    // it is.
    return (symbol->sym_opt_attr2 & SYM_PRG_ABS16) ? 0 : 1;
}

// On true, value holds the constant's bytes as a number; on false the symbol takes no part in the
// merge. The tests on records and pieces come before the bytes are read. m_firsts must be complete
// before the first call, since the relocation test depends on it.
template <class Tree>
bool OTSRSOptOf<Tree>::candidate(CMPosition symbolPos, uint32_t& value) {
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    if (!s || (s->m_status & 0x0F)) return false;
    uint8_t type = s->type();
    if (type != 0 && type != 1 && type != 2 && type != 14) return false;
    if (s->m_sectionIndex == 0 || s->m_sectionIndex == kCommonSection) return false;
    const SYM_OPT* o = oc_findSymOpt(s);
    if (!o || !(o->sym_opt_inf & SYMINF_OBJ_C) || !(o->sym_opt_sizeinf & SYM_TEISU) ||
        (o->sym_opt_forbid & SYM_STR_FORBID))
        return false;
    CMPosition piecePos = s->m_piece.get();
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    const OBSectionSub* piece = OBSectionSubList::at(piecePos);
    const SCT_SUB_OPT* first = oc_subOptHead(piece);
    // The record of the unit that holds the symbol, and the piece's first.
    const SCT_SUB_OPT* rec =
        oc_getSymOpt_bySubOffset(m_cx.tables, o->objfil_posp, piece, s->m_value, 0, "OTSRSOpt::run");
    if (!first || !rec) return false;
    // Both the piece's first record and the one holding the symbol must pass, as either may carry
    // a flag that rules the merge out.
    for (const SCT_SUB_OPT* r : {first, rec})
        if ((r->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID | SUBINF_FSYMBOL)) ||
            !optimizedFile(r->sub_opt_objfil_posp) || !(r->sub_opt_sctinf & SCTINF_CONST))
            return false;
    if (oc_check_entry(m_cx, rec, s->m_value)) return false;
    if (piece->m_romLink != kNoRomLink && piece->m_romLink != kRomSide) return false;
    const OBObjectFile* file = OBObjectFileList::at(rec->sub_opt_objfil_posp);
    if (!checkFamily(rec, o, file ? file->m_cpuKind : 0)) return false;
    // Bytes that a relocation will fill in are not yet the final value, so comparing them now
    // could join constants that differ later.
    if (m_cursor.isConstDataInRelocation(m_cx.tables.m_relocations, symbolPos, m_firsts)) return false;
    uint32_t size = s->m_size;
    if (size != 1 && size != 2 && size != 4) return false;
    const OBObject* code = piece->m_object;
    uint8_t b[4] = {};
    if (!code || s->m_value + size > code->getSize() || !code->getAt(s->m_value, b, size)) return false;
    value = 0;
    // The bytes are put together in the target's order: 12 34 (hex) becomes 0x3412 on a
    // little-endian CPU and 0x1234 on a big-endian one.
    for (uint32_t i = 0; i < size; ++i) value |= uint32_t(b[i]) << (oc_cpulittle(m_cx) ? 8 * i : 8 * (size - 1 - i));
    return true;
}

// Keeps the list sorted by value with one group per value and no group empty, which the binary
// search and its use of front() rely on.
void sr_enterConstant(std::vector<OTSRConstGroup>& list, uint32_t value, CMPosition symbol) {
    auto at = std::lower_bound(list.begin(), list.end(), value,
                               [](const OTSRConstGroup& g, uint32_t v) { return g.front().value < v; });
    if (at == list.end() || at->front().value != value) {
        list.insert(at, OTSRConstGroup{{value, symbol}});
        return;
    }
    // Constants of pieces that may overlay one another never meet.
    const OBSectionSub* a = OBSectionSubList::at(OBSymbolList::at(symbol)->m_piece.get());
    const OBSectionSub* b = OBSectionSubList::at(OBSymbolList::at(at->front().symbol)->m_piece.get());
    // Comparing with the front member is enough, since all others in the group matched it too. A
    // constant of another overlay is left out of the list and stays as it is.
    if (a->m_overlayGroup == b->m_overlayGroup && a->m_overlayNumber == b->m_overlayNumber)
        at->push_back({value, symbol});
}

uint32_t sr_mergeGroups(const OTSRMergeTree& tree, const std::vector<OTSRConstGroup>& list, bool protectedCounters) {
    OTUtility* u = tree.utility;
    if (!u) return 0;
    uint32_t merged = 0;
    for (const OTSRConstGroup& g : list) {
        oc_poll();
        if (g.size() < 2) continue;
        uint32_t align = 0;
        // The survivor must satisfy the strictest member: alignments 2 and 4 in a group call for
        // 4.
        for (const OTSRConstEntry& e : g) align = std::max(align, u->getSymbolAlignSize(OBSymbolList::at(e.symbol)));
        CMPosition survivor = nullptr;
        for (const OTSRConstEntry& e : g) {
            const OBSymbol* s = OBSymbolList::at(e.symbol);
            if (s->binding() == 1 && u->getSymbolAlignSize(s) == align) {
                survivor = e.symbol;
                break;
            }
        }
        // Without a global member of the group's alignment a copy of the
        // first member stands for them all.
        if (survivor) {
            // If no survivor can be kept or made, the group is skipped before any member is
            // touched. With a copy as survivor, the first member is removed like the rest.
            if (!tree.keep(survivor)) continue;
        } else if (!tree.copy(g.front().symbol, align, survivor)) {
            continue;
        }
        SYM_OPT* kept = oc_findSymOpt(OBSymbolList::at(survivor));
        for (const OTSRConstEntry& e : g) {
            oc_poll();
            // Counts and constants move only after the removal succeeded, so a member that stays
            // keeps its own.
            if (e.symbol == survivor || !tree.remove(e.symbol, survivor)) continue;
            OBSymbol* member = OBSymbolList::at(e.symbol);
            SYM_OPT* o = oc_findSymOpt(member);
            o->sym_opt_attr |= SYM_NOREF;
            kept->ref_cnt += o->ref_cnt;
            o->ref_cnt = 0;
            auto* from = static_cast<PVARI_OPT*>(o->persymp);
            auto* to = static_cast<PVARI_OPT*>(kept->persymp);
            // The counters are touched only when both records are flagged as variables, whatever
            // their persymp pointers hold.
            if (from && to && (o->sym_opt_attr & SYM_VARIABLE) && (kept->sym_opt_attr & SYM_VARIABLE)) {
                to->abs8_cnt += from->abs8_cnt;
                to->sabs_cnt += from->sabs_cnt;
                if (protectedCounters) {
                    to->pro8_cnt += from->pro8_cnt;
                    to->spro_cnt += from->spro_cnt;
                }
            }
            // The member's literal constants now name the survivor.
            LCONST** tail = &kept->lconstptr;
            while (*tail) tail = &(*tail)->lc_next;
            *tail = o->lconstptr;
            // The chain now hangs on the survivor's record; leaving the pointer would have two
            // records share the same nodes.
            o->lconstptr = nullptr;
            ++merged;
        }
    }
    return merged;
}

// The lambdas reduce the tree's positions to success or failure, so sr_mergeGroups works for
// either family's tree. They refer to the local tree and are used only during this call.
template <class Tree>
void OTSRSOptOf<Tree>::resolve(Tree& tree, std::vector<Group>& list) {
    const OTSRMergeTree merge{
        [&](CMPosition survivor) { return !!tree.markKept(survivor); },
        [&](CMPosition first, uint32_t align, CMPosition& copy) { return !!tree.addAlignedCopy(first, align, copy); },
        [&](CMPosition member, CMPosition survivor) { return !!tree.markDeleted(member, survivor); },
        OTUtility::instance(tree.context())};
    m_merged += sr_mergeGroups(merge, list, protectedCounters());
}

template <class Tree>
void OTSRSOptOf<Tree>::optimize(OTUdTree& tree) {
    OBLinkModel* m = m_cx.tables.m_model;
    OBRelocationList* relocations = m_cx.tables.m_relocations;
    if (!m) return;
    m_firsts.clear();
    m_cursor.reset();
    // The first relocation of every run of relocations in one constant piece.
    CMPosition last = nullptr;
    for (uint32_t i = 0, n = relocations ? relocations->getCount() : 0; i < n; ++i) {
        oc_poll();
        CMPosition piecePos = relocations->get(i).piece();
        // A new run starts wherever the piece changes. For constant pieces A and B in the order A
        // A B A, the entries are (A, 0), (B, 2) and (A, 3).
        if (i && piecePos == last) continue;
        last = piecePos;
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        for (const SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(piecePos)); r; r = r->sub_opt_nexttblp)
            if (r->sub_opt_sctinf & SCTINF_CONST) {
                m_firsts.push_back({piecePos, i});
                break;
            }
    }
    std::vector<Group> lists[3];
    for (CMPosition p = m->m_symbols.symbols().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        uint32_t value = 0;
        if (!candidate(p, value)) continue;
        uint32_t size = OBSymbolList::at(p)->m_size;
        // Separate lists per size keep a one-byte 5 from meeting a four-byte 5, since groups
        // compare values alone.
        sr_enterConstant(lists[size == 1 ? 0 : size == 2 ? 1 : 2], value, p);
    }
    // The cast is unchecked, so the runner must have been prepared with a tree of exactly this
    // family's type, as srs_run does for KX.
    auto& t = static_cast<Tree&>(tree);
    for (auto& list : lists) resolve(t, list);
    t.redirectRelocations(relocations);
    m_firsts.clear();
}

// The families' passes.
template class OTSRUdPhase1Of<OTURUdPhase1KX, OTSRUdTree>;
template class OTSRUdPhase1Of<OTUdPhase1VN, OTSRMergeTreeOf<OTURUdTreeVN>>;
template class OTSRSOptOf<OTSRUdTree>;
template class OTSRSOptOf<OTSRMergeTreeOf<OTURUdTreeVN>>;

uint32_t srs_run(const OTPassContext& cx, OTURKXUpdate& kx) {
    if (!cx.tables.m_model) return 0;
    OTOptRunner runner;
    auto* optimizer = new OTSRSOptKX(cx);
    kx.prepare(runner, new OTSRUdTree(cx, &kx.treeUtility), optimizer,
               new OTSRUdPhase1(cx.tables, &kx.phase1Utility, &kx.treeUtility));
    runner.run();
    // The count is complete only after the run, so the optimizer's pointer is held on to and read
    // while the runner is still in scope.
    return optimizer->mergedCount();
}
