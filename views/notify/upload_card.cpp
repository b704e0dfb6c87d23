/*
 * Builds one upload notification card and handles its interaction. The constructor lays out a
 * preview, four elided text lines and square icon buttons. On first use it installs an
 * accessibility factory that presents linked cards as buttons. Hovering restyles the border and
 * shadow. A click on the card body, Return, Enter, Space or the accessible Press action all reach
 * openLink, which does nothing without a share link. Copy sends the value through the shell, then
 * shows a tick that a single-shot timer turns back after kCopiedMs.
 */
#include "views/notify/upload_card.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell_client/shell_client.h"
#include "views/common/cloud/notifications.h"
#include "views/common/cloud/time_texts.h"
#include "views/common/cover_image.h"
#include "views/common/icons.h"
#include "views/common/size_text.h"

namespace kb::views {

namespace {

// The preview box is fixed at 76 by 56 pixels; each card button is a 34-pixel square.
constexpr int kPreviewW = 76;
constexpr int kPreviewH = 56;
constexpr int kButton = 34;
const QColor kTeal(0x11, 0x5e, 0x59);
const QColor kGrey(0x62, 0x70, 0x84);

// A one-line label that ends in an ellipsis when its text does not fit.
class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr) : QLabel(parent) {
        full_ = text;
        setText(text);
        // A minimum width of 1 and the Ignored horizontal policy let the layout shrink the label
        // below its text width; paintEvent then draws what fits.
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        // Elides from the kept full text, not from text(), so widening the label again brings back
        // the characters that were cut.
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

  private:
    QString full_;
};

QLabel* line(const QString& text, int pixelSize, bool bold, const QColor& color, bool mono,
             QWidget* parent) {
    auto* label = new ElidedLabel(text, parent);
    QFont font = label->font();
    if (mono) {
        font.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Consolas", "monospace"});
        font.setStyleHint(QFont::Monospace);
    }
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The accessible name keeps the full text even when the painted text is elided.
    label->setAccessibleName(text);
    return label;
}

// The preview image scaled to cover the box, in its rounded corners.
QPixmap previewPixmap(const std::string& dataUrl) {
    QImage image;
    // Expects a "data:image/" prefix, and decodes everything after the first comma as base64. A
    // missing prefix, a missing comma or undecodable bytes leave the image null, so an empty
    // pixmap is returned and the constructor falls back to the icon.
    const std::size_t comma = dataUrl.find(',');
    if (dataUrl.starts_with("data:image/") && comma != std::string::npos)
        image = QImage::fromData(
            QByteArray::fromBase64(QByteArray::fromStdString(dataUrl.substr(comma + 1))));
    if (image.isNull()) return {};
    const QImage covered = coverImage(image, QSize(kPreviewW, kPreviewH));
    QPixmap box(kPreviewW, kPreviewH);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kPreviewW, kPreviewH), 8, 8);
    painter.setClipPath(clip);
    // Centres the covered image in the box, and the rounded clip cuts off any overflow. For
    // example, an 80x56 image is drawn at x = -2, losing 2 pixels on each side.
    painter.drawImage(QPoint((kPreviewW - covered.width()) / 2, (kPreviewH - covered.height()) / 2),
                      covered);
    return box;
}

QPushButton* cardButton(const QString& name, const QString& iconName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName("cardButton");
    button->setFixedSize(kButton, kButton);
    button->setIcon(icon(iconName, kTeal, 18));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Assistive tools see a card that opens its link as the button it acts as, with a Press
// action; a card without a link is a group of its texts and buttons.
class CardAccessible : public QAccessibleWidget {
  public:
    explicit CardAccessible(UploadCard* card)
        : QAccessibleWidget(
              card, card->notification().shareUrl ? QAccessible::Button : QAccessible::Grouping) {}
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Press is put first in the list, ahead of the widget's default actions.
        if (card()->notification().shareUrl) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        // Press acts only for a linked card; every other action name goes to the default handling.
        if (name == pressAction() && card()->notification().shareUrl)
            card()->activate();
        else
            QAccessibleWidget::doAction(name);
    }

  private:
    UploadCard* card() const { return static_cast<UploadCard*>(widget()); }
};

QAccessibleInterface* cardAccessible(const QString& className, QObject* object) {
    // Returns null for any other class or a non-widget, which leaves those objects to the other
    // factories.
    if (className != QLatin1String(UploadCard::staticMetaObject.className()) || !object ||
        !object->isWidgetType())
        return nullptr;
    return new CardAccessible(static_cast<UploadCard*>(object));
}

}  // namespace

