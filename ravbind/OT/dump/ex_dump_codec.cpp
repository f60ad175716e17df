// The instruction codec's re-encode check: every instruction of every code
// piece is decoded into a scratch table and encoded again, and the dump says
// per instruction whether the bytes came back unchanged.  It changes no record
// and leaves the link's codec state as it found it.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "CM/cm_mainframe.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {

// Returns the opening half of an operand's text; ex_KxEA_Print adds the closing bracket. For kinds
// 1, 14 and 15 the register byte picks the name, for the rest the kind alone does.
const char* kindText(uint8_t kind, uint8_t reg) {
    static const char* const kClass[16] = {" [XDn Regis ", " [Rn ", " [FRn ", " [XFn ", " [DRn ", " [XDn ", " [FVn ",
                                           " [XMTRX ", " [Rn_BANK0 ", " [Rn_BANK1 ", " [???? ", " [Control R ",
                                           " [???? ", " [???? ", " [???? ", " [???? "};
    static const char* const kSys[13] = {" [MACH ", " [MACL ", " [PR ", " [SR ", " [GBR ", " [VBR ", " [SSR ",
                                         " [SPC ", " [FPUL ", " [FPSCR ", " [SGR ", " [DBR ", " [TBR "};
    static const char* const kDsp[14] = {" [A0 ", " [A1 ", " [M0 ", " [M1 ", " [X0 ", " [X1 ", " [Y0 ",
                                         " [Y1 ", " [A0G ", " [A1G ", " [DSR ", " [RS ", " [RE ", " [MOD "};
    static const char* const kKind[22] = {nullptr, nullptr, " [@Rn ", " [@-Rn ", " [@Rn+ ", " [#imm ",
                                          " [@(disp:4,Rn) ", " [@(R0,Rn) ", " [@(disp:8,GBR) ", " [@(R0,GBR) ",
                                          " [@(disp:8,PC) ", " [PC Relative 8 ", " [PC Relative12 ",
                                          " [PC Relative R ", nullptr, nullptr, " [@Rn+Ix(y) ", " [#imm7 (DSP) ",
                                          " [#imm20 ", " [#imm3 ", " [@(disp:12,Rn) ", " [@@(disp:8,TBR) "};
    // The upper four bits select the register class and can't exceed 15, so the 16 entries need no
    // range check. A reg of 0x25 gives FRn, and its lower half is printed later as register 5.
    if (kind == 1) return kClass[reg >> 4];
    if (kind == 14) return (reg & 0x0F) < 13 ? kSys[reg & 0x0F] : " [???? ";
    // Needs 0xA in the upper half and an index below 14 in the lower: 0xA3 gives M1, while 0xAE or
    // 0x13 gives the question marks.
    if (kind == 15) return (reg & 0xF0) == 0xA0 && (reg & 0x0F) < 14 ? kDsp[reg & 0x0F] : " [???? ";
    // The null entries are the kinds handled above and kind 0, which falls through to the "not
    // use" text.
    if (kind < 22 && kKind[kind]) return kKind[kind];
    return " [--- (not use) ";
}

}  // namespace

void ex_KxEA_Print(uint16_t op, uint8_t kind, uint8_t reg, int32_t value, uint8_t field) {
    static const char* const kFields[15] = {"<Ax, Axy>", "<Dx, Dxy>", "<Ay, Ayx>", "<Dy, Dyx>", "<As>",
                                            "<Ds>",      "<Da, Dax>", "<Da, Day>", "<Se>",      "<Sf>",
                                            "<Sx>",      "<Sy>",      "<Dg>",      "<Du>",      "<Dz>"};
    const char* dsp = "";
    bool dspKind = kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 15 || kind == 16;
    // The DSP field name is added under three conditions: the top four bits of the opcode mark a
    // DSP instruction, the kind is one that names a register or an address, and the field number
    // has an entry. A field of 15 has none and is left out.
    if ((op & 0xF000) == KXOP_DSP && dspKind && field < 15) dsp = kFields[field];
    printf("%s%s] <Reg:%d> <Const:%d(0x%x)>", kindText(kind, reg), dsp, reg & 0x0F, value,
           static_cast<unsigned>(value));
}

