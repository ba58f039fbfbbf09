/*
 * Lets the user edit the settings of the order-book heatmap and ladder in a bottom sheet and
 * returns the result. The sheet works on its own copy, m_settings: a control's change goes through
 * edit(), which replaces the copy and has showSettings() write it back to the controls.
 * retranslate() supplies the texts and options and ends in showSettings() too, so new options get
 * their selection. The caller learns of the edits when the done button emits finished(), and
 * showLiquiditySettingsSheet() returns them after the sheet has closed.
 */
#include "chart/price_panel/liquidity_settings_sheet.h"

#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_picker_dialog.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/segmented_choice.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <memory>

namespace indicators {

namespace {

constexpr int kSheetSwatchSize = 40;
constexpr int kSheetPreviewHeight = 12;
constexpr int kSheetPreviewRadius = 3;
constexpr int kSheetDividerHeight = 28;
// With the panel's padding of 16 the column adds 20 - 16 = 4. The same 20 also separates the bid
// swatch group from the ask one, so a change here moves both.
constexpr int kSheetSideGap = 20;
// The sheet's panel pads 16 on every side; the column adds the rest of its 20 px margin.
constexpr int kSheetExtraMargin = kSheetSideGap - ui::kSpacingL;
// Or-ed onto a picked colour, it fills the alpha byte, so the colour is stored opaque: 0x4000FF00
// becomes 0xFF00FF00.
constexpr quint32 kSheetOpaque = 0xFF000000u;

QString sheetKey(const char *key) { return QString::fromLatin1(key); }

// A QFrame draws its horizontal line at mid height, so the fixed height also sets the empty space
// above and below the line.
QFrame *sheetDivider(int height)
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(height);
    return line;
}

QString sheetNumber(double v) { return numtext::fixed(v, 0); }

// A scroll area as tall as its content, so the sheet grows with it up to the window's limit.
class SheetScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea limits its own hint to a multiple of the font height, which would make a long
    // sheet scroll while the window still has room. The content's full hint is used instead, plus
    // the frame on both sides.
    QSize sizeHint() const override
    {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return {inner.width() + 2 * frameWidth(), inner.height() + 2 * frameWidth()};
    }
};

} // namespace

// The palette as a bar with rounded corners, filled left to right through its stops.
class LiquidityScalePreview : public QWidget {
public:
    LiquidityScalePreview()
    {
        setFixedHeight(kSheetPreviewHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setStops(QList<quint32> stops)
    {
        m_stops = std::move(stops);
        update();
    }
    const QList<quint32> &stops() const { return m_stops; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, width(), 0);
        // The stops are spread evenly: three of them sit at 0, 0.5 and 1. A single stop is placed
        // at 0, because dividing by the size minus one would then be 0 / 0.
        for (qsizetype i = 0; i < m_stops.size(); ++i)
            gradient.setColorAt(m_stops.size() == 1 ? 0.0 : double(i) / double(m_stops.size() - 1),
                                QColor::fromRgba(m_stops[i]));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kSheetPreviewRadius, kSheetPreviewRadius);
        p.fillPath(path, gradient);
    }

private:
    QList<quint32> m_stops;
};

