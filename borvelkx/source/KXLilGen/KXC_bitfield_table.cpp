/*
 * The sequences of bit-field extraction, in the form the code generator's
 * developers keep them: named forms (a slash separates the steps) and, per
 * width, the offsets of each container size with the form or the literal
 * sequence used there.  Blank cells are geometries that cannot occur.
 */
#include "KXLilGen/KXC_bitfield_table.h"

// Many forms end in OR #~M(w) / XOR #S(w) / ADD #S(w), which sign-extends a field at the bottom
// whatever bits stand above it. For w = 3 and field 101, OR gives 0xFFFFFFFD, XOR 4 gives
// 0xFFFFFFF9 and ADD 4 gives 0xFFFFFFFD, which is -3. For 011 the values are 0xFFFFFFFB,
// 0xFFFFFFFF and, after the carry runs out at the top, 3. S3 handles one bit: TST sets T when the
// bit is clear, so MOVT and ADD #-1 give 0 for a clear bit and -1 for a set one. The null name
// ends the search in find_form.
const BfForm kSignedConstForms[] = {
    {"S1", "SHLR d / OR #~M(w) / XOR #S(w) / ADD #S(w)"},
    {"S2", "SHLR B-o-8 / EXTS.B / SHAR 8-w"},
    {"S3", "TST #bit(B-o-1) / MOVT t / ADD #-1 on t"},
    {"S4", "OR #~M(w) / XOR #S(w) / ADD #S(w)"},
    {"S5", "SHLR B-o-16 / EXTS.W / SHAR 16-w"},
    {"S6", "SHLR d / EXTS.B"},
    {"S7", "SHLL 8-d / SHLR 8 / OR #~M(w) / XOR #S(w) / ADD #S(w)"},
    {"S8", "SHLR B-o-16 / EXTS.W / SHLL w-8 / SHLR 8 / EXTS.W"},
    {"S9", "SHLL o+16-B / EXTS.W / SHLL w-8 / SHLR 8 / EXTS.W"},
    {"S10", "SHLR B-o-24 / SWAP.W / EXTS.B into t / XTRCT x,t / SHAR 24-w"},
    {"S11", "SHLL o+32-B / SHAR 32-w"},
    {"S12", "SHLR d / EXTS.W"},
    {"S13", "SHAR d"},
    {"S14", "SHLR B-o-16 / EXTS.W / SHLR 16-w / EXTS.W"},
    {"S15", "SHLL o+16-B / EXTS.W / SHAR 16-w"},
    {"S16", "SHLL o+32-B / SHLL 1 to T / SUBC t,t / XTRCT x,t"},
    {"S17", "SHLL o+w-16 / SHLR 16 / OR #~M(w) / XOR #S(w) / ADD #S(w)"},
    {"S18", "SHLL o+16-B / EXTS.W / SHLR 16-w / EXTS.W"},
    {"S19", "SWAP.W / SHLL o+32-B / EXTS.W / SHLL w-8 / SHLR 8 / EXTS.W"},
    {"S20", "SHLL o+32-B / SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t"},
    {"S21", "SHLL o+32-B / SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t / XTRCT x,t"},
    {"S22", "EXTS.B / SHAR d"},
    {"S23", "SHLL 2 / SHLR d+2 / EXTS.B"},
    {"S24", "SHLL o+16-B / EXTS.W / SHLL 2 / SHLR 16 / EXTS.B"},
    {"S25", "SHLL o+24-B / SHLR 8 / EXTS.W / SHAR 16-w"},
    {"S26", "SHLL o+32-B / SWAP.W / EXTS.W / SHAR 16-w"},
    {"S27", "SHLL o+8-B / EXTS.B / SHAR d+1"},
    {"S28", "SHLL o+8-B / EXTS.B / SHLL 2 / SHLR 8 / EXTS.B"},
    {"S29", "SHLR B-o-24 / SWAP.W / EXTS.B into t / XTRCT x,t"},
    {"S30", "SHLL o+24-B / SHLR 8 / EXTS.W / SHLL w-8 / SHLR 8 / EXTS.W"},
    {"S31", "SHLL o+w-8 / SHLR 24 / OR #~M(w) / XOR #S(w) / ADD #S(w)"},
    {"S32", "SHLR B-o-8 / EXTS.B / SHLR 8-w / EXTS.B"},
    {"S33", "SWAP.W / SHLR 12-o / OR #~M(w) / XOR #S(w) / ADD #S(w)"},
    {"S34", "EXTS.B / SHLR d / EXTS.B"},
    {"S35", "SHLL 1 / SHLR d+1 / EXTS.B"},
    {"S36", "SHLL o+16-B / EXTS.W / SHLL 3 / SHLR 16 / EXTS.B"},
    {"S37", "SHLL o+16-B / SHLR 8 / EXTS.B / SHAR 8-w"},
    {"S38", "SHLL o+24-B / SHLR 8 / EXTS.W / SHLR 16-w / EXTS.W"},
    {"S39", "SHLL o+32-B / ROTL / SUBC x,x"},
    {"S40", "SWAP.W / SHLL o+32-B / EXTS.W / SHLR 16-w / EXTS.W"},
    {"S41", "EXTS.W / SHAR d"},
    {"S42", "EXTS.W / SHLL 8-d / SHLR B-o-8 / EXTS.W"},
    {"S43", "SHLL 1 / SHLR d-1 / EXTS.B / SHAR 8-w"},
    {"S44", "SHLL 2 / SHLR d+2 / EXTS.W"},
    {"S45", "SHLL o+24-B / SHLR 16 / EXTS.B / SHAR 8-w"},
    {"S46", "SHLL o+32-B / SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t / SHLL 1 to T / ROTCL t / XTRCT x,t"},
    {"S47", "SHLL o+32-B / SHLR 8 / SWAP.W / EXTS.B into t / XTRCT x,t / SHAR 24-w"},
    {"S48", "SHLL o+8-B / EXTS.B / SHLR d+1 / EXTS.B"},
    {"S49", "SHLR B-o-24 / SHLL 8 / SHLL 1 to T / SUBC t,t / XTRCT x,t"},
    {"S50", "SWAP.W / EXTS.B into t / XTRCT x,t / SHAR d"},
    {"S51", "SWAP.W / EXTS.W / SHAR 16-w"},
    {"S52", "SWAP.W / SHLL o+32-B / SHLR 8 / EXTS.B / SHAR 8-w"},
    {"S53", "SWAP.W / SHLR B-o-24 / EXTS.B / SHAR 8-w"},
    {nullptr, nullptr}};
