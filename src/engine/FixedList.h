#pragma once

#include <array>
#include <cstddef>

namespace vel
{

/** A list of at most capacity items stored in place, so filling it never
    allocates. appendIf adds an item or not without a branch, for loops whose
    keep-or-drop decision is unpredictable. Items beyond a full list are dropped. */
template <typename Item, size_t capacity>
class FixedList
{
public:
    void clear() noexcept { count = 0; }

    void push_back (const Item& item) noexcept { appendIf (item, true); }

    void appendIf (const Item& item, bool keep) noexcept
    {
        items[count] = item; // the spare slot takes it when the list is full
        count += (keep & (count < capacity)) ? 1 : 0;
    }

    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    const Item& operator[] (size_t i) const noexcept { return items[i]; }
    const Item* begin() const noexcept { return items.data(); }
    const Item* end() const noexcept { return items.data() + count; }

private:
    std::array<Item, capacity + 1> items {};
    size_t count = 0;
};

} // namespace vel
