// The allocator behind CPython's PyMem_Malloc while the syntax check runs: one reserved region
// that the parser's blocks bump through and that starts over whenever none is live, so each
// parse reuses the pages the previous one touched. python_check.cpp installs it after start-up.
#pragma once

#include <cstddef>

namespace quillane::markdown {

/// The allocator a BumpRegion falls back on, laid out as CPython's PyMemAllocatorEx.
struct FallbackAllocator {
  void* context = nullptr;
  void* (*malloc)(void* context, std::size_t size) = nullptr;
  void* (*calloc)(void* context, std::size_t count, std::size_t size) = nullptr;
  void* (*realloc)(void* context, void* block, std::size_t size) = nullptr;
  void (*free)(void* context, void* block) = nullptr;
};

/// A bump allocator over one 2 MB-aligned, lazily committed region of `capacity` bytes (huge
/// pages requested). It counts its live blocks and starts again from the region's beginning
/// when the count reaches zero. A request that does not fit, or asks for more than
/// `largest_block` bytes, goes to the fallback, and so does freeing or resizing a block the
/// region does not hold. Blocks are 16-byte aligned. Not
/// synchronised: CPython calls it under the GIL, from whichever thread holds it. A forked
/// child inherits the region and its bookkeeping together, copy-on-write.
class BumpRegion {
 public:
  BumpRegion(std::size_t capacity, std::size_t largest_block, const FallbackAllocator& fallback);
  BumpRegion(const BumpRegion&) = delete;
  BumpRegion& operator=(const BumpRegion&) = delete;
  ~BumpRegion();

  /// False when the address space could not be reserved; every request then goes to the
  /// fallback.
  bool reserved() const { return begin_ != nullptr; }

  void* allocate(std::size_t size);
  void* allocate_zeroed(std::size_t count, std::size_t size);
  void* reallocate(void* block, std::size_t size);
  void release(void* block);
  /// While paused, every new block comes from the fallback; the region's blocks are still
  /// freed and resized by it.
  void pause(bool paused) { paused_ = paused; }

  /// Whether `block` lies in the region (it need not be live).
  bool holds(const void* block) const;
  std::size_t live_blocks() const { return live_; }
  /// Bytes bumped past since the region last started over, headers included.
  std::size_t used_bytes() const { return top_; }
  std::size_t capacity() const { return capacity_; }

 private:
  // The header before each block: its size, padded to the alignment.
  struct alignas(16) Header {
    std::size_t size;
  };

  static Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }
  void* bump(std::size_t size);

  FallbackAllocator fallback_;
  std::byte* begin_ = nullptr;
  std::byte* mapping_ = nullptr;  // what mmap returned, for munmap
  std::size_t mapping_size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t largest_block_ = 0;
  std::size_t top_ = 0;   // offset of the next header
  std::size_t last_ = 0;  // offset of the last block's header, valid while live_ > 0
  std::size_t live_ = 0;
  bool paused_ = false;
};

/// Puts a BumpRegion of about 64 MB in front of PYMEM_DOMAIN_MEM's allocator in place. Call
/// once, after the interpreter started, with the GIL held. Does nothing when the region cannot
/// be reserved.
void install_parse_allocator();

/// While it lives, the installed region gives no new block: they come from the allocator it
/// was put in front of. For calls that keep blocks for the life of the process (compile()
/// creates the syntax tree's types on first use), which would keep the region from ever
/// starting over. Needs the GIL held; does nothing when no region is installed.
class ParseAllocatorPause {
 public:
  ParseAllocatorPause();
  ParseAllocatorPause(const ParseAllocatorPause&) = delete;
  ParseAllocatorPause& operator=(const ParseAllocatorPause&) = delete;
  ~ParseAllocatorPause();
};

/// The region install_parse_allocator put in place, or nullptr.
const BumpRegion* parse_allocator();

}  // namespace quillane::markdown
