// The type merge under compress: equal type descriptions of the units are found
// through a trie of tag type tables keyed by the shape of the type (its chain
// of modifiers, its name, its number of children), and decided equal by the
// comparators, which record every pair (representative, duplicate) they
// accept.  A walk whose every step hits gives its pairs to the merge pass,
// which links each duplicate to its representative and removes it.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_merge", line, reason, routine);
}

DWInformation* E(CMPosition p) { return DWInformationList::at(p); }

// A growable array of entry positions whose count a failed comparison sets
// back without freeing.
struct DWNodeArray {
    // Positions from count on are leftovers of comparisons that were taken back, so readers must
    // go by count and not by data.size().
    std::vector<CMPosition> data;
    size_t count = 0;
    void add(CMPosition p) {
        if (count < data.size()) data[count] = p;
        else data.push_back(p);
        ++count;
    }
};

// The two arrays run in step: reps.data[k] and dups.data[k] are one pair. The comparators and the
// table walk share one object, and nested attempts undo themselves by returning to a mark, the
// innermost first.
struct Pairs {
    DWNodeArray reps, dups;
    void add(CMPosition a, CMPosition b) {
        reps.add(a);
        dups.add(b);
    }
    bool has(CMPosition a, CMPosition b) const {
        for (size_t i = 0; i < reps.count; ++i)
            if (reps.data[i] == a && dups.data[i] == b) return true;
        return false;
    }
    struct Mark {
        size_t r, d;
    };
    Mark mark() const { return {reps.count, dups.count}; }
    // Only the counts drop; the next add writes over what lies behind them. Pairs below the mark
    // are untouched, so an outer attempt keeps what it had when the inner one began.
    void back(Mark m) {
        reps.count = m.r;
        dups.count = m.d;
    }
};

// ---- line-table file names, for DW_AT_decl_file ----

// The file names of the line program at an offset of a .debug_line piece, as
// "directory/name" (index 1 first).
// Filled during one merge pass.
std::map<std::pair<DWManager*, uint32_t>, std::vector<std::string>> g_fileNames;

// Parses the header of a program once per piece and offset and then answers from the map.
// compareDeclFile holds one result while it asks for the next: std::map leaves its elements in
// place on insertion, so the first reference stays valid.
const std::vector<std::string>& fileNames(DWManager* line, uint32_t offset) {
    std::map<std::pair<DWManager*, uint32_t>, std::vector<std::string>>& cache = g_fileNames;
    static std::vector<std::string> none;
    if (!line) return none;
    auto key = std::make_pair(line, offset);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // The element is made before parsing, so a header that does not fit in the object is
    // remembered as an empty list.
    std::vector<std::string>& names = cache[key];
    const OBObject* o = line->object();
    uint32_t size = o ? o->getSize() : 0;
    if (!o || offset + 15 > size) return names;
    // In the DWARF 2 header the opcode base follows 4 + 2 + 4 + 4 = 14 bytes of other fields,
    // which is why at least 15 bytes were asked for above.
    uint32_t at = offset + 4 + 2 + 4 + 4;
    uint32_t opcodeBase = dw_read(o, at, 1);
    // The length table has one byte per standard opcode, numbered from 1: an opcode base of 10
    // skips itself and nine lengths.
    at += 1 + (opcodeBase ? opcodeBase - 1 : 0);
    std::vector<std::string> dirs;
    for (;;) {
        uint32_t n = 0;
        const char* d = dw_readString(o, at, n);
        if (!n || at >= size) break;
        dirs.push_back(d);
        at += n + 1;
    }
    // Steps over the zero byte that ends the directories, onto the first file name.
    ++at;
    for (;;) {
        uint32_t n = 0;
        const char* f = dw_readString(o, at, n);
        if (!n || at >= size) break;
        at += n + 1;
        uint32_t dir = dw_readULEB128(o, at);
        // The time stamp and the length of the file are read only to get past them; they take no
        // part in the comparison.
        dw_readULEB128(o, at);
        dw_readULEB128(o, at);
        // Directory numbers start at 1: with the directories inc and sys, number 2 and the name
        // a.h give sys/a.h. Number 0, or one beyond the list, leaves the bare name.
        std::string name = dir && dir <= dirs.size() ? dirs[dir - 1] + "/" + f : std::string(f);
        names.push_back(name);
    }
    return names;
}

// The line piece and program offset of an entry's unit; null when unknown.
DWManager* lineOf(const DWInformation& e, uint32_t& offset) {
    // Goes from the entry to the top entry of its unit and to the relocation on DW_AT_stmt_list
    // there. The relocation's symbol leads to the line piece and its addend is the offset of the
    // program. The offset is left alone when there is no such relocation.
    const DWUnit* u = e.unit();
    const DWInformation* cu = u ? E(u->compileUnit) : nullptr;
    if (!cu || !cu->m_relocations) return nullptr;
    DWRelocationList& relocations = dw_main().m_relocations;
    for (const DWRelocationLink& l : *cu->m_relocations)
        if (l.Attribute == DW_AT_stmt_list) {
            const OBSymbol* s = OBSymbolList::at(relocations.symbolOf(l.RelPos));
            OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece) : nullptr;
            offset = static_cast<uint32_t>(relocations.getAddend(l.RelPos));
            return piece ? dw_managerOf(piece) : nullptr;
        }
    return nullptr;
}

// 0 means equal. pa and pb come in at the start of the value and are moved behind it, so that
// compareEntry can go through the attributes of both entries with one offset each.
int compareFormEntry(const DWInformation& a, uint32_t form, uint32_t& pa, const DWInformation& b, uint32_t& pb);

// Two DW_AT_decl_file values are equal when they name the same file in the
// line tables of their units (0, no file, only equals 0).
int compareDeclFile(const DWInformation& a, uint32_t form, uint32_t& pa, const DWInformation& b, uint32_t& pb) {
    uint32_t fa, fb;
    if (form == DW_FORM_udata) {
        fa = dw_readULEB128(a.object(), pa);
        fb = dw_readULEB128(b.object(), pb);
    } else if (form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4) {
        uint32_t w = form == DW_FORM_data1 ? 1 : form == DW_FORM_data2 ? 2 : 4;
        fa = dw_read(a.object(), pa, w);
        fb = dw_read(b.object(), pb, w);
        pa += w;
        pb += w;
    } else {
        return compareFormEntry(a, form, pa, b, pb);
    }
    if (fa == 0 || fb == 0) return fa == fb ? 0 : 1;
    uint32_t oa = 0, ob = 0;
    DWManager* la = lineOf(a, oa);
    DWManager* lb = lineOf(b, ob);
    const std::vector<std::string>& na = fileNames(la, oa);
    const std::vector<std::string>& nb = fileNames(lb, ob);
    // An index with no name in its table equals only the same index of the same line piece and
    // offset.
    if (fa > na.size() || fb > nb.size()) return la == lb && oa == ob && fa == fb ? 0 : 1;
    // The numbers themselves may differ: file 3 in one unit and file 5 in another are equal when
    // both name inc/a.h.
    return na[fa - 1] == nb[fb - 1] ? 0 : 1;
}

