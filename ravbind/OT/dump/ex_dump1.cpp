// Dumps of the linker's objects as the optimizer sees them: object files with
// their module records, symbols with their symbol records, sections, and the
// layout of sections, section subs and object pieces; and the hex dump that
// the $iop readers print their blocks with.  Record dumps are bracketed by the
// open and close marker lines; a missing record prints the None Pointer block.
#include "OT/dump/ex_dump.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {
// Each dump that prints the open marker has to print the close one on every way out, early returns
// included. The pairs can nest: a symbol dumped by its list node prints one pair for the node and
// a second inside it for the symbol.
const char kOpen[] = "===vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv===\n";
const char kClose[] = "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^===\n";

// Three lines standing in for a record that isn't there. Callers print the zero pointer on its own
// line first, then this block in place of the fields.
void nonePointer() {
    printf("??????????????????????????????????????\n");
    printf("???????????? None Pointer ????????????\n");
    printf("??????????????????????????????????????\n");
}

// A pointer as the dumps print it: hex digits, or XXXXXXXX under LOG=1 (a null
// pointer is 0 either way).
const char* pointerText(const void* p, bool padded) {
    // The text lives in a ring of four static buffers, so one printf can take up to four results
    // at once. The fifth call reuses the first buffer; a caller that needs the text for longer has
    // to copy it.
    static char buffers[4][24];
    static int next = 0;
    char* b = buffers[next++ & 3];
    // Null is tested before the LOG item, so a missing pointer can still be told from a masked
    // one. The padded form is at least eight digits wide, and a larger address prints longer.
    if (!p) std::snprintf(b, sizeof buffers[0], padded ? "00000000" : "0");
    else if (cd_checkItem("LOG", 1)) std::snprintf(b, sizeof buffers[0], "XXXXXXXX");
    else std::snprintf(b, sizeof buffers[0], padded ? "%08lx" : "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}
// "%#x" of a pointer: "0x" and the digits, or 0.
const char* pointerHash(const void* p) {
    // This ring is separate from the one in pointerText, whose result is copied here at once, so
    // the two kinds of result can be mixed in one printf without using up each other's buffers.
    static char buffers[4][24];
    static int next = 0;
    char* b = buffers[next++ & 3];
    // Null is handled here because pointerText would give "0" and the prefix would make it "0x0",
    // which is not how %#x prints zero. Under LOG=1 any other pointer comes out as 0xXXXXXXXX.
    if (!p) std::snprintf(b, sizeof buffers[0], "0");
    else std::snprintf(b, sizeof buffers[0], "0x%s", pointerText(p, false));
    return b;
}

// The symbol must not be null. Its name is held as an offset, and an offset that yields no string
// gives "(null)", so the result can go straight to %s.
const char* symbolName(const OBSymbol* s) {
    const char* name = OBSymbolList::nameOfOffset(s->m_name);
    return name ? name : "(null)";
}

// Section names are looked up in the link model's own string table. Without a model, or without a
// string at the offset, the result is still printable.
const char* sectionName(const OBLinkModel* model, uint32_t offset) {
    const char* name = model ? model->m_sectionNames.getStringPtr(offset) : nullptr;
    return name ? name : "(null)";
}

// Prints the character column of one hex row. The value comes from an unsigned byte, so it stays
// in the range 0 to 255 that the ctype functions accept.
void textColumn(const uint8_t* line, uint32_t n) {
    printf(" ");
    for (uint32_t i = 0; i < n; ++i) {
        int c = line[i];
        printf("%c", (std::isalpha(c) || std::isdigit(c) || std::isspace(c)) ? c : '.');
    }
}
}  // namespace

// Prints rows of 16 bytes. The text of a row is printed only when the next row starts, so the last
// row, full or not, is finished after the loop. With length 20, the text of bytes 0 to 15 is
// printed at i = 16, and bytes 16 to 19 are left for the end.
void ex_HexDump(const uint8_t* data, uint32_t length) {
    printf("\n          +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F");
    printf(" 0123456789ABCDEF");
    // Empty data has to leave here: the closing steps would take the last row as 16 bytes long and
    // read before the start of the buffer.
    if (length == 0) {
        printf("\n%08x *** Data is Non ***\n\n", 0u);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            if (i > 0) textColumn(data + i - 16, 16);
            printf("\n%08x ", i);
        }
        printf(" %02x", data[i]);
    }
    // A length that is a multiple of 16 ends in a full row, so the remainder 0 becomes 16. For
    // length 20 it is 4: twelve blank cells of three characters keep the text column aligned, then
    // the text of data + 16 follows.
    uint32_t last = length % 16 ? length % 16 : 16;
    for (uint32_t i = last; i < 16; ++i) printf("   ");
    textColumn(data + length - last, last);
    printf("\n\n");
}

