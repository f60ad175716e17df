// oc_apply: a link of ravbind in which a list of hand-made code changes takes
// the place of the optimizer's passes.  The set-up builds its records as for
// any optimizing link; then every change of the list becomes a code-change
// record of its object piece, the update driver applies them all, and the
// link goes on to write its output from the edited pieces.
//
//   oc_apply <change list> <ravbind arguments...>
//
// A line of the list names an offset as symbol+offset (the offset in bytes
// from the symbol's value, before any change is applied) and one change:
//   delete  <at> <size>                  the bytes go
//   replace <at> <hex bytes> [<size>]    size bytes (default: as many as come) are replaced
//   insert  <at> <hex bytes> [marks]     the bytes come; marks: label funcl delay notmove
//   call    <at> <symbol>                the JSR @Rn there becomes a BSR to the symbol
//   literal <at>                         the pool entry there leaves its pool
// Hex bytes are written in the link's byte order.  '#' starts a comment.  A
// line the driver cannot use ends the run with status 2 before the link.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_o_mng.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
struct Change {
    int line = 0;
    std::string verb, symbol;
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    uint8_t marks = 0;
    std::string target;
};

[[noreturn]] void refuse(int line, const std::string& why) {
    std::fprintf(stderr, "oc_apply: line %d: %s\n", line, why.c_str());
    std::exit(2);
}

bool number(const std::string& text, uint32_t& value) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

std::vector<Change> readList(const char* path) {
    std::ifstream in(path);
    if (!in) refuse(0, std::string("cannot read ") + path);
    std::vector<Change> list;
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        Change c;
        c.line = n;
        std::string at;
        if (!(words >> c.verb)) continue;
        if (!(words >> at)) refuse(n, "no offset");
        size_t plus = at.find('+');
        c.symbol = at.substr(0, plus);
        if (plus != std::string::npos && !number(at.substr(plus + 1), c.offset)) refuse(n, "bad offset " + at);
        std::string word;
        if (c.verb == "delete") {
            if (!(words >> word) || !number(word, c.size) || !c.size) refuse(n, "bad size");
        } else if (c.verb == "replace" || c.verb == "insert") {
            if (!(words >> word) || word.size() % 2 || word.empty() || word.size() > 20) refuse(n, "bad bytes");
            for (size_t k = 0; k < word.size(); k += 2) {
                uint32_t b;
                if (!number("0x" + word.substr(k, 2), b)) refuse(n, "bad bytes " + word);
                c.bytes.push_back(static_cast<uint8_t>(b));
            }
            c.size = static_cast<uint32_t>(c.bytes.size());
            while (words >> word) {
                if (c.verb == "replace" && number(word, c.size)) continue;
                if (c.verb != "insert") refuse(n, "bad word " + word);
                if (word == "label") c.marks |= COD_LABEL;
                else if (word == "funcl") c.marks |= COD_FUNCL;
                else if (word == "delay") c.marks |= COD_DELAY;
                else if (word == "notmove") c.marks |= FL_NOTMV;
                else refuse(n, "bad mark " + word);
            }
        } else if (c.verb == "call") {
            if (!(words >> c.target)) refuse(n, "no callee");
        } else if (c.verb != "literal") {
            refuse(n, "unknown change " + c.verb);
        }
        list.push_back(c);
    }
    return list;
}

// The defined symbol of a name (one with a section piece).
CMPosition symbolNamed(const OBLinkModel& model, const std::string& name) {
    CMPosition found = nullptr;
    model.m_symbols.forEachOfName(name.c_str(), [&](CMPosition p) {
        const OBSymbol* s = OBSymbolList::at(p);
        if (!found && s && s->m_piece.get()) found = p;
    });
    return found;
}

struct Place {
    CMPosition symbol = nullptr, piece = nullptr, file = nullptr;
    SCT_SUB_OPT* owner = nullptr;
    uint32_t at = 0, base = 0;  // section offset, start of the object piece
};

Place placeOf(const OTPassContext& cx, const OBLinkModel& model, const Change& c) {
    Place p;
    p.symbol = symbolNamed(model, c.symbol);
    if (!p.symbol) refuse(c.line, "no symbol " + c.symbol);
    const OBSymbol* s = OBSymbolList::at(p.symbol);
    p.piece = s->m_piece.get();
    p.at = s->m_value + c.offset;
    const OBSectionSub* piece = OBSectionSubList::at(p.piece);
    p.file = oc_getObfPos_bySubOffset(cx.tables, piece, s->m_value, 0, "oc_apply");
    p.owner = p.file ? oc_getSymOpt_bySubOffset(cx.tables, p.file, piece, p.at, 1, "oc_apply") : nullptr;
    if (!p.owner) refuse(c.line, "no optimizer records at " + c.symbol);
    const OBObjectSectionSub* objectPiece = oc_getObObSub(p.owner, "oc_apply");
    p.base = objectPiece ? objectPiece->m_offset : 0;
    return p;
}

