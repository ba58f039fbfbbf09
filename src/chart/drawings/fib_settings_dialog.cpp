/*
 * Edits one Fibonacci drawing on a working copy, m_edited, and previews each change on the chart.
 * The controls go through changeOptions or setEditedDrawing, which stores the new copy, brings the
 * controls in line with it and passes it to the controller as the preview. Level rows belong to
 * levels by index, and a generation counter has them rebuilt when the indices shift. save checks
 * the texts and options before it hands the drawing to the controller; closing without it writes
 * nothing. openFibonacciSettings sets the first preview, waits for the panel to close and then
 * takes the preview away.
 */
#include "chart/drawings/fib_settings_dialog.h"

#include "chart/drawings/drawing_controller.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_picker_dialog.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/future.h"
#include "ui/keys.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace drawings {

namespace {

constexpr double kFibWidthMin = 0.5;
constexpr double kFibWidthStep = 0.25;
// Positions 0 to 18 stand for widths from 0.5 to 0.5 + 0.25 * 18 = 5.0. The slider's handler and
// refresh convert in opposite directions with these same constants.
constexpr int kFibWidthSteps = 18;
constexpr double kFibOpacityMin = 0.1;
constexpr int kFibSliderScale = 1000;  // continuous sliders in thousandths
// The ratio a level starts with when the user adds one.
constexpr double kFibAddedRatio = 1.5;

QIcon fibSwatchIcon(quint32 argb, int px)
{
    QPixmap pixmap(px, px);
    // A new pixmap has undefined contents; the fill keeps the corners outside the rounded box
    // clear.
    pixmap.fill(Qt::transparent);
    {
        // The painter has a block of its own, so it is finished with the pixmap before the icon is
        // made from it.
        QPainter p(&pixmap);
        ui::paintRoundedBox(p, QRectF(0, 0, px, px), {QColor::fromRgba(argb), ui::theme().colors().outline, ui::kRadiusS});
    }
    return QIcon(pixmap);
}

QString fibHexText(quint32 argb) { return QLatin1Char('#') + settings::colorToHexRgb(argb); }

// Buttons take a single "&" as the mark of a shortcut letter and hide it; doubled, "A & B" becomes
// "A && B" and shows as written.
QString fibEscapeMnemonic(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// A row of a caption on the left and a control on the right.
QWidget *fibRow(QWidget *caption, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::kSpacingS);
    // The caption takes all spare width, which keeps the controls of several rows lined up on the
    // right.
    layout->addWidget(caption, 1);
    layout->addWidget(control, 0);
    return row;
}

QSlider *fibSlider(const QString &key, int maximum)
{
    auto *slider = ui::keyed(new QSlider(Qt::Horizontal), key);
    slider->setRange(0, maximum);
    slider->setFocusPolicy(Qt::StrongFocus);
    return slider;
}

// The reverse of the slider handlers: a width of 1.5 gives (1.5 - 0.5) / 0.25 = position 4. A
// value outside the range is clamped, so the slider rests at its end while the stored value stays
// as it was.
int fibSliderPosition(double value, double minimum, double maximum, double step)
{
    return int(std::lround((std::clamp(value, minimum, maximum) - minimum) / step));
}

// The order is that of the combo box's items: refresh and the activated handler use positions in
// this list, and retranslate sets items 0, 1 and 2 to match. The names go into widget keys; the
// user sees the translated texts.
const std::vector<std::pair<FibLineStyle, QString>> &fibStyles()
{
    static const std::vector<std::pair<FibLineStyle, QString>> styles = {
        {FibLineStyle::Solid, fibLineStyleName(FibLineStyle::Solid)},
        {FibLineStyle::Dashed, fibLineStyleName(FibLineStyle::Dashed)},
        {FibLineStyle::Dotted, fibLineStyleName(FibLineStyle::Dotted)},
    };
    return styles;
}

} // namespace

QRect fibSideDialogRect(QSize window)
{
    const int width = std::min(kFibSideDialogWidth, window.width());
    const int height = int(std::lround(window.height() * kFibSideDialogHeightShare));
    // The gap at the right edge is the normal spacing, or whatever is left in a narrow window.
    // When the dialog is as wide as the window, the gap is 0 and so is the left edge.
    return QRect(window.width() - width - std::min(ui::kSpacingL, window.width() - width), (window.height() - height) / 2,
                 width, height);
}

QRect fibBottomSheetRect(QSize window)
{
    const int height = int(std::lround(window.height() * kFibSheetHeightShare));
    // Subtracting the rounded height itself puts the sheet's lower edge exactly on the window's.
    return QRect(0, window.height() - height, window.width(), height);
}

// The generation sets a rebuilt row apart from the one it replaces: index 2 has a key ending in
// "2-0" in generation 0 and in "2-1" after one rebuild.
QString FibonacciSettingsDialog::levelKey(int index, int generation)
{
    return QString::fromLatin1(kLevelPrefix) + QString::number(index) + QLatin1Char('-') + QString::number(generation);
}

