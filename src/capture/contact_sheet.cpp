/*
 * Builds one RGB picture out of many shrunken frames. The layout is fixed first and filled with
 * the background, then each frame is averaged down into the cell of its index, in whatever order
 * the calls come, and the result is encoded as a PNG. The sheet carries the cell size between
 * these steps.
 */
#include "capture/contact_sheet.h"

#include "capture/pending_file.h"

#include <stb_image_write.h>

#include <algorithm>

namespace {

constexpr std::uint8_t kBackground = 12;

// The frame pixels that thumbnail pixel i covers along one side: [first, last).
void span(int i, int thumbnailSide, int frameSide, int& first, int& last) {
    // Neighbouring spans meet without gap or overlap: 10 frame pixels over 3 thumbnail pixels give
    // [0, 3), [3, 6) and [6, 10). The product is taken in 64 bits so that it cannot overflow.
    first = static_cast<int>(static_cast<long long>(i) * frameSide / thumbnailSide);
    // At least one pixel wide, so the averaging never divides by zero.
    last = std::max(first + 1, static_cast<int>(static_cast<long long>(i + 1) * frameSide / thumbnailSide));
}

}  // namespace

ContactSheet makeContactSheet(int count, int frameWidth, int frameHeight) {
    ContactSheet sheet;
    sheet.thumbnailCount = count;
    sheet.thumbnailWidth = std::min(kThumbnailWidth, frameWidth);
    // Keeps the frame's proportions, rounded to nearest: 90 wide from 1920x1080 is 50.6, so 51.
    sheet.thumbnailHeight = std::max(1, (sheet.thumbnailWidth * frameHeight + frameWidth / 2) / frameWidth);
    // Fewer thumbnails than a full row narrow the sheet; a count of 0 still gets one empty cell.
    const int columns = std::clamp(count, 1, kSheetColumns);
    const int rows = std::max(1, (count + kSheetColumns - 1) / kSheetColumns);
    sheet.width = columns * (sheet.thumbnailWidth + kSheetGap) + kSheetGap;
    sheet.height = rows * (sheet.thumbnailHeight + kSheetGap) + kSheetGap;
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 3, kBackground);
    return sheet;
}

// The index must lie within the count the sheet was made for, as it is not checked here.
void placeThumbnail(ContactSheet& sheet, int index, const Frame& frame) {
    const int left = kSheetGap + (index % kSheetColumns) * (sheet.thumbnailWidth + kSheetGap);
    const int top = kSheetGap + (index / kSheetColumns) * (sheet.thumbnailHeight + kSheetGap);
    for (int y = 0; y < sheet.thumbnailHeight; ++y) {
        int firstRow = 0;
        int lastRow = 0;
        span(y, sheet.thumbnailHeight, frame.height, firstRow, lastRow);
        for (int x = 0; x < sheet.thumbnailWidth; ++x) {
            int firstColumn = 0;
            int lastColumn = 0;
            span(x, sheet.thumbnailWidth, frame.width, firstColumn, lastColumn);
            unsigned sum[3] = {0, 0, 0};
            for (int row = firstRow; row < lastRow; ++row) {
                // Frames come bottom row first; the sheet is top row first.
                const std::uint8_t* pixel = frame.pixels + (static_cast<std::size_t>(frame.height - 1 - row) * frame.width + firstColumn) * 4;
                // Frame pixels are four bytes; the fourth is ignored.
                for (int column = firstColumn; column < lastColumn; ++column, pixel += 4) {
                    sum[0] += pixel[0];
                    sum[1] += pixel[1];
                    sum[2] += pixel[2];
                }
            }
            const auto count = static_cast<unsigned>((lastRow - firstRow) * (lastColumn - firstColumn));
            std::uint8_t* target = sheet.rgb.data() + (static_cast<std::size_t>(top + y) * sheet.width + left + x) * 3;
            for (int channel = 0; channel < 3; ++channel) {
                // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 2.
                target[channel] = static_cast<std::uint8_t>((sum[channel] + count / 2) / count);
            }
        }
    }
}

bool writeContactSheet(const ContactSheet& sheet, const std::string& path) {
    PendingFile file(path);
    // The commit runs only once the PNG has been written to the temporary path.
    return stbi_write_png(file.temporaryPath().c_str(), sheet.width, sheet.height, 3, sheet.rgb.data(),
                          sheet.width * 3) != 0 &&
           file.commit();
}
