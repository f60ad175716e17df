// The profile input.  The first check reads the header, the block table and
// the time stamp, and compares the stamp with the compile date of every module;
// the second reads the names, adds the call counts to the callees' function
// records and the access counts to the variables' records, and lists the
// caller-callee pairs by count.  Numbers are little-endian, read field by field
// through the stack information file's converters.
#include "OT/setup/in_pro.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_optcmds.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_hash.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "OB/ob_symbl_edit.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_pro";

// One instance serves the whole process and carries the profile from the first check to the
// second. in_PRO_Release closes the file and empties the names, but leaves name, blocks and pairs
// as they are, so the pairs outlive the file and need their own free routine.
struct ProfileState {
    IOFile* file = nullptr;  // the open file: &stream, or none
    IOFile stream;
    std::string name;
    INProfileBlocks blocks;
    std::vector<char> names;  // the name block, with a terminator behind it
    CALLCNTINF* pairs = nullptr;
} g_profile;

// A read or seek failure ends the link (fatal 3303); the file is released
// before the message.
bool readFailed() {
    std::string name = g_profile.name;
    in_PRO_Free_CallPairs();
    in_PRO_Release();
    CMMessage::instance().putMessage(3303, name.c_str());
    // The false result lets readExactly and seekTo be written as a test or this call. By now the
    // file pointer is null, so a caller that drops or releases the profile again closes nothing
    // twice.
    return false;
}

// Reads exactly count bytes; a short read is a failure.
bool readExactly(void* buffer, uint32_t count) {
    return g_profile.file->ioRead(buffer, count) == count || readFailed();
}

bool seekTo(uint32_t offset) { return g_profile.file->ioSeek(static_cast<long>(offset), 0) >= 0 || readFailed(); }

// Drops the profile: an illegal file is told first.
void drop(bool illegal) {
    if (illegal) CMMessage::instance().putMessage(2203, g_profile.name.c_str());
    in_PRO_Release();
}

// The kinds are decimal numbers. A kind without a slot gives null, which makes firstCheck refuse
// the whole file as illegal instead of passing over the entry.
INProfileBlocks::Slot* slotOf(uint8_t kind) {
    INProfileBlocks& b = g_profile.blocks;
    switch (kind) {
        case 0: return &b.stamp;
        case 1: return &b.names;
        case 2: return &b.modules;
        case 80: return &b.functions;
        case 66: return &b.variables;
        default: return nullptr;
    }
}

// The name a module is told by: its file name.
std::string moduleName(const OTPassContext& cx, const OBObjectFile* unit) {
    const OBLinkModel* model = cx.tables.m_model;
    if (unit->m_module && model) {
        if (const OBModule* m = OBModuleList::at(unit->m_module)) return m->getDisplayName().c_str();
    }
    return "";
}