// The string of a DW_FORM_strp value: the relocation's addend is its offset in
// the module's .debug_str piece.
const char* strpString(const DWInformation& e, uint32_t value) {
    // Without a relocation the four bytes of the value itself are taken as the offset. Null, for
    // an entry without a unit or a string piece, is counted as unequal by compareFormEntry.
    const DWRelocationLink* l = e.relocationAt(value);
    uint32_t offset = l ? static_cast<uint32_t>(dw_main().m_relocations.getAddend(l->RelPos))
                        : dw_read(e.object(), value, 4);
    const DWUnit* u = e.unit();
    uint32_t length = 0;
    return u && u->strPiece ? dw_readString(u->strPiece->object(), offset, length) : nullptr;
}

int compareFormEntry(const DWInformation& a, uint32_t form, uint32_t& pa, const DWInformation& b, uint32_t& pb) {
    const OBObject* oa = a.object();
    const OBObject* ob = b.object();
    int result = 0;
    switch (form) {
    case DW_FORM_addr: {
        uint32_t sa = a.unit() ? a.unit()->addressSize : 0, sb = b.unit() ? b.unit()->addressSize : 0;
        if (sa != sb || (sa != 2 && sa != 4)) result = 1;
        else result = dw_read(oa, pa, sa) != dw_read(ob, pb, sb);
        break;
    }
    case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block: {
        // The lengths are read through copies, since pa and pb must still stand at the start of
        // the value for skipFormEntry at the end.
        uint32_t wa = pa, wb = pb, la, lb;
        if (form == DW_FORM_block) {
            la = dw_readULEB128(oa, wa);
            lb = dw_readULEB128(ob, wb);
        } else {
            uint32_t w = form == DW_FORM_block1 ? 1 : form == DW_FORM_block2 ? 2 : 4;
            la = dw_read(oa, wa, w);
            lb = dw_read(ob, wb, w);
            wa += w;
            wb += w;
        }
        if (la != lb || wa + la > oa->getSize() || wb + lb > ob->getSize()) result = 1;
        else result = memcmp(oa->data() + wa, ob->data() + wb, la) != 0;
        break;
    }
    case DW_FORM_data2: case DW_FORM_ref2: result = dw_read(oa, pa, 2) != dw_read(ob, pb, 2); break;
    case DW_FORM_ref_addr:
        // References are compared as the entries they resolve to, by the
        // comparators that follow them.
        break;
    case DW_FORM_data4: case DW_FORM_ref4: result = dw_read(oa, pa, 4) != dw_read(ob, pb, 4); break;
    case DW_FORM_data8:
        // dw_read yields 32 bits at most, so the eight bytes are compared as two halves.
        result = dw_read(oa, pa, 4) != dw_read(ob, pb, 4) || dw_read(oa, pa + 4, 4) != dw_read(ob, pb + 4, 4);
        break;
    case DW_FORM_string: {
        uint32_t la = 0, lb = 0;
        const char* sa = dw_readString(oa, pa, la);
        const char* sb = dw_readString(ob, pb, lb);
        // An unterminated string comes back empty with a length above 0; comparing the lengths
        // keeps it from matching a real empty one.
        result = la != lb || strcmp(sa, sb) != 0;
        break;
    }
    case DW_FORM_strp: {
        const char* sa = strpString(a, pa);
        const char* sb = strpString(b, pb);
        result = !sa || !sb || strcmp(sa, sb) != 0;
        break;
    }
    case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1: result = dw_read(oa, pa, 1) != dw_read(ob, pb, 1); break;
    case DW_FORM_sdata: {
        uint32_t wa = pa, wb = pb;
        result = dw_readSLEB128(oa, wa) != dw_readSLEB128(ob, wb);
        break;
    }
    case DW_FORM_udata: case DW_FORM_ref_udata: {
        uint32_t wa = pa, wb = pb;
        result = dw_readULEB128(oa, wa) != dw_readULEB128(ob, wb);
        break;
    }
    default: internal("3022", __LINE__, "Illegal file type", "compareFormEntry()"); return 1;
    }
    // Moving on comes after the comparison, which needs the start offsets. If a value cannot be
    // skipped, the place of the next attribute is unknown, so the entries count as different.
    if (!a.skipFormEntry(form, pa) || !b.skipFormEntry(form, pb)) return 1;
    return result;
}

// 0 when the tags and the attribute values of two entries are equal.
int compareEntry(const DWInformation& a, const DWInformation& b) {
    if (a.TAGentry != b.TAGentry) return 1;
    const DWAbbreviation* xa = a.abbreviation();
    const DWAbbreviation* xb = b.abbreviation();
    const OBObject* aa = xa && xa->DWManagerPtr ? xa->DWManagerPtr->object() : nullptr;
    const OBObject* ab = xb && xb->DWManagerPtr ? xb->DWManagerPtr->object() : nullptr;
    if (!aa || !ab) return 1;
    // The code, the tag and the children byte of both abbreviations are stepped over. Codes are
    // local to their abbreviation table, so equal entries may carry different ones.
    uint32_t ia = xa->Contents, ib = xb->Contents;
    uint32_t enda = xa->Contents + xa->Size;
    dw_readULEB128(aa, ia);
    dw_readULEB128(aa, ia);
    ++ia;
    dw_readULEB128(ab, ib);
    dw_readULEB128(ab, ib);
    ++ib;
    // From here four offsets move together: ia and ib through the pairs of name and form, pa and
    // pb through the values, one value per pair.
    uint32_t pa = a.SecondContents, pb = b.SecondContents;
    while (ia < enda) {
        cm_pollInterrupt();
        uint32_t na = dw_readULEB128(aa, ia), fa = dw_readULEB128(aa, ia);
        uint32_t nb = dw_readULEB128(ab, ib), fb = dw_readULEB128(ab, ib);
        if (na == 0 && fa == 0) return nb == 0 && fb == 0 ? 0 : 1;
        if (na != nb || fa != fb) return 1;
        // File numbers are local to the line table of a unit, so their raw values say nothing
        // about equality.
        int d = na == DW_AT_decl_file ? compareDeclFile(a, fa, pa, b, pb) : compareFormEntry(a, fa, pa, b, pb);
        if (d) return 1;
    }
    return 0;
}

// References in DW_FORM_ref_addr pass as equal here, so a caller must still compare the targets
// before it takes two types as equal. compareEntry runs only when the abbreviations match.
bool sameShape(CMPosition a, CMPosition b) {
    return DWAbbreviationList::sameAbbreviation(E(a)->AbbrevPos, E(b)->AbbrevPos) && compareEntry(*E(a), *E(b)) == 0;
}

// A quick test that callers put ahead of sameShape, to turn away unequal entries before their
// values are read.
bool compareValueSizeNodes(CMPosition a, CMPosition b) { return E(a)->valueBytes() == E(b)->valueBytes(); }

