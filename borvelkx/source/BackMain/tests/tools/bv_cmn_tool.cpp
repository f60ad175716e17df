// Test helper for the back end's end-to-end tests: writes a .cmn file with
// chosen fields, prints fields of one, and lists the numbers of a message file.
//   bv_cmn_tool make FILE [field=value ...]   (value "-" leaves a string unset)
//   bv_cmn_tool show FILE field ...
//   bv_cmn_tool messages MESSAGE-FILE
#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/product.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void SetField(COMINF* r, const char* assignment) {
    std::string a = assignment;
    size_t eq = a.find('=');
    if (eq == std::string::npos) {
        std::fprintf(stderr, "bv_cmn_tool: %s: expected field=value\n", assignment);
        std::exit(2);
    }
    std::string name = a.substr(0, eq), value = a.substr(eq + 1);
    const CominfField* f = Cominf_FindField(name.c_str());
    if (!f) {
        std::fprintf(stderr, "bv_cmn_tool: no field %s\n", name.c_str());
        std::exit(2);
    }
    void* p = Cominf_FieldAddress(r, *f);
    long long v = std::strtoll(value.c_str(), nullptr, 0);
    switch (f->kind) {
    case CF_I8: *static_cast<int8_t*>(p) = static_cast<int8_t>(v); break;
    case CF_U8: *static_cast<uint8_t*>(p) = static_cast<uint8_t>(v); break;
    case CF_I16: *static_cast<int16_t*>(p) = static_cast<int16_t>(v); break;
    case CF_U16: *static_cast<uint16_t*>(p) = static_cast<uint16_t>(v); break;
    case CF_I32: *static_cast<int32_t*>(p) = static_cast<int32_t>(v); break;
    case CF_U32: *static_cast<uint32_t*>(p) = static_cast<uint32_t>(v); break;
    case CF_STRING: *static_cast<char**>(p) = value == "-" ? nullptr : Cominf_StrDup(value.c_str()); break;
    default:
        std::fprintf(stderr, "bv_cmn_tool: field %s cannot be set\n", name.c_str());
        std::exit(2);
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bv_cmn_tool make|show|messages FILE ...\n");
        return 2;
    }
    std::string command = argv[1];
    if (command == "make") {
        COMINF* r = Cominf_New();
        r->version = Cominf_StrDup(CMN_VERSION_TEXT);
        r->copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
        r->filename = Cominf_StrDup("a.c");
        for (int i = 3; i < argc; ++i) SetField(r, argv[i]);
        return Cominf_Write(CMN_PHASE_DRIVER, argv[2]);
    }
    if (command == "show") {
        COMINF* r = Cominf_Read(CMN_PHASE_DRIVER, argv[2]);
        for (int i = 3; i < argc; ++i) {
            const CominfField* f = Cominf_FindField(argv[i]);
            if (!f) return 2;
            if (f->kind == CF_STRING) {
                const char* s = *static_cast<char* const*>(Cominf_FieldAddress(r, *f));
                std::printf("%s=%s\n", argv[i], s ? s : "(none)");
            } else {
                std::printf("%s=%lld\n", argv[i], static_cast<long long>(Cominf_FieldValue(r, *f)));
            }
        }
        return 0;
    }
    if (command == "messages") {
        FILE* f = std::fopen(argv[2], "rb");
        if (!f) return 0;
        MessageRecord m;
        while (Msg_ReadRecord(f, &m) == 1) std::printf("message %u\n", m.number);
        std::fclose(f);
        return 0;
    }
    return 2;
}