FibonacciSettingsDialog::FibonacciSettingsDialog(FibSettingsDialogParams params, QWidget *parent)
    : QWidget(parent),
      m_params(std::move(params)),
      m_pickColour([](QWidget *context, quint32 argb) { return settings::pickColor(context, argb); })
{
    ui::keyed(this, QString::fromLatin1(kDialog));
    // Without this attribute a plain QWidget subclass does not paint the background its style
    // sheet gives it.
    setAttribute(Qt::WA_StyledBackground, true);
    // Must run before the tabs are built: the anchors tab receives m_location and reads m_edited.
    initState();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
    outer->setSpacing(ui::kSpacingS);

    // Title and close.
    auto *titleRow = new QHBoxLayout;
    m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kTitle));
    m_close = ui::keyed(new QToolButton, QString::fromLatin1(kClose));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::StrongFocus);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_close);
    outer->addLayout(titleRow);
    connect(m_close, &QToolButton::clicked, this, [this] { close(); });

    // Three tabs of equal width over their contents.
    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(0);
    auto *tabGroup = new QButtonGroup(this);
    auto *pages = new QStackedWidget;
    // The tab gets a reference to m_edited on each read and writes through setEditedDrawing, so
    // both work on one copy and an anchor change is previewed like any other.
    m_anchors = new FibAnchorsTab(
        m_params.timeZoneName, m_location,
        FibAnchorCandles{m_params.candleTimes, m_params.candleHighs, m_params.candleLows},
        [this]() -> const ChartDrawing & { return m_edited; }, [this](ChartDrawing d) { setEditedDrawing(std::move(d)); });
    const char *tabKeys[3] = {"fib-tab-style", "fib-tab-anchors", "fib-tab-visibility"};
    // Key, page and button id share the index i below, so the order here must match tabKeys.
    QWidget *tabPages[3] = {scrolled(buildStyleTab()), scrolled(m_anchors), scrolled(buildVisibilityTab())};
    for (int i = 0; i < 3; ++i) {
        auto *tab = ui::keyed(new QPushButton, QString::fromLatin1(tabKeys[i]));
        ui::setButtonRole(tab, ui::ButtonRole::Text);
        ui::setStyleProperty(tab, "tab", QStringLiteral("true"));
        tab->setCheckable(true);
        tab->setFixedHeight(kFibTabHeight);
        // With the text's width ignored, the equal stretch factors alone decide, and the tabs come
        // out equally wide in each language.
        tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        tabGroup->addButton(tab, i);
        tabRow->addWidget(tab, 1);
        pages->addWidget(tabPages[i]);
    }
    tabGroup->button(0)->setChecked(true);
    // The button ids are the page indices, so the id can be passed straight on.
    connect(tabGroup, &QButtonGroup::idClicked, pages, &QStackedWidget::setCurrentIndex);
    auto *tabBox = ui::keyed(new QWidget, QString::fromLatin1(kTabs));
    tabBox->setLayout(tabRow);
    outer->addWidget(tabBox);
    outer->addWidget(pages, 1);

    auto *validation = new ui::PaintedText;
    validation->setMaxLines(2);
    validation->setTone(ui::Tone::Error);
    validation->setTextStyle(ui::textStyle(ui::TextRole::BodySmall).px);
    ui::keyed(validation, QString::fromLatin1(kValidation));
    validation->hide();
    m_validationText = validation;
    outer->addWidget(validation);

    m_lock = ui::keyed(new QCheckBox, QString::fromLatin1(kLock));
    // The lock belongs to the drawing and not to its Fibonacci options, so this does not go
    // through changeOptions.
    connect(m_lock, &QCheckBox::toggled, this, [this](bool on) {
        DrawingChanges changes;
        changes.locked = on;
        setEditedDrawing(copyChartDrawing(m_edited, changes));
    });
    outer->addWidget(m_lock);
    m_saveDefault = ui::keyed(new QCheckBox, QString::fromLatin1(kSaveAsDefault));
    // Kept beside the working copy, since it tells save what to do and is no part of the drawing.
    // Reset therefore leaves it as it is.
    connect(m_saveDefault, &QCheckBox::toggled, this, [this](bool on) { m_saveAsDefault = on; });
    outer->addWidget(m_saveDefault);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(ui::kSpacingS);
    buttons->addStretch(1);
    m_reset = ui::keyed(ui::textButton(), QString::fromLatin1(kReset));
    m_cancel = ui::keyed(ui::textButton(), QString::fromLatin1(kCancel));
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_save->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (QPushButton *b : {m_reset, m_cancel, m_save}) {
        // In a QDialog, an auto-default button would be pressed by Enter in a text field; these
        // must be chosen on purpose.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(m_reset, &QPushButton::clicked, this, [this] { reset(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(); });
    // save is a coroutine and a click handler cannot wait for it, so it runs detached.
    connect(m_save, &QPushButton::clicked, this, [this] { ui::startDetached(this, save(), "Fibonacci settings save failed: "); });

    // refresh does not touch the anchor fields, so they are filled separately here and again in
    // reset.
    m_anchors->refreshFibLevelTexts();
    refresh();
    // Comes last because both functions reach into the controls of all three tabs.
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });
}

FibonacciSettingsDialog::~FibonacciSettingsDialog() = default;

void FibonacciSettingsDialog::initState()
{
    m_edited = m_params.drawing;
    // A drawing without options starts from the defaults, so the working copy always has a set to
    // show and to save.
    if (!m_edited.fib)
        m_edited.fib = FibSettings{};
    m_location = anchorTimeZone(m_params.timeZoneName);
}

QWidget *FibonacciSettingsDialog::scrolled(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport. That matters here because the horizontal scroll
    // bar is switched off and wider content would be cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
    scroll->setWidget(content);
    return scroll;
}