// Steps through the object by the length of each decoded instruction and compares the re-encoded
// bytes with the input. The unit is the most bytes handed to one decode and must not exceed the 14
// of the input buffer.
void ex_KxPseudoCode_Dump(const OTPassContext& cx, const OBObject* object, CMPosition, uint32_t unit) {
    uint32_t size = object->getSize();
    uint32_t number = 1;
    for (uint32_t offset = 0; offset < size; ++number) {
        oc_poll();
        KXDecodeTable decoded;
        auto& [table, ea] = decoded;
        uint8_t input[14] = {};
        // Near the end fewer bytes are read: with a size of 10, an offset of 8 and a unit of 4,
        // just 2 are fetched and the rest of input stays zero.
        uint32_t count = size - offset < unit ? size - offset : unit;
        object->getAt(offset, input, count);
        uint16_t n = oc_obtopse_without_eatbl__noopt(cx, count, input, offset, &table);
        OBJCODE output;
        std::memset(&output, 0, sizeof output);
        // The failure text is the default, so it stands both when the encoder returns an error and
        // when it returns other bytes.
        const char* verdict = "...NG...!!!???";
        if (n == 0xFFFF) {
            // A word the codec does not know (literal data among the code) is
            // shown and stepped over; it is never re-encoded.
            n = 2;
            // The output buffer was cleared and is not filled on this path, so the output line
            // shows zeros for a skipped word.
            verdict = "...SKIP....";
        } else if (oc_psetoob(cx.tables, &table, &output) == 0 && std::memcmp(output.objdata, input, n) == 0) {
            verdict = "...OK....";
        }
        // Cuts the last step so that neither the byte rows nor the offset run past the object: one
        // byte left and n of 2 gives 1.
        if (offset + n > size) n = uint16_t(size - offset);
        printf("   ID:%.4d **** Code Offset : %.8x   [%s] \n", static_cast<int>(number), offset, verdict);
        printf("\n");
        printf("\tInput Object Code  ---> ");
        for (uint32_t i = 0; i < n; ++i) printf(" %.2x ", input[i]);
        printf("\n");
        printf("\tOutput Object Code ---> ");
        for (uint32_t i = 0; i < n; ++i) printf(" %.2x ", output.objdata[i]);
        printf("\n");
        printf("\t====== Pseudo Code Dump ======\n");
        // The position fields are printed as constant zeros, here and below; they are not taken
        // from the table.
        printf("\t  psd_sct_sub_posp : 0x%.8x\n", 0u);
        printf("\t       psd_sec_off : %d\n", static_cast<int>(table.psd_sec_off));
        printf("\t          psd_size : %d\n", table.psd_size);
        printf("\t         psd_eacnt : %d\n", table.psd_eacnt);
        printf("\t      psd_rel_posp : 0x%.8x\n", 0u);
        printf("\t     psd_rel_posp2 : 0x%.8x\n", 0u);
        printf("\t       psd_nxpsdtp : 0x%.8x\n", 0u);
        printf("\t  \n");
        printf("\t  ---- EA -----\n");
        // Up to two operands live in the ea slots, and both slots are printed even when the count
        // is 0 or 1. With more, the operands are taken from the DSP arrays, at most six, and have
        // no constant, so 0 is passed.
        if (table.psd_eacnt <= 2) {
            for (int i = 0; i < 2; ++i) {
                printf("\t    EA-%d : ", i + 1);
                ex_KxEA_Print(table.psd_op, ea[i].ea_type, ea[i].ea_reg, ea[i].ea_const,
                              table.psd_dspfld[i].kind & 0x0F);
                printf("\n");
            }
        } else {
            for (int i = 0; i < table.psd_eacnt && i < 6; ++i) {
                printf("\t    EA-%d : ", i + 1);
                ex_KxEA_Print(table.psd_op, table.psd_dspfld[i].type, table.psd_dspreg[i], 0,
                              table.psd_dspfld[i].kind & 0x0F);
                printf("\n");
            }
        }
        printf("\n\n");
        offset += n;
    }
}