// Builds the controls without text, connects them, and fills them last, when all the members that
// retranslate() and showSettings() write to exist. An empty formatPrice or picker is replaced by
// the default formatter or colour dialog here, so later calls need no check.
LiquiditySettingsSheet::LiquiditySettingsSheet(LiquiditySettings initial, std::optional<double> bucketSize,
                                               LiquidityPriceText formatPrice, LiquidityColorPicker picker,
                                               QWidget *parent)
    : ui::Screen(parent), m_settings(std::move(initial)), m_bucketSize(bucketSize),
      m_formatPrice(formatPrice ? std::move(formatPrice) : [](double v) { return numtext::formatPrice(v); }),
      m_picker(picker ? std::move(picker) : [](QWidget *context, quint32 argb) { return settings::pickColor(context, argb); })
{
    setObjectName(sheetKey(kSheet));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new SheetScrollArea;
    ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport. With the horizontal bar switched off, this is
    // what makes the wrapped hint and note break within the sheet.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kSheetExtraMargin, 0, kSheetExtraMargin, kSheetExtraMargin);
    column->setSpacing(0);

    // Adds a caption with its segmented choice below. The two pointers are taken by reference, so
    // this call is also what sets the members; the choice has no options until retranslate() runs.
    const auto choiceGroup = [&](QLabel *&label, ui::SegmentedChoice *&choice, const char *key) {
        label = ui::label(ui::TextRole::BodySmall);
        column->addWidget(label);
        column->addSpacing(ui::kSpacingXsPlus);
        choice = ui::keyed(new ui::SegmentedChoice, sheetKey(key));
        column->addWidget(choice);
    };

    m_title = ui::label(ui::TextRole::SectionTitle);
    column->addWidget(m_title);
    column->addSpacing(ui::kSpacingS);
    m_heatmap = ui::keyed(new QCheckBox, sheetKey(kHeatmapSwitch));
    m_ladder = ui::keyed(new QCheckBox, sheetKey(kLadderSwitch));
    column->addWidget(m_heatmap);
    column->addWidget(m_ladder);
    column->addWidget(sheetDivider(ui::kSpacingL));

    choiceGroup(m_rangeLabel, m_range, kRange);
    column->addSpacing(ui::kSpacingM);
    choiceGroup(m_bandLabel, m_band, kBand);
    column->addSpacing(ui::kSpacingM);
    choiceGroup(m_minLevelLabel, m_minLevel, kMinLevel);
    column->addSpacing(ui::kSpacingM);
    choiceGroup(m_opacityLabel, m_opacity, kOpacity);
    column->addSpacing(ui::kSpacingM);

    auto *clipRow = new QHBoxLayout;
    m_clipLabel = ui::label(ui::TextRole::BodySmall);
    m_clipValue = ui::keyed(ui::label(ui::TextRole::BodyStrong), sheetKey(kClipValue));
    clipRow->addWidget(m_clipLabel, 1);
    clipRow->addWidget(m_clipValue);
    column->addLayout(clipRow);
    m_clip = ui::keyed(new QSlider(Qt::Horizontal), sheetKey(kClip));
    // The slider moves in whole steps from 1 to 5, while the setting is a double: the handler
    // widens the position, and showSettings() cuts the setting to an int.
    m_clip->setRange(1, 5);
    m_clip->setSingleStep(1);
    m_clip->setPageStep(1);
    m_clip->setTickPosition(QSlider::TicksBelow);
    m_clip->setTickInterval(1);
    column->addWidget(m_clip);
    m_clipHint = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), sheetKey(kClipHint));
    m_clipHint->setWordWrap(true);
    column->addWidget(m_clipHint);
    column->addWidget(sheetDivider(kSheetDividerHeight));

    m_coloursHeading = ui::label(ui::TextRole::BodyStrong);
    column->addWidget(m_coloursHeading);
    column->addSpacing(ui::kSpacingS);
    // The flow stays empty here. retranslate() makes the palette chips, since their labels depend
    // on the language.
    auto *chips = new QWidget;
    m_chipFlow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
    m_chipFlow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chips);
    column->addSpacing(ui::kSpacingS);
    m_preview = ui::keyed(new LiquidityScalePreview, sheetKey(kScalePreview));
    column->addWidget(m_preview);
    auto *ends = new QHBoxLayout;
    m_thin = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    m_heavy = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    ends->addWidget(m_thin);
    ends->addStretch();
    ends->addWidget(m_heavy);
    column->addLayout(ends);

    // Holds the swatches and the add and remove buttons of the custom scale in one widget, so
    // showSettings() can hide them together. rebuildCustomEditor() fills the row.
    m_customEditor = new QWidget;
    auto *editorColumn = new QVBoxLayout(m_customEditor);
    editorColumn->setContentsMargins(0, ui::kSpacingS, 0, 0);
    auto *editorRow = new QWidget;
    m_customRow = new ui::FlowLayout(editorRow, ui::kSpacingS, ui::kSpacingS);
    m_customRow->setContentsMargins(0, 0, 0, 0);
    editorColumn->addWidget(editorRow);
    column->addWidget(m_customEditor);

    column->addSpacing(ui::kSpacingM);
    auto *sides = new QHBoxLayout;
    sides->setSpacing(0);
    // Makes the swatch for one side. Picking a colour takes as long as its dialog is open, so the
    // click just starts the coroutine. `bid` is captured by value because the click comes after
    // this constructor has returned; `key` is needed only during the call.
    const auto sideSwatch = [&](const char *key, bool bid) {
        auto *swatch = ui::keyed(new ui::ColorSwatch, sheetKey(key));
        swatch->setFixedSize(kSheetSwatchSize, kSheetSwatchSize);
        swatch->setRadius(ui::kRadiusM);
        swatch->setBorder(ui::ColorSwatch::Border::Outline);
        connect(swatch, &QAbstractButton::clicked, this,
                [this, bid] { ui::startDetached(this, pickSideColour(bid), "Picking a liquidity colour failed: "); });
        return swatch;
    };
    m_bidSwatch = sideSwatch(kBidColour, true);
    m_askSwatch = sideSwatch(kAskColour, false);
    m_bidLabel = ui::label(ui::TextRole::Body);
    m_askLabel = ui::label(ui::TextRole::Body);
    sides->addWidget(m_bidSwatch);
    sides->addSpacing(ui::kSpacingS);
    sides->addWidget(m_bidLabel);
    sides->addSpacing(kSheetSideGap);
    sides->addWidget(m_askSwatch);
    sides->addSpacing(ui::kSpacingS);
    sides->addWidget(m_askLabel);
    sides->addStretch();
    column->addLayout(sides);
    column->addWidget(sheetDivider(kSheetDividerHeight));

    m_bids = ui::keyed(new QCheckBox, sheetKey(kBids));
    m_asks = ui::keyed(new QCheckBox, sheetKey(kAsks));
    m_pulled = ui::keyed(new QCheckBox, sheetKey(kPulled));
    column->addWidget(m_bids);
    column->addWidget(m_asks);
    column->addWidget(m_pulled);
    // The caption and the choice share a container so that both disappear when pulled walls are
    // switched off.
    m_pulledGroup = new QWidget;
    auto *pulledColumn = new QVBoxLayout(m_pulledGroup);
    pulledColumn->setContentsMargins(0, ui::kSpacingS, 0, 0);
    pulledColumn->setSpacing(0);
    m_pulledMultipleLabel = ui::label(ui::TextRole::BodySmall);
    pulledColumn->addWidget(m_pulledMultipleLabel);
    pulledColumn->addSpacing(ui::kSpacingXsPlus);
    m_pulledMultiple = ui::keyed(new ui::SegmentedChoice, sheetKey(kPulledMultiple));
    pulledColumn->addWidget(m_pulledMultiple);
    column->addWidget(m_pulledGroup);

    column->addSpacing(ui::kSpacingL);
    m_note = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    column->addSpacing(ui::kSpacingL);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(ui::kSpacingM);
    m_reset = ui::keyed(ui::textButton(), sheetKey(kReset));
    m_done = ui::keyed(ui::filledButton(), sheetKey(kDone));
    // Expanding width together with the equal stretch of 1 makes the two buttons share the row,
    // whatever the length of their translated texts.
    m_reset->setSizePolicy(QSizePolicy::Expanding, m_reset->sizePolicy().verticalPolicy());
    m_done->setSizePolicy(QSizePolicy::Expanding, m_done->sizePolicy().verticalPolicy());
    buttons->addWidget(m_reset, 1);
    buttons->addWidget(m_done, 1);
    column->addLayout(buttons);

    // Connects one box to one field of the edit through a pointer to member, so five boxes share
    // this handler. The edit starts out empty and carries just the field that the box stands for.
    const auto flag = [this](QCheckBox *box, std::optional<bool> LiquiditySettingsEdit::*field) {
        connect(box, &QCheckBox::stateChanged, this, [this, field](int state) {
            LiquiditySettingsEdit e;
            // A box that reports neither on nor off counts as on.
            e.*field = state != Qt::Unchecked;
            edit(e);
        });
    };
    flag(m_heatmap, &LiquiditySettingsEdit::heatmap);
    flag(m_ladder, &LiquiditySettingsEdit::ladder);
    flag(m_bids, &LiquiditySettingsEdit::bids);
    flag(m_asks, &LiquiditySettingsEdit::asks);
    flag(m_pulled, &LiquiditySettingsEdit::pulled);
    // The choices return the value stored in the chosen option as a QVariant. The conversion must
    // match what retranslate() put in: an int for the band, doubles for the others.
    connect(m_range, &ui::SegmentedChoice::changed, this, [this](const QVariant &v) { edit({.range = v.toDouble()}); });
    connect(m_band, &ui::SegmentedChoice::changed, this, [this](const QVariant &v) { edit({.band = v.toInt()}); });
    connect(m_minLevel, &ui::SegmentedChoice::changed, this,
            [this](const QVariant &v) { edit({.minLevel = v.toDouble()}); });
    connect(m_opacity, &ui::SegmentedChoice::changed, this,
            [this](const QVariant &v) { edit({.opacity = v.toDouble()}); });
    connect(m_pulledMultiple, &ui::SegmentedChoice::changed, this,
            [this](const QVariant &v) { edit({.pulledMultiple = v.toDouble()}); });
    connect(m_clip, &QSlider::valueChanged, this, [this](int v) { edit({.clip = double(v)}); });
    // Replaces the whole copy instead of sending an edit, then shows it. The sheet stays open, and
    // the defaults reach the caller only if the done button follows.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_settings = *defaultLiquiditySettings();
        showSettings();
    });
    // finished() must go out before the dialog is popped: the caller waits for the close and then
    // reads what this signal stored.
    connect(m_done, &QPushButton::clicked, this, [this] {
        Q_EMIT finished(m_settings);
        ui::popDialog(this, QVariant(true));
    });

    applyTextsAndStyle();
    showSettings();
}