// The row index is the width, so the order of the rows must be kept; row 0 is a filler. Wide
// fields often build the sign in t. For width 17 at offset 0, SHLL 1 moves the sign into T, SUBC
// t,t spreads it over t, and XTRCT x,t joins the low half of t with the high half of x, which
// holds the other 16 bits. Entries at offset 0 of a small container can rely on x being
// sign-extended: byte 0xA0 with width 3 is 0xFFFFFFA0, S6 shifts it right by 5 to 0x07FFFFFD, and
// EXTS.B yields -3.
const BfRow kSignedConstRows[33] = {
    {{"", "", ""}},
    {{"0-7: S3", "0-15: S3", "0: ROTL / SUBC x,x; 1-2,8,16: S39; 3-7,9-15,17-31: S3"}}, /* 1 */
    {{"0: S23; 1-2: S28; 3-5: S1; 6: S4", "0: S23; 1-3: S24; 4-6,11-13: S1; 7: SHLR 1 / EXTS.B / SHLL 2 / SHLR 8 / EXTS.B; 8: EXTS.B / SHLL 2 / SHLR 8 / EXTS.B; 9-10: S28; 14: S4", "0: SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t; 1-4,8-10: S20; 5-6,11-14,20-22,27-29: S1; 7: SHLR 1 / SHLL 8 / SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t; 15: SHLR 1 / EXTS.W / SHLL 2 / SHLR 16 / EXTS.B; 16: EXTS.W / SHLL 2 / SHLR 16 / EXTS.B; 17-19: S24; 23: SHLR 1 / EXTS.B / SHLL 2 / SHLR 8 / EXTS.B; 24: EXTS.B / SHLL 2 / SHLR 8 / EXTS.B; 25-26: S28; 30: S4"}}, /* 2 */
    {{"0: S6; 1-4: S1; 5: S4", "0: SHLL 3 / SHLR 16 / EXTS.B; 1-2: S36; 3-5,9-12: S1; 6-7: S7; 8: S34; 13: S4", "0: SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t / SHLL 1 to T / ROTCL t; 1: SHLL 1 / SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t / SHLL 1 to T / ROTCL t; 2: SHLL 2 / SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t / SHLL 1 to T / ROTCL t; 3-5,9-13,19-21,25-28: S1; 6-7: S31; 8: SWAP.W / EXTS.B / SHLR 5 / EXTS.B; 14-15: S17; 16: EXTS.W / SHLL 3 / SHLR 16 / EXTS.B; 17-18: S36; 22-23: S7; 24: S34; 29: S4"}}, /* 3 */
    {{"0: S6; 1: S48; 2-3: S1; 4: S4", "0: S6; 1: SHLL 1 / SHLR 8 / EXTS.B / SHLR 4 / EXTS.B; 2-4,10-11: S1; 5-6: S7; 7: S32; 8: S34; 9: S48; 12: S4", "0: SWAP.W / SHLR 8 / EXTS.B / SHLR 4 / EXTS.B; 1: SWAP.W / SHLL 1 / SHLR 8 / EXTS.B / SHLR 4 / EXTS.B; 2-4,10-11: S33; 5: SWAP.W / SHLL 1 / SHLR 8 / OR #~M(w) / XOR #S(w) / ADD #S(w); 6: SWAP.W / SHLL 2 / SHLR 8 / OR #~M(w) / XOR #S(w) / ADD #S(w); 7: SWAP.W / SHLR 1 / EXTS.B / SHLR 4 / EXTS.B; 8: SWAP.W / EXTS.B / SHLR 4 / EXTS.B; 9: SWAP.W / SHLL 1 / EXTS.B / SHLR 4 / EXTS.B; 12: SWAP.W / OR #~M(w) / XOR #S(w) / ADD #S(w); 13-14: S17; 15-16,22-23: S32; 17: SHLL 1 / SHLR 8 / EXTS.B / SHLR 4 / EXTS.B; 18-20,26-27: S1; 21: S7; 24: S34; 25: S48; 28: S4"}}, /* 4 */
    {{"0: S13; 1-2: S1; 3: S4", "0,6-7: S2; 1-3,9-10: S1; 4-5: S7; 8: S22; 11: S4", "0: S53; 1-3,9-11,17-19,25-26: S1; 4-5: S31; 6-8,14-16,22-23: S2; 12-13: S17; 20-21: S7; 24: S22; 27: S4"}}, /* 5 */
    {{"0: S13; 1: S27; 2: S4", "0,4-7: S2; 1: S43; 2: S1; 3: S7; 8: S22; 9: S27; 10: S4", "0: S53; 1: S52; 2,10,18: S1; 3: S31; 4-8,13-16,20-23: S2; 9,17: S43; 11-12: S17; 19: S7; 24: S22; 25: S27; 26: S4"}}, /* 6 */
    {{"0: S13; 1: S27", "0,3-7: S2; 1-2: S37; 8: S22; 9: S27", "0: S53; 1-2: S52; 3-8,12-16,19-23: S2; 9-11: S45; 17-18: S37; 24: S22; 25: S27"}}, /* 7 */
    {{"0: no step", "0,4-7: S6; 1: S35; 2: S23; 3: SHLL 3 / SHLR 8 / EXTS.B; 8: EXTS.B", "0,3-8,11-16,19-23: S6; 1,9,17: S35; 2,10,18: S23; 24: EXTS.B"}}, /* 8 */
    {{"", "0: S42; 1-4: S9; 5-6: S1; 7: S4", "0: SWAP.W / EXTS.W / SHLL 1 / SHLR 8 / EXTS.W; 1-4: S19; 5-8,11-15: S8; 9-10: S30; 16: S42; 17-20: S9; 21-22: S1; 23: S4"}}, /* 9 */
    {{"", "0: S44; 1-4: S9; 5: S1; 6: S4", "0: SWAP.W / EXTS.W / SHLL 2 / SHLR 8 / EXTS.W; 1-4: S19; 5-8,12-15: S8; 9-11: S30; 16: S42; 17-20: S9; 21: S1; 22: S4"}}, /* 10 */
    {{"", "0: S12; 1-2: S18; 3-4: S1; 5: S4", "0: SWAP.W / EXTS.W / SHLR 5 / EXTS.W; 1-2: S40; 3-5,11,13,19-20: S1; 6-8,12,14-15: S14; 9-10: S38; 16: EXTS.W / SHLR 5 / EXTS.W; 17-18: S18; 21: S4"}}, /* 11 */
    {{"", "0: S12; 1-2: S18; 3: S1; 4: S4", "0: SWAP.W / EXTS.W / SHLR 4 / EXTS.W; 1-2: S40; 3-4,11-12,19: S1; 5: S17; 6-8,13-15: S14; 9-10: S38; 16: EXTS.W / SHLR 4 / EXTS.W; 17-18: S18; 20: S4"}}, /* 12 */
    {{"", "0: S13; 1-2: S15; 3: S4", "0: S51; 1: SWAP.W / SHLL 1 / EXTS.W / SHAR 3; 2: SWAP.W / SHLL 2 / EXTS.W / SHAR 3; 3,11: S1; 4-8,12-15: S5; 9-10: S25; 16: S41; 17-18: S15; 19: S4"}}, /* 13 */
    {{"", "0: S13; 1-2: S15", "0: S51; 1-3: S26; 4-8,11-15: S5; 9-10: S25; 16: S41; 17-18: S15"}}, /* 14 */
    {{"", "0: S13; 1: S15", "0: S51; 1-3: S26; 4-8,11-15: S5; 9-10: S25; 16: S41; 17: S15"}}, /* 15 */
    {{"", "0: no step", "0,4-8,11-15: S12; 1: SHLL 1 / SHLR 16 / EXTS.W; 2,10: S44; 3: SHLL 3 / SHLR 16 / EXTS.W; 9: SHLL 1 / SHLR 8 / EXTS.W; 16: EXTS.W"}}, /* 16 */
    {{"", "", "0: SHLL 1 to T / SUBC t,t / XTRCT x,t; 1-4,8-12: S16; 5-7: S49; 13: SHLR 2 / SWAP.W / SHLR 1 to T / SUBC t,t / SHLL 1 / XTRCT x,t; 14: SHLR 1 / SWAP.W / SHLR 1 to T / SUBC t,t / SHLL 1 / XTRCT x,t; 15: SWAP.W / SHLR 1 to T / SUBC t,t / SHLL 1 / XTRCT x,t"}}, /* 17 */
    {{"", "", "0: SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t / XTRCT x,t; 1-4,8-10: S21; 5-6,11-13: S1; 7: SHLR 1 / SHLL 8 / SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t / XTRCT x,t; 14: S4"}}, /* 18 */
    {{"", "", "0: SHLL 1 to T / SUBC t,t / SHLL 1 to T / ROTCL t / SHLL 1 to T / ROTCL t / XTRCT x,t; 1-2,8: S46; 3-5,9-12: S1; 6-7: S7; 13: S4"}}, /* 19 */
    {{"", "", "0: SHLR 12 / MOV #-8 into t / SHLL 16 on t / ADD x,t / XOR x,t; 1: SHLL 1 / SHLR 12 / MOV #-8 into t / SHLL 16 on t / ADD x,t / XOR x,t; 2-4,7-11: S1; 5-6: S7; 12: S4"}}, /* 20 */
    {{"", "", "0,6-7: S10; 1-3,9-10: S1; 4-5: S7; 8: S50; 11: S4"}}, /* 21 */
    {{"", "", "0,4-7: S10; 1: S47; 2: S1; 3: S7; 8: S50; 9: SHLL 1 / SWAP.W / EXTS.B into t / XTRCT x,t / SHAR 2; 10: S4"}}, /* 22 */
    {{"", "", "0,3-7: S10; 1-2: S47; 8: S50; 9: SHLL 1 / SWAP.W / EXTS.B into t / XTRCT x,t / SHAR 1"}}, /* 23 */
    {{"", "", "0,3-7: S29; 1: SHLL 1 / SHLR 8 / SWAP.W / EXTS.B into t / XTRCT x,t; 2: SHLL 2 / SHLR 8 / SWAP.W / EXTS.B into t / XTRCT x,t; 8: SWAP.W / EXTS.B into t / XTRCT x,t"}}, /* 24 */
    {{"", "", "0: SHLL 1 to T / SUBC t,t / SHLR 8 / SHLL 24 on t / OR x,t; 1: SHLL 1 / SHLL 1 to T / SUBC t,t / SHLR 8 / SHLL 24 on t / OR x,t; 2: SHLL 2 / SHLL 1 to T / SUBC t,t / SHLR 8 / SHLL 24 on t / OR x,t; 3-6: S1; 7: S4"}}, /* 25 */
    {{"", "", "0: S13; 1-2: S11; 3-5: S1; 6: S4"}}, /* 26 */
    {{"", "", "0: S13; 1-2: S11; 3-4: S1; 5: S4"}}, /* 27 */
    {{"", "", "0: S13; 1-3: S11; 4: S4"}}, /* 28 */
    {{"", "", "0: S13; 1-3: S11"}}, /* 29 */
    {{"", "", "0: S13; 1-2: S11"}}, /* 30 */
    {{"", "", "0: S13; 1: S11"}}, /* 31 */
    {{"", "", "0: no step"}}, /* 32 */
};
// The bits above the field must end as zero, either by a mask (U1) or by pushing them out at the
// top and shifting back with zeros (U2). Some forms go left first to save steps: for d = 7,
// split_shift would need 2, 2, 2, 1, while U5 shifts left by 1 and right by 8, and its mask
// removes what is left above. U3 gets one bit through T: TST sets T when the bit is clear, SUBC
// t,t makes that -1, and ADD #1 gives 0, whereas a set bit ends as 1.
const BfForm kUnsignedConstForms[] = {
    {"U1", "SHLR d / AND #M(w)"},
    {"U2", "SHLL o+32-B / SHLR 32-w"},
    {"U3", "TST #bit(B-o-1) / SUBC t,t / ADD #1 on t"},
    {"U4", "AND #M(w)"},
    {"U5", "SHLL 8-d / SHLR 8 / AND #M(w)"},
    {"U6", "SHLL o+w-16 / SHLR 16 / AND #M(w)"},
    {"U7", "SHLR d"},
    {"U8", "SHLR B-o-8 / EXTU.B"},
    {"U9", "SHLL o+32-B / SHLR 8 / SHLL w-16 / SHLR 8"},
    {"U10", "EXTU.W / SHLR d"},
    {"U11", "SHLR B-o-16 / EXTU.W"},
    {"U12", "SHLL o+32-B / SHLR 16 / SHLL w-8 / SHLR 8"},
    {"U13", "EXTU.B / SHLR d"},
    {"U14", "SHLL o+w-8 / SHLR 24 / AND #M(w)"},
    {"U15", "SWAP.W / SHLL o+w-8 / SHLR 8 / AND #M(w)"},
    {"U16", "SHLL o+16-B / SHLR 16-w / EXTU.B"},
    {"U17", "SHLL o+16-B / EXTU.W / SHLL 2 / SHLR 18-w"},
    {"U18", "SHLL o+16-B / EXTU.W / SHLL w-8 / SHLR 8"},
    {"U19", "SHLL o+32-B / ROTL / MOVT t"},
    {"U20", "SHLR B-o-24 / SHLL w-16 / SHLR 8"},
    {"U21", "EXTU.B"},
    {"U22", "EXTU.W / SHLL 2 / SHLR d+2"},
    {"U23", "ROTL / ROTL / ROTL / ROTL / AND #M(w)"},
    {"U24", "SHLR B-o-24 / SHLL 8 / SHLR 32-w"},
    {nullptr, nullptr}};
