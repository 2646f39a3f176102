// SPDX-License-Identifier: MIT
// The machine's heap: size-class lists and a bump pointer, all bookkeeping inside the region.
#include "console/memory/heap.h"

#include <cstring>

namespace con::memory::heap {

namespace {

constexpr uint64_t MAGIC = 0x5048414548574dull;   // "MWHEAPH" with a version byte
constexpr size_t SMALL_STEP = 16;
constexpr size_t SMALL_MAX = 512;                  // classes 1..32: 16-byte steps
constexpr int SMALL_CLASSES = int(SMALL_MAX / SMALL_STEP);
constexpr int POWER_CLASSES = 7;                   // 1 KiB .. 64 KiB
constexpr size_t MEDIUM_MAX = size_t(64) << 10;
constexpr int CLASSES = 1 + SMALL_CLASSES + POWER_CLASSES;
constexpr uint32_t LARGE = CLASSES;                // page-rounded blocks, page-aligned
constexpr int LARGE_LISTS = 64;                    // freed large blocks by exact size

// Every block has this just before it.
struct Block {
    uint32_t cls;
    uint32_t canary;   // BLOCK_MARK while handed out, FREE_MARK on a list
    uint64_t size;     // usable bytes
};
static_assert(sizeof(Block) == 16);
constexpr uint32_t BLOCK_MARK = 0x4d57424bu, FREE_MARK = 0x4d574246u;

struct Large {
    uint64_t size = 0;
    uint64_t head = 0;   // offset of the first freed block of this size, 0 when none
};

struct Book {
    uint64_t magic;
    uint64_t room;
    uint64_t top;                 // offset of the next byte never handed out
    uint64_t free_head[CLASSES];  // offsets of the first free block's payload, 0 when none
    Large large[LARGE_LISTS];
};
static_assert(sizeof(Book) <= PAGE);

Book &book(uint8_t *base) { return *reinterpret_cast<Book *>(base); }
const Book &book(const uint8_t *base) { return *reinterpret_cast<const Book *>(base); }
Block &block_of(void *p) { return *(static_cast<Block *>(p) - 1); }
const Block &block_of(const void *p) { return *(static_cast<const Block *>(p) - 1); }

uint32_t class_of(size_t bytes, size_t &usable)
{
    if (bytes <= SMALL_MAX) {
        const size_t steps = bytes == 0 ? 1 : (bytes + SMALL_STEP - 1) / SMALL_STEP;
        usable = steps * SMALL_STEP;
        return uint32_t(steps);
    }
    if (bytes <= MEDIUM_MAX) {
        size_t size = 1024;
        uint32_t cls = SMALL_CLASSES + 1;
        while (size < bytes) {
            size <<= 1;
            ++cls;
        }
        usable = size;
        return cls;
    }
    usable = (bytes + PAGE - 1) / PAGE * PAGE;
    return LARGE;
}

// Hands out fresh room: the payload at `align`, its block header just before it.
void *carve(uint8_t *base, uint32_t cls, size_t usable, size_t align)
{
    Book &b = book(base);
    uint64_t payload = (b.top + sizeof(Block) + align - 1) / align * align;
    if (payload + usable > b.room || payload + usable < payload)
        return nullptr;
    b.top = payload + usable;
    void *p = base + payload;
    block_of(p) = Block{cls, BLOCK_MARK, usable};
    return p;
}

void *take_large(uint8_t *base, size_t usable)
{
    Book &b = book(base);
    for (Large &l : b.large)
        if (l.size == usable && l.head) {
            void *p = base + l.head;
            memcpy(&l.head, p, sizeof l.head);
            block_of(p).canary = BLOCK_MARK;
            return p;
        }
    return nullptr;
}

void give_large(uint8_t *base, void *p, size_t usable)
{
    Book &b = book(base);
    const uint64_t at = uint64_t(static_cast<uint8_t *>(p) - base);
    for (Large &l : b.large)
        if (l.size == usable || l.size == 0) {
            l.size = usable;
            memcpy(p, &l.head, sizeof l.head);
            l.head = at;
            block_of(p).canary = FREE_MARK;
            return;
        }
    // Every list holds another size: this block's room stays unused until the next reset.
}

}  // namespace

void reset(uint8_t *base, size_t room)
{
    Book &b = book(base);
    b = Book{};
    b.magic = MAGIC;
    b.room = room;
    b.top = PAGE;
}

void *alloc(uint8_t *base, size_t bytes, size_t align)
{
    if (bytes > book(base).room)
        return nullptr;
    size_t usable = 0;
    uint32_t cls = class_of(bytes, usable);
    if (align > SMALL_STEP) {
        // Only whole pages are aligned past 16 bytes (video memory, stacks).
        cls = LARGE;
        usable = (bytes + PAGE - 1) / PAGE * PAGE;
        align = PAGE;
    } else if (cls == LARGE) {
        align = PAGE;
    } else {
        align = SMALL_STEP;
    }
    Book &b = book(base);
    if (cls == LARGE) {
        if (void *p = take_large(base, usable))
            return p;
    } else if (uint64_t head = b.free_head[cls]) {
        void *p = base + head;
        memcpy(&b.free_head[cls], p, sizeof head);
        block_of(p).canary = BLOCK_MARK;
        return p;
    }
    return carve(base, cls, usable, align);
}

void release(uint8_t *base, void *p)
{
    if (!p)
        return;
    Block &blk = block_of(p);
    if (blk.canary != BLOCK_MARK || blk.cls == 0 || blk.cls > LARGE)
        return;   // not a block handed out (freed twice, or damaged): leave it alone
    if (blk.cls == LARGE) {
        give_large(base, p, blk.size);
        return;
    }
    Book &b = book(base);
    const uint64_t at = uint64_t(static_cast<uint8_t *>(p) - base);
    memcpy(p, &b.free_head[blk.cls], sizeof at);
    b.free_head[blk.cls] = at;
    blk.canary = FREE_MARK;
}

size_t usable_size(const void *p) { return p ? size_t(block_of(p).size) : 0; }

size_t top(const uint8_t *base) { return size_t(book(base).top); }

bool sound(const uint8_t *base, size_t room)
{
    const Book &b = book(base);
    return b.magic == MAGIC && b.room == room && b.top >= PAGE && b.top <= room;
}

}  // namespace con::memory::heap
