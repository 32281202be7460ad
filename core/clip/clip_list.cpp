/*
 * Stores entries back to back in shared blocks, with FFirst mapping a list index to its block.
 * Reads go through Locate or the iterator; push_back and erase first pass through Own, which
 * copies a block that another list still shares. Whatever changes the list keeps FBlocks and
 * FFirst the same length and FCount and FBytes in step with them. No block in the list is ever
 * empty, which both Locate and the iterator rely on.
 */
#include "clip/clip_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace morunata {

ByteBuffer::ByteBuffer(const ByteBuffer& other)
{
    *this = other;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other)
{
    // Without this check the reset below would free the very bytes about to be copied.
    if (this == &other)
        return *this;
    FData.reset(other.FSize ? new char[other.FSize] : nullptr);
    FCapacity = other.FSize;
    FSize = other.FSize;
    if (FSize)
        std::memcpy(FData.get(), other.FData.get(), FSize);
    return *this;
}

void ByteBuffer::reserve(std::size_t capacity)
{
    if (capacity <= FCapacity)
        return;
    // The old bytes are let go only after the new allocation succeeded, so a throwing new leaves
    // the buffer as it was.
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (FSize)
        std::memcpy(bigger.get(), FData.get(), FSize);
    FData = std::move(bigger);
    FCapacity = capacity;
}

void ByteBuffer::append(const char* bytes, std::size_t size)
{
    // At least doubling keeps a run of small appends from copying the whole buffer each time.
    if (FSize + size > FCapacity)
        reserve(std::max(FSize + size, 2 * FCapacity));
    if (size)
        std::memcpy(FData.get() + FSize, bytes, size);
    FSize += size;
}

void ByteBuffer::erase(std::size_t at, std::size_t size)
{
    std::memmove(FData.get() + at, FData.get() + at + size, FSize - at - size);
    FSize -= size;
}

// An entry larger than a block sits alone and starts at 0, so no start exceeds kBlockBytes.
static_assert(ClipList::kBlockBytes <= std::numeric_limits<std::uint32_t>::max(), "starts must fit");

std::string_view ClipList::Block::Entry(std::size_t j) const
{
    return std::string_view(bytes.data() + Start(j), End(j) - Start(j) - 2);
}

ClipList::ClipList(std::initializer_list<std::string_view> clips)
{
    for (std::string_view clip : clips)
        push_back(clip);
}

ClipList::Place ClipList::Locate(std::size_t index) const
{
    // Finds the first block that starts after index, then steps back one. With FFirst {0, 3, 7}
    // and index 5 it stops at the 7, giving block 1, entry 2.
    const auto after = std::upper_bound(FFirst.begin(), FFirst.end(), index);
    const std::size_t block = static_cast<std::size_t>(after - FFirst.begin()) - 1;
    return { block, index - FFirst[block] };
}

std::string_view ClipList::operator[](std::size_t index) const
{
    const Place at = Locate(index);
    return FBlocks[at.block]->Entry(at.entry);
}

std::string_view ClipList::at(std::size_t index) const
{
    if (index >= FCount)
        throw std::out_of_range("ClipList::at");
    return (*this)[index];
}

// The block an entry of size bytes (with its CR LF) goes to: the last one
// while it has room, else a new one.
ClipList::Block& ClipList::BlockFor(std::size_t size)
{
    if (!FBlocks.empty() && FBlocks.back()->bytes.size() + size <= kBlockBytes) {
        // A block that Own has just copied has no spare capacity, since a ByteBuffer copy
        // allocates only its size; the growth below makes room again.
        Block& last = Own(FBlocks.size() - 1);
        // Grown in steps that never pass the block's limit, so a full block
        // wastes at most the room its next entry did not fit in.
        if (last.bytes.capacity() < last.bytes.size() + size)
            last.bytes.reserve(std::min(kBlockBytes, std::max(2 * last.bytes.capacity(), last.bytes.size() + size)));
        return last;
    }
    FBlocks.push_back(std::make_shared<Block>());
    FFirst.push_back(FCount);
    Block& block = *FBlocks.back();
    // Room for a whole block at once, unless this entry alone fills most of it.
    block.bytes.reserve(size > kBlockBytes / 2 ? size : kBlockBytes);
    return block;
}

