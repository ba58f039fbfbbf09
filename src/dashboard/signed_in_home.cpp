#include "dashboard/signed_in_home.h"

#include "auth/session_state.h"
#include "dashboard/dashboard_router.h"
#include "l10n/catalogue.h"
#include "shell/texts.h"
#include "ui/keys.h"
#include "ui/scope.h"
#include "ui/theme.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dashboard {

SignedInHome::SignedInHome(bool showFirstLoginTips, std::optional<QString> supportEmail, QWidget *parent)
    : QWidget(parent), m_showFirstLoginTips(showFirstLoginTips), m_supportEmail(std::move(supportEmail))
{
    setObjectName(QStringLiteral("signed-in-home"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();
    m_name = ui::keyed(new QLabel, QStringLiteral("signed-in-home-name"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_name);
    m_email = ui::keyed(new QLabel, QStringLiteral("signed-in-home-email"));
    m_email->setTextFormat(Qt::PlainText);
    m_email->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_email);
    layout->addSpacing(16);
    m_logout = ui::keyed(new QPushButton, QStringLiteral("signed-in-home-logout"));
    m_logout->setFixedWidth(280);
    ui::markFilled(m_logout);
    layout->addWidget(m_logout, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_logout, &QPushButton::clicked, this, &SignedInHome::signOut);
    retranslate();
    restyle();
    l10n::onCatalogueChanged(this, [this] { retranslate(); });
    connect(&ui::theme(), &ui::Notifier::changed, this, &SignedInHome::restyle);
}

void SignedInHome::restyle() { m_name->setFont(ui::theme().font(22, 600)); }

namespace {
// Homes that have been shown and still exist; the router is ready while there is one.
int &shownHomes()
{
    static int count = 0;
    return count;
}
} // namespace

SignedInHome::~SignedInHome()
{
    if (m_counted)
        DashboardRouter::instance().setReady(--shownHomes() > 0);
}

void SignedInHome::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_session) {
        m_session = ui::lookup<auth::SessionState>(this);
        if (m_session)
            connect(m_session, &auth::SessionState::changed, this, &SignedInHome::refresh);
    }
    refresh();
    if (!m_counted) {
        m_counted = true;
        ++shownHomes();
    }
    DashboardRouter::instance().setReady(true);
}

void SignedInHome::refresh()
{
    if (!m_session)
        return;
    m_name->setText(m_session->displayName.value_or(QString()));
    m_email->setText(m_session->email.value_or(QString()));
}

void SignedInHome::retranslate() { m_logout->setText(shell::texts::logout()); }

void SignedInHome::signOut()
{
    if (!m_session || m_signingOut)
        return;
    m_signingOut = true;
    m_logout->setEnabled(false);
    QPointer<SignedInHome> self(this);
    QPointer<auth::SessionState> session = m_session;
    [](QPointer<SignedInHome> self, QPointer<auth::SessionState> session) -> QCoro::Task<void> {
        try {
            co_await session->signOut();
        } catch (const std::exception &e) {
            qDebug().noquote() << "Sign-out failed: " + QString::fromUtf8(e.what());
        }
        if (self) {
            self->m_signingOut = false;
            self->m_logout->setEnabled(true);
        }
    }(self, session);
}

} // namespace dashboard
