#pragma once

#include <QColor>
#include <QString>

namespace kb::views::main {

// The main face's palette.
namespace colors {
inline const QColor kPage{0xf8, 0xfa, 0xfc};
inline const QColor kText{0x17, 0x20, 0x2a};
inline const QColor kSecondary{0x62, 0x70, 0x84};
inline const QColor kAccent{0x0f, 0x76, 0x6e};
inline const QColor kStrongAccent{0x11, 0x5e, 0x59};
inline const QColor kBorder{0xdb, 0xe2, 0xea};
inline const QColor kCurrentSection{0xe6, 0xff, 0xfb};
inline const QColor kTint{0xf0, 0xfd, 0xfa};
inline const QColor kPillText{0x04, 0x78, 0x57};
inline const QColor kPill{0xdc, 0xfc, 0xe7};
inline const QColor kDanger{0xb4, 0x23, 0x18};
inline const QColor kWhite{0xff, 0xff, 0xff};
}  // namespace colors

// Widths and gaps in pixels.
inline constexpr int kOuterMargin = 18;
inline constexpr int kColumnGap = 24;
inline constexpr int kStackedGap = 16;
inline constexpr int kSidebarWidth = 290;
inline constexpr int kPanelPadding = 18;
// Room kept around panels inside a scrolled area, for their shadows.
inline constexpr int kShadowRoom = 6;
inline constexpr int kSettingsMaxWidth = 760;
// At this view width or less the columns and the parts of the header and panels stack.
inline constexpr int kStackWidth = 720;

// "Pictures", the platform's folder separator and "Kestrelbay": where quick save writes.
QString quickSaveFolderText();

// The face's style sheet; widgets pick their look by object name and by the dynamic
// properties "role" (labels), "kind" (buttons), "panel", "nav" and "invalid".
QString mainStyleSheet();

}  // namespace kb::views::main
