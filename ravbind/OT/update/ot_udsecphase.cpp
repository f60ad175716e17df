#include "OT/update/ot_udsecphase.h"

#include <algorithm>
#include <cstdlib>

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "ot_udsecphase.cpp";
constexpr uint32_t kNoRomLink = 0xFFFFFFFFu, kRomSide = 0xFFFFFFFEu;

OTUdTreeSubNode* subAt(const OTTablePos& p) { return p.as<OTUdTreeSubNode>(); }
OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

// The piece at a 1-based place of the link's piece list.
OBSectionSub* pieceAtPlace(const OTUdTree& tree, uint32_t place) {
    const OBLinkModel* m = tree.context().tables.m_model;
    return m && place ? static_cast<OBSectionSub*>(m->m_pieces.m_pieces.getAtIndex(place - 1)) : nullptr;
}

// Whether the piece is a RAM copy, whose places are reckoned from its twin.
bool isRamCopy(const OTUdTreeSubNode* s) { return s->piece->m_romLink == kRomSide; }

// The node of the piece a RAM copy stands for (its twin); the node itself for
// any other piece.
OTTablePos twinNode(OTUdTree& tree, OTTablePos p) {
    const OBSectionSub* piece = subAt(p)->piece;
    if (piece->m_romLink != kRomSide) return p;
    OBSectionSub* twin = pieceAtPlace(tree, piece->m_ramLink);
    OTTablePos sec = twin ? tree.findSectionNode(twin->m_owner) : OTTablePos();
    OTTablePos t = sec ? tree.findSubNode(sec.as<OTUdTreeSecNode>(), twin) : OTTablePos();
    return t ? t : p;
}

// The code the displacements are written into: a ROM piece's for its copy.
OBObject* codeOf(const OTUdTree& tree, const OBSectionSub* piece) {
    if (piece->m_romLink != kNoRomLink && piece->m_romLink != kRomSide && piece->m_romLink)
        if (OBSectionSub* rom = pieceAtPlace(tree, piece->m_romLink)) return rom->m_object;
    return piece->m_object;
}

uint32_t moved(uint32_t value, int32_t direction, uint32_t magnitude) {
    return direction < 0 ? value - magnitude : direction > 0 ? value + magnitude : value;
}

// Whether the old offset target of the piece moves as the record being
// updated does: the walk's stretch that answered the record holds it, and the
// translations' carried place takes its address to the piece itself, whose
// nodes hold its shifts (no other node over the same bytes, no ROM piece's
// shifts).  A stretch holds for the tree's own shift as for the root's, as
// the translations' carried stretches do.
[[gnu::always_inline]] inline bool movesWithRecord(const OTUdLinkedPiece& piece, uint32_t target) {
    const OTUdCarriedShift::Stretch* walked = piece.m_walked;
    const OTUdTreeSubNode* s = subAt(piece.sub);
    if (!walked || walked->sub != s || target < walked->from || target > walked->to) return false;
    const uint64_t wide = uint64_t(s->secNode->oldAddress) + s->oldOffset + target;
    const OTUdCarriedShift::Place* place =
        wide <= 0xFFFFFFFFu ? piece.m_carried.findPlace(s->secNode, static_cast<uint32_t>(wide)) : nullptr;
    return place && place->piece == piece.sub && place->shifts == piece.sub;
}

bool optimizedFile(CMPosition file) {
    const OBObjectFile* f = OBObjectFileList::at(file);
    const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
    return m && (m->mdl_inf & MDL_IOPINC);
}
}  // namespace

// --- The family utilities.

bool OTUdSecPhaseUtilityKX::acceptUnresolvedOffset(OTUdTree&, OTTablePos p, void* record, uint32_t offset,
                                                   int result) {
    const OFFINF_KX* r = static_cast<const OFFINF_KX*>(record);
    if ((r->off_inst_kind & INST_ALIGN) && r->off_skip == 0 && subAt(p)->piece->m_align > 4 &&
        (result == 1 || result == -3))
        return true;
    if (result == -1) {
        OTTablePos q = subAt(p)->symTable->findFloorPosition(offset);
        return q && symAt(q)->oldOffset == offset;
    }
    return false;
}