// The number is only a label from the caller. A null record still gets its Start and End lines,
// with the heading saying the pointer is null, and only the fields between them are left out.
void ex_MDL_OPT_Dump(uint32_t number, const MDL_OPT* m) {
    const char* what = m ? "MDL_OPT" : "MDL_OPT Pointer NULL(Illegal)";
    printf("[No.%lu]...<<< %s >>>...<<<%s!>>>...Addr[0x%s]\n", static_cast<unsigned long>(number), what, "Start",
           pointerText(m, true));
    if (m) {
        // The date is copied as exactly 14 characters and ended here, so printing it does not
        // depend on a terminator in the record.
        char date[15];
        std::memcpy(date, m->mdl_date, 14);
        date[14] = 0;
        static const char* const kFpu[] = {"Non", "single", "double"};
        printf("\t\tmdl_nameindex=[(0x%08lx)]...mdl_objfil_posp=[0x%s]\n", static_cast<unsigned long>(m->mdl_nameindex),
               pointerText(m->mdl_objfil_posp, true));
        printf("\t\tmdl_date[%s]...mdl_module_posp=[0x%s]\n", date, pointerText(m->mdl_module_posp, true));
        // The option indexes a table of three names, so the range check must stay in step with
        // kFpu: 2 prints 'double', 3 prints 'Illegal'.
        printf("\t\tmdl_fpu_option=[0x%02x]->'%s'...mdl_inf=[0x%02x]\n", m->mdl_fpu_option,
               m->mdl_fpu_option <= 2 ? kFpu[m->mdl_fpu_option] : "Illegal", m->mdl_inf);
        printf("\t\tmdl_inf: Status -> ");
        if (m->mdl_inf == 0) {
            printf("<<< All Zero??? >>>\n");
        } else {
            // The names come out in the order of this table, one for each set bit. The trailing
            // blanks inside the strings separate them.
            static const struct {
                uint8_t bit;
                const char* name;
            } kBits[] = {{MDL_DELCMDINC, "MDL_DELCMDINC "}, {MDL_RENCMDINC, "MDL_RENCMDINC "},
                         {MDL_RESERVED, "Reserved??? "},    {MDL_DWARFINC, "MDL_DWARFINC "},
                         {MDL_OPT_ON, "MDL_OPT_ON "},        {MDL_IOPINC, "MDL_IOPINC "},
                         {OBJ_C, "OBJ_C "},                  {MDL_DEL_ON, "DEL_ON"}};
            for (const auto& b : kBits)
                if (m->mdl_inf & b.bit) printf("%s", b.name);
            printf("\n");
        }
    }
    printf("[No.%lu]...<<< %s >>>...<<<%s!>>>...Addr[0x%s]\n", static_cast<unsigned long>(number), what, "End",
           pointerText(m, true));
}