UploadCard::UploadCard(const UploadNotification& notification, ShellClient& shell,
                       cloud::NotificationCenter& center, QWidget* parent)
    : QFrame(parent), notification_(notification), shell_(shell), center_(&center) {
    // A function-local static is initialised once per process, so the factory is installed once
    // however many cards are built.
    static const bool described = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    (void)described;
    setObjectName("uploadCard");
    setAccessibleName("Screenshot uploaded");
    setAccessibleDescription(QString::fromStdString(notification.title));
    setAttribute(Qt::WA_StyledBackground);
    // Applies the resting stylesheet. No shadow exists yet at this point, so setHovered skips the
    // shadow part.
    setHovered(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(11);

    preview_ = new QLabel(this);
    preview_->setObjectName("uploadPreview");
    preview_->setFixedSize(kPreviewW, kPreviewH);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(
        "#uploadPreview { background: #e6fffb; border-radius: 8px; border: none; }");
    QPixmap shown;
    if (notification.previewDataUrl) shown = previewPixmap(*notification.previewDataUrl);
    if (shown.isNull()) {
        shown = iconPixmap("check-circle", kTeal, 22, devicePixelRatioF());
        // Marks the icon fallback, so the stylesheet or tests can tell it apart from a real
        // preview.
        preview_->setProperty("placeholder", true);
    }
    preview_->setPixmap(shown);
    layout->addWidget(preview_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The stretches above and below centre the four lines vertically beside the preview.
    texts->addStretch(1);
    auto* heading = line("Screenshot uploaded", 14, true, QColor(0x0f, 0x17, 0x2a), false, this);
    title_ = line(QString::fromStdString(notification.title), 12, false, kGrey, false, this);
    value_ = line(QString::fromStdString(notification.copyValue()), 12, false, kTeal, true, this);
    const QString meta = QString::fromStdString(sizeText(notification.fileSize)) + " - " +
                         cloud::localTimeOfDayText(notification.createdAt);
    meta_ = line(meta, 12, false, kGrey, false, this);
    for (QLabel* label : {heading, title_, value_, meta_}) texts->addWidget(label);
    texts->addStretch(1);
    layout->addLayout(texts, 1);

    // Whether there is a link decides the Copy label, whether Open exists and whether the card
    // takes clicks and focus. Without a link, open_ stays null.
    const bool linked = notification.shareUrl.has_value();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    copy_ = cardButton(linked ? "Copy link" : "Copy ID", "copy", this);
    buttons->addWidget(copy_);
    if (linked) {
        open_ = cardButton("Open link", "external-link", this);
        buttons->addWidget(open_);
        connect(open_, &QPushButton::clicked, this, [this] { openLink(); });
    }
    dismiss_ = cardButton("Dismiss", "cross", this);
    buttons->addWidget(dismiss_);
    layout->addLayout(buttons);
    connect(copy_, &QPushButton::clicked, this, [this] { copyValue(); });
    connect(dismiss_, &QPushButton::clicked, this, [this] {
        // center_ is a guarded pointer, so Dismiss does nothing once the center is gone.
        if (center_) center_->dismiss();
    });

    copiedTimer_.setSingleShot(true);
    copiedTimer_.setInterval(kCopiedMs);
    connect(&copiedTimer_, &QTimer::timeout, this, [this] { showCopied(false); });

    if (linked) {
        // The whole card opens the link.
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets Tab reach the card, so the keys in keyPressEvent can open the link.
        setFocusPolicy(Qt::StrongFocus);
        setToolTip("Open screenshot link");
    }

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(15, 23, 42, 40));
    shadow->setBlurRadius(18);
    setGraphicsEffect(shadow);
}

void UploadCard::setHovered(bool hovered) {
    // The border darkens under the pointer when the card is a link.
    const bool linked = notification_.shareUrl.has_value();
    const char* border =
        linked && hovered ? "rgba(15, 118, 110, 0.46)" : "rgba(15, 118, 110, 0.22)";
    // The whole sheet is rebuilt on every hover change; only the border colour differs between the
    // two states.
    setStyleSheet(
        QString("#uploadCard { background: rgba(255, 255, 255, 0.98); border: 1px solid %1;"
                " border-radius: 10px; }"
                "#uploadCard QLabel { background: transparent; border: none; }"
                "#uploadCard:focus { border: 2px solid #0f766e; }"
                "QPushButton#cardButton { background: #f1f5f9; border: 1px solid "
                "#e2e8f0; border-radius: 8px; }"
                "QPushButton#cardButton:hover { background: #e6fffb; border-color: "
                "#14b8a6; }"
                "QPushButton#cardButton:focus { border: 2px solid #0f766e; }")
            .arg(border));
    // The shadow is found through graphicsEffect(). A hovered linked card gets a blur of 26 and
    // alpha 64 instead of 18 and 40.
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) {
        shadow->setBlurRadius(linked && hovered ? 26 : 18);
        shadow->setColor(QColor(15, 23, 42, linked && hovered ? 64 : 40));
    }
}

void UploadCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    setHovered(true);
}

void UploadCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    setHovered(false);
}

void UploadCard::mouseReleaseEvent(QMouseEvent* event) {
    // The buttons take their own clicks; only the card's own area reaches here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openLink();
    QFrame::mouseReleaseEvent(event);
}

void UploadCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Without a share link these keys go to the default handling.
    if (notification_.shareUrl &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        openLink();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void UploadCard::activate() {
    openLink();
}

void UploadCard::openLink() {
    if (notification_.shareUrl) shell_.openExternalUrl(*notification_.shareUrl);
}

void UploadCard::copyValue() {
    copyAndTick(notification_.copyValue());
}

GuardedTask UploadCard::copyAndTick(std::string value) {
    (void)co_await shell_.copyTextToClipboard(std::move(value));
    showCopied(true);
}

void UploadCard::showCopied(bool copied) {
    copied_ = copied;
    copy_->setIcon(icon(copied ? "check" : "copy", kTeal, 18));
    // A repeated copy restarts the timer, so the tick lasts 1800 ms from the latest copy.
    if (copied) copiedTimer_.start();
}

}  // namespace kb::views
