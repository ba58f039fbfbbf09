/*
 * Fills the panel slots, keeps their header controls current and saves and restores scroll
 * offsets. A refresh asks buildPanelSpec for the inputs of the slot's panel, makes the panel or
 * hands the existing one the new inputs, then remakes the controls if their configuration string
 * differs. A crosshair move takes a shorter way through crosshairHeaderOf, which yields just the
 * header parts, and falls back to a refresh for other panels. The move controls work by position
 * among the shown panels, so they are valid for the order they were built with.
 */
#include "chart/panels/panel_slots.h"

#include "chart/panels/derivatives_panel_views.h"
#include "chart/panels/momentum_panels.h"
#include "chart/panels/order_flow_panels.h"
#include "chart/panels/oscillator_panels.h"
#include "chart/panels/volume_panels.h"
#include "chart/state/price_chart_state.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr int kSlotControlCompact = 30;
constexpr int kSlotControlWide = 22;
constexpr int kSlotFullScreenIconCompact = 16;
constexpr int kSlotFullScreenIconWide = 14;
constexpr int kSlotGripIconCompact = 20;
constexpr int kSlotGripIconWide = 16;
constexpr int kSlotEditIcon = 20;
constexpr int kSlotEditMinSize = 44;

// The grip at the start of a panel header: dragging it up or down by whole slots moves the panel.
class PanelDragHandle : public QToolButton {
public:
    // The index is fixed for the handle's lifetime; refresh makes new controls when the panel's
    // position changes, since the position is part of the configuration string.
    PanelDragHandle(PriceChartState *state, int index, QWidget *parent = nullptr)
        : QToolButton(parent), m_state(state), m_index(index)
    {
        setCursor(Qt::OpenHandCursor);
        setAutoRaise(true);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Global coordinates keep the distance right even if the handle itself moves between
            // press and release.
            m_pressY = event->globalPosition().y();
            setCursor(Qt::ClosedHandCursor);
        }
        QToolButton::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        setCursor(Qt::OpenHandCursor);
        QToolButton::mouseReleaseEvent(event);
        if (!m_pressY || event->button() != Qt::LeftButton)
            return;
        const double dy = event->globalPosition().y() - *m_pressY;
        m_pressY.reset();
        const QWidget *slot = parentWidget();
        while (slot && !qobject_cast<const PanelSlotView *>(slot))
            slot = slot->parentWidget();
        const int height = slot ? std::max(1, slot->height()) : 1;
        // Rounds to whole slots: with a slot 120 high, a drag of 200 gives 1.67 and so 2 steps
        // down, while 50 gives 0.42 and so none. Negative steps go up.
        const int steps = int(std::lround(dy / height));
        if (steps != 0 && m_state)
            m_state->reorderPanels(m_index, m_index + steps);
    }

private:
    QPointer<PriceChartState> m_state;
    int m_index;
    std::optional<double> m_pressY;
};

