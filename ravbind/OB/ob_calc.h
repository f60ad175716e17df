// The relocation-expression calculator.  A relocation is a run of terms evaluated
// on a stack of 32-bit values: operand and operator terms build a value, and the
// closing term (a direct type on its own symbol, or a final type on the top of the
// stack) checks the value and describes the field that receives it.  Every family
// numbers its types differently; each family's types are one table of recipes
// (value, checks, field) read by the one evaluator here, and the operator terms
// 128 to 148 are shared.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

class OBSectionSub;
struct OBSymbol;

// How a type's value is formed, what it is checked against and where it goes.
struct OBRelocRecipe {
    enum Source : uint8_t { S_A, S_A8_S2, S_A_S2, TOP };
    enum Minus : uint8_t { NONE, P, P_PLUS, PC34, PC34_AND4, GBR, CONSTANT, P_AND4, SDA };
    enum Check : uint8_t { NO_CHECK, SIGNED_RANGE, UNSIGNED_MAX };
    // AFTER_MULTIPLE: on the value before the division, after the alignment test.
    enum RangeOn : uint8_t { AFTER, BEFORE_DIVISION, ON_SOURCE, AFTER_MULTIPLE };
    enum Division : uint8_t { NO_DIVISION, DIVIDE, SHIFT_RIGHT };
    enum Post : uint8_t {
        NO_POST, AND_MASK, OR_OTHER, AND_MASK_OR_OTHER, SPLIT20, SPLIT20_SHIFT8, HI16_SLO, VNQ_ODD,
        REVERSE32, REVERSE16  // the value's four bytes, or its low two, in reverse order
    };
    uint8_t m_type;
    const char* m_name;
    Source m_source;
    uint8_t m_signExtend;  // bits to sign-extend the source from; 0 none
    Minus m_minus;
    int32_t m_minusConstant;
    Check m_check;
    RangeOn m_rangeOn;
    int64_t m_low;
    int64_t m_high;
    uint8_t m_multiple;  // 0 none
    Division m_division;
    uint8_t m_divisor;   // divisor, or shift count
    int32_t m_subtract;  // taken off after the division
    Post m_post;
    uint32_t m_postMask;
    uint8_t m_size;
    uint8_t m_width;
    uint8_t m_shift;
    uint32_t m_mask;
    uint8_t m_bitMode;
    uint8_t m_bitPosition;

    // Builders for the type tables: R(...) gives the value and the field, the
    // others add one step each.
    constexpr OBRelocRecipe minus(Minus m, int32_t k = 0) const { OBRelocRecipe r = *this; r.m_minus = m; r.m_minusConstant = k; return r; }
    constexpr OBRelocRecipe sext(uint8_t n) const { OBRelocRecipe r = *this; r.m_signExtend = n; return r; }
    constexpr OBRelocRecipe sgn(uint8_t n) const { return range(-(int64_t(1) << (n - 1)), (int64_t(1) << (n - 1)) - 1); }
    constexpr OBRelocRecipe either(uint8_t n) const { return range(-(int64_t(1) << (n - 1)), (int64_t(1) << n) - 1); }
    constexpr OBRelocRecipe uns(uint8_t n) const { OBRelocRecipe r = *this; r.m_check = UNSIGNED_MAX; r.m_high = (int64_t(1) << n) - 1; return r; }
    constexpr OBRelocRecipe range(int64_t lo, int64_t hi) const { OBRelocRecipe r = *this; r.m_check = SIGNED_RANGE; r.m_low = lo; r.m_high = hi; return r; }
    constexpr OBRelocRecipe before() const { OBRelocRecipe r = *this; r.m_rangeOn = BEFORE_DIVISION; return r; }
    constexpr OBRelocRecipe onSource() const { OBRelocRecipe r = *this; r.m_rangeOn = ON_SOURCE; return r; }
    constexpr OBRelocRecipe afterMultiple() const { OBRelocRecipe r = *this; r.m_rangeOn = AFTER_MULTIPLE; return r; }
    constexpr OBRelocRecipe mult(uint8_t k) const { OBRelocRecipe r = *this; r.m_multiple = k; return r; }
    constexpr OBRelocRecipe div(uint8_t k) const { OBRelocRecipe r = *this; r.m_division = DIVIDE; r.m_divisor = k; return r; }
    constexpr OBRelocRecipe sar(uint8_t n) const { OBRelocRecipe r = *this; r.m_division = SHIFT_RIGHT; r.m_divisor = n; return r; }
    constexpr OBRelocRecipe sub(int32_t k) const { OBRelocRecipe r = *this; r.m_subtract = k; return r; }
    constexpr OBRelocRecipe post(Post p, uint32_t mask = 0) const { OBRelocRecipe r = *this; r.m_post = p; r.m_postMask = mask; return r; }
    constexpr OBRelocRecipe mask(uint32_t m) const { OBRelocRecipe r = *this; r.m_mask = m; return r; }
    constexpr OBRelocRecipe bit(uint8_t mode, uint8_t position) const { OBRelocRecipe r = *this; r.m_bitMode = mode; r.m_bitPosition = position; return r; }
};

