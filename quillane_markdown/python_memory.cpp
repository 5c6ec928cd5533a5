// The bump region behind PyMem_Malloc during the syntax check. A parse allocates many small
// blocks (tokens, the tokenizer's buffers, the arena's chunks) and frees them all at its end;
// bumping through pages that stay mapped spares pymalloc's bookkeeping and most page faults
// of the next parse. Tested by python_memory_test.cpp.
// clang-format off
#define PY_SSIZE_T_CLEAN
#include <Python.h>
// clang-format on

#include "quillane_markdown/python_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace quillane::markdown {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t alignment = 16;
constexpr std::size_t no_block = std::numeric_limits<std::size_t>::max();

// The blocks of a parse of about 30,000 lines; a larger parse overflows into the previous
// allocator. Only the pages touched cost memory.
constexpr std::size_t parse_region_capacity = std::size_t{64} << 20;
// A growing array (the parser's tokens, the arena's list of objects) would leave a dead copy
// in the region at each step; past this size it moves to the previous allocator, whose
// realloc remaps large blocks instead of copying them.
constexpr std::size_t parse_region_largest_block = std::size_t{256} << 10;

constexpr std::size_t round_up(std::size_t size, std::size_t unit) {
  return (size + unit - 1) / unit * unit;
}

BumpRegion* installed = nullptr;

// CPython's calling convention: the context is the region.
void* region_malloc(void* context, std::size_t size) {
  return static_cast<BumpRegion*>(context)->allocate(size);
}
void* region_calloc(void* context, std::size_t count, std::size_t size) {
  return static_cast<BumpRegion*>(context)->allocate_zeroed(count, size);
}
void* region_realloc(void* context, void* block, std::size_t size) {
  return static_cast<BumpRegion*>(context)->reallocate(block, size);
}
void region_free(void* context, void* block) {
  static_cast<BumpRegion*>(context)->release(block);
}

}  // namespace

BumpRegion::BumpRegion(std::size_t capacity, std::size_t largest_block,
                       const FallbackAllocator& fallback)
    : fallback_(fallback), largest_block_(largest_block), last_(no_block) {
  capacity = round_up(capacity, huge_page);
  // One huge page more than the capacity, so that a 2 MB boundary falls inside; NORESERVE
  // because only the touched pages are ever committed.
  const std::size_t size = capacity + huge_page;
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) {
    return;
  }
  mapping_ = static_cast<std::byte*>(mapping);
  mapping_size_ = size;
  const auto address = reinterpret_cast<std::uintptr_t>(mapping);
  begin_ = mapping_ + (round_up(address, huge_page) - address);
  capacity_ = capacity;
  // A hint: without transparent huge pages the region works the same, page by page.
  madvise(begin_, capacity_, MADV_HUGEPAGE);
}

BumpRegion::~BumpRegion() {
  if (mapping_ != nullptr) {
    munmap(mapping_, mapping_size_);
  }
}

bool BumpRegion::holds(const void* block) const {
  const auto* byte = static_cast<const std::byte*>(block);
  return begin_ != nullptr && byte >= begin_ && byte < begin_ + capacity_;
}

// A block of `size` bytes from the region, or nullptr when it does not fit. Every block takes
// at least one unit, so that no block starts at the region's end.
void* BumpRegion::bump(std::size_t size) {
  if (paused_ || size > largest_block_ || size > capacity_) {
    return nullptr;
  }
  const std::size_t total = sizeof(Header) + round_up(size == 0 ? 1 : size, alignment);
  if (total > capacity_ - top_) {
    return nullptr;
  }
  auto* header = reinterpret_cast<Header*>(begin_ + top_);
  header->size = size;
  last_ = top_;
  top_ += total;
  ++live_;
  return header + 1;
}

void* BumpRegion::allocate(std::size_t size) {
  if (void* block = bump(size)) {
    return block;
  }
  return fallback_.malloc(fallback_.context, size);
}

void* BumpRegion::allocate_zeroed(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
    return nullptr;
  }
  // The region's pages are reused, so a block from it is cleared here.
  if (void* block = bump(count * size)) {
    std::memset(block, 0, count * size);
    return block;
  }
  return fallback_.calloc(fallback_.context, count, size);
}

void BumpRegion::release(void* block) {
  if (block == nullptr) {
    return;
  }
  if (!holds(block)) {
    fallback_.free(fallback_.context, block);
    return;
  }
  --live_;
  const auto offset =
      static_cast<std::size_t>(reinterpret_cast<std::byte*>(header_of(block)) - begin_);
  if (live_ == 0) {
    top_ = 0;
    last_ = no_block;
  } else if (offset == last_) {
    // The last block's space is bumped through again; the one before it is not known.
    top_ = last_;
    last_ = no_block;
  }
}

void* BumpRegion::reallocate(void* block, std::size_t size) {
  if (block == nullptr) {
    return allocate(size);
  }
  if (!holds(block)) {
    return fallback_.realloc(fallback_.context, block, size);
  }
  Header* header = header_of(block);
  const std::size_t old_size = header->size;
  const auto offset = static_cast<std::size_t>(reinterpret_cast<std::byte*>(header) - begin_);
  if (offset == last_ && size <= largest_block_ && size <= capacity_ - offset - sizeof(Header)) {
    // The last block grows or shrinks where it is.
    header->size = size;
    top_ = offset + sizeof(Header) + round_up(size == 0 ? 1 : size, alignment);
    return block;
  }
  if (size <= old_size) {
    return block;
  }
  void* moved = bump(size);
  if (moved == nullptr) {
    moved = fallback_.malloc(fallback_.context, size);
    if (moved == nullptr) {
      return nullptr;  // the block stays as it was, as realloc leaves it
    }
  }
  std::memcpy(moved, block, old_size);
  release(block);
  return moved;
}

void install_parse_allocator() {
  if (installed != nullptr) {
    return;
  }
  PyMemAllocatorEx previous{};
  PyMem_GetAllocator(PYMEM_DOMAIN_MEM, &previous);
  const FallbackAllocator fallback{previous.ctx, previous.malloc, previous.calloc, previous.realloc,
                                   previous.free};
  auto region =
      std::make_unique<BumpRegion>(parse_region_capacity, parse_region_largest_block, fallback);
  if (!region->reserved()) {
    return;
  }
  PyMemAllocatorEx allocator{region.get(), region_malloc, region_calloc, region_realloc,
                             region_free};
  PyMem_SetAllocator(PYMEM_DOMAIN_MEM, &allocator);
  // Never destroyed: blocks from the region may be freed until the process ends.
  installed = region.release();
}

ParseAllocatorPause::ParseAllocatorPause() {
  if (installed != nullptr) {
    installed->pause(true);
  }
}

ParseAllocatorPause::~ParseAllocatorPause() {
  if (installed != nullptr) {
    installed->pause(false);
  }
}

const BumpRegion* parse_allocator() {
  return installed;
}

}  // namespace quillane::markdown
