/*
 * Draws the small controls that a trade form puts around its price fields: a slider row for a
 * target's return, a preset leverage button and a warning box. The slider row works both ways: a
 * drag is handed to the callback as a whole percent, and update() sets the slider, label and
 * warning again from the form's inputs without calling back. The button and the box paint
 * themselves, the button blending its colours with an animated mix between 0 and 1. None of them
 * keeps trade values of its own; the owner pushes fresh inputs in after a change.
 */
#include "trades/book/new_trade_target_controls.h"

#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/market_colors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "widget_kit/signed_value_color.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace trades {

namespace {

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b, and alpha
// going from 0 to 1 stands at 0.25 for t = 0.25.
QColor mixColors(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Works on a copy of the label's palette and replaces one role, so the other colours of the label
// stay as they were.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// ---- ROI slider row ------------------------------------------------------------------------

RoiSliderRow::RoiSliderRow(const QString &kind, std::function<void(int roi)> moved, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_side(sideOfTargetKind(kind)), m_moved(std::move(moved))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::kSpacingS);
    m_slider = ui::keyed(new QSlider(Qt::Horizontal), QStringLiteral("trading_") + kind + QStringLiteral("_percent"));
    // Slider positions are percent times kRoiSliderScale, so the lowest position is 1 %, an arrow
    // key moves 1 % and a page step 10 %. The upper end of 2 % holds only until the first
    // update().
    m_slider->setRange(kRoiSliderScale, 2 * kRoiSliderScale);
    m_slider->setSingleStep(kRoiSliderScale);
    m_slider->setPageStep(10 * kRoiSliderScale);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_slider, 1);
    m_label = ui::keyed(ui::label(ui::TextRole::BodySmall, QString()),
                        QStringLiteral("trading_") + kind + QStringLiteral("_percent_label"));
    m_label->setMaximumWidth(kRoiLabelMaxWidth);
    m_label->setWordWrap(false);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);
    column->addLayout(row);
    // Only a stop loss row gets the warning label; update() tests the pointer before using it for
    // that reason.
    if (m_side == TargetSide::StopLoss) {
        m_warning = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error),
                              QStringLiteral("trading_sl_liquidation_warning"));
        m_warning->setWordWrap(true);
        m_warning->hide();
        column->addWidget(m_warning);
    }
    // m_setting is true while update() moves the slider, so only moves made by the user reach the
    // callback. A position between whole percents is rounded: 12.4 % is reported as 12.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_setting || !m_moved)
            return;
        m_moved(int(roundHalfUp(double(value) / kRoiSliderScale)));
    });
}

// Hides QWidget::update(), so a plain repaint of this row has to be requested with the qualified
// name.
void RoiSliderRow::update(const TradeTargetInputs &in, const QString &targetText)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const std::optional<double> entry = positivePrice(in.entryText);
    const std::optional<double> r = roiPercentForPrice(in, targetText, m_side);
    const double max = roiSliderMax(in, m_side);
    const double value = roiSliderValue(in, targetText, m_side);
    // Raised before setRange, not just before setValue, because shrinking the range can clamp the
    // value and emit valueChanged too.
    m_setting = true;
    // The range has to come first: setValue clamps to the current range, so a value above the old
    // maximum would be cut off.
    m_slider->setRange(kRoiSliderScale, int(std::lround(max * kRoiSliderScale)));
    m_slider->setValue(int(std::lround(value * kRoiSliderScale)));
    m_setting = false;
    m_slider->setEnabled(entry.has_value());
    // Rounded with the same function as the number a drag reports, so the tooltip and the callback
    // agree.
    const QString valueLabel = numtext::fixed(roundHalfUp(value), 0) + QLatin1Char('%');
    m_slider->setToolTip(valueLabel);
    m_slider->setAccessibleDescription(valueLabel);

    const bool beyond = m_side == TargetSide::StopLoss && isBeyondIsolatedLimit(in, r);
    const ui::ColorScheme &c = ui::theme().colors();
    const QColor sideColor = m_side == TargetSide::TakeProfit ? widget_kit::signedUpColor() : widget_kit::signedDownColor();
    QPalette sliderPalette = m_slider->palette();
    sliderPalette.setColor(QPalette::Highlight, sideColor);
    sliderPalette.setColor(QPalette::Button, sideColor);
    m_slider->setPalette(sliderPalette);

    // Three cases: no usable entry price asks for one, a target with numbers shows its return and
    // price move, and anything else leaves the label empty.
    if (!entry) {
        m_label->setText(l.tradeEnterEntryFirst());
        setTextColor(m_label, c.onSurfaceVariant);
    } else if (const std::optional<RoiLabelNumbers> numbers = roiLabelNumbers(in, targetText, m_side)) {
        m_label->setText(l.tradeRoiLabel(numbers->roi, numbers->priceMove));
        setTextColor(m_label, beyond ? c.error : sideColor);
    } else {
        m_label->clear();
        setTextColor(m_label, c.onSurfaceVariant);
    }
    QFont font = m_label->font();
    // Set in both directions, otherwise the label would stay heavier after the stop loss moves
    // back within the limit.
    font.setWeight(beyond ? QFont::DemiBold : QFont::Normal);
    m_label->setFont(font);
    // The label has a maximum width and doesn't wrap, so the tooltip carries the text that may be
    // cut off.
    m_label->setToolTip(m_label->text());
    if (m_warning) {
        if (beyond) {
            // Dereferenced without a test, which relies on isBeyondIsolatedLimit being true only
            // when a limit exists. The limit is a positive loss size and is negated for display:
            // 80 is passed on as -80.
            const double limit = *isolatedLossLimitPercent(in);
            m_warning->setText(l.tradeBeyondIsolated(signedPercentText(-limit)));
        }
        m_warning->setVisible(beyond);
    }
}

