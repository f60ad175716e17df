// The offset records of the VN, VNS and VNQ families: one OFFINF_VN per
// branch or call the branch source/destination block names, and one per
// stretch of data that the data-in-code block places inside code, chained in
// ascending offset on the piece's offset chain.  The data-in-code block also
// gives the gaps that .ORG and .ALIGN leave, which the ORG/ALIGN block claims.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_position.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
struct SCT_SUB_OPT;

// off_inf.
enum : uint8_t {
    OFFVN_DEL_ON = 0x01,
    OFFVN_MAKE_ON = 0x02,
    OFFVN_OFF_DEL_ON = 0x04,
    OFFVN_UP_ON = 0x08,
    OFFVN_ABS = 0x10,
    OFFVN_INDREG = 0x20,
    OFFVN_DATAINCODE = 0x40,
    OFFVN_DBL_LABEL = 0x80,
};
// off_bra_kind: the condition code of a conditional branch in the low four
// bits, the form, the displacement width, and the target's relocation.
enum : uint32_t {
    VNBRA_CONDITION = 0x000F,
    VNBRA_BSR = 0x0010,
    VNBRA_JSR = 0x0020,
    VNBRA_JMP = 0x0040,
    VNBRA_FUNCALL = 0x0080,
    VNBRA_D8 = 0x0100,
    VNBRA_REL = 0x0200,
    VNBRA_CHECKED_INDIRECT = 0x2000,
    VNBRA_VNQ_FORM = 0x4000,
};

// Its place is one number, as the KX record's is (oc_recordplace.h), and
// its link, place, offset and off_inf stand where the KX record has its own.
struct OFFINF_VN {
    OFFINF_VN() = default;
    // A copy takes the other's place; the fields of the place are never
    // copied alone.
    OFFINF_VN(const OFFINF_VN& other) { *this = other; }
    OFFINF_VN& operator=(const OFFINF_VN& other) {
        nexttblp = other.nexttblp;
        off_place = other.off_place;
        secoffset = other.secoffset;
        off_inf = other.off_inf;
        for (int k = 0; k < 3; ++k) off_work[k] = other.off_work[k];
        symtbl_posp = other.symtbl_posp;
        reltblp_posp = other.reltblp_posp;
        off_data_size = other.off_data_size;
        off_dispc = other.off_dispc;
        off_disp = other.off_disp;
        off_bra_kind = other.off_bra_kind;
        off_bra_kindc = other.off_bra_kindc;
        for (int k = 0; k < 4; ++k) off_pass[k] = other.off_pass[k];
        return *this;
    }

    OFFINF_VN* nexttblp;
    uint32_t off_place;  // the number of the unit, piece and section sub together
    uint32_t secoffset;  // from the start of the piece
    uint8_t off_inf;
    uint8_t off_work[3];  // the passes'
    [[no_unique_address]] OCPlacePosition<OFFINF_VN, OCPlaceField::Unit> objfil_posp;
    [[no_unique_address]] OCPlacePosition<OFFINF_VN, OCPlaceField::Piece> obsecsub_posp;  // the piece in the unit's list
    [[no_unique_address]] OCPlacePosition<OFFINF_VN, OCPlaceField::Section> secsub_posp;  // the linker section sub
    CMPosition symtbl_posp;
    uint32_t reltblp_posp;  // the relocation's place in the link's list (index + 1), 0 none
    uint32_t off_data_size;
    uint32_t off_dispc;
    uint32_t off_disp;
    uint32_t off_bra_kind;
    uint32_t off_bra_kindc;
    uint32_t off_pass[4];  // the passes'
};
static_assert(offsetof(OFFINF_VN, objfil_posp) == 0 && offsetof(OFFINF_VN, obsecsub_posp) == 0 &&
                  offsetof(OFFINF_VN, secsub_posp) == 0,
              "the place's fields stand for the record's address");
static_assert(offsetof(OFFINF_VN, off_place) == offsetof(OFFINF_KX, off_place) &&
              offsetof(OFFINF_VN, secoffset) == offsetof(OFFINF_KX, secoffset) &&
              offsetof(OFFINF_VN, off_inf) == offsetof(OFFINF_KX, off_inf) &&
              offsetof(OFFINF_VN, symtbl_posp) == offsetof(OFFINF_KX, off_infptr));

// The record of the branch at a section offset (the offset in the linker
// section sub), checked against its instruction and chained; null when it
// could not be made.  A check byte that asks for an instruction check has
// the instruction decoded and compared with the record: code that does not
// decode ends the link with 8060, an instruction other than the record says
// with 8061, a target relocation off its field with 8062.
OFFINF_VN* in_Make_Offtbl_VN_Branch(const OTPassContext& cx, OBObjectFile* unit, const char* name, SCT_SUB_OPT* record,
                                    CMPosition piecePos, uint32_t sectionOffset, uint32_t displacement,
                                    uint8_t attribute, uint8_t check);
// Inserts the record before the first one of the piece whose offset is not
// below the offset; a second record at an offset is 8032 unless it is data.
void in_Chain_Offtbl_VN(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                        uint32_t offset, OFFINF_VN* record);
OFFINF_VN* in_Search_Offtbl_VN(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                               uint32_t offset);
// The first symbol of a relocation's expression (by place), or null.
CMPosition in_Get_Reloc_Symbol(const OTPassContext& cx, uint32_t place);

// The blocks (kinds 0xC0 and 0xA0) of units of the families other than KX.
int in_Cmplinfv3_BranchSrcDestDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                  const uint8_t* end);
int in_Cmplinfv3_DataInCodeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* end);