bool OTUdSecPhaseUtilityPQ::acceptUnresolvedOffset(OTUdTree&, OTTablePos, void* record, uint32_t, int) {
    const OFFINF_QC* r = static_cast<const OFFINF_QC*>(record);
    return !(r->off_flg & 0x01) && r->off_gapsize == 0 && (r->off_kind & OFFWZ_GAP);
}

// Taken in the walk's own loop: a literal, and a branch through a register,
// take their new offset alone.
[[gnu::always_inline]] inline void OTUdSecPhaseUtilityKX::updateLinked(OTUdLinkedPiece& piece, OFFINF_KX* r,
                                                                      uint32_t newOff, uint32_t off) {
    if (r->off_inst_kind & INST_LITR) {
        static_cast<LITRINF*>(r->off_infptr)->litr_secoffset = newOff - piece.newPieceOffset;
    } else if (r->off_inst_kind & INST_MOV) {
        updateMov(piece, r, newOff, off);
    } else if (r->off_inst_kind & INST_JSR) {
        JSRINF* j = static_cast<JSRINF*>(r->off_infptr);
        j->jsr_secoffset = newOff - piece.newPieceOffset;
        if (!(j->jsr_kind & JSR_WITHOUT_DISPLACEMENT)) updateJsr(piece, r, newOff, off);
    }
}

void OTUdSecPhaseUtilityKX::updateLinkedRecord(OTUdLinkedPiece& piece, void* record, uint32_t newOff,
                                               uint32_t off) {
    updateLinked(piece, static_cast<OFFINF_KX*>(record), newOff, off);
}

void OTUdSecPhaseUtilityKX::updateMov(OTUdLinkedPiece& piece, OFFINF_KX* r, uint32_t newOff, uint32_t off) {
    OTUdTree& tree = piece.tree;
    const OTTablePos p = piece.sub;
    MOVINF* m = static_cast<MOVINF*>(r->off_infptr);
    m->mov_secoffset = newOff - piece.newPieceOffset;
    uint32_t distance = m->mov_kind == 0 ? m->mov_disp * 2u + 4 : ((off + 4) & ~3u) + m->mov_disp * 4u - off;
    const bool copy = isRamCopy(subAt(p));
    const OTUdTreeSubNode* s = subAt(copy ? twinNode(tree, p) : p);
    uint32_t oldTarget = s->secNode->oldAddress + s->oldOffset + off + distance;
    uint32_t newPC = s->secNode->newAddress + s->newOffset + newOff;
    // A literal that moves as its load does keeps the distance: a MOV.W its
    // displacement, a MOV.L too while the move keeps the load's place in its
    // four-byte word (the literal is reckoned from that word).
    if (!copy && (m->mov_kind == 0 || ((newPC - off) & 3) == 0) && movesWithRecord(piece, off + distance)) return;
    int32_t direction = 0;
    uint32_t magnitude = 0;
    // The translation reads the place alone, not the load and its distance
    // apart; the loads of one stretch of pools mostly take the carried place
    // and stretch.
    OTTablePos q = p;
    int answer =
        tree.translateAddress(q, direction, magnitude, off, static_cast<int32_t>(distance), &piece.m_carried);
    if (answer != 1) {
        q = p;
        answer = tree.retranslateAddress(q, direction, magnitude, off, static_cast<int32_t>(distance));
    }
    if (answer != 1) {
        oc_internal("8151", kSource, __LINE__, "MOVINF mov_disp is not Correct", "OTUdSecPhaseUtilityKX::updateMov-1");
        return;
    }
    uint32_t newTarget = moved(oldTarget, direction, magnitude);
    uint32_t base = newPC + 4;
    if (m->mov_kind == 1) base &= ~3u;
    uint32_t disp = (newTarget - base) >> (m->mov_kind == 0 ? 1 : 2);
    if (disp > 255) {
        oc_internal("8151", kSource, __LINE__, "MOVINF mov_disp is not Correct", "OTUdSecPhaseUtilityKX::updateMov-2");
        return;
    }
    if (disp == m->mov_disp) return;
    m->mov_disp = static_cast<uint8_t>(disp);
    if (OBObject* code = codeOf(tree, subAt(p)->piece)) {
        uint8_t byte = static_cast<uint8_t>(disp);
        code->setAt(oc_cpulittle(tree.context()) ? newOff : newOff + 1, &byte, 1);
    }
}