// True when the file is accepted; every refusal has released it.
bool firstCheck(const OTPassContext& cx) {
    CDProfileCommand* option = cd_profileCommand();
    // Without a stored option or a file name the profile is refused with no message, since none
    // was asked for.
    if (!option || option->m_stored != 1 || option->m_file.c_str()[0] == '\0') return false;
    g_profile.name = option->m_file.c_str();
    // The slots are cleared before the file is opened, so blocks of an earlier profile cannot show
    // through when this one lacks them or fails to open.
    g_profile.blocks = INProfileBlocks{};
    if (!g_profile.stream.ioOpen(g_profile.name.c_str(), "rb")) {
        CMMessage::instance().putMessage(3300, g_profile.name.c_str());
        return false;
    }
    g_profile.file = &g_profile.stream;
    uint8_t header[16];
    if (!readExactly(header, 4)) return drop(false), false;
    if (header[0] != 0x7F || header[1] != 'P' || header[2] != 'R' || header[3] != 'O') return drop(true), false;
    if (!readExactly(header + 4, 12)) return drop(false), false;
    // Of the 16 header bytes, 0 to 3 are the magic, 6 and 7 the entry size, 8 to 11 the table's
    // offset and 12 to 15 the number of entries; bytes 4 and 5 are read but not looked at. The
    // cursor advances with each conversion, so these three reads must keep their order.
    const uint8_t* c = header + 6;
    uint16_t entrySize = in_SNIPRO_B2toUS(&c);
    uint32_t tableOffset = static_cast<uint32_t>(in_SNIPRO_B4toSL(&c));
    uint32_t entries = static_cast<uint32_t>(in_SNIPRO_B4toSL(&c));
    if (!seekTo(tableOffset)) return drop(false), false;
    // An empty table drops the profile without message 2203, while an entry size too small for the
    // 12 bytes read below is told as illegal.
    if (entries == 0) return drop(false), false;
    if (entrySize < 12) return drop(true), false;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t entry[12];
        if (!readExactly(entry, 12)) return drop(false), false;
        // An entry holds 0xFF, the kind, two bytes not looked at, then the block's offset at 4 and
        // its size at 8. When a kind occurs twice, the later entry overwrites the earlier one.
        INProfileBlocks::Slot* slot = entry[0] == 0xFF ? slotOf(entry[1]) : nullptr;
        if (!slot) return drop(true), false;
        const uint8_t* e = entry + 4;
        slot->present = true;
        slot->offset = static_cast<uint32_t>(in_SNIPRO_B4toSL(&e));
        slot->size = static_cast<uint32_t>(in_SNIPRO_B4toSL(&e));
        // the rest of a longer entry is skipped
        for (uint32_t rest = entrySize - 12u; rest > 0;) {
            // The entry buffer serves as scratch space here, which is possible because the slot
            // has taken its values already. With an entry size of 30, the 18 bytes left are read
            // as 12 and then 6, and the next entry starts at the right place.
            uint32_t n = rest < sizeof entry ? rest : static_cast<uint32_t>(sizeof entry);
            if (!readExactly(entry, n)) return drop(false), false;
            rest -= n;
        }
    }
    const INProfileBlocks::Slot& stamp = g_profile.blocks.stamp;
    if (stamp.present) {
        if (stamp.size < 20) return drop(true), false;
        if (!seekTo(stamp.offset) || !readExactly(g_profile.blocks.date, 14)) return drop(false), false;
        // When this item is set the dates are not compared, and the profile is accepted whatever
        // the modules' compile dates are.
        if (!cd_checkItem("OPT_SETUP", 4000)) {
            // a module compiled after the profile was made is told, and the
            // profile is not used
            bool newer = false;
            const OBLinkModel* model = cx.tables.m_model;
            for (CMPosition p = model ? model->m_objectFiles.m_files.getHeadPosition() : nullptr; p; p = p->m_next) {
                const OBObjectFile* unit = OBObjectFileList::at(p);
                const MDL_OPT* record = unit ? oc_getMdlOpt(unit) : nullptr;
                // Units without an optimizer record are passed over. The loop goes on after a
                // newer module, so each one gets its own message 1420 before the profile is
                // dropped.
                if (!record || in_Date_Compare(g_profile.blocks.date, record->mdl_date) == 0) continue;
                CMMessage::instance().putMessage(1420, moduleName(cx, unit).c_str(), g_profile.name.c_str());
                newer = true;
            }
            if (newer) return drop(false), false;
        }
    }
    return true;
}

// The name at an offset of the name block; an offset outside it names nothing.
const char* nameAt(uint32_t offset) {
    // The buffer is one byte longer than the block, and that last byte is the terminator. For a
    // block of 8 bytes the offsets 0 to 7 are taken and 8 gives the empty name, for which
    // in_PRO_Search_Symbol finds nothing. A name that runs to the block's end stops at the
    // terminator.
    const std::vector<char>& n = g_profile.names;
    return !n.empty() && offset < n.size() - 1 ? n.data() + offset : "";
}

uint32_t get4(const uint8_t* at) {
    const uint8_t* c = at;
    return static_cast<uint32_t>(in_SNIPRO_B4toSL(&c));
}

// A symbol the profile may name: no-type, object, function or entry point,
// defined in a section.
bool definedForProfile(const OBSymbol* s) {
    // In ELF numbering no-type is 0, object 1 and function 2, so one comparison covers all three.
    uint8_t t = s->type();
    return (t <= STT_FUNC || t == STT_ENTRY_POINT) && s->m_sectionIndex != SHN_UNDEF && s->m_sectionIndex != SHN_COMMON;
}

// The file name of a symbol's module without its directories.
std::string moduleBaseName(const OBSymbol* s) {
    const SYM_OPT* record = oc_findSymOpt(s);
    const OBObjectFile* unit = record && record->objfil_posp ? OBObjectFileList::at(record->objfil_posp) : nullptr;
    const MDL_OPT* m = unit ? oc_getMdlOpt(unit) : nullptr;
    // A symbol without a record, unit or module name gets the empty string, so a static search
    // that names a module does not match it.
    if (!m || !m->mdl_name) return "";
    const char* base = m->mdl_name;
    for (const char* c = m->mdl_name; *c; ++c)
        if (*c == '/' || *c == '\\') base = c + 1;
    return base;
}

