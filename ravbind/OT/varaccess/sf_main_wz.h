// The short-format decisions of the WZ family: which operands of a decoded
// instruction may take a shorter immediate or displacement, the packed
// change code that says how, and the change applied to the instruction's
// record.  Immediates of 32, 24 or 16 bits shrink to the shortest signed form
// (or, for a MOV into a register, the unsigned 8-bit one); 16-bit
// displacements of register-indirect operands shrink to 8 bits or vanish.
// The pass walks every code piece of a WZ link with these decisions and
// files each change in the update tree of its run, whose phases apply them
// together.  An operand whose value a relocation gives takes a shorter field
// only when no edit can move that value out of the shorter field's range.  A
// value relative to a base of the family ("__ROM_TOP", "__RAM_TOP",
// "__PID_TOP") is computed from the placed sections of the base's kind.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "CM/cm_addrhash.h"

#include "OT/codec/oc_chgob_wz.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/ot_udphase.h"

struct CODCH;

class OTSFOptWZ : public OTOpt {
public:
    // Immediate changes (bits 16-23 of a change code) and displacement
    // changes (bits 8-15 for the first operand, 0-7 for the second).
    enum : uint8_t { IMM_S16 = 1, IMM_S8 = 2, IMM_S24 = 17, IMM_U8 = 18, DSP_8 = 5, DSP_NONE = 19 };

    explicit OTSFOptWZ(const OTPassContext& cx);
    ~OTSFOptWZ() override {}
    // The walk of a run: its changes go into the tree.
    void optimize(OTUdTree& tree) override;

    // The working instruction: its record and operands.
    PSDTBL_WZ m_psd{};
    PSDTBL_WZ_EA m_ea[3]{};

    // The pattern of the working instruction: 1 immediate, 2 first-operand
    // displacement, 3 second-operand displacement, 4 both, 5 immediate and
    // second-operand displacement; 0 none.
    uint16_t sf_classify() const;
    uint32_t sf_makeChangeCode(uint16_t pattern);
    uint32_t sf_immCode(uint16_t pattern);
    uint32_t sf_dspCode(uint16_t pattern);
    void sf_applyChange(uint32_t code);
    // The value a relocation gives at its place after placement; false when
    // it cannot be told.
    virtual bool sf_relocTargetValue(uint32_t relocation, uint32_t* value);
    // Whether the edits cannot move the value a relocation gives out of the
    // range it was measured in: one term naming an absolute symbol that is
    // no base of the family, or a place in a piece whose value cannot fall
    // below 0 as code before it goes, or a base-relative expression whose
    // value can be told.
    virtual bool sf_valueStays(uint32_t relocation);
    // The relocations a change of the working instruction with the code
    // given carries: none, one, or two that lie side by side in the link's
    // list (the first of them named; the operands in either order), a
    // relocation whose field goes left out.  False when the change may not
    // be made: a relocation outside a run or of a third operand, a changed
    // field whose value may move, two relocations apart in the list.
    struct SFKept {
        uint32_t first = 0;
        bool second = false;
    };
    bool sf_relocationsAllow(uint32_t code, bool inRun, SFKept* kept);
    // The offset in the changed form of the field of an operand (0 or 1)
    // that its relocation relocates; 0xFF when the form has none.
    uint8_t sf_fieldOf(uint32_t operand, uint32_t code) const;
    // The relocations of the working instruction, at an offset of its piece,
    // made to fit the fields of its changed form.
    void sf_updateRelocation(uint32_t code, uint32_t offset);
    // False, with the area's length, when the address lies in a data area
    // of the record's piece; true otherwise.
    bool sf_checkDataArea(const SCT_SUB_OPT* record, uint32_t address, uint32_t* length);
    // The offset record a change lands on gets the new size; the record to
    // go on from, or null.
    OFFINF_WZ* sf_updateOffinf(OFFINF_WZ* cursor, const OFFINF_WZ* end, const CODCH* change);
    // The relocation of an operand made to fit its new field at the field's
    // offset: a one-term relocation gets the short field's type, a
    // base-relative expression (four terms) a short final type; a vanished
    // displacement field leaves the type and marks the relocation instead.
    void sf_ImmEaRelOptimize(uint8_t change, uint32_t relocation, uint32_t fieldOffset);
    void sf_DspEaRelOptimize(uint8_t change, uint32_t relocation, uint32_t fieldOffset);
    // The address the record's piece starts at.
    virtual uint32_t partStart(const SCT_SUB_OPT* record);