// The target of the entry's reference attribute: the entry at the value of the
// relocation on the attribute, in the piece that relocation names.
CMPosition referenceTarget(CMPosition p, uint32_t attribute) {
    // Null has several causes: the attribute is absent, it has another form, or its target is not
    // found. Callers use hasAttribute to tell a void type from a reference that does not resolve.
    DWInformation* e = E(p);
    CMPosition found = nullptr;
    dw_forEachAttribute(*e, [&](uint32_t name, uint32_t form, uint32_t value) {
        if (name != attribute) return true;
        if (form == DW_FORM_ref_addr) {
            const DWRelocationLink* l = e->relocationAt(value);
            if (l) {
                DWRelocationList& r = dw_main().m_relocations;
                const OBSymbol* s = OBSymbolList::at(r.symbolOf(l->RelPos));
                OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece) : nullptr;
                // Reading m_dwarf instead of calling dw_managerOf keeps a mere lookup from
                // creating a manager. A miss in the search is not reported, since it is an
                // ordinary answer here.
                DWManager* m = piece ? piece->m_dwarf : nullptr;
                if (m && m->isParsed()) found = m->searchBlockEntry(static_cast<uint32_t>(r.getAddend(l->RelPos)), false);
            }
        }
        // Ends the walk over the attributes once the wanted one was seen, whether or not it
        // resolved.
        return false;
    });
    return found;
}

CMPosition firstReferenceTarget(CMPosition p) { return referenceTarget(p, DW_AT_type); }

bool hasAttribute(CMPosition p, uint32_t attribute) {
    const DWAbbreviation* a = E(p)->abbreviation();
    return a && a->hasAttribute(attribute);
}

// The timing traces end with the processor clock, so that two traces of one
// run show where a slow merge spends its time.
void printTime() {
    printf("%ld\n", static_cast<long>(clock()));
}

// Counts the direct children within the unit: below an entry of depth 2, the depths 3, 3, 4, 3, 2
// give 3. The same count serves for the parameters of a subroutine type.
uint32_t countDimensions(CMPosition p) {
    uint32_t n = 0, depth = E(p)->Child;
    for (CMPosition q = p->m_next; q; q = q->m_next) {
        const DWInformation* e = E(q);
        if (e->Child <= depth) break;
        if (e->Child == depth + 1) ++n;
        if (!(e->Continue & DWC_UNIT)) break;
    }
    return n;
}

// 0xFFFFFFFF stands for an entry without DW_AT_count and then also serves as the table key of the
// array.
uint32_t getCountValue(CMPosition p) {
    uint32_t result = 0xFFFFFFFFu;
    const DWInformation* e = E(p);
    dw_forEachAttribute(*e, [&](uint32_t name, uint32_t, uint32_t value) {
        if (name != DW_AT_count) return true;
        result = dw_readULEB128(e->object(), value);
        return false;
    });
    return result;
}

// Depth alone is not enough: if the parent is the last entry of its unit, the node behind it
// belongs to another unit.
bool deeper(CMPosition child, CMPosition parent) {
    return child && E(child)->Child > E(parent)->Child && (E(parent)->Continue & DWC_UNIT);
}

// Each comparison returns 0 for different. On success the accepted pairs stay in m_pairs; after a
// 0 some may still be there until a caller goes back to its mark. The left side becomes the
// representative, the right side the duplicate. Of the methods with reference parameters only
// compareTypeStep moves them.
class Comparator {
public:
    explicit Comparator(Pairs& pairs) : m_pairs(pairs) {}
    uint16_t compareTypeEntry(CMPosition a, CMPosition b);
    uint16_t compareBaseType(CMPosition a, CMPosition b);
    uint16_t compareStructureType(CMPosition a, CMPosition b);
    uint16_t compareTypeStep(CMPosition& a, CMPosition& b);
    uint16_t mergeArrayType(CMPosition& a, CMPosition& b, int keep);
    uint16_t comparePtrToMemberType(CMPosition& a, CMPosition& b, int keep);
    uint16_t compareSubroutineType(CMPosition& a, CMPosition& b, int keep);
    uint16_t compareFormalParameter(CMPosition& a, CMPosition& b);

private:
    // Both references missing, or both resolving to equal types.
    bool sameReference(CMPosition a, CMPosition b, uint32_t attribute);
    // Walks the entries below a and b side by side: both must have the same
    // descendants at the same relative depths, each pair accepted by f.
    template <class F>
    bool children(CMPosition a, CMPosition b, F f);
    Pairs& m_pairs;
    // Counts nested compareTypeEntry calls, not the steps along one chain.
    int m_depth = 0;
};

bool Comparator::sameReference(CMPosition a, CMPosition b, uint32_t attribute) {
    bool ha = hasAttribute(a, attribute), hb = hasAttribute(b, attribute);
    if (ha != hb) return false;
    if (!ha) return true;
    CMPosition ta = referenceTarget(a, attribute), tb = referenceTarget(b, attribute);
    // A reference that resolves on one side only, or on neither, cannot be shown to be equal.
    if (!ta || !tb) return false;
    return compareTypeEntry(ta, tb) != 0;
}

template <class F>
bool Comparator::children(CMPosition a, CMPosition b, F f) {
    CMPosition ca = deeper(a->m_next, a) ? a->m_next : nullptr;
    CMPosition cb = deeper(b->m_next, b) ? b->m_next : nullptr;
    uint32_t da = E(a)->Child, db = E(b)->Child;
    while (ca) {
        cm_pollInterrupt();
        // Depths are taken relative to the two roots, so a type at depth 1 with children at 2 and
        // 3 matches one at depth 4 with children at 5 and 6.
        if (!cb || E(ca)->Child - da != E(cb)->Child - db) return false;
        if (!f(ca, cb)) return false;
        bool moreA = (E(ca)->Continue & DWC_UNIT) && ca->m_next && E(ca->m_next)->Child > da;
        bool moreB = (E(cb)->Continue & DWC_UNIT) && cb->m_next && E(cb->m_next)->Child > db;
        // Both walks must end at the same step; a longer list on either side is a difference.
        if (moreA != moreB) return false;
        ca = moreA ? ca->m_next : nullptr;
        cb = moreB ? cb->m_next : nullptr;
    }
    // After a completed walk cb is null. It is set here only when a has no children and b has
    // some.
    return cb == nullptr;
}

