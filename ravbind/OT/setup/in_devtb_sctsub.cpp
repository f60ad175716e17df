// The section-sub optimizer records: one SCT_SUB_OPT for every piece that one
// object file gives a section sub, chained on the section sub in object-file
// order, made by the one walk over every piece of every object file.  The
// record is the anchor of everything the optimizer knows about its piece.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";

// The first symbol of the section hash's chain of the piece's name whose piece
// it is, for every piece (as the search answers).
std::unordered_map<CMPosition, CMPosition> sectionSymbolsOfPieces(OBLinkModel* model) {
    std::unordered_map<CMPosition, CMPosition> symbols;
    std::unordered_set<std::string_view> names;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* piece = OBSectionSubList::at(p);
        const char* name = piece ? model->m_sectionNames.getStringPtr(piece->m_name) : nullptr;
        if (!name || !names.emplace(name).second) continue;
        for (OBSymbolHashSub e = model->m_symbols.findSymbol(3, name); e; e = e.next()) {
            oc_poll();
            const OBSymbol* s = OBSymbolList::at(e.position());
            if (!s || !s->m_piece.get()) continue;
            // Only a piece of this name searches this chain.
            const OBSectionSub* owner = SUB_AT(s->m_piece.get());
            const char* ownerName = owner ? model->m_sectionNames.getStringPtr(owner->m_name) : nullptr;
            if (ownerName && std::strcmp(ownerName, name) == 0) symbols.try_emplace(s->m_piece.get(), e.position());
        }
    }
    return symbols;
}

}  // namespace

void in_OBJFile_OBSec_OBSecSub_Process(const OTPassContext& cx, int key) {
    // Under map the string pass keeps its pool words as they are.
    if ((key == 1 || key == 2) && cx.globals.m_mapFlag) return;
    if (key < 1 || key > 3) {
        oc_internal("8000", kSource, __LINE__, "Illegal process key-number", "in_OBJFile_OBSec_OBSecSub_Process");
        return;
    }
    if (key != 3) {
        OBLinkModel* model = cx.tables.m_model;
        for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
            oc_poll();
            OBObjectFile* file = OBF_AT(f);
            for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
                oc_poll();
                const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
                OBSectionSub* sectionSub = OBSectionSubList::at(piece->m_piece);
                if (key == 1)
                    in_Make_Dummy_Relocations(cx, r, piece, sectionSub);
                else
                    in_Remove_Dummy_Relocations(cx, r, piece, sectionSub);
            }
        }
        return;
    }
    OBLinkModel* model = cx.tables.m_model;
    std::unordered_map<const OBSectionSub*, CMPosition> positions;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next)
        positions.emplace(OBSectionSubList::at(p), p);
    std::unordered_map<CMPosition, CMPosition> sectionSymbols = sectionSymbolsOfPieces(model);
    // The position of every section sub in the list while the walk makes the
    // records: a link of many pieces would otherwise walk the list once per
    // piece.  And the section symbol of every section sub: the section
    // symbols of one name share a chain of the symbol hash, which a search
    // per piece would walk once for each of the many units that give the
    // name a piece.
    for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        oc_poll();
        OBObjectFile* file = OBF_AT(f);
        for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
            in_make_sct_sub_opt(f, r, OBSectionSubList::at(piece->m_piece), positions, sectionSymbols);
        }
    }
}

