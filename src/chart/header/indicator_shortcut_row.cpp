/*
 * Builds the chips for the pinned indicators and keeps them in step with the chart state.
 * refresh() is the way in: it compares the ids to show with those shown last, rebuilds the chips
 * only if these or the narrow flag changed, then updates the lock and selection marks, the wheel
 * hint and the height. A click on a chip goes straight to the chart state, and the chip's look
 * changes only when updateChipStates() reads that state again. Language changes run through
 * retranslate(), which ends in restyle(); theme changes need restyle() alone.
 */
#include "chart/header/indicator_shortcut_row.h"

#include "chart/header/chart_header_chips.h"
#include "chart/header/indicator_catalogue.h"
#include "chart/model/chart_indicator_ids.h"
#include "chart/state/indicator_toggles.h"
#include "chart/state/price_chart_state.h"
#include "l10n/catalogue.h"
#include "ui/layout_scale.h"
#include "ui/messenger.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace chart {

namespace {

constexpr int kRowRuleHeight = 16;
// Empty space on each side of the line, so a rule is the border width plus 8 wide and the layout
// adds no spacing of its own.
constexpr int kRowRuleMargin = 4;
constexpr int kRowChipGap = 4;
constexpr int kRowBottomRoom = 8;
constexpr int kRowBottomRoomCompact = 6;
constexpr int kRowButtonIcon = 16;
constexpr int kRowButtonPadH = 8;
constexpr int kHintIconOneRow = 16;
constexpr int kHintIconStacked = 14;
constexpr int kHintGapOneRow = 6;
constexpr int kHintGapStacked = 4;
constexpr double kChipFontNarrow = 10;
constexpr double kChipFontWide = 11;
constexpr double kHintFontPx = 10;

// A thin vertical line that reads its colour from the theme on each paint, so update() is enough
// after a theme change.
class FaintRule : public QWidget {
public:
    explicit FaintRule(int height)
    {
        setFixedSize(ui::kBorderWidth + 2 * kRowRuleMargin, height);
        // Mouse events over the rule go to the strip beneath it, as if the rule were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(kRowRuleMargin, 0, ui::kBorderWidth, height()), ui::theme().colors().outlineVariant);
    }
};

} // namespace

bool showsWheelHint(bool narrow, const QStringList &enabledIndicators)
{
    if (narrow)
        return false;
    // One enabled panel is enough; overlays alone never bring up the hint.
    for (const QString &id : enabledIndicators)
        if (isPanelId(id))
            return true;
    return false;
}

QString IndicatorShortcutRow::chipKey(const QString &id) { return QStringLiteral("price-indicator:") + id; }
QString IndicatorShortcutRow::lockKey(const QString &id) { return QStringLiteral("price-indicator-locked:") + id; }

IndicatorShortcutRow::IndicatorShortcutRow(PriceChartState &state, bool oneRow, bool compact, std::function<void()> openPicker,
                                           QWidget *parent)
    : QWidget(parent), m_state(state), m_oneRow(oneRow), m_compact(compact), m_openPicker(std::move(openPicker))
{
    setObjectName(QString::fromLatin1(kKey));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = newSidewaysScroll();
    m_strip = new QWidget;
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(0, 0, 0, compact ? kRowBottomRoomCompact : kRowBottomRoom);
    m_row->setSpacing(0);
    // The chips have a layout of their own, so refresh() can empty it completely without touching
    // the button and the hint that follow in m_row.
    m_chipsRow = new QHBoxLayout;
    m_chipsRow->setContentsMargins(0, 0, 0, 0);
    m_chipsRow->setSpacing(0);
    m_row->addLayout(m_chipsRow);
    m_indicators = new QToolButton;
    m_indicators->setObjectName(QString::fromLatin1(kIndicatorsButton));
    m_indicators->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_indicators->setAutoRaise(true);
    m_indicators->setIconSize(QSize(kRowButtonIcon, kRowButtonIcon));
    m_indicators->setFocusPolicy(Qt::StrongFocus);
    m_indicators->setContentsMargins(kRowButtonPadH, 0, kRowButtonPadH, 0);
    connect(m_indicators, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a row built without a picker ignores the
        // click.
        if (m_openPicker)
            m_openPicker();
    });
    m_row->addWidget(m_indicators);
    m_hint = new QWidget;
    m_hint->setObjectName(QString::fromLatin1(kWheelHint));
    auto *hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(oneRow ? kHintGapOneRow : kHintGapStacked, 0, 0, 0);
    hintRow->setSpacing(ui::kSpacingXs);
    m_hintIcon = new QLabel;
    hintRow->addWidget(m_hintIcon);
    // With oneRow there is no text label: m_hintText stays null, and retranslate() puts the hint
    // into the tooltip instead.
    if (!oneRow) {
        m_hintText = new QLabel;
        m_hintText->setTextFormat(Qt::PlainText);
        ui::setTone(m_hintText, ui::Tone::Muted);
        hintRow->addWidget(m_hintText);
    }
    m_row->addWidget(m_hint);
    // The stretch takes the spare width, which keeps the chips, the button and the hint together
    // at the leading edge.
    m_row->addStretch(1);
    m_scroll->setWidget(m_strip);
    outer->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });
    // Comes last because it uses the layouts, the button and the hint made above.
    refresh();
}