// Files a pair before the first pair whose count is not greater.
void insertPair(CMPosition caller, CMPosition callee, uint32_t count) {
    // Without memory the pair is left out and the reading goes on. Pairs with the same caller and
    // callee are not merged. Into counts 9, 5, 3 a new 5 goes behind the 9 and before the old 5;
    // walking by the address of the link makes an insertion at the head no special case.
    CALLCNTINF* pair = oc_make<CALLCNTINF>();
    if (!pair) return;
    pair->callcnt_own_posp = caller;
    pair->callcnt_child_posp = callee;
    pair->callcnt_call_cnt = count;
    CALLCNTINF** at = &g_profile.pairs;
    while (*at && (*at)->callcnt_call_cnt > count) at = &(*at)->callcnt_nextp;
    pair->callcnt_nextp = *at;
    *at = pair;
}

// The symbol's record, made as a function's or a variable's when it has none;
// null when it has one of the other kind.
SYM_OPT* recordOf(CMPosition p, uint16_t kind) {
    OBSymbol* s = OBSymbolList::at(p);
    // The reference is to the symbol's own record slot, so a record made here is attached to the
    // symbol at once.
    SYM_OPT*& record = oc_symOptOf(s);
    if (!record) {
        if (!(record = oc_make<SYM_OPT>())) return nullptr;
        record->sym_opt_attr = kind;
    }
    // A record with both bits counts as a function's. This test must come before persymp is used,
    // because the callers cast that pointer to PFUNC_OPT or PVARI_OPT by the kind they asked for.
    if (kind == SYM_FUNCTION ? !(record->sym_opt_attr & SYM_FUNCTION)
                             : (record->sym_opt_attr & (SYM_VARIABLE | SYM_FUNCTION)) != SYM_VARIABLE)
        return nullptr;
    if (!record->persymp) {
        if (kind == SYM_FUNCTION) {
            PFUNC_OPT* f = oc_make<PFUNC_OPT>();
            if (!f) return nullptr;
            f->stacksize = 0xFFFFFFFFu;
            record->persymp = f;
        } else if (!(record->persymp = oc_make<PVARI_OPT>())) {
            return nullptr;
        }
    }
    return record;
}

// A function by its name, else by its second name.
CMPosition findFunction(const OTPassContext& cx, uint32_t name, uint32_t second, uint32_t module, uint8_t attribute) {
    // With attribute bit 0x10 set, both attempts search the static hash; without it, the second
    // name is looked up among the decoded names.
    CMPosition p = in_PRO_Search_Symbol(cx, nameAt(name), nameAt(module), attribute, 0);
    return p ? p : in_PRO_Search_Symbol(cx, nameAt(second), nameAt(module), attribute, 1);
}

// A damaged block ends the link; the file and the pairs go first.
bool damaged(const char* code, const char* reason, const char* detail) {
    in_PRO_Free_CallPairs();
    in_PRO_Release();
    oc_internal(code, kSource, __LINE__, reason, detail);
    return false;
}
bool overrun(const char* reason) { return damaged("8049", reason, "in_PRO_All_Inpt_Control"); }

bool secondCheck(const OTPassContext& cx) {
    IOFile* file = g_profile.file;
    // The names come first, because the two other readers turn their offsets into names through
    // nameAt. A missing name block ends the check, whereas a missing function or variable block
    // counts as success.
    if (!in_PRO_Str_Inpt_Control(file)) return false;
    if (!in_PRO_Fun_Inpt_Control(cx, file) || !in_PRO_Var_Inpt_Control(cx, file)) {
        in_PRO_Free_CallPairs();
        return false;
    }
    return true;
}

}  // namespace

CMPosition in_PRO_Search_Symbol(const OTPassContext& cx, const char* name, const char* module, uint8_t attribute,
                                int kind) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || !name || !*name) return nullptr;
    const OBSymbolList& list = model->m_symbols;
    bool local = attribute & 0x10;
    // The decoded names are those of the global hash.
    OBSymbolHashSub e = local ? list.findSymbol(2, name) : kind == 1 ? ob_findDecodeSymbol(list, name) : list.findSymbol(1, name);
    for (; e; e = e.next()) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (!s || !definedForProfile(s)) continue;
        // Static symbols of different modules may share a name, so the module's base name decides
        // which one is meant; a null module is compared as the empty string.
        if (local && moduleBaseName(s) != (module ? module : "")) continue;
        return e.position();
    }
    return nullptr;
}

