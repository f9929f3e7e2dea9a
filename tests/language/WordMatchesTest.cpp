#include "language/WordMatches.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tesk {
namespace {

// A list of n matches whose ranges tell them apart.
WordMatches numbered(int n) {
    WordMatches list;
    for (int i = 0; i < n; ++i)
        list.push_back({{i, i + 1}, nullptr});
    return list;
}

void expectNumbered(const WordMatches& list, int n) {
    ASSERT_EQ(list.size(), std::size_t(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(list[std::size_t(i)].range, (TextRange{i, i + 1})) << i;
}

// Lists in place and on the heap keep their matches through growing,
// copying, moving and assigning, and a moved-from list is empty and usable.
TEST(WordMatches, KeepTheirMatchesInPlaceAndOnTheHeap) {
    const int inPlace = int(WordMatches::inPlace);
    for (int n : {0, 1, inPlace - 1, inPlace, inPlace + 1, 3 * inPlace + 5}) {
        WordMatches list = numbered(n);
        expectNumbered(list, n);
        EXPECT_GE(list.capacity(), list.size());

        WordMatches copy(list);
        expectNumbered(copy, n);
        EXPECT_EQ(copy, list);

        WordMatches moved(std::move(copy));
        expectNumbered(moved, n);
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): the moved-from state
        copy.push_back({{7, 1}, nullptr});
        EXPECT_EQ(copy.size(), 1u);

        // Assigning over lists of every size, both ways.
        for (int m : {0, 2, inPlace + 3}) {
            WordMatches target = numbered(m);
            target = list;
            expectNumbered(target, n);
            WordMatches other = numbered(m);
            other = std::move(target);
            expectNumbered(other, n);
        }
        WordMatches self = numbered(n);
        self = *&self;
        expectNumbered(self, n);

        list.clear();
        EXPECT_TRUE(list.empty());
        list.append(moved.data(), moved.size());
        EXPECT_EQ(list, moved);
    }
    // A writer that reserves room and writes through a pointer, past the
    // matches in place.
    for (int n : {3, inPlace + 2}) {
        WordMatches list = numbered(2);
        list.reserve(2 + std::size_t(n));
        WordMatch* out = list.end();
        for (int i = 2; i < 2 + n; ++i)
            *out++ = {{i, i + 1}, nullptr};
        list.setEnd(out);
        expectNumbered(list, 2 + n);
    }
    EXPECT_NE(numbered(3), numbered(4));
    EXPECT_EQ((WordMatches{{{0, 1}, nullptr}, {{1, 2}, nullptr}}), numbered(2));
}

} // namespace
} // namespace tesk
