/*
 * Provides small factories and two widget subclasses shared by the main face. Each factory leaves
 * the look to the style sheet by setting dynamic properties and object names rather than colours.
 * The elided button and label keep their whole text() and cut it only when painting, to the room
 * their contents have. The sheet matches properties only at polish time, so code that changes a
 * matched property on a live widget calls restyle() to have the new look applied.
 */
#include "views/main/main_widgets.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "views/common/icons.h"
#include "views/main/main_style.h"

namespace kb::views::main {

// The room is the style's contents rectangle for this button, so the style's border and padding
// are taken off before the text is cut with a trailing ellipsis.
QString ElidedButton::shownText() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return option.fontMetrics.elidedText(text(), Qt::ElideRight, room.width());
}

// Draws the normal push button with only the option's text swapped for the cut one; text() itself
// is never changed.
void ElidedButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Replaces QLabel's own painting with a single line of text in the foreground colour, aligned as
// the label is.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

void makeIntoPanel(QFrame* frame) {
    frame->setProperty("panel", true);
    // The frame owns the shadow effect, and setting it replaces any graphics effect the frame had
    // before.
    auto* shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(15, 23, 42, 20));
    frame->setGraphicsEffect(shadow);
}

QFrame* makePanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    makeIntoPanel(panel);
    return panel;
}

QFrame* makeCard(bool tinted, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setProperty("card", tinted ? QVariant("tint") : QVariant(true));
    return card;
}

QFrame* makeRule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setProperty("rule", true);
    rule->setFixedHeight(1);
    return rule;
}

QLabel* makeLabel(const QString& text, const char* role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (role) label->setProperty("role", role);
    const QString r = role ? QString(role) : QString();
    // Only the roles listed here stay on one line; any other role, or none, wraps.
    const bool oneLine = r == "title" || r == "product" || r == "productSub" || r == "pill" ||
                         r == "heading" || r == "groupHeading" || r == "cardHeading" ||
                         r == "fieldLabel";
    label->setWordWrap(!oneLine);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* makeHeading(const QString& iconName, const QString& text, const char* role,
                     QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The icon is 22 pixels beside the "heading" role and 18 pixels beside any other role. It is
    // drawn at the row's device pixel ratio so it stays sharp on scaled screens.
    const int size = QString(role) == "heading" ? 22 : 18;
    auto* glyph = new QLabel(row);
    glyph->setPixmap(iconPixmap(iconName, colors::kAccent, size, row->devicePixelRatioF()));
    glyph->setFixedSize(size, size);
    glyph->setAccessibleName({});
    auto* label = makeLabel(text, role, row);
    layout->addWidget(glyph);
    layout->addWidget(label, 1);
    return row;
}

QPushButton* makeButton(const QString& text, ButtonKind kind, const QString& iconName,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Any kind other than Primary is marked "secondary".
    button->setProperty("kind", kind == ButtonKind::Primary ? "primary" : "secondary");
    button->setCursor(Qt::PointingHandCursor);
    // Enter presses a focused button too, as it does in a browser; outside a dialog this
    // makes no button the default one.
    button->setAutoDefault(true);
    if (!iconName.isEmpty()) {
        button->setIcon(
            icon(iconName, kind == ButtonKind::Primary ? colors::kWhite : colors::kText, 16));
        button->setIconSize(QSize(16, 16));
    }
    return button;
}

// Unpolish followed by polish makes the style read the sheet again against the widget's current
// properties; update() then repaints it.
void restyle(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace kb::views::main
