/*
 * Builds the widgets that frame forecast evidence: titled panels, horizon comparison grids, notes
 * and collapsible tiles. Notes and tile headers paint their own text, so both measure it with
 * forecastWrappedTextHeight and report the result through heightForWidth. Panels and notes are
 * returned without a parent and belong to whoever adds them to a layout. After a change of text
 * scale refreshForecastTextScale has to run over the tree, since panel titles store their size and
 * layouts keep earlier heights. Widgets are found again by object name or by the
 * kForecastElementKey property.
 */
#include "analytics/forecasts/forecast_panels.h"

#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "l10n/app_localizations.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"

#include <QHBoxLayout>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace analytics {

namespace forecast_panel_parts {

constexpr int kPanelIcon = 18;
// Like kNotePx, a base size that passes through ui::scaledFontSize before use; the tile header's
// sizes further down are used as they are.
constexpr int kPanelTitlePx = 12;
constexpr int kPanelMargin = ui::kSpacingS + ui::kSpacingXxs;          // 10
constexpr int kIconGap = ui::kSpacingXs + ui::kSpacingXxs + 1;         // 7
constexpr int kNotePx = 10;
constexpr double kPanelFill = 0.30;
constexpr double kHalf = 0.5;
constexpr double kNoteFill = 0.06;
constexpr double kNoteBorder = 0.30;
// PaintedText takes a line limit, so a very large count stands for "no limit".
constexpr int kUnlimitedLines = 1000;
// The width offered by the size hints while a widget has none of its own.
constexpr int kHintWidth = 400;

// Replaces the alpha instead of multiplying it: a colour that is already half transparent, given
// 0.3, ends at 0.3 and not 0.15. `a` runs from 0 to 1.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// The box behind a panel. It paints only the background and the icon; title and content are child
// widgets in the layout forecastPanel installs, so the layout's margins and the painted icon
// position must stay in step.
class PanelFrame : public QWidget {
public:
    PanelFrame(std::optional<QColor> accent, QIcon icon) : m_accent(accent), m_icon(std::move(icon)) {}
    // Room above the box inside the widget (the comparison panels' top margin).
    void setTopMargin(int margin)
    {
        m_top = margin;
        // The layout must already be installed, as forecastPanel does; there is no check for null.
        auto *l = layout();
        // Moves the contents down by as much as paintEvent moves the box and icon: a margin of 6
        // gives a top inset of 16. The sum starts from the constant, so a second call replaces the
        // first margin and does not add to it.
        l->setContentsMargins(kPanelMargin, kPanelMargin + margin, kPanelMargin, kPanelMargin);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the top edge moves, which leaves the strip above the box unpainted. Without an
        // accent the border takes the neutral outline colour.
        ui::paintRoundedBox(p, QRectF(rect()).adjusted(0, m_top, 0, 0),
                            {withAlpha(c.surfaceContainerHighest, kPanelFill), m_accent ? withAlpha(*m_accent, kHalf) : c.outlineVariant,
                             ui::kRadiusM});
        m_icon.paint(&p, QRect(kPanelMargin, kPanelMargin + m_top, kPanelIcon, kPanelIcon));
    }

private:
    std::optional<QColor> m_accent;
    QIcon m_icon;
    int m_top = 0;
};

// A note painted whole: the tinted box, the icon and the wrapped text.
class NoteBox : public QWidget {
public:
    NoteBox(bool warning, QString text) : m_warning(warning), m_text(std::move(text))
    {
        // Minimum, not Fixed: a fixed height would be the size hint, and the height is heightForWidth.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The text is painted and not held by a label, so assistive technology can only read it
        // from here.
        setAccessibleName(m_text);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The size follows the window's class (compact or wide): it is part of the key.
        const double px = ui::scaledFontSize(this, kNotePx);
        // Layouts ask for the same width repeatedly, so the last result is kept. The text has no
        // setter and is therefore not in the key; code that changes it would have to reset
        // m_measured. The icon sets the least height when the text is shorter.
        if (m_measured.width != width || m_measured.px != px)
            m_measured = {width, px, 2 * ui::kSpacingS + std::max(ui::kSmallIconSize, textRect(width).height())};
        return m_measured.height;
    }
    // A guess of one line; the layout takes the height from heightForWidth.
    QSize sizeHint() const override
    {
        const int line = QFontMetrics(textFont()).height();
        return QSize(width() > 0 ? width() : kHintWidth, 2 * ui::kSpacingS + std::max(ui::kSmallIconSize, line));
    }
    // Zero width lets a layout squeeze the note below its hinted width; the text then wraps into
    // more lines.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        // One colour drives text, icon, fill and border, the last two at reduced opacity.
        const QColor color = m_warning ? cautionColor(c) : mutedTextColor(c);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintRoundedBox(p, QRectF(rect()), {withAlpha(color, kNoteFill), withAlpha(color, kNoteBorder), ui::kRadiusM});
        ui::materialIcon(m_warning ? QStringLiteral("warning_amber") : QStringLiteral("info_outline"), color, ui::kSmallIconSize)
            .paint(&p, QRect(ui::kSpacingS, ui::kSpacingS, ui::kSmallIconSize, ui::kSmallIconSize));
        p.setFont(textFont());
        p.setPen(color);
        const QRect box = textRect(width());
        // Centres the text in the space between the paddings. With an icon of 16 px and a text of
        // 12 px the note has 16 px inside, so the text moves down by 2; a text taller than the
        // icon fills the space and stays put.
        p.drawText(box.translated(0, (height() - 2 * ui::kSpacingS - box.height()) / 2), Qt::TextWordWrap | Qt::AlignLeft, m_text);
    }

private:
    QFont textFont() const { return ui::theme().font(ui::scaledFontSize(this, kNotePx)); }
    int textLeft() const { return 2 * ui::kSpacingS + ui::kSmallIconSize; }
    QRect textRect(int width) const
    {
        // What remains between the icon column and the right padding. At least 1, so a very narrow
        // widget never asks for wrapping into a zero or negative width.
        const int w = std::max(1, width - textLeft() - ui::kSpacingS);
        return QRect(textLeft(), ui::kSpacingS, w, forecastWrappedTextHeight(textFont(), m_text, w));
    }