QWidget *FibonacciSettingsDialog::buildStyleTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingS);
    column->setSpacing(ui::kSpacingS);
    // Makes a check box that changes one option. The connected handler keeps its own copy of
    // apply, which must outlive this call; the inner function may capture by reference because
    // changeOptions runs it before returning.
    auto check = [this](const char *key, const std::function<void(FibSettings &, bool)> &apply) {
        auto *box = ui::keyed(new QCheckBox, QString::fromLatin1(key));
        connect(box, &QCheckBox::toggled, this, [this, apply](bool on) { changeOptions([&](FibSettings &o) { apply(o, on); }); });
        return box;
    };
    m_extendLeft = check(kExtendLeft, [](FibSettings &o, bool on) { o.extendLeft = on; });
    m_extendRight = check(kExtendRight, [](FibSettings &o, bool on) { o.extendRight = on; });
    column->addWidget(m_extendLeft);
    column->addWidget(m_extendRight);

    m_lineColorLabel = ui::label(ui::TextRole::Body);
    m_lineColor = ui::keyed(ui::button(ui::ButtonRole::PlainText), QString::fromLatin1(kLineColor));
    m_lineColor->setIconSize(QSize(kFibSwatchSize, kFibSwatchSize));
    connect(m_lineColor, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, chooseDrawingColour(), "Fibonacci colour choice failed: "); });
    column->addWidget(fibRow(m_lineColorLabel, m_lineColor));

    m_widthLabel = ui::label(ui::TextRole::Body);
    m_width = fibSlider(QString::fromLatin1(kWidth), kFibWidthSteps);
    connect(m_width, &QSlider::valueChanged, this,
            [this](int i) { changeOptions([&](FibSettings &o) { o.width = kFibWidthMin + kFibWidthStep * i; }); });
    column->addWidget(m_widthLabel);
    column->addWidget(m_width);

    m_styleLabel = ui::label(ui::TextRole::Body);
    m_style = new QComboBox;
    // Adds one blank item per style; retranslate fills in the texts, so the number of items must
    // be right already.
    for (std::size_t i = 0; i < fibStyles().size(); ++i)
        m_style->addItem(QString());
    // activated reports only a choice by the user, not setCurrentIndex.
    connect(m_style, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < int(fibStyles().size()))
            changeOptions([&](FibSettings &o) { o.style = fibStyles()[std::size_t(i)].first; });
    });
    column->addWidget(m_styleLabel);
    column->addWidget(m_style);

    m_opacityLabel = ui::label(ui::TextRole::Body);
    // Gives 900 positions, from 0.1 to 1.0 in thousandths; position 400 is 0.1 + 0.4 = 0.5.
    // Rounding is needed because the product need not come out as a whole number in floating
    // point.
    m_opacity = fibSlider(QString::fromLatin1(kOpacity), int(std::lround((1.0 - kFibOpacityMin) * kFibSliderScale)));
    connect(m_opacity, &QSlider::valueChanged, this, [this](int i) {
        changeOptions([&](FibSettings &o) { o.opacity = kFibOpacityMin + double(i) / kFibSliderScale; });
    });
    column->addWidget(m_opacityLabel);
    column->addWidget(m_opacity);

    m_price = check(kPriceLabels, [](FibSettings &o, bool on) { o.price = on; });
    m_percent = check(kPercentLabels, [](FibSettings &o, bool on) { o.percent = on; });
    m_decimal = check(kDecimalLabels, [](FibSettings &o, bool on) { o.decimal = on; });
    m_right = check(kRightLabels, [](FibSettings &o, bool on) { o.right = on; });
    m_trend = check(kTrendLine, [](FibSettings &o, bool on) { o.trend = on; });
    m_background = check(kShade, [](FibSettings &o, bool on) { o.background = on; });
    for (QCheckBox *box : {m_price, m_percent, m_decimal, m_right, m_trend, m_background})
        column->addWidget(box);

    // Holds the colour and the opacity of the shading together, so refresh can hide both at once
    // when the shading is off.
    m_backgroundColorRow = new QWidget;
    auto *backgroundColumn = new QVBoxLayout(m_backgroundColorRow);
    backgroundColumn->setContentsMargins(0, 0, 0, 0);
    backgroundColumn->setSpacing(ui::kSpacingS);
    m_backgroundColorLabel = ui::label(ui::TextRole::Body);
    m_backgroundColor = ui::keyed(ui::button(ui::ButtonRole::PlainText), QString::fromLatin1(kBackgroundColor));
    m_backgroundColor->setIconSize(QSize(kFibSwatchSize, kFibSwatchSize));
    connect(m_backgroundColor, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, chooseBackgroundColour(), "Fibonacci colour choice failed: "); });
    backgroundColumn->addWidget(fibRow(m_backgroundColorLabel, m_backgroundColor));
    m_backgroundOpacityLabel = ui::label(ui::TextRole::Body);
    m_backgroundOpacity = fibSlider(QString::fromLatin1(kBackgroundOpacity), kFibSliderScale);
    connect(m_backgroundOpacity, &QSlider::valueChanged, this, [this](int i) {
        changeOptions([&](FibSettings &o) { o.backgroundOpacity = double(i) / kFibSliderScale; });
    });
    backgroundColumn->addWidget(m_backgroundOpacityLabel);
    backgroundColumn->addWidget(m_backgroundOpacity);
    column->addWidget(m_backgroundColorRow);

    m_oneColor = check(kOneColor, [](FibSettings &o, bool on) { o.oneColor = on; });
    column->addWidget(m_oneColor);

    m_levelsHeading = ui::label(ui::TextRole::SectionTitle);
    column->addSpacing(ui::kSpacingXs);
    column->addWidget(m_levelsHeading);
    // Stays empty here; syncLevelRows adds the rows during refresh.
    m_levelsColumn = new QVBoxLayout;
    m_levelsColumn->setSpacing(ui::kSpacingXs);
    column->addLayout(m_levelsColumn);
    m_addLevel = ui::keyed(ui::textButton(), QString::fromLatin1(kAddLevel));
    connect(m_addLevel, &QPushButton::clicked, this, [this] {
        // The new level goes to the end, so the indices of the existing rows stay valid and no new
        // generation is needed. The limit is checked here as well as through the button's enabled
        // state.
        changeOptions([](FibSettings &o) {
            if (int(o.levels.size()) < kFibMaxLevels)
                o.levels.push_back(FibLevel{kFibAddedRatio, true, kDefaultFibColor});
        });
    });
    column->addWidget(m_addLevel, 0, Qt::AlignLeft);
    column->addStretch(1);
    return tab;
}