// The decoder reads processor mode, byte order, machine and flags from the shared tables, so these
// are set from the model's header for the run and put back at the end. An early return added
// between saving and restoring would leave the link with the wrong settings.
void ex_PseudoCode_AllDump(const OTPassContext& cx) {
    OBLinkModel* model = CMMainFrame::instance() ? CMMainFrame::instance()->m_model : nullptr;
    if (!model) return;
    uint32_t savedMode = oc_cpumod(cx), savedLittle = oc_cpulittle(cx);
    // An encoding of 2 clears the little flag; any other value sets it.
    cx.tables.m_cpulittle = model->m_elfHeader.m_dataEncoding != 2 ? 1 : 0;
    bool kx = model->m_elfHeader.m_machine == EM_KX;
    if (kx) cx.tables.m_cpumod = CPUMOD_KX1;
    // The check runs before the set-up has read the output's header, whose
    // model decides whether the 32-bit and the DSP forms may occur.
    INOptGlobals& g = cx.globals;
    uint16_t savedMachine = g.m_machine;
    uint32_t savedFlags = g.m_elfFlags;
    g.m_machine = model->m_elfHeader.m_machine;
    g.m_elfFlags = model->m_elfHeader.m_flags;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        const OBSectionSub* piece = OBSectionSubList::at(p);
        if (!piece || piece->m_size == 0 || piece->m_type != 1) continue;
        // The attribute is compared as a whole, so a piece with any bit beyond these two values is
        // passed over.
        if (piece->m_attribute != 6 && piece->m_attribute != 0x80000006u) continue;
        const char* name = piece->m_owner ? model->m_sectionNames.getStringPtr(piece->m_owner->m_name) : nullptr;
        // The heading goes through std::cout and the body through printf. They stay in order
        // because the standard streams are synchronised by default, and std::endl flushes the
        // heading first.
        std::cout << "\n<<< ====== Section : " << (name ? name : "") << " (SectionSub_p:"
                  << static_cast<const void*>(piece) << ") ====== >>>\n"
                  << std::endl;
        // For another machine, or a piece without an object, the heading stands alone.
        if (kx && piece->m_object) ex_KxPseudoCode_Dump(cx, piece->m_object, piece->m_module, 4);
    }
    std::cout.flush();
    fflush(stdout);
    cx.tables.m_cpumod = savedMode;
    cx.tables.m_cpulittle = savedLittle;
    g.m_machine = savedMachine;
    g.m_elfFlags = savedFlags;
}

// The name comes from the record of the last KX decode, not from the table, so this must be called
// right after decoding that table, before another decode replaces the record.
void ex_KxInst_Print(const OTPassContext& cx, const PSDTBL* table) {
    // A KX instruction is shown with its own mnemonic and operands (the VN
    // printer's names are not the KX instructions').
    const EAPAT_KX& record = oc_lastKxRecord(cx);
    printf("%s ", record.kx_name ? record.kx_name : "???");
    // At most two operand pointers are followed, which matches the two slots ex_CodecCheck_Dump
    // sets up.
    for (int i = 0; i < table->psd_eacnt && i < 2; ++i) {
        const auto* ea = static_cast<const EA_TBL_KX*>(table->psd_eatbl[i]);
        if (i) printf(",");
        ex_KxEA_Print(table->psd_op, ea->ea_type, ea->ea_reg, ea->ea_const, table->psd_dspfld[i].kind & 0x0F);
    }
}