// ---- Leverage chip -------------------------------------------------------------------------

LeverageChip::LeverageChip(int preset, QWidget *parent) : QAbstractButton(parent), m_preset(preset)
{
    setObjectName(QStringLiteral("trading_leverage_") + QString::number(preset));
    setText(QString::number(preset) + QLatin1Char('x'));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kLeverageChipHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kLeverageChipAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_mix = v.toReal();
        QWidget::update();
    });
    // The text is a number and an "x", so the language callback is empty; a repaint is enough for
    // the theme because paintEvent reads the colours each time.
    ui::followLanguageAndTheme(this, [] {}, [this] { QWidget::update(); });
}

void LeverageChip::setSelected(bool selected)
{
    // Repeated calls with the same state leave a running animation alone instead of restarting it.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    m_animation->stop();
    // A hidden chip jumps straight to its end state, so it doesn't play a stale animation when
    // shown.
    if (!isVisible()) {
        m_mix = selected ? 1 : 0;
        QWidget::update();
        return;
    }
    // Starts from the current mix, so a reversal halfway doesn't jump: deselecting at 0.4 runs
    // from 0.4 down to 0.
    m_animation->setStartValue(m_mix);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

QSize LeverageChip::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * ui::kSpacingXs, kLeverageChipHeight};
}

// Narrower than many texts need, which lets a layout squeeze a row of chips; paintEvent then
// shrinks the text.
QSize LeverageChip::minimumSizeHint() const { return {ui::kSpacingL, kLeverageChipHeight}; }

void LeverageChip::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same colour with zero alpha, so the fade changes only opacity and doesn't pass through
    // another tint.
    QColor clear = c.secondaryContainer;
    clear.setAlpha(0);
    const QColor fill = mixColors(clear, c.secondaryContainer, m_mix);
    const QColor border = mixColors(c.outlineVariant, c.secondary, m_mix);
    const QColor textColor = mixColors(c.onSurface, c.onSecondaryContainer, m_mix);
    const qreal half = ui::kBorderWidth / 2.0;
    const QRectF frame = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    path.addRoundedRect(frame, ui::kRadiusM, ui::kRadiusM);
    p.fillPath(path, fill);
    QPen pen(hasFocus() ? c.primary : border, hasFocus() ? 2 * ui::kBorderWidth : ui::kBorderWidth);
    p.setPen(pen);
    p.drawPath(path);
    QFont f = ui::font(ui::TextRole::BodySmall);
    f.setWeight(m_selected ? QFont::Bold : QFont::Medium);
    // One line, shrunk to fit.
    const int room = std::max(1, width() - 2 * ui::kSpacingXxs);
    // Measured after the weight is set, since bold text is wider. Text 48 wide in a room of 40 at
    // 12 pixels becomes 12 * 40 / 48 = 10 pixels. A font sized in points reports a pixel size of
    // -1 and takes the second branch.
    const int wide = QFontMetrics(f).horizontalAdvance(text());
    if (wide > room && f.pixelSize() > 0)
        f.setPixelSize(std::max(1, f.pixelSize() * room / wide));
    else if (wide > room && f.pointSizeF() > 0)
        f.setPointSizeF(std::max(1.0, f.pointSizeF() * room / wide));
    p.setFont(f);
    p.setPen(textColor);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Deviation warning ---------------------------------------------------------------------

DeviationWarningBox::DeviationWarningBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trading_entry_price_warning"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kWarningBoxPadding, kWarningBoxPadding, kWarningBoxPadding, kWarningBoxPadding);
    row->setSpacing(ui::kSpacingS);
    m_icon = new QLabel;
    m_icon->setFixedSize(kWarningBoxIconSize, kWarningBoxIconSize);
    // The colour doesn't come from the theme, so the pixmap is made once and kept.
    m_icon->setPixmap(ui::materialIcon(QStringLiteral("warning_amber"), QColor::fromRgba(settings::kPresetOrange),
                                       kWarningBoxIconSize)
                          .pixmap(kWarningBoxIconSize, kWarningBoxIconSize));
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = ui::label(ui::TextRole::BodySmall, QString());
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text, 1);
}

void DeviationWarningBox::setText(const QString &text)
{
    m_text->setText(text);
    // Gives assistive tools the warning on the box itself, which otherwise has no name of its own.
    setAccessibleName(text);
}

QString DeviationWarningBox::text() const { return m_text->text(); }

void DeviationWarningBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(settings::kPresetOrange);
    // Copied before the alphas are set, so fill and border share one colour at 12 % and 65 %
    // opacity and the background shows through.
    QColor border = fill;
    fill.setAlphaF(0.12f);
    border.setAlphaF(0.65f);
    const qreal half = ui::kBorderWidth / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), ui::kRadiusM, ui::kRadiusM);
    p.fillPath(path, fill);
    p.setPen(QPen(border, ui::kBorderWidth));
    p.drawPath(path);
}

} // namespace trades
