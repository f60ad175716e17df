// The IL file reader: record layouts by code and type class, and the trees it
// rebuilds, read through a small node buffer of the test's own.
#include "cmn/ilread.h"

#include <memory>

#include "test_util.h"

namespace {

// Nodes are held through unique_ptr so that their addresses stay put while the vector grows: the
// tree links and the tests both keep raw pointers to them.
class TestBuffer : public IlaNodeBuffer {
public:
  IlaNode *NewNode(int code) override {
    nodes.push_back(std::make_unique<IlaNode>());
    IlaNode *n = nodes.back().get();
    *n = IlaNode{};
    n->code = static_cast<uint8_t>(code);
    return n;
  }
  // Takes the node out of its tree but leaves it owned by nodes, so a test can still compare the
  // pointer after the reader has dropped it.
  void Unlink(IlaNode *node) override {
    Ila_Detach(node);
    unlinked.push_back(node);
  }
  std::vector<std::unique_ptr<IlaNode>> nodes;
  std::vector<IlaNode *> unlinked;
};

// Builds an IL file record by record.
class IlaFile {
public:
  IlaFile &Code(int c) { return U8(c); }
  IlaFile &U8(int v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // The low byte goes first, and U32 puts the low half first in the same way: U32(0x11223344)
  // appends 44 33 22 11.
  IlaFile &U16(int v) { return U8(v & 0xff).U8((v >> 8) & 0xff); }
  IlaFile &U32(uint32_t v) { return U16(v & 0xffff).U16(v >> 16); }
  // Ten bytes, 2 + 4 + 4. They are the whole body of a code 0 record, which is why RecordLengths
  // expects 10 for it.
  IlaFile &Pos(int file = 1, int line = 10, int list = 20) {
    return U16(file).U32(static_cast<uint32_t>(line)).U32(static_cast<uint32_t>(list));
  }
  // Common records.
  IlaFile &Plain(int code) { return Code(code).Pos(); }
  // The cast keeps a negative number's bit pattern, so -1 is written as ff ff ff ff. The body is 4
  // + 10 = 14 bytes.
  IlaFile &Numbered(int code, int32_t n) { return Code(code).U32(static_cast<uint32_t>(n)).Pos(); }
  IlaFile &Op(int code, int type = 0x04) { return Code(code).U16(type).Pos(); }
  // The body is 2 + 4 + 4 + 10 = 20 bytes, the length of a 113 record with type 0x04. The value is
  // read back from word[0].
  IlaFile &Int(int32_t v) { return Code(113).U16(0x04).U32(static_cast<uint32_t>(v)).U32(0).Pos(); }
  std::vector<uint8_t> bytes;
};

// Ili_ReadNode is given only the stream, yet it links each node to earlier ones, so the reader
// keeps its place in the tree and its buffer between calls. Both are set afresh for each test.
class IlRead : public CmnTest {
protected:
  void SetUp() override {
    CmnTest::SetUp();
    // A new fixture object is built for each test, so a pointer left over from the previous test
    // would refer to a destroyed buffer.
    Ili_SetNodeBuffer(&buffer);
    Ili_Reset();
  }
  void TearDown() override {
    if (stream)
      std::fclose(stream);
    CmnTest::TearDown();
  }
  // May be called again within a test: the earlier stream is closed first, and tmpfile removes its
  // file at that point.
  FILE *Open(const IlaFile &f) {
    if (stream)
      std::fclose(stream);
    stream = tmpfile();
    if (!f.bytes.empty())  // an empty vector's data() may be null
      std::fwrite(f.bytes.data(), 1, f.bytes.size(), stream);
    // A stream opened for update must be repositioned between writing and reading; this also puts
    // the reader at the first record.
    std::rewind(stream);
    return stream;
  }
  // A null result is kept as an element and does not stop the loop; only the end-of-file marker
  // does. The two must stay distinct for the tests that expect a null node.
  std::vector<IlaNode *> ReadAllNodes() {
    std::vector<IlaNode *> out;
    for (;;) {
      IlaNode *n = Ili_ReadNode(stream);
      if (n == Ili_EndOfFile())
        return out;
      out.push_back(n);
    }
  }
  // Lists direct children only, in sibling order, so a deeper node shows up as missing from the
  // list of the node above it.
  static std::vector<int> ChildCodes(const IlaNode *n) {
    std::vector<int> out;
    for (IlaNode *c = n->first_child; c; c = c->next_sibling)
      out.push_back(c->code);
    return out;
  }
  TestBuffer buffer;
  FILE *stream = nullptr;
};

TEST_F(IlRead, StartAndEndOfUnit) {
  Open(IlaFile().Plain(0).Plain(1));
  std::vector<IlaNode *> n = ReadAllNodes();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0]->code, 0);
  EXPECT_EQ(n[0]->parent, nullptr);
  EXPECT_EQ(ChildCodes(n[0]), std::vector<int>{1});
  EXPECT_EQ(n[1]->parent, n[0]);
  EXPECT_EQ(n[1]->file_number, 1);
  EXPECT_EQ(n[1]->line_number, 10);
  EXPECT_EQ(n[1]->list_number, 20);
}

