/*
 * Keeps fixed-size records ordered by a 32-bit key, duplicates allowed, in a balanced tree whose
 * leaves each hold one record. An inner node carries the smallest key below it, and searches
 * descend by these minimums while walks climb through parent pointers. An insertion finds its
 * neighbour, reserves inner nodes, takes a leaf, links it and then rebalances upwards if a node
 * has become too full. Leaves and nodes come from two page chains with free lists, and freePages
 * releases them together. A table with a single record has that leaf as its root, a case the
 * linking methods treat apart.
 */
#include "DW/dw_pgtbl.h"

#include <cstddef>
#include <cstring>

#include "CM/cm_list.h"

// A page count of 0 becomes 50 and an order below 2 becomes 8. m_minChildren is computed from
// m_maxChildren, so the class must declare m_maxChildren first.
CMPagedTable::CMPagedTable(uint32_t pageCount, uint32_t order, uint32_t recordSize)
    : m_nodesPerPage(pageCount ? pageCount : 50),
      m_maxChildren(order >= 2 ? order : 8),
      m_minChildren((m_maxChildren + 1) / 2),
      m_recordSize(recordSize) {
    // One slot more than the maximum, because insertChild adds the surplus child before rebalance
    // moves children away.
    m_nodeSize = static_cast<uint32_t>(offsetof(Node, m_children) + sizeof(void*) * (m_maxChildren + 1));
    // Rounds the record up to whole pointers so that neighbouring leaves stay aligned: with 8-byte
    // pointers, 12 bytes become 16.
    uint32_t rounded = (recordSize + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
    m_leafSize = kLeafHeader + rounded;
}

// Called for inner nodes as well as leaves, so Node and Leaf must keep m_key at the same place.
// The walks rely on the same for m_parent.
uint32_t CMPagedTable::keyOf(const void* n) { return static_cast<const Leaf*>(n)->m_key; }

// A child that is not found gives m_childCount, one past the last valid index.
uint32_t CMPagedTable::indexIn(const Node* parent, const void* child) {
    for (uint32_t i = 0; i < parent->m_childCount; ++i)
        if (parent->m_children[i] == child) return i;
    return parent->m_childCount;
}

bool CMPagedTable::allocPage() {
    void* page = cm_newBlock(m_leafPages, m_leafPagesLast, m_nodesPerPage, m_leafSize);
    if (!page) return false;
    // The first pointer of the block is left alone for the page chain; the leaves start behind it.
    char* leaves = static_cast<char*>(page) + sizeof(void*);
    // Pushing from the last leaf to the first makes the free list hand them out in rising address
    // order. The index is signed so that the loop can end below 0.
    for (int32_t i = static_cast<int32_t>(m_nodesPerPage) - 1; i >= 0; --i) {
        void* leaf = leaves + static_cast<size_t>(i) * m_leafSize;
        *static_cast<void**>(leaf) = m_freeLeaves;
        m_freeLeaves = leaf;
    }
    return true;
}

CMPagedTable::Leaf* CMPagedTable::takeLeaf() {
    if (!m_freeLeaves && !allocPage()) return nullptr;
    Leaf* leaf = static_cast<Leaf*>(m_freeLeaves);
    // The link to the next free leaf lies in the leaf's own first bytes, so it has to be read
    // before memset clears them.
    m_freeLeaves = *static_cast<void**>(m_freeLeaves);
    memset(leaf, 0, m_leafSize);
    return leaf;
}

// The link overwrites the start of the leaf, so the leaf must already be out of the tree. m_count
// is left as it is.
void CMPagedTable::giveBack(Leaf* leaf) {
    *reinterpret_cast<void**>(leaf) = m_freeLeaves;
    m_freeLeaves = leaf;
}

// A null record gives a zeroed payload.
void CMPagedTable::copyPayload(void* to, const void* from) const {
    if (from) memcpy(to, from, m_recordSize);
    else memset(to, 0, m_recordSize);
}

// The leaf is not yet in the tree and not counted; insertChild sets its real parent later.
CMPagedTable::Leaf* CMPagedTable::newLeaf(const void* record, uint32_t key, Node* parent) {
    Leaf* leaf = takeLeaf();
    if (!leaf) return nullptr;
    leaf->m_parent = parent;
    leaf->m_key = key;
    copyPayload(reinterpret_cast<char*>(leaf) + kLeafHeader, record);
    return leaf;
}

bool CMPagedTable::allocNodePage() {
    void* page = cm_newBlock(m_nodePages, m_nodePagesLast, m_nodesPerPage, m_nodeSize);
    if (!page) return false;
    char* nodes = static_cast<char*>(page) + sizeof(void*);
    for (int32_t i = static_cast<int32_t>(m_nodesPerPage) - 1; i >= 0; --i) {
        void* node = nodes + static_cast<size_t>(i) * m_nodeSize;
        *static_cast<void**>(node) = m_freeNodes;
        m_freeNodes = node;
    }
    return true;
}

// One split per level and a new root at most.
bool CMPagedTable::reserveNodes() {
    // A root that is a leaf needs 2 nodes, and each inner level adds 1, so two inner levels need
    // 4. Following first children is enough to count the levels, as the leaves all lie at the same
    // depth.
    uint32_t need = 2;
    for (const void* n = m_root; n && !isLeaf(n); n = static_cast<const Node*>(n)->m_children[0]) ++need;
    // Repeats because a page may hold fewer nodes than needed. Counting stops at need, so a long
    // free list is not walked to its end.
    for (;;) {
        uint32_t have = 0;
        for (void* f = m_freeNodes; f && have < need; f = *static_cast<void**>(f)) ++have;
        if (have >= need) return true;
        if (!allocNodePage()) return false;
    }
}

CMPagedTable::Node* CMPagedTable::newNode() {
    if (!m_freeNodes && !allocNodePage()) return nullptr;
    Node* node = static_cast<Node*>(m_freeNodes);
    m_freeNodes = *static_cast<void**>(m_freeNodes);
    memset(node, 0, m_nodeSize);
    return node;
}

// Finds the last record whose key is not above the given one, or null if the table is empty or
// starts above it.
CMPagedTable::Leaf* CMPagedTable::findFloor(uint32_t key) const {
    const void* n = m_root;
    if (!n || keyOf(n) > key) return nullptr;
    while (!isLeaf(n)) {
        const Node* inner = static_cast<const Node*>(n);
        // Scans from the right, so equal minimums lead to the last of them: for minimums 10, 20,
        // 20, 30 and key 20 the third child is taken.
        uint32_t i = inner->m_childCount;
        while (i > 0 && keyOf(inner->m_children[i - 1]) > key) --i;
        if (i == 0) return nullptr;
        n = inner->m_children[i - 1];
    }
    return const_cast<Leaf*>(static_cast<const Leaf*>(n));
}

CMPagedTable::Leaf* CMPagedTable::first() const {
    const void* n = m_root;
    if (!n) return nullptr;
    while (!isLeaf(n)) n = static_cast<const Node*>(n)->m_children[0];
    return const_cast<Leaf*>(static_cast<const Leaf*>(n));
}

// Climbs until an ancestor has a sibling to the right, then goes down that sibling's first
// children. Reaching the root without one means that the leaf was the last.
CMPagedTable::Leaf* CMPagedTable::next(const Leaf* leaf) const {
    const void* n = leaf;
    for (;;) {
        const Node* parent = static_cast<const Leaf*>(n)->m_parent;
        if (!parent) return nullptr;
        uint32_t i = indexIn(parent, n);
        if (i + 1 < parent->m_childCount) {
            n = parent->m_children[i + 1];
            break;
        }
        n = parent;
    }
    while (!isLeaf(n)) n = static_cast<const Node*>(n)->m_children[0];
    return const_cast<Leaf*>(static_cast<const Leaf*>(n));
}

// Needs a free slot and shifts from the right end so that no child is overwritten. It changes
// neither the parent's m_key nor m_count; both are up to the caller.
void CMPagedTable::insertChild(Node* parent, uint32_t at, void* child) {
    for (uint32_t i = parent->m_childCount; i > at; --i) parent->m_children[i] = parent->m_children[i - 1];
    parent->m_children[at] = child;
    ++parent->m_childCount;
    parentOf(child) = parent;
}

// A new first child changes the minimum of every ancestor it is the first of.
void CMPagedTable::carryMinimum(Node* node) {
    while (node) {
        uint32_t key = keyOf(node->m_children[0]);
        // An unchanged minimum cannot affect the ancestors, so the walk ends early.
        if (node->m_key == key) break;
        node->m_key = key;
        Node* parent = node->m_parent;
        if (!parent || parent->m_children[0] != node) break;
        node = parent;
    }
}

// Returns null if no memory was available.
CMPagedTable::Leaf* CMPagedTable::insert(uint32_t key, uintptr_t d0, uintptr_t d1, uintptr_t d2) {
    uintptr_t words[3] = {d0, d1, d2};
    CMPosition out;
    // A small record takes only its first m_recordSize bytes from the words. For a larger one,
    // copying from words would read past the array, so the record starts zeroed and the words fill
    // its beginning.
    if (m_recordSize <= sizeof words) {
        insertSorted(out, words, key);
    } else {
        insertSorted(out, nullptr, key);
        if (out) memcpy(out.record(), words, sizeof words);
    }
    return out ? leafOf(out) : nullptr;
}

// Callers must have run reserveNodes, since the new root is used without a test. The leaf's key
// must not be below that of at, so no minimum changes.
CMPagedTable::Leaf* CMPagedTable::linkAfter(Leaf* at, Leaf* leaf) {
    if (m_root == at) {
        Node* root = newNode();
        insertChild(root, 0, at);
        insertChild(root, 1, leaf);
        root->m_key = at->m_key;
        m_root = root;
        ++m_count;
        return leaf;
    }
    Node* parent = at->m_parent;
    insertChild(parent, indexIn(parent, at) + 1, leaf);
    ++m_count;
    if (parent->m_childCount > m_maxChildren) rebalance(parent);
    return leaf;
}

// Meant for a leaf with the same key as at, and like linkAfter it relies on reserved nodes.
CMPagedTable::Leaf* CMPagedTable::linkBefore(Leaf* at, Leaf* leaf) {
    if (m_root == at) {
        Node* root = newNode();
        insertChild(root, 0, leaf);
        insertChild(root, 1, at);
        root->m_key = at->m_key;
        m_root = root;
        ++m_count;
        return leaf;
    }
    Node* parent = at->m_parent;
    insertChild(parent, indexIn(parent, at), leaf);
    ++m_count;
    // Equal keys: no minimum changes.
    if (parent->m_childCount > m_maxChildren) rebalance(parent);
    return leaf;
}

// With an equal key present, the new record goes before the first of them, so duplicates are
// newest first. insertSorted puts it after the last one instead, which keeps them in order of
// insertion. A null position in out means that memory ran out.
CMPagedTable::CMPosition& CMPagedTable::insert(CMPosition& out, const void* record, uint32_t key) {
    CMPosition found = findPosition(key);
    if (!found) return insertSorted(out, record, key);
    out.setNull();
    if (!reserveNodes()) return out;
    Leaf* leaf = newLeaf(record, key, nullptr);
    if (!leaf) return out;
    linkBefore(leafOf(found), leaf);
    out = CMPosition(leaf->m_data);
    return out;
}

CMPagedTable::CMPosition& CMPagedTable::insertSorted(CMPosition& out, const void* record, uint32_t key) {
    Leaf* floor = findFloor(key);
    // No floor means an empty table or a key below all others, so the record belongs at the front.
    if (!floor) return insertAtHead(out, record, key);
    out.setNull();
    // Done before the tree is touched, so a failure leaves the existing records as they were.
    if (!reserveNodes()) return out;
    Leaf* leaf = newLeaf(record, key, nullptr);
    if (!leaf) return out;
    linkAfter(floor, leaf);
    out = CMPosition(leaf->m_data);
    return out;
}

// Does not check the order: the key must not exceed the smallest one present, or later searches
// would miss records.
CMPagedTable::CMPosition& CMPagedTable::insertAtHead(CMPosition& out, const void* record, uint32_t key) {
    out.setNull();
    if (!reserveNodes()) return out;
    Leaf* leaf = newLeaf(record, key, nullptr);
    if (!leaf) return out;
    insertFirst(leaf);
    out = CMPosition(leaf->m_data);
    return out;
}

CMPagedTable::CMPosition CMPagedTable::getHeadPosition() const {
    Leaf* l = first();
    return CMPosition(l ? l->m_data : nullptr);
}

CMPagedTable::CMPosition CMPagedTable::getTailPosition() const {
    const void* n = m_root;
    if (!n) return CMPosition();
    while (!isLeaf(n)) {
        const Node* inner = static_cast<const Node*>(n);
        n = inner->m_children[inner->m_childCount - 1];
    }
    return CMPosition(const_cast<Leaf*>(static_cast<const Leaf*>(n))->m_data);
}

CMPagedTable::CMPosition CMPagedTable::getNextPosition(const CMPosition& pos) const {
    if (!pos) return CMPosition();
    Leaf* l = next(leafOf(pos));
    return CMPosition(l ? l->m_data : nullptr);
}

// The mirror of next: climbs to a sibling on the left, then follows last children down. Null comes
// back for a null position and for the first record.
CMPagedTable::CMPosition CMPagedTable::getPrevPosition(const CMPosition& pos) const {
    if (!pos) return CMPosition();
    const void* n = leafOf(pos);
    for (;;) {
        const Node* parent = static_cast<const Leaf*>(n)->m_parent;
        if (!parent) return CMPosition();
        uint32_t i = indexIn(parent, n);
        if (i > 0) {
            n = parent->m_children[i - 1];
            break;
        }
        n = parent;
    }
    while (!isLeaf(n)) {
        const Node* inner = static_cast<const Node*>(n);
        n = inner->m_children[inner->m_childCount - 1];
    }
    return CMPosition(const_cast<Leaf*>(static_cast<const Leaf*>(n))->m_data);
}

// Returns the old position after moving pos on, and pos becomes null past the last record.
CMPagedTable::CMPosition CMPagedTable::postIncrement(CMPosition& pos) const {
    CMPosition was = pos;
    pos = getNextPosition(pos);
    return was;
}

CMPagedTable::CMPosition CMPagedTable::postDecrement(CMPosition& pos) const {
    CMPosition was = pos;
    pos = getPrevPosition(pos);
    return was;
}

// Equal keys may span siblings, so the search goes to the record after the last
// smaller key rather than to the first subtree that starts with the key: that is
// the first record of the key in key order, and an insertion before it keeps
// equal keys newest first.
CMPagedTable::CMPosition CMPagedTable::findPosition(uint32_t key) const {
    if (!m_root) return CMPosition();
    // Key 0 has no smaller key and key - 1 would wrap, so the search starts at the first record.
    // With keys 5, 7, 7, 9, looking for 7 finds floor 5 and then the first 7; looking for 8
    // reaches 9 and gives null.
    Leaf* below = key ? findFloor(key - 1) : nullptr;
    Leaf* l = below ? next(below) : first();
    return CMPosition(l && l->m_key == key ? l->m_data : nullptr);
}

CMPagedTable::CMPosition CMPagedTable::findFloorPosition(uint32_t key) const {
    Leaf* l = findFloor(key);
    return CMPosition(l ? l->m_data : nullptr);
}

// Links the leaf in front of all records: as the root of an empty table, under a new root beside a
// single leaf, or into the leftmost lowest node.
CMPagedTable::Leaf* CMPagedTable::insertFirst(Leaf* leaf) {
    if (!m_root) {
        m_root = leaf;
        ++m_count;
        return leaf;
    }
    if (isLeaf(m_root)) {
        Node* root = newNode();
        if (!root) {
            *reinterpret_cast<void**>(leaf) = m_freeLeaves;
            m_freeLeaves = leaf;
            return nullptr;
        }
        insertChild(root, 0, leaf);
        insertChild(root, 1, m_root);
        root->m_key = leaf->m_key;
        m_root = root;
        ++m_count;
        return leaf;
    }
    Node* parent = static_cast<Node*>(m_root);
    while (!isLeaf(parent->m_children[0])) parent = static_cast<Node*>(parent->m_children[0]);
    insertChild(parent, 0, leaf);
    // The smaller key has to reach the ancestors, because findFloor rejects a key below the root's
    // minimum at once.
    carryMinimum(parent);
    ++m_count;
    if (parent->m_childCount > m_maxChildren) rebalance(parent);
    return leaf;
}

// Pools the children of two neighbours in key order and deals them out again, the left node
// getting the extra one: 4 and 9 children become 7 and 6.
void CMPagedTable::redistribute(Node* left, Node* right) {
    uint32_t total = left->m_childCount + right->m_childCount;
    uint32_t keep = (total + 1) / 2;
    void* all[64];
    void** children = all;
    void** heap = nullptr;
    // The stack array serves up to 64 children; larger orders use the heap.
    if (total > 64) children = heap = new void*[total];
    uint32_t k = 0;
    for (uint32_t i = 0; i < left->m_childCount; ++i) children[k++] = left->m_children[i];
    for (uint32_t i = 0; i < right->m_childCount; ++i) children[k++] = right->m_children[i];
    left->m_childCount = 0;
    right->m_childCount = 0;
    for (uint32_t i = 0; i < total; ++i) {
        Node* to = i < keep ? left : right;
        to->m_children[to->m_childCount++] = children[i];
        // next and getPrevPosition climb through these pointers, so a moved child must name its
        // new parent.
        parentOf(children[i]) = to;
    }
    delete[] heap;
    left->m_key = keyOf(left->m_children[0]);
    right->m_key = keyOf(right->m_children[0]);
    // The left one may be the first child of its ancestors.
    if (left->m_parent && left->m_parent->m_children[0] == left) carryMinimum(left->m_parent);
}

// Prefers sharing with the left and then the right neighbour, which needs no new node, and splits
// only if neither has room.
void CMPagedTable::rebalance(Node* node) {
    Node* parent = node->m_parent;
    if (!parent) {
        splitNode(node);
        return;
    }
    uint32_t i = indexIn(parent, node);
    if (i > 0) {
        Node* left = static_cast<Node*>(parent->m_children[i - 1]);
        // Both halves must fit within the maximum. For a maximum of 8, a node of 9 can share with
        // a sibling of 7 (8 and 8) but not with one of 8.
        if (left->m_childCount + node->m_childCount <= 2 * m_maxChildren) {
            redistribute(left, node);
            return;
        }
    }
    if (i + 1 < parent->m_childCount) {
        Node* right = static_cast<Node*>(parent->m_children[i + 1]);
        if (right->m_childCount + node->m_childCount <= 2 * m_maxChildren) {
            redistribute(node, right);
            return;
        }
    }
    splitNode(node);
}

// Moves the upper half of the children to a new right neighbour. The node keeps its first child,
// so its own minimum stays valid.
void CMPagedTable::splitNode(Node* node) {
    Node* half = newNode();
    if (!half) return;  // the node stays one child too full; lookups still work
    Node* parent = node->m_parent;
    if (!parent) {
        parent = newNode();
        if (!parent) {
            *reinterpret_cast<void**>(half) = m_freeNodes;
            m_freeNodes = half;
            return;
        }
        // A split root gets a new root above it, and this call also sets the node's parent, which
        // indexIn depends on below.
        insertChild(parent, 0, node);
        parent->m_key = node->m_key;
        m_root = parent;
    }
    // Nine children become 5 and 4.
    uint32_t keep = (node->m_childCount + 1) / 2;
    for (uint32_t i = keep; i < node->m_childCount; ++i) {
        half->m_children[half->m_childCount++] = node->m_children[i];
        parentOf(node->m_children[i]) = half;
    }
    node->m_childCount = keep;
    half->m_key = keyOf(half->m_children[0]);
    insertChild(parent, indexIn(parent, node) + 1, half);
    // The parent may now be too full itself, so the work goes on upwards and ends at the root at
    // the latest.
    if (parent->m_childCount > m_maxChildren) {
        if (parent->m_parent) rebalance(parent);
        else splitNode(parent);
    }
}

// Releases both chains at once without visiting single records, so positions and leaf pointers
// handed out earlier become invalid. Resetting the root, free lists and count leaves an empty
// table that can be filled again.
void CMPagedTable::freePages() {
    cm_freeChain(m_nodePages);
    cm_freeChain(m_leafPages);
    m_nodePages = m_nodePagesLast = m_leafPages = m_leafPagesLast = nullptr;
    m_root = m_freeNodes = m_freeLeaves = nullptr;
    m_count = 0;
}
