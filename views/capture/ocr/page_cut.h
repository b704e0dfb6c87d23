#pragma once

#include <optional>
#include <vector>

namespace kb::views::capture::ocr {

// A box on the prepared picture, in pixels; right and bottom are exclusive.
struct TextBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// What the engine's layout analysis found: the text blocks in reading order, and for each
// text line the block it belongs to.
struct PageLayout {
    std::vector<TextBox> blocks;
    struct Line {
        TextBox box;
        int block = 0;
    };
    std::vector<Line> lines;
};

// Where a page can be cut across into an upper and a lower half that two engines read at
// the same time, and whether the cut splits a block (the halves' texts then join as
// one block's lines) or falls between two.
struct PageCut {
    int y = 0;
    bool insideBlock = false;
};

// The cut that shares the lines' reading work most evenly, in a gap between lines, or
// none. Only a page whose text blocks stand one below the other in reading order is cut:
// with blocks side by side (columns) the halves would read in another order than the
// page. Each half keeps at least two lines.
std::optional<PageCut> halvingCut(const PageLayout& page);

}  // namespace kb::views::capture::ocr