// Lengths leave out the code byte. Code 5 has two words and the position, 4 + 4 + 10 = 18; code 36
// has a type word, 2 + 10 = 12, and type 0x90 adds a further word, giving 16. A length of 0 stands
// for a code or constant type without a layout.
TEST_F(IlRead, RecordLengths) {
  struct {
    int code;
    int type;
    int length;
  } cases[] = {
      {0, 0, 10},      {4, 0, 14},      {5, 0, 18},      {36, 0x04, 12},  {36, 0x90, 16},
      {32, 0x04, 13},  {48, 0x04, 17},  {48, 0xa0, 21},  {52, 0x04, 24},  {52, 0x90, 28},
      {53, 0x04, 26},  {56, 0x04, 16},  {113, 0x04, 20}, {113, 0x30, 16}, {113, 0x22, 16},
      {113, 0x24, 20}, {113, 0x26, 24}, {113, 0x80, 20}, {2, 0, 0},       {113, 0x28, 0},
  };
  for (auto &c : cases)
    EXPECT_EQ(Ili_RecordBodyLength(c.code, static_cast<uint16_t>(c.type)), c.length)
        << c.code << " " << c.type;
}

// The records form one valid unit, because the reader places each node as it reads it. The values
// differ from field to field, so a swapped or shifted field shows.
TEST_F(IlRead, FieldsOfEachLayout) {
  IlaFile f;
  f.Plain(0).Numbered(4, 77).Numbered(8, -1);
  f.Code(5).U32(3).U32(40).Pos();                                   // inline assembly
  f.Numbered(4, 78).Numbered(8, 0);
  f.Code(48).U16(0x91).U32(12).U32(2).U8(1).Pos(2, 30, 31);         // aggregate call
  f.Code(52).U16(0x04).U32(8).U32(0x1111).U32(0x2222).Pos();        // member
  f.Code(53).U16(0x04).U32(4).U32(5).U32(6).U8(3).U8(7).Pos();       // bit-field member
  f.Code(113).U16(0x26).U32(0x11111111).U32(0x22222222).U32(0x33333333).Pos();
  f.Code(113).U16(0x81).U32(99).U32(16).Pos();                       // address constant
  f.Code(32).U16(0x05).U8(1).Pos();
  f.Code(57).U16(0x04).U32(4).Pos();
  Open(f);
  std::vector<IlaNode *> n = ReadAllNodes();
  ASSERT_EQ(n.size(), 13u);
  for (IlaNode *x : n)
    ASSERT_NE(x, nullptr);
  EXPECT_EQ(n[1]->number, 77);
  EXPECT_EQ(n[3]->word[0], 3u);
  EXPECT_EQ(n[3]->word[1], 40u);
  EXPECT_EQ(n[6]->type, 0x91);
  // Type 0x91 brings an extra word, stored in word[0]; the word after it goes to arg_count and the
  // single byte to word[2].
  EXPECT_EQ(n[6]->word[0], 12u);
  EXPECT_EQ(n[6]->arg_count, 2);
  EXPECT_EQ(n[6]->word[2], 1u);
  EXPECT_EQ(n[6]->line_number, 30);
  // The first word of a member goes to word[1], not word[0], and the next two follow in word[2]
  // and word[3].
  EXPECT_EQ(n[7]->word[1], 8u);
  EXPECT_EQ(n[7]->word[2], 0x1111u);
  EXPECT_EQ(n[7]->word[3], 0x2222u);
  EXPECT_EQ(n[8]->word[1], 4u);
  EXPECT_EQ(n[8]->bit_offset, 3);
  EXPECT_EQ(n[8]->bit_size, 7);
  EXPECT_EQ(n[9]->word[0], 0x11111111u);
  EXPECT_EQ(n[9]->word[2], 0x33333333u);
  // The file order is reversed in the node: 99 is written first and lands in word[1], 16 second
  // and lands in word[0].
  EXPECT_EQ(n[10]->word[1], 99u);
  EXPECT_EQ(n[10]->word[0], 16u);
  EXPECT_EQ(n[11]->word[1], 1u);
  EXPECT_EQ(n[12]->word[0], 4u);
  // The inline assembly block follows the first function as its sibling.
  EXPECT_EQ(n[1]->next_sibling, n[3]);
  EXPECT_EQ(n[3]->next_sibling, n[4]);
  // The 53 and the first constant sink below the 52, so the call's own children are the 52 and the
  // address constant. That fills the call, and the 32 after it goes to the block.
  EXPECT_EQ(ChildCodes(n[6]), (std::vector<int>{52, 113}));
  EXPECT_EQ(n[11]->parent, n[5]);
}