// The lists of a cell must cover the offsets from 0 to B - w, because an offset that is not listed
// makes lilBitfieldSteps fail. The last one has d = 0 and needs only the upper bits removed. Near
// the top of a 4-byte container narrow fields are rotated round instead of shifted down: width 2
// at offset 1 takes three ROTL, o + w in number, and then the mask, where a right shift by d = 29
// would be split into five pieces. At offset 16, EXTU.W drops everything above the field, so width
// 15 needs just SHLR 1 after it.
const BfRow kUnsignedConstRows[33] = {
    {{"", "", ""}},
    {{"0-6: U3; 7: U4", "0-14: U3; 15: U4", "0: ROTL / MOVT t; 1-2,8,16: U19; 3-7,9-15,17-30: U3; 31: U4"}}, /* 1 */
    {{"0: EXTU.B / SHLL 2 / SHLR 8; 1-5: U1; 6: U4", "0: U22; 1: U17; 2-6,9-13: U1; 7-8: U5; 14: U4", "0: ROTL / ROTL / AND #M(w); 1: ROTL / ROTL / ROTL / AND #M(w); 2: U23; 3-6,9-14,18-22,25-29: U1; 7-8: U15; 15: U6; 16: U22; 17: U17; 23: U5; 24: EXTU.B / SHLL 2 / SHLR 8; 30: U4"}}, /* 2 */
    {{"0: U13; 1-4: U1; 5: U4", "0: EXTU.W / SHLL 3 / SHLR 16; 1-5,8-12: U1; 6-7: U5; 13: U4", "0: ROTL / ROTL / ROTL / AND #M(w); 1: U23; 2-5,8-13,17-21,24-28: U1; 6-7: U15; 14-16: U6; 22-23: U5; 29: U4"}}, /* 3 */
    {{"0: U13; 1-3: U1; 4: U4", "0: U10; 1-4,7-11: U1; 5-6: U5; 12: U4", "0: U23; 1-4,7-12,16-20,23-27: U1; 5-6: U14; 13-15: U6; 21-22: U5; 28: U4"}}, /* 4 */
    {{"0: U13; 1-2: U1; 3: U4", "0: U10; 1-3,6-10: U1; 4-5: U5; 11: U4", "0: U7; 1-2: U2; 3,6-11,15-19,22-26: U1; 4-5: U14; 12-14: U6; 20-21: U5; 27: U4"}}, /* 5 */
    {{"0: U13; 1: U1; 2: U4", "0: U10; 1-2,5-9: U1; 3-4: U5; 10: U4", "0: U7; 1-2: U2; 3-4: U14; 5-10,14-18,21-25: U1; 11-13: U6; 19-20: U5; 26: U4"}}, /* 6 */
    {{"0: U13; 1: U4", "0: U10; 1,5-8: U1; 2-4: U5; 9: U4", "0: U7; 1-2: U2; 3-4: U15; 5-9,13-17,20-23: U1; 10-12: U6; 18-19: U5; 24: U13; 25: U4"}}, /* 7 */
    {{"0: U21", "0,4-7: U8; 1-3: U16; 8: U21", "0: U7; 1-3: U2; 4-8,11-16,19-23: U8; 9: SHLL 1 / SHLR 16 / EXTU.B; 10: SHLL 2 / SHLR 16 / EXTU.B; 17-18: U16; 24: U21"}}, /* 8 */
    {{"", "0: EXTU.W / SHLL 1 / SHLR 8; 1-2: U18; 3-6: U1; 7: U4", "0: SHLR 16 / SHLL 1 / SHLR 8; 1-4: U12; 5-7,11-15,19-22: U1; 8-10: U6; 16: EXTU.W / SHLL 1 / SHLR 8; 17-18: U18; 23: U4"}}, /* 9 */
    {{"", "0: U22; 1-2: U17; 3-5: U1; 6: U4", "0: SHLR 16 / SHLL 2 / SHLR 8; 1-3: U12; 4-6,10-14,17-21: U1; 7-9: U6; 15-16: U5; 22: U4"}}, /* 10 */
    {{"", "0: U10; 1-4: U1; 5: U4", "0: U7; 1-2: U2; 3-5,10-13,16-20: U1; 6-9: U6; 14-15: U5; 21: U4"}}, /* 11 */
    {{"", "0: U10; 1-3: U1; 4: U4", "0: U7; 1-2: U2; 3-4,8-12,15-19: U1; 5-7: U6; 13-14: U5; 20: U4"}}, /* 12 */
    {{"", "0: U10; 1-2: U1; 3: U4", "0: U7; 1-2: U2; 3,7-11,14-18: U1; 4-6: U6; 12-13: U5; 19: U4"}}, /* 13 */
    {{"", "0: U10; 1: SHLL 1 / EXTU.W / SHLR 2; 2: U4", "0: U7; 1: U2; 2,6-10,13-17: U1; 3-5: U6; 11-12: U5; 18: U4"}}, /* 14 */
    {{"", "0: U10; 1: U4", "0: U7; 1-4: U2; 5-9,12-15: U1; 10-11: U5; 16: U10; 17: U4"}}, /* 15 */
    {{"", "0: EXTU.W", "0: U7; 1-3: U2; 4-8,11-15: U11; 9: SHLL 1 / SHLR 8 / EXTU.W; 10: SHLL 2 / SHLR 8 / EXTU.W; 16: EXTU.W"}}, /* 16 */
    {{"", "", "0: U20; 1-4,8,10: U9; 5-7,11-14: U1; 9: U5; 15: U4"}}, /* 17 */
    {{"", "", "0: U20; 1-3,8-9: U9; 4-6,10-13: U1; 7: U5; 14: U4"}}, /* 18 */
    {{"", "", "0: U7; 1-2,8: U2; 3-5,9-12: U1; 6-7: U5; 13: U4"}}, /* 19 */
    {{"", "", "0: U7; 1-2,8: U2; 3-4,9-11: U1; 5-6: U5; 7: U24; 12: U4"}}, /* 20 */
    {{"", "", "0: U7; 1-2,8: U2; 3,6-7,9-10: U1; 4-5: U5; 11: U4"}}, /* 21 */
    {{"", "", "0: U7; 1-5,8: U2; 6,9: U1; 7: U24; 10: U4"}}, /* 22 */
    {{"", "", "0: U7; 1-4: U2; 5,7-8: U1; 6: U24; 9: U4"}}, /* 23 */
    {{"", "", "0: U7; 1-5,8: U2; 6-7: U20"}}, /* 24 */
    {{"", "", "0: U7; 1-2: U2; 3-6: U1; 7: U4"}}, /* 25 */
    {{"", "", "0: U7; 1-2: U2; 3-5: U1; 6: U4"}}, /* 26 */
    {{"", "", "0: U7; 1-2: U2; 3-4: U1; 5: U4"}}, /* 27 */
    {{"", "", "0: U7; 1-2: U2; 3: U1; 4: U4"}}, /* 28 */
    {{"", "", "0: U7; 1-2: U2; 3: U4"}}, /* 29 */
    {{"", "", "0: U7; 1-2: U2"}}, /* 30 */
    {{"", "", "0: U7; 1: U2"}}, /* 31 */
    {{"", "", "0: no step"}}, /* 32 */
};
// D1 is the general pair: the first shift puts the field's top bit into bit 31, the second brings
// the field down and copies the sign. For w = 5 at o = 3 of 4 bytes that is SHLD 3 / SHAD -27; for
// w = 4 at o = 1 of a single byte it is SHLD 25 / SHAD -28, since o+32-B also makes up for the
// smaller container. D2 differs only in using a constant left shift. D4 omits the first shift and
// therefore needs the sign in bit 31 already. D5 and D8 fit only fields of exactly 8 and 16 bits,
// because the extension takes its sign from bit 7 or 15.
const BfForm kSignedDynForms[] = {
    {"D1", "SHLD o+32-B / SHAD w-32"},
    {"D2", "SHLL o+32-B / SHAD w-32"},
    {"D3", "TST #bit(B-o-1) / MOVT t / ADD #-1 on t"},
    {"D4", "SHAD -d"},
    {"D5", "SHAD o+8-B / EXTS.B"},
    {"D6", "EXTS.W / SHAD -d"},
    {"D7", "EXTS.B / SHAD -d"},
    {"D8", "SHAD o+16-B / EXTS.W"},
    {"D9", "SHLR B-o-8 / EXTS.B"},
    {"D10", "SHLR B-o-8 / EXTS.B / SHAR 8-w"},
    {"D11", "SHAR d"},
    {"D12", "SHLL o+32-B / ROTL / SUBC x,x"},
    {"D13", "SHLR B-o-16 / EXTS.W"},
    {"D14", "SHLL o+32-B / SHAR 32-w"},
    {"D15", "SHLL o+8-B / EXTS.B / SHAR 8-w"},
    {nullptr, nullptr}};