void OTUdSecPhaseUtilityKX::updateJsr(OTUdLinkedPiece& piece, OFFINF_KX* r, uint32_t newOff, uint32_t off) {
    OTUdTree& tree = piece.tree;
    const OTTablePos p = piece.sub;
    JSRINF* j = static_cast<JSRINF*>(r->off_infptr);
    const bool copy = isRamCopy(subAt(p));
    int32_t d = 2 * int32_t(j->jsr_disp);
    // A target that moves as its branch does keeps the displacement.
    if (!copy && movesWithRecord(piece, off + 4 + static_cast<uint32_t>(d))) return;
    const OTUdTreeSubNode* s = subAt(copy ? twinNode(tree, p) : p);
    uint32_t oldPC = s->secNode->oldAddress + s->oldOffset + off + 4;
    int32_t direction = 0;
    uint32_t magnitude = 0;
    OTTablePos q = p;
    if (tree.translateAddress(q, direction, magnitude, off + 4, d, &piece.m_carried) != 1) {
        oc_internal("8152", kSource, __LINE__, "JSRINF jsr_disp is not Correct", "OTUdSecPhaseUtilityKX::updateJsr-1");
        return;
    }
    uint32_t newTarget = moved(oldPC + d, direction, magnitude);
    uint32_t newPC = s->secNode->newAddress + s->newOffset + newOff + 4;
    if (copy) {
        newTarget = toTwinAddress(tree, newTarget, p);
        newPC = toTwinAddress(tree, newPC, p);
    }
    int32_t disp = static_cast<int32_t>(newTarget - newPC) / 2;
    if (j->jsr_kind & 0x0F) {
        if (disp < -128 || disp > 127) {
            oc_internal("8152", kSource, __LINE__, "This lDisp Limit Over <MIN_DISP8 || >MAX_DISP8",
                        "OTUdSecPhaseUtilityKX::updateJsr-2");
            return;
        }
    } else if (j->jsr_kind & 0x30) {
        if (disp < -2048 || disp > 2047) {
            oc_internal("8152", kSource, __LINE__, "This lDisp Limit Over <MIN_DISP12 || >MAX_DISP12",
                        "OTUdSecPhaseUtilityKX::updateJsr-3");
            return;
        }
    }
    if (disp == j->jsr_disp) return;
    j->jsr_disp = static_cast<int16_t>(disp);
    OBObject* code = codeOf(tree, subAt(p)->piece);
    if (!code || newOff + 2 > code->getSize()) return;
    uint8_t bytes[2];
    code->getAt(newOff, bytes, 2);
    KXDecodeTable decoded;
    auto& [table, ea] = decoded;
    if (oc_obtopse(tree.context(), 2, bytes, r->objfil_posp, r->secsub_posp, newOff, &table) == 0xFFFF) return;
    if (ea[0].ea_type != KXEA_PCREL8 && ea[0].ea_type != KXEA_PCREL12) return;
    ea[0].ea_const = disp;
    OBJCODE out{};
    if (oc_psetoob(tree.context().tables, &table, &out) != 0 || out.objlen != 2) {
        oc_internal("8152", kSource, __LINE__, "JSRINF jsr_disp is not Correct", "OTUdSecPhaseUtilityKX::updateJsr-4");
        return;
    }
    code->setAt(newOff, out.objdata, 2);
}

