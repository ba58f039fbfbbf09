/*
 * Lays out the title row of the chart card and keeps its texts, icons and loading state current.
 * The constructor builds the row from left to right and makes the optional buttons only when their
 * callbacks are set, so later code tests those pointers before use. Clicks go out through the
 * stored callbacks. Language and theme changes come back through retranslate and restyle, while
 * setLoading swaps the refresh button for the busy ring.
 */
#include "chart/header/chart_card_header.h"

#include "l10n/catalogue.h"
#include "settings/widgets/widget_guide.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace chart {

namespace {

constexpr int kCardBusyRing = 18;

// The button has no parent yet; adding it to the header's row gives it one, and with it an owner.
QToolButton *cardIconButton(const char *key)
{
    auto *b = ui::keyed(new QToolButton, QString::fromLatin1(key));
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

ChartCardHeader::ChartCardHeader(ChartCardActions actions, QWidget *parent) : QWidget(parent), m_actions(std::move(actions))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_title = ui::keyed(ui::label(ui::TextRole::Title), QString::fromLatin1(kTitle));
    // An ignored width lets a long title shrink instead of widening the card, and the stretch of 1
    // pushes the buttons to the right edge.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    // "How to read" for the chart (absent without a guide entry).
    m_guide = settings::newWidgetGuideButton(QStringLiteral("my-chart"), l10n::catalogueOf(this).chartCardTitle());
    row->addWidget(m_guide);
    // The tests read m_actions because the parameter has already been moved from.
    if (m_actions.openFullScreen) {
        m_openFullScreen = cardIconButton(kOpenFullScreen);
        connect(m_openFullScreen, &QToolButton::clicked, this, [this] { m_actions.openFullScreen(); });
        row->addWidget(m_openFullScreen);
    }
    m_refresh = cardIconButton(kRefresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // This button exists even without a refresh callback; a click then does nothing.
        if (!m_loading && m_actions.refresh)
            m_actions.refresh();
    });
    row->addWidget(m_refresh);
    m_busy = ui::keyed(new ui::BusyRing(kCardBusyRing), QString::fromLatin1(kBusy));
    m_busy->setFixedSize(kCardBusyRing, kCardBusyRing);
    m_busy->hide();
    row->addWidget(m_busy);
    if (m_actions.remove) {
        row->addSpacing(ui::kSpacingS);
        m_remove = cardIconButton(kRemove);
        connect(m_remove, &QToolButton::clicked, this, [this] { m_actions.remove(); });
        row->addWidget(m_remove);
    }
    // Registered last, since both callbacks use the widgets made above.
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });
}

void ChartCardHeader::setLoading(bool loading)
{
    // m_loading mirrors which of the two widgets is shown, so a repeated call changes nothing.
    if (m_loading == loading)
        return;
    m_loading = loading;
    m_refresh->setVisible(!loading);
    m_busy->setVisible(loading);
}

void ChartCardHeader::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.chartCardTitle());
    m_guide->setTitle(l.chartCardTitle());
    if (m_openFullScreen)
        m_openFullScreen->setToolTip(l.chartCardOpenFullScreen());
    m_refresh->setToolTip(l.chartCardRefresh());
    if (m_remove)
        m_remove->setToolTip(l.chartCardRemoveWidget());
}

void ChartCardHeader::restyle()
{
    const QColor c = ui::theme().colors().onSurface;
    if (m_openFullScreen)
        m_openFullScreen->setIcon(ui::materialIcon(QStringLiteral("fullscreen"), c));
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), c));
    if (m_remove)
        m_remove->setIcon(ui::materialIcon(QStringLiteral("close"), c));
}

ChartCardHeader *buildChartCardHeader(ChartCardActions actions) { return new ChartCardHeader(std::move(actions)); }

} // namespace chart
