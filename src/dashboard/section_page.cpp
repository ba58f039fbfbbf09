/*
 * Hosts one section at a time in a scroll area and replaces the content when the dashboard state
 * selects another section or detail page. State changes reach sync(), which calls rebuild() only
 * if what is shown has changed; rebuild() then creates the content, fits it through
 * applyGeometry() and restores the section's scroll position. Wheel and mouse events come in
 * through the event filter and gather into a pull, which ends in the same startRefresh() as the F5
 * action.
 */
#include "dashboard/section_page.h"

#include "dashboard/dashboard_page_state.h"
#include "dashboard/section_cards.h"
#include "dashboard/section_workspace.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/themed_menu_frame.h"
#include "widget_kit/card_height.h"
#include "widget_kit/dashboard_sections.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace dashboard {

namespace section_page_parts {
// The scrolled column: at least the page's height, else as tall as its content wants.
class PageHost : public QWidget {
public:
    void setFloor(int height)
    {
        if (height == m_floor)
            return;
        m_floor = height;
        // The size hints depend on the floor, so the layout has to be told to ask for them again.
        updateGeometry();
    }
    // A resizable scroll area does not shrink its widget below this hint, so the floor keeps a
    // short page filling the view and a taller one scrolling.
    QSize minimumSizeHint() const override
    {
        QSize s = QWidget::minimumSizeHint();
        s.setHeight(std::max(s.height(), m_floor));
        return s;
    }
    QSize sizeHint() const override
    {
        QSize s = QWidget::sizeHint();
        s.setHeight(std::max(s.height(), m_floor));
        return s;
    }

private:
    int m_floor = 0;
};
} // namespace section_page_parts

SectionPage::SectionPage(DashboardPageState &state, const widget_kit::WidgetKinds &kinds, SectionPageHooks hooks, QWidget *parent)
    : ui::Screen(parent), m_state(state), m_kinds(kinds), m_hooks(std::move(hooks))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setProperty("role", QStringLiteral("plain"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A short page can be pulled too: the pull is read from the wheel and drags at the top,
    // whether or not the page has anything to scroll.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_host = new section_page_parts::PageHost;
    m_hostLayout = new QVBoxLayout(m_host);
    m_scroll->setWidget(m_host);
    outer->addWidget(m_scroll);
    // Both the viewport and the scroll area are watched, so eventFilter() accepts either as the
    // source.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->installEventFilter(this);

    // A child of the page outside its layout, so it floats over the scrolled content and
    // applyGeometry() has to position it.
    m_indicator = ui::keyed(new ui::BusyRing(ui::kBusyRingSize, this), QString::fromLatin1(kRefreshIndicator));
    m_indicator->hide();

    m_refreshAction = new QAction(this);
    m_refreshAction->setObjectName(QStringLiteral("dashboard-refresh"));
    m_refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    m_refreshAction->setShortcutContext(Qt::WindowShortcut);
    // The shortcut works only once the action belongs to a widget; with the window context it then
    // fires wherever the focus is in that window.
    addAction(m_refreshAction);
    connect(m_refreshAction, &QAction::triggered, this, &SectionPage::startRefresh);

    // While m_built is false the bar moves because content is being removed and added, and
    // recording those values would overwrite the user's position.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_shownSection.isEmpty() && m_built)
            m_scrollMemory.insert(m_scroll->objectName(), value);
    });
    connect(&m_state, &ui::Notifier::changed, this, &SectionPage::sync);
    sync();
    applyTextsAndStyle();
}

SectionPage::~SectionPage()
{
    // The workspace and its widgets go while the state still stands.
    delete m_content;
}

int SectionPage::padding() const { return sectionPagePadding(width()); }

// A page 700 wide and 800 high has 12 of padding on each side, which leaves 776; at 500 wide the
// padding is 6 and 788 remain.
int SectionPage::availableHeight() const { return std::max(0, height() - 2 * padding()); }

void SectionPage::sync()
{
    if (!m_state.mounted())
        return;
    // Any state change arrives here, but only these differences rebuild, so the hosted widgets
    // survive the others. Detail pages are compared by pointer: a new object counts as a new page.
    if (!m_built || m_state.selectedSection() != m_shownSection || m_state.detailPage() != m_shownDetail)
        rebuild();
}