int in_Date_Compare(const char* first, const char* second) {
    // The dates need no terminator, as exactly 14 bytes are compared. With the year first and the
    // seconds last, byte order is time order. Stamps that differ only in the last digit give -1
    // for 1 against 2, and 0 for 2 against 1 or for equal ones.
    return std::memcmp(first, second, 14) < 0 ? -1 : 0;
}

bool in_PRO_Str_Inpt_Control(IOFile* file) {
    const INProfileBlocks::Slot& block = g_profile.blocks.names;
    if (!file || !block.present || block.size == 0) return false;
    if (block.size % 4)
        return damaged("8048", "Illegal String Addition Information Format ", "(Not 4Byte-Align)...ProFile");
    std::vector<char>& names = g_profile.names;
    // The byte added stays zero after the read and is the terminator nameAt counts on. As the size
    // is a multiple of 4 here, adding 1 cannot wrap it to zero.
    names.assign(block.size + 1u, '\0');
    return seekTo(block.offset) && readExactly(names.data(), block.size);
}

bool in_PRO_Fun_Inpt_Control(const OTPassContext& cx, IOFile* file) {
    const INProfileBlocks::Slot& block = g_profile.blocks.functions;
    if (!file) return false;
    if (!block.present || block.size == 0) return true;
    if (!seekTo(block.offset)) return false;
    const char* reason = "Illegal Function-Call Addition Information Format...ProFile";
    // A record that would reach past the block is refused before it is read.
    for (uint32_t consumed = 0; consumed < block.size;) {
        oc_poll();
        uint8_t function[32];
        // The bytes consumed never exceed the block's size, so the subtraction cannot wrap. The
        // block is a run of 32-byte function records, each followed by its 28-byte call records: a
        // function with two calls takes 32 + 2 * 28 = 88 bytes.
        if (block.size - consumed < sizeof function) return overrun(reason);
        if (!readExactly(function, sizeof function)) return false;
        consumed += sizeof function;
        // A caller that is not found does not end the record: its calls are still read, which
        // keeps the position in step, and their counts still go to the callees.
        CMPosition caller = findFunction(cx, get4(function), get4(function + 4), get4(function + 8), function[24]);
        for (uint32_t calls = get4(function + 28); calls > 0; --calls) {
            oc_poll();
            uint8_t call[28];
            if (block.size - consumed < sizeof call) return overrun(reason);
            if (!readExactly(call, sizeof call)) return false;
            consumed += sizeof call;
            const uint8_t* c = call;
            // The attribute is the upper half of a little-endian value, that is, the call record's
            // second byte: 34 10 reads as 0x1034 and gives 0x10.
            uint8_t attribute = static_cast<uint8_t>(in_SNIPRO_B2toUS(&c) >> 8);
            uint32_t count = get4(call + 8), module = get4(call + 24);
            CMPosition callee = findFunction(cx, get4(call + 16), get4(call + 20), module, attribute);
            // A callee not found as the record describes it is sought once more as a static
            // function, provided a module is named to tell it from others of its name.
            if (!callee && *nameAt(module))
                callee = findFunction(cx, get4(call + 16), get4(call + 20), module, attribute | 0x10);
            if (!callee) continue;
            if (SYM_OPT* record = recordOf(callee, SYM_FUNCTION))
                static_cast<PFUNC_OPT*>(record->persymp)->pro_call_cnt += count;
            if (caller) insertPair(caller, callee, count);
        }
    }
    return true;
}

