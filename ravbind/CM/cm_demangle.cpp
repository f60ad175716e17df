// The demangler: a recursive-descent reader over the encoded name.  Types are read
// into small trees and printed in two parts around the declared name (the prefix
// before it, as in "void (*", and the suffix after it, as in ")(int)"), which is
// how C++ writes declarators.  The first construct that does not match marks the
// decoding failed; the caller then prints the name as it stands.
#include "CM/cm_demangle.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
const size_t kResultSize = 15000;
// Counts the Depth guards alive at one time, whichever of the guarded readers hold them. A chain
// of 256 is accepted and the next one fails the decoding.
const unsigned kMaxDepth = 256;

struct TypeNode;
typedef std::shared_ptr<TypeNode> TypeP;

// One step of a declarator, outermost first: PFi_v becomes POINTER, then FUNCTION with "(int)",
// then BASIC "void". Which fields have a meaning depends on m_kind, and m_quals belongs to this
// step, not to its child.
struct TypeNode {
    enum Kind { BASIC, POINTER, REFERENCE, MEMBER, FUNCTION, ARRAY } m_kind = BASIC;
    std::string m_quals;   // the qualifier words, blank-separated
    std::string m_name;    // basic type or class name
    // Null for a function whose encoding gives no return type; print then ends with the declarator
    // itself.
    TypeP m_child;         // pointee, member type, element or return type
    std::string m_class;   // class of a pointer to member
    std::string m_params;  // a function's parameter list with its parentheses
    std::string m_size;    // an array's size
    bool m_ptr16 = false;
    // Read with the function but printed by the pointer or reference around it, inside the
    // parentheses.
    bool m_regparam = false;
};

// The operator codes, three-letter codes first, in the order they are tried.
struct Operator {
    const char* m_code;
    const char* m_text;
};
// The first code that is a prefix of the text wins, so a longer code must stand before a shorter
// one it begins with. With nw ahead of nwa, __nwa__ would match nw and leave an a that simpleName
// does not accept as an ending. The texts of sz, af and uu leave a parenthesis open that
// expression closes.
const Operator kOperators[] = {
    {"apl", "+="}, {"ami", "-="}, {"amu", "*="}, {"adv", "/="}, {"amd", "%="}, {"aer", "^="}, {"aad", "&="},
    {"aor", "|="}, {"ars", ">>="}, {"als", "<<="}, {"nwa", "new[]"}, {"dla", "delete[]"}, {"nw", "new"},
    {"dl", "delete"}, {"pl", "+"}, {"mi", "-"}, {"ml", "*"}, {"dv", "/"}, {"md", "%"}, {"er", "^"},
    {"ad", "&"}, {"or", "|"}, {"co", "~"}, {"nt", "!"}, {"as", "="}, {"lt", "<"}, {"gt", ">"},
    {"ls", "<<"}, {"rs", ">>"}, {"eq", "=="}, {"ne", "!="}, {"le", "<="}, {"ge", ">="}, {"aa", "&&"},
    {"oo", "||"}, {"pp", "++"}, {"mm", "--"}, {"cm", ","}, {"rm", "->*"}, {"rf", "->"}, {"cl", "()"},
    {"vc", "[]"}, {"qs", "?"}, {"mn", "<?"}, {"mx", ">?"}, {"cs", "cast"}, {"sz", "sizeof("},
    {"af", "__alignof__("}, {"uu", "__uuidof("}, {"bi", "builtin-operation"},
};

// A simple name as read, printed once the class it belongs to is known.
struct Name {
    // CTOR and DTOR carry no text, since the encoding does not repeat the class name; nameText
    // takes it from the qualifier.
    enum Kind { IDENT, CTOR, DTOR, OTHER } m_kind = IDENT;
    std::string m_text;
    std::string m_arguments;  // "<...>" as printed in the name
    // Kept apart from m_arguments because functionName appends it after the whole function type,
    // not after the name.
    std::string m_with;       // " [with ...]" of a function template instance
};