    // The walk: every part of every code piece (sf_sub_check), from the entry
    // point on; a compiled part through its function symbols, another part
    // whole.
    void sf_run();
    bool sf_sub_check(CMPosition piecePos);
    // The instruction at a section offset of the piece decoded into the
    // working record: its length, 0xFFFF when the codec knows no pattern.
    virtual uint16_t sf_decode(CMPosition piecePos, uint32_t offset);
    // The changed working record encoded into out: its new length, 0 when
    // the codec has no pattern for it.
    virtual uint32_t sf_recordChange(uint8_t* out);
    // Scans [from, to) of the part; gives the bytes the part lost.  Outside
    // a run each change is applied at once and the scan goes on in the
    // changed code.
    uint32_t sf_scan(SCT_SUB_OPT* record, CMPosition piecePos, uint32_t from, uint32_t to);
    // The labels the walk made in parts without a symbol, marked deleted.
    void sf_deleteAsmSymbols();
    uint32_t m_labelCount = 0;
    uint32_t m_changed = 0;
    OTUdTree* m_tree = nullptr;  // the run's tree while the walk files changes in it
    OTOCChangeObjWZ m_codec;

    // The bases of the family: the lowest placed section of the base's kind
    // gives its address.  Flags A and B: sections of the base's own start
    // group, and of the other groups, are placed where code edits cannot
    // move them; with both the base is fixed.
    struct SFBase {
        uint16_t a = 0, b = 0;
        uint32_t address = 0;
        uint32_t group = 0;  // the continue group of its start entry
        OBSection* section = nullptr;
    };
    // A section of a base's kind in the base's table: the slack its place
    // may still take.
    struct SFBaseSection {
        OBSection* section;
        uint32_t slack;
    };
    SFBase m_bases[3];
    std::unique_ptr<CMAddrHashTable> m_baseTables[3];
    std::vector<SFBaseSection> m_baseSections;  // the tables' values index it
    // The bases the symbol list defines, their areas and their sections.
    void sf_prepare();
    bool sf_findBaseArea(uint16_t kind, SFBase& base);
    void sf_collectBaseSections(const SFBase& base, CMAddrHashTable& table, uint16_t kind);
    // The base kind of a section: 2 for one with a -rom partner that holds
    // read-only or uninitialised data, otherwise the data kind the linker
    // marked on it (1 read-only data, 2 uninitialised data, 0 other).
    static uint16_t sf_sectionBaseKind(const OTPassContext& cx, const OBSection* section);
    // The value of a base-relative expression (symbol, base symbol,
    // subtract, final type); false when it cannot be told.
    bool sf_exprValue(uint32_t relocation, uint32_t* value);
    // The base record of a base symbol, null for another symbol.
    SFBase* baseOf(const OBSymbol* symbol);

    enum : uint32_t { REL_FIELD_GONE = 0x20 };
    uint8_t m_immKind[20] = {};
    uint8_t m_dspKind[20] = {};
    uint8_t m_immRelType[20] = {};
    const OTPassContext m_cx;
};

// The short-format pass (optimize item short_format), called by the
// optimizer's driver on a WZ or VNQ link; the VNQ model's part is sf_main_vnq.
// Another CPU kind is internal error 9100.
void sf_main(const OTPassContext& cx);
