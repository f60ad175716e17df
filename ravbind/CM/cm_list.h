// The linker's containers: a doubly linked list of data pointers with one heap node
// per element (CMList), the same list drawing its nodes from blocks of 50
// (CMPoolList, CMPoolListEx), a one-word position handle (CMPosition), and growable
// zero-filled arrays of bytes and of three-word records.  The containers hold
// pointers and never own what they point to.
#pragma once
#include <cstddef>
#include <cstdint>

struct CMListNode {
    CMListNode* m_next;
    CMListNode* m_prev;
    void* m_data;
};

typedef CMListNode* CMPosition;

// Block chains: one link word, then the payload.
void* cm_newBlock(void*& first, void*& last, uint32_t count, uint32_t elementSize);
void cm_freeChain(void* first);

class CMListBase {
public:
    virtual ~CMListBase() {}
    CMPosition getHeadPosition() const { return m_head; }
    CMPosition getTailPosition() const { return m_tail; }
    uint32_t getCount() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    CMPosition addHead(void* data);
    CMPosition addTail(void* data);
    CMPosition insertAfter(CMPosition pos, void* data);
    CMPosition insertBefore(CMPosition pos, void* data);
    void addHeadList(const CMListBase& other);
    void addTailList(const CMListBase& other);
    void* removeHead();
    void* removeTail();
    void removeAt(CMPosition pos);
    virtual void removeAll() = 0;
    void freeAllData();
    CMPosition find(const void* data, CMPosition start = nullptr) const;
    CMPosition findIndex(uint32_t index) const;

    void*& getAt(CMPosition pos);
    void*& getNext(CMPosition& pos);
    void*& getPrev(CMPosition& pos);
    void* getNextValue(CMPosition& pos);
    // Element by index from the head; 0 when out of range.
    void* getAtIndex(uint32_t index) const;

    typedef int (*CompareFn)(const void* a, const void* b);
    void sort(CompareFn compare);

protected:
    virtual CMListNode* newNode(CMListNode* prev, CMListNode* next) = 0;
    virtual void freeNode(CMListNode* node) = 0;
    // Takes a node out of the chain and frees it; returns its data.
    void* unlinkNode(CMListNode* node);
    void sortRange(CompareFn compare, int32_t lo, int32_t hi);

    CMListNode* m_head = nullptr;
    CMListNode* m_tail = nullptr;
    uint32_t m_count = 0;
};

class CMList : public CMListBase {
public:
    CMList() {}
    explicit CMList(uint32_t ownerWord) : m_ownerWord(ownerWord) {}
    ~CMList() override { removeAll(); }
    CMList(const CMList&) = delete;
    CMList& operator=(const CMList&) = delete;
    void removeAll() override;
    uint32_t m_ownerWord = 0;

protected:
    CMListNode* newNode(CMListNode* prev, CMListNode* next) override;
    void freeNode(CMListNode* node) override;
};

class CMPoolList : public CMListBase {
public:
    explicit CMPoolList(uint32_t blockSize = 50) : m_blockSize(blockSize ? blockSize : 50) {}
    ~CMPoolList() override { removeAll(); }
    CMPoolList(const CMPoolList&) = delete;
    CMPoolList& operator=(const CMPoolList&) = delete;
    void removeAll() override;
    uint32_t getBlockCount() const;
    // Work lists that own their elements: release every element, then the
    // list and its node blocks (the block size stays).
    template <class T>
    void deleteAllObjects() {
        for (CMListNode* p = m_head; p; p = p->m_next) {
            delete static_cast<T*>(p->m_data);
            p->m_data = nullptr;
        }
        removeAll();
    }
    void freeAll() {
        freeAllData();
        removeAll();
    }

protected:
    CMListNode* newNode(CMListNode* prev, CMListNode* next) override;
    void freeNode(CMListNode* node) override;

    CMListNode* m_free = nullptr;
    void* m_firstBlock = nullptr;
    void* m_lastBlock = nullptr;
    uint32_t m_blockSize;
};

class CMPoolListEx : public CMPoolList {
public:
    explicit CMPoolListEx(uint32_t blockSize = 50) : CMPoolList(blockSize) {}
    uint32_t m_owner1 = 0;
    uint32_t m_owner2 = 0;
};

class CMByteArray {
public:
    CMByteArray() {}
    ~CMByteArray();
    CMByteArray(const CMByteArray&) = delete;
    CMByteArray& operator=(const CMByteArray&) = delete;
    uint32_t setSize(uint32_t n);
    uint32_t growToIndex(uint32_t index);
    void setBuffer(uint8_t* buffer, uint32_t size);
    void assign(const uint8_t* source, uint32_t n);
    void reserveScratch(uint32_t n);
    uint8_t* getData() const { return m_data; }
    uint32_t getSize() const { return m_size; }

protected:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

struct CMRecord { uint32_t m_word[3]; };

class CMRecordArray {
public:
    CMRecordArray() {}
    ~CMRecordArray();
    CMRecordArray(const CMRecordArray&) = delete;
    CMRecordArray& operator=(const CMRecordArray&) = delete;
    uint32_t setSize(uint32_t n);
    void clearRecords(uint32_t start, uint32_t count);
    CMRecord* getData() const { return m_records; }
    uint32_t getCount() const { return m_count; }

private:
    CMRecord* m_records = nullptr;
    uint32_t m_count = 0;
};

// Intersection of [s1,e1] and [s2,e2]: 0 overlap (outputs set), 1 the second range
// lies before the first, 2 after it, 3 a range with its end below its start.
int cm_intersectRange(uint32_t s1, uint32_t e1, uint32_t s2, uint32_t e2, uint32_t& start,
                      uint32_t& end, uint32_t& size);