// Applies a change to a copy of the settings and shows the result, so controls that depend on the
// changed field, such as the custom editor or the pulled-wall group, are updated in the same step.
void LiquiditySettingsSheet::edit(const LiquiditySettingsEdit &change)
{
    m_settings = m_settings.copyWith(change);
    showSettings();
}

// Chooses a palette by name. A named palette sends the name alone. The custom scale also needs
// stops: a stored list with at least the minimum number is used as it stands, and a shorter one is
// filled from resolvedPalette(), which is read before edit() switches the scale and so still gives
// the previous palette.
void LiquiditySettingsSheet::chooseScale(const QString &name)
{
    if (name != QLatin1String("custom")) {
        edit({.scale = name});
        return;
    }
    LiquiditySettingsEdit e{.scale = name};
    // The custom scale starts from what is on screen.
    if (m_settings.customColors.size() < kMinCustomLiquidityColors)
        e.customColors = resolvedPalette();
    edit(e);
}

// Lets `change` alter a copy of the stops in use and stores the outcome. The scale name and the
// stops travel in one edit, so the controls are not shown with one of them changed and the other
// not.
void LiquiditySettingsSheet::editCustomColors(const std::function<void(QList<quint32> &)> &change)
{
    QList<quint32> stops = resolvedPalette();
    change(stops);
    edit({.scale = QStringLiteral("custom"), .customColors = stops});
}

