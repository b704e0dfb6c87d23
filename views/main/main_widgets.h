#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string_view>

class QBoxLayout;

namespace kb::views::main {

// UTF-8 text from the layers below.
inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A white panel with a border, rounded corners and a soft shadow.
QFrame* makePanel(QWidget* parent = nullptr);
void makeIntoPanel(QFrame* frame);
// A bordered card inside a panel; `tinted` gives the light accent ground.
QFrame* makeCard(bool tinted, QWidget* parent = nullptr);
// A thin rule between groups.
QFrame* makeRule(QWidget* parent = nullptr);

// A label styled by its role (see the style sheet); text wraps unless it is a title.
QLabel* makeLabel(const QString& text, const char* role = nullptr, QWidget* parent = nullptr);

// An icon beside a heading, as one row; the icon is decorative.
QWidget* makeHeading(const QString& iconName, const QString& text, const char* role,
                     QWidget* parent = nullptr);

// One-line text that ends in an ellipsis where it does not fit; text() stays whole, for
// tooltips and screen readers.
class ElidedButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    // The text as drawn in the width the button has.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
class ElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

enum class ButtonKind { Primary, Secondary };
QPushButton* makeButton(const QString& text, ButtonKind kind, const QString& iconName = {},
                        QWidget* parent = nullptr);

// Re-applies the style sheet after a dynamic property that it matches has changed.
void restyle(QWidget* widget);

}  // namespace kb::views::main