uint32_t toTwinAddress(OTUdTree& tree, uint32_t address, OTTablePos p) {
    const OTUdTreeSubNode* s = subAt(p);
    if (s->piece->m_romLink != kRomSide) return address;
    OTTablePos t = twinNode(tree, p);
    if (t == p) return address;
    const OTUdTreeSubNode* w = subAt(t);
    return address - (s->secNode->newAddress + s->newOffset) + (w->secNode->newAddress + w->newOffset);
}

// --- The phase.

void OTUdSecPhase::run(OTUdTree& tree) {
    const OBStartList& starts = m_starts ? *m_starts : ob_startList();
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition rp = group->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            OBStartSection* rec = OBStartManage::at(rp);
            OBSection* section = rec->m_section;
            if (!section) continue;
            OTTablePos s = tree.findSectionNode(section);
            if (!s) continue;
            for (CMPosition local = section->m_pieces.getHeadPosition(); local; local = local->m_next) {
                oc_poll();
                OBSectionSub* piece = static_cast<OBSectionSub*>(local->m_data);
                CMPosition v = oc_search_vsub_pos(tree.context(), section, local);
                OTTablePos p = tree.findSubNode(s.as<OTUdTreeSecNode>(), piece);
                if (!p) continue;
                // Records, constants, blocks and relocations move here; no
                // edit item changes.
                struct Frozen {
                    OTUdTreeUtility* u;
                    ~Frozen() { u->itemsFrozen(false); }
                } frozen{tree.utility()};
                frozen.u->itemsFrozen(true);
                updateOffinf(tree, p, v);
                updateShortConstants(tree, p);
                piece->m_address = subAt(p)->newOffset;
                piece->m_size = subAt(p)->newSize;
                updateBasicBlocks(tree, p);
                updateObjectPieces(tree, piece);
                removeRelocations(tree, p, v);
            }
            const OTUdTreeSecNode* sec = s.as<OTUdTreeSecNode>();
            if (sec->newSize == 0 && section->m_size != 0) section->m_type = 8;
            section->m_address = rec->m_address = sec->newAddress;
            section->m_size = rec->m_size = sec->newSize;
        }
    }
}