// In the 4-byte column D2 stands at offsets 1, 2 and 8, where the left shift is a single piece in
// split_shift; offset 3 would need two, and D1 takes over. At offset 16 the field begins at the
// top of the low half, so EXTS.W supplies the sign and one SHAD finishes: width 9 gives SHAD -7.
// Offset 24 works the same way with EXTS.B. Width 8 uses D9 at offsets 8, 16, 22 and 23, whose
// right shifts are 16, 8, 2 and 1, and D5 where the count is none of these.
const BfRow kSignedDynRows[33] = {
    {{"", "", ""}},
    {{"0-7: D3", "0-15: D3", "0: ROTL / SUBC x,x; 1-2,8,16: D12; 3-7,9-15,17-31: D3"}}, /* 1 */
    {{"0: D4; 1-6: D1", "0: D4; 1-7,9-14: D1; 8: D7", "0: D4; 1-2,8: D2; 3-7,9-15,17-23,25-30: D1; 16: D6; 24: D7"}}, /* 2 */
    {{"0: D4; 1-5: D1", "0: D4; 1-7,9-13: D1; 8: D7", "0: D4; 1-2,8: D2; 3-7,9-15,17-23,25-29: D1; 16: D6; 24: D7"}}, /* 3 */
    {{"0: D4; 1-4: D1", "0: D4; 1-7,9-12: D1; 8: D7", "0: D4; 1-2,8: D2; 3-7,9-15,17-23,25-28: D1; 16: D6; 24: D7"}}, /* 4 */
    {{"0: D4; 1-3: D1", "0: D4; 1-7,9-11: D1; 8: D7", "0: D4; 1-2,8: D2; 3-7,9-15,17-23,25-27: D1; 16: D6; 24: D7"}}, /* 5 */
    {{"0: D4; 1-2: D1", "0: D4; 1-7,9-10: D1; 8: D7", "0: D4; 1-2,8: D2; 3-7,9-15,17-23,25-26: D1; 16: D6; 24: D7"}}, /* 6 */
    {{"0: D11; 1: D15", "0: D4; 1-5: D1; 6-7: D10; 8: EXTS.B / SHAR 1; 9: D15", "0: D4; 1-2: D2; 3-7,9-15,17-21: D1; 8,16,22-23: D10; 24: EXTS.B / SHAR 1; 25: D15"}}, /* 7 */
    {{"0: no step", "0,6-7: D9; 1-5: D5; 8: EXTS.B", "0: D4; 1-2: D2; 3-7,9-15,17-21: D5; 8,16,22-23: D9; 24: EXTS.B"}}, /* 8 */
    {{"", "0: D4; 1-7: D1", "0: D4; 1-2,8: D2; 3-7,9-15,17-23: D1; 16: D6"}}, /* 9 */
    {{"", "0: D4; 1-6: D1", "0: D4; 1-2,8: D2; 3-7,9-15,17-22: D1; 16: D6"}}, /* 10 */
    {{"", "0: D4; 1-5: D1", "0: D4; 1-2,8: D2; 3-7,9-15,17-21: D1; 16: D6"}}, /* 11 */
    {{"", "0: D4; 1-4: D1", "0: D4; 1-2,8: D2; 3-7,9-15,17-20: D1; 16: D6"}}, /* 12 */
    {{"", "0: D4; 1-3: D1", "0: D4; 1-2,8: D2; 3-7,9-15,17-19: D1; 16: D6"}}, /* 13 */
    {{"", "0: D4; 1-2: D1", "0: D4; 1-2,8: D2; 3-7,9-15,17-18: D1; 16: D6"}}, /* 14 */
    {{"", "0: D11; 1: SHLL 1 / EXTS.W / SHAR 1", "0: D4; 1-2,8: D2; 3-7,9-13: D1; 14: SHLR 2 / EXTS.W / SHAR 1; 15: SHLR 1 / EXTS.W / SHAR 1; 16: EXTS.W / SHAR 1; 17: SHLL 1 / EXTS.W / SHAR 1"}}, /* 15 */
    {{"", "0: EXTS.W", "0,8,14-15: D13; 1: SHLL 1 / SHLR 16 / EXTS.W; 2: SHLL 2 / SHLR 16 / EXTS.W; 3-7,9-13: D8; 16: EXTS.W"}}, /* 16 */
    {{"", "", "0: D4; 1-2,8: D2; 3-7,9-15: D1"}}, /* 17 */
    {{"", "", "0: D4; 1-2,8: D2; 3-7,9-14: D1"}}, /* 18 */
    {{"", "", "0: D4; 1-2,8: D2; 3-7,9-13: D1"}}, /* 19 */
    {{"", "", "0: D4; 1-2,8: D2; 3-7,9-12: D1"}}, /* 20 */
    {{"", "", "0: D4; 1-2,8: D2; 3-7,9-11: D1"}}, /* 21 */
    {{"", "", "0: D4; 1-2,8: D2; 3-7,9-10: D1"}}, /* 22 */
    {{"", "", "0: D4; 1-2,8: D2; 3-7,9: D1"}}, /* 23 */
    {{"", "", "0: D4; 1-2,8: D2; 3-7: D1"}}, /* 24 */
    {{"", "", "0: D4; 1-2: D2; 3-7: D1"}}, /* 25 */
    {{"", "", "0: D4; 1-2: D2; 3-6: D1"}}, /* 26 */
    {{"", "", "0: D4; 1-2: D2; 3-5: D1"}}, /* 27 */
    {{"", "", "0: D4; 1-2: D2; 3-4: D1"}}, /* 28 */
    {{"", "", "0: D4; 1-2: D2; 3: D1"}}, /* 29 */
    {{"", "", "0: D11; 1-2: D14"}}, /* 30 */
    {{"", "", "0: D11; 1: D14"}}, /* 31 */
    {{"", "", "0: no step"}}, /* 32 */
};
// E1 shifts down and masks; E2 and E4 push the upper bits out on the left and return with a
// logical shift, so no mask is needed: width 9 at offset 3 of 4 bytes is SHLD 3 / SHLD -23. E7 has
// no cleaning step and is right only when nothing stands above the field, as at offset 0 of a
// 4-byte container. E14 is tied to width 24, because only there does its w-16 equal the 32-w that
// brings the field to the bottom. E9 and E10 leave the cleaning to the extension and so fit 8 and
// 16 bits only.
const BfForm kUnsignedDynForms[] = {
    {"E1", "SHLD -d / AND #M(w)"},
    {"E2", "SHLD o+32-B / SHLD w-32"},
    {"E3", "SHLR d / AND #M(w)"},
    {"E4", "SHLL o+32-B / SHLD w-32"},
    {"E5", "TST #bit(B-o-1) / SUBC t,t / ADD #1 on t"},
    {"E6", "AND #M(w)"},
    {"E7", "SHLD -d"},
    {"E8", "EXTU.W / SHLD -d"},
    {"E9", "SHLD o+8-B / EXTU.B"},
    {"E10", "SHLD o+16-B / EXTU.W"},
    {"E11", "SHLL o+32-B / SHLR 32-w"},
    {"E12", "EXTU.B / SHLD -d"},
    {"E13", "SHLR B-o-8 / EXTU.B"},
    {"E14", "SHLD o+32-B / SHLR w-16"},
    {"E15", "SHLR d"},
    {"E16", "SHLL o+32-B / ROTL / MOVT t"},
    {"E17", "EXTU.B"},
    {"E18", "EXTU.B / SHLR d"},
    {"E19", "EXTU.W / SHLR d"},
    {"E20", "SHLR B-o-16 / EXTU.W"},
    {nullptr, nullptr}};