// Follows modifiers and typedefs in a loop and goes into compound types by recursion. For a
// structure with a pointer to itself, the pair of structures is recorded first, then the member
// and the pointer; the pointer's target is then a pair already recorded, and the comparison ends
// with 1.
uint16_t Comparator::compareTypeEntry(CMPosition a, CMPosition b) {
    // An entry is not a duplicate of itself: such a pair would remove it in favour of itself.
    if (a == b) return 0;
    // A pair being compared further up is taken as equal: recursive types.
    if (m_pairs.has(a, b)) return 1;
    // Nesting beyond this bound gives 0, so very deep types stay unmerged and the recursion stays
    // limited.
    if (m_depth > 64) return 0;
    ++m_depth;
    Pairs::Mark start = m_pairs.mark();
    uint16_t result = 0;
    for (;;) {
        cm_pollInterrupt();
        if (E(a)->TAGentry != E(b)->TAGentry) {
            result = 0;
            break;
        }
        uint32_t tag = E(a)->TAGentry;
        if (tag == DW_TAG_base_type || tag == DW_TAG_unspecified_type) {
            result = compareBaseType(a, b);
        } else if (tag == DW_TAG_structure_type || tag == DW_TAG_union_type || tag == DW_TAG_class_type ||
                   tag == DW_TAG_enumeration_type) {
            result = compareStructureType(a, b);
        } else if (tag == DW_TAG_array_type) {
            result = mergeArrayType(a, b, 1);
        } else if (tag == DW_TAG_subroutine_type) {
            result = compareSubroutineType(a, b, 1);
        } else if (tag == DW_TAG_ptr_to_member_type) {
            result = comparePtrToMemberType(a, b, 1);
        } else if (tag == DW_TAG_formal_parameter) {
            result = compareFormalParameter(a, b);
        } else if (tag == DW_TAG_typedef) {
            // Step 1 has moved a and b on to their targets, and the loop compares those next. Step
            // 2 means that both typedefs are equal and have no type to follow.
            uint16_t step = compareTypeStep(a, b);
            if (step == 0) result = 0;
            else if (step == 2) result = 1;
            else if (m_pairs.has(a, b)) result = 1;
            else continue;
        } else if (tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type || tag == DW_TAG_const_type ||
                   tag == DW_TAG_volatile_type || tag == DW_TAG_restrict_type || tag == 0x4080 || tag == 0x4081) {
            if (!compareValueSizeNodes(a, b) || !sameShape(a, b)) {
                result = 0;
                break;
            }
            // Recorded before the target is looked at, so that a cycle through this modifier meets
            // its own pair.
            m_pairs.add(a, b);
            bool ha = hasAttribute(a, DW_AT_type), hb = hasAttribute(b, DW_AT_type);
            CMPosition ta = ha ? firstReferenceTarget(a) : nullptr, tb = hb ? firstReferenceTarget(b) : nullptr;
            // Both lack a type, as in void *, and the shape has already matched. If just one has a
            // type, the other target is null and the next test turns the pair down.
            if (!ha && !hb) result = 1;
            else if (!ta || !tb) result = 0;
            else if (m_pairs.has(ta, tb)) result = 1;
            else {
                a = ta;
                b = tb;
                continue;
            }
        } else if (tag == DW_TAG_unspecified_parameters) {
            m_pairs.add(a, b);
            result = 1;
        } else {
            result = 0;
        }
        break;
    }
    // Takes back the steps made along the chain too, since start was set before the first of them.
    if (!result) m_pairs.back(start);
    --m_depth;
    return result;
}

// The shape alone decides, as no reference is followed. Nothing is recorded on a 0, so no mark is
// needed.
uint16_t Comparator::compareBaseType(CMPosition a, CMPosition b) {
    if (a == b || !sameShape(a, b)) return 0;
    m_pairs.add(a, b);
    return 1;
}

uint16_t Comparator::compareStructureType(CMPosition a, CMPosition b) {
    if (a == b || !sameShape(a, b)) return 0;
    Pairs::Mark start = m_pairs.mark();
    m_pairs.add(a, b);
    bool equal = children(a, b, [&](CMPosition ca, CMPosition cb) {
        if (E(ca)->TAGentry != E(cb)->TAGentry || !compareValueSizeNodes(ca, cb) || !sameShape(ca, cb))
            return false;
        // Each descendant gets a pair of its own, because mergeable() turns down a duplicate with
        // an entry below it that is neither paired nor removed.
        m_pairs.add(ca, cb);
        // A member is equal only when its type is.
        return sameReference(ca, cb, DW_AT_type);
    });
    if (!equal) {
        m_pairs.back(start);
        return 0;
    }
    return 1;
}

// Compares one link of a chain. 0 is different or unresolved, 1 is equal with a and b moved to
// their targets, 2 is equal with no type on either side. Some of the 0 results leave the new pair
// recorded, so the caller must go back to a mark of its own.
uint16_t Comparator::compareTypeStep(CMPosition& a, CMPosition& b) {
    if (a == b || !sameShape(a, b)) return 0;
    m_pairs.add(a, b);
    bool ha = hasAttribute(a, DW_AT_type), hb = hasAttribute(b, DW_AT_type);
    if (!ha && !hb) return 2;
    if (ha != hb) return 0;
    CMPosition ta = referenceTarget(a, DW_AT_type), tb = referenceTarget(b, DW_AT_type);
    if (!ta || !tb) return 0;
    a = ta;
    b = tb;
    return 1;
}

// keep 0 is for the table walk, which visits the element type in its next step and records those
// pairs itself. keep 1 is for an array met inside another comparison, which has no such next step.
uint16_t Comparator::mergeArrayType(CMPosition& a, CMPosition& b, int keep) {
    Pairs::Mark start = m_pairs.mark();
    // Copies, because compareTypeStep moves them on to the element type, while the dimensions are
    // found below a and b.
    CMPosition ea = a, eb = b;
    uint16_t step = compareTypeStep(ea, eb);
    if (step == 0) {
        m_pairs.back(start);
        return 0;
    }
    if (step == 1) {
        // Set behind the array's own pair, so that going back to it drops the pairs of the element
        // type alone.
        Pairs::Mark element = m_pairs.mark();
        if (!compareTypeEntry(ea, eb)) {
            m_pairs.back(start);
            return 0;
        }
        if (!keep) m_pairs.back(element);
    }
    if (countDimensions(a) != countDimensions(b)) {
        m_pairs.back(start);
        return 0;
    }
    if (cd_checkItem("MRG_TIME", 3)) {
        printf("subrange check time  = ");
        printTime();
    }
    bool equal = children(a, b, [&](CMPosition ca, CMPosition cb) {
        if (E(ca)->TAGentry != E(cb)->TAGentry || !compareValueSizeNodes(ca, cb) || !sameShape(ca, cb))
            return false;
        m_pairs.add(ca, cb);
        bool ha = hasAttribute(ca, DW_AT_type), hb = hasAttribute(cb, DW_AT_type);
        if (ha != hb) return false;
        if (!ha) return true;
        CMPosition ta = referenceTarget(ca, DW_AT_type), tb = referenceTarget(cb, DW_AT_type);
        // The index type must be a base type on both sides. A pair already recorded is accepted,
        // which also keeps it from being added again for each dimension.
        return ta && tb && E(ta)->TAGentry == E(tb)->TAGentry && E(ta)->TAGentry == DW_TAG_base_type &&
               (m_pairs.has(ta, tb) || compareBaseType(ta, tb));
    });
    if (!equal) {
        m_pairs.back(start);
        return 0;
    }
    return 1;
}

