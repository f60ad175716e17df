// Lexer: punctuators, identifiers, keywords and the constant typing rules.
#include <cstring>
#include <functional>

#include "frt/tests/harness.h"

namespace {

TEST(Lexer, PunctuatorsAreReadLongestFirst) {
  struct Case { const char* src; const char* want; } cases[] = {
      {"a+++++b", "a ++ ++ + b"},
      {"x-->y", "x -- > y"},
      {"a...b..c", "a ... b . . c"},
      {"p->q>>=2<<=3", "p -> q >>= 2 <<= 3"},
      {"a&&b||c&=d|=e^=f", "a && b || c &= d |= e ^= f"},
      {"i!=j==k<=l>=m", "i != j == k <= l >= m"},
  };
  for (auto& c : cases) {
    FeRun r(c.src);
    EXPECT_EQ(r.text(), c.want) << c.src;
    EXPECT_TRUE(r.msg_numbers().empty()) << c.src;
  }
}

TEST(Lexer, OperatorCategories) {
  FeRun r("; ( * - ? : ++ &&");
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0].t.delc, 10); EXPECT_EQ(t[0].t.stac, 8);
  EXPECT_EQ(t[1].t.delc, 3); EXPECT_EQ(t[1].t.mrec, 1); EXPECT_EQ((uint8_t)t[1].t.dclc, 231);
  EXPECT_EQ(t[2].t.artc, 1); EXPECT_EQ(t[2].t.othc, 11); EXPECT_EQ(t[2].t.expc, 2); EXPECT_EQ(t[2].t.mrec, 7);
  EXPECT_EQ(t[3].t.artc, 5); EXPECT_EQ(t[3].t.othc, 14); EXPECT_EQ(t[3].t.mrec, 11);
  EXPECT_EQ(t[4].t.othc, 1); EXPECT_EQ(t[4].t.mrec, 25);
  EXPECT_EQ(t[5].t.othc, 10); EXPECT_EQ(t[5].t.delc, 8); EXPECT_EQ(t[5].t.mrec, 26);
  EXPECT_EQ(t[6].t.othc, 2); EXPECT_EQ(t[6].t.expc, 3);
  EXPECT_EQ(t[7].t.logc, 4); EXPECT_EQ(t[7].t.mrec, 23);
}

TEST(Lexer, KeywordsAndIdentifiers) {
  FeRun r("int typedef while sizeof if defined section __fixed foo");
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(t[0].t.typc, 3);
  EXPECT_EQ(t[1].t.clsc, 1);
  EXPECT_EQ(t[2].t.ctrc, 2); EXPECT_EQ(t[2].t.stac, 32);
  EXPECT_EQ(t[3].t.othc, 4); EXPECT_EQ(t[3].t.expc, 2);
  EXPECT_EQ(t[4].t.ctrc, 9);
  for (int i : {5, 6, 7, 8}) {
    EXPECT_EQ(t[i].t.varc, 1) << i;
    EXPECT_EQ((uint8_t)t[i].t.dclc, 0x87) << i;
    EXPECT_EQ(t[i].t.stac, 3) << i;
  }
  EXPECT_EQ(t[8].text, "foo");
}

TEST(Lexer, ScopedNamesInCppMode) {
  FeRun r("");
  fe_cominf->compiler = 1;
  static char text[] = "A::b::c ::d e: :f\n";
  Token t;
  char* p = lex_buf(text, &t, 1, 0);
  EXPECT_EQ(t.varc, 1);
  EXPECT_EQ(std::string(t.wdtext, t.wdlen), "A::b::c");
  tok_release(&t);
  std::vector<std::string> rest;
  for (;;) {
    p = lex_buf(p, &t, 1, 1);
    if (t.sidc == 2) break;
    if (t.sidc == 1) continue;
    rest.push_back(std::string(lx_last_start(), p - lx_last_start()));
  }
  EXPECT_EQ(rest, (std::vector<std::string>{":", ":", "d", "e", ":", ":", "f"}));
  fe_cominf->compiler = 0;
}

