// asmkx: a vector that keeps its first N elements inside itself.
//
// Most expressions are one token and most operand lists a few words; kept
// in a std::vector each would cost a heap allocation per statement.  This
// vector holds up to N elements in place and moves to the heap only beyond
// them.  It is meant for small, trivially copyable records; the heap pointer
// shares the place of the inline elements, so that the vector is no larger
// than a std::vector once N elements take 8 bytes or more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace asmkx {

template <class T, uint16_t N>
class SmallVec {
  static_assert(std::is_trivially_copyable_v<T>, "SmallVec holds trivially copyable records");
  static_assert(sizeof(T) * N >= sizeof(T*), "the inline elements make room for the heap pointer");

 public:
  SmallVec() {}
  SmallVec(const SmallVec& o) { assign(o); }
  SmallVec(SmallVec&& o) noexcept { take(o); }
  SmallVec& operator=(const SmallVec& o) {
    if (this != &o) {
      m_size = 0;
      assign(o);
    }
    return *this;
  }
  SmallVec& operator=(SmallVec&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ~SmallVec() { release(); }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T* begin() { return data(); }
  T* end() { return data() + m_size; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + m_size; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& back() { return data()[m_size - 1]; }
  const T& back() const { return data()[m_size - 1]; }
  void clear() { m_size = 0; }
  void push_back(const T& v) {
    if (m_size == m_cap) grow();
    data()[m_size++] = v;
  }

 private:
  bool onHeap() const { return m_cap > N; }
  T* data() { return onHeap() ? m_heap : reinterpret_cast<T*>(m_in); }
  const T* data() const { return onHeap() ? m_heap : reinterpret_cast<const T*>(m_in); }
  void grow() {
    uint32_t cap = m_cap * 2u < 4u ? 4u : m_cap * 2u;
    if (cap > 0xFFFF) throw std::bad_alloc();
    T* p = static_cast<T*>(::operator new(sizeof(T) * cap));
    std::memcpy(static_cast<void*>(p), data(), sizeof(T) * m_size);
    if (onHeap()) ::operator delete(m_heap);
    m_heap = p;
    m_cap = uint16_t(cap);
  }
  void assign(const SmallVec& o) {
    while (m_cap < o.m_size) grow();
    std::memcpy(static_cast<void*>(data()), o.data(), sizeof(T) * o.m_size);
    m_size = o.m_size;
  }
  void take(SmallVec& o) {
    if (o.onHeap()) {
      m_heap = o.m_heap;
      m_cap = o.m_cap;
      o.m_cap = N;
    } else {
      std::memcpy(static_cast<void*>(m_in), o.m_in, sizeof(T) * o.m_size);
    }
    m_size = o.m_size;
    o.m_size = 0;
  }
  void release() {
    if (onHeap()) ::operator delete(m_heap);
    m_cap = N;
    m_size = 0;
  }

  union {
    alignas(T) unsigned char m_in[sizeof(T) * N];
    T* m_heap;
  };
  uint16_t m_size = 0, m_cap = N;
};

}  // namespace asmkx
