/*
 * Builds the capture's floating toolbar and keeps it up to date. The constructor creates the tool
 * buttons, the colour button with its palette menu, four style lists and the action buttons, and
 * wires each to the controller. layoutButtons places them in one row of groups divided by thin
 * lines and sets the tab order. refresh reads the editor state each time: it hides the toolbar
 * when toolbarShown says so, or else places it by the selection, marks the active tool, shows only
 * the style list for that tool and enables the actions. A busy action's button shows a spinning
 * ring driven by a timer. paintEvent draws a blurred copy of the capture behind the panel, cached
 * by image and geometry.
 */
#include "views/capture/toolbar/capture_toolbar.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <cmath>

#include "views/capture/capture_controller.h"
#include "views/capture/export/capture_actions.h"
#include "views/capture/render/blur.h"
#include "views/capture/toolbar/palette_menu.h"
#include "views/capture/toolbar/toolbar_button.h"

namespace kb::views::capture {

namespace {

constexpr int kPadding = 4;
constexpr int kButtonGap = 2;
constexpr int kGroupGap = 4;
constexpr int kListWidth = 78;  // the lists may be up to 92 px wide
constexpr double kRadius = 7;
constexpr double kBackdropBlur = 8;

// The length is passed explicitly, so views that are not null-terminated convert correctly.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The list is as tall as a toolbar button so it lines up in the row. Strong focus lets Tab reach
// it.
QComboBox* makeList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setFixedSize(kListWidth, ToolbarButton::kSize);
    QFont font = list->font();
    font.setPixelSize(12);
    list->setFont(font);
    list->setCursor(Qt::ArrowCursor);
    list->setFocusPolicy(Qt::StrongFocus);
    // The near-white box of the toolbar's lists, with a drop-down of the same look
    // instead of the platform's grey arrow and square popup.
    list->setStyleSheet(
        "QComboBox { background: rgba(255, 255, 255, 235); color: #0b1117; border: none;"
        " border-radius: 7px; padding: 0 4px 0 8px; }"
        "QComboBox:focus { border: 2px solid #14b8a6; padding: 0 2px 0 6px; }"
        "QComboBox::drop-down { border: none; width: 18px; }"
        "QComboBox::down-arrow { image: url(:/kestrelbay/icons/list-chevron.svg);"
        " width: 12px; height: 12px; }"
        "QComboBox QAbstractItemView { background: #f8fafc; color: #0b1117;"
        " border: 1px solid rgba(15, 23, 42, 60); padding: 3px; outline: none;"
        " selection-background-color: #0f766e; selection-color: white; }");
    return list;
}

// Items are added in the options' order, so the index a list reports is also the index into the
// options array in the handlers below.
template <class Options>
void fill(QComboBox* list, const Options& options) {
    for (const auto& option : options) list->addItem(qs(option.text));
}

// Returns -1 for a value not in the array. setCurrentIndex(-1) then leaves the list with no
// current item.
template <class Value, std::size_t N>
int indexOf(const std::array<Value, N>& values, Value value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == value) return int(i);
    }
    return -1;
}

// The same lookup by each option's value; -1 when the value is not offered.
template <class Value, std::size_t N>
int optionIndex(const std::array<ListOption<Value>, N>& options, Value value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (options[i].value == value) return int(i);
    }
    return -1;
}

// The busy glyph: a three-quarter white ring, turned by `turn` (0 to 1).
QIcon spinningRing(double turn) {
    constexpr int kSide = 34;  // twice the glyph size, for sharp edges on a scaled screen
    QPixmap ring(kSide, kSide);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kSide / 2.0, kSide / 2.0);
    // The rotation turns where the gap of the ring falls.
    p.rotate(turn * 360.0);
    p.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap));
    // Qt takes arc angles in sixteenths of a degree, so 270 * 16 is three quarters of a circle.
    // The ring's outer edge is 14 px from the centre of the 34 px pixmap, leaving 3 px clear.
    p.drawArc(QRectF(-12, -12, 24, 24), 0, 270 * 16);
    return QIcon(ring);
}

}  // namespace