TEST(Lexer, DspKeywordsNeedTheOption) {
  FeRun r("__fixed __accum __X __sat", [](FeCominf& c) { c.dsp_option = 2; });
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].t.typc, 16);
  EXPECT_EQ(t[1].t.typc, 17);
  EXPECT_EQ(t[2].t.typc, 103);
  EXPECT_EQ(t[3].t.typc, 105);
}

TEST(Lexer, NamedFloatingConstants) {
  FeRun r("_f_infinity _d_nan");
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].t.conc, 1); EXPECT_EQ(t[0].t.codc, 0x22); EXPECT_EQ(t[0].t.wdval[0], 0x7F800000u);
  EXPECT_EQ(t[1].t.codc, 0x24); EXPECT_EQ(t[1].t.wdval[0], 0x7FF80000u); EXPECT_EQ(t[1].t.wdval[1], 1u);
  FeRun s("_d_infinity", [](FeCominf& c) { c.fpu = 1; });
  EXPECT_EQ(s.tokens()[0].t.wdval[0], 0x7F800000u);
}

TEST(Lexer, IdentifierLengthLimit) {
  FeRun ok(std::string(8192, 'a'));
  auto t = ok.tokens();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].t.wdlen, 8192);
  EXPECT_TRUE(ok.msg_numbers().empty());
  FeRun cut(std::string(8193, 'a'));
  t = cut.tokens();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].t.wdlen, 8192);
  EXPECT_EQ(cut.msg_numbers(), std::vector<int>{1008});
}

TEST(Lexer, IntegerConstantTyping) {
  struct Case { const char* src; int codc; uint64_t value; int msg; } cases[] = {
      {"0", 4, 0, 0},
      {"2147483647", 4, 0x7FFFFFFF, 0},
      {"2147483648", 8, 0x80000000ull, 0},
      {"0x80000000", 5, 0x80000000ull, 0},
      {"037777777777", 5, 0xFFFFFFFFull, 0},
      {"4294967295u", 5, 0xFFFFFFFFull, 0},
      {"4294967296", 8, 0x100000000ull, 0},
      {"0x100000000", 8, 0x100000000ull, 0},
      {"9223372036854775807", 8, 0x7FFFFFFFFFFFFFFFull, 0},
      {"18446744073709551615", 9, 0xFFFFFFFFFFFFFFFFull, 0},
      {"0xFFFFFFFFFFFFFFFF", 9, 0xFFFFFFFFFFFFFFFFull, 0},
      {"1l", 6, 1, 0},
      {"0x80000000l", 7, 0x80000000ull, 0},
      {"2147483648l", 8, 0x80000000ull, 0},
      {"1ul", 7, 1, 0},
      {"1LU", 7, 1, 0},
      {"1ll", 8, 1, 0},
      {"1ULL", 9, 1, 0},
      {"1llu", 9, 1, 0},
      {"0x7fffffffu", 5, 0x7FFFFFFF, 0},
      {"0x100000000u", 9, 0x100000000ull, 0},
      {"012", 4, 10, 0},
      {"184467440737095516150u", 9, 0, 1013},
  };
  for (auto& c : cases) {
    FeRun r(c.src);
    auto t = r.tokens();
    ASSERT_EQ(t.size(), 1u) << c.src;
    EXPECT_EQ(t[0].t.conc, 2) << c.src;
    EXPECT_EQ(t[0].t.codc, c.codc) << c.src;
    if (!c.msg) {
      EXPECT_EQ((uint64_t)t[0].t.wdival, c.value) << c.src;
    }
    EXPECT_EQ(r.msg_numbers(), c.msg ? std::vector<int>{c.msg} : std::vector<int>{}) << c.src;
  }
}

