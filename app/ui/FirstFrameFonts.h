#pragma once

#include <utility>

namespace zorvi {

// The text styles (pixel size, weight) and icon sizes the ready shell's first
// frame shows. The start loads them ahead of that frame; the start-up
// benchmark's type-scale window paints exactly these.
inline constexpr std::pair<int, int> firstFrameTextStyles[] = {{19, 900}, {28, 800}, {22, 800}, {16, 700},
                                                               {14, 400}, {12, 400}, {13, 700}, {11, 700},
                                                               {14, 800}, {14, 600}, {15, 500}, {15, 700}};
inline constexpr int firstFrameIconSizes[] = {18, 20, 22, 24, 26};

} // namespace zorvi
