// CMPagedTable: a key-ordered table of records, each its own leaf of a B+-tree
// whose inner nodes keep up to a fixed number of children in key order and
// carry the smallest key below them.  Nodes and leaves come from pages with
// free lists, so that thousands of insertions cost a few allocations; the table
// is released as a whole.  Records of equal keys keep their insertion order, so
// the floor lookup finds the one inserted last.  The revision lists of the
// debug pieces use it, and so do ordered tables of the link-time optimizer.
#pragma once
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

    explicit CMPagedTable(uint32_t nodesPerPage = 50, uint32_t maxChildren = 8, uint32_t minChildren = 4);
    ~CMPagedTable() { freePages(); }
    CMPagedTable(const CMPagedTable&) = delete;
    CMPagedTable& operator=(const CMPagedTable&) = delete;

    // The new record, or null when no page could be allocated.
    Leaf* insert(uint32_t key, uintptr_t d0 = 0, uintptr_t d1 = 0, uintptr_t d2 = 0);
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
    void rebalance(Node* node);
    void splitNode(Node* node);
    // Moves the children of two siblings (left first) so that the left one keeps
    // (total + 1) / 2 of them.
    void redistribute(Node* left, Node* right);
    Leaf* newLeaf();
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
