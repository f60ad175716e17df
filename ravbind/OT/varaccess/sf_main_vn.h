// The short-format pass of the VNQ model: each immediate, absolute address
// and displacement of an editable function takes the field width its linked
// value needs.  The scan decodes every instruction of a function, decides
// per operand (sf_selectWidth) how its field changes, packs the decisions
// into a change code, re-encodes the instruction and files the change in the
// function's node of a VN update tree; the update phases then rebuild the
// code, offsets, relocations, symbols and debugging information.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udphase.h"
#include "OT/update/ot_udphase_vn.h"

class OBSectionSub;
struct SCT_SUB_OPT;

// Field width codes of the VNQ codec (ea_cdisp).
enum : uint8_t { SFW_NONE = 0, SFW_2 = 1, SFW_3 = 2, SFW_4 = 3, SFW_5 = 4, SFW_7 = 5, SFW_8 = 6, SFW_16 = 7,
                 SFW_24 = 8, SFW_32 = 9 };

class OTSFOptVN : public OTOpt {
public:
    explicit OTSFOptVN(const OTPassContext& cx);
    ~OTSFOptVN() override;
    // Every editable function of every candidate piece.
    void optimize(OTUdTree& tree) override;

    // A code piece the pass may change.
    static bool sf_sub_check(const OBSectionSub* piece);
    // A function symbol the pass may change.
    static bool sf_sym_check(CMPosition symbolPos);
    // Whether the unit (its object file) allows the pass: neither its forbid
    // word nor its supported kinds exclude the short format.
    static bool sf_moduleAllows(CMPosition objFilePos);
    // The first in the link's list of an instruction's two relocations when
    // they lie side by side there, either operand's first, so that one
    // record carries both; none when they lie apart.
    static uint32_t sf_pairHead(const OTPassContext& cx, uint32_t first, uint32_t second);
    // The size to scan of a function: its size when the compiler made it or
    // the pass did, else 0.
    static uint32_t sf_functionSize(CMPosition symbolPos);
    // False, with the length to skip, in front of the part's last origin or
    // alignment point, or on data placed in code.
    static bool sf_checkAlignArea(const SCT_SUB_OPT* record, uint32_t address, uint32_t& length);
    static bool sf_checkDataArea(const SCT_SUB_OPT* record, uint32_t address, uint32_t& length);
    // The instruction at a piece offset decoded into the working entry; its
    // length goes into the working record's old size.
    bool sf_decode(CMPosition objFilePos, CMPosition piecePos, uint32_t address);
    // The operand pattern of the working entry: 1 immediate, 2 first-operand
    // displacement, 3 second-operand displacement, 4 both, 5 immediate and
    // second-operand displacement; 0 none.
    uint16_t sf_classify() const;
    // The change of one operand's field (0 none) for its final value.
    uint8_t sf_selectWidth(uint16_t kind, uint8_t width, uint32_t value) const;
    // The packed change of the working entry: the first operand's change in
    // bits 16-23 (patterns 1, 5) or 8-15 (2, 4), the second's in bits 0-7.
    uint32_t sf_makeChangeCode(uint16_t pattern);
    // The new widths of a change code written into the working entry.
    void sf_applyChange(uint32_t code);
    // The changed entry encoded into the working record at the address;
    // false when the codec holds no such form.
    bool sf_recordChange(uint32_t address);
    // The operands' relocations retyped for their new fields and placed at them.
    void sf_updateRelocation(uint16_t pattern, uint32_t code, uint32_t address);
    uint8_t sf_dispRelType(uint8_t change, uint8_t bitPosition) const;
    uint8_t sf_immRelType(uint8_t change, uint8_t bitPosition) const;
    // Whether a relocated operand's target lets its field change.
    static bool sf_rel_check(const OTPassContext& cx, uint32_t place);
    // The value at a relocation's target: its first symbol's address plus the
    // addend; false when there is none.
    static bool sf_targetValue(const OTPassContext& cx, uint32_t place, uint32_t& value, CMPosition& targetPiece);
    // A pseudo-function symbol over every part of the piece that the
    // compiler did not make, from the entry point on when the part holds it.
    void sf_makeAsmSymbols(CMPosition piecePos);
    // The pseudo-function symbols, marked deleted.
    void sf_deleteAsmSymbols();
    // The change of the new width (its field width code).
    static uint8_t newWidthOf(uint8_t change);
    // Whether a value lies in reach of a 16-bit field in the memory model.
    bool reaches16(uint32_t value) const;

    PSDTBL m_psd{};
    EA_TBL_VN m_ea[2]{};
    CODCH m_work{};
    uint32_t m_model = 4;  // memory-model index: 0 for 64 KB ... 4 for 4 GB
    std::vector<std::unique_ptr<CODCH>> m_records;
    std::vector<CMPosition> m_asmSymbols;
    uint32_t m_changed = 0;
    const OTPassContext m_cx;

private:
    uint8_t operandChange(int operand, uint16_t otherKind);
};

// The pass's first phase: the VN one, tracing the sizes of every node the
// pass edited.
class OTSFUdPhase1 : public OTUdPhase1VN {
public:
    using OTUdPhase1VN::OTUdPhase1VN;
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override;
};

// The pass's section phase: the VN one; once the relocations of a piece's
// removed code are gone, it can trace every relocation of the piece's module.
class OTSFUdSecPhase : public OTUdSecPhaseVN {
public:
    OTSFUdSecPhase(OTUdSecPhaseUtilityVN* utility, OTUdTreeVN* tree, const OTPassContext& cx)
        : OTUdSecPhaseVN(utility, tree), m_cx(cx) {}
    void removeRelocations(OTUdTree& tree, OTTablePos sub, CMPosition piecePos) override;

private:
    const OTPassContext m_cx;
};

// The VNQ part of the short-format pass: one update run with its tree.
void sf_main_vnq(const OTPassContext& cx);