void SectionPage::rebuild()
{
    const QString section = m_state.selectedSection();
    // Must come before the content is deleted and the scroll area renamed: the object name is
    // still the old section's key and the bar still holds its position.
    if (m_built)
        m_scrollMemory.insert(m_scroll->objectName(), m_scroll->verticalScrollBar()->value());
    m_built = false;
    // The old widgets go while m_shownDetail still holds their detail page. The pointers into the
    // deleted tree are cleared with it, since applyGeometry() uses them whenever they are not
    // null.
    delete m_content;
    m_content = nullptr;
    m_workspace = nullptr;
    m_detailCard = nullptr;
    m_shownSection = section;
    m_shownDetail = m_state.detailPage();

    // Everything is built in place under the page's column: a tree built apart and moved in is
    // styled twice (its fonts and style rules are resolved again for the new window).
    const bool account = !m_shownDetail && section == QLatin1String(widget_kit::section::kMe);
    auto *frame = account ? nullptr : new ui::ThemedMenuFrame(nullptr, m_host);
    // The width the column gives it, so what is built inside picks its layout for it at once.
    if (frame)
        frame->resize(std::max(0, m_host->width() - 2 * padding()), frame->height());
    QWidget *parent = frame ? static_cast<QWidget *>(frame) : m_host;
    QWidget *inner = nullptr;
    if (account) {
        inner = m_hooks.buildAccount ? m_hooks.buildAccount(parent) : nullptr;
    } else if (m_shownDetail) {
        inner = buildDetailCard(m_shownDetail, parent);
    } else if (section == QLatin1String(widget_kit::section::kOverview)) {
        inner = m_hooks.buildOverview ? m_hooks.buildOverview(parent) : nullptr;
    } else {
        SectionWorkspaceHooks hooks;
        hooks.openFullScreen = m_hooks.openFullScreen;
        m_workspace = new SectionWorkspace(m_state, m_kinds, section, availableHeight(), hooks, parent);
        inner = m_workspace;
    }
    // A missing hook or a null result gives an empty widget, so the layout and m_content have
    // something to hold.
    if (!inner)
        inner = new QWidget(parent);
    if (frame)
        frame->setChild(inner);
    m_content = frame ? static_cast<QWidget *>(frame) : inner;
    m_hostLayout->addWidget(m_content);
    m_hostLayout->addStretch();
    // Drop the stretches of earlier builds.
    for (int i = m_hostLayout->count() - 1; i >= 0; --i) {
        // Runs from the end so that removing an item does not shift those still to be visited.
        // After a second build the items are old stretch, content, new stretch, and only the first
        // is removed.
        QLayoutItem *item = m_hostLayout->itemAt(i);
        if (item->spacerItem() && i != m_hostLayout->count() - 1)
            delete m_hostLayout->takeAt(i);
    }
    // From here on the name is the new section's key into the scroll memory.
    m_scroll->setObjectName(QString::fromLatin1(kScrollPrefix) + section);
    // Needs m_workspace and m_detailCard already set, because it passes the height on to whichever
    // exists.
    applyGeometry();
    const int restored = m_scrollMemory.value(m_scroll->objectName(), 0);
    // A position to restore needs the content's height now; the top needs no early layout pass.
    if (restored > 0)
        m_host->adjustSize();
    m_scroll->verticalScrollBar()->setValue(restored);
    m_built = true;
    // The layout settles after this turn: put the position back then too.
    QPointer<SectionPage> self(this);
    // The position is captured, not read from the memory again, because a bar clamped while the
    // layout settles would have recorded a smaller value. The key check drops the call if another
    // section has been opened since.
    const QString key = m_scroll->objectName();
    QMetaObject::invokeMethod(this, [self, key, restored] {
        if (self && self->m_scroll->objectName() == key)
            self->m_scroll->verticalScrollBar()->setValue(restored);
    }, Qt::QueuedConnection);
}

QWidget *SectionPage::buildDetailCard(const std::shared_ptr<const DashboardDetailPage> &page, QWidget *parent)
{
    // Held weakly because the callbacks are handed to the page's own widgets, which do not control
    // how long the state lives.
    QPointer<DashboardPageState> state(&m_state);
    auto onBack = [state] {
        if (state)
            state->showDetailPage(nullptr);
    };
    auto hooks = m_hooks.openDetailFullScreen;
    // The page object is kept alive by m_shownDetail while it is shown; a strong reference in the
    // callback could prolong its life through its own widgets.
    std::weak_ptr<const DashboardDetailPage> weak = page;
    auto onFull = [weak, hooks] {
        const auto p = weak.lock();
        if (p && p->buildFullScreen && hooks)
            hooks(p->buildFullScreen());
    };
    // Built without a parent; adding it to the column below gives it to the card.
    QWidget *body = page->buildEmbedded ? page->buildEmbedded(onBack, onFull) : nullptr;
    auto *card = ui::keyed(new QWidget(parent), QString::fromLatin1(kDetailCard));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    if (body)
        column->addWidget(body);
    m_detailCard = card;
    return card;
}