// Reads m_s with one cursor, m_pos, up to m_end. Nested pieces that state their own length lower
// m_end while they are read and restore it when they succeed. Nothing resets the cursor, so one
// object serves one decode call, after which m_error tells whether the text may be used.
class Decoder {
public:
    // Nesting is bounded, so that a hostile name cannot exhaust the stack.
    struct Depth {
        Decoder& m_decoder;
        explicit Depth(Decoder& d) : m_decoder(d) { ++m_decoder.m_depth; }
        ~Depth() { --m_decoder.m_depth; }
        // Call it right after constructing the guard and return at once on true; the destructor
        // gives the level back on that path too.
        bool tooDeep() {
            if (m_decoder.m_depth <= kMaxDepth) return false;
            m_decoder.fail();
            return true;
        }
    };
    explicit Decoder(const std::string& text) : m_s(text), m_end(text.size()) {}
    std::string decode();
    bool m_error = false;

private:
    // Gives 0 at or beyond m_end, so callers can test characters ahead without checking bounds,
    // and a nested name appears to end where its stated length ends.
    char peek(size_t k = 0) const { return m_pos + k < m_end ? m_s[m_pos + k] : 0; }
    bool at(const char* p, size_t k = 0) const {
        size_t n = strlen(p);
        return m_pos + k + n <= m_end && m_s.compare(m_pos + k, n, p) == 0;
    }
    bool eat(const char* p) {
        if (!at(p)) return false;
        m_pos += strlen(p);
        return true;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    // Returns an empty string so that a reader can write "return fail()". It does not unwind:
    // callers go on with the empty text until they test m_error, and loops over the input test it
    // as well.
    std::string fail() {
        m_error = true;
        return std::string();
    }
    bool number(unsigned long& value);
    std::string qualifiers();
    TypeP type();
    TypeP basicType(const std::string& quals);
    std::string parameters();
    std::string print(const TypeP& t, const std::string& inner) const;
    std::string className(std::string* last = nullptr);
    std::string qualifiedName(std::string* last);
    std::string lengthName(std::string* last);
    Name simpleName(bool bare, bool limited);
    std::string nameText(const Name& name, const std::string& last) const;
    std::string templateArguments(bool function, std::string* with);
    std::string templateParameter(bool argument);
    std::string nonTypeArgument();
    std::string expression();
    std::string functionName();
    std::string classPath();
    const Operator* operatorAt(size_t k) const;

    std::string m_s;
    size_t m_pos = 0;
    size_t m_end;
    unsigned m_depth = 0;
};

// Needs at least one digit; without one it returns false and leaves value and the cursor alone.
// The cursor ends on the first character that is not a digit.
bool Decoder::number(unsigned long& value) {
    if (!isDigit(peek())) return false;
    value = 0;
    while (isDigit(peek())) {
        value = value * 10 + static_cast<unsigned long>(peek() - '0');
        if (value > 0xFFFFFFFFul) return false;
        ++m_pos;
    }
    return true;
}

// Accepts the letters in any order but prints the words in the fixed order of kWords, so VC and CV
// both give "const volatile". A repeated letter repeats its word.
std::string Decoder::qualifiers() {
    unsigned counts[5] = {0, 0, 0, 0, 0};
    static const char kLetters[] = "CVEWG";
    static const char* const kWords[] = {"const", "volatile", "__evenaccess", "_near", "_far"};
    for (;;) {
        // The test of peek comes first because strchr would find the terminating zero of kLetters
        // at the end of the text, and index 5 lies outside counts.
        const char* p = peek() ? strchr(kLetters, peek()) : nullptr;
        if (!p) break;
        ++counts[p - kLetters];
        ++m_pos;
    }
    std::string words;
    for (int i = 0; i < 5; ++i)
        for (unsigned n = 0; n < counts[i]; ++n) words += (words.empty() ? "" : " ") + std::string(kWords[i]);
    return words;
}

// Reads a type that is not built from another one: a built-in letter after an optional S, U or x,
// a sized integer, or a class name. Ui gives "unsigned int". On failure it still returns a node,
// so callers can look at it without a null test.
TypeP Decoder::basicType(const std::string& quals) {
    TypeP t = std::make_shared<TypeNode>();
    t->m_quals = quals;
    std::string prefix;
    if (peek() == 'S') prefix = "signed ";
    else if (peek() == 'U') prefix = "unsigned ";
    else if (peek() == 'x') prefix = "_Complex ";
    if (!prefix.empty()) ++m_pos;
    char c = peek();
    const char* word = nullptr;
    switch (c) {
    case 'v': word = "void"; break;
    case 'c': word = "char"; break;
    case 'w': word = "wchar_t"; break;
    case 'b': word = "bool"; break;
    case 's': word = "short"; break;
    case 'i': word = "int"; break;
    case 'l': word = "long"; break;
    case 'L': word = "long long"; break;
    case 'f': word = "float"; break;
    case 'd': word = "double"; break;
    case 'r': word = "long double"; break;
    default: break;
    }
    if (word) {
        ++m_pos;
        t->m_name = prefix + word;
        return t;
    }
    // The digit is the size in bytes and, less one, the index: m4 takes entry 3, "__int32". The
    // digits admitted here keep the empty entries out of reach.
    if (c == 'm' && (peek(1) == '1' || peek(1) == '2' || peek(1) == '4' || peek(1) == '8')) {
        static const char* const kSized[] = {"__int8", "__int16", "", "__int32", "", "", "", "__int64"};
        t->m_name = prefix + kSized[peek(1) - '1'];
        m_pos += 2;
        return t;
    }
    // A class name takes no signed, unsigned or _Complex, so a prefix already consumed makes this
    // fail.
    if (prefix.empty() && (isDigit(c) || c == 'Q' || c == 'Z')) {
        t->m_name = className();
        return t;
    }
    fail();
    return t;
}

// Reads the qualifiers first, then the kind letter, then recurses for whatever the type is built
// on, so the tree grows in the order of the text. The result is non-null even after a failure.
TypeP Decoder::type() {
    Depth depth(*this);
    if (depth.tooDeep()) return std::make_shared<TypeNode>();
    std::string quals = qualifiers();
    bool regparam = false;
    if (peek() == 'X') {
        if (peek(1) != 'F') {
            fail();
            return std::make_shared<TypeNode>();
        }
        regparam = true;
        ++m_pos;
    }
    bool ptr16 = false;
    // H counts only directly before P or R. Elsewhere it stays unread and basicType rejects it.
    if (peek() == 'H' && (peek(1) == 'P' || peek(1) == 'R')) {
        ptr16 = true;
        ++m_pos;
    }
    TypeP t = std::make_shared<TypeNode>();
    t->m_quals = quals;
    t->m_ptr16 = ptr16;
    switch (peek()) {
    case 'P':
    case 'R':
        t->m_kind = peek() == 'P' ? TypeNode::POINTER : TypeNode::REFERENCE;
        ++m_pos;
        t->m_child = type();
        return t;
    case 'M':
        t->m_kind = TypeNode::MEMBER;
        ++m_pos;
        t->m_class = className();
        t->m_child = type();
        return t;
    case 'F':
        t->m_kind = TypeNode::FUNCTION;
        t->m_regparam = regparam;
        ++m_pos;
        // An optional K is accepted here and leaves no trace in the printed text.
        eat("K");
        t->m_params = parameters();
        // One underscore introduces the return type; two are a separator that belongs to the
        // enclosing name and must be left for its reader.
        if (peek() == '_' && peek(1) != '_') {
            ++m_pos;
            t->m_child = type();
        }
        return t;
    case 'A': {
        t->m_kind = TypeNode::ARRAY;
        ++m_pos;
        unsigned long size = 0;
        if (!number(size) || !eat("_")) {
            fail();
            return t;
        }
        // A size of 0 leaves the text empty, so the array prints as "[]".
        if (size != 0) t->m_size = std::to_string(size);
        t->m_child = type();
        return t;
    }
    default:
        return basicType(quals);
    }
}

// Walks from the outermost step to the basic type, wrapping inner as it goes. For PA10_i with an
// empty inner, the pointer gives "*", the parentheses "(*)", the array "(*)[10]" and the basic
// type "int (*)[10]".
std::string Decoder::print(const TypeP& t, const std::string& inner) const {
    if (!t) return inner;
    std::string quals = t->m_quals.empty() ? "" : t->m_quals + " ";
    switch (t->m_kind) {
    case TypeNode::BASIC: return quals + t->m_name + (inner.empty() ? "" : " " + inner);
    case TypeNode::POINTER:
    case TypeNode::REFERENCE:
    case TypeNode::MEMBER: {
        std::string d = t->m_kind == TypeNode::MEMBER ? t->m_class + "::*"
                                                      : std::string(t->m_ptr16 ? "__ptr16 " : "") +
                                                            (t->m_kind == TypeNode::POINTER ? "*" : "&");
        // The qualifiers of a pointer follow its star, so CPi declaring p prints "int *const p",
        // while PCi prints "const int *p".
        d += quals + inner;
        const TypeP& c = t->m_child;
        // Parameter lists and array bounds bind tighter than a star, so without the parentheses a
        // pointer to a function would read as a function returning a pointer.
        if (c && (c->m_kind == TypeNode::FUNCTION || c->m_kind == TypeNode::ARRAY))
            d = "(" + std::string(c->m_regparam ? "__regparam3 " : "") + d + ")";
        return print(c, d);
    }
    case TypeNode::FUNCTION: {
        // Qualifiers of a function go behind its parameters, as in "get() const".
        std::string d = inner + t->m_params + (t->m_quals.empty() ? "" : " " + t->m_quals);
        return t->m_child ? print(t->m_child, d) : d;
    }
    case TypeNode::ARRAY: return print(t->m_child, inner + "[" + t->m_size + "]");
    }
    return inner;
}

// Parameters after F: v alone is an empty list; a parameter may repeat an earlier
// one (T d once, N n d n times); e ends the list with an ellipsis.
std::string Decoder::parameters() {
    std::string out = "(";
    if (peek() == 'v') {
        ++m_pos;
        if (eat("e")) out += "...";
        return out + ")";
    }
    // The text of each parameter so far, and whether it came from a repeat. Repeats take up
    // positions too: in iT1c the c is parameter 3.
    std::vector<std::pair<std::string, bool>> read;
    while (!m_error) {
        char c = peek();
        if (c == 'T' || c == 'N') {
            unsigned n = 1, d = 0;
            if (c == 'N') {
                if (!isDigit(peek(1)) || !isDigit(peek(2))) return fail();
                n = static_cast<unsigned>(peek(1) - '0');
                d = static_cast<unsigned>(peek(2) - '0');
                m_pos += 3;
            } else {
                if (!isDigit(peek(1))) return fail();
                d = static_cast<unsigned>(peek(1) - '0');
                m_pos += 2;
            }
            // Positions count from 1, and a repeat must name a parameter that was spelled out, not
            // another repeat. In FiPcN22 the code N22 asks for parameter 2 twice, which gives
            // "(int, char *, char *, char *)".
            if (d < 1 || d > read.size() || read[d - 1].second) return fail();
            std::string repeated = read[d - 1].first;
            for (unsigned i = 0; i < n; ++i) {
                out += (read.empty() ? "" : ", ") + repeated;
                read.emplace_back(repeated, true);
            }
        } else {
            std::string text = print(type(), "");
            out += (read.empty() ? "" : ", ") + text;
            read.emplace_back(text, false);
        }
        c = peek();
        if (c == 'e') {
            ++m_pos;
            out += ", ...";
            break;
        }
        if (c == 0 || c == '_' || c == 'F') break;
    }
    return out + ")";
}

// Reads a class in one of three forms: length and name, a Q path, or a template parameter. If last
// is given, it receives the innermost name alone, which constructors and destructors need: Q2_1A1B
// returns "A::B" and sets last to "B".
std::string Decoder::className(std::string* last) {
    char c = peek();
    if (isDigit(c)) return lengthName(last);
    if (c == 'Q') return qualifiedName(last);
    if (c == 'Z') {
        std::string p = templateParameter(false);
        if (last) *last = p;
        return p;
    }
    return fail();
}

// The count before the underscore is the number of components that must follow; 0 is rejected.
// last is overwritten at every component and so ends with the innermost one.
std::string Decoder::qualifiedName(std::string* last) {
    ++m_pos;  // Q
    unsigned long n = 0;
    if (!number(n) || n == 0 || !eat("_")) return fail();
    std::string out;
    for (unsigned long i = 0; i < n && !m_error; ++i) {
        std::string component, plain;
        if (peek() == 'Z') plain = component = templateParameter(false);
        else if (isDigit(peek())) component = lengthName(&plain);
        else return fail();
        out += (i ? "::" : "") + component;
        if (last) *last = plain;
    }
    return out;
}

// A decimal length and that many characters, read as a simple name within them;
// a name holding __L is local to the function named after the block number.
std::string Decoder::lengthName(std::string* last) {
    Depth depth(*this);
    if (depth.tooDeep()) return std::string();
    unsigned long length = 0;
    if (!number(length) || length == 0 || m_pos + length > m_end) return fail();
    size_t start = m_pos;
    size_t saved = m_end;
    // Lowering the limit keeps the nested readers inside the stated length; the test above has
    // made sure that the length fits the current limit.
    m_end = start + length;
    size_t local = std::string::npos;
    // The shortest local name has 8 characters, as in a__L0__f: one for the name, three for the
    // marker, one digit, two underscores and one for the function.
    if (length >= 8) {
        size_t at = m_s.find("__L", start + 1);
        if (at != std::string::npos && at + 3 + 4 <= m_end) local = at;
    }
    std::string out;
    if (local != std::string::npos) {
        // The name before the marker is read first under a limit placed at the marker, then the
        // cursor jumps behind it for the block and the function. With the text a__L2__f the result
        // is "f[block 2]::a".
        m_end = local;
        Name name = simpleName(false, true);
        if (m_pos != m_end) return fail();
        m_end = start + length;
        m_pos = local + 3;
        unsigned long block = 0;
        if (!number(block) || !eat("__")) return fail();
        std::string function = functionName();
        out = function + (block ? "[block " + std::to_string(block) + "]" : "") + "::" + nameText(name, "");
        if (last) *last = nameText(name, "");
    } else {
        Name name = simpleName(false, true);
        out = nameText(name, "");
        // Without the template arguments, so that a constructor of Foo<int> prints as
        // "Foo<int>::Foo".
        if (last) *last = name.m_text;
    }
    // The length must be used up exactly; a remainder means the text was not understood.
    if (m_pos != m_end) return fail();
    m_end = saved;
    return out;
}

const Operator* Decoder::operatorAt(size_t k) const {
    for (const Operator& op : kOperators)
        if (at(op.m_code, k)) return &op;
    return nullptr;
}

// Reads one name and stops before what qualifies it. With bare set, as functionName does, a double
// underscore can end the name. Otherwise the name runs to m_end, which lengthName has set, unless
// a template marker or __S comes first.
Name Decoder::simpleName(bool bare, bool limited) {
    Name name;
    if (at("__ct__") || at("__dt__")) {
        name.m_kind = at("__ct__") ? Name::CTOR : Name::DTOR;
        // Skips __ct or __dt but leaves the second pair of underscores, which functionName expects
        // as its separator.
        m_pos += 4;
        return name;
    }
    if (at("__op")) {
        size_t saved = m_pos;
        m_pos += 4;
        TypeP t = type();
        // A conversion operator is accepted when its type reads well and ends at the limit or a
        // separator. Otherwise the cursor goes back and the text is tried as another kind of name.
        if (!m_error && (m_pos == m_end || at("__"))) {
            name.m_kind = Name::OTHER;
            name.m_text = "operator " + print(t, "");
            return name;
        }
        m_error = false;
        m_pos = saved;
    }
    if (at("__")) {
        const Operator* op = operatorAt(2);
        if (op) {
            size_t after = m_pos + 2 + strlen(op->m_code);
            // The code must be followed by the end or by a separator. This keeps an identifier
            // such as __place, which begins like the code pl, an ordinary name.
            if (after == m_end || (after + 1 < m_end && m_s.compare(after, 2, "__") == 0)) {
                m_pos = after;
                name.m_kind = Name::OTHER;
                name.m_text = std::string("operator ") + op->m_text;
                return name;
            }
        }
        if (limited && at("__N")) {
            m_pos += 3;
            name.m_kind = Name::OTHER;
            name.m_text = "<unnamed>";
            return name;
        }
    }
    size_t start = m_pos;
    if (!peek()) {
        fail();
        return name;
    }
    // The first character is taken unseen, so that a name which itself starts with two underscores
    // is not cut to nothing: __foo__Fv gives "__foo".
    ++m_pos;
    while (peek()) {
        // Of several underscores in a row the last two form the separator, so a___3Foo has the
        // name "a_". Two underscores at the very end belong to the name.
        if (peek() == '_' && peek(1) == '_') {
            char c = peek(2);
            bool marker = at("tm__", 2) || at("pt__", 2) || at("ps__", 2);
            if (marker || (bare ? (c != '_' && c != 0) : c == 'S')) break;
        }
        ++m_pos;
    }
    name.m_text = m_s.substr(start, m_pos - start);
    if (at("__ps__") || at("__pt__") || at("__tm__")) {
        bool function = at("__tm__");
        m_pos += 6;
        name.m_arguments = templateArguments(function, &name.m_with);
    }
    if (!bare && at("__S")) m_pos += 3;
    return name;
}

// last is the innermost class name found by className. It is used for constructors and destructors
// alone, so callers with other names may pass an empty string.
std::string Decoder::nameText(const Name& name, const std::string& last) const {
    switch (name.m_kind) {
    case Name::CTOR: return last;
    case Name::DTOR: return "~" + last;
    default: return name.m_text + name.m_arguments;
    }
}

// A template argument list: its length (counting the _ and the arguments), _, the
// arguments.  A function template instance prints the parameter names and gives the
// " [with ...]" text of the arguments.
std::string Decoder::templateArguments(bool function, std::string* with) {
    Depth depth(*this);
    if (depth.tooDeep()) return std::string();
    unsigned long length = 0;
    if (!number(length) || length == 0 || m_pos + length > m_end || peek() != '_') return fail();
    // The length counts from the underscore: in 2_i it covers "_i".
    size_t limit = m_pos + length;
    size_t saved = m_end;
    m_end = limit;
    ++m_pos;
    std::vector<std::string> arguments, names;
    while (!m_error && m_pos < m_end) {
        if (peek() == '_') return fail();
        // Types and values share one numbering by position, so a type followed by a value is named
        // T1, N2.
        std::string name = "T" + std::to_string(arguments.size() + 1);
        if (peek() == 'X') {
            ++m_pos;
            name = "N" + std::to_string(arguments.size() + 1);
            arguments.push_back(nonTypeArgument());
        } else {
            arguments.push_back(print(type(), ""));
        }
        names.push_back(name);
    }
    if (m_error || arguments.empty()) return fail();
    m_end = saved;
    // A function shows the parameter names because its own type refers to them: f__tm__2_i__FZ1Z_v
    // prints as "void f<T1>(T1) [with T1=int]".
    const std::vector<std::string>& shown = function ? names : arguments;
    std::string out = "<";
    for (size_t i = 0; i < shown.size(); ++i) out += (i ? ", " : "") + shown[i];
    out += ">";
    if (function && with) {
        *with = " [with ";
        for (size_t i = 0; i < names.size(); ++i) *with += (i ? ", " : "") + names[i] + "=" + arguments[i];
        *with += "]";
    }
    return out;
}

// The index is the position in the list and the depth, 1 if not given, the nesting level of the
// template. The first three levels have a letter each: Z2_3Z gives "V2" as a type and "P2" as a
// value. Deeper ones are spelled out, as "T_4_1" for Z1_4Z.
std::string Decoder::templateParameter(bool argument) {
    ++m_pos;  // Z
    unsigned long index = 0, depth = 1;
    if (!number(index)) return fail();
    if (eat("_") && !number(depth)) return fail();
    std::string name;
    if (depth >= 1 && depth <= 3) {
        static const char kType[] = "TUV";
        static const char kValue[] = "NOP";
        name = std::string(1, (argument ? kValue : kType)[depth - 1]) + std::to_string(index);
    } else {
        name = std::string(argument ? "N_" : "T_") + std::to_string(depth) + "_" + std::to_string(index);
    }
    if (eat("__tm__")) name += templateArguments(false, nullptr);
    if (!eat("Z")) return fail();
    return name;
}

// The first letter after an optional C and type decides the form: a digit starts the length of an
// encoded name, printed as its address; L is a literal, Z a template parameter and O an
// expression.
std::string Decoder::nonTypeArgument() {
    TypeP t;
    if (eat("C")) t = type();
    char c = peek();
    if (isDigit(c)) {
        unsigned long length = 0;
        if (!number(length) || length == 0 || m_pos + length > m_end) return fail();
        size_t saved = m_end;
        m_end = m_pos + length;
        std::string name = functionName();
        if (m_pos != m_end) return fail();
        m_end = saved;
        return "&" + name;
    }
    if (c == 'L' && peek(1) != 'M') {
        // A literal is printed with a cast, so its type must have come before it.
        if (!t) return fail();
        ++m_pos;
        unsigned long length = 0;
        // The length of a literal has three forms: two digits and an underscore, any number
        // between underscores, or one digit. The two-digit form must be tried before the single
        // digit, which would take 12_ as a length of 1.
        if (isDigit(peek()) && isDigit(peek(1)) && peek(2) == '_') {
            length = static_cast<unsigned long>((peek() - '0') * 10 + (peek(1) - '0'));
            m_pos += 3;
        } else if (peek() == '_') {
            ++m_pos;
            if (!number(length) || !eat("_")) return fail();
        } else if (isDigit(peek())) {
            length = static_cast<unsigned long>(peek() - '0');
            ++m_pos;
        } else {
            return fail();
        }
        if (m_pos + length > m_end) return fail();
        std::string digits;
        bool nonzero = false;
        for (unsigned long i = 0; i < length; ++i) {
            char d = m_s[m_pos + i];
            if (d == '_') return fail();
            if (d != '0') nonzero = true;
            // Signs and the decimal point are encoded as letters: CiL2n5 gives "(int)-5".
            digits += d == 'd' ? '.' : d == 'n' ? '-' : d == 'p' ? '+' : d;
        }
        m_pos += length;
        if (t->m_kind == TypeNode::BASIC && t->m_name == "bool" && t->m_quals.empty())
            return nonzero ? "true" : "false";
        return "(" + print(t, "") + ")" + digits;
    }
    if (c == 'Z') return templateParameter(true);
    if (c == 'O') return expression();
    return fail();
}

// Between two O stand the operator code, for some codes an extra part, a digit with the number of
// operands, and the operands. Opl2Z1ZCiL11O gives "(N1+(int)1)". Operands may be expressions
// themselves, hence the depth guard.
std::string Decoder::expression() {
    Depth depth(*this);
    if (depth.tooDeep()) return std::string();
    ++m_pos;  // O
    const Operator* op = operatorAt(0);
    if (!op) return fail();
    std::string code = op->m_code;
    m_pos += code.size();
    std::string out = "(";
    std::vector<std::string> operands;
    // These four name a type, or e for an unspecified expression, ahead of the operand count. With
    // a count of 0 the type alone is printed: Oszi0O gives "(sizeof(int))".
    if (code == "cs" || code == "sz" || code == "af" || code == "uu") {
        std::string operand = eat("e") ? "expr" : print(type(), "");
        out += (code == "cs" ? std::string("(") : std::string(op->m_text)) + operand + ")";
    } else if (code == "bi") {
        unsigned long n = 0;
        if (!eat("_") || !number(n) || n >= 100 || !eat("_")) return fail();
        out += "builtin-operation-" + std::to_string(n) + "(";
    }
    if (!isDigit(peek())) return fail();
    unsigned count = static_cast<unsigned>(peek() - '0');
    ++m_pos;
    for (unsigned i = 0; i < count && !m_error; ++i) {
        // A builtin operation may take types as operands, marked with T; the other codes take
        // values.
        if (code == "bi" && eat("T")) operands.push_back(print(type(), ""));
        else operands.push_back(nonTypeArgument());
    }
    if (m_error) return std::string();
    if (code == "bi") {
        for (size_t i = 0; i < operands.size(); ++i) out += (i ? ", " : "") + operands[i];
        out += ")";
    } else if (code == "cs" || code == "sz" || code == "af" || code == "uu") {
        for (const std::string& operand : operands) out += operand;
    } else if (count == 1) {
        out += op->m_text + operands[0];
    } else if (count == 2) {
        out += code == "vc" ? operands[0] + "[" + operands[1] + "]" : operands[0] + op->m_text + operands[1];
    } else if (count == 3) {
        out += operands[0] + op->m_text + operands[1] + ":" + operands[2];
    } else {
        return fail();
    }
    if (!eat("O")) return fail();
    return out + ")";
}

// Function and variable names: the simple name, then after __ a local block, a
// class qualifier, S and O markers and the function type.
std::string Decoder::functionName() {
    Depth depth(*this);
    if (depth.tooDeep()) return std::string();
    bool skipRest = eat("__STF__");
    Name name = simpleName(true, false);
    if (m_error) return std::string();
    std::string out;
    if (m_pos == m_end) {
        out = nameText(name, "");
    } else {
        if (!eat("__")) return fail();
        if (eat("L")) {
            unsigned long block = 0;
            if (!number(block) || !eat("__")) return fail();
            std::string function = functionName();
            return function + (block ? "[block " + std::to_string(block) + "]" : "") + "::" + nameText(name, "");
        }
        std::string qualifier, last;
        // An F directly behind the separator means a function outside any class.
        if (peek() != 'F') {
            qualifier = className(&last);
            if (m_error) return std::string();
            // A class with no function type behind it is a data member: count__3Foo gives
            // "Foo::count". Text after a further separator is dropped.
            if (m_pos == m_end || at("__")) {
                m_pos = m_end;
                return qualifier + "::" + nameText(name, last);
            }
        }
        // The S marker is accepted but not printed.
        eat("S");
        std::string overridden;
        if (eat("O")) overridden = className();
        TypeP function = type();
        if (m_error || function->m_kind != TypeNode::FUNCTION) return fail();
        std::string declared = (qualifier.empty() ? "" : qualifier + "::") + nameText(name, last);
        if (!overridden.empty()) declared += " [overriding function in " + overridden + "] ";
        out = print(function, declared) + name.m_with;
    }
    // After the __STF__ prefix, whatever follows the function type is accepted unread; otherwise
    // decode would reject the remainder.
    if (skipRest) m_pos = m_end;
    return out;
}

// One class of a virtual table name. The number behind __A is consumed so that the next separator
// can be found, but it does not appear in the output.
std::string Decoder::classPath() {
    std::string out = className();
    if (at("__A") && isDigit(peek(3))) {
        m_pos += 3;
        unsigned long index = 0;
        number(index);
        out += " (ambiguous)";
    }
    return out;
}

// Tries the special prefixes first, since functionName would take them for ordinary identifiers,
// and falls back on it for the rest. __vtbl__3Foo__3Bar gives "virtual function table for Foo in
// Bar".
std::string Decoder::decode() {
    std::string out;
    if (eat("__vtbl__")) {
        out = "virtual function table for " + classPath();
        while (!m_error && eat("__")) out += " in " + classPath();
    } else if (eat("__CBI__")) {
        out = "can-be-instantiated flag for " + functionName();
    } else if (eat("__DNI__")) {
        out = "do-not-instantiate flag for " + functionName();
    } else if (eat("__TIR__")) {
        out = "template-instantiation-request flag for " + functionName();
    } else if (eat("__LSG__")) {
        out = "initialization guard variable for " + functionName();
    } else if (eat("__TID_")) {
        out = "type identifier for " + print(type(), "");
    } else if (eat("__T_")) {
        out = "typeinfo for " + print(type(), "");
    } else if (eat("__VFE__")) {
        out = "surrogate in class " + print(type(), "");
        if (!eat("__")) return fail();
        out += " for " + functionName();
    } else if (at("__Q")) {
        m_pos += 2;
        out = className();
    } else if (at("__") && isDigit(peek(2))) {
        size_t k = 2;
        while (isDigit(peek(k))) ++k;
        // Digits after two underscores can be the length of a class name or a number to be
        // dropped. They count as a length when a letter follows and another double underscore
        // comes later, as in __12Foo__pt__2_i, which gives "Foo<int>". Otherwise __5_7_abc and
        // __5abc both give "abc".
        if (isLetter(peek(k)) && m_s.find("__", m_pos + k) != std::string::npos) {
            m_pos += 2;
            out = className();
        } else {
            m_pos += 2;
            while (isDigit(peek())) ++m_pos;
            if (eat("_")) {
                if (!isDigit(peek())) return fail();
                while (isDigit(peek())) ++m_pos;
                if (!eat("_")) return fail();
            } else if (!isLetter(peek())) {
                return fail();
            }
            out = m_s.substr(m_pos, m_end - m_pos);
            m_pos = m_end;
        }
    } else if (eat("__STV__")) {
        size_t end = m_s.find("__", m_pos);
        if (end == std::string::npos) return fail();
        out = m_s.substr(m_pos, end - m_pos);
        m_pos = m_end;
    } else if (eat("__x")) {
        out = functionName();
    } else if (eat("__sti__")) {
        out = "function which calls global constructor in compile unit";
        m_pos = m_end;
    } else {
        out = functionName();
    }
    // Text left over means that the name was only partly understood, so the whole decoding fails
    // instead of printing half of it.
    if (!m_error && m_pos != m_end) return fail();
    return out;
}

// "__CPR" n "__" text: the text expanded to n characters, "JJ" a J and "J" k "J" a
// copy of the length-prefixed name at offset k of what is expanded so far.
bool expandCompressed(const std::string& text, std::string& out, size_t& length) {
    // The caller has already matched the five characters of __CPR. As an example, __CPR8__3FooJ0J
    // expands to "3Foo3Foo".
    size_t p = 5;
    if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
    unsigned long n = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        n = n * 10 + static_cast<unsigned long>(text[p++] - '0');
        if (n > 0xFFFFFFFFul) return false;
    }
    if (text.compare(p, 2, "__") != 0) return false;
    p += 2;
    length = n;
    out.clear();
    while (p < text.size()) {
        if (text[p] != 'J') {
            out += text[p++];
            continue;
        }
        if (p + 1 < text.size() && text[p + 1] == 'J') {
            out += 'J';
            p += 2;
            continue;
        }
        ++p;
        unsigned long k = 0;
        if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') k = k * 10 + static_cast<unsigned long>(text[p++] - '0');
        // The offset counts in the expanded text, where a JJ is one character, and must point at
        // something already written.
        if (p >= text.size() || text[p] != 'J' || k > n || k >= out.size()) return false;
        ++p;
        size_t q = k;
        if (out[q] < '0' || out[q] > '9') return false;
        unsigned long m = 0;
        while (q < out.size() && out[q] >= '0' && out[q] <= '9') m = m * 10 + static_cast<unsigned long>(out[q++] - '0');
        // The name to copy must be complete in the output so far; a copy reaching beyond it is
        // refused.
        if (q + m > out.size()) return false;
        out += out.substr(k, q + m - k);
        // Copies can contain earlier copies and grow quickly, so the stated length is enforced
        // after each one and not just at the end.
        if (out.size() > n) return false;
    }
    return out.size() == n;
}
}  // namespace

