/*
 * Shows a label and its value as text or as a clock icon. Setters, theme changes and the window
 * watch all lead to refresh(), which chooses the form and writes the same string to the text part,
 * the accessible name and the tooltip.
 */
#include "ui/widgets/last_refreshed_label.h"

#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/window_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>

namespace ui {

LastRefreshedLabel::LastRefreshedLabel(QWidget *parent) : QWidget(parent), m_icon(new QLabel), m_text(new PaintedText)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The padding counts on both sides, so the icon's label asks for 4 + 16 + 4 = 24 px each way.
    m_icon->setContentsMargins(kClockIconPadding, kClockIconPadding, kClockIconPadding, kClockIconPadding);
    row->addWidget(m_icon);
    m_text->setMaxLines(2);
    m_text->setTone(Tone::Muted);
    const TextStyle s = textStyle(TextRole::BodySmall);
    m_text->setTextStyle(s.px, s.weight);
    m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    m_watch = new WindowSizeWatch(this, narrowAndCompactClass, [this] { refresh(); });
    connect(&theme(), &Notifier::changed, this, &LastRefreshedLabel::refresh);
    refresh();
}

void LastRefreshedLabel::setLabel(const QString &label)
{
    m_label = label;
    refresh();
}

void LastRefreshedLabel::setValue(const QString &value)
{
    m_value = value;
    refresh();
}

void LastRefreshedLabel::setIconOnly(bool iconOnly)
{
    m_iconOnly = iconOnly;
    refresh();
}

QString LastRefreshedLabel::text() const { return m_label + QStringLiteral(": ") + m_value; }

// A narrow window overrides a false m_iconOnly: the text shows only when no icon was asked for and
// the window is at least 600 px wide.
bool LastRefreshedLabel::showsIconOnly() const { return m_iconOnly || windowSizeOf(this).width() < kNarrowWindowWidth; }

void LastRefreshedLabel::refresh()
{
    const bool iconOnly = showsIconOnly();
    m_icon->setVisible(iconOnly);
    m_text->setVisible(!iconOnly);
    // Drawn again only for another colour: a live chart sets a new value every few seconds.
    if (const QColor color = theme().colors().onSurfaceVariant; color != m_iconColor || m_icon->pixmap().isNull()) {
        // Kept for the next comparison. The null test in the condition covers the first call, when
        // no pixmap exists yet.
        m_iconColor = color;
        m_icon->setPixmap(materialIcon(QStringLiteral("schedule"), color, kClockIconSize).pixmap(kClockIconSize, kClockIconSize));
    }
    // Set even while hidden, so the text is current when the window grows wide again.
    m_text->setText(text());
    setAccessibleName(text());
    setPlainToolTip(this, text());
}

void LastRefreshedLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Reads toolTip() back instead of composing the text again, so a click opens the same tooltip
    // as hovering.
    if (event->button() == Qt::LeftButton)
        QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
    QWidget::mouseReleaseEvent(event);
}

} // namespace ui