// Opens the picker on one stop and stores the choice. The index is checked before the dialog opens
// and again afterwards, since the sheet may have changed during the wait.
QCoro::Task<void> LiquiditySettingsSheet::pickStopColour(int index)
{
    const QList<quint32> stops = resolvedPalette();
    if (index < 0 || index >= stops.size())
        co_return;
    // The sheet can be closed or deleted while the picker is open. The QPointer is tested first
    // after the wait, before a member is touched; a hidden sheet or a picker without a choice ends
    // the task with the settings unchanged.
    QPointer<LiquiditySettingsSheet> self(this);
    const std::optional<quint32> chosen = co_await m_picker(this, stops[index]);
    if (!self || !self->isVisible() || !chosen)
        co_return;
    // The stops are read afresh after the wait. If the list has shrunk meanwhile, say to 3 entries
    // while index 3 was being edited, the choice matches no stop and the list stays as it is.
    editCustomColors([&](QList<quint32> &list) {
        if (index < list.size())
            list[index] = *chosen | kSheetOpaque;
    });
}

// Opens the picker on the bid or ask colour, with the same checks after the wait as
// pickStopColour(). `bid` is a parameter held in the coroutine's frame, so it still tells the side
// when the picker returns.
QCoro::Task<void> LiquiditySettingsSheet::pickSideColour(bool bid)
{
    QPointer<LiquiditySettingsSheet> self(this);
    const std::optional<quint32> chosen = co_await m_picker(this, bid ? m_settings.bidColor : m_settings.askColor);
    if (!self || !self->isVisible() || !chosen)
        co_return;
    if (bid)
        edit({.bidColor = *chosen | kSheetOpaque});
    else
        edit({.askColor = *chosen | kSheetOpaque});
}

