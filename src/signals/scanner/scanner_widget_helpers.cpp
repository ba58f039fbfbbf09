/*
 * Fills a shared coin choice that is still open, and paints a legend entry as a small widget made
 * of a dot and a text.
 */
#include "signals/scanner/scanner_widget_helpers.h"

#include "ui/layout_scale.h"
#include "ui/theme.h"
#include "widget_kit/hosted_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace sig {

void seedSharedSymbol(widget_kit::SharedSymbolSource *shared, const std::optional<QString> &symbol)
{
    if (!shared || shared->symbol())
        return;
    // White space alone counts as empty, so a stored "  " leaves the source untouched.
    if (!symbol || symbol->trimmed().isEmpty())
        return;
    shared->setSharedSymbolIfUnset(symbol);
}

// The entry is returned without a parent; the caller has to place it in a layout, which then gives
// it one. `context` serves only to scale the font.
QWidget *buildScannerLegendDot(const QColor &color, const QString &label, const QWidget *context)
{
    auto *entry = new QWidget;
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kScannerLegendDotGap);
    auto *dot = new QLabel;
    // The dot is painted on 16 x 16 pixels with a device pixel ratio of 2, so it still measures 8
    // x 8 in layout units and stays smooth on dense screens.
    constexpr int kRatio = 2;
    QPixmap pixmap(kScannerLegendDotSize * kRatio, kScannerLegendDotSize * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the label takes the pixmap.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0, 0, kScannerLegendDotSize, kScannerLegendDotSize));
    }
    dot->setPixmap(pixmap);
    dot->setFixedSize(kScannerLegendDotSize, kScannerLegendDotSize);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    // A label without a text role: its size is the scaled 11, not a role's.
    auto *text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    text->setFont(ui::theme().font(ui::scaledFontSize(context, 11)));
    row->addWidget(text, 0, Qt::AlignVCenter);
    entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return entry;
}

} // namespace sig