// The walk over a piece's offset records, once for the KX family and once
// for the others.  A KX record without a linked record has nothing more to
// update, and KX has no gap records, so its records never take the
// end-inclusive rule; the other families' records keep their own layout past
// the shared head.  The KX walk hands the linked records to the KX utility
// without a virtual call where the phase has that utility itself.
template <bool kKX>
void OTUdSecPhase::walkOffinf(OTUdTree& tree, OTTablePos p, CMPosition v, OTUtility* u) {
    OTUdTreeUtility* tu = tree.utility();
    // The answer of the last record asked afresh and the old offsets it holds
    // for: records mostly lie many to a stretch between two edits.
    OTUdCarriedShift carried;
    OTUdLinkedPiece linked{tree, p, 0, {}, nullptr};
    const bool gapRecords = !kKX && u->hasGapRecords();
    const OTUtility::Family family = u->family();
    OTUdSecPhaseUtilityKX* kxUtility = kKX ? dynamic_cast<OTUdSecPhaseUtilityKX*>(m_utility) : nullptr;
    for (SCT_SUB_OPT* rec = oc_subOptHead(subAt(p)->piece); rec; rec = rec->sub_opt_nexttblp) {
        oc_poll();
        if (rec->sub_opt_inf & 0x25) continue;
        if (!rec->sub_opt_objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        if (!optimizedFile(rec->sub_opt_objfil_posp) || !rec->sub_opt_obobsub_posp) continue;
        const OBObjectSectionSub* objectPiece = oc_getObObSub(rec, "OTUdSecPhase::updateOffinf");
        if (!objectPiece) continue;
        uint32_t pieceOld = objectPiece->m_offset;
        uint32_t pieceNew = tree.getNewOffset(subAt(p), pieceOld);
        if (oc_check_entry(tree.context(), rec, pieceOld + objectPiece->m_size)) continue;
        linked.newPieceOffset = pieceNew;
        uint32_t headLookup = 0;
        for (OFFINF_KX* r = rec->sub_opt_offinftopp; r; r = r->next) {
            oc_poll();
            if (r->off_inf & DEL_ON) continue;
            uint32_t off = r->secoffset + pieceOld;
            if (r->off_inf & OFF_MAKE_ON) {
                OTTablePos f = subAt(p)->symTable->findFloorPosition(off);
                while (f && (symAt(f)->flags & UDSYM_DELETED)) f = subAt(p)->symTable->getPrevPosition(f);
                updateLabelRecord(f, r, pieceNew);
                r->off_inf &= static_cast<uint8_t>(~OFF_MAKE_ON);
                continue;
            }
            tu->setCurrentRecord(r);
            linked.m_walked = nullptr;
            if (gapRecords && u->isGapAtFunctionEnd(r)) tu->m_endInclusive = 1;
            int32_t direction = 0;
            uint32_t magnitude = 0;
            OTTablePos q = p;
            int result;
            if (kKX && (r->off_inst_kind & INST_ALIGN)) {
                result = tree.getShift(q, direction, magnitude, off);
            } else if (!kKX && family == OTUtility::FAMILY_WZ) {
                auto* w = reinterpret_cast<OFFINF_WZ*>(r);
                OR_A_GAP_INF* info = u->getGapInfo(w);
                if (info && info->ubytOrAlKind == ORAL_INSTALIGN && info->headSymbol)
                    result = tree.getShiftBySymbolChain(q, direction, magnitude, off, info->headSymbol);
                else result = tree.OTUdTree::getShift(q, direction, magnitude, off);
            } else if (!kKX && family == OTUtility::FAMILY_PQ) {
                auto* w = reinterpret_cast<OFFINF_QC*>(r);
                if ((w->off_kind & OFFWZ_FUNCTION_HEAD) && w->off_infptr) headLookup = w->secoffset + pieceOld;
                result = tree.getShiftAtEx(q, direction, magnitude, off, headLookup);
            } else {
                result = tree.carriedShift(q, direction, magnitude, off, carried, true, &linked.m_walked);
            }
            bool done = false;
            if (result != 1) {
                OTTablePos again = p;
                result = resolveRecordOffset(tree, again, v, r, off, pieceNew, result);
                if (result == 1) done = true;
                else if (!m_utility->acceptUnresolvedOffset(tree, p, r, off, result)) {
                    oc_internal("8150", kSource, __LINE__, "OFFINF_KX Offset Value is not Correct",
                                "OTUdSecPhase::updateOffinf");
                    return;
                }
            }
            if (!done) {
                uint32_t newOff = moved(off, direction, magnitude);
                r->secoffset = newOff - pieceNew;
                if (kKX && r->off_infptr) {
                    if (kxUtility) kxUtility->updateLinked(linked, r, newOff, off);
                    else m_utility->updateLinkedRecord(linked, r, newOff, off);
                }
            }
            if (!kKX) {
                if (gapRecords) u->clearGapAtFunctionEnd(r);
                tu->m_endInclusive = 0;
            }
        }
        tu->setCurrentRecord(nullptr);
    }
}

void OTUdSecPhase::updateOffinf(OTUdTree& tree, OTTablePos p, CMPosition v) {
    OTUtility* u = OTUtility::instance(tree.context());
    if (!u) return;
    if (u->family() == OTUtility::FAMILY_KX) walkOffinf<true>(tree, p, v, u);
    else walkOffinf<false>(tree, p, v, u);
}

void translatePlaces(OTUdTree& tree, OTTablePos p, std::vector<OTUdPlace>& places) {
    const OTUdTreeSubNode* sub = subAt(p);
    const OTUdTreeSecNode* sec = sub->secNode;
    // Each key is the offset, its sign bit flipped to sort as unsigned,
    // above the place's index.
    std::vector<uint64_t> order(places.size());
    for (size_t k = 0; k < places.size(); ++k)
        order[k] = uint64_t(static_cast<uint32_t>(places[k].offset) ^ 0x80000000u) << 32 | k;
    std::sort(order.begin(), order.end());
    OTUdCarriedShift carried;
    for (uint64_t key : order) {
        oc_poll();
        OTUdPlace& place = places[static_cast<uint32_t>(key)];
        int32_t direction = 0;
        uint32_t magnitude = 0;
        OTTablePos q = p;
        place.answer = tree.translateAddress(q, direction, magnitude, 0, place.offset, &carried);
        if (place.answer != 1) continue;
        uint32_t oldAddress = sec->oldAddress + sub->oldOffset + static_cast<uint32_t>(place.offset);
        place.offset = static_cast<int32_t>(moved(oldAddress, direction, magnitude) -
                                            (sec->newAddress + sub->newOffset));
    }
}

void OTUdSecPhase::updateShortConstants(OTUdTree& tree, OTTablePos p) {
    // A constant written as the piece's start plus an offset keeps naming its
    // place: the offset becomes the place's new distance from the piece's
    // new start, and the relocation's addend with it.  The constants of a
    // pool name their places in no order of offset: all of the piece's are
    // translated at once, then written in their own order.
    auto eachConstant = [&](auto&& take) {
        for (SCT_SUB_OPT* rec = oc_subOptHead(subAt(p)->piece); rec; rec = rec->sub_opt_nexttblp) {
            oc_poll();
            if (rec->sub_opt_inf & SUBINF_DELETED) continue;
            for (auto* c = static_cast<SCONST*>(rec->sub_opt_sconstptr); c; c = c->sc_next)
                if (!(c->sc_flg & (SC_DONE | SC_NOPIECE))) take(c);
        }
    };
    size_t count = 0;
    eachConstant([&](SCONST*) { ++count; });
    if (!count) return;
    std::vector<SCONST*> constants;
    std::vector<OTUdPlace> places;
    constants.reserve(count);
    places.reserve(count);
    eachConstant([&](SCONST* c) {
        constants.push_back(c);
        places.push_back({c->sc_addend, 0});
    });
    translatePlaces(tree, p, places);
    // While the unreferenced-symbol pass runs, a place that went with the
    // code it deleted (-1, -3) leaves the constant naming the piece's start,
    // as the record-by-record update resets it; a place no piece of the
    // group holds leaves the constant alone, for every pass.
    const bool unreferenced = oc_updateContext(tree.context().tables).unrefPassRunning != 0;
    for (size_t k = 0; k < constants.size(); ++k) {
        oc_poll();
        SCONST* c = constants[k];
        const int answer = places[k].answer;
        if (unreferenced && (answer == -1 || answer == -3)) {
            oc_sconst_reset(tree.context(), c);
            continue;
        }
        if (answer != 1) {
            c->sc_flg |= SC_NOPIECE;
            continue;
        }
        if (places[k].offset == c->sc_addend) continue;
        c->sc_addend = places[k].offset;
        oc_update_addend(tree.context(), 1, c);
    }
}

void OTUdSecPhase::updateBasicBlocks(OTUdTree& tree, OTTablePos p) {
    for (SCT_SUB_OPT* rec = oc_subOptHead(subAt(p)->piece); rec; rec = rec->sub_opt_nexttblp) {
        oc_poll();
        if (!rec->sub_opt_objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        if (!rec->sub_opt_obobsub_posp) continue;
        const OBObjectSectionSub* objectPiece = oc_getObObSub(rec, "updateBasicBlocks");
        uint32_t base = objectPiece->m_offset;
        uint32_t newBase = tree.getNewOffset(subAt(p), base);
        auto newOf = [&](uint32_t x) {
            int32_t direction = 0;
            uint32_t magnitude = 0;
            OTTablePos q = p;
            tree.OTUdTree::getShift(q, direction, magnitude, x);
            return moved(x, direction, magnitude);
        };
        for (BASEBLK* b = rec->sub_opt_baseblktopp; b; b = b->base_nexttblp) {
            oc_poll();
            uint32_t start = newOf(b->base_sta_off + base) - newBase;
            uint32_t end = b->base_end_off > b->base_sta_off ? newOf(b->base_end_off + base - 1) - newBase + 1 : start;
            b->base_sta_off = start;
            b->base_end_off = end;
        }
    }
}

void OTUdSecPhase::updateObjectPieces(OTUdTree& tree, OBSectionSub* piece) {
    OTTablePos sec = tree.findSectionNode(piece->m_owner);
    OTTablePos p = sec ? tree.findSubNode(sec.as<OTUdTreeSecNode>(), piece) : OTTablePos();
    if (!p) return;
    for (SCT_SUB_OPT* rec = oc_subOptHead(piece); rec; rec = rec->sub_opt_nexttblp) {
        oc_poll();
        if ((rec->sub_opt_inf & 0x20) || !rec->sub_opt_objfil_posp || !optimizedFile(rec->sub_opt_objfil_posp) ||
            !rec->sub_opt_obobsub_posp)
            continue;
        OBObjectSectionSub* objectPiece = oc_getObObSub(rec, "updateObjectPieces");
        uint32_t oldOffset = objectPiece->m_offset;
        objectPiece->m_offset = tree.getNewOffset(subAt(p), oldOffset);
        if (objectPiece->m_size)
            objectPiece->m_size = tree.getNewLength(subAt(p), oldOffset, objectPiece->m_size, objectPiece->m_offset);
        if (!objectPiece->m_size) rec->sub_opt_inf |= SUBINF_DELETED;
    }
}

void OTUdSecPhase::removeRelocations(OTUdTree& tree, OTTablePos p, CMPosition v) {
    OBRelocationList* list = tree.context().tables.m_relocations;
    OTUtility* u = OTUtility::instance(tree.context());
    if (!list || !u || !v) return;
    OCRelPos first = u->findFirstRelocation(v);
    if (first == OC_NOREL) return;
    // A piece's relocations come in offset order, many to a stretch between
    // two edits: each takes the shift of the stretch the last one asked
    // afresh found, as the piece's records do.
    OTUdCarriedShift carried;
    for (uint32_t i = oc_relIndex(list, first); i < list->getCount();) {
        oc_poll();
        OBRelocation rel = list->get(i);
        if (rel.piece() != v) break;
        if (rel.dropped()) {
            ++i;
            continue;
        }
        onRelocation(tree, i);
        REL_OPT* o = static_cast<REL_OPT*>(list->getOptimizeInfo(i));
        int32_t direction = 0;
        uint32_t magnitude = 0;
        const uint32_t offset = rel.offset();
        OTTablePos q = p;
        const int result = tree.carriedShift(q, direction, magnitude, offset, carried, true);
        if (result == 1 && !(o && (o->rel_opt_accinf & 0x20)) && !editDecides(tree, p, i)) {
            list->setOffset(i, moved(offset, direction, magnitude));
            uint32_t top = list->getInstructionTop(i);
            if (top != OBRelocationList::NO_INSTRUCTION_TOP) list->setInstructionTop(i, moved(top, direction, magnitude));
            tree.afterRelocation();
            ++i;
            continue;
        }
        OTTablePos again = p;
        int decision = updateOBRelocationDepOnOpt3(tree, again, i);
        if (o) o->rel_opt_accinf &= ~0x20u;
        if (decision == -1) {
            updateOBRelocationDepOnOpt2(i, -1);
            oc_forgetRelPos(tree.context(), oc_relPosAt(tree.context(), i));
            list->remove(i);
            tree.afterRelocation();
            continue;
        }
        tree.afterRelocation();
        ++i;
    }
}