QToolButton *slotEditButton(const QString &key, const QString &icon, const QString &tip, bool enabled)
{
    auto *b = ui::keyed(new QToolButton, key);
    b->setAutoRaise(true);
    b->setIcon(ui::materialIcon(icon, ui::theme().colors().onSurface, kSlotEditIcon));
    b->setIconSize(QSize(kSlotEditIcon, kSlotEditIcon));
    b->setMinimumSize(kSlotEditMinSize, kSlotEditMinSize);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setEnabled(enabled);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

QString panelDragKey(const QString &panelId) { return QStringLiteral("price-panel-drag:") + panelId; }
QString panelFullScreenKey(const QString &panelId) { return QStringLiteral("price-panel-fullscreen:") + panelId; }
QString panelEditButtonKey(const QString &button, const QString &panelId)
{
    return QStringLiteral("price-panel-") + button + QLatin1Char(':') + panelId;
}
QString panelSlotViewKey(const QString &panelId) { return QStringLiteral("price-") + panelId + QStringLiteral("-panel-slot"); }

// Builds one of two sets. Edit mode gives move up, move down and remove, but any full-screen panel
// overrides it; otherwise the panel gets a drag grip, unless it is the full-screen one, and the
// full-screen toggle. The returned box has no parent, so the caller takes it over.
QWidget *buildPanelHeaderControls(const PanelSlotContext &context, const QString &panelId,
                                  const l10n::AppLocalizations &texts)
{
    const int index = int(context.shownPanels.indexOf(panelId));
    if (index < 0 || !context.state)
        return nullptr;
    PriceChartState *state = context.state;
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (context.editMode && !context.fullScreenPanel) {
        const int count = int(context.shownPanels.size());
        QPointer<PriceChartState> guard(state);
        // The first panel cannot move up and the last cannot move down: with three panels, index 0
        // disables up and index 2 disables down.
        auto *up = slotEditButton(panelEditButtonKey(QStringLiteral("up"), panelId), QStringLiteral("arrow_upward"),
                                  texts.panelMoveUp(), index > 0);
        QObject::connect(up, &QToolButton::clicked, box, [guard, index] {
            if (guard)
                guard->reorderPanels(index, index - 1);
        });
        auto *down = slotEditButton(panelEditButtonKey(QStringLiteral("down"), panelId),
                                    QStringLiteral("arrow_downward"), texts.panelMoveDown(), index < count - 1);
        QObject::connect(down, &QToolButton::clicked, box, [guard, index] {
            if (guard)
                guard->reorderPanels(index, index + 1);
        });
        auto *remove = slotEditButton(panelEditButtonKey(QStringLiteral("remove"), panelId), QStringLiteral("close"),
                                      texts.panelRemove(), true);
        QObject::connect(remove, &QToolButton::clicked, box, [guard, panelId] {
            if (guard)
                guard->toggleChartIndicator(panelId, false);
        });
        row->addWidget(up);
        row->addWidget(down);
        row->addWidget(remove);
        return box;
    }
    const bool compact = state->screen().compact;
    const int side = compact ? kSlotControlCompact : kSlotControlWide;
    const bool isFullScreen = context.fullScreenPanel == panelId;
    const QColor iconColor = ui::theme().colors().onSurfaceVariant;
    if (!isFullScreen) {
        auto *grip = ui::keyed(new PanelDragHandle(state, index), panelDragKey(panelId));
        const int gripIcon = compact ? kSlotGripIconCompact : kSlotGripIconWide;
        grip->setIcon(ui::materialIcon(QStringLiteral("drag_indicator"), iconColor, gripIcon));
        grip->setIconSize(QSize(gripIcon, gripIcon));
        grip->setFixedSize(side, side);
        grip->setToolTip(texts.panelDragToReorder());
        grip->setAccessibleName(texts.panelDragToReorder());
        grip->setFocusPolicy(Qt::NoFocus);
        row->addWidget(grip);
    }
    auto *full = ui::keyed(new QToolButton, panelFullScreenKey(panelId));
    full->setAutoRaise(true);
    const int fullIcon = compact ? kSlotFullScreenIconCompact : kSlotFullScreenIconWide;
    full->setIcon(ui::materialIcon(isFullScreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"),
                                   iconColor, fullIcon));
    full->setIconSize(QSize(fullIcon, fullIcon));
    full->setFixedSize(side, side);
    const QString tip = isFullScreen ? texts.panelBackToAllPanels() : texts.panelOpenFullScreen();
    full->setToolTip(tip);
    full->setAccessibleName(tip);
    full->setFocusPolicy(Qt::StrongFocus);
    // Copied out of the context, because a click can come after the caller's context is gone.
    const auto toggle = context.toggleFullScreen;
    QObject::connect(full, &QToolButton::clicked, box, [toggle, panelId, full] {
        if (toggle)
            toggle(panelId, full);
    });
    row->addWidget(full);
    return box;
}

// Ids are matched exactly, case included. A panel with a new builder needs its branch here;
// without one its slot shows an empty widget.
std::optional<IndicatorPanelSpec> buildPanelSpec(const QString &panelId, PriceChartState &state,
                                                 const l10n::AppLocalizations &texts)
{
    if (panelId == QLatin1String("volume"))
        return buildVolumePanelSpec(state);
    if (panelId == QLatin1String("rsi"))
        return buildRsiPanelSpec(state, texts);
    if (panelId == QLatin1String("kdj"))
        return buildKdjPanelSpec(state, texts);
    if (panelId == QLatin1String("obv"))
        return buildObvPanelSpec(state);
    if (panelId == QLatin1String("brar"))
        return buildBrarPanelSpec(state);
    if (panelId == QLatin1String("wvf"))
        return buildWvfPanelSpec(state, texts);
    if (panelId == QLatin1String("stochrsi"))
        return buildStochRsiPanelSpec(state);
    if (panelId == QLatin1String("dmi"))
        return buildDmiPanelSpec(state);
    if (panelId == QLatin1String("macd"))
        return buildMacdPanelSpec(state);
    if (panelId == QLatin1String("ao"))
        return buildAoPanelSpec(state, texts);
    if (panelId == QLatin1String("basis"))
        return buildBasisPanelSpec(state, texts);
    if (panelId == QLatin1String("lsr"))
        return buildLongShortRatioPanelSpec(state, texts);
    if (panelId == QLatin1String("fr"))
        return buildFundingRatePanelSpec(state, texts);
    if (panelId == QLatin1String("oi"))
        return buildOpenInterestPanelSpec(state, texts);
    if (panelId == QLatin1String("takerFlow"))
        return buildTakerFlowPanelSpec(state, texts);
    if (panelId == QLatin1String("tradeCount"))
        return buildTradeCountPanelSpec(state, texts);
    if (panelId == QLatin1String("largeTrades"))
        return buildLargeTradesPanelSpec(state, texts);
    if (panelId == QLatin1String("liquidations"))
        return buildLiquidationsPanelSpec(state, texts);
    return std::nullopt;
}

namespace {

// What a crosshair move changes of a panel's build: the legend, the header's suffix, or (both
// empty) only the readings its header takes from the series. None for a panel whose build reads
// the crosshair candle anywhere else.
struct CrosshairHeader {
    std::optional<ReadoutRow> legend;
    std::optional<QString> readingSuffix;
};
// Decides whether a crosshair move can skip the full build. Volume and MACD get a new legend and
// RSI a new suffix. A panel such as wvf is left out because its title is made from the readout
// candle, so it needs a refresh.
std::optional<CrosshairHeader> crosshairHeaderOf(const QString &panelId, PriceChartState &state,
                                                 const l10n::AppLocalizations &texts)
{
    if (panelId == QLatin1String("volume"))
        return CrosshairHeader{buildVolumeLegend(state), std::nullopt};
    if (panelId == QLatin1String("macd"))
        return CrosshairHeader{buildMacdLegend(state), std::nullopt};
    if (panelId == QLatin1String("rsi"))
        return CrosshairHeader{std::nullopt, buildRsiReadingSuffix(state, texts)};
    // These need no header text from here. An id belongs in this list as long as its build uses
    // the crosshair candle nowhere outside the header readings; otherwise the panel would keep
    // stale content.
    for (const char *id : {"kdj", "obv", "brar", "stochrsi", "dmi"})
        if (panelId == QLatin1String(id))
            return CrosshairHeader{};
    return std::nullopt;
}

} // namespace

// Both fallbacks refresh with nearViewport set to true, so calling this on a slot far from the
// viewport would build its panel. The header path makes no spec and leaves the controls alone.
void PanelSlotView::followCrosshair(const PanelSlotContext &context)
{
    if (!m_panel || !context.state) {
        refresh(context, true);
        return;
    }
    std::optional<CrosshairHeader> header = crosshairHeaderOf(m_id, *context.state, l10n::catalogueOf(this));
    if (!header) {
        refresh(context, true);
        return;
    }
    m_panel->followCrosshair(std::move(header->legend), std::move(header->readingSuffix));
}

// The spacer comes first in the row and has no width until setLeftRoom is called; the content is
// added after it.
PanelSlotView::PanelSlotView(QString panelId, QWidget *parent) : QFrame(parent), m_id(std::move(panelId))
{
    setObjectName(panelSlotViewKey(m_id));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_room = new QWidget;
    m_room->setFixedWidth(0);
    row->addWidget(m_room);
}

PanelSlotView::~PanelSlotView() = default;

void PanelSlotView::setLeftRoom(int px) { m_room->setFixedWidth(px); }

void PanelSlotView::dropContent()
{
    // When a panel exists, m_content and m_panel are the same widget, so this one delete frees it
    // and both pointers must be cleared.
    delete m_content;
    m_content = nullptr;
    m_panel = nullptr;
    // Without this, a panel built later with the same configuration would match the old string and
    // get no controls.
    m_controlsConfig.clear();
}

// Ends in one of three states: no content when the slot is far away or has no state, an empty
// widget when the id has no builder, or a panel with the current spec.
void PanelSlotView::refresh(const PanelSlotContext &context, bool nearViewport)
{
    if (!nearViewport || !context.state) {
        dropContent();
        return;
    }
    PriceChartState &state = *context.state;
    const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
    std::optional<IndicatorPanelSpec> spec = buildPanelSpec(m_id, state, texts);
    if (!spec) {
        if (m_panel || !m_content) {
            dropContent();
            m_content = new QWidget;
            layout()->addWidget(m_content);
        }
        return;
    }
    // Read before the spec is moved away. A legend that is present but empty, as volumeLegend
    // returns without volumes, means a header without controls; an absent legend does not.
    const bool headerEmpty = spec->options.legend && spec->options.legend->empty();
    if (m_panel) {
        m_panel->setSpec(std::move(*spec));
    } else {
        dropContent();
        m_panel = buildIndicatorPanel(state, state.panelPointer(), std::move(*spec));
        m_content = m_panel;
        static_cast<QHBoxLayout *>(layout())->addWidget(m_panel, 1);
    }
    // The controls are made again only when what they show changed, so a focused button keeps
    // its focus (or hands it to its namesake).
    const int index = int(context.shownPanels.indexOf(m_id));
    // For the second of four panels on a wide layout, outside edit mode and full screen, this is
    // 1/4/0//0. Anything new that the controls depend on has to go into this string, or they will
    // not be remade.
    const QString config = headerEmpty ? QStringLiteral("none")
                                       : QStringLiteral("%1/%2/%3/%4/%5")
                                             .arg(index)
                                             .arg(context.shownPanels.size())
                                             .arg(context.editMode)
                                             .arg(context.fullScreenPanel.value_or(QString()))
                                             .arg(state.screen().compact);
    if (config == m_controlsConfig)
        return;
    m_controlsConfig = config;
    // The focused button's name must be taken before setHeaderControls replaces the old controls.
    QString focused;
    if (QWidget *old = m_panel->headerControls())
        if (QWidget *f = QApplication::focusWidget(); f && old->isAncestorOf(f))
            focused = f->objectName();
    QWidget *controls = headerEmpty ? nullptr : buildPanelHeaderControls(context, m_id, texts);
    m_panel->setHeaderControls(controls);
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    if (controls && m_panel->isVisible())
        controls->show();
    // A disabled namesake gets no focus: once the second panel has moved to the top, its new up
    // button is disabled.
    if (controls && !focused.isEmpty())
        if (auto *again = controls->findChild<QWidget *>(focused); again && again->isEnabled())
            again->setFocus();
}

// Starts at the widget's parent, so a scroll area passed in is not itself listed; a null widget
// gives an empty list.
std::vector<SavedScrollOffset> enclosingScrollOffsets(const QWidget *from)
{
    std::vector<SavedScrollOffset> out;
    for (const QWidget *w = from ? from->parentWidget() : nullptr; w; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(const_cast<QWidget *>(w));
        if (!area)
            continue;
        out.push_back({area, area->verticalScrollBar()->value(), area->horizontalScrollBar()->value()});
    }
    return out;
}

// Call it once the content has its full extent again: with a saved offset of 900 and a maximum of
// 600 at that moment, the view lands at 600. Areas destroyed meanwhile have a null pointer and are
// skipped.
void restoreScrollOffsets(const std::vector<SavedScrollOffset> &offsets)
{
    for (const SavedScrollOffset &saved : offsets) {
        if (!saved.area)
            continue;
        QScrollBar *v = saved.area->verticalScrollBar();
        QScrollBar *h = saved.area->horizontalScrollBar();
        v->setValue(std::clamp(saved.vertical, v->minimum(), v->maximum()));
        h->setValue(std::clamp(saved.horizontal, h->minimum(), h->maximum()));
    }
}

} // namespace chart