// Clears the buffer, expands a compressed name if need be and decodes it. needed counts the
// terminating zero and, for a compressed name, the expanded text with its own. On a decoding error
// the buffer stays empty.
void demangleName(const char* text, char* buffer, size_t size, int* error, int* overflow, size_t* needed) {
    *error = 0;
    *overflow = 0;
    *needed = 1;
    if (size) buffer[0] = 0;
    std::string input = text ? text : "";
    size_t compressed = 0;
    if (input.compare(0, 5, "__CPR") == 0) {
        std::string expanded;
        if (!expandCompressed(input, expanded, compressed)) {
            *error = 1;
            return;
        }
        // The expanded text is charged against the buffer size although it is held in a separate
        // string. A result therefore has compressed + 1 bytes less room.
        if (compressed + 1 >= size) {
            *error = 1;
            *overflow = 1;
            *needed = compressed + 2;
            return;
        }
        size -= compressed + 1;
        input = expanded;
    }
    Decoder decoder(input);
    std::string out = decoder.decode();
    *needed = out.size() + 1 + (compressed ? compressed + 1 : 0);
    if (decoder.m_error) {
        *error = 1;
        return;
    }
    if (out.size() + 1 > size) {
        *error = 1;
        *overflow = 1;
        // The beginning of the name is still delivered, cut off and terminated; a size of 0 leaves
        // no room even for the terminator.
        if (size) {
            memcpy(buffer, out.data(), size - 1);
            buffer[size - 1] = 0;
        }
        return;
    }
    memcpy(buffer, out.c_str(), out.size() + 1);
}

