/*
 * Supplies the display text of the quick-save folder and the one style sheet of the main face. The
 * sheet picks widgets by object name, such as #mainFace and its descendants, and by dynamic
 * properties that the widget factories set. A bool property set to true matches the string "true".
 * A rule that tests two properties, such as a nav button that is also current, is more specific
 * than either alone and wins over it. Property selectors are matched when a widget is polished, so
 * a property changed later shows only after the widget is restyled.
 */
#include "views/main/main_style.h"

#include <QDir>

namespace kb::views::main {

// This is display text only and creates no folder: joining with QDir::separator gives
// "Pictures\Kestrelbay" on Windows and "Pictures/Kestrelbay" on other platforms.
QString quickSaveFolderText() {
    return "Pictures" + QString(QDir::separator()) + "Kestrelbay";
}

// Label roles apply only under #mainFace, while the button, line edit, progress bar and scroll bar
// rules match wherever the sheet is applied. Button heights are pinned by equal minimum and
// maximum heights: 32 pixels by default, 34 for small and icon buttons, 52 for section navigation,
// 22 for text and 20 for link buttons.
QString mainStyleSheet() {
    // An invalid line edit gives up one pixel of padding for its thicker border, 2 + 9 = 11
    // against 1 + 10 = 11, so its text does not move when the flag toggles. The badge's radius of
    // 21 is half of the 42-pixel badge, which makes it a circle. The vertical scroll bar's arrow
    // lines get zero height, so only the handle shows on a clear track. Text and link buttons keep
    // a clear background on hover and mark focus only with a tinted ground. No rule matches kind
    // "secondary", so such buttons take the plain QPushButton look.
    return QStringLiteral(R"(
#mainFace, #mainPage { background: #f8fafc; }
#mainFace QLabel { color: #17202a; background: transparent; }
QScrollArea#mainScroll { background: #f8fafc; border: none; }
#mainColumn, #mainSections { background: transparent; }

QFrame[panel="true"] {
    background: #ffffff; border: 1px solid #dbe2ea; border-radius: 8px;
}
QFrame[card="true"] {
    background: #f8fafc; border: 1px solid #dbe2ea; border-radius: 8px;
}
QFrame[card="tint"] {
    background: #f0fdfa; border: 1px solid #b7ece3; border-radius: 8px;
}
QFrame[rule="true"] { background: #dbe2ea; border: none; max-height: 1px; min-height: 1px; }

#mainFace QLabel[role="secondary"] { color: #627084; }
#mainFace QLabel[role="status"] { color: #627084; font-size: 13px; }
#mainFace QLabel[role="title"] { font-size: 24px; font-weight: bold; }
#mainFace QLabel[role="product"] { font-size: 22px; font-weight: bold; }
#mainFace QLabel[role="productSub"] { color: #627084; font-size: 14px; }
#mainFace QLabel[role="heading"] { font-size: 20px; font-weight: bold; }
#mainFace QLabel[role="groupHeading"] { font-size: 16px; font-weight: bold; }
#mainFace QLabel[role="cardHeading"] { font-size: 14px; font-weight: bold; }
#mainFace QLabel[role="fieldLabel"] { font-weight: bold; }
#mainFace QLabel[role="fieldError"] { color: #b42318; font-size: 13px; }
#mainFace QLabel[role="notice"] {
    color: #92400e; background: #fffbeb; border: 1px solid #fcd34d; border-radius: 6px;
    padding: 6px 10px; font-size: 13px;
}
#mainFace QLabel[role="pill"] {
    color: #047857; background: #dcfce7; border: 1px solid #dcfce7; border-radius: 8px;
    padding: 2px 9px;
    font-size: 12px; font-weight: bold;
}

QPushButton, QCheckBox { outline: none; }
QPushButton {
    min-height: 32px; max-height: 32px; border-radius: 6px; padding: 0 14px;
    border: 1px solid #dbe2ea; background: #ffffff; color: #17202a;
}
QPushButton:hover { background: #f1f5f9; }
QPushButton:focus { border: 1px solid #0f766e; }
QPushButton:disabled { color: #94a3b8; }
QPushButton[kind="primary"] {
    background: #0f766e; border: 1px solid #0f766e; color: #ffffff; font-weight: bold;
}
QPushButton[kind="primary"]:hover { background: #115e59; border-color: #115e59; }
QPushButton[kind="primary"]:focus { border: 1px solid #17202a; }
QPushButton[kind="primary"]:disabled {
    background: #5f9f99; border-color: #5f9f99; color: #ffffff;
}
QPushButton[nav="true"] {
    min-height: 52px; max-height: 52px; text-align: left; padding: 0 14px;
    border: none; border-left: 5px solid transparent; border-radius: 0;
    background: transparent; color: #17202a; font-size: 15px;
}
QPushButton[nav="true"]:hover { background: #f1f5f9; }
QPushButton[nav="true"]:focus { border-left: 5px solid #b7ece3; }
QPushButton[nav="true"][current="true"] {
    border-left: 5px solid #0f766e; background: #e6fffb; color: #115e59; font-weight: bold;
}

QPushButton[small="true"] { min-height: 34px; max-height: 34px; padding: 0 10px; }
QPushButton[kind="icon"] {
    min-height: 34px; max-height: 34px; min-width: 34px; max-width: 34px; padding: 0;
}
QPushButton[kind="icon"][danger="true"] { border-color: #f3c1bc; }
QPushButton[kind="icon"][danger="true"]:hover { background: #fef3f2; }
QPushButton[kind="text"] {
    min-height: 22px; max-height: 22px; border: none; padding: 0; background: transparent;
    font-weight: bold; text-align: left; color: #17202a;
}
QPushButton[kind="link"] {
    min-height: 20px; max-height: 20px; border: none; padding: 0; background: transparent;
    color: #115e59; text-decoration: underline; text-align: left;
    font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 12px;
}
QPushButton[kind="text"]:hover, QPushButton[kind="link"]:hover { background: transparent; }
QPushButton[kind="text"]:focus, QPushButton[kind="link"]:focus {
    border: none; background: #e6fffb;
}

QFrame[card="row"] {
    background: #ffffff; border: 1px solid #dbe2ea; border-radius: 8px;
}
#mainFace QLabel#historyThumbnail { background: #eef2f6; border-radius: 6px; }
#mainFace QLabel#connectionBadge {
    border-radius: 21px; background: #e2e8f0;
}
#mainFace QLabel#connectionBadge[connected="true"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #059669, stop:1 #10b981);
}
#mainFace QLabel#captureTile {
    border-radius: 8px;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #059669, stop:1 #10b981);
}
#mainFace QLabel[role="empty"] {
    color: #627084; border: 1px dashed #cbd5e1; border-radius: 8px; padding: 22px 16px;
    background: #f8fafc;
}
QProgressBar {
    min-height: 18px; max-height: 18px; border: 1px solid #dbe2ea; border-radius: 6px;
    background: #f1f5f9; color: #17202a; text-align: center; font-size: 12px;
}
QProgressBar::chunk { background: #5eead4; border-radius: 5px; }

QLineEdit {
    min-height: 38px; border: 1px solid #dbe2ea; border-radius: 6px; padding: 0 10px;
    background: #ffffff; color: #17202a; selection-background-color: #0f766e;
}
QLineEdit:focus { border: 1px solid #0f766e; }
QLineEdit[invalid="true"] { border: 2px solid #b42318; padding: 0 9px; }

QCheckBox { spacing: 8px; color: #17202a; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #cbd5e1; border-radius: 3px; min-height: 40px; }
QScrollBar::handle:vertical:hover { background: #94a3b8; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)");
}

}  // namespace kb::views::main