// Makes one swatch for each stop, followed by the buttons that the length of the list allows. The
// handlers do not test the limits themselves: a change in the stops leads back here through
// showSettings(), and the buttons are chosen again for the new length.
void LiquiditySettingsSheet::rebuildCustomEditor()
{
    while (QLayoutItem *item = m_customRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const QList<quint32> stops = resolvedPalette();
    for (int i = 0; i < stops.size(); ++i) {
        // The key counts from 0 and the texts from 1, so the swatch whose key ends in 0 is
        // announced as colour 1.
        auto *swatch = ui::keyed(new ui::ColorSwatch, sheetKey(kCustomPrefix) + QString::number(i));
        swatch->setFixedSize(kSheetSwatchSize, kSheetSwatchSize);
        swatch->setRadius(ui::kRadiusM);
        swatch->setBorder(ui::ColorSwatch::Border::Outline);
        swatch->setColor(QColor::fromRgba(stops[i]));
        swatch->setToolTip(t.liquidityEditColour(i + 1));
        swatch->setAccessibleName(t.liquidityEditColour(i + 1));
        connect(swatch, &QAbstractButton::clicked, this,
                [this, i] { ui::startDetached(this, pickStopColour(i), "Picking a liquidity colour failed: "); });
        m_customRow->addWidget(swatch);
    }
    const QColor iconColour = ui::theme().colors().primary;
    // A list at the maximum gets no add button; in the same way, one at the minimum gets no remove
    // button below.
    if (stops.size() < kMaxCustomLiquidityColors) {
        auto *add = ui::keyed(ui::textButton(t.liquidityAddColour()), sheetKey(kAddColour));
        add->setIcon(ui::materialIcon(QStringLiteral("add"), iconColour, ui::kSmallIconSize));
        connect(add, &QPushButton::clicked, this, [this] {
            // The new stop repeats the last one, so the heavy end of the scale keeps its colour
            // until another is picked for it. The stops move closer together: with three the
            // middle one sits at 0.5, with four the same one sits at a third.
            editCustomColors([](QList<quint32> &list) { list.append(list.back()); });
        });
        m_customRow->addWidget(add);
    }
    if (stops.size() > kMinCustomLiquidityColors) {
        auto *remove = ui::keyed(ui::textButton(t.liquidityRemoveColour()), sheetKey(kRemoveColour));
        remove->setIcon(ui::materialIcon(QStringLiteral("remove"), iconColour, ui::kSmallIconSize));
        connect(remove, &QPushButton::clicked, this, [this] {
            editCustomColors([](QList<quint32> &list) { list.removeLast(); });
        });
        m_customRow->addWidget(remove);
    }
}

// Writes m_settings to the controls and shows or hides the parts that depend on it. It runs after
// each edit, so setting a control here must not be taken for a new change by the user.
void LiquiditySettingsSheet::showSettings()
{
    const LiquiditySettings &s = m_settings;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    // Without the blocker, setChecked() would emit stateChanged, whose handler calls edit() and so
    // enters showSettings() again from within itself.
    const auto setBox = [](QCheckBox *box, bool on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    };
    setBox(m_heatmap, s.heatmap);
    setBox(m_ladder, s.ladder);
    setBox(m_bids, s.bids);
    setBox(m_asks, s.asks);
    setBox(m_pulled, s.pulled);
    m_range->setSelected(s.range);
    m_band->setSelected(s.band);
    m_minLevel->setSelected(s.minLevel);
    m_opacity->setSelected(s.opacity);
    m_pulledMultiple->setSelected(s.pulledMultiple);
    {
        // Besides preventing a nested edit, the blocker protects the stored value: a clip of 2.5
        // puts the slider at 2, and the signal would write that 2 back into the settings.
        const QSignalBlocker block(m_clip);
        m_clip->setValue(int(s.clip));
    }
    m_clipValue->setText(t.liquidityClipValue(int(s.clip)));
    m_clipHint->setText(t.liquidityClipHint(int(s.clip)));
    // The chips are separate buttons, so their checks are set one by one from the scale name. This
    // also sets the check again after a click on the chip that was already chosen.
    for (ui::SegmentButton *chip : m_scaleChips)
        chip->setChecked(chip->value().toString() == s.scale);
    const QList<quint32> stops = resolvedPalette();
    m_preview->setStops(stops);
    const bool custom = s.scale == QLatin1String("custom");
    m_customEditor->setVisible(custom);
    // Rebuilt only when its stops change, so a swatch keeps the focus across other edits.
    if (custom && stops != m_editorStops) {
        // Remembers which stops the swatches were made for. Leaving the custom scale does not
        // clear the list, so coming back with the same stops shows the existing swatches again.
        m_editorStops = stops;
        rebuildCustomEditor();
    }
    m_bidSwatch->setColor(QColor::fromRgba(s.bidColor));
    m_askSwatch->setColor(QColor::fromRgba(s.askColor));
    m_pulledGroup->setVisible(s.pulled);
}

// Sets the texts from the current catalogue and builds the options and chips anew, as their labels
// contain translated words or formatted numbers. m_settings is left alone, so a change of language
// keeps the edits made so far.
void LiquiditySettingsSheet::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_title->setText(t.liquidityHeatmapTitle());
    m_heatmap->setText(t.liquidityHeatmapSwitch());
    m_ladder->setText(t.liquidityLadderSwitch());
    m_rangeLabel->setText(t.liquidityRangeLabel());
    m_range->setOptions({{1.0, QString(), QStringLiteral("±1%")},
                         {2.0, QString(), QStringLiteral("±2%")},
                         {5.0, QString(), QStringLiteral("±5%")}});
    m_bandLabel->setText(t.liquidityBandLabel());
    QList<ui::SegmentOption> bands;
    for (int band : kLiquidityBandChoices) {
        QString label;
        // Without a bucket size the label can name only the multiple. With one it adds the price
        // height of the band: a bucket of 0.5 and a band of 4 give the price text for 2. Band 1 is
        // the bucket itself and is labelled as the automatic choice.
        if (!m_bucketSize)
            label = band == 1 ? t.liquidityBandAuto() : t.liquidityBandTimes(QString::number(band));
        else {
            const QString price = m_formatPrice(*m_bucketSize * band);
            label = band == 1 ? t.liquidityBandAutoWithPrice(price) : t.liquidityBandTimesWithPrice(QString::number(band), price);
        }
        bands.append({band, QString(), label});
    }
    m_band->setOptions(bands);
    m_minLevelLabel->setText(t.liquidityMinLevelLabel());
    QList<ui::SegmentOption> levels;
    // Level 0 hides nothing, so it gets a text of its own instead of one with a number.
    for (double level : kLiquidityMinLevelChoices)
        levels.append({level, QString(), level == 0 ? t.liquidityShowAll() : t.liquidityBelowTypical(sheetNumber(level))});
    m_minLevel->setOptions(levels);
    m_opacityLabel->setText(t.liquidityOpacityLabel());
    QList<ui::SegmentOption> opacities;
    // The option keeps the fraction and the label shows a percentage: 0.6 is stored and 60% is
    // displayed.
    for (double opacity : kLiquidityOpacityChoices)
        opacities.append({opacity, QString(), sheetNumber(opacity * 100) + QLatin1Char('%')});
    m_opacity->setOptions(opacities);
    m_clipLabel->setText(t.liquidityClipLabel());
    m_coloursHeading->setText(t.liquidityColoursHeading());
    // These names are matched with liquidityPaletteNames() by position, so both must keep the same
    // order. value(i) returns an empty string past the end, so a palette added there but not here
    // would get a chip without a label.
    const QStringList scaleNames{t.liquidityScaleGlow(), t.liquidityScaleHeat(), t.liquidityScaleOcean(),
                                 t.liquidityScaleMono(), t.liquidityScaleCustom()};
    // A segment's label is fixed when it is made: the chips are made anew in each language.
    qDeleteAll(m_scaleChips);
    // qDeleteAll() deletes the chips but leaves their pointers in the list. They must go before
    // new chips are appended, or showSettings() would walk over deleted ones.
    m_scaleChips.clear();
    for (qsizetype i = 0; i < liquidityPaletteNames().size(); ++i) {
        const QString name = liquidityPaletteNames()[i];
        auto *chip = ui::keyed(new ui::SegmentButton({name, QString(), scaleNames.value(i)}), sheetKey(kScalePrefix) + name);
        chip->setEdges(true, true);
        m_chipFlow->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, name] { chooseScale(name); });
        m_scaleChips << chip;
    }
    m_thin->setText(t.liquidityScaleThin());
    m_heavy->setText(t.liquidityScaleHeavy());
    m_bidLabel->setText(t.liquidityBidColour());
    m_askLabel->setText(t.liquidityAskColour());
    m_bidSwatch->setToolTip(t.liquidityBidColour());
    m_askSwatch->setToolTip(t.liquidityAskColour());
    m_bids->setText(t.liquidityBidsCheck());
    m_asks->setText(t.liquidityAsksCheck());
    m_pulled->setText(t.liquidityPulledCheck());
    m_pulledMultipleLabel->setText(t.liquidityPulledMultipleLabel());
    QList<ui::SegmentOption> multiples;
    for (double multiple : kLiquidityPulledMultipleChoices)
        multiples.append({multiple, QString(), t.liquidityTimesTypical(sheetNumber(multiple))});
    m_pulledMultiple->setOptions(multiples);
    m_note->setText(t.liquidityNote());
    m_reset->setText(t.liquidityReset());
    m_done->setText(t.liquidityDone());
    // The swatch tool tips and the add and remove buttons still carry the former language. The
    // cleared list differs from the stops in use, which makes showSettings() rebuild the editor,
    // at once if the custom scale is on and otherwise when it is next chosen.
    m_editorStops.clear();
    showSettings();
}