uint16_t Comparator::comparePtrToMemberType(CMPosition& a, CMPosition& b, int keep) {
    Pairs::Mark start = m_pairs.mark();
    if (a == b || !sameShape(a, b)) return 0;
    m_pairs.add(a, b);
    // The class is compared in full and its pairs are kept whatever keep says: the table walk goes
    // on through DW_AT_type and does not come past the class.
    CMPosition ca = referenceTarget(a, DW_AT_containing_type), cb = referenceTarget(b, DW_AT_containing_type);
    if (!ca || !cb || !compareTypeEntry(ca, cb)) {
        m_pairs.back(start);
        return 0;
    }
    CMPosition ta = referenceTarget(a, DW_AT_type), tb = referenceTarget(b, DW_AT_type);
    if (!ta || !tb) return hasAttribute(a, DW_AT_type) == hasAttribute(b, DW_AT_type) ? 1 : 0;
    Pairs::Mark type = m_pairs.mark();
    if (!compareTypeEntry(ta, tb)) {
        m_pairs.back(start);
        return 0;
    }
    if (!keep) m_pairs.back(type);
    return 1;
}

// The return type is compared first, then the number of parameters, then the parameters in order.
// As for arrays, keep 0 leaves the pairs of the return type to the table walk; those of the
// parameters are kept in both cases.
uint16_t Comparator::compareSubroutineType(CMPosition& a, CMPosition& b, int keep) {
    Pairs::Mark start = m_pairs.mark();
    CMPosition ra = a, rb = b;
    uint16_t step = compareTypeStep(ra, rb);
    if (step == 0) {
        m_pairs.back(start);
        return 0;
    }
    if (step == 1) {
        Pairs::Mark type = m_pairs.mark();
        if (!compareTypeEntry(ra, rb)) {
            m_pairs.back(start);
            return 0;
        }
        if (!keep) m_pairs.back(type);
    }
    if (countDimensions(a) != countDimensions(b)) {
        m_pairs.back(start);
        return 0;
    }
    // The tag sends each formal parameter on to compareFormalParameter, while unspecified
    // parameters are taken as equal without a look at their values.
    bool equal = children(a, b, [&](CMPosition ca, CMPosition cb) { return compareTypeEntry(ca, cb) != 0; });
    if (!equal) {
        m_pairs.back(start);
        return 0;
    }
    return 1;
}

uint16_t Comparator::compareFormalParameter(CMPosition& a, CMPosition& b) {
    Pairs::Mark start = m_pairs.mark();
    CMPosition ta = a, tb = b;
    uint16_t step = compareTypeStep(ta, tb);
    // A parameter without a type (step 2) is turned down just like a different one.
    if (step != 1) {
        m_pairs.back(start);
        return 0;
    }
    if (!compareTypeEntry(ta, tb)) {
        m_pairs.back(start);
        return 0;
    }
    return 1;
}

// ---- the type tables ----

struct DWTagTypeTable;

// One stored type in the list of a bucket; each element owns the one behind it. With info_pos null
// it stands for the end of a chain in void.
struct DWHashSub {
    CMPosition info_pos = nullptr;
    DWManager* sub_pos = nullptr;
    std::unique_ptr<DWTagTypeTable> child;        // array, subroutine, typedef, pointer to member
    std::unique_ptr<std::vector<CMPosition>> chain;  // base, structure ... and void elements
    // Set for arrays: the full count of the first dimension, since the bucket number keeps just
    // its remainder.
    uint32_t hash = 0;
    std::unique_ptr<DWHashSub> next;
};

// Names fill the buckets by their hash, subroutine types by their number of parameters. Bucket 30
// also takes nameless structures and counts above 30.
struct DWHashTable {
    std::unique_ptr<DWHashSub> buckets[31];
};

// Arrays are split by their number of dimensions first and by the count of the first dimension
// after that.
struct DWDimensionTable {
    std::unique_ptr<DWHashTable> tables[31];
};

// A node of the trie; the path to it from the root stands for the links of the type passed so far.
// hashes and modifiers are indexed by getTagTypeIndex (0 to 16), representatives by
// getDebugInfoPosIndex (0 to 6), so the array sizes must follow when a tag is added.
struct DWTagTypeTable {
    std::unique_ptr<DWHashTable> hashes[17];
    std::unique_ptr<DWTagTypeTable> modifiers[17];
    std::unique_ptr<DWDimensionTable> dimensions;
    CMPosition representatives[7] = {};
};

// dumpTagTypeTable repeats these numbers by hand in its list of slots, so the two must change
// together. Other tags give -1 after an error message, and callers must test for it before
// indexing.
int getTagTypeIndex(uint32_t tag, const char* routine) {
    switch (tag) {
    case DW_TAG_base_type: return 0;
    case DW_TAG_const_type: return 1;
    case DW_TAG_pointer_type: return 2;
    case DW_TAG_reference_type: return 3;
    case DW_TAG_volatile_type: return 4;
    case DW_TAG_array_type: return 5;
    case DW_TAG_ptr_to_member_type: return 6;
    case DW_TAG_subroutine_type: return 7;
    case DW_TAG_typedef: return 8;
    case DW_TAG_structure_type: return 9;
    case DW_TAG_union_type: return 10;
    case DW_TAG_class_type: return 11;
    case DW_TAG_enumeration_type: return 12;
    case 0x4080: return 13;
    case 0x4081: return 14;
    case DW_TAG_unspecified_type: return 15;
    case DW_TAG_restrict_type: return 16;
    default: internal("3100", __LINE__, "Illegal TAG name", routine); return -1;
    }
}

int getDebugInfoPosIndex(uint32_t tag) {
    switch (tag) {
    case DW_TAG_const_type: return 0;
    case DW_TAG_pointer_type: return 1;
    case DW_TAG_reference_type: return 2;
    case DW_TAG_volatile_type: return 3;
    case 0x4080: return 4;
    case 0x4081: return 5;
    case DW_TAG_restrict_type: return 6;
    default: internal("3100", __LINE__, "Illegal TAG name", "getDebugInfoPos()"); return -1;
    }
}

bool isModifier(uint32_t tag) {
    return tag == DW_TAG_const_type || tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type ||
           tag == DW_TAG_volatile_type || tag == DW_TAG_restrict_type || tag == 0x4080 || tag == 0x4081;
}

// For int the steps are (0 + 105) * 3 = 315, (315 + 110) * 3 = 1275 and (1275 + 116) * 3 = 4173,
// and 4173 % 31 = 19. The cast to int8_t gives bytes above 127 the same value whether or not char
// is signed.
uint32_t hashTypeName(const char* name) {
    uint32_t h = 0;
    for (const char* c = name; *c; ++c) h = (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*c)))) * 3;
    return h % 31;
}

// Bucket 30 gathers 30 children and more, so the comparators must still check the exact count.
uint32_t getChildBucket(CMPosition p) {
    uint32_t n = countDimensions(p);
    return n > 30 ? 30 : n;
}