// Files are numbered from 0 in list order. A file without a module record still takes a number and
// prints an empty name; the null record is passed on to ex_MDL_OPT_Dump, which reports it.
void ex_OBObjectFile_Dump(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    uint32_t n = 0;
    for (CMPosition p = model->m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next, ++n) {
        const MDL_OPT* m = oc_getMdlOpt(OBF_AT(p));
        printf("<<< [No.%lu] OBObjectFile Class [%s]>>\n", static_cast<unsigned long>(n),
               m && m->mdl_name ? m->mdl_name : "");
        ex_MDL_OPT_Dump(n, m);
        // Files without a module record or without the MDL_IOPINC bit stop at the module dump. The
        // others go on to a decode listing of their code.
        if (!m || !(m->mdl_inf & MDL_IOPINC)) continue;
        for (CMPosition r = OBF_AT(p)->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            CMPosition piecePos = static_cast<const OBObjectSectionSub*>(r->m_data)->m_piece;
            const OBSectionSub* piece = OBSectionSubList::at(piecePos);
            // The first record of the piece's chain decides for the whole piece: the listing is
            // made only if the piece has a size and that record is marked SCTINF_PROGRAM.
            const SCT_SUB_OPT* first = oc_subOptHead(piece);
            if (piece && piece->m_size != 0 && first && (first->sub_opt_sctinf & SCTINF_PROGRAM))
                ex_CodecCheck_Dump(cx, piecePos);
        }
    }
}

// Prints the symbol's own fields, then its module and section sub, then the optimizer's record for
// it. The symbol must not be null; ex_OBSymbol_1_Dump checks that before it calls.
void ex_OBSymbolClass_Dump(const OBSymbol* s) {
    printf("%s", kOpen);
    printf("OBSymbol::Class:0x%s\n", pointerText(s, true));
    printf("  Symbol name = %#x : ", s->m_name);
    printf("%s\n", symbolName(s));
    static const char* const kBinding[] = {"STB_LOCAL   ", "STB_GLOBAL  ", "STB_WEAK    "};
    printf("  Binding = %#x : %s", s->binding(), s->binding() <= 2 ? kBinding[s->binding()] : "Invalid type");
    // Each type string carries its own line end, so the printf below adds none. A new case needs
    // one as well.
    const char* type;
    switch (s->type()) {
    case STT_NOTYPE: type = "STT_NOTYPE\n"; break;
    case STT_OBJECT: type = "STT_OBJECT\n"; break;
    case STT_FUNC: type = "STT_FUNC\n"; break;
    case STT_SECTION: type = "STT_SECTION\n"; break;
    case STT_FILE: type = "STT_FILE\n"; break;
    case STT_SECTIN_SIZE: type = "STT_SECTIN_SIZE\n"; break;
    case STT_ENTRY_POINT: type = "STT_ENTRY_POINT\n"; break;
    case MORDASK_STT_BIT_SYMBOL: type = "MORDASK_STT_BIT_SYMBOL\n"; break;
    default: type = "Invalid type\n"; break;
    }
    printf(" Type = %#x : %s", s->type(), type);
    printf("  Value = %#x", s->m_value);
    printf("  Size = %#x", s->m_size);
    printf("  Other = %#x\n", s->m_other);
    // Only the three reserved indexes are named; any other value is shown as an ordinary section
    // number.
    const char* index = s->m_sectionIndex == SHN_UNDEF    ? "SHN_UNDEF\n"
                        : s->m_sectionIndex == SHN_ABS    ? "SHN_ABS\n"
                        : s->m_sectionIndex == SHN_COMMON ? "SHN_COMMON\n"
                                                          : "index number\n";
    printf("  Section header index = %#x : %s", s->m_sectionIndex, index);
    // The four low status bits are each spelled out, set or not. A status of 5 prints Delete On,
    // Rename Off, Define On, Optimize delete Off.
    printf("  Status = %#x : %s%s%s%s\n", s->m_status, (s->m_status & 1) ? "Delete On, " : "Delete Off, ",
           (s->m_status & 2) ? "Rename On, " : "Rename Off, ", (s->m_status & 4) ? "Define On, " : "Define Off, ",
           (s->m_status & 8) ? "Optimize delete On" : "Optimize delete Off");
    printf("  ED/ER link(status : chain) = %#x : %s\n", s->m_linkStatus, pointerHash(s->m_link.get()));
    const OBModule* module = OBModuleList::at(s->m_module.get());
    // A symbol without a module has no module line at all, whereas the section sub line below is
    // always printed and shows "Program section : 0" when there is no piece.
    if (module) printf("  Module class pointer = %s : %s\n", pointerHash(module), module->m_name.c_str());
    const OBSectionSub* piece = OBSectionSubList::at(s->m_piece.get());
    printf("  Section sub class pointer = ");
    if (piece && piece->m_debug) printf("Debug section : %s\n", pointerHash(piece));
    else printf("Program section : %s\n", pointerHash(piece));
    printf("  Sec-Sub List Pos = %s\n", pointerHash(s->m_piece.get()));
    const SYM_OPT* r = oc_findSymOpt(s);
    printf("  cls_p->getOptimizeInfo() = %s\n", pointerHash(r));
    if (!r) {
        nonePointer();
    } else {
        printf("    orgaddr = %#x  orgsize = %#x  overlayno = %#x\n", r->orgaddr, r->orgsize, r->overlayno);
        printf("    sym_opt_attr = %#x  sym_opt_forbid = %#x  objfil_posp = %s\n", r->sym_opt_attr, r->sym_opt_forbid,
               pointerHash(r->objfil_posp));
    }
    printf("%s", kClose);
}