QWidget *FibonacciSettingsDialog::buildVisibilityTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingS);
    column->setSpacing(ui::kSpacingS);
    m_shared = ui::keyed(new QCheckBox, QString::fromLatin1(kShared));
    connect(m_shared, &QCheckBox::toggled, this, [this](bool on) { changeOptions([&](FibSettings &o) { o.shared = on; }); });
    m_sharedNote = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_sharedNote->setWordWrap(true);
    column->addWidget(m_shared);
    column->addWidget(m_sharedNote);

    // One box around all unit choices, which refresh shows only while sharing is on.
    m_groupsBox = new QWidget;
    auto *groups = new QVBoxLayout(m_groupsBox);
    groups->setContentsMargins(0, ui::kSpacingS, 0, 0);
    groups->setSpacing(ui::kSpacingS);
    m_selectAll = ui::keyed(new QCheckBox, QString::fromLatin1(kSelectAll));
    connect(m_selectAll, &QCheckBox::toggled, this, [this](bool on) {
        changeOptions([&](FibSettings &o) {
            // Clearing first makes both cases simple: on ends with exactly the known units, off
            // with none. An empty set is refused by save while sharing is on.
            o.groups.clear();
            if (on)
                o.groups.insert(timeframeUnits().begin(), timeframeUnits().end());
        });
    });
    groups->addWidget(m_selectAll);
    for (const QString &unit : timeframeUnits()) {
        // "m" and "M" are distinct units; their keys keep the letter's case.
        auto *box = ui::keyed(new QCheckBox, QString::fromLatin1(kGroupPrefix) + unit);
        connect(box, &QCheckBox::toggled, this, [this, unit](bool on) {
            changeOptions([&](FibSettings &o) {
                if (on)
                    o.groups.insert(unit);
                else
                    o.groups.erase(unit);
            });
        });
        // Each box is kept with its unit, so refresh and retranslate go by the unit and not by the
        // position.
        m_groups.emplace_back(unit, box);
        groups->addWidget(box);
    }
    column->addWidget(m_groupsBox);
    column->addStretch(1);
    return tab;
}

void FibonacciSettingsDialog::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_title->setText(t.drawingFibonacciSettings());
    m_close->setToolTip(t.close());
    m_close->setAccessibleName(t.close());
    const QString tabTexts[3] = {t.fibTabStyleLevels(), t.fibTabAnchors(), t.fibTabVisibility()};
    const char *tabKeys[3] = {"fib-tab-style", "fib-tab-anchors", "fib-tab-visibility"};
    // The tab buttons are not kept as members, so they are looked up by key; the keys must be
    // those given in the constructor.
    for (int i = 0; i < 3; ++i)
        if (auto *tab = findChild<QPushButton *>(QString::fromLatin1(tabKeys[i])))
            tab->setText(fibEscapeMnemonic(tabTexts[i]));
    m_validationText->setText(t.fibCheckValues());
    m_lock->setText(t.fibLockPosition());
    m_saveDefault->setText(t.fibSaveAsDefault());
    m_reset->setText(t.fibReset());
    m_cancel->setText(t.cancel());
    m_save->setText(t.save());

    m_extendLeft->setText(t.fibExtendLeft());
    m_extendRight->setText(t.fibExtendRight());
    m_lineColorLabel->setText(t.fibDrawingColour());
    m_lineColor->setAccessibleName(t.fibDrawingColour());
    m_styleLabel->setText(t.fibLineStyle());
    // The item numbers follow the order of fibStyles().
    m_style->setItemText(0, t.fibStyleSolid());
    m_style->setItemText(1, t.fibStyleDashed());
    m_style->setItemText(2, t.fibStyleDotted());
    m_style->setAccessibleName(t.fibLineStyle());
    m_price->setText(t.fibPrice());
    m_percent->setText(t.fibPercentLabels());
    m_decimal->setText(t.fibDecimalLabels());
    m_right->setText(t.fibLabelsRight());
    m_trend->setText(t.fibTrendLine());
    m_background->setText(t.fibShadeLevels());
    m_backgroundColorLabel->setText(t.fibBackgroundColour());
    m_backgroundColor->setAccessibleName(t.fibBackgroundColour());
    m_oneColor->setText(t.fibOneColour());
    m_levelsHeading->setText(t.fibLevels());
    m_addLevel->setText(t.fibAddLevel());
    // Covers the rows that exist now; rows made later take their texts in appendLevelRow.
    for (LevelRow &row : m_levelRows) {
        row.swatch->setToolTip(t.fibLevelColourTip());
        row.swatch->setAccessibleName(t.fibLevelColourTip());
        row.remove->setToolTip(t.drawingDeleteSelected());
        row.remove->setAccessibleName(t.drawingDeleteSelected());
    }

    m_shared->setText(t.fibShareTimeframes());
    m_sharedNote->setText(t.fibShareNote());
    m_selectAll->setText(t.fibSelectAll());
    for (auto &[unit, box] : m_groups) {
        // The comparison is case-sensitive, which keeps "m" for minutes apart from "M". A unit
        // that matches none of the five tests gets the text for months.
        const QString text = unit == QLatin1String("s")   ? t.fibGroupSeconds()
                             : unit == QLatin1String("m") ? t.fibGroupMinutes()
                             : unit == QLatin1String("h") ? t.fibGroupHours()
                             : unit == QLatin1String("d") ? t.fibGroupDays()
                             : unit == QLatin1String("w") ? t.fibGroupWeeks()
                                                          : t.fibGroupMonths();
        box->setText(text);
    }
    // Captions that include a value, such as the line thickness, are written by refresh and must
    // follow the new language too.
    refresh();
}