void ClipList::push_back(std::string_view clip)
{
    const std::size_t size = clip.size() + 2;
    Block& block = BlockFor(size);
    // Taken before the bytes are appended, while the block's size is still the new entry's start.
    block.starts.push_back(static_cast<std::uint32_t>(block.bytes.size()));
    block.bytes.append(clip.data(), clip.size());
    block.bytes.append("\r\n", 2);
    ++FCount;
    FBytes += size;
}

void ClipList::AdoptBlock(Block&& block)
{
    // An empty block would repeat its successor's value in FFirst and make the iterator stop on an
    // entry that isn't there.
    if (block.starts.empty())
        return;
    FFirst.push_back(FCount);
    FCount += block.Count();
    FBytes += block.bytes.size();
    FBlocks.push_back(std::make_shared<Block>(std::move(block)));
}

// use_count is exact enough here: only this list's thread makes new sharers,
// so a count of one cannot grow behind its back.
ClipList::Block& ClipList::Own(std::size_t block)
{
    std::shared_ptr<Block>& shared = FBlocks[block];
    if (shared.use_count() > 1)
        shared = std::make_shared<Block>(*shared);
    return *shared;
}

void ClipList::erase(std::size_t index)
{
    if (index >= FCount)
        return;
    const Place at = Locate(index);
    Block& block = Own(at.block);
    const std::size_t start = block.Start(at.entry);
    const std::size_t size = block.End(at.entry) - start;
    block.bytes.erase(start, size);
    block.starts.erase(block.starts.begin() + static_cast<std::ptrdiff_t>(at.entry));
    // Later entries moved down by the removed size: starts {0, 5, 9} without entry 1 (4 bytes)
    // become {0, 9}, then {0, 5}.
    for (std::size_t j = at.entry; j < block.starts.size(); ++j)
        block.starts[j] -= static_cast<std::uint32_t>(size);
    for (std::size_t b = at.block + 1; b < FFirst.size(); ++b)
        --FFirst[b];
    if (block.starts.empty()) {
        FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(at.block));
        FFirst.erase(FFirst.begin() + static_cast<std::ptrdiff_t>(at.block));
    }
    --FCount;
    FBytes -= size;
}

void ClipList::clear()
{
    FBlocks.clear();
    FFirst.clear();
    FCount = 0;
    FBytes = 0;
}

void ClipList::swap(ClipList& other) noexcept
{
    FBlocks.swap(other.FBlocks);
    FFirst.swap(other.FFirst);
    std::swap(FCount, other.FCount);
    std::swap(FBytes, other.FBytes);
}

void ClipList::Append(ClipList&& tail)
{
    // Appending a list to itself changes nothing; otherwise the loop would chase a block vector
    // that grows with each pass.
    if (&tail == this)
        return;
    for (std::size_t b = 0; b < tail.FBlocks.size(); ++b) {
        // Tail's indexes are shifted by this list's old count, so FCount must not change until the
        // loop is done.
        FFirst.push_back(FCount + tail.FFirst[b]);
        FBlocks.push_back(std::move(tail.FBlocks[b]));
    }
    FCount += tail.FCount;
    FBytes += tail.FBytes;
    // The moved-from block pointers are null now, so tail must drop them along with its counts.
    tail.clear();
}

std::vector<std::string_view> ClipList::Formatted(std::size_t from) const
{
    std::vector<std::string_view> pieces;
    if (from >= FCount)
        return pieces;
    const Place at = Locate(from);
    pieces.reserve(FBlocks.size() - at.block);
    for (std::size_t b = at.block; b < FBlocks.size(); ++b) {
        const ByteBuffer& bytes = FBlocks[b]->bytes;
        // Only the first piece can begin in the middle of a block; later blocks go out whole.
        const std::size_t start = b == at.block ? FBlocks[b]->Start(at.entry) : 0;
        pieces.emplace_back(bytes.data() + start, bytes.size() - start);
    }
    return pieces;
}

ClipList::const_iterator ClipList::begin() const
{
    return const_iterator(this, 0, 0);
}

ClipList::const_iterator ClipList::end() const
{
    return const_iterator(this, FBlocks.size(), 0);
}

ClipList::const_iterator& ClipList::const_iterator::operator++()
{
    // Stepping past a block's last entry lands on entry 0 of the next block, which after the last
    // block is exactly end().
    if (++FEntry == FList->FBlocks[FBlock]->Count()) {
        ++FBlock;
        FEntry = 0;
    }
    return *this;
}

bool operator==(const ClipList& a, const ClipList& b)
{
    // Compares entry by entry, so lists split into blocks differently can be equal. The size test
    // comes first because std::equal would otherwise run past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace morunata
