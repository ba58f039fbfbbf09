/*
 * Moves a stack of three pages (busy ring, retry button, dashboard) on two conditions: the
 * preparation has succeeded, and the preference synchronisation allows a first display. Both are
 * started on the first show, so the page factory and the preparation must be set before it. Either
 * one finishing leads to showWhatIsReady(), which reads the flags afresh, so the order in which
 * they finish does not matter. Later key changes replace the page in its slot without going back
 * to the ring.
 */
#include "dashboard/signed_in_home.h"

#include "auth/session_state.h"
#include "api/preference_sync_service.h"
#include "l10n/catalogue.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/loading_state.h"

#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>

namespace dashboard {

SignedInHome::SignedInHome(auth::SessionState &session, DashboardRouter &router, HomeSyncSetup sync,
                           FirstLoginTips tips, std::optional<QString> supportEmail, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_router(router), m_tips(tips), m_supportEmail(std::move(supportEmail))
{
    setObjectName(QString::fromLatin1(kScreen));
    m_stack = new QStackedLayout(this);

    m_progressPage = new QWidget;
    auto *progress = new QVBoxLayout(m_progressPage);
    progress->addStretch();
    progress->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kProgress)), 0, Qt::AlignCenter);
    progress->addStretch();
    m_stack->addWidget(m_progressPage);

    m_retryPage = new QWidget;
    auto *retry = new QVBoxLayout(m_retryPage);
    retry->addStretch();
    m_retry = ui::keyed(ui::textButton(), QString::fromLatin1(kRetry));
    retry->addWidget(m_retry, 0, Qt::AlignCenter);
    retry->addStretch();
    m_stack->addWidget(m_retryPage);

    m_pageHolder = new QWidget;
    m_pageSlot = new QVBoxLayout(m_pageHolder);
    m_pageSlot->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_pageHolder);

    // The page is first shown once the synchronisation has started (or the wait for it is over)
    // and the dashboard is prepared, and built afresh under every new key.
    m_sync = new HomePreferenceSync(session, std::move(sync), this);
    connect(m_sync, &HomePreferenceSync::firstDisplayReady, this, &SignedInHome::showWhatIsReady);
    // A key that changes before the first display needs no work here: showWhatIsReady() reads the
    // current key when it builds the page.
    connect(m_sync, &HomePreferenceSync::pageKeyChanged, this, [this] {
        if (m_sync->readyForFirstDisplay() && m_prepared)
            rebuildPage();
    });
    connect(m_retry, &QPushButton::clicked, this, &SignedInHome::retryDashboardLibrary);
    applyTextsAndStyle();
    ui::onFirstShow(this, [this] {
        m_sync->start();
        ui::startDetached(this, prepareDashboard(), "Unable to prepare the dashboard: ");
        QPointer<SignedInHome> self(this);
        ui::afterFrame(this, [self] {
            if (self)
                self->refreshTenantList();
        });
    });
}

SignedInHome::~SignedInHome()
{
    // The page goes before the synchronisation it follows.
    delete m_page;
    m_page = nullptr;
}

void SignedInHome::refreshTenantList()
{
    if (!isVisible() || !m_session.hasToken())
        return;
    // The session is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures stay in the temporary lambda, which is gone once the coroutine has suspended.
    ui::startDetached(this, [](auth::SessionState *session) -> QCoro::Task<void> {
        try {
            co_await session->loadTenantMemberships();
        } catch (...) {
            // The dashboard works with the workspaces the session already knows.
        }
    }(&m_session), "Unable to load the workspaces: ");
}

void SignedInHome::retryDashboardLibrary()
{
    // Two preparations at once would write the same flags, and the first to end would clear
    // m_preparing while the other still ran.
    if (m_preparing)
        return;
    ui::startDetached(this, prepareDashboard(), "Unable to prepare the dashboard: ");
}

QCoro::Task<void> SignedInHome::prepareDashboard()
{
    QPointer<SignedInHome> self(this);
    m_preparing = true;
    m_preparationFailed = false;
    showWhatIsReady();
    bool failed = false;
    try {
        if (m_prepare) {
            // The copy lives in the coroutine frame, so the callable and its captures outlast the
            // wait even if m_prepare is replaced or the screen is deleted.
            const auto prepare = m_prepare;
            co_await prepare();
        }
    } catch (...) {
        // The exception ends here, so startDetached() sees a normal end; the failure reaches the
        // user through the Retry page.
        failed = true;
    }
    // The screen may have been deleted during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    m_preparing = false;
    m_preparationFailed = failed;
    m_prepared = !failed;
    showWhatIsReady();
}

void SignedInHome::showWhatIsReady()
{
    // A failure outranks a page already built: that page stays in its holder, covered, and returns
    // after a successful retry if its key is unchanged.
    if (m_preparationFailed) {
        m_stack->setCurrentWidget(m_retryPage);
        return;
    }
    if (!m_prepared || !m_sync->readyForFirstDisplay()) {
        m_stack->setCurrentWidget(m_progressPage);
        return;
    }
    rebuildPage();
    m_stack->setCurrentWidget(m_pageHolder);
}

void SignedInHome::rebuildPage()
{
    const QString key = m_sync->pageKey();
    // The object name records the key the page was built for, so repeated calls with one key keep
    // the page and its state.
    if (m_page && m_page->objectName() == key)
        return;
    delete m_page;
    m_page = nullptr;
    // The tips show only on the first dashboard: neither a workspace switch nor pulled settings yet.
    const bool firstDashboard = m_sync->service().revision() == 0 && m_session.workspaceRevision() == 0;
    m_pageArgs = DashboardPageArgs{m_tips == FirstLoginTips::Shown && firstDashboard, m_supportEmail, m_pageHolder};
    QWidget *page = m_pageFactory ? m_pageFactory(m_pageArgs) : new QWidget;
    m_page = ui::keyed(page, key);
    m_pageSlot->addWidget(m_page);
}

void SignedInHome::retranslate() { m_retry->setText(l10n::catalogueOf(this).refresh()); }

void SignedInHome::restyle()
{
    m_retry->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().primary));
}

} // namespace dashboard