void FibonacciSettingsDialog::restyle()
{
    const ui::ColorScheme &colours = ui::theme().colors();
    m_close->setIcon(ui::materialIcon(QStringLiteral("close"), colours.onSurface, ui::kIconSize));
    m_addLevel->setIcon(ui::materialIcon(QStringLiteral("add"), colours.primary, ui::kSmallIconSize));
    // The icons are drawn in a colour of the theme, so they have to be made again and not just
    // repainted.
    for (LevelRow &row : m_levelRows)
        row.remove->setIcon(ui::materialIcon(QStringLiteral("remove_circle_outline"), colours.onSurfaceVariant, ui::kSmallIconSize));
    // The swatches on the two colour buttons carry the theme's outline colour and are redrawn
    // there.
    refresh();
}

// Returns a copy, so changing it has no effect until it is put back through setEditedDrawing.
FibSettings FibonacciSettingsDialog::options() const { return m_edited.fib.value_or(FibSettings{}); }

// The way in for nearly all option controls. change runs exactly once and before this returns, so
// callers may capture their locals by reference.
void FibonacciSettingsDialog::changeOptions(const std::function<void(FibSettings &)> &change)
{
    FibSettings o = options();
    change(o);
    DrawingChanges changes;
    changes.fib = std::move(o);
    setEditedDrawing(copyChartDrawing(m_edited, changes));
}

// False when the controller is gone, disposed, still loading or showing another document, or when
// the drawing is no longer in its list. Previews and the final update depend on it, so an edit
// cannot land in the wrong document.
bool FibonacciSettingsDialog::controllerHoldsDrawing() const
{
    const DrawingController *c = m_params.controller.data();
    if (!c || c->isDisposed() || c->isLoading() || c->storageKey() != m_params.storageKey)
        return false;
    const DrawingListView list = c->drawings();
    return std::any_of(list.begin(), list.end(), [this](const ChartDrawing &d) { return d.id == m_params.drawing.id; });
}

void FibonacciSettingsDialog::setEditedDrawing(ChartDrawing drawing)
{
    // Stored first, because refresh reads the new values from m_edited.
    m_edited = std::move(drawing);
    refresh();
    // Otherwise the dialog stays usable and keeps the change, but the chart is left alone.
    if (controllerHoldsDrawing())
        m_params.controller->setPreviewDrawing(m_edited);
}

void FibonacciSettingsDialog::refresh()
{
    // No control exists before the style tab is built, so there is nothing to update yet.
    if (!m_extendLeft)
        return;
    const FibSettings o = options();
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    // Without the blockers, setting a control would fire its handler, which changes the options
    // and calls refresh again. It would also round stored values: a width of 1.3 shows at position
    // 3 and would come back as 1.25. A new control with a handler that edits the drawing must join
    // this list; m_saveDefault can stay out, since its handler only stores the flag it is given.
    const QSignalBlocker blocks[] = {QSignalBlocker(m_extendLeft), QSignalBlocker(m_extendRight), QSignalBlocker(m_width),
                                     QSignalBlocker(m_style), QSignalBlocker(m_opacity), QSignalBlocker(m_price),
                                     QSignalBlocker(m_percent), QSignalBlocker(m_decimal), QSignalBlocker(m_right),
                                     QSignalBlocker(m_trend), QSignalBlocker(m_background), QSignalBlocker(m_backgroundOpacity),
                                     QSignalBlocker(m_oneColor), QSignalBlocker(m_shared), QSignalBlocker(m_selectAll),
                                     QSignalBlocker(m_lock)};
    m_extendLeft->setChecked(o.extendLeft);
    m_extendRight->setChecked(o.extendRight);
    m_lineColor->setText(fibHexText(m_edited.color));
    m_lineColor->setIcon(fibSwatchIcon(m_edited.color, kFibSwatchSize));
    m_widthLabel->setText(t.fibLineThickness() + QStringLiteral(": ") + numtext::fixed(o.width, 2));
    m_width->setValue(fibSliderPosition(o.width, kFibWidthMin, kFibWidthMin + kFibWidthStep * kFibWidthSteps, kFibWidthStep));
    for (std::size_t i = 0; i < fibStyles().size(); ++i)
        if (fibStyles()[i].first == o.style) {
            m_style->setCurrentIndex(int(i));
            // The box's key names the chosen style, so it changes with the selection.
            ui::keyed(m_style, QString::fromLatin1(kStylePrefix) + fibStyles()[i].second);
        }
    m_opacityLabel->setText(t.fibLineOpacity() + QStringLiteral(": ") + numtext::fixed(o.opacity, 2));
    // An opacity of 0.5 gives (0.5 - 0.1) / 0.001 = position 400, the reverse of the handler.
    m_opacity->setValue(fibSliderPosition(o.opacity, kFibOpacityMin, 1.0, 1.0 / kFibSliderScale));
    m_price->setChecked(o.price);
    m_percent->setChecked(o.percent);
    m_decimal->setChecked(o.decimal);
    m_right->setChecked(o.right);
    m_trend->setChecked(o.trend);
    m_background->setChecked(o.background);
    m_backgroundColorRow->setVisible(o.background);
    m_backgroundColor->setText(fibHexText(o.backgroundColor));
    m_backgroundColor->setIcon(fibSwatchIcon(o.backgroundColor, kFibSwatchSize));
    m_backgroundOpacityLabel->setText(t.fibBackgroundOpacity() + QStringLiteral(": ") + numtext::fixed(o.backgroundOpacity, 2));
    m_backgroundOpacity->setValue(fibSliderPosition(o.backgroundOpacity, 0.0, 1.0, 1.0 / kFibSliderScale));
    m_oneColor->setChecked(o.oneColor);
    // The level rows block their own signals, one row at a time.
    syncLevelRows();
    m_addLevel->setEnabled(int(o.levels.size()) < kFibMaxLevels);

    m_shared->setChecked(o.shared);
    m_groupsBox->setVisible(o.shared);
    // Comparing the sizes as well means that a set holding a unit outside the known list does not
    // count as "all".
    m_selectAll->setChecked(qsizetype(o.groups.size()) == timeframeUnits().size()
                            && std::all_of(timeframeUnits().begin(), timeframeUnits().end(),
                                           [&](const QString &u) { return o.groups.count(u) > 0; }));
    for (auto &[unit, box] : m_groups) {
        // Lives for one pass of the loop, because the number of group boxes is not fixed in the
        // list above.
        const QSignalBlocker block(box);
        box->setChecked(o.groups.count(unit) > 0);
    }
    m_lock->setChecked(m_edited.locked);
    m_saveDefault->setChecked(m_saveAsDefault);
    m_validationText->setVisible(m_invalid);
}