// Code 64 takes two operands. The third constant finds it full and moves up to the open block,
// becoming the operator's sibling.
TEST_F(IlRead, FullOperatorPassesLeafToItsParent) {
  Open(IlaFile().Plain(0).Numbered(4, 1).Numbered(8, 0).Op(64).Int(1).Int(2).Int(3));
  std::vector<IlaNode *> n = ReadAllNodes();
  ASSERT_EQ(n.size(), 7u);
  IlaNode *block = n[2], *op = n[3];
  EXPECT_EQ(ChildCodes(op), (std::vector<int>{113, 113}));
  EXPECT_EQ(ChildCodes(block), (std::vector<int>{64, 113}));
  EXPECT_EQ(n[6]->parent, block);
}

// No code 9 closes the block here: the second code 4 climbs past the open block and the first
// function to the unit.
TEST_F(IlRead, SecondFunctionIsASibling) {
  Open(IlaFile().Plain(0).Numbered(4, 1).Numbered(8, 0).Int(5).Numbered(4, 2));
  std::vector<IlaNode *> n = ReadAllNodes();
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[4]->parent, n[0]);
  EXPECT_EQ(n[1]->next_sibling, n[4]);
  EXPECT_EQ(ChildCodes(n[0]), (std::vector<int>{4, 4}));
}

TEST_F(IlRead, BlockCloseUnderFunctionClosesFunction) {
  Open(IlaFile().Plain(0).Numbered(4, 1).Numbered(8, 0).Plain(9).Int(5));
  std::vector<IlaNode *> n = ReadAllNodes();
  ASSERT_EQ(n.size(), 5u);
  // The 9 is itself linked as the last child of the block it closes.
  EXPECT_EQ(n[3]->parent, n[2]);
  // With block and function both closed, the constant has no node to go under. The result is null,
  // not an exit and not the end-of-file marker.
  EXPECT_EQ(n[4], nullptr);
}

