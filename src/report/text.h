// The text report's colours and star row; its writer is text_report()
// (report/report.h), which writes what a pass shows as it comes.
#pragma once

#include <cstdint>

// The report's PC colours (text, background, highlight) and the length of
// its star row.
inline constexpr uint8_t kTextColour = 15, kBackgroundColour = 7, kHighlightColour = 4;
inline constexpr int kStarRowLength = 79;
