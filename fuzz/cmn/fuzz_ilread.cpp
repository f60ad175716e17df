// Fuzz target: the IL file reader on arbitrary bytes with a simple node pool.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "cmn/ilread.h"
#include "exit_hook.h"

namespace {
class Pool : public IlaNodeBuffer {
public:
  IlaNode *NewNode(int code) override {
    nodes.push_back(std::make_unique<IlaNode>());
    IlaNode *n = nodes.back().get();
    *n = IlaNode{};
    n->code = static_cast<uint8_t>(code);
    return n;
  }
  void Unlink(IlaNode *node) override { Ila_Detach(node); }
  std::vector<std::unique_ptr<IlaNode>> nodes;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = tmpfile();
  if (f == nullptr)
    return 0;
  if (size > 0)
    std::fwrite(data, 1, size, f);
  std::rewind(f);
  Pool pool;
  Ili_SetNodeBuffer(&pool);
  Ili_Reset();
  RunGuarded([&] {
    // Alternate whole-subtree reads and single reads, as the front end does.
    for (int i = 0;; ++i) {
      IlaNode *n = (i % 2) ? Ili_ReadSubtree(nullptr, f) : Ili_ReadNode(f);
      if (n == Ili_EndOfFile())
        break;
    }
  });
  Ili_Reset();
  std::fclose(f);
  return 0;
}