QWidget *IndicatorShortcutRow::makeRule() { return new FaintRule(kRowRuleHeight); }

// Safe to call after any change of the chart: with the same pins and width class the chip widgets
// stay, and only their states, the hint and the height are brought up to date.
void IndicatorShortcutRow::refresh()
{
    const QStringList pinned = currentShortcutIds(m_state);
    const bool narrow = !m_state.screen().wide;
    QStringList overlays, panels;
    // Walking the full id lists gives the chips a fixed order, whatever the order of the pins. A
    // pinned id found in neither list gets no chip.
    for (const QString &id : overlayIds())
        if (pinned.contains(id))
            overlays.append(id);
    for (const QString &id : availablePanelIds())
        if (pinned.contains(id))
            panels.append(id);
    // This list stands for the whole layout of chips and rules. With overlay A and panel B pinned
    // it is A, a separator, B, "|". The separator tells an overlay from a panel, and the last
    // entry records whether the closing rule is there. Even without pins it has two entries, so it
    // differs from the initial m_shownIds and the first refresh always builds.
    const QStringList shown = overlays + QStringList{QString()} + panels + QStringList{pinned.isEmpty() ? QString() : QStringLiteral("|")};
    if (shown != m_shownIds || narrow != m_shownNarrow) {
        m_shownIds = shown;
        m_shownNarrow = narrow;
        // takeAt() hands over the layout item but not its widget, so both are deleted. Spacing
        // items have no widget, and deleting null does nothing.
        while (QLayoutItem *item = m_chipsRow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // Both lists still point at the widgets just deleted, and must be empty before
        // retranslate() walks them.
        m_chips.clear();
        m_rules.clear();
        const double px = ui::scaledFontSize(this, narrow ? kChipFontNarrow : kChipFontWide);
        HeaderChipLook look;
        look.paddingH = narrow ? 6 : 7;
        // Compact wins over the width: 3 in a compact row, otherwise 4 on a narrow screen and 5 on
        // a wide one.
        look.paddingV = m_compact ? 3 : (narrow ? 4 : 5);
        look.radius = 5;
        look.fillOpacity = 0.18;
        look.bordered = true;
        auto addChip = [&](const QString &id) {
            auto *chip = new HeaderChip(indicatorDisplayName(id, l10n::catalogueOf(this)), look);
            chip->setObjectName(chipKey(id));
            // The chip carries its id, which the click handler, updateChipStates() and
            // retranslate() read back.
            chip->setProperty("indicator", id);
            chip->setFontPx(px);
            connect(chip, &QAbstractButton::clicked, this, [this, chip] {
                const QString id = chip->property("indicator").toString();
                // A locked indicator counts as inactive even if its id is enabled. A click on it
                // therefore always asks to switch it on and never off, which matches the
                // unselected look from updateChipStates().
                const bool active = m_state.enabledIndicators().contains(id) && !m_state.needsSignInForPanel(id);
                m_state.toggleChartIndicator(id, !active, this);
            });
            m_chipsRow->addWidget(chip);
            m_chipsRow->addSpacing(kRowChipGap);
            m_chips.append(chip);
        };
        auto addRule = [&] {
            QWidget *rule = makeRule();
            m_chipsRow->addWidget(rule, 0, Qt::AlignVCenter);
            m_rules.append(rule);
        };
        for (const QString &id : overlays)
            addChip(id);
        if (!overlays.isEmpty() && !panels.isEmpty())
            addRule();
        for (const QString &id : panels)
            addChip(id);
        // Tests the pins and not the chips, so the rule before the button appears even if no
        // pinned id got a chip.
        if (!pinned.isEmpty())
            addRule();
        retranslate();
    }
    // Needed also when nothing was rebuilt, since switching an indicator or signing in leaves the
    // shown ids as they are.
    updateChipStates();
    // The chart:: prefix is required: the member function of the same name would hide the free
    // one.
    m_hint->setVisible(chart::showsWheelHint(narrow, m_state.enabledIndicators()));
    // Measured after the chips and the hint are settled, because both can change the height the
    // strip asks for.
    m_scroll->setFixedHeight(m_strip->sizeHint().height());
    updateGeometry();
}

void IndicatorShortcutRow::updateChipStates()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    for (HeaderChip *chip : m_chips) {
        const QString id = chip->property("indicator").toString();
        const bool locked = m_state.needsSignInForPanel(id);
        chip->setLocked(locked, lockKey(id));
        // Lock and selection exclude each other: an enabled indicator that still needs a sign-in
        // shows the lock only.
        chip->setSelected(!locked && m_state.enabledIndicators().contains(id));
        if (locked)
            chip->setToolTip(l.indicatorSignInToUse(indicatorDisplayName(id, l)));
        else
            chip->setToolTip(indicatorDescription(id, l).value_or(QString()));
    }
}