// A preprocessing number is one token: where no constant reads all of it,
// the token still holds it whole and is an error (2500), never a constant
// followed by a name.
TEST(Lexer, NumberBoundaries) {
  struct Case { const char* src; const char* want; std::vector<int> msgs; } cases[] = {
      {"0x", "0x", {2500}}, {"089", "089", {2500}}, {"1e", "1e", {2500}}, {"1e+", "1e+", {2500}},
      {"0x1g", "0x1g", {2500}}, {"1uu", "1uu", {2500}}, {"0x1E+1", "0x1E+1", {2500}},
      {"1.5e3f", "1.5e3f", {}}, {".5", ".5", {}}, {"089.5", "089.5", {}}, {"1e +", "1e +", {2500}},
      {"0x1E +1", "0x1E + 1", {}}, {"1u+1", "1u + 1", {}},
  };
  for (auto& c : cases) {
    FeRun r(c.src);
    EXPECT_EQ(r.text(), c.want) << c.src;
    EXPECT_EQ(r.msg_numbers(), c.msgs) << c.src;
  }
}

TEST(Lexer, FloatingConstants) {
  FeRun r("1.0f 1.0 1.0L 2.5e-1 1.0f");
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].t.codc, 0x22); EXPECT_EQ(t[0].t.wdval[0], 0x3F800000u);
  EXPECT_EQ(t[1].t.codc, 0x24); EXPECT_EQ(t[1].t.wdval[0], 0x3FF00000u); EXPECT_EQ(t[1].t.wdval[1], 0u);
  EXPECT_EQ(t[2].t.codc, 0x26);
  EXPECT_EQ(t[3].t.wdval[0], 0x3FD00000u);
  for (auto& k : t) EXPECT_EQ(k.t.conc, 1);
  FeRun d("1.0f", [](FeCominf& c) { c.fpu = 2; });
  auto u = d.tokens();
  EXPECT_EQ(u[0].t.codc, 0x22);
  EXPECT_EQ(u[0].t.wdval[0], 0x3FF00000u);  // float held in double precision
  FeRun big("1e999 123456789012345678.0");
  big.tokens();
  EXPECT_EQ(big.msg_numbers(), (std::vector<int>{1012, 1024}));
  // Overflow and underflow are judged in the width the constant is held in.
  struct Case { const char* src; std::vector<int> msgs; } range[] = {
      {"1e-999", {1015}}, {"1e-50f", {1015}}, {"1e39f", {1012}}, {"1e39", {}},
      {"1e-999L", {1015}}, {"1e308 1.7e308f", {1012}}, {"0.0 0e-999", {}},
  };
  for (auto& c : range) {
    FeRun k(c.src);
    k.tokens();
    EXPECT_EQ(k.msg_numbers(), c.msgs) << c.src;
  }
}

// The floating converter's bits in every precision the record selects, and
// its statuses as messages.
TEST(Lexer, FloatingConstantsThroughTheConverter) {
  struct Case {
    const char* src;
    std::function<void(FeCominf&)> cfg;
    uint32_t w0, w1;
    std::vector<int> msgs;
  } cases[] = {
      {"1.5", {}, 0x3FF80000u, 0, {}},
      {"1.5f", {}, 0x3FC00000u, 0, {}},
      {"1.5", [](FeCominf& c) { c.fpu = 1; }, 0x3FC00000u, 0, {}},
      {"1.5", [](FeCominf& c) { c.double_float = 1; }, 0x3FC00000u, 0, {}},
      {"0.1", {}, 0x3FB99999u, 0x9999999Au, {}},
      {"1e1000", {}, 0x7FF00000u, 0, {1012}},
      {"10e999", {}, 0x7FF00000u, 0, {1012}},
      {"3.5e38f", {}, 0x7F800000u, 0, {1012}},
      {"1e-40f", {}, 0x000116C2u, 0, {}},
      {"1e-40f", [](FeCominf& c) { c.fpu_type = 1; }, 0, 0, {1015}},
      {"12345678901234567890.0", {}, 0x43E56A95u, 0x319D63E1u, {1024}},
  };
  for (auto& c : cases) {
    FeRun r(c.src, c.cfg);
    auto t = r.tokens();
    ASSERT_EQ(t.size(), 1u) << c.src;
    EXPECT_EQ(t[0].t.wdval[0], c.w0) << c.src;
    EXPECT_EQ(t[0].t.wdval[1], c.w1) << c.src;
    EXPECT_EQ(r.msg_numbers(), c.msgs) << c.src;
  }
}