    bool m_warning;
    QString m_text;
    struct Measured {
        // Matches no real width, so the first call measures.
        int width = -1;
        double px = 0;
        int height = 0;
    };
    mutable Measured m_measured;
};

// Wrapped to as many lines as the text needs.
ui::PaintedText *wrappedText(const QString &text, double px, int weight, const QColor &color)
{
    auto *t = new ui::PaintedText(text);
    t->setTextStyle(px, weight);
    t->setColor(color);
    t->setMaxLines(kUnlimitedLines);
    t->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    t->setSizePolicy(policy);
    return t;
}


} // namespace forecast_panel_parts

// Puts a title row above `content`, which becomes a child of the returned frame; a null `content`
// gives a panel with the title row alone. The accent colours title, icon and border; without one,
// title and icon use the primary colour.
QWidget *forecastPanel(const QString &id, const QString &title, QWidget *content, const QString &icon, std::optional<QColor> accent)
{
    using namespace forecast_panel_parts;
    const ui::ColorScheme &c = ui::theme().colors();
    const QColor titleColor = accent.value_or(c.primary);
    auto *frame = new PanelFrame(accent, ui::materialIcon(icon, titleColor, kPanelIcon));
    frame->setObjectName(QStringLiteral("forecast-panel:") + id);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    column->setSpacing(ui::kSpacingS);
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    // Keeps 18 + 7 = 25 px free, so after the margin of 10 the title starts at x = 35, clear of
    // the icon.
    header->addSpacing(kPanelIcon + kIconGap); // the icon is painted by the frame
    // The row is at least as tall as the icon, otherwise a short title would let the content slide
    // up under it.
    header->addStrut(kPanelIcon);
    // The size is worked out while the frame has no parent yet and is then stored in the title;
    // refreshForecastTextScale sets it again from the widget tree it is given.
    auto *titleText = wrappedText(title, ui::scaledFontSize(frame, kPanelTitlePx), QFont::DemiBold, titleColor);
    titleText->setObjectName(QStringLiteral("forecast-panel-title:") + id);
    titleText->setAccessibleName(title);
    header->addWidget(titleText, 1, Qt::AlignVCenter);
    column->addLayout(header);
    if (content)
        column->addWidget(content);
    return frame;
}

