// The clip list: the recorded entries, in order.
//
// Entries are byte strings (anything but NUL; CR and LF only split an entry
// once it is read back from the history file). Their bytes are kept as the
// history file holds them, each entry followed by CR LF, packed into blocks
// of at most kBlockBytes; an entry larger than that has a block of its own.
// So no entry costs an allocation of its own, memory stays close to the
// file's size, a save writes the blocks as they are, and removing an entry
// moves bytes only inside its block: every operation costs the same at any
// length of the list.
//
// Copies share their blocks, and a block is copied only when one of the
// lists that share it changes it: a copy of the list costs a pointer per
// block, and stays as it was while the list goes on changing (another thread
// may write a copy to a file meanwhile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morunata {

// Bytes in one allocation of just the size asked for, never zeroed first:
// a file's bytes can be read straight into it.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    char* data() { return FData.get(); }
    const char* data() const { return FData.get(); }
    std::size_t size() const { return FSize; }
    std::size_t capacity() const { return FCapacity; }
    bool empty() const { return FSize == 0; }
    // Room for capacity bytes in all, exactly, when that is more than now.
    void reserve(std::size_t capacity);
    void append(const char* bytes, std::size_t size);
    void erase(std::size_t at, std::size_t size);
    // The size after bytes were written into the room past it.
    void grown(std::size_t size) { FSize = size; }

private:
    std::unique_ptr<char[]> FData;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

class ClipList {
public:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    class const_iterator;
    using iterator = const_iterator;
    using value_type = std::string_view;

    ClipList() = default;
    ClipList(std::initializer_list<std::string_view> clips);

    std::size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    // The entry's bytes, valid until the list changes.
    std::string_view operator[](std::size_t index) const;
    // Throws std::out_of_range for an index outside the list.
    std::string_view at(std::size_t index) const;
    std::string_view back() const { return (*this)[FCount - 1]; }

    void push_back(std::string_view clip);
    void erase(std::size_t index);
    void clear();
    void swap(ClipList& other) noexcept;
    // Moves tail's entries to the end of this list, its blocks as they are:
    // the cost is tail's number of blocks. tail is empty afterwards.
    void Append(ClipList&& tail);

    // The history file's bytes of the entries from index on: every entry
    // and its CR LF, in pieces valid until the list changes.
    std::vector<std::string_view> Formatted(std::size_t from = 0) const;
    // The size of the whole list's Formatted bytes.
    std::uint64_t FormattedSize() const { return FBytes; }

    const_iterator begin() const;
    const_iterator end() const;

    friend bool operator==(const ClipList& a, const ClipList& b);
    friend bool operator!=(const ClipList& a, const ClipList& b) { return !(a == b); }

    // A block of whole entries as the history file holds them.
    struct Block {
        ByteBuffer bytes;
        // Where each entry starts in bytes; it ends 2 bytes (its CR LF)
        // before the next one starts, or before the block's end. A block of
        // two or more entries is never larger than kBlockBytes.
        std::vector<std::uint32_t> starts;
        std::size_t Count() const { return starts.size(); }
        std::size_t Start(std::size_t j) const { return starts[j]; }
        std::size_t End(std::size_t j) const { return j + 1 < starts.size() ? starts[j + 1] : bytes.size(); }
        std::string_view Entry(std::size_t j) const;
    };
    // Adds a block at the end as it is: for readers of the history file that
    // found it in the list's own format.
    void AdoptBlock(Block&& block);

private:
    struct Place {
        std::size_t block;
        std::size_t entry;
    };

    Place Locate(std::size_t index) const;
    Block& BlockFor(std::size_t size);
    // The block, for a change: its own copy first if another list shares it.
    Block& Own(std::size_t block);

    std::vector<std::shared_ptr<Block>> FBlocks;
    std::vector<std::size_t> FFirst; // the list index of each block's first entry
    std::size_t FCount = 0;
    std::uint64_t FBytes = 0;

    friend class const_iterator;
};

class ClipList::const_iterator {
public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;
    using pointer = void;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    std::string_view operator*() const { return FList->FBlocks[FBlock]->Entry(FEntry); }
    const_iterator& operator++();
    const_iterator operator++(int)
    {
        const_iterator was = *this;
        ++*this;
        return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b)
    {
        return a.FBlock == b.FBlock && a.FEntry == b.FEntry;
    }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return !(a == b); }

private:
    friend class ClipList;
    const_iterator(const ClipList* list, std::size_t block, std::size_t entry)
        : FList(list)
        , FBlock(block)
        , FEntry(entry)
    {
    }
    const ClipList* FList = nullptr;
    std::size_t FBlock = 0;
    std::size_t FEntry = 0;
};

} // namespace morunata