bool in_PRO_Var_Inpt_Control(const OTPassContext& cx, IOFile* file) {
    const INProfileBlocks::Slot& block = g_profile.blocks.variables;
    if (!file) return false;
    if (!block.present || block.size == 0) return true;
    if (!seekTo(block.offset)) return false;
    for (uint32_t consumed = 0; consumed < block.size;) {
        oc_poll();
        uint8_t variable[24];
        // A block of 50 bytes holds two variables, and the 2 bytes left over are refused as
        // damage.
        if (block.size - consumed < sizeof variable) return overrun("Illegal Variable Addition Information Format...ProFile");
        if (!readExactly(variable, sizeof variable)) return false;
        consumed += sizeof variable;
        CMPosition p = in_PRO_Search_Symbol(cx, nameAt(get4(variable)), nameAt(get4(variable + 4)), variable[20], 0);
        if (!p) continue;
        SYM_OPT* record = recordOf(p, SYM_VARIABLE);
        if (!record) continue;
        PVARI_OPT* v = static_cast<PVARI_OPT*>(record->persymp);
        uint32_t count = get4(variable + 12);
        v->spro_cnt += count;
        // Accesses to a variable marked SYM_CHAR are counted in both fields, so pro8_cnt is a part
        // of spro_cnt and not an addition to it.
        if (record->sym_opt_sizeinf & SYM_CHAR) v->pro8_cnt += count;
    }
    return true;
}

CALLCNTINF* in_PRO_CallPairs() { return g_profile.pairs; }

void in_PRO_Free_CallPairs() {
    while (CALLCNTINF* p = g_profile.pairs) {
        g_profile.pairs = p->callcnt_nextp;
        std::free(p);
    }
}

// The list is taken over: its records are later given to std::free, so they must come from the
// matching allocation. The present list is freed first, so the new head must not belong to it.
void in_PRO_Set_CallPairs(CALLCNTINF* head) {
    in_PRO_Free_CallPairs();
    g_profile.pairs = head;
}

const INProfileBlocks& in_PRO_Blocks() { return g_profile.blocks; }
IOFile* in_PRO_File() { return g_profile.file; }

void in_PRO_Release() {
    // The swap gives the buffer's memory back, which clear would not have to do.
    std::vector<char>().swap(g_profile.names);
    if (!g_profile.file) return;
    IOFile* file = g_profile.file;
    // The pointer is cleared before closing, so a second call returns early; a stream that is no
    // longer open counts as closed.
    g_profile.file = nullptr;
    bool closed = !file->isOpen() || file->ioClose();
    if (!closed) CMMessage::instance().putMessage(3301, g_profile.name.c_str());
}

void in_PRO_All_Inpt_Control(const OTPassContext& cx, int mode) {
    INOptGlobals& g = cx.globals;
    if (mode == 1) {
        g.m_profileLoaded = 0;
        // A file left open by an earlier first check is closed before the shared stream is opened
        // again.
        in_PRO_Release();
        if (firstCheck(cx)) g.m_profileLoaded = 1;
        return;
    }
    g.m_profileApplied = 0;
    // The second check needs the file the first one left open, so mode 1 must have run and
    // accepted it, with no release in between.
    if (g.m_profileLoaded != 1 || !g_profile.file) return;
    if (secondCheck(cx)) g.m_profileApplied = 1;
    in_PRO_Release();
}

uint16_t in_SNIPRO_B2toUS(const uint8_t** cursor) {
    if (!cursor || !*cursor) {
        oc_internal("8003", kSource, __LINE__, "Illegal parameter", "in_SNIPRO_B2toUS");
        return 0;
    }
    const uint8_t* p = *cursor;
    *cursor = p + 2;
    // The bytes 34 12 give 0x1234. A null cursor is reported and gives 0, and nothing is advanced.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void in_SNIPRO_UStoB2(uint8_t** cursor, uint16_t value) {
    if (!cursor || !*cursor) {
        oc_internal("8003", kSource, __LINE__, "Illegal parameter", "in_SNIPRO_UStoB2");
        return;
    }
    uint8_t* p = *cursor;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    *cursor = p + 2;
}

int32_t in_SNIPRO_B4toSL(const uint8_t** cursor) {
    if (!cursor || !*cursor) {
        oc_internal("8003", kSource, __LINE__, "Illegal parameter", "in_SNIPRO_B4toSL");
        return 0;
    }
    const uint8_t* p = *cursor;
    *cursor = p + 4;
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // overflow an int. FF FF FF FF gives -1, and callers that want an offset or a count cast it
    // back to unsigned.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void in_SNIPRO_SLtoB4(uint8_t** cursor, int32_t value) {
    if (!cursor || !*cursor) {
        oc_internal("8003", kSource, __LINE__, "Illegal parameter", "in_SNIPRO_SLtoB4");
        return;
    }
    uint8_t* p = *cursor;
    uint32_t v = static_cast<uint32_t>(value);
    // The shifts work on the unsigned copy, so negative values are written byte for byte: -2
    // becomes FE FF FF FF, which in_SNIPRO_B4toSL reads back as -2.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    *cursor = p + 4;
}
