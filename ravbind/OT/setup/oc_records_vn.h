// The offset record of the VN, VNS and VNQ families: one per branch or call
// the reader finds and one per stretch of data inside code, chained in
// ascending offset on the piece's offset chain, laid out so that the fields
// the searches share stand where the KX record has them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_position.h"
#include "OT/setup/oc_records.h"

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