class TypeWalk {
public:
    TypeWalk(Pairs& pairs, DWTagTypeTable& root) : m_pairs(pairs), m_root(root), m_compare(pairs) {}
    uint16_t createMergeList(CMPosition entry, DWManager* piece);

private:
    // Appends an element to a bucket; the walk moves on to its child node.
    DWHashSub* append(std::unique_ptr<DWHashSub>& bucket, CMPosition entry, DWManager* piece, bool withChild,
                      uint32_t hash = 0);
    void repoint(const std::vector<CMPosition>& stored, size_t from);
    uint16_t hashedStep(CMPosition entry, DWManager* piece, uint32_t tag, DWTagTypeTable*& node,
                        std::unique_ptr<std::vector<CMPosition>>& chain, size_t start);
    Pairs& m_pairs;
    DWTagTypeTable& m_root;
    Comparator m_compare;
};

// New elements go to the end, so the type stored first is also tried first. The bucket owns the
// element and the caller just borrows the pointer.
DWHashSub* TypeWalk::append(std::unique_ptr<DWHashSub>& bucket, CMPosition entry, DWManager* piece, bool withChild,
                            uint32_t hash) {
    std::unique_ptr<DWHashSub>* link = &bucket;
    while (*link) link = &(*link)->next;
    link->reset(new DWHashSub);
    DWHashSub* e = link->get();
    e->info_pos = entry;
    e->sub_pos = piece;
    e->hash = hash;
    if (withChild) e->child.reset(new DWTagTypeTable);
    return e;
}

// A modifier slot knows only the first entry that went through it. If const int came first, a
// later const char is paired with the const of int. The end element for char keeps the modifiers
// of the walk that stored it, and this puts those in place of the provisional representatives, in
// order and tag by tag.
void TypeWalk::repoint(const std::vector<CMPosition>& stored, size_t from) {
    size_t at = from;
    for (CMPosition s : stored) {
        uint32_t tag = E(s)->TAGentry;
        for (; at < m_pairs.reps.count; ++at) {
            CMPosition r = m_pairs.reps.data[at];
            if (isModifier(E(r)->TAGentry) && E(r)->TAGentry == tag) {
                // Moving at past the pair makes the next stored modifier look for its match
                // further on.
                m_pairs.reps.data[at++] = s;
                break;
            }
        }
    }
}

// Looks entry up in the table of its tag below node. A hit returns 1 with its pairs recorded; a
// miss stores entry for later walks and returns 0. For a typedef, a subroutine type or a pointer
// to member, node moves on to the element's child in both cases.
uint16_t TypeWalk::hashedStep(CMPosition entry, DWManager* piece, uint32_t tag, DWTagTypeTable*& node,
                              std::unique_ptr<std::vector<CMPosition>>& chain, size_t start) {
    int slot = getTagTypeIndex(tag, "createMergeList()");
    if (slot < 0) return 0;
    uint32_t bucket;
    const char* routine = tag == DW_TAG_typedef             ? "createTypedefList()"
                          : tag == DW_TAG_ptr_to_member_type ? "createPointerMemberList()"
                                                             : "createBaseTypeList()";
    // True for the tags at which a walk ends: their elements get the chain of modifiers instead of
    // a child node.
    bool ends = tag != DW_TAG_typedef && tag != DW_TAG_subroutine_type && tag != DW_TAG_ptr_to_member_type;
    if (tag == DW_TAG_subroutine_type) {
        bucket = getChildBucket(entry);
    } else {
        CMPosition named = entry;
        // A pointer to member is filed under the name of its containing class.
        if (tag == DW_TAG_ptr_to_member_type) named = referenceTarget(entry, DW_AT_containing_type);
        const char* name = named ? E(named)->getNameString() : nullptr;
        bool structured = tag == DW_TAG_structure_type || tag == DW_TAG_union_type || tag == DW_TAG_class_type ||
                          tag == DW_TAG_enumeration_type;
        if (!name && !structured) {
            internal("3101", __LINE__, "NULL pointer", routine);
            return 0;
        }
        // Nameless structures share bucket 30 with the names that hash to 30; the comparison tells
        // them apart.
        bucket = name ? hashTypeName(name) : 30;
    }
    std::unique_ptr<DWHashTable>& table = node->hashes[slot];
    bool fresh = !table;
    if (fresh) table.reset(new DWHashTable);
    DWHashSub* hit = nullptr;
    uint16_t result = 0;
    if (!fresh) {
        for (DWHashSub* e = table->buckets[bucket].get(); e; e = e->next.get()) {
            cm_pollInterrupt();
            // Bucket 5 of the base type table can hold the void element, which has no entry to
            // compare with.
            if (!e->info_pos || !compareValueSizeNodes(e->info_pos, entry)) continue;
            Pairs::Mark mark = m_pairs.mark();
            // Copies, since compareTypeStep would otherwise move the stored position on to its
            // target.
            CMPosition a = e->info_pos, b = entry;
            uint16_t r = 0;
            switch (tag) {
            case DW_TAG_base_type: case DW_TAG_unspecified_type: r = m_compare.compareBaseType(a, b); break;
            // One step is enough for a typedef: the walk looks up the target itself, in the child
            // node.
            case DW_TAG_typedef: r = m_compare.compareTypeStep(a, b) ? 1 : 0; break;
            case DW_TAG_subroutine_type: r = m_compare.compareSubroutineType(a, b, 0); break;
            case DW_TAG_ptr_to_member_type: r = m_compare.comparePtrToMemberType(a, b, 0); break;
            default: r = m_compare.compareStructureType(a, b); break;
            }
            if (r) {
                hit = e;
                result = r;
                break;
            }
            m_pairs.back(mark);
        }
    }
    if (!hit) {
        DWHashSub* made = append(table->buckets[bucket], entry, piece, !ends);
        // The first type that ends here keeps the modifiers of its walk, for repoint() in later
        // walks.
        if (ends) made->chain = std::move(chain);
        else node = made->child.get();
        return 0;
    }
    if (!ends) {
        node = hit->child.get();
        return result;
    }
    chain.reset();
    if (hit->chain) repoint(*hit->chain, start);
    return result;
}

// ---- the dump of the tag type tables ----

void dumpTagTypeTable(const DWTagTypeTable* table);

