#include "views/main/main_style.h"

namespace kb::views::main {

QString mainStyleSheet() {
    return QStringLiteral(R"(
#mainFace, #mainPage { background: #f8fafc; }
#mainFace QLabel { color: #17202a; background: transparent; }
QScrollArea#mainScroll { background: #f8fafc; border: none; }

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
#mainFace QLabel[role="pill"] {
    color: #047857; background: #dcfce7; border: 1px solid #dcfce7; border-radius: 8px;
    padding: 2px 9px;
    font-size: 12px; font-weight: bold;
}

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
QPushButton[nav="true"]:checked {
    border-left: 5px solid #0f766e; background: #e6fffb; color: #115e59; font-weight: bold;
}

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