constexpr OBRelocRecipe R(uint8_t type, const char* name, OBRelocRecipe::Source source, uint8_t size, uint8_t width,
                          uint8_t shift) {
    return OBRelocRecipe{type, name, source, 0, OBRelocRecipe::NONE, 0, OBRelocRecipe::NO_CHECK, OBRelocRecipe::AFTER,
                         0, 0, 0, OBRelocRecipe::NO_DIVISION, 0, 0, OBRelocRecipe::NO_POST, 0, size, width, shift, 0, 0, 0};
}

// The type tables of one family: the direct and final types, the operator codes
// the family knows, and where its types end the relocation silently.
struct OBRelocFamily {
    const char* m_prefix;
    const OBRelocRecipe* m_types;
    uint32_t m_typeCount;
    const OBRelocRecipe* m_alternate;  // KX types read differently under e_flags 3
    uint32_t m_alternateCount;
    const uint8_t* m_operators;        // operator codes of the family, ended by 0
    bool m_silentFrom224;
    uint8_t m_shraModulo;              // 1: OPshra shifts by the count modulo 32
};

const OBRelocFamily* ob_relocFamily(uint16_t machine);
extern const OBRelocFamily g_obKxFamily;
extern const OBRelocFamily g_obVnFamily;
extern const OBRelocFamily g_obPtFamily;
extern const OBRelocFamily g_obPyFamily;
extern const OBRelocFamily g_obWzFamily;
const OBRelocRecipe* ob_findRecipe(const OBRelocFamily& family, uint8_t type, uint32_t flags);
// The name of a type for dumps and lists, or null when the family has none.
const char* ob_relocTypeName(uint16_t machine, uint32_t flags, uint8_t type);

class OBCalculator {
public:
    OBCalculator();
    // Clears everything of one relocation; the stack array is kept.
    void reset();
    // Evaluates the current term by the family's table: 1 evaluated, 0 the type is
    // not the family's (3112 put, or silently for the codes 224 to 255).
    int calculate(const OBRelocFamily& family);

    void push(uint32_t v);
    uint32_t pop();
    uint32_t top() const { return m_stack.empty() ? 0 : m_stack.back(); }

    // The current term and the relocation it belongs to.
    uint8_t m_type = 0;
    CMPosition m_symbol = nullptr;
    CMPosition m_symbol2 = nullptr;
    uint32_t m_addend = 0;
    uint32_t m_offset = 0;
    CMPosition m_piece = nullptr;
    uint16_t m_debug = 0;  // the relocation lies in a debug piece
    uint16_t m_machine = 0;
    uint32_t m_flags = 0;
    uint8_t m_byteOrder = 2;
    // Values of the current term.
    uint32_t m_location = 0;
    uint32_t m_pc = 0;
    uint32_t m_symbolValue = 0;
    uint32_t m_secondValue = 0;
    uint8_t m_other = 0;
    uint32_t m_sectionAddress = 0;
    uint32_t m_pieceAddress = 0;
    // The field the closing term describes.
    uint32_t m_fieldSize = 0;
    uint32_t m_fieldWidth = 0;
    uint32_t m_fieldShift = 0;
    uint8_t m_bitMode = 0;
    uint32_t m_bitPosition = 0;
    uint32_t m_mask = 0;

    // Operand sources.
    bool fetchSymbolValue();
    bool fetchSecondValue();
    bool editLocationCounter();
    bool editSectionAddr();
    bool editSectionSize(uint32_t& size);
    bool editSectionSubAddr();
    bool editGbrSectionAddr(uint32_t& base);
    bool getSdaSectionAddr(uint32_t& base);
    CMString editSectionName() const;
    CMString editModuleName() const;
    bool checkSymbolOverLaySymbol(CMPosition symbol);
    void putMessage(uint32_t number);

private:
    bool operatorTerm(uint8_t code, const OBRelocFamily& family);
    bool recipeTerm(const OBRelocRecipe& r);
    bool check(const OBRelocRecipe& r, uint32_t v);
    std::vector<uint32_t> m_stack;
};

class OBRelocation;
// One relocation through its family's calculator and into its piece's object code:
// 1 written, 0 abandoned (the field is left as it was).
uint16_t ob_solveRelocation(const OBRelocation& r, OBCalculator& calc, const OBRelocFamily& family);
void ob_editObjectCode(const OBRelocation& r, OBCalculator& calc);
