/*
 * Finds a horizontal cut that splits a page's text lines into two halves of about equal reading
 * work. Lines are sorted top to bottom, then every gap between consecutive lines that leaves two
 * lines on each side is tried. The gap where the work above and below differ least is kept.
 */
#include "views/capture/ocr/page_cut.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kb::views::capture::ocr {

namespace {
constexpr int kMinLinesEachSide = 2;

// The engine reads a line scaled to a fixed height: its work follows width over height.
std::int64_t readingWork(const TextBox& line) {
    return std::int64_t(std::max(line.width(), 1)) * 64 / std::max(line.height(), 1);
}

// Each block must start no higher than the previous one ends. Bottoms are exclusive, so touching
// blocks pass, and so do lists of zero or one block.
bool blocksStandInReadingOrder(const std::vector<TextBox>& blocks) {
    for (std::size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i].top < blocks[i - 1].bottom) return false;
    return true;
}
}  // namespace

std::optional<PageCut> halvingCut(const PageLayout& page) {
    if (int(page.lines.size()) < 2 * kMinLinesEachSide) return std::nullopt;
    if (!blocksStandInReadingOrder(page.blocks)) return std::nullopt;
    std::vector<PageLayout::Line> lines = page.lines;
    // Stable, so lines with equal tops keep the layout's order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.box.top < b.box.top; });
    std::int64_t total = 0;
    for (const auto& line : lines) total += readingWork(line.box);

    std::optional<PageCut> best;
    std::int64_t bestImbalance = 0;
    std::int64_t above = 0;
    // Lines can overlap vertically, so the gap is measured from the lowest bottom of all lines so
    // far, not just from line i.
    int lowestBottom = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        above += readingWork(lines[i].box);
        lowestBottom = std::max(lowestBottom, lines[i].box.bottom);
        const auto& next = lines[i + 1];
        const bool enoughAbove = int(i + 1) >= kMinLinesEachSide;
        const bool enoughBelow = int(lines.size() - i - 1) >= kMinLinesEachSide;
        // A gap of at least one clear row between everything above and the next line.
        if (!enoughAbove || !enoughBelow || next.box.top <= lowestBottom) continue;
        // 2 × above − total equals the work above minus the work below. The strict test keeps the
        // uppermost of equally good cuts.
        const std::int64_t imbalance = std::llabs(2 * above - total);
        if (!best || imbalance < bestImbalance) {
            // Cuts halfway across the gap: a bottom of 100 and a next top of 110 give y = 105.
            // insideBlock compares only the two lines on either side of the cut.
            best = PageCut{(lowestBottom + next.box.top) / 2, lines[i].block == next.block};
            bestImbalance = imbalance;
        }
    }
    return best;
}

}  // namespace kb::views::capture::ocr
