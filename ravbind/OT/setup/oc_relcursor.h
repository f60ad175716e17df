// The search of relocations by object code for a reader that asks one object
// code's offsets after one another, mostly rising (a piece's literals, its
// records in offset order).  The cursor keeps the object code's entry of the
// relocation index and the place of its last answer among the entry's
// compared offsets, and walks on from there: a question costs the checks
// that the entry and the place still hold and a few steps, not the index's
// look-up and checks of oc_search_reltbl_byObj.
//
// Its answer is the one oc_search_reltbl_byObj gives, in any order of
// offsets and object codes.  The place holds only while the index is the one
// it was taken from (neither built again nor forgotten since, no removal
// followed), the list has had no edit of its places, count or offsets, and
// the object code's pieces still hold it; else the cursor takes the object
// code's entry again.  A lower offset than the last one is searched among
// the offsets ahead of the place, as those from it on are at or past the
// last one.  A walk that edits nothing between its questions asks the
// later ones without those checks.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

class OCRelocationCursor {
public:
    // The relocation at an offset of a section piece's object code; the
    // parameters are checked as oc_search_reltbl checks them.
    OCRelPos inPiece(const OTPassContext& cx, CMPosition piecePos, uint32_t offset) {
        if (!piecePos || offset == 0xFFFFFFFFu) return badParameter();
        return ofCode(cx, OBSectionSubList::at(piecePos)->m_object, offset);
    }
    OCRelPos ofCode(const OTPassContext& cx, const OBObject* code, uint32_t offset) {
        return holds(cx, code) ? stepTo(offset) : take(cx, code, offset);
    }
    // A later question of a walk that asked the object code already (ofCode,
    // inPiece) and makes no edit between its questions, of the list, its
    // index or the pieces' codes: what the checks of the first question found
    // holds still, and the answer is a step or two on from its place (none
    // when the object code has no relocations).
    OCRelPos ofCodeUnedited(uint32_t offset) {
        if (!m_own) return OC_NOREL;
        // Mostly the offset is at most one compared offset on from the last
        // one: that step is taken here, and any other answer is stepTo's.
        // The place is the first compared offset at or past the last one
        // asked, whether or not the offsets ascend, so for an offset not
        // below that one the answer is at or past the place.
        const OCSlots& at = m_own->m_at;
        if (offset >= m_asked) {
            size_t place = m_place;
            if (place < at.size() && at[place] < offset) ++place;
            if (place == at.size() || at[place] >= offset) {
                m_place = place;
                return answer(offset);
            }
        }
        return stepTo(offset);
    }
    // The questions of a walk that makes no such edit anywhere in it, from
    // the start it declares (startUneditedWalk): the first question of a
    // section piece is inPiece's, with its checks, and the later ones of the
    // same piece are ofCodeUnedited's.  A question inPiece turns down takes
    // no object code's entry, so the piece's next question is checked again.
    // Inline: a reader asks it of every record.
    void startUneditedWalk() { m_uneditedPiece = nullptr; }
    [[gnu::always_inline]] OCRelPos inPieceUnedited(const OTPassContext& cx, CMPosition piecePos, uint32_t offset) {
        if (offset == 0xFFFFFFFFu) {
            m_uneditedPiece = nullptr;
            return badParameter();
        }
        if (piecePos && piecePos == m_uneditedPiece) return ofCodeUnedited(offset);
        m_uneditedPiece = piecePos;
        return inPiece(cx, piecePos, offset);
    }

private:
    bool holds(const OTPassContext& cx, const OBObject* code) const {
        const OBRelocationList* list = cx.tables.m_relocations;
        const OCRelocationIndex& index = cx.tables.m_lookups.relocationIndex;
        // Every edit of the list's count is one of its places; an entry of
        // the index changes only with a build, a removal the index follows
        // (its own count of places) or a read of moved offsets.
        if (!m_own || code != m_code || list != m_list || m_placeChanges != list->getPlaceChanges() ||
            m_offsetChanges != list->getOffsetChanges() || &index != m_index || m_builds != index.builds ||
            m_indexPlaceChanges != index.placeChanges || !index.built)
            return false;
        for (CMPosition piecePos : m_own->m_pieces) {
            const OBSectionSub* piece = OBSectionSubList::at(piecePos);
            if (!piece || piece->m_object != code) return false;
        }
        return true;
    }
    OCRelPos stepTo(uint32_t offset) {
        const OCSlots& at = m_own->m_at;
        if (!m_own->m_ascending) {
            m_place = 0;
            while (m_place < at.size() && at[m_place] < offset) ++m_place;
        } else if (offset < m_asked) {
            m_place = std::lower_bound(at.begin(), at.begin() + std::ptrdiff_t(m_place), offset) - at.begin();
        } else {
            const size_t walk = std::min(at.size(), m_place + 8);
            while (m_place < walk && at[m_place] < offset) ++m_place;
            if (m_place == walk && m_place < at.size())
                m_place = std::lower_bound(at.begin() + std::ptrdiff_t(m_place), at.end(), offset) - at.begin();
        }
        return answer(offset);
    }
    OCRelPos answer(uint32_t offset) {
        m_asked = offset;
        if (m_place == m_own->m_at.size()) return OC_NOREL;
        return m_own->m_at[m_place] == offset ? m_own->m_compared[m_place] + 1 : OC_NOREL;
    }
    // The object code's entry taken again, the place searched from the start.
    OCRelPos take(const OTPassContext& cx, const OBObject* code, uint32_t offset);
    static OCRelPos badParameter();

    const OCCodeRelocations* m_own = nullptr;
    const OBObject* m_code = nullptr;
    const OBRelocationList* m_list = nullptr;
    uint64_t m_placeChanges = 0;
    uint64_t m_offsetChanges = 0;
    const OCRelocationIndex* m_index = nullptr;
    uint64_t m_builds = 0;
    uint64_t m_indexPlaceChanges = 0;
    size_t m_place = 0;    // the first compared offset at or past m_asked
    uint32_t m_asked = 0;  // the offset asked last
    CMPosition m_uneditedPiece = nullptr;  // the piece inPieceUnedited asked last
};