void FibonacciSettingsDialog::syncLevelRows()
{
    const FibSettings o = options();
    // Equal numbers mean that each row still belongs to the level at its index, and the rows and
    // their typed texts are kept.
    if (m_rowsGeneration != m_levelRowsGeneration) {
        // A new generation: the rows are made again from the options (Reset, a removal).
        const QWidget *focused = focusWidget();
        // Has to be found out before the rows go, since the focus is lost with them.
        const bool focusInRows = std::any_of(m_levelRows.begin(), m_levelRows.end(),
                                             [&](const LevelRow &r) { return r.row->isAncestorOf(focused); });
        // A row may be the sender of the change (its remove button): it leaves the tree now and
        // is deleted later.
        for (LevelRow &row : m_levelRows) {
            row.row->hide();
            row.row->setParent(nullptr);
            row.row->deleteLater();
        }
        m_levelRows.clear();
        m_rowsGeneration = m_levelRowsGeneration;
        // The add button outlives the rows, so keyboard users keep a place close to where they
        // were.
        if (focusInRows)
            m_addLevel->setFocus();
    }
    // Surplus rows go from the end and missing ones are added there, so after both loops row i
    // belongs to level i.
    while (m_levelRows.size() > o.levels.size()) {
        QWidget *row = m_levelRows.back().row;
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
        m_levelRows.pop_back();
    }
    while (m_levelRows.size() < o.levels.size())
        appendLevelRow(int(m_levelRows.size()));
    // Updates all parts of a row but the ratio: writing the stored number back would turn a
    // half-typed "1." into another text under the cursor.
    for (std::size_t i = 0; i < m_levelRows.size(); ++i) {
        LevelRow &row = m_levelRows[i];
        const QSignalBlocker block(row.enabled);
        row.enabled->setChecked(o.levels[i].enabled);
        row.swatch->setColor(QColor::fromRgba(o.levels[i].color));
        // The last remaining level cannot be removed; the remove handler checks the same limit.
        row.remove->setEnabled(o.levels.size() >= 2);
    }
}

// Expects index to be the current number of rows and a valid level index, since the ratio is read
// without a check. The loop in syncLevelRows ensures both.
void FibonacciSettingsDialog::appendLevelRow(int index)
{
    const FibSettings o = options();
    LevelRow row;
    row.row = new QWidget;
    auto *layout = new QHBoxLayout(row.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::kSpacingS);
    row.enabled = ui::keyed(new QCheckBox, QString::fromLatin1(kLevelEnabledPrefix) + QString::number(index));
    // The handlers of the row keep index by value. It stays right for the life of the row, because
    // removing a level remakes all rows.
    connect(row.enabled, &QCheckBox::toggled, this, [this, index](bool on) {
        changeOptions([&](FibSettings &s) {
            if (index < int(s.levels.size()))
                s.levels[std::size_t(index)].enabled = on;
        });
    });
    row.ratio = new ui::FormField;
    ui::keyed(row.ratio->input(), levelKey(index, m_levelRowsGeneration));
    row.ratio->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Filled once; what the user types stays as typed.
    row.ratio->input()->setText(numtext::shortest(o.levels[std::size_t(index)].ratio));
    connect(row.ratio->input(), &QLineEdit::textEdited, this, [this, index](const QString &text) { onRatioEdited(index, text); });
    row.swatch = ui::keyed(new ui::ColorSwatch, QString::fromLatin1(kLevelColorPrefix) + QString::number(index));
    row.swatch->setFixedSize(kFibLevelSwatchSize, kFibLevelSwatchSize);
    row.swatch->setBorder(ui::ColorSwatch::Border::Outline);
    row.swatch->setFocusPolicy(Qt::StrongFocus);
    connect(row.swatch, &ui::ColorSwatch::clicked, this,
            [this, index] { ui::startDetached(this, chooseLevelColour(index), "Fibonacci level colour failed: "); });
    row.remove = ui::keyed(new QToolButton, QString::fromLatin1(kLevelRemovePrefix) + QString::number(index));
    row.remove->setAutoRaise(true);
    row.remove->setFocusPolicy(Qt::StrongFocus);
    connect(row.remove, &QToolButton::clicked, this, [this, index] {
        FibSettings s = options();
        if (s.levels.size() < 2 || index >= int(s.levels.size()))
            return;
        // Later levels move down: with levels 0, 1 and 2, removing 1 turns 2 into 1, and the old
        // rows' handlers would then address the wrong level.
        s.levels.erase(s.levels.begin() + index);
        // Must go up before setEditedDrawing, whose refresh compares the generations and remakes
        // the rows.
        ++m_levelRowsGeneration;
        // The marks are indices of the old rows. The new rows are filled from stored ratios, so a
        // text that did not read is replaced by the last one accepted.
        m_invalidLevelRows.clear();
        DrawingChanges changes;
        changes.fib = std::move(s);
        setEditedDrawing(copyChartDrawing(m_edited, changes));
    });
    layout->addWidget(row.enabled);
    layout->addWidget(row.ratio, 1);
    layout->addWidget(row.swatch);
    layout->addWidget(row.remove);
    m_levelsColumn->addWidget(row.row);
    // A row can be made long after retranslate and restyle last ran, so it sets its own texts and
    // icon.
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    row.swatch->setToolTip(t.fibLevelColourTip());
    row.swatch->setAccessibleName(t.fibLevelColourTip());
    row.remove->setToolTip(t.drawingDeleteSelected());
    row.remove->setAccessibleName(t.drawingDeleteSelected());
    row.remove->setIcon(ui::materialIcon(QStringLiteral("remove_circle_outline"), ui::theme().colors().onSurfaceVariant,
                                         ui::kSmallIconSize));
    m_levelRows.push_back(row);
}

