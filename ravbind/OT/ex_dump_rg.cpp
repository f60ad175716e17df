// The register pass's table dumps.
#include "OT/rg_main.h"

// Writes the register pass's records as text to a stream the caller supplies and leaves open. The
// table dumps print a heading first and answer a null record with "Not Maked"; the source and
// destination dumps then follow their chains to the end, taking size names from ex_RegSize_Name,
// while the others show a single record. A register set is decoded in one of two layouts, chosen
// by kx.
void ex_RegSet_Print(uint32_t set, uint16_t kx, FILE* out) {
    std::fputs("[", out);
    // An empty set and one with bits above 23 have no reading in either layout.
    if (set == 0 || (set & 0xFF000000u)) {
        std::fputs(" ???", out);
    } else if (kx) {
        // One bit for each whole register: 0x800001 prints R0 R23.
        for (int n = 0; n < 24; ++n)
            if (set & (1u << n)) std::fprintf(out, " R%d", n);
    } else {
        for (int n = 0; n < 8; ++n) {
            // Register n owns bits n, n+8 and n+16, gathered here as 1, 2 and 4. For 0x0102, bit 8
            // makes code 2 for n = 0 and bit 1 makes code 1 for n = 1, so R0H R1L is printed;
            // 0x010101 gives ER0.
            const int code = ((set >> n) & 1) | (((set >> (n + 8)) & 1) << 1) | (((set >> (n + 16)) & 1) << 2);
            switch (code) {
                case 1: std::fprintf(out, " R%dL", n); break;
                case 2: std::fprintf(out, " R%dH", n); break;
                case 3: std::fprintf(out, " R%d", n); break;
                case 4: std::fprintf(out, " E%d", n); break;
                case 7: std::fprintf(out, " ER%d", n); break;
                // E with only one of the two low halves has no register name.
                case 5:
                case 6: std::fputs(" ???", out); break;
                default: break;
            }
        }
    }
    std::fputs(" ]", out);
}

// A code outside the table gives an empty string, never null, so the result can go straight to %s.
const char* ex_RegSize_Name(int code) {
    switch (code) {
        case 1: return "RnL";
        case 2: return "RnH";
        case 4: return "Rn";
        case 6: return "En";
        case 8: return "ERnL";
        case 9: return "ERNH";
        case 17: return "ERn";
        default: return "";
    }
}

void ex_INPUTINF_Dump(const INPUTINF* in, FILE* out) {
    std::fputs(" <<INPUTINF-TBL>>\n", out);
    if (!in) {
        std::fputs(" Not Maked\n", out);
        return;
    }
    // Only the first element of each of the three arrays is shown.
    std::fprintf(out, " <own_usereg> = 0x%x", unsigned(in->own[0]));
    std::fprintf(out, " <son_usereg> = 0x%x", unsigned(in->son[0]));
    std::fprintf(out, " <call_usereg> = 0x%x\n", unsigned(in->call[0]));
    std::fprintf(out, " <inp_crsct_sub_posp> = %p", static_cast<void*>(in->inp_crsct_sub_posp));
    std::fprintf(out, " <inp_optflg> = %d\n", int(in->inp_optflg));
}

void ex_RG_SVRCOB_Dump(const RG_SVRCOB* r, FILE* out) {
    std::fputs(" <<RG_SVRCOB-TBL>>\n", out);
    if (!r) {
        std::fputs(" Not Maked\n", out);
        return;
    }
    std::fputs("    <save>      = ", out);
    for (uint8_t b : r->save) std::fprintf(out, "%02x ", b);
    std::fputs("    <recover>   = ", out);
    for (uint8_t b : r->recover) std::fprintf(out, "%02x ", b);
    // Read as a signed byte: 0xFF shows as -1.
    std::fprintf(out, "    <obsize>    = %d", int(int8_t(r->obsize)));
    std::fprintf(out, "    <nx_svrcob> = 0x%p\n", static_cast<void*>(r->nx_svrcob));
}

void ex_RG_RENEW_Dump(const RG_RENEW* r, FILE* out) {
    std::fputs(" <<<RG_RENEW-TBL>>>\n", out);
    if (!r) {
        std::fputs(" Not Maked\n", out);
        return;
    }
    std::fprintf(out, " ch_regsz:%d ", int(r->ch_regsz));
    std::fprintf(out, " old_regsz:%d\n ", int(r->old_regsz));
}

void ex_RG_SOUR_Dump(const RG_SOUR* first, FILE* out) {
    std::fputs(" <<<RG_SOUR-TBL>>>\n", out);
    if (!first) std::fputs(" Not Maked\n", out);
    // No return is needed after "Not Maked", since a null first never enters the loop.
    for (const RG_SOUR* r = first; r; r = r->nx_sour) {
        std::fprintf(out, "  <sour_sz> = %s\n", ex_RegSize_Name(r->sour_sz));
        std::fprintf(out, "  <sour_no> = %d\n", int(r->sour_no));
        std::fprintf(out, "  <nx_sour> = %p\n", static_cast<void*>(r->nx_sour));
    }
}

void ex_RG_DEST_Dump(const RG_DEST* first, FILE* out) {
    std::fputs(" <<<RG_DEST-TBL>>>\n", out);
    if (!first) std::fputs(" Not Maked\n", out);
    for (const RG_DEST* r = first; r; r = r->nx_dest) {
        std::fprintf(out, "  <dest_sz> = %s\n", ex_RegSize_Name(r->dest_sz));
        std::fprintf(out, "  <dest_no> = %d\n", int(r->dest_no));
        std::fprintf(out, "  <nx_dest> = %p\n", static_cast<void*>(r->nx_dest));
    }
}