void in_make_sct_sub_opt(CMPosition objFilePos, CMPosition piecePos, OBSectionSub* piece,
                         const std::unordered_map<const OBSectionSub*, CMPosition>& piecePositions,
                         const std::unordered_map<CMPosition, CMPosition>& sectionSymbols) {
    if (!objFilePos) {
        oc_internal("8034", kSource, __LINE__, "Table Address Non Set! ->Position:OBObjectFile ", "in_make_sct_sub_opt");
        return;
    }
    if (!piecePos) {
        oc_internal("8011", kSource, __LINE__, "Table Address Non Set! ->Position:OBObjectSectionSub ",
                    "in_make_sct_sub_opt");
        return;
    }
    if (!piece) {
        oc_internal("8010", kSource, __LINE__, "Table Address Non Set! ->Pointer:OBSectionSub", "in_make_sct_sub_opt");
        return;
    }
    SCT_SUB_OPT* record = oc_make<SCT_SUB_OPT>();
    if (!record) return;
    record->sub_opt_objfil_posp = objFilePos;
    record->sub_opt_obobsub_posp = piecePos;
    auto found = piecePositions.find(piece);
    CMPosition position = found == piecePositions.end() ? nullptr : found->second;
    if (!position) {
        std::free(record);
        oc_internal("8041", kSource, __LINE__, "Not Found: Position to OBModule,OBSectionSub,OBObjectFile",
                    "in_make_sct_sub_opt");
        return;
    }
    record->sub_opt_obsecsub_posp = position;
    auto symbol = sectionSymbols.find(position);
    record->sub_opt_secsym_posp = symbol == sectionSymbols.end() ? nullptr : symbol->second;
    SCT_SUB_OPT* last = oc_subOptHead(piece);
    if (!last) {
        oc_setSubOptHead(piece, record);
        return;
    }
    while (last->sub_opt_nexttblp) {
        oc_poll();
        last = last->sub_opt_nexttblp;
    }
    last->sub_opt_nexttblp = record;
}

CMPosition in_Search_OBSecSub_to_OBSymbol(const OTPassContext& cx, CMPosition piecePos, uint8_t kind) {
    const OBSectionSub* piece = SUB_AT(piecePos);
    if (kind != 16) {
        oc_internal("8001", kSource, __LINE__, "Illegal Search Symbol-Type", "in_Search_OBSecSub_to_OBSymbol");
        return nullptr;
    }
    OBLinkModel* model = cx.tables.m_model;
    const char* name = model->m_sectionNames.getStringPtr(piece->m_name);
    if (!name) return nullptr;
    // The section hash of the symbol list holds the section symbols.
    for (OBSymbolHashSub e = model->m_symbols.findSymbol(3, name); e; e = e.next()) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (s && s->m_piece.get() == piecePos) return e.position();
    }
    return nullptr;
}

CMPosition in_Get_OBSectionSub_Pos(const OTPassContext& cx, const OBSectionSub* piece) {
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (OBSectionSubList::at(p) == piece) return p;
    }
    oc_internal("8010", kSource, __LINE__, "OBSectionSub Class<-POSITION Not Found!", "in_Get_OBSectionSub_Pos");
    return nullptr;
}

SCT_SUB_OPT* in_Search_sct_sub_opt(const OCLinkTables& tables, const void* objectFile, CMPosition objPiecePos) {
    if (!objectFile || !objPiecePos) {
        CMString text("Parameter Address is NULL ->");
        if (!objectFile) text += " Pointer:OBObjectFile";
        if (!objPiecePos) text += " Position:OBObjectSectionSub";
        oc_internal("8011", kSource, __LINE__, text.c_str(), "in_Search_sct_sub_opt");
        return nullptr;
    }
    INSetupAnswers& last = tables.m_setupAnswers;
    if (last.subOptFile == objectFile && last.subOptPiece == objPiecePos) return last.subOptRecord;
    const auto* piece = static_cast<const OBObjectSectionSub*>(objPiecePos->m_data);
    for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(piece->m_piece)); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_obobsub_posp == objPiecePos) {
            last.subOptFile = objectFile;
            last.subOptPiece = objPiecePos;
            last.subOptRecord = r;
            return r;
        }
    }
    oc_internal("8011", kSource, __LINE__, "Parameter Address Not Found->Pointer:OBObjectFile or Position:OBObjectSectionSub",
                "in_Search_sct_sub_opt");
    return nullptr;
}

void in_Clear_SCT_SUB_OPT_p_Cache(const OCLinkTables& tables) {
    INSetupAnswers& last = tables.m_setupAnswers;
    last.subOptFile = nullptr;
    last.subOptPiece = nullptr;
    last.subOptRecord = nullptr;
}