// A null node prints nothing. A node that holds no symbol still prints its header, with a class
// address of zeros.
void ex_OBSymbol_1_Dump(CMPosition node) {
    if (!node) return;
    printf("%s", kOpen);
    const OBSymbol* s = OBSymbolList::at(node);
    printf("OBSymbol::Pos:0x%s\t Class:0x%s\n", pointerText(node, true), pointerText(s, true));
    if (s) ex_OBSymbolClass_Dump(s);
    printf("%s", kClose);
}

void ex_OBSymbolList_Dump(const OBSymbolList& symbols) {
    for (CMPosition p = symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        ex_OBSymbol_1_Dump(p);
    }
}

void ex_OBSection_1_Dump(const OTPassContext& cx, const OBSection* section) {
    printf("%s", kOpen);
    printf("  ex_OBSection_1_Dump:  table addr = 0x%s  ", pointerText(section, true));
    // The marker is already open here, so this exit prints the close marker itself.
    if (!section) {
        printf("OBSection Class is NULL?\n");
        printf("%s", kClose);
        return;
    }
    printf("  Section = %s\n", sectionName(cx.tables.m_model, section->m_name));
    printf("   Type = %#x   Attribute = %#x   Address = %#x   Size = %#x   Align = %#x\n", section->m_type,
           section->m_attribute, section->m_address, section->m_size, section->m_align);
    printf("    ObjectSize = %#x    ROM(0x%08x)    RAM(0x%08x)\n", section->m_objectSize, section->m_romLink,
           section->m_ramLink);
    printf("    Status = %#x    AbsFlg = %#x\n", static_cast<int>(section->m_status), static_cast<int>(section->m_absolute));
    printf("    OverLay Gr = %#x    OverLay No = %#x\n", section->m_overlayGroup, section->m_overlayNumber);
    printf("    SubList Chain = ");
    // The flag is cleared in the loop's step, so a comma precedes every entry but the first and an
    // empty chain leaves the line blank after the equals sign.
    bool first = true;
    // The address printed is that of the section sub, not of its list node, so it can be matched
    // with the Section Sub Pointer line of ex_OBSectionSub_1_Dump.
    for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next, first = false)
        printf("%s%s", first ? "" : ", ", pointerHash(q->m_data));
    printf("\n");
    const SCT_OPT* r = oc_getSctOpt(section);
    printf("    getOptimizeInfo = %s\n", pointerHash(r));
    if (r) {
        printf("    sct_opt_inf = %#x  class = %#x  orgaddr = %#x  orgsize = %#x\n", r->sct_opt_inf, r->sct_opt_class,
               r->sct_opt_orgaddr, r->sct_opt_orgsize);
    } else {
        nonePointer();
        printf("??????????????????????????????????????\n");
    }
    printf("%s", kClose);
}