TEST_F(IlRead, CallWithArgumentList) {
  Open(IlaFile()
           .Plain(0)
           .Numbered(4, 1)
           .Numbered(8, 0)
           .Code(48).U16(0x04).U32(2).U8(0).Pos()
           .Numbered(112, 9)
           .Plain(120)
           .Int(1)
           .Int(2)
           .Plain(121)
           .Int(3));
  std::vector<IlaNode *> n = ReadAllNodes();
  ASSERT_EQ(n.size(), 10u);
  IlaNode *call = n[3], *args = n[5];
  EXPECT_EQ(ChildCodes(call), (std::vector<int>{112, 120}));
  // Code 121 closes the list as 9 closes a block: it becomes the last child, and the list then
  // counts as one finished operand of the call.
  EXPECT_EQ(ChildCodes(args), (std::vector<int>{113, 113, 121}));
  // The call is full: the constant after it belongs to the block.
  EXPECT_EQ(n[9]->parent, n[2]);
}

// The first 9 closes only the inner block, so the second operator lands in the outer one. The
// second 9 closes the outer block and the function with it, which leaves the unit as parent of the
// final record.
TEST_F(IlRead, NestedBlocksAndStatements) {
  Open(IlaFile()
           .Plain(0)
           .Numbered(4, 1)
           .Numbered(8, 0)
           .Numbered(8, 1)
           .Op(64)
           .Int(1)
           .Int(2)
           .Plain(9)
           .Op(64)
           .Int(3)
           .Int(4)
           .Plain(9)
           .Plain(1));
  std::vector<IlaNode *> n = ReadAllNodes();
  ASSERT_EQ(n.size(), 13u);
  IlaNode *outer = n[2], *inner = n[3];
  EXPECT_EQ(ChildCodes(inner), (std::vector<int>{64, 9}));
  EXPECT_EQ(ChildCodes(outer), (std::vector<int>{8, 64, 9}));
  EXPECT_EQ(n[12]->parent, n[0]);  // the end of the unit
}

// A second code 0 arrives while the first tree is still open. Only the old root is handed to
// Unlink, once; the function below it is not passed separately.
TEST_F(IlRead, NewTreeUnlinksTheOldRoot) {
  Open(IlaFile().Plain(0).Numbered(4, 1).Plain(0).Plain(1));
  std::vector<IlaNode *> n = ReadAllNodes();
  ASSERT_EQ(n.size(), 4u);
  ASSERT_EQ(buffer.unlinked.size(), 1u);
  EXPECT_EQ(buffer.unlinked[0], n[0]);
  EXPECT_EQ(n[3]->parent, n[2]);
}

TEST_F(IlRead, ReadSubtreeCompletesAStatement) {
  Open(IlaFile().Plain(0).Numbered(4, 1).Numbered(8, 0).Op(64).Op(68).Int(1).Int(2).Int(3)
           .Int(4));
  // Reads unit, function and block first, so that the statement has an open block to hang from.
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(Ili_ReadNode(stream), nullptr);
  // With a null node, the next record is read and taken as the root of the subtree. The 68 takes
  // constants 1 and 2, the 64 takes the 68 and constant 3, and reading stops there.
  IlaNode *stmt = Ili_ReadSubtree(nullptr, stream);
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(stmt->code, 64);
  EXPECT_EQ(ChildCodes(stmt), (std::vector<int>{68, 113}));
  EXPECT_EQ(ChildCodes(stmt->first_child), (std::vector<int>{113, 113}));
  // Exactly the statement was read: the next record is the last constant.
  IlaNode *next = Ili_ReadNode(stream);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->word[0], 4u);
  EXPECT_EQ(Ili_ReadSubtree(nullptr, stream), Ili_EndOfFile());
}

TEST_F(IlRead, ReadSubtreeOfABlockReadsToItsEnd) {
  Open(IlaFile().Plain(0).Numbered(4, 1).Numbered(8, 0).Int(1).Op(64).Int(2).Int(3).Plain(9)
           .Plain(1));
  ASSERT_NE(Ili_ReadNode(stream), nullptr);
  IlaNode *fn = Ili_ReadNode(stream);
  // Given a node already read, the call goes on until that node is complete and returns the same
  // pointer. The 9 that closes the block also completes the function, so the code 1 record is left
  // in the stream.
  IlaNode *r = Ili_ReadSubtree(fn, stream);
  EXPECT_EQ(r, fn);
  IlaNode *block = fn->first_child;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(ChildCodes(block), (std::vector<int>{113, 64, 9}));
  IlaNode *end = Ili_ReadNode(stream);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->code, 1);
}