int SectionPage::detailCardHeight() const
{
    return widget_kit::cardBodyHeight(window()->width(), kDetailCardMinimum, availableHeight(), false);
}

void SectionPage::applyGeometry()
{
    const int pad = padding();
    m_hostLayout->setContentsMargins(pad, pad, pad, pad);
    // Adding the padding back makes the floor the full page height, for example 776 + 24 = 800.
    static_cast<section_page_parts::PageHost *>(m_host)->setFloor(availableHeight() + 2 * pad);
    if (m_workspace)
        m_workspace->setAvailableHeight(availableHeight());
    // The detail page takes the body's height (its view scrolls inside it).
    if (m_detailCard)
        m_detailCard->setFixedHeight(detailCardHeight());
    m_indicator->move((width() - m_indicator->width()) / 2, ui::kSpacingS);
}

void SectionPage::resizeEvent(QResizeEvent *e)
{
    ui::Screen::resizeEvent(e);
    applyGeometry();
}

void SectionPage::pullBy(int delta)
{
    // While a refresh runs, further pulling gathers nothing and cannot start a second one.
    if (m_refreshing)
        return;
    // A negative delta takes back part of the pull, never below 0.
    m_pull = std::max(0, m_pull + delta);
    m_indicator->setVisible(m_pull > 0);
    // A pull of 50 followed by 40 makes 90, which passes 80: the pull is reset and the refresh
    // starts without waiting for the release.
    if (m_pull >= kPullToRefreshDistance) {
        m_pull = 0;
        startRefresh();
    }
}

void SectionPage::endPull()
{
    m_pull = 0;
    // During a refresh the indicator belongs to runRefresh(), so ending the drag must not hide it.
    if (!m_refreshing)
        m_indicator->hide();
}

bool SectionPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() || watched == m_scroll) {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        switch (event->type()) {
        case QEvent::Wheel: {
            auto *wheel = static_cast<QWheelEvent *>(event);
            // Pixel deltas are used where the device reports them. Otherwise a usual wheel notch
            // of 120 counts as 40, so two notches at the top reach the refresh distance.
            const int dy = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 3 : wheel->pixelDelta().y();
            // The event is consumed here, as the bar is already at its top. A wheel sends no
            // release, so the gathered pull stays until a downward turn, the end of a drag or a
            // refresh.
            if (bar->value() == bar->minimum() && dy > 0) {
                pullBy(dy);
                return true;
            }
            if (dy < 0)
                endPull();
            break;
        }
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A drag counts only if it began at the top; the press itself is passed on.
            if (mouse->button() == Qt::LeftButton && bar->value() == bar->minimum()) {
                m_dragging = true;
                m_dragY = int(mouse->position().y());
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                const int y = int(mouse->position().y());
                if (bar->value() == bar->minimum())
                    pullBy(y - m_dragY);
                // Updated even when the page is off the top, so that each step adds just the
                // movement since the previous event and not the whole distance.
                m_dragY = y;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                endPull();
            }
            break;
        default:
            break;
        }
    }
    return ui::Screen::eventFilter(watched, event);
}

void SectionPage::startRefresh()
{
    // The pull, F5 and outside callers all pass through this check, which keeps refreshes from
    // overlapping.
    if (m_refreshing || !m_state.mounted())
        return;
    ui::startDetached(this, runRefresh(), "Error refreshing the dashboard: ");
}

QCoro::Task<void> SectionPage::runRefresh()
{
    m_pull = 0;
    // The scope object lives in the coroutine, so the busy state lasts across the await below.
    // Raising the indicator keeps it above the scroll area, its sibling.
    const ui::BusyScope refreshing(this, [this](bool on) {
        m_refreshing = on;
        m_indicator->setVisible(on);
        if (on)
            m_indicator->raise();
    });
    if (m_hooks.refresh) {
        co_await m_hooks.refresh();
    }
}

void SectionPage::retranslate() { m_refreshAction->setText(l10n::catalogueOf(this).refresh()); }

} // namespace dashboard