void LiquiditySettingsSheet::restyle() {}

// Shows the sheet and waits for it to close. The result is the edited settings after the done
// button, or nullopt when the sheet closes without a result.
QCoro::Task<std::optional<LiquiditySettings>> showLiquiditySettingsSheet(QWidget *context, LiquiditySettings initial,
                                                                          std::optional<double> bucketSize,
                                                                          LiquidityPriceText formatPrice,
                                                                          LiquidityColorPicker picker)
{
    // Owned jointly by this coroutine and the handler below, so the stored settings outlive the
    // sheet and can be read after it has closed.
    auto chosen = std::make_shared<std::optional<LiquiditySettings>>();
    auto *sheet = new LiquiditySettingsSheet(std::move(initial), bucketSize, std::move(formatPrice), std::move(picker));
    QObject::connect(sheet, &LiquiditySettingsSheet::finished, sheet,
                     [chosen](const LiquiditySettings &s) { *chosen = s; });
    ui::DialogOptions options;
    options.objectName = QStringLiteral("liquidity-settings");
    const ui::Future<ui::RouteResult> closed = ui::showBottomSheet(context, sheet, options);
    const ui::RouteResult result = co_await closed;
    // The done button fills `chosen` through finished() and then closes the sheet with the value
    // true, so the settings are in place once this test is passed. An empty result drops the
    // edits.
    if (!result)
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace indicators
