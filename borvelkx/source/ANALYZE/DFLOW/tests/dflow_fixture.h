/* Data flow of MIL built by hand.  Variables are temporaries t<n>; a block's
 * statements are written "a=b c=a+d", where the left side is defined and the
 * right side used.  Upper-case letters name variables with a symbol. */
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"

struct DflowFixture : CflowFixture {
    /* a test that starts over within itself gets fresh symbols too: the old
     * ones went with the dictionary */
    void SetUp() override
    {
        symbols.clear();
        CflowFixture::SetUp();
    }
    static ILNode* var(char c)
    {
        ILNode* t = IL_NewNode(IL_TEMP);
        IL_SetWord32(t, IL_WORD_TEMP, 1000 + c);
        return t;
    }
    /* "x=y" or "x=y+z" */
    void assign(char b, const std::string& s)
    {
        ILNode* value = var(s[2]);
        if (s.size() > 4)
            value = binary(IL_ADD, value, var(s[4]));
        BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, var(s[0]), value), block(b), 0);
    }
    void code(char b, const std::string& stmts)
    {
        std::istringstream in(stmts);
        std::string s;
        while (in >> s)
            assign(b, s);
    }
    std::map<char, DictSymbol*> symbols;
    static Object* obj(char c) { return Get_Object_Of_Temp(1000 + c); }
    /* a named variable (upper-case letter) whose address is taken, or a function */
    DictSymbol* symbol(char c, int32_t kind = KIND_OBJECT)
    {
        if (DictSymbol* s = symbols[c])
            return s;
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(std::string(1, c).c_str());
        Sym_SetKind(s, kind);
        Sym_SetClass(s, CLASS_AUTO);
        s->TypeInfo |= TI_ADDRESS_IS_TAKEN;
        s->ByteOrBitSize = 4;
        return symbols[c] = s;
    }
    ILNode* id(char c, int32_t kind = KIND_OBJECT)
    {
        ILNode* n = IL_NewNode(IL_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, symbol(c, kind));
        return n;
    }
    Object* named_obj(char c) { return static_cast<Object*>(symbol(c)->OptInfo); }
    void statement_tree(char b, ILNode* tree) { BBlock_InsertStmt(nullptr, tree, block(b), 0); }
    ILNode* call(char f)
    {
        ILNode* c = IL_NewNode(IL_CALL);
        ILNode* callee = id(f, KIND_FUNCTION);
        IL_SetOp(c, 2, callee);
        IL_SetParent(callee, c);
        return c;
    }
    ILNode* indirect(ILNode* pointer)
    {
        ILNode* n = IL_NewNode(IL_INDIRECT);
        IL_SetOp(n, 1, pointer);
        IL_SetParent(pointer, n);
        return n;
    }
    /* "name:kind[:arg]" of each dummy reference on a call's chain, sorted; an
     * argument's dummy is linked with its argument both ways */
    static std::string dummy_chain(const ILNode* call)
    {
        static const char* kinds[] = {"?", "D", "U", "DU", "A"};
        std::vector<std::string> v;
        for (ILNode* d = RP(IL_Op(call, 3))->AliasChain; d; d = RP(d)->AliasChain) {
            const RefPoint* r = RP(d);
            std::string s = r->Object->Symbol ? std::string(r->Object->Symbol->Ident->text) : "t";
            s += std::string(":") + kinds[RP_Kind(r)];
            if (RP_Is(r, RF_IsDummyForArg)) {
                s += ":arg";
                EXPECT_EQ(RP(r->DummyToArgLink)->ArgToDummyLink, d);
            }
            v.push_back(s);
        }
        std::sort(v.begin(), v.end());
        std::string s;
        for (auto& x : v)
            s += (s.empty() ? "" : " ") + x;
        return s;
    }
    /* flow dependences of an Object, "from>to" by block names, '?' when uncertain */
    std::string deps_of(const Object* o) const
    {
        std::vector<std::string> v;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                for (Dependence* d = RP(n)->DependenceList; d; d = d->Next)
                    if (Dep_Kind(d) == FLOW_DEPENDENCE)
                        v.push_back(name(rb->BBlock) + ">" + name(RP(d->OppositeSide)->RefBlock->BBlock) +
                                    ((d->DependFlagWord & DF_IsCertain) ? "" : "?"));
        std::sort(v.begin(), v.end());
        std::string s;
        for (auto& x : v)
            s += (s.empty() ? "" : " ") + x;
        return s;
    }
    /* "blockname:kind" of each RefBlock of the variable, in block-name order */
    std::string refblocks(char c) const
    {
        static const char* kinds[] = {"D", "U", "DU", "UD", "dummy", "dummyrb", "none"};
        std::vector<std::string> v;
        for (RefBlock* rb = obj(c)->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            v.push_back(name(rb->BBlock) + ":" + kinds[RB_Kind(rb)]);
        std::sort(v.begin(), v.end());
        std::string s;
        for (auto& x : v)
            s += (s.empty() ? "" : " ") + x;
        return s;
    }
    /* the blocks whose definitions of c reach the entry of b */
    std::string reaching(char b, char c)
    {
        RefPointList* l = ReachingDefs_At_BBlock_Entry(block(b), obj(c));
        std::vector<std::string> v;
        for (RefPointListCell* cell = l ? l->First : nullptr; cell; cell = cell->NextCell)
            v.push_back(name(IL_GetBBlockOfNode(cell->RefNode)));
        if (l)
            Free_RefPoint_List(&l);
        std::sort(v.begin(), v.end());
        std::string s;
        for (auto& x : v)
            s += x;
        return s;
    }
    /* flow dependences of the variable: "from>to" by block names, sorted */
    std::string flow_deps(char c) const
    {
        std::vector<std::string> v;
        for (RefBlock* rb = obj(c)->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                for (Dependence* d = RP(n)->DependenceList; d; d = d->Next)
                    if (Dep_Kind(d) == FLOW_DEPENDENCE)
                        v.push_back(name(rb->BBlock) + ">" + name(RP(d->OppositeSide)->RefBlock->BBlock) +
                                    ((d->DependFlagWord & DF_IsCertain) ? "" : "?"));
        std::sort(v.begin(), v.end());
        std::string s;
        for (auto& x : v)
            s += (s.empty() ? "" : " ") + x;
        return s;
    }
    std::string live_out(char c)
    {
        std::string s;
        for (const auto& [n, b] : named)
            if (Is_Object_Live_At_BBlock_Exit(b, obj(c)))
                s += n;
        return s;
    }
};

/* With the int and double types that accesses are typed by. */
struct TypedDflowFixture : DflowFixture {
    TypePair int4{}, float8{};
    void SetUp() override
    {
        DflowFixture::SetUp();
        uint32_t a = 0;
        int4.TypeCode = (uint32_t)Attr_FromAttrCode(&a, ATTR_SIGNED_INT_4);
        int4.Attribute = a;
        uint32_t f = 0;
        float8.TypeCode = (uint32_t)Attr_FromAttrCode(&f, ATTR_FLOAT_8);
        float8.Attribute = f;
    }
    static ILNode* typed(ILNode* n, TypePair t, uint32_t extra = 0)
    {
        IL_SetNodeType(n, t.Attribute, t.TypeCode | extra);
        return n;
    }
    ILNode* pointer(char c) { return typed(id(c), int4, TYPECODE_IS_POINTER); }
};