// E3 is chosen where d is 1, 2, 8 or 16, a right shift of one piece: for width 12 in 4 bytes these
// are offsets 19, 18, 12 and 4. For other offsets in the middle the width decides. Up to 7 bits E1
// masks after the shift, as M(7) = 127 still fits the 8-bit immediate of the SuperH AND; from 9
// bits on E2 shifts twice and needs no mask constant. Width 8 uses the byte extension in place of
// both. A form moved to another row or offset must be checked against the w, o and d it gets
// there.
const BfRow kUnsignedDynRows[33] = {
    {{"", "", ""}},
    {{"0-6: E5; 7: E6", "0-14: E5; 15: E6", "0: ROTL / MOVT t; 1-2,8,16: E16; 3-7,9-15,17-30: E5; 31: E6"}}, /* 1 */
    {{"0: E12; 1-3: E1; 4-5: E3; 6: E6", "0: E8; 1-5,7-11: E1; 6,12-13: E3; 14: E6", "0: E7; 1-2,8: E4; 3-7,9-13,15,17-21,23,25-27: E1; 14,22,28-29: E3; 16: E8; 24: E12; 30: E6"}}, /* 2 */
    {{"0: E12; 1-2: E1; 3-4: E3; 5: E6", "0: E8; 1-4,6-10: E1; 5,11-12: E3; 13: E6", "0: E7; 1-2,8: E4; 3-7,9-12,14-15,17-20,22-23,25-26: E1; 13,21,27-28: E3; 16: E8; 24: E12; 29: E6"}}, /* 3 */
    {{"0: E12; 1: E1; 2-3: E3; 4: E6", "0: E8; 1-3,5-9: E1; 4,10-11: E3; 12: E6", "0: E7; 1-2,8: E4; 3-7,9-11,13-15,17-19,21-23,25: E1; 12,20,26-27: E3; 16: E8; 24: E12; 28: E6"}}, /* 4 */
    {{"0: E12; 1-2: E3; 3: E6", "0: E8; 1-2,4-8: E1; 3,9-10: E3; 11: E6", "0: E7; 1-2,8: E4; 3-7,9-10,12-15,17-18,20-23: E1; 11,19,25-26: E3; 16: E8; 24: E12; 27: E6"}}, /* 5 */
    {{"0: E18; 1: E3; 2: E6", "0: E8; 1,3-7: E1; 2,8-9: E3; 10: E6", "0: E7; 1-2,8: E4; 3-7,9,11-15,17,19-23: E1; 10,18,24-25: E3; 16: E8; 26: E6"}}, /* 6 */
    {{"0: E18; 1: E6", "0: E8; 1,7-8: E3; 2-6: E1; 9: E6", "0: E7; 1-2,8: E4; 3-7,10-15,18-22: E1; 9,17,23: E3; 16: E8; 24: E18; 25: E6"}}, /* 7 */
    {{"0: E17", "0,6-7: E13; 1-5: E9; 8: E17", "0: E7; 1-2: E4; 3-7,9-15,17-21: E9; 8,16,22-23: E13; 24: E17"}}, /* 8 */
    {{"", "0: E8; 1-4: E2; 5-6: E3; 7: E6", "0: E7; 1-2,8: E4; 3-6,9-14,17-20: E2; 7,15,21-22: E3; 16: EXTU.W / SHLL 1 / SHLR 8; 23: E6"}}, /* 9 */
    {{"", "0: E8; 1-3: E2; 4-5: E3; 6: E6", "0: E7; 1-2,8: E4; 3-5,7,9-13,15,17-19: E2; 6,14,20-21: E3; 16: E8; 22: E6"}}, /* 10 */
    {{"", "0: E8; 1-2: E2; 3-4: E3; 5: E6", "0: E7; 1-2,8: E4; 3-4,6-7,9-12,14-15,17-18: E2; 5,13,19-20: E3; 16: E8; 21: E6"}}, /* 11 */
    {{"", "0: E8; 1: E2; 2-3: E3; 4: E6", "0: E7; 1-2,8: E4; 3,5-7,9-11,13-15,17: E2; 4,12,18-19: E3; 16: E8; 20: E6"}}, /* 12 */
    {{"", "0: E8; 1-2: E3; 3: E6", "0: E7; 1-2,8: E4; 3,11,17-18: E3; 4-7,9-10,12-15: E2; 16: E8; 19: E6"}}, /* 13 */
    {{"", "0: E19; 1: SHLL 1 / EXTU.W / SHLR 2; 2: E6", "0: E7; 1-2,8: E4; 3-7,9,11-15: E2; 10,17: E3; 16: E8; 18: E6"}}, /* 14 */
    {{"", "0: E19; 1: E6", "0: E7; 1-2,8: E4; 3-7,10-14: E2; 9,15: E3; 16: E19; 17: E6"}}, /* 15 */
    {{"", "0: EXTU.W", "0: E15; 1-2: E11; 3-7,9-13: E10; 8,14-15: E20; 16: EXTU.W"}}, /* 16 */
    {{"", "", "0: E7; 1-2,8: E4; 3-6,9-12: E2; 7,13-14: E3; 15: E6"}}, /* 17 */
    {{"", "", "0: E7; 1-2,8: E4; 3-5,7,9-11: E2; 6,12-13: E3; 14: E6"}}, /* 18 */
    {{"", "", "0: E7; 1-2,8: E4; 3-4,6-7,9-10: E2; 5,11-12: E3; 13: E6"}}, /* 19 */
    {{"", "", "0: E7; 1-2,8: E4; 3,5-7,9: E2; 4,10-11: E3; 12: E6"}}, /* 20 */
    {{"", "", "0: E7; 1-2,8: E4; 3,9-10: E3; 4-7: E2; 11: E6"}}, /* 21 */
    {{"", "", "0: E7; 1-2,8: E4; 3-7: E2; 9: E3; 10: E6"}}, /* 22 */
    {{"", "", "0: E7; 1-2,8: E4; 3-6: E2; 7: E3; 9: E6"}}, /* 23 */
    {{"", "", "0: E15; 1-2,8: E11; 3-7: E14"}}, /* 24 */
    {{"", "", "0: E7; 1-2: E4; 3-4: E2; 5-6: E3; 7: E6"}}, /* 25 */
    {{"", "", "0: E7; 1-2: E4; 3: E2; 4-5: E3; 6: E6"}}, /* 26 */
    {{"", "", "0: E7; 1-2: E4; 3-4: E3; 5: E6"}}, /* 27 */
    {{"", "", "0: E7; 1-2: E4; 3: E3; 4: E6"}}, /* 28 */
    {{"", "", "0: E15; 1-2: E11; 3: E6"}}, /* 29 */
    {{"", "", "0: E15; 1-2: E11"}}, /* 30 */
    {{"", "", "0: E15; 1: E11"}}, /* 31 */
    {{"", "", "0: no step"}}, /* 32 */
};