CaptureToolbar::CaptureToolbar(CaptureController& controller, CaptureActions& actions,
                               QWidget* parent)
    : QWidget(parent), controller_(controller), captureActions_(actions) {
    setAccessibleName("Capture toolbar");
    setCursor(Qt::ArrowCursor);
    // A press on a gap between the buttons belongs to the toolbar, not to the picture.
    setAttribute(Qt::WA_NoMousePropagation);
    // A translucent background lets the rounded corners show what lies behind the toolbar.
    setAttribute(Qt::WA_TranslucentBackground);

    // tools_ uses the same index as kToolButtons; toolButton and refresh rely on that match.
    for (std::size_t i = 0; i < kToolButtons.size(); ++i) {
        const ToolButtonSpec& spec = kToolButtons[i];
        tools_[i] =
            new ToolbarButton(ToolbarButton::Kind::Tool, qs(spec.label), qs(spec.glyph), this);
        connect(tools_[i], &QAbstractButton::clicked, this,
                [this, tool = spec.tool] { controller_.selectTool(tool); });
    }

    palette_ = new ToolbarButton(ToolbarButton::Kind::Tool, "Color", {}, this);
    palette_->setAccessibleName("Color palette");
    connect(palette_, &QAbstractButton::clicked, this, [this] {
        // The palette state is read at click time and toggled.
        const bool open = controller_.state().tools.paletteOpen;
        controller_.edit([open](EditorController& e) { e.setPaletteOpen(!open); });
    });
    // The menu is a child of the toolbar's parent, not of the toolbar, so refresh passes it
    // geometry in the parent's coordinates.
    menu_ = new PaletteMenu(controller_, parent);

    // lists_ is indexed by StyleList value; refresh turns the index back with StyleList(i).
    auto* shapes = lists_[std::size_t(StyleList::ShapeType)] = makeList(this);
    fill(shapes, kShapeTypeOptions);
    // activated is emitted only when the user picks an item, not when refresh sets the index, so
    // state changes do not echo back into the controller.
    connect(shapes, &QComboBox::activated, this, [this](int i) {
        controller_.edit([i](EditorController& e) { e.setShapeKind(kShapeTypeOptions[i].value); });
    });
    auto* lines = lists_[std::size_t(StyleList::LineStyle)] = makeList(this);
    fill(lines, kLineStyleOptions);
    connect(lines, &QComboBox::activated, this, [this](int i) {
        controller_.edit([i](EditorController& e) { e.setLineStyle(kLineStyleOptions[i].value); });
    });
    auto* sizes = lists_[std::size_t(StyleList::TextSize)] = makeList(this);
    for (int size : kFontSizes) sizes->addItem(qs(pixelOptionText(size)));
    connect(sizes, &QComboBox::activated, this, [this](int i) {
        controller_.edit([i](EditorController& e) { e.setFontSize(kFontSizes[i]); });
    });
    auto* widths = lists_[std::size_t(StyleList::LineWidth)] = makeList(this);
    for (int width : kStrokeWidths) widths->addItem(qs(pixelOptionText(width)));
    connect(widths, &QComboBox::activated, this, [this](int i) {
        controller_.edit([i](EditorController& e) { e.setStrokeWidth(kStrokeWidths[i]); });
    });

    for (const ActionButtonSpec& spec : kActionButtons) {
        auto* button =
            new ToolbarButton(ToolbarButton::Kind::Action, qs(spec.label), qs(spec.glyph), this);
        connect(button, &QAbstractButton::clicked, this,
                [this, command = spec.command] { controller_.run(command); });
        // Buttons are made for every action. layoutButtons shows and places only the ones the
        // controller offers.
        actions_[spec.command] = button;
    }
    // The upload stands out in teal.
    ToolbarButton* upload = actions_.at(CaptureAction::Upload);
    upload->setObjectName("uploadButton");
    upload->setLook({QColor(0x0f, 0x76, 0x6e), QColor(0x14, 0xb8, 0xa6), QColor(0x11, 0x5e, 0x59)});
    upload->hide();
    // A frame every 30 ms, about 33 per second.
    spin_.setInterval(30);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // One turn per 0.9 s.
        if (ToolbarButton* busy = spinning_ ? actionButton(*spinning_) : nullptr)
            busy->setIcon(spinningRing(double(spinClock_.elapsed() % 900) / 900.0));
    });
    layoutButtons();
    hide();
}