TEST(Lexer, FixedPointConstants) {
  FeRun r("0.5r 0.5R 1.5a 0.25A 0.5", [](FeCominf& c) { c.dsp_option = 2; });
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].t.conc, 5); EXPECT_EQ(t[0].t.codc, 52); EXPECT_EQ(t[0].t.wdfix32, 0x40000000u);
  EXPECT_EQ(t[1].t.codc, 54); EXPECT_EQ(t[1].t.wdfix32, 0x40000000u);
  EXPECT_EQ(t[2].t.codc, 68);
  EXPECT_EQ(t[3].t.codc, 70);
  EXPECT_EQ(t[4].t.conc, 1);
  FeRun f("0.5", [](FeCominf& c) { c.dsp_option = 16; });
  EXPECT_EQ(f.tokens()[0].t.conc, 5);
  // Integer parts: accumulator types; with saturation exactly 1 stays a fraction.
  struct Case { const char* src; uint8_t dsp; int codc; uint32_t w32; uint64_t w64; std::vector<int> msgs; } cases[] = {
      {"1.5a", 2, 68, 0, 0x00C0000000000000ull, {}},
      {"1.0r", 2, 68, 0, 0x0080000000000000ull, {}},
      {"1.0r", 2 | 4, 52, 0x7FFF0000u, 0, {}},
      {"1.0R", 2 | 4, 54, 0x7FFFFFFFu, 0, {}},
      {"1.5r", 2 | 4, 68, 0, 0x00C0000000000000ull, {}},
      {"0.25A", 2, 70, 0, 0x0020000000000000ull, {}},
      {"256.0a", 2, 68, 0, 0, {1703}},
      {"0.1234567r", 2, 52, 0x0FCD0000u, 0, {}},
      // More fraction digits than the 15 fraction bits: the rest is ignored.
      {"0.1234567890123456r", 2, 52, 0x0FCD0000u, 0, {1704}},
  };
  for (auto& c : cases) {
    FeRun k(c.src, [&](FeCominf& f) { f.dsp_option = c.dsp; });
    auto t = k.tokens();
    ASSERT_EQ(t.size(), 1u) << c.src;
    EXPECT_EQ(t[0].t.conc, 5) << c.src;
    EXPECT_EQ(t[0].t.codc, c.codc) << c.src;
    if (c.codc == 52 || c.codc == 54) {
      EXPECT_EQ(t[0].t.wdfix32, c.w32) << c.src;
    } else if (c.msgs.empty()) {
      EXPECT_EQ((uint64_t)t[0].t.wdfix64, c.w64) << c.src;
    }
    EXPECT_EQ(k.msg_numbers(), c.msgs) << c.src;
  }
}

TEST(Lexer, CharacterConstants) {
  struct Case { const char* src; int64_t value; std::vector<int> msgs; } cases[] = {
      {"'a'", 'a', {}},
      {"'ab'", 0x6162, {1007}},
      {"'\\377'", -1, {}},
      {"'\\xff'", -1, {}},
      {"'\\n'", 10, {}},
      {"''", 0, {2405}},
      {"'abcde'", 0x61626364, {1010}},
      {"'\\q'", 'q', {1005}},
      {"'\\x123'", 0x23, {1014}},
      {"'a", 'a', {2401}},
  };
  for (auto& c : cases) {
    FeRun r(c.src);
    auto t = r.tokens();
    ASSERT_GE(t.size(), 1u) << c.src;
    EXPECT_EQ(t[0].t.conc, 3) << c.src;
    EXPECT_EQ(t[0].t.codc, 4) << c.src;
    EXPECT_EQ(t[0].t.wdival, c.value) << c.src;
    EXPECT_EQ(r.msg_numbers(), c.msgs) << c.src;
  }
}

TEST(Lexer, StringLiteralsJoinAndEscape) {
  FeRun r("\"ab\" \"cd\" x \"\\x41\\102\\n\"");
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].t.wdlen, 5);
  EXPECT_EQ(t[0].text, "abcd");
  EXPECT_EQ(t[2].text, "AB\n");
  FeRun u("\"abc\nint x;");
  auto v = u.tokens();
  EXPECT_EQ(u.msg_numbers(), std::vector<int>{2402});
  ASSERT_EQ(v.size(), 4u);  // the literal ends at the line end
}

