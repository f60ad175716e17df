/* The argument-list dump "dump0.param". */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/param_list_dump.h"
#include "platform/mbcs.h"

namespace {

struct ParamListDumpTest : IrFixture {
    std::string dir, old_dir;
    void SetUp() override
    {
        IrFixture::SetUp();
        char cwd[4096];
        old_dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
        char templ[] = "/tmp/kx_param_dump_XXXXXX";
        dir = mkdtemp(templ);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        PointerSize = 4;
    }
    void TearDown() override
    {
        if (PE_ParamDumpIsOpen())
            PE_CloseParamDump();
        std::remove("dump0.param");
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
        rmdir(dir.c_str());
        IrFixture::TearDown();
    }
    static std::string read_dump()
    {
        std::ifstream in("dump0.param", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return Plat_FromShiftJis(s.str());
    }
    static DictSymbol* named(const char* name)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        if (name)
            s->Ident = Dict_NewIdent(name);
        return s;
    }
    static ILNode* id_of(DictSymbol* s)
    {
        ILNode* n = IL_NewNode(IL_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    static ILNode* arg(ILNode* value, bool by_ref = false)
    {
        ILNode* a = IL_NewNode(IL_ARG);
        if (value) {
            IL_SetOp(a, 1, value);
            IL_SetParent(value, a);
        }
        IL_SetWord32(a, PE_WORD_ARG_FLAGS, by_ref ? ARG_IS_PASSED_BY_REF : 0);
        return a;
    }
    static ILNode* call(DictSymbol* callee, std::initializer_list<ILNode*> args, bool with_list = true)
    {
        ILNode* c = IL_NewNode(IL_CALL);
        if (with_list) {
            ILNode* list = IL_NewNode(IL_ARG_LIST);
            for (ILNode* a : args)
                IL_ListAppend(list, a);
            IL_SetOp(c, 1, list);
            IL_SetParent(list, c);
        }
        ILNode* id = id_of(callee);
        IL_SetOp(c, 2, id);
        IL_SetParent(id, c);
        return c;
    }
    /* The identities printed are the low 32 bits of the records' addresses. */
    static std::string ident(const void* p)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%08x", (unsigned)(uintptr_t)p);
        return b;
    }
};

TEST_F(ParamListDumpTest, TreesOfArguments)
{
    PE_OpenParamDump();
    /* g(-128 as one byte, &table, a + b): table an initialised 8-byte array of pointers
     * with only its second word set */
    DictSymbol* table = named("table");
    table->ByteOrBitSize = 8;
    table->TypeInfo |= TI_HAS_INIT_VALUE;
    ILNode* init = IL_NewStaticNode(IL_INIT);
    IL_SetWord32(init, 2, 4);
    DictSymbol* x = named("x");
    ILNode* target = id_of(x);
    ILNode* address = unary(IL_ADDRESS, target);
    IL_SetOp(init, 1, address);
    IL_SetParent(address, init);
    table->Init_IL_Tree = init;
    ILNode* byte = PE_MakeIntConst(ATTR_SIGNED_INT_1, -128);
    ILNode* g = call(named("g"), {arg(byte), arg(id_of(table), true), arg(binary(IL_ADD, leaf(IL_TEMP), leaf(IL_TEMP))),
                                  arg(nullptr)});
    ILNode* unnamed = call(named(nullptr), {}, false);
    PE_DumpCallArgs(g);
    PE_DumpCallArgs(unnamed);
    PE_CloseParamDump();
    const std::string want =
        "┯━━━━━ g [ 0x" + ident(g) + " ] ━━━━━━\n"
        "├Value   ARG [ ffffff80 ]\n"
        "├Address ARG table [ " + ident(table) + " ]\n"
        "│├00 [ No Initial ]\n"
        "│└04 Adr. of x [ " + ident(x) + " ]\n"
        "├Value   ARG expression\n"
        "└ NULL arg\n"
        "┯━━━━━ ？ [ 0x" + ident(unnamed) + " ] ━━━━━━\n"
        "  There's no argument.\n";
    EXPECT_EQ(read_dump(), want);
}

TEST_F(ParamListDumpTest, AppendsAcrossFunctionsAndChecksItsState)
{
    std::string want;
    for (int k = 0; k < 2; ++k) {
        PE_OpenParamDump();
        ILNode* h = call(named("h"), {});
        PE_DumpCallArgs(h);
        PE_CloseParamDump();
        want += "┯━━━━━ h [ 0x" + ident(h) + " ] ━━━━━━\n";
    }
    EXPECT_EQ(read_dump(), want);
    EXPECT_EXIT(PE_CloseParamDump(), ::testing::ExitedWithCode(11), "");
    PE_OpenParamDump();
    EXPECT_EXIT(PE_OpenParamDump(), ::testing::ExitedWithCode(11), "");
}

} // namespace