ToolbarButton* CaptureToolbar::toolButton(Tool tool) const {
    for (std::size_t i = 0; i < kToolButtons.size(); ++i) {
        if (kToolButtons[i].tool == tool) return tools_[i];
    }
    return nullptr;
}

ToolbarButton* CaptureToolbar::actionButton(const Command& command) const {
    // An action the controller does not offer has no button as far as callers are concerned, even
    // though the widget exists.
    if (const auto* action = std::get_if<CaptureAction>(&command);
        action && !controller_.offers(*action))
        return nullptr;
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// This order is the tab order: tools, palette, all four lists (hidden ones included), offered
// actions, then the colour menu's options.
std::vector<QWidget*> CaptureToolbar::focusTargets() const {
    std::vector<QWidget*> out(tools_.begin(), tools_.end());
    out.push_back(palette_);
    out.insert(out.end(), lists_.begin(), lists_.end());
    for (const ActionButtonSpec& spec : kActionButtons) {
        if (ToolbarButton* button = actionButton(spec.command)) out.push_back(button);
    }
    for (QWidget* option : menu_->options()) out.push_back(option);
    return out;
}

void CaptureToolbar::layoutButtons() {
    const int step = ToolbarButton::kSize + kButtonGap;
    int x = kPadding;
    for (ToolbarButton* tool : tools_) {
        tool->move(x, kPadding);
        x += step;
    }
    // Each later group starts with a thin line.
    x += kGroupGap - kButtonGap;
    separatorX_[0] = x;
    x += 1 + kGroupGap;
    palette_->move(x, kPadding);
    x += step;
    // All four lists share one slot, since refresh shows at most one at a time.
    for (QComboBox* list : lists_) list->move(x, kPadding);
    x += kListWidth + kGroupGap;
    separatorX_[1] = x;
    x += 1 + kGroupGap;
    // Records whether upload was offered at this layout, so refresh can lay the row out again when
    // that changes.
    uploadShown_ = controller_.offers(CaptureAction::Upload);
    for (const auto& spec : kActionButtons) {
        ToolbarButton* button = actions_.at(spec.command);
        const bool offered = actionButton(spec.command) != nullptr;
        button->setVisible(offered);
        if (!offered) continue;
        button->move(x, kPadding);
        x += step;
    }
    // The last button's gap is replaced by the padding. The height is one button plus padding
    // above and below.
    x += kPadding - kButtonGap;
    setFixedSize(x, ToolbarButton::kSize + 2 * kPadding);

    // Tab goes along the row, then into the colour menu.
    const std::vector<QWidget*> order = focusTargets();
    // Chaining each pair builds the whole tab sequence in focusTargets' order.
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void CaptureToolbar::refresh() {
    const EditorState& s = controller_.state();
    // This is true when upload appears and also when it goes away; either way the row's width
    // changes.
    const bool newlyOffered = controller_.offers(CaptureAction::Upload) != uploadShown_;
    if (newlyOffered) layoutButtons();
    // The upload button's title says whether a token is saved, as each capture opens.
    if (s.session.overlayActive && uploadShown_ && (!overlayWasActive_ || newlyOffered))
        refreshUploadTitle();
    overlayWasActive_ = s.session.overlayActive;
    refreshActions();
    QWidget* focus = QApplication::focusWidget();
    // The palette menu is not a child of the toolbar, so it is checked separately.
    const bool focusInside = focus && (isAncestorOf(focus) || menu_->isAncestorOf(focus));
    if (!toolbarShown(s)) {
        heldFocus_ = nullptr;
        // Focus moves to the parent before hiding, so it is not left on a hidden widget.
        if (focusInside && parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
        hide();
        menu_->hide();
        return;
    }
    const Point at = toolbarPosition(*s.selection, controller_.stageSize());
    // The position is rounded to whole pixels before moving.
    move(int(std::lround(at.x)), int(std::lround(at.y)));

    for (std::size_t i = 0; i < kToolButtons.size(); ++i)
        tools_[i]->setActive(kToolButtons[i].tool == s.tools.tool);
    const Style& style = s.tools.style;
    palette_->setSwatch(QColor::fromRgb(style.color.rgb));
    palette_->setActive(s.tools.paletteOpen);

    const StyleList shown = styleListFor(s.tools.tool);
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        QComboBox* list = lists_[i];
        const StyleList kind = StyleList(i);
        if (kind != shown) {
            // A focused list hands focus to the palette before it hides, so keyboard focus stays
            // in the toolbar.
            if (list->hasFocus()) palette_->setFocus(Qt::OtherFocusReason);
            list->hide();
            continue;
        }
        const QString title = qs(styleListTitle(s.tools.tool));
        list->setToolTip(title);
        list->setAccessibleName(title);
        // The list sends no signals while its index follows the state.
        const QSignalBlocker quiet(list);
        switch (kind) {
            case StyleList::ShapeType:
                list->setCurrentIndex(optionIndex(kShapeTypeOptions, style.shapeKind));
                break;
            case StyleList::LineStyle:
                list->setCurrentIndex(optionIndex(kLineStyleOptions, style.lineStyle));
                break;
            case StyleList::TextSize:
                list->setCurrentIndex(indexOf(kFontSizes, style.fontSize));
                break;
            case StyleList::LineWidth:
                list->setCurrentIndex(indexOf(kStrokeWidths, style.strokeWidth));
                break;
        }
        list->show();
    }

    // This runs for every created action button, offered or not.
    for (auto& [command, button] : actions_) setActionEnabled(button, buttonEnabled(s, command));

    show();
    raise();
    // The palette button's rect is moved from toolbar to parent coordinates, where the menu lives.
    menu_->refresh(palette_->geometry().translated(pos()), s.tools.paletteOpen);
    update();
}

void CaptureToolbar::refreshActions() {
    const std::optional<CaptureAction> busy = controller_.state().session.busyAction;
    // Nothing changes while the busy action stays the same, so the clock is not restarted on each
    // refresh.
    if (busy == spinning_) return;
    if (ToolbarButton* was = spinning_ ? actionButton(*spinning_) : nullptr) was->setIcon(QIcon());
    spinning_ = busy;
    if (ToolbarButton* now = busy ? actionButton(*busy) : nullptr) {
        // The clock restarts so every spin begins from angle 0.
        spinClock_.start();
        now->setIcon(spinningRing(0));
        spin_.start();
    } else {
        spin_.stop();
    }
}

void CaptureToolbar::setActionEnabled(ToolbarButton* button, bool enabled) {
    // Qt hands the focus of a button that turns off to the next one, Clear, where a
    // second Space would wipe the capture. The toolbar keeps it meanwhile and gives it
    // back when the button turns on again, unless the user has moved it.
    if (!enabled && button->hasFocus()) {
        heldFocus_ = button;
        setFocus(Qt::OtherFocusReason);
    }
    button->setEnabled(enabled);
    // heldFocus_ is released once its button is enabled again. Focus goes back only if the toolbar
    // still holds it.
    if (enabled && heldFocus_ == button) {
        heldFocus_ = nullptr;
        if (hasFocus()) button->setFocus(Qt::OtherFocusReason);
    }
}

GuardedTask CaptureToolbar::refreshUploadTitle() {
    // refreshUploadTitle is a coroutine: refresh returns at once, and the tooltip changes when the
    // title arrives.
    const std::string title = co_await captureActions_.uploadButtonTitle();
    // The accessible name stays "Upload"; only the title tells what is missing.
    actions_.at(CaptureAction::Upload)->setToolTip(qs(title));
}

const QImage& CaptureToolbar::backdrop() {
    const QImage& image = controller_.image();
    const QRect here = geometry();
    // The blur is reused while the image and the toolbar's geometry are unchanged; a move or
    // resize blurs again.
    if (image.cacheKey() == backdropImage_ && here == backdropRect_) return backdrop_;
    backdropImage_ = image.cacheKey();
    backdropRect_ = here;
    backdrop_ = QImage();
    const Size stage = controller_.stageSize();
    // A null image or an empty stage leaves the backdrop empty, and paintEvent then skips it. The
    // negated comparisons also catch a NaN size.
    if (image.isNull() || !(stage.width > 0) || !(stage.height > 0)) return backdrop_;
    // What lies behind, blurred: taken from the capture at stage resolution with a
    // margin, so the blur near the edges sees real neighbours.
    const double sx = image.width() / stage.width, sy = image.height() / stage.height;
    const int reach = blurReach(kBackdropBlur);
    // The patch reaches `reach` pixels past the toolbar on each side and is filled black first, so
    // any part the capture does not cover starts black.
    const QRect around = here.adjusted(-reach, -reach, reach, reach);
    QImage patch(around.size(), QImage::Format_ARGB32_Premultiplied);
    patch.fill(Qt::black);
    {
        QPainter p(&patch);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(
            QRectF(0, 0, around.width(), around.height()), image,
            QRectF(around.x() * sx, around.y() * sy, around.width() * sx, around.height() * sy));
    }
    gaussianBlur(patch, kBackdropBlur, BlurEdge::Extend);
    // The margin is cut off again, keeping only the toolbar's own area: the copy starts at (reach,
    // reach).
    backdrop_ = patch.copy(reach, reach, here.width(), here.height());
    return backdrop_;
}

void CaptureToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset lets the 1 px outline fall on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    panel.addRoundedRect(box, kRadius, kRadius);
    p.save();
    // Clipping to the rounded panel keeps the backdrop and shading out of the corners.
    p.setClipPath(panel);
    const QImage& behind = backdrop();
    if (!behind.isNull()) p.drawImage(0, 0, behind);
    // Outside the selection the stage is shaded; the blur shows it so.
    QPainterPath shaded = panel;
    if (const auto& selection = controller_.state().selection) {
        QPainterPath inside;
        // The selection is in the parent's coordinates; subtracting the toolbar's position brings
        // it into the toolbar's.
        inside.addRect(
            QRectF(selection->x - x(), selection->y - y(), selection->width, selection->height));
        shaded = panel.subtracted(inside);
    }
    // The extra shade goes only outside the selection, then the panel tint covers everything, so
    // the two areas keep their difference.
    p.fillPath(shaded, QColor(0x05, 0x07, 0x0a, 0x7a));
    p.fillPath(panel, QColor(0x0c, 0x10, 0x16, 0xb8));
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 0x24), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(panel);
    p.setPen(QPen(QColor(255, 255, 255, 0x1f), 1));
    // The +0.5 puts each 1 px separator on a whole pixel column, 2 px inside the padding at top
    // and bottom.
    for (int sx : separatorX_)
        p.drawLine(QPointF(sx + 0.5, kPadding + 2), QPointF(sx + 0.5, height() - kPadding - 2));
}

}  // namespace kb::views::capture