TEST(Lexer, CommentsAndNesting) {
  auto info = [](FeCominf& c) { c.information = 1; };
  FeRun off("a /* x /* y */ b */ c", info);
  EXPECT_EQ(off.text(), "a b * / c");
  EXPECT_EQ(off.msg_numbers(), std::vector<int>{1});
  FeRun on("a /* x /* y */ b */ c", [](FeCominf& c) { c.comment_nest = 1; });
  EXPECT_EQ(on.text(), "a c");
  EXPECT_TRUE(on.msg_numbers().empty());
  FeRun line("a // c /* d\nb", info);
  EXPECT_EQ(line.text(), "a b");
  EXPECT_EQ(line.msg_numbers(), std::vector<int>{1});
  std::string deep = "a ";
  for (int i = 0; i < 257; ++i) deep += "/*";
  for (int i = 0; i < 255; ++i) deep += "*/";
  FeRun limit(deep + " b", [](FeCominf& c) { c.comment_nest = 1; });
  EXPECT_EQ(limit.text(), "a b");  // the depth stops at 256, which counts as 255
  EXPECT_EQ(limit.msg_numbers(), std::vector<int>{2408});
  FeRun eof("a /* open\n");
  EXPECT_EQ(eof.text(), "a");
  EXPECT_EQ(eof.msg_numbers(), std::vector<int>{2403});
}

TEST(Lexer, IllegalBytesBecomeBlanks) {
  FeRun r("a $ @ ` b\x01 c\rd \x80\x81 e");
  EXPECT_EQ(r.text(), "a b c d e");
  EXPECT_EQ(r.msg_numbers(), (std::vector<int>{2400, 2400, 2400, 2404, 2404, 2404}));
#define BYTES(s) std::string(s, sizeof(s) - 1)
  // A NUL byte is a stray byte too: the rest of its line is still read.
  struct Case { std::string src; const char* want; std::vector<int> msgs; int code; } cases[] = {
      {BYTES("a\0b c"), "a b c", {2404}, 2},
      {BYTES("\"x\0y\" 'z\0'"), "\"x y\" 31264", {2404, 2404, 1007}, 2},
      {BYTES("a /* \0 \x01 */ b // \r\x7f\nc"), "a b c", {2404, 2404, 2404, 2404}, 2},
      {"a /* \xa4\xa2 \xa4 */ b", "a b", {2404}, 0},
      {"a /* \x82\xa0 \x80\x20 */ b", "a b", {2404}, 1},
      {"a /* \xa4\xb0 */ b", "a b", {}, 2},
      {"a /* \xa4\x80 */ b", "a b", {2404}, 2},
  };
  for (auto& c : cases) {
    FeRun k(c.src, [&](FeCominf& f) { f.language = (uint8_t)c.code; });
    std::string got;
    for (auto& t : k.tokens()) {
      if (!got.empty()) got += ' ';
      got += t.t.conc == 4 ? "\"" + t.text + "\"" : t.t.conc == 3 ? std::to_string(t.t.wdival) : t.text;
    }
    EXPECT_EQ(got, c.want) << c.src;
    EXPECT_EQ(k.msg_numbers(), c.msgs) << c.src;
  }
}

TEST(Lexer, JapaneseCodePages) {
  // Shift-JIS: 0x82 0xA0 is one character; 0x95 0x5C ends in a backslash byte.
  std::string sjis = "\"\x82\xa0\" '\x95\x5c' // \x95\x5c\nx";
  FeRun s(sjis, [](FeCominf& c) { c.language = 1; });
  auto t = s.tokens();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "\x82\xa0");
  EXPECT_EQ(t[1].t.wdival, (int64_t)(int16_t)0x955C);
  EXPECT_EQ(t[2].text, "x");
  EXPECT_TRUE(s.msg_numbers().empty());
  FeRun e("\"\xa4\xa2\" \"\x8f\xa1\xa1\"", [](FeCominf& c) { c.language = 0; });
  auto u = e.tokens();
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].text, "\xa4\xa2\x8f\xa1\xa1");
  FeRun n("\"\xa4\xa2\" \xa4", [](FeCominf& c) { c.language = 2; });
  n.tokens();
  EXPECT_EQ(n.msg_numbers(), std::vector<int>{2404});
  EXPECT_EQ(mb_width(reinterpret_cast<const unsigned char*>("\xb1")), 1);
}

