#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

// The memory of one parsed page. The tree builder makes and drops many small blocks while it
// reads a page (tokens, growing lists and texts) and the tree lives exactly as long as its
// document, so its blocks come from large chunks: a dropped block goes on a list of its size
// and serves the next request of that size, and the whole tree goes at once with the arena,
// without a walk over its nodes. Blocks are rounded up to a power of two, so at most half of
// what a page holds is slack. Not shared between threads: one page is parsed on one thread.
class PageArena {
public:
  PageArena() = default;
  ~PageArena();
  PageArena(const PageArena&) = delete;
  PageArena& operator=(const PageArena&) = delete;

  [[nodiscard]] void* allocate(std::size_t size);
  void release(void* block);

  // The shapes the tree builder calls, with the arena as their first argument.
  static void* allocateFor(void* arena, std::size_t size) { return static_cast<PageArena*>(arena)->allocate(size); }
  static void releaseFor(void* arena, void* block) { static_cast<PageArena*>(arena)->release(block); }

private:
  // Blocks of 32 bytes up to 64 KB (their header included) are cut from chunks; larger ones
  // are allocated on their own.
  static constexpr std::size_t kHeader = 16;
  static constexpr int kClasses = 12;
  static constexpr std::size_t kSmallest = 32;
  static constexpr std::size_t kChunk = 256 * 1024;
  static constexpr std::size_t kLarge = ~std::size_t(0);

  std::vector<char*> m_chunks;
  char* m_next = nullptr;
  char* m_end = nullptr;
  void* m_free[kClasses] = {};
  std::unordered_set<void*> m_large;
};
