/*
 * Implements the arena's size classes. allocate() rounds a request plus its header up to a power
 * of two from 32 bytes, writes the class index into the header and takes the block from that
 * class's free list or cuts it from the current chunk; release() reads the header back to push the
 * block on its list or free a large one.
 */
#include "platform/pagearena.h"

#include <cstdlib>
#include <new>

PageArena::~PageArena() {
  for (void* block : m_large)
    std::free(block);
  for (char* chunk : m_chunks)
    std::free(chunk);
}

void* PageArena::allocate(std::size_t size) {
  const std::size_t needed = size + kHeader;
  // A request of 100 bytes needs 116, so the loop stops at 128 with class 2; above 65536 bytes cls
  // reaches kClasses and the block comes from malloc.
  int cls = 0;
  std::size_t blockSize = kSmallest;
  while (blockSize < needed && cls < kClasses) {
    blockSize <<= 1;
    ++cls;
  }
  if (cls == kClasses) {
    char* block = static_cast<char*>(std::malloc(needed));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = kLarge;
    m_large.insert(block);
    return block + kHeader;
  }
  char* block = nullptr;
  if (m_free[cls]) {
    block = static_cast<char*>(m_free[cls]) - kHeader;
    m_free[cls] = *static_cast<void**>(m_free[cls]);
  } else {
    if (std::size_t(m_end - m_next) < blockSize) {
      // The rest of the old chunk is left unused: it is smaller than this one block.
      char* chunk = static_cast<char*>(std::malloc(kChunk));
      if (!chunk) throw std::bad_alloc();
      m_chunks.push_back(chunk);
      m_next = chunk;
      m_end = chunk + kChunk;
    }
    block = m_next;
    m_next += blockSize;
  }
  *reinterpret_cast<std::size_t*>(block) = std::size_t(cls);
  return block + kHeader;
}

void PageArena::release(void* pointer) {
  if (!pointer) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  const std::size_t cls = *reinterpret_cast<std::size_t*>(block);
  if (cls == kLarge) {
    m_large.erase(block);
    std::free(block);
    return;
  }
  *static_cast<void**>(pointer) = m_free[cls];
  m_free[cls] = pointer;
}