TEST(Lexer, LinesContinuationsAndTrigraphs) {
  // The trigraphs are spelled in pieces so that the compiler of this test leaves them alone.
  FeRun r("a \\\n\nb\n?" "?=define X ?" "?/\n 7\nX ?" "?( ?" "?)\nc");
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].text, "a"); EXPECT_EQ(t[0].t.wdline, 1);
  EXPECT_EQ(t[1].text, "b"); EXPECT_EQ(t[1].t.wdline, 3);
  EXPECT_EQ(t[2].text, "7"); EXPECT_EQ(t[2].t.wdline, 6);
  EXPECT_EQ(t[3].text, "["); EXPECT_EQ(t[4].text, "]");
  EXPECT_EQ(t[5].text, "c"); EXPECT_EQ(t[5].t.wdline, 7);
}

}  // namespace

namespace {

TEST(Lexer, DollarIsALetterOnlyInSectionNames) {
  FeRun r("");
  char text[] = "$sec$1 x\n";
  Token t;
  lx_dollar = true;
  lex_buf(text, &t, 1, 1);
  lx_dollar = false;
  EXPECT_EQ(t.varc, 1);
  EXPECT_EQ(std::string(t.wdtext, t.wdlen), "$sec$1");
  char plain[] = "$sec\n";
  lex_buf(plain, &t, 1, 1);
  EXPECT_EQ(std::string(t.wdtext, t.wdlen), "sec");
  EXPECT_EQ(r.msg_numbers(), std::vector<int>{2400});
}

TEST(Lexer, IncludeNameScanner) {
  struct Case { const char* text; int kind; const char* name; const char* rest; } cases[] = {
      {" \"a.h\" x\n", 1, "a.h", " x\n"},
      {"<b/c.h>\n", 2, "b/c.h", "\n"},
      {"/* c */ <d.h>\n", 2, "d.h", "\n"},
      {"\"open\n", -1, "open", "\n"},
      {"<open x\n", -2, "open x", "\n"},
      {" name\n", 0, nullptr, "name\n"},
  };
  FeRun r("");
  for (auto& c : cases) {
    std::string buf = c.text;
    char *s = nullptr, *e = nullptr, *after = nullptr;
    int kind = scan_incname(buf.data(), &s, &e, &after);
    EXPECT_EQ(kind, c.kind) << c.text;
    if (c.name) {
      EXPECT_EQ(std::string(s, e - s), c.name) << c.text;
    }
    EXPECT_EQ(std::string(after), c.rest) << c.text;
  }
}

TEST(Lexer, SizeClauseOfPragmaLines) {
  struct Case { const char* text; int result; int32_t value; } cases[] = {
      {" size = 12)\n", 0, 12}, {"size=4095 ) \n", 0, 4095}, {"size = 4096)\n", 0, 0},
      {"size = 0)\n", 1, -1}, {"size = 5\n", 1, -1}, {"size 5)\n", 1, -1},
      {"size = 5) x\n", 0, 5}, {"size=8), k\n", 0, 8}, {"length = 5)\n", 1, -1}, {"size = 1.5)\n", 1, -1},
      {"size = K)\n", 0, 64}, {"size = ID( K ) )\n", 0, 64}, {"size = TWICE(K))\n", 1, -1}, {"size = K K)\n", 1, -1},
  };
  FeRun r("#define K 64\n#define TWICE(x) (x*2)\n#define ID(x) x\n");
  r.tokens();
  for (auto& c : cases) {
    std::string buf = c.text;
    lx_pos = buf.data();
    int32_t v = -1;
    EXPECT_EQ(rd_sizeopt(&v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    // What follows the clause is left to the pragma that reads it.
    if (c.result == 0) {
      EXPECT_EQ(*lx_pos, std::strrchr(c.text, ')')[1]) << c.text;
    }
  }
}

}  // namespace