// Follows each keystroke. A text that does not read leaves the stored ratio and the preview
// unchanged and only marks the row, which blocks save until it is corrected.
void FibonacciSettingsDialog::onRatioEdited(int index, const QString &text)
{
    const std::optional<double> ratio = parseDecimalText(text);
    // The limit applies to the size of the number, so negative ratios pass. An overflowing text
    // arrives as infinity and is refused here.
    if (!ratio || !std::isfinite(*ratio) || std::fabs(*ratio) > kFibMaxRatio) {
        m_invalidLevelRows.insert(index);
        return;
    }
    m_invalidLevelRows.erase(index);
    changeOptions([&](FibSettings &s) {
        if (index < int(s.levels.size()))
            s.levels[std::size_t(index)].ratio = *ratio;
    });
}

bool FibonacciSettingsDialog::validateStyleForm()
{
    const QString error = l10n::catalogueOf(this).fibCheckValues();
    bool ok = true;
    for (LevelRow &row : m_levelRows) {
        // Reads the text and not the options, which still hold the last accepted ratio when the
        // text is wrong.
        const std::optional<double> ratio = parseDecimalText(row.ratio->input()->text());
        const bool valid = ratio && std::isfinite(*ratio) && std::fabs(*ratio) <= kFibMaxRatio;
        row.ratio->setError(valid ? QString() : error);
        // Combined after setError, so each row gets its mark or has it cleared even when an
        // earlier one failed.
        ok = ok && valid;
    }
    return ok;
}

void FibonacciSettingsDialog::reset()
{
    // Needed even if the number of levels stays the same, as ratio fields are only filled when
    // their row is made.
    ++m_levelRowsGeneration;
    m_invalidLevelRows.clear();
    DrawingChanges changes;
    changes.fib = FibSettings{};
    changes.locked = false;
    // Starts from the drawing as it was opened: anchors and line colour return to that state,
    // while the options become the defaults and the lock is taken off. Nothing is written until
    // save.
    setEditedDrawing(copyChartDrawing(m_params.drawing, changes));
    m_anchors->refreshFibLevelTexts();
}

// Asked after waiting for a colour or for the defaults, when the dialog may still exist but no
// longer be on screen.
bool FibonacciSettingsDialog::stillShown() const { return isVisible(); }

// Hides QWidget::close, so that the buttons and save leave through the dialog route that
// openFibonacciSettings is waiting on.
void FibonacciSettingsDialog::close() { ui::popDialog(this); }

QCoro::Task<void> FibonacciSettingsDialog::save()
{
    // A second click while the defaults are still being saved does nothing.
    if (m_saving)
        co_return;
    // Both checks are run into named results before they are combined; joined directly with &&, an
    // error on the style tab would leave the anchor fields unmarked.
    const bool styleValid = validateStyleForm();
    const bool anchorsValid = m_anchors->validate(l10n::catalogueOf(this).fibCheckValues());
    // applyAnchorTexts stands last because it changes the working copy, and so runs only once all
    // texts have passed.
    bool ok = styleValid && anchorsValid && m_invalidLevelRows.empty() && m_anchors->applyAnchorTexts();
    // Read after the anchors were applied. The two rules below need at least one enabled level,
    // which also rules out an empty list, and at least one unit while sharing is on.
    const FibSettings o = options();
    ok = ok && std::any_of(o.levels.begin(), o.levels.end(), [](const FibLevel &l) { return l.enabled; });
    ok = ok && (!o.shared || !o.groups.empty());
    if (!ok) {
        // Makes refresh show the general message under the tabs, which also covers the rules that
        // have no field of their own to mark.
        m_invalid = true;
        refresh();
        co_return;
    }
    m_saving = true;
    // The dialog can be deleted while the defaults are being saved; the pointer then turns null.
    QPointer<FibonacciSettingsDialog> self(this);
    // If the controller no longer holds the drawing, nothing is written and the dialog just
    // closes.
    if (controllerHoldsDrawing()) {
        QPointer<DrawingController> controller = m_params.controller;
        // A copy, so the saved defaults match the saved drawing whatever happens to the dialog
        // during the wait.
        const ChartDrawing edited = m_edited;
        controller->updateDrawing(edited);
        if (m_saveAsDefault) {
            // A named local: a temporary built inside a co_await expression is destroyed twice (GCC 12).
            QCoro::Task<void> defaults = controller->saveFibDefaults(edited.fib.value_or(FibSettings{}), edited.color);
            co_await std::move(defaults);
        }
    }
    // Comes before any member is touched again.
    if (!self)
        co_return;
    m_saving = false;
    // The user may have closed the panel during the wait, and a second close must not be sent.
    if (stillShown())
        close();
}

void FibonacciSettingsDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing sets the focus; later ones leave it where the user had it.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        if (auto *tab = findChild<QPushButton *>(QStringLiteral("fib-tab-style")))
            tab->setFocus();
    }
}

QCoro::Task<void> FibonacciSettingsDialog::chooseDrawingColour()
{
    QPointer<FibonacciSettingsDialog> self(this);
    const std::optional<quint32> chosen = co_await m_pickColour(this, m_edited.color);
    // Three things can have happened during the wait: the dialog was deleted, the choice was
    // cancelled, or the panel was closed. self is tested first because stillShown needs a living
    // dialog.
    if (!self || !chosen || !stillShown())
        co_return;
    // Read after the wait, so a change made while the picker was open is not overwritten.
    FibSettings o = options();
    // Choosing the drawing's colour switches the single colour on; chooseLevelColour switches it
    // off. Colour and option travel in one change, so no preview shows only half of it.
    o.oneColor = true;
    DrawingChanges changes;
    changes.color = *chosen;
    changes.fib = std::move(o);
    setEditedDrawing(copyChartDrawing(m_edited, changes));
}

QCoro::Task<void> FibonacciSettingsDialog::chooseBackgroundColour()
{
    QPointer<FibonacciSettingsDialog> self(this);
    // A named local: a temporary built inside a co_await expression is destroyed twice (GCC 12).
    QCoro::Task<std::optional<quint32>> pick = m_pickColour(this, options().backgroundColor);
    const std::optional<quint32> chosen = co_await std::move(pick);
    if (!self || !chosen || !stillShown())
        co_return;
    const quint32 colour = *chosen;
    // Unlike the other two colour choices, this one leaves oneColor as it is.
    changeOptions([colour](FibSettings &o) { o.backgroundColor = colour; });
}

QCoro::Task<void> FibonacciSettingsDialog::chooseLevelColour(int index)
{
    const FibSettings before = options();
    // The index comes from a row's click and is checked before it is used to read the starting
    // colour.
    if (index < 0 || index >= int(before.levels.size()))
        co_return;
    QPointer<FibonacciSettingsDialog> self(this);
    const std::optional<quint32> chosen = co_await m_pickColour(this, before.levels[std::size_t(index)].color);
    if (!self || !chosen || !stillShown())
        co_return;
    const quint32 colour = *chosen;
    changeOptions([index, colour](FibSettings &o) {
        // Checked again, because the level may have been removed while the picker was open.
        if (index < int(o.levels.size()))
            o.levels[std::size_t(index)].color = colour;
        o.oneColor = false;
    });
}

// ---- Opening ------------------------------------------------------------------------------------

QCoro::Task<void> openFibonacciSettings(QWidget *context, DrawingController &controller, ChartDrawing drawing,
                                        std::vector<double> candleHighs, std::vector<double> candleLows,
                                        std::vector<double> candleTimes, QString timeZoneName, FibColourPicker pickColour)
{
    // A preview already in place means that a drawing is being edited, so a second dialog is not
    // opened over it.
    if (controller.previewDrawing() || drawing.tool != DrawingTool::Fibonacci)
        co_return;
    // Remembered so that the cleanup at the end can tell whether the controller still shows this
    // document.
    const QString key = controller.storageKey();
    const auto it = std::find_if(controller.drawings().begin(), controller.drawings().end(),
                                 [&](const ChartDrawing &d) { return d.id == drawing.id; });
    if (it == controller.drawings().end())
        co_return;
    // Works on the controller's own version, found by id; the caller's copy may be out of date.
    const ChartDrawing stored = *it;
    // The controller can go away while the dialog is open, so it is reached through this pointer
    // after the wait.
    QPointer<DrawingController> guard(&controller);
    // Set before the dialog exists: from here on a second call is turned away by the test at the
    // top.
    controller.setPreviewDrawing(stored);
    // A failure while building or showing the dialog is logged and goes no further, so the preview
    // is still taken away below.
    try {
        FibSettingsDialogParams params;
        params.controller = guard;
        params.drawing = stored;
        params.storageKey = key;
        params.timeZoneName = timeZoneName;
        params.candleTimes = std::move(candleTimes);
        params.candleHighs = std::move(candleHighs);
        params.candleLows = std::move(candleLows);
        auto *dialog = new FibonacciSettingsDialog(std::move(params));
        if (pickColour)
            dialog->setColourPicker(std::move(pickColour));
        QWidget *window = context ? context->window() : nullptr;
        // Decided once, from the width at opening. Without a context there is no window to measure
        // and the bottom sheet is used.
        const bool side = window && window->width() >= kFibSideDialogMinWindowWidth;
        ui::DialogOptions options;
        options.objectName = QStringLiteral("fib-settings-route");
        const ui::Future<ui::RouteResult> closed =
            ui::showPlacedPanel(context, dialog, side ? &fibSideDialogRect : &fibBottomSheetRect, options);
        // Holds this coroutine until the panel is closed, however that happens; save has already
        // handed over its result by then.
        co_await closed;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Fibonacci settings failed:" << e.what();
    }
    // The preview goes however the dialog ended, while the controller still shows the document.
    if (guard && !guard->isDisposed() && guard->storageKey() == key && guard->previewDrawing()
        && guard->previewDrawing()->id == stored.id)
        guard->setPreviewDrawing(std::nullopt);
}

} // namespace drawings