// End of file is normal at a record boundary, even before the first record. Inside a record it is
// message 3302, as the cut cases below show.
TEST_F(IlRead, EndOfFile) {
  Open(IlaFile());
  EXPECT_EQ(Ili_ReadNode(stream), Ili_EndOfFile());
}

struct BadCase {
  const char *what;
  IlaFile file;
  int status;
  int number;
};

class IlReadBad : public IlRead, public ::testing::WithParamInterface<BadCase> {};

TEST_P(IlReadBad, Fails) {
  const BadCase &c = GetParam();
  Open(c.file);
  // The reader runs in a child process, so its exit does not end the test. The message file is on
  // disk, where the parent can read what the child wrote.
  EXPECT_EXIT(ReadAllNodes(), ::testing::ExitedWithCode(c.status), "") << c.what;
  EXPECT_EQ(MessageNumbers(), std::vector<int>{c.number}) << c.what;
}

// Records that stop early end with status 9. An unknown code, an unknown constant type and a
// misplaced block end with 11, the block under its own number, 4823. The cut record supplies 2 of
// the 14 bytes that code 4 needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, IlReadBad,
    ::testing::Values(BadCase{"code 2", IlaFile().Plain(0).Plain(2), 11, 4820},
                      BadCase{"code 200", IlaFile().Plain(0).Plain(200), 11, 4820},
                      BadCase{"cut record", IlaFile().Plain(0).Code(4).U16(1), 9, 3302},
                      BadCase{"cut type word", IlaFile().Plain(0).Code(113).U8(4), 9, 3302},
                      BadCase{"unknown constant type",
                              IlaFile().Plain(0).Numbered(4, 1).Code(113).U16(0x50).Pos(), 11,
                              4820},
                      BadCase{"block outside any container",
                              IlaFile().Plain(0).Numbered(8, 0), 11, 4823}));

TEST_F(IlRead, NoBufferNodeGivesNull) {
  class Empty : public IlaNodeBuffer {
    IlaNode *NewNode(int) override { return nullptr; }
    void Unlink(IlaNode *) override {}
  } empty;
  Ili_SetNodeBuffer(&empty);
  Open(IlaFile().Plain(0));
  EXPECT_EQ(Ili_ReadNode(stream), nullptr);
  // The local buffer dies with this test, so the reader must not keep pointing to it.
  Ili_SetNodeBuffer(&buffer);
}

TEST(IlSwitchTable, Find) {
  COMINF r{};
  int32_t offset = -1;
  EXPECT_EQ(Ili_FindSwitchTable(nullptr, 1, &offset), 0);
  EXPECT_EQ(Ili_FindSwitchTable(&r, 1, &offset), 0);
  // Built back to front, since a links to b. Number 7 is therefore found only by following the
  // list past its head.
  CominfSwitchTable b{nullptr, 7, 700, 3};
  CominfSwitchTable a{&b, 5, 500, 2};
  r.switch_table_list = &a;
  EXPECT_EQ(Ili_FindSwitchTable(&r, 7, &offset), 1);
  EXPECT_EQ(offset, 700);
  // 6 lies between the two entries, so this would fail if the search took the nearest number
  // instead of an exact match.
  EXPECT_EQ(Ili_FindSwitchTable(&r, 6, &offset), 0);
}

// Open nodes have no fixed operand count and are ended by another record, such as 9 or 121. Code
// 127 still has an arity and 128 is out of range, while 2 is a gap inside the range.
TEST(IlArity, Table) {
  EXPECT_EQ(Ili_Arity(0), ILI_ARITY_OPEN);
  EXPECT_EQ(Ili_Arity(113), 0);
  EXPECT_EQ(Ili_Arity(20), 4);
  EXPECT_EQ(Ili_Arity(127), 3);
  EXPECT_EQ(Ili_Arity(2), ILI_ARITY_INVALID);
  EXPECT_EQ(Ili_Arity(128), ILI_ARITY_INVALID);
}

}  // namespace