void dumpHashSub(const DWHashSub* e, bool withChild) {
    printf("**** Hash-Sub Table (start) ****\n");
    printf("  info_pos      sub_pos       type_ptr      next_ptr\n");
    // The type_ptr column shows the child node or the chain, whichever the elements of this table
    // use.
    const void* type = withChild ? static_cast<const void*>(e->child.get()) : static_cast<const void*>(e->chain.get());
    printf("  %#010lx    %#010lx    %#010lx    %#010lx\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e->info_pos)),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e->sub_pos)),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(type)),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e->next.get())));
    if (withChild && e->child) dumpTagTypeTable(e->child.get());
    printf("**** Hash-Sub Table (end) ****\n");
}

void dumpHashTable(const DWHashTable* table, bool withChild) {
    printf("**** Hash Table (start) ****\n");
    for (int b = 0; b < 31; ++b) {
        printf("  Hash pointer[%02d] = %s\n", b, dw_formatPosition(table->buckets[b].get()));
        for (const DWHashSub* e = table->buckets[b].get(); e; e = e->next.get()) dumpHashSub(e, withChild);
    }
    printf("**** Hash Table (end) ****\n");
}

void dumpTagTypeTable(const DWTagTypeTable* table) {
    // The slots in the order of the dump: a hash table (with the child nodes of
    // its elements or not), a modifier's child node, or the dimension table.
    enum Kind { HASH, HASH_CHILD, MODIFIER, DIMENSION };
    // slot is the number that getTagTypeIndex gives the tag; for DIMENSION it is not used.
    static const struct {
        const char* label;
        Kind kind;
        int slot;
    } slots[] = {
        {"  DW_TAG_base_type          = ", HASH, 0},
        {"  DW_TAG_structure_type     = ", HASH, 9},
        {"  DW_TAG_union_type         = ", HASH, 10},
        {"  DW_TAG_class_type         = ", HASH, 11},
        {"  DW_TAG_enumeration_type   = ", HASH, 12},
        {"  DW_TAG_const_type         = ", MODIFIER, 1},
        {"  DW_TAG_pointer_type       = ", MODIFIER, 2},
        {"  DW_TAG_reference_type     = ", MODIFIER, 3},
        {"  DW_TAG_volatile_type      = ", MODIFIER, 4},
        {"  DW_TAG_MORDASK_saturation_type = ", MODIFIER, 13},
        {"  DW_TAG_MORDASK_circular_type = ", MODIFIER, 14},
        {"  DW_TAG_array_type         = ", DIMENSION, 0},
        {"  DW_TAG_ptr_to_member_type = ", HASH_CHILD, 6},
        {"  DW_TAG_subroutine_type    = ", HASH_CHILD, 7},
        {"  DW_TAG_typedef            = ", HASH_CHILD, 8},
        {"  DW_TAG_unspecified_type   = ", HASH, 15},
        {"  DW_TAG_restrict_type      = ", MODIFIER, 16},
    };
    printf("**** Tag Type Table (start) ****\n");
    for (const auto& s : slots) {
        cm_pollInterrupt();
        const void* content = s.kind == MODIFIER    ? static_cast<const void*>(table->modifiers[s.slot].get())
                              : s.kind == DIMENSION ? static_cast<const void*>(table->dimensions.get())
                                                    : static_cast<const void*>(table->hashes[s.slot].get());
        if (!content) {
            printf("%sNULL\n", s.label);
            continue;
        }
        printf("%s%s\n", s.label, dw_formatPosition(content));
        if (s.kind == MODIFIER) {
            // The dump goes down here and through dumpHashSub, so a child node is printed in full
            // before the next slot of its parent.
            dumpTagTypeTable(table->modifiers[s.slot].get());
        } else if (s.kind == DIMENSION) {
            printf("**** Dimension Hash Table (start) ****\n");
            for (int d = 0; d < 31; ++d) {
                if (const DWHashTable* t = table->dimensions->tables[d].get()) dumpHashTable(t, true);
                else printf("  Hash pointer[%02d] = NULL\n", d);
            }
            printf("**** Dimension Hash Table (end) ****\n");
        } else {
            dumpHashTable(table->hashes[s.slot].get(), s.kind == HASH_CHILD);
        }
    }
    printf("**** Tag Type Table (end) ****\n");
}

// Follows the type along DW_AT_type and goes down one node per step: for const char * that is the
// pointer slot, the const slot below it and then the bucket of char. Returns 1 when the last step
// found a stored type, with the pairs left in m_pairs, and 0 when something was new or could not
// be followed.
uint16_t TypeWalk::createMergeList(CMPosition entry, DWManager* piece) {
    Pairs::Mark start = m_pairs.mark();
    std::unique_ptr<std::vector<CMPosition>> chain(new std::vector<CMPosition>);
    DWTagTypeTable* node = &m_root;
    uint16_t result = 0;
    CMPosition e = entry;
    for (;;) {
        cm_pollInterrupt();
        uint32_t tag = E(e)->TAGentry;
        CMPosition next = nullptr;
        bool continues = false;
        if (tag == DW_TAG_base_type || tag == DW_TAG_unspecified_type || tag == DW_TAG_structure_type ||
            tag == DW_TAG_union_type || tag == DW_TAG_class_type || tag == DW_TAG_enumeration_type) {
            result = hashedStep(e, piece, tag, node, chain, start.r);
        } else if (isModifier(tag)) {
            chain->push_back(e);
            int slot = getTagTypeIndex(tag, "createMergeList()");
            int rep = getDebugInfoPosIndex(tag);
            if (slot < 0 || rep < 0) return 0;
            if (!node->modifiers[slot]) {
                node->modifiers[slot].reset(new DWTagTypeTable);
                // The first entry through a slot is only a provisional representative, as its
                // target may differ from that of later ones; repoint() settles it at the end of
                // the walk.
                node->representatives[rep] = e;
                result = 0;
            } else {
                m_pairs.add(node->representatives[rep], e);
                result = 1;
            }
            node = node->modifiers[slot].get();
            continues = true;
        } else if (tag == DW_TAG_array_type) {
            if (cd_checkItem("MRG_TIME", 3)) {
                printf("createArrayType time = ");
                printTime();
            }
            // The key is the count of the first dimension. The counts 3 and 34 and an array
            // without a count (4294967295 % 31 = 3) share bucket 3, and the stored hash tells them
            // apart.
            uint32_t key = e->m_next && deeper(e->m_next, e) ? getCountValue(e->m_next) : 0xFFFFFFFFu;
            uint32_t dims = getChildBucket(e);
            if (!node->dimensions) node->dimensions.reset(new DWDimensionTable);
            std::unique_ptr<DWHashTable>& table = node->dimensions->tables[dims];
            if (!table) table.reset(new DWHashTable);
            DWHashSub* hit = nullptr;
            uint32_t number = 0;
            for (DWHashSub* x = table->buckets[key % 31].get(); x; x = x->next.get()) {
                ++number;
                if (x->hash != key || !compareValueSizeNodes(x->info_pos, e)) continue;
                Pairs::Mark mark = m_pairs.mark();
                CMPosition a = x->info_pos, b = e;
                if (cd_checkItem("MRG_TIME", 3)) {
                    printf("mergeArrayType time  = ");
                    printTime();
                }
                if (m_compare.mergeArrayType(a, b, 0)) {
                    hit = x;
                    break;
                }
                m_pairs.back(mark);
            }
            if (hit) {
                if (cd_checkItem("MRG_TIME", 4)) {
                    printf("hit entry = %d, subrange = %d, hit time = ", static_cast<int>(number), static_cast<int>(dims));
                    printTime();
                }
                node = hit->child.get();
                result = 1;
            } else {
                if (cd_checkItem("MRG_TIME", 4)) {
                    uint32_t count = 0;
                    for (DWHashSub* x = table->buckets[key % 31].get(); x; x = x->next.get()) ++count;
                    printf("no hit entry = %d, subrange = %d, hit time = ", static_cast<int>(count + 1),
                           static_cast<int>(dims));
                    printTime();
                }
                node = append(table->buckets[key % 31], e, piece, true, key)->child.get();
                result = 0;
            }
            continues = true;
        } else if (tag == DW_TAG_subroutine_type || tag == DW_TAG_typedef || tag == DW_TAG_ptr_to_member_type) {
            result = hashedStep(e, piece, tag, node, chain, start.r);
            continues = true;
        } else {
            internal("3100", __LINE__, "Illegal TAG name", "createMergeList()");
            return 0;
        }
        // A miss drops the pairs of the earlier hits. A step that had to store its type leaves
        // node at a new, empty table, so the steps after it miss as well and the last result
        // speaks for them.
        if (!result) m_pairs.back(start);
        if (!continues) break;
        next = hasAttribute(e, DW_AT_type) ? referenceTarget(e, DW_AT_type) : nullptr;
        if (!next) {
            if (hasAttribute(e, DW_AT_type)) {
                // A reference that resolves to no entry: nothing to merge on.
                m_pairs.back(start);
                return 0;
            }
            // The chain ends in void.
            std::unique_ptr<DWHashTable>& table = node->hashes[0];
            // Void is kept as an element without an entry in a fixed bucket of the base type
            // table, where it ends a chain as a base type would.
            if (!table) table.reset(new DWHashTable);
            DWHashSub* hit = nullptr;
            for (DWHashSub* x = table->buckets[5].get(); x; x = x->next.get())
                if (!x->info_pos) {
                    hit = x;
                    break;
                }
            if (!hit) {
                // The first chain into void below this node is stored for later walks; there is
                // nothing to merge it with yet.
                append(table->buckets[5], nullptr, nullptr, false)->chain = std::move(chain);
                m_pairs.back(start);
                return 0;
            }
            if (hit->chain) repoint(*hit->chain, start.r);
            if (!result) m_pairs.back(start);
            return result;
        }
        e = next;
    }
    return result;
}
}  // namespace