// Strips the symbol prefix and returns 0 with the readable name, or 1 with a name to print as it
// stands. The text may lie in a static buffer that the next call overwrites, so copy it to keep
// it, and do not pass an earlier result in as name.
int demangleSymbolName(const char* name, const char** out) {
    static char result[kResultSize];
    *out = name;
    if (!name) return 1;
    size_t prefix = 0;
    if (name[0] == '_') prefix = strncmp(name, "__$", 3) == 0 ? 3 : 1;
    else if (name[0] == '$') prefix = strncmp(name, "$_$", 3) == 0 ? 3 : (name[1] == '1' || name[1] == '2' || name[1] == '3') ? 2 : 1;
    else return 1;
    const char* rest = name + prefix;
    int error = 0, overflow = 0;
    size_t needed = 0;
    demangleName(rest, result, sizeof result, &error, &overflow, &needed);
    // A plain C name decodes to itself; that counts as nothing to demangle, so *out keeps the full
    // name with its prefix.
    if (!error && strcmp(result, rest) != 0) {
        *out = result;
        return 0;
    }
    // For the three-character prefixes the undecoded name is shortened to its first character and
    // the rest: __$foo becomes "_foo" and $_$foo becomes "$foo". The return value is still 1.
    if (prefix == 3) {
        snprintf(result, sizeof result, "%c%s", name[0], rest);
        *out = result;
    }
    return 1;
}
