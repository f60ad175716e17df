// asmkx: the bytes of one section, held as pages of 4 KiB that exist only where
// something was written.  Reserved space (.RES, the gap a .ORG leaves) is never
// touched, so it costs nothing here: it reads as zeros and becomes bytes only in
// the object file, which is written page by page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace asmkx {

class SectionImage {
 public:
  static constexpr uint64_t kPage = 4096;

  uint64_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // An image of `size` zero bytes.
  void reset(uint64_t size) {
    m_pages.clear();
    m_size = size;
  }
  void write(uint64_t at, const uint8_t* src, size_t len) {
    if (at + len > m_size) m_size = at + len;
    while (len) {
      uint8_t* page = pageFor(at);
      size_t in = size_t(at % kPage);
      size_t n = std::min<size_t>(len, size_t(kPage) - in);
      std::copy(src, src + n, page + in);
      at += n;
      src += n;
      len -= n;
    }
  }
  uint8_t at(uint64_t off) const {
    auto p = m_pages.find(off / kPage);
    return p == m_pages.end() ? 0 : p->second[size_t(off % kPage)];
  }
  void read(uint64_t at, uint8_t* dst, size_t len) const {
    for (size_t i = 0; i < len; i++) dst[i] = this->at(at + i);
  }
  // Calls f(data, n) over the first `size` bytes in order, a page or less at a
  // time; pages never written come as zeros.
  template <class F>
  void forEachRun(uint64_t size, F f) const {
    static const uint8_t kZeros[kPage] = {};
    for (uint64_t at = 0; at < size; at += kPage) {
      size_t n = size_t(std::min<uint64_t>(kPage, size - at));
      auto p = m_pages.find(at / kPage);
      f(p == m_pages.end() ? kZeros : p->second.get(), n);
    }
  }
  std::vector<uint8_t> toVector() const {
    std::vector<uint8_t> v;
    v.reserve(size_t(m_size));
    forEachRun(m_size, [&](const uint8_t* d, size_t n) { v.insert(v.end(), d, d + n); });
    return v;
  }
  // Pages held, for the memory figures of the tests.
  size_t pageCount() const { return m_pages.size(); }

 private:
  uint8_t* pageFor(uint64_t at) {
    std::unique_ptr<uint8_t[]>& p = m_pages[at / kPage];
    if (!p) p.reset(new uint8_t[kPage]());
    return p.get();
  }
  std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> m_pages;
  uint64_t m_size = 0;
};

}  // namespace asmkx