// The pairs of a walk are merged only as a whole, and only when every
// representative stays and every entry below a duplicate is a duplicate too:
// a removed entry takes its children with it.
static bool mergeable(const DWNodeArray& reps, const DWNodeArray& dups) {
    // Only the first count positions are current; data may hold older ones behind them.
    std::unordered_set<CMPosition> removed(dups.data.begin(), dups.data.begin() + static_cast<long>(dups.count));
    for (size_t k = 0; k < dups.count; ++k) {
        CMPosition rep = reps.data[k], dup = dups.data[k];
        // A representative must outlast the merge, so it may not be removed already, nor be the
        // duplicate of another pair in this walk.
        if (rep == dup || (E(rep)->Status & DWS_REMOVED) || removed.count(rep)) return false;
        uint32_t depth = E(dup)->Child;
        for (CMPosition c = (E(dup)->Continue & DWC_UNIT) ? dup->m_next : nullptr; c && E(c)->Child > depth;
             c = (E(c)->Continue & DWC_UNIT) ? c->m_next : nullptr)
            if (!removed.count(c) && !(E(c)->Status & DWS_REMOVED)) return false;
    }
    return true;
}

uint16_t DWInformationList::mergeTypes() {
    // With fewer than two records there is nothing to match against, which counts as success.
    if (!m_childrenManager || m_childrenManager->getCount() < 2) return 1;
    if (cd_checkItem("MRG_COUNT", 1)) printf("children manager = %d\n", m_childrenManager->getCount());
    g_fileNames.clear();
    // Empties the cache on each way out. Its keys are manager pointers, so names kept beyond the
    // pass could turn up under a different manager at the same address.
    struct Clear {
        ~Clear() { g_fileNames.clear(); }
    } clear;
    Pairs pairs;
    DWTagTypeTable root;
    TypeWalk walk(pairs, root);
    // The first unit that passes the status test only fills the tables; units skipped by continue
    // do not use this up. Later units are matched against the stored types and add their new ones.
    bool fillOnly = true;
    uint32_t number = 0;
    for (CMPosition m = m_childrenManager->getHeadPosition(); m; m = m->m_next) {
        cm_pollInterrupt();
        ++number;
        const DWChildrenRecord* record = static_cast<const DWChildrenRecord*>(m->m_data);
        if (cd_checkItem("MRG_COUNT", 1)) printf("  children list = %d\n", record->Count);
        const DWInformation* cu = at(record->InfoPosition);
        if (!(cu->Status & DWS_P40)) continue;
        DWManager* piece = getUnitDebugInfoPiece(record->InfoPosition);
        if (cd_checkItem("MRG_TIME", 1)) {
            printf("mng_cnt = %d, merge time = ", static_cast<int>(number));
            printTime();
        }
        CMPosition c = record->ChildPosition;
        for (uint32_t i = 0; i < record->Count && c; ++i, c = c->m_next) {
            cm_pollInterrupt();
            CMPosition entry = static_cast<CMPosition>(c->m_data);
            DWInformation* e = at(entry);
            if (cd_checkItem("MRG_TIME", 2)) {
                printf("mng_cnt = %d, lst_cnt = %d, TAG_no = %#x, merge time = ", static_cast<int>(number),
                       static_cast<int>(i), e->TAGentry);
                printTime();
            }
            if (cd_checkItem("MRG_SBRNG", 1) && e->TAGentry == DW_TAG_array_type)
                printf("element number = %d\n", static_cast<int>(entry->m_next ? getCountValue(entry->m_next) : 0xFFFFFFFFu));
            const DWUnit* u = e->unit();
            // Removed entries are passed over, so they do not enter the tables as representatives.
            // fillOnly is tested last because createMergeList must run for the first unit too, to
            // store its types.
            if (!(e->Status & DWS_REMOVED) && u && checkDwarfVersion(u->version) &&
                walk.createMergeList(entry, piece) == 1 && !fillOnly) {
                // chainMergeEntry, then markMerged.
                if (pairs.reps.count != pairs.dups.count) {
                    internal("3026", __LINE__, "Different merge entry", "chainMergeEntry()");
                    return 0;
                }
                if (mergeable(pairs.reps, pairs.dups))
                    for (size_t k = 0; k < pairs.dups.count; ++k) {
                        DWInformation* dup = at(pairs.dups.data[k]);
                        // The first representative stays. reviseValue() follows MergeEntry to
                        // redirect references, and buildReviseList() drops the bytes of entries
                        // marked DWS_REMOVED.
                        if (!dup->MergeEntry) dup->MergeEntry = pairs.reps.data[k];
                        dup->Status |= DWS_REMOVED;
                    }
            }
            // Each walk starts without pairs, so nothing of a refused merge reaches the next
            // entry.
            pairs.reps.count = pairs.dups.count = 0;
        }
        fillOnly = false;
    }
    if (cd_checkItem("DWF_MRG", 2)) dumpTagTypeTable(&root);
    return 1;
}