// Prints rows of 16 bytes in hexadecimal with their text beside them. The length is a uint8_t, so
// 255 bytes is the most one call can show.
void ex_ByteDump(const uint8_t* data, uint8_t length) {
    char text[17];
    std::memset(text, '.', 16);
    text[16] = 0;
    printf("\n0000000 ");
    uint32_t column = 0, group = 0;
    // Called before each byte, it puts a blank between pairs: 01 02 03 becomes "0102 03". The
    // count is not reset at a row change; after 16 bytes it stands at 2, so the next call also
    // supplies the blank that separates the new row's address from its first byte.
    auto pairBlank = [&] {
        if (group > 1) {
            printf(" ");
            group = 0;
        }
        ++group;
    };
    for (uint32_t i = 0; i < length; ++i) {
        // A full row is closed when a further byte arrives, not after its sixteenth. Exactly 16
        // bytes are thus closed by the last printf, with no empty row after them.
        if (column == 16) {
            printf("     /%s/", text);
            std::memset(text, '.', 16);
            printf("\n%07x", static_cast<unsigned>(i));
            column = 0;
        }
        pairBlank();
        uint8_t b = data[i];
        if (b == 0) printf("00");
        else if (b < 16) printf("0%x", b);
        else printf("%x", b);
        // Unprintable bytes keep the "." that the row was filled with.
        if (b >= 0x20 && b <= 0x7E) text[column] = static_cast<char>(b);
        ++column;
    }
    // Fills the last row so that its text column lines up; a length of 0 gives one row of dots.
    for (; column < 16; ++column) {
        pairBlank();
        printf("..");
    }
    printf("     /%s/\n", text);
}

// Decodes one piece from start to end and prints an instruction per line. A piece without an
// object counts as size 0, so the loop that reads from the object is not entered.
void ex_CodecCheck_Dump(const OTPassContext& cx, CMPosition piecePos) {
    // The instruction counter runs on over every section sub of the run.
    static uint32_t counter = 0;
    if (!piecePos) {
        oc_internal("8874", "OT/ex_dump1", __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OBLinkModel* model = cx.tables.m_model;
    const OBSectionSub* piece = OBSectionSubList::at(piecePos);
    const OBModule* module = OBModuleList::at(piece->m_module);
    const char* section = model ? model->m_sectionNames.getStringPtr(piece->m_name) : nullptr;
    printf("DisAssemble['%s'-'%s']----->Start!\n", module ? module->m_name.c_str() : "", section ? section : "");
    const OBObject* object = piece->m_object;
    uint32_t size = object ? object->getSize() : 0;
    // The KX families read 4 bytes a decode, VNQ 14, the others 10.
    uint32_t unit = (oc_cpumod(cx) & CPUMOD_KX) ? 4 : (oc_cpumod(cx) & 0x800) ? 14 : 10;
    // A piece that belongs to no module passes its own position as the owner.
    CMPosition owner = piece->m_module ? piece->m_module : piecePos;
    for (uint32_t offset = 0; offset < size;) {
        oc_poll();
        PSDTBL table;
        EA_TBL_ANY ea[2];
        std::memset(&table, 0, sizeof table);
        std::memset(ea, 0, sizeof ea);
        // Has to come after the memset, which would wipe the pointers. The printers reach the
        // operands through them, so the slots must live as long as the table.
        table.psd_eatbl[0] = &ea[0];
        table.psd_eatbl[1] = &ea[1];
        ++counter;
        uint8_t bytes[14] = {};
        uint32_t count = size - offset < unit ? size - offset : unit;
        object->getAt(offset, bytes, count);
        uint16_t n = oc_obtopse(cx, count, bytes, owner, piecePos, offset, &table);
        // Unknown words and results below 2 both advance by 2 bytes, so the loop moves on even if
        // the decoder reports no length: a skip at 0x10 goes on at 0x12.
        if (n == 0xFFFF || n < 2) {
            printf("\t[0x%08lx]----->Skip(2Byte)\n", static_cast<unsigned long>(offset));
            offset += 2;
            continue;
        }
        offset += n;
        if (oc_cpumod(cx) & CPUMOD_KX) {
            printf("\t");
            // Relies on the KX record left by the decode just above; no other decode may come
            // between.
            ex_KxInst_Print(cx, &table);
        } else {
            ex_Inst_Print(cx, &table);
        }
        printf("\n");
    }
}
