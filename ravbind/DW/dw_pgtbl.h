// CMPagedTable: a key-ordered table of records, each its own leaf of a B+-tree
// whose inner nodes keep up to a fixed number of children in key order and
// carry the smallest key below them.  Nodes and leaves come from pages with
// free lists, so that thousands of insertions cost a few allocations; the table
// is released as a whole.  Records of equal keys keep their insertion order, so
// the floor lookup finds the one inserted last.  The revision lists of the
// debug pieces use it, and so do ordered tables of the link-time optimizer.
//
// The record size is fixed per table.  Positions (CMPagedTable::CMPosition) are
// the address of a record inside its leaf; leaves never move, so a position
// stays valid across later insertions.
#pragma once
#include <cstddef>
#include <cstdint>

class CMPagedTable {
public:
    struct Node;
    // A record: its key and three data words.  A position in the table is the
    // address of a leaf.
    struct Leaf {
        Node* m_parent;
        uint32_t m_childCount;  // always 0: marks a leaf
        uint32_t m_key;
        uintptr_t m_data[3];
    };
    struct Node {
        Node* m_parent;
        uint32_t m_childCount;
        uint32_t m_key;  // the smallest key of the subtree
        void* m_children[1];  // room for maximum + 1 children follows
    };

    // One word: the record's address, null for "no record".
    class CMPosition {
    public:
        CMPosition() = default;
        explicit CMPosition(void* record) : m_record(record) {}
        CMPosition& assign(const CMPosition& other) {
            m_record = other.m_record;
            return *this;
        }
        CMPosition& setNull() {
            m_record = nullptr;
            return *this;
        }
        bool isNull() const { return m_record == nullptr; }
        explicit operator bool() const { return m_record != nullptr; }
        void* record() const { return m_record; }
        template <class T>
        T* as() const {
            return static_cast<T*>(m_record);
        }
        bool operator==(const CMPosition& o) const { return m_record == o.m_record; }
        bool operator!=(const CMPosition& o) const { return m_record != o.m_record; }

    private:
        void* m_record = nullptr;
    };
    static constexpr uint32_t kLeafHeader = static_cast<uint32_t>(offsetof(Leaf, m_data));
    static constexpr uint32_t kDefaultRecordSize = static_cast<uint32_t>(sizeof(uintptr_t) * 3);

    // A page count of 0 is 50 and an order below 2 is 8.
    explicit CMPagedTable(uint32_t pageCount = 50, uint32_t order = 8, uint32_t recordSize = kDefaultRecordSize);
    ~CMPagedTable() { freePages(); }
    CMPagedTable(const CMPagedTable&) = delete;
    CMPagedTable& operator=(const CMPagedTable&) = delete;

    // The new record, or null when no page could be allocated.  It goes after
    // every record of an equal key (as insertSorted does).
    Leaf* insert(uint32_t key, uintptr_t d0 = 0, uintptr_t d1 = 0, uintptr_t d2 = 0);

    // Positions.  Every walk ends with a null position.
    CMPosition getHeadPosition() const;
    CMPosition getTailPosition() const;
    CMPosition getNextPosition(const CMPosition& pos) const;
    CMPosition getPrevPosition(const CMPosition& pos) const;
    CMPosition postIncrement(CMPosition& pos) const;
    CMPosition postDecrement(CMPosition& pos) const;
    // The first record, in key order, of exactly this key.
    CMPosition findPosition(uint32_t key) const;
    // The last record whose key is not greater than the key.
    CMPosition findFloorPosition(uint32_t key) const;
    static uint32_t keyAt(const CMPosition& pos) { return leafOf(pos)->m_key; }
    static Leaf* leafOf(const CMPosition& pos) {
        return reinterpret_cast<Leaf*>(static_cast<char*>(pos.record()) - kLeafHeader);
    }

    // Insertions copy recordSize bytes of the record (null: zeros) and give the
    // new record's position in out, or null when memory ran out; the table is
    // then unchanged.  insert puts the record before every record of an equal
    // key, so equal keys come out newest first; insertSorted after the floor
    // record; insertAtHead before every record (for a key below all keys).
    CMPosition& insert(CMPosition& out, const void* record, uint32_t key);
    CMPosition& insertSorted(CMPosition& out, const void* record, uint32_t key);
    CMPosition& insertAtHead(CMPosition& out, const void* record, uint32_t key);
    CMPosition& insertAfterLower(CMPosition& out, const void* record, uint32_t key) {
        return insertSorted(out, record, key);
    }
    CMPosition& insertFront(CMPosition& out, const void* record, uint32_t key) { return insertAtHead(out, record, key); }
    // A free leaf filled with the record and key (not yet linked in).
    Leaf* newLeaf(const void* record, uint32_t key, Node* parent);
    Leaf* newEntry(const void* record, uint32_t key, Node* parent) { return newLeaf(record, key, parent); }
    void copyPayload(void* to, const void* from) const;
    // One more page of free leaves; false, the table unchanged, when memory ran out.
    bool allocPage();
    uint32_t recordSize() const { return m_recordSize; }
    // The record with the greatest key not above the key (the last inserted of
    // equal keys); null when every key is greater.
    Leaf* findFloor(uint32_t key) const;
    // Records in ascending key order.
    Leaf* first() const;
    Leaf* next(const Leaf* leaf) const;
    uint32_t getCount() const { return m_count; }
    // Frees both page chains: the table is empty afterwards.
    void freePages();
    // For the tests: the depth and shape are the table's own.
    const void* root() const { return m_root; }
    static bool isLeaf(const void* n) { return static_cast<const Leaf*>(n)->m_childCount == 0; }
    uint32_t maxChildren() const { return m_maxChildren; }

private:
    Leaf* insertFirst(Leaf* leaf);
    Leaf* linkBefore(Leaf* at, Leaf* leaf);
    Leaf* linkAfter(Leaf* at, Leaf* leaf);
    void giveBack(Leaf* leaf);
    // Enough free inner nodes for the deepest cascade of splits an insertion
    // can cause, so that a link never fails half way.
    bool reserveNodes();
    bool allocNodePage();
    void rebalance(Node* node);
    void splitNode(Node* node);
    // Moves the children of two siblings (left first) so that the left one keeps
    // (total + 1) / 2 of them.
    void redistribute(Node* left, Node* right);
    Leaf* takeLeaf();
    Node* newNode();
    static uint32_t keyOf(const void* n);
    static Node*& parentOf(void* n) { return static_cast<Leaf*>(n)->m_parent; }
    static uint32_t indexIn(const Node* parent, const void* child);
    void insertChild(Node* parent, uint32_t at, void* child);
    void carryMinimum(Node* node);

    uint32_t m_count = 0;
    uint32_t m_nodesPerPage;
    uint32_t m_maxChildren;
    uint32_t m_minChildren;
    uint32_t m_recordSize;
    uint32_t m_nodeSize;
    uint32_t m_leafSize;
    void* m_nodePages = nullptr;
    void* m_nodePagesLast = nullptr;
    void* m_leafPages = nullptr;
    void* m_leafPagesLast = nullptr;
    void* m_root = nullptr;
    void* m_freeNodes = nullptr;
    void* m_freeLeaves = nullptr;
};