// The live offset record of a kind at a place.
OFFINF_KX* recordAt(const Place& p, uint16_t kind) {
    for (OFFINF_KX* r = p.owner->sub_opt_offinftopp; r; r = r->next)
        if (!(r->off_inf & DEL_ON) && (r->off_inst_kind & kind) && r->off_infptr && p.base + r->secoffset == p.at)
            return r;
    return nullptr;
}

void append(SCT_SUB_OPT* owner, CODCH* record) {
    CODCH** link = reinterpret_cast<CODCH**>(&owner->sub_opt_codchgtopp);
    while (*link) link = &(*link)->chg_nexttblp;
    *link = record;
}

void apply(const OTPassContext& cx, const std::vector<Change>& list) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) refuse(0, "the link has no optimizer records");
    std::vector<OFFINF_KX*> literals;
    for (const Change& c : list) {
        Place p = placeOf(cx, *model, c);
        if (c.verb == "literal") {
            OFFINF_KX* r = recordAt(p, INST_LITR);
            if (!r) refuse(c.line, "no pool entry there");
            literals.push_back(r);
            continue;
        }
        auto* record = static_cast<CODCH*>(oc_maketbl(sizeof(CODCH), 1));
        record->chg_ob_off = p.at;
        record->obf_pos = p.file;
        record->sym_pos = p.symbol;
        if (c.verb == "delete") {
            record->chg_flg = COD_DEL;
            record->chg_old_sz = c.size;
        } else if (c.verb == "replace") {
            record->chg_flg = COD_CHG;
            record->chg_old_sz = c.size;
            record->chg_new_sz = static_cast<uint32_t>(c.bytes.size());
            std::memcpy(record->chg_code, c.bytes.data(), c.bytes.size());
        } else if (c.verb == "insert") {
            record->chg_flg = static_cast<uint8_t>(COD_ADD | c.marks);
            record->chg_new_sz = static_cast<uint32_t>(c.bytes.size());
            std::memcpy(record->chg_code, c.bytes.data(), c.bytes.size());
        } else {
            OFFINF_KX* r = recordAt(p, INST_JSR);
            auto* call = r ? static_cast<JSRINF*>(r->off_infptr) : nullptr;
            if (!call || !(call->jsr_kind & JSR_JSR)) refuse(c.line, "no JSR there");
            CMPosition callee = symbolNamed(*model, c.target);
            if (!callee) refuse(c.line, "no symbol " + c.target);
            // The field is the displacement passes' to write.
            call->jsr_kind = (call->jsr_kind & ~uint32_t(JSR_JSR)) | JSR_BSR;
            call->jsr_symtbl_posp = callee;
            call->jsr_movoffp = nullptr;
            call->jsr_disp = 0;
            record->chg_flg = COD_CHG;
            record->chg_old_sz = record->chg_new_sz = 2;
            record->chg_code[oc_cpulittle(cx) ? 1 : 0] = 0xB0;
        }
        append(p.owner, record);
    }
    oc_update_allcodch(cx, 0);
    oc_free_allcodch(cx);
    for (OFFINF_KX* r : literals) oc_DelLiteral(cx, r, 1);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: oc_apply <change list> <ravbind arguments...>\n");
        return 2;
    }
    const std::vector<Change> list = readList(argv[1]);
    in_passesForTests() = [&list](const OTPassContext& cx) { apply(cx, list); };
    argv[1] = argv[0];
    CMMessage::instance();
    static CMMainFrame frame;
#if !defined(__SANITIZE_ADDRESS__)
    frame.m_leaveTablesAtExit = true;
#endif
    try {
        if (frame.start(argc - 1, argv + 1) == 0) {
            IOCompleteFile::completeRun();
            std::printf("\nDedoveridu Vuridav Ededov Completed\n");
            std::fflush(stdout);
        }
    } catch (const CMBlockErr& error) {
        CMMessage::instance().putMessage(error.m_number);
    }
    return 0;
}