QWidget *horizonComparisonPanel(const QString &id, const QString &title, const QString &icon, const QList<int> &horizons,
                                QList<MetricsTableRow> rows, const l10n::AppLocalizations &t)
{
    QStringList labels;
    for (int h : horizons)
        labels << horizonLabel(h);
    auto *table = new ForecastMetricsTable(MetricsTableModel{id, t.forecastCardMetric(), labels, std::move(rows)});
    // The key goes into the property that findForecastElement also searches, beside object names.
    table->setProperty(kForecastElementKey, QStringLiteral("forecast-comparison:") + id);
    table->setAccessibleName(title);
    QWidget *panel = forecastPanel(id, title, table, icon);
    // Valid because forecastPanel creates a PanelFrame on every path, with its layout installed;
    // the cast has no runtime check, so a change of that type must be made here too.
    static_cast<forecast_panel_parts::PanelFrame *>(panel)->setTopMargin(ui::kSpacingS);
    return panel;
}

QWidget *forecastNote(const QString &text, bool warning, const QString &key)
{
    auto *note = new forecast_panel_parts::NoteBox(warning, text);
    // An empty key leaves the note unnamed.
    if (!key.isEmpty())
        note->setObjectName(key);
    return note;
}

namespace forecast_panel_parts {

constexpr double kHoverTint = 0.08;
constexpr int kTitlePx = 14;
constexpr int kSubtitlePx = 12;

// The tile's header painted whole: title, wrapped subtitle and chevron; a checkable button that
// takes the focus and toggles on a click, Space or Enter.
class TileHeader : public QAbstractButton {
public:
    TileHeader(QString title, QString subtitle) : m_title(std::move(title)), m_subtitle(std::move(subtitle))
    {
        // The checked state means "open": a click flips it and emits toggled, which
        // ForecastExpansionTile turns into showing or hiding its children.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_title);
        setAccessibleDescription(m_subtitle);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Keeps the height for the last width only. The key holds just the width, so code that
        // changes either text would have to reset it. The chevron sets the least height if both
        // texts together are shorter.
        if (m_measured.first != width)
            m_measured = {width, 2 * ui::kSpacingXs + std::max(ui::kSmallIconSize, titleHeight(width) + subtitleHeight(width))};
        return m_measured.second;
    }
    // A guess of one subtitle line; the layout takes the height from heightForWidth.
    QSize sizeHint() const override
    {
        const int h = QFontMetrics(titleFont()).height() + QFontMetrics(subtitleFont()).height();
        return QSize(width() > 0 ? width() : kHintWidth, 2 * ui::kSpacingXs + std::max(ui::kSmallIconSize, h));
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // click() takes the same path as the mouse, so the tile sees an ordinary toggle. Returning
        // afterwards keeps the base class from handling the key as well; Space is left to it.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        // paintEvent reads the hover state from underMouse(), so entering and leaving must each
        // request a repaint.
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover, press and focus share the tint; focus alone adds the outline.
        if (underMouse() || isDown() || hasFocus()) {
            p.setPen(hasFocus() ? QPen(c.primary, ui::kBorderWidth) : Qt::NoPen);
            p.setBrush(withAlpha(c.primary, kHoverTint));
            // Half a pixel inwards puts the middle of the outline on pixel centres, so a thin line
            // is not blurred or cut at the widget's edge.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusS, ui::kRadiusS);
        }
        const int w = textWidth(width());
        const int titleLines = titleHeight(width());
        p.setFont(titleFont());
        p.setPen(c.onSurface);
        p.drawText(QRect(ui::kSpacingXs, ui::kSpacingXs, w, titleLines), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
        p.setFont(subtitleFont());
        p.setPen(c.onSurfaceVariant);
        // The subtitle starts where the measured title ends. The rectangle is deliberately taller
        // than the space left, so it does not clip the last line.
        p.drawText(QRect(ui::kSpacingXs, ui::kSpacingXs + titleLines, w, height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   m_subtitle);
        const QRect chevron(width() - ui::kSpacingXs - ui::kSmallIconSize, (height() - ui::kSmallIconSize) / 2, ui::kSmallIconSize,
                            ui::kSmallIconSize);
        ui::materialIcon(isChecked() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), c.onSurfaceVariant,
                         ui::kSmallIconSize)
            .paint(&p, chevron);
    }

private:
    QFont titleFont() const { return ui::theme().font(kTitlePx, QFont::DemiBold); }
    QFont subtitleFont() const { return ui::theme().font(kSubtitlePx); }
    // Takes off both side paddings, the chevron and the gap before it. Measuring and painting both
    // use this width, so lines break at the same places in each.
    int textWidth(int width) const { return std::max(1, width - 2 * ui::kSpacingXs - ui::kSpacingS - ui::kSmallIconSize); }
    // Wrapped, as tall as the fonts that draw them (a fallback font's lines may be taller).
    int titleHeight(int width) const
    {
        return forecastWrappedTextHeight(titleFont(), m_title, textWidth(width));
    }
    int subtitleHeight(int width) const
    {
        return forecastWrappedTextHeight(subtitleFont(), m_subtitle, textWidth(width));
    }

    QString m_title;
    QString m_subtitle;
    mutable std::pair<int, int> m_measured{-1, 0};
};

} // namespace forecast_panel_parts

// Creates the header and an empty container for the children; `build` fills the container on the
// first opening, which is at once when `open` is true.
ForecastExpansionTile::ForecastExpansionTile(const QString &key, const QString &title, const QString &subtitle,
                                             std::function<void(QVBoxLayout *)> build, bool open, QWidget *parent)
    : QWidget(parent), m_build(std::move(build)), m_header(new forecast_panel_parts::TileHeader(title, subtitle)),
      m_children(new QWidget)
{
    setObjectName(key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXs);
    m_header->setObjectName(key + QStringLiteral(":tile"));
    column->addWidget(m_header);
    auto *children = new QVBoxLayout(m_children);
    children->setContentsMargins(0, 0, 0, 0);
    children->setSpacing(ui::kSpacingS);
    m_children->hide();
    column->addWidget(m_children);
    // Runs before the connection below, so the initial state does not emit the tile's toggled
    // signal.
    setOpen(open);
    connect(m_header, &QAbstractButton::toggled, this, [this](bool on) {
        // setOpen stores m_open before it touches the header, so a signal that reports the state
        // already held is ignored.
        if (on == m_open)
            return;
        setOpen(on);
        Q_EMIT toggled(on);
    });
}

// Opens or closes without emitting the tile's toggled signal; only the header's connection emits
// it, after a user's toggle. Closing hides the children and keeps them, so reopening does not
// build again.
void ForecastExpansionTile::setOpen(bool open)
{
    m_open = open;
    if (open && !m_built) {
        // Set before the call, so a setOpen made from inside the builder does not start a second
        // build.
        m_built = true;
        if (m_build)
            m_build(static_cast<QVBoxLayout *>(m_children->layout()));
    }
    m_children->setVisible(open);
    // Lasts to the end of the function and keeps setChecked from calling back into the connected
    // lambda.
    const QSignalBlocker quiet(m_header);
    m_header->setChecked(open);
    m_header->update();
}

void refreshForecastTextScale(QWidget *root)
{
    using namespace forecast_panel_parts;
    // Measured from `root`, so every title below it gets the same size.
    const double title = ui::scaledFontSize(root, kPanelTitlePx);
    for (ui::PaintedText *t : root->findChildren<ui::PaintedText *>()) {
        if (t->objectName().startsWith(u"forecast-panel-title:"))
            t->setTextStyle(title, QFont::DemiBold);
    }
    // Height-for-width widgets may have a new height at an unchanged width, and layouts would go
    // on using the old one until updateGeometry makes them ask again. `root` itself is not among
    // its children and is not refreshed here.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->hasHeightForWidth()) {
            w->updateGeometry();
            w->update();
        }
    }
}

// Looks at `root` first, then at all its descendants; if several match, the first in findChildren
// order is returned. Gives null for a null `root` or when nothing matches.
QWidget *findForecastElement(QWidget *root, const QString &key)
{
    if (!root)
        return nullptr;
    if (root->objectName() == key || root->property(kForecastElementKey).toString() == key)
        return root;
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // A missing name or property reads as an empty string, so only a non-empty key identifies
        // a widget.
        if (w->objectName() == key || w->property(kForecastElementKey).toString() == key)
            return w;
    }
    return nullptr;
}

} // namespace analytics
