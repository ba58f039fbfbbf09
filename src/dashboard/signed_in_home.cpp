#include "dashboard/signed_in_home.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/theme.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dashboard {

SignedInHome::SignedInHome(const auth::SessionState &session, DashboardRouter &router, HomeSyncSetup sync,
                           FirstLoginTips tips, std::optional<QString> supportEmail, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_router(router), m_tips(tips), m_supportEmail(std::move(supportEmail))
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *layout = new QVBoxLayout(this);
    m_layout = layout;
    layout->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    m_accountMenu = ui::keyed(new QToolButton, QString::fromLatin1(kAccountMenu));
    m_accountMenu->setAutoRaise(true);
    m_accountMenu->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    bar->addWidget(m_accountMenu);
    layout->addLayout(bar);
    layout->addStretch();
    m_name = ui::keyed(ui::label(ui::TextRole::Title), QString::fromLatin1(kName));
    m_name->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_name);
    m_email = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kEmail));
    m_email->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_email);
    layout->addSpacing(ui::kSpacingL);
    m_logout = ui::keyed(ui::filledButton(), QString::fromLatin1(kLogout));
    m_logout->setFixedWidth(ui::kActionWidth);
    layout->addWidget(m_logout, 0, Qt::AlignHCenter);
    layout->addStretch();
    m_pageSlot = new QVBoxLayout;
    m_pageSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_pageSlot);
    // The page is first shown once the synchronisation has started (or the wait for it is over),
    // and built afresh under every new key.
    m_sync = new HomePreferenceSync(session, std::move(sync), this);
    connect(m_sync, &HomePreferenceSync::firstDisplayReady, this, &SignedInHome::rebuildPage);
    connect(m_sync, &HomePreferenceSync::pageKeyChanged, this, [this] {
        if (m_sync->readyForFirstDisplay())
            rebuildPage();
    });
    connect(m_accountMenu, &QToolButton::clicked, this,
            [this] { ui::startDetached(this, openAccountMenu(), "Account menu failed: "); });
    connect(m_logout, &QPushButton::clicked, this, [this] {
        if (m_session.signingOut())
            return;
        m_logout->setEnabled(false);
        Q_EMIT signOutRequested();
    });
    connect(&session, &auth::SessionState::profileChanged, this, &SignedInHome::refresh);
    // A sign-out that did not end the session gives the button back.
    connect(&session, &ui::Notifier::changed, this, [this] { m_logout->setEnabled(!m_session.signingOut()); });
    refresh();
    applyTextsAndStyle();
}

SignedInHome::~SignedInHome() = default;

void SignedInHome::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    // The keyboard starts on Logout, as before the account menu came above it: Tab goes on to
    // the chart card.
    if (!m_focusPlaced) {
        m_focusPlaced = true;
        QWidget *focus = window()->focusWidget();
        if (!focus || !isAncestorOf(focus))
            m_logout->setFocus(Qt::OtherFocusReason);
    }
    m_sync->start();
}

void SignedInHome::setChartCard(QWidget *card)
{
    delete m_chartCard;
    m_chartCard = card;
    if (card)
        m_layout->insertWidget(0, card);
}

void SignedInHome::rebuildPage()
{
    const QString key = m_sync->pageKey();
    if (m_page && m_page->objectName() == key)
        return;
    delete m_page;
    m_page = ui::keyed(new QWidget, key);
    m_pageSlot->addWidget(m_page);
}

void SignedInHome::refresh()
{
    m_name->setText(m_session.displayName().value_or(QString()));
    m_email->setText(m_session.email().value_or(QString()));
}

void SignedInHome::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_logout->setText(l.logout());
    m_accountMenu->setToolTip(l.accountMenu());
    m_accountMenu->setAccessibleName(l.accountMenu());
}

void SignedInHome::restyle()
{
    m_accountMenu->setIcon(ui::materialIcon(QStringLiteral("account_circle"), ui::theme().colors().onSurface));
}

QCoro::Task<void> SignedInHome::openAccountMenu()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QList<ui::MenuItem> items{
        {QStringLiteral("settings"), l.settings(), QString::fromLatin1(kMenuSettings)},
        {QStringLiteral("profiles"), l.profiles(), QString::fromLatin1(kMenuProfiles)},
    };
    QPointer<SignedInHome> self(this);
    const ui::Future<std::optional<QString>> chosen = ui::showMenu(m_accountMenu, items);
    const std::optional<QString> choice = co_await chosen;
    if (!self || !choice)
        co_return;
    if (*choice == QLatin1String("settings"))
        Q_EMIT settingsRequested();
    else
        Q_EMIT profilesRequested();
}

} // namespace dashboard