void ex_OBSectionSub_1_Dump(const OTPassContext& cx, const OBSectionSub* piece) {
    printf("%s", kOpen);
    printf("  ex_OBSectionSub_1_Dump:  table addr = 0x%s  ", pointerText(piece, true));
    if (!piece) {
        printf("\n");
        nonePointer();
        printf("%s", kClose);
        return;
    }
    printf("  Section = %s\n", sectionName(cx.tables.m_model, piece->m_name));
    printf("    Section Sub Pointer = %s\n", pointerHash(piece));
    printf("    Type = %#x    Flags = %#x    Address = %#x    Size = %#x    Align = %#x\n", piece->m_type,
           piece->m_attribute, piece->m_address, piece->m_size, piece->m_align);
    printf("    ROM Section Address = %#x    RAM Section Address = %#x\n", piece->m_romLink, piece->m_ramLink);
    printf("    Status = %#x    AbsFlg = %#x    OverLay Gr = %#x    OverLay No = %#x\n",
           static_cast<int>(piece->m_status), static_cast<int>(piece->m_absolute), piece->m_overlayGroup,
           piece->m_overlayNumber);
    printf("    Object size = ");
    if (!piece->m_object) {
        printf("0\n");
    } else {
        const uint32_t size = piece->m_object->getSize();
        printf("%#x\n", size);
        std::vector<uint8_t> bytes(size);
        // The bytes are read into a copy and dumped only if the read succeeds. With size 0 the
        // test stops before the read, so the size line stands alone.
        if (size && piece->m_object->getAt(0, bytes.data(), size)) ex_HexDump(bytes.data(), size);
    }
    printf("    Object Section Sub List Chain = ");
    bool first = true;
    for (CMPosition q = piece->m_objectRecords.getHeadPosition(); q; q = q->m_next, first = false)
        printf("%s%s", first ? "" : ", ", pointerHash(q->m_data));
    const auto* head = static_cast<const SCT_SUB_OPT*>(piece->getOptimizeInfo());
    printf("    getOptimizeInfo = %s\n", pointerHash(head));
    if (!head) nonePointer();
    // One section sub can carry a chain of optimizer records. The line above shows only the head's
    // address; each record is then dumped in chain order, and a null head skips the loop.
    for (const SCT_SUB_OPT* r = head; r; r = r->sub_opt_nexttblp) ex_sct_sub_opt_Dump(r);
    printf("%s", kClose);
}

// Outlines the layout on three levels: sections, their section subs, and the object pieces of
// each. The inner numbers start again at 1 under each parent. Without a model not even the
// starting line is printed.
void ex_OBObjectSectionSub_Dump(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    printf("*** starting OBObjectSectionSub dump ***\n");
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        const OBSection* section = OBSectionList::at(p);
        printf("Section \"%s\"  Offset %08x  Size %08x\n", sectionName(model, section->m_name), section->m_address,
               section->m_size);
        int subNumber = 1;
        for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next, ++subNumber) {
            const auto* sub = static_cast<const OBSectionSub*>(q->m_data);
            printf("\tSub No.%d  Offset %08x  Size %08x\n", subNumber, sub->m_address, sub->m_size);
            int obsNumber = 1;
            // Object pieces are reached through the optimizer's records, not through the section
            // sub's own object list, so a section sub without such records shows no Obs lines.
            for (const SCT_SUB_OPT* r = oc_subOptHead(sub); r; r = r->sub_opt_nexttblp, ++obsNumber) {
                const auto* piece =
                    r->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data)
                                            : nullptr;
                // A record with no object piece still takes a number and prints zero for offset
                // and size. Records marked deleted but still in the chain are listed too, with
                // DEL_ON at the end.
                printf("\t\tObs No.%d  Offset %08x  Size %08x%s\n", obsNumber, piece ? piece->m_offset : 0,
                       piece ? piece->m_size : 0, (r->sub_opt_inf & SUBINF_DELETED) ? " DEL_ON" : "");
            }
        }
    }
    printf("*** OBObjectSectionSub dump complete ***\n");
}