int IndicatorShortcutRow::ruleCount() const { return int(m_rules.size()); }

// isHidden() reports the hint's own flag, so the answer is right even while the row or its window
// is not on screen yet.
bool IndicatorShortcutRow::showsWheelHint() const { return !m_hint->isHidden(); }

void IndicatorShortcutRow::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_indicators->setText(l.chartIndicators());
    QFont f = ui::theme().font(ui::scaledFontSize(this, m_state.screen().wide ? kChipFontWide : kChipFontNarrow));
    m_indicators->setFont(f);
    const QString hint = l.chartWheelHint();
    m_hint->setToolTip(m_oneRow ? hint : QString());
    m_hint->setAccessibleName(hint);
    if (m_hintText) {
        m_hintText->setText(hint);
        m_hintText->setFont(ui::theme().font(ui::scaledFontSize(this, kHintFontPx)));
    }
    for (HeaderChip *chip : m_chips)
        chip->setText(indicatorDisplayName(chip->property("indicator").toString(), l));
    // The tooltips are translated too, and they are set along with the chip states.
    updateChipStates();
    restyle();
}

void IndicatorShortcutRow::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    // The icons are drawn in a theme colour, so they have to be made anew when the theme changes.
    m_indicators->setIcon(ui::materialIcon(QStringLiteral("tune"), c.primary, kRowButtonIcon));
    const int px = m_oneRow ? kHintIconOneRow : kHintIconStacked;
    m_hintIcon->setPixmap(ui::materialIcon(QStringLiteral("mouse"), c.onSurfaceVariant, px).pixmap(px, px));
    for (QWidget *rule : m_rules)
        rule->update();
}

QSize IndicatorShortcutRow::sizeHint() const { return m_strip->sizeHint(); }

// A minimum width of 0 lets the row become narrower than its chips, which then scroll sideways;
// the height is never given up.
QSize IndicatorShortcutRow::minimumSizeHint() const { return {0, m_strip->sizeHint().height()}; }

} // namespace chart
