/*
 * Draws one member's Telegram subscriptions page and runs its three requests: load, subscribe and
 * unsubscribe. Each reply is parsed and goes through applyTelegramSubscription(), which replaces
 * the stored subscription and the set of ticked services but draws nothing. rebuild() then makes
 * the content anew from that state together with the loading flag, the busy flag and the site
 * settings. Only the username field survives a rebuild, so typed text is kept. Subscribe and
 * unsubscribe share one action host, and so one busy flag.
 */
#include "company/telegram/telegram_subscription_screen.h"

#include "api/error_texts.h"
#include "auth/legal_links.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/common/page_parts.h"
#include "company/telegram/telegram_api.h"
#include "company/telegram/telegram_types.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/company_site_settings.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "widget_kit/widget_kinds.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace company {

namespace {

// The pixmap is rendered in the given colour once, so a theme change needs a new label rather than
// a repaint.
QLabel *telegramIconLabel(const QString &name, const QColor &color)
{
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(name, color, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize));
    return icon;
}

} // namespace

// The username field is made once here and parked hidden under the screen, because rebuild() moves
// it in and out of the content. It and the title must exist before retranslate() runs, which uses
// both unchecked.
TelegramSubscriptionScreen::TelegramSubscriptionScreen(TelegramServices services, const widget_kit::HostedWidgetParams &params,
                                                       QWidget *parent)
    : ui::Screen(parent), m_services(services), m_params(params)
{
    ui::PageScaffold scaffold = hostedPageScaffold(this, kScreen, kTitle, m_params.onBack, m_title);
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, load(), "Loading the Telegram subscriptions failed: "); });
    m_body = new ui::LoadingBody(kLoading);
    m_username = ui::keyed(new QLineEdit, QString::fromLatin1(kUsername));
    m_username->setMinimumHeight(ui::kControlHeight);
    m_username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_username->setParent(this);
    m_username->hide();
    // The public link card depends on site settings, so a change redraws the page from the state
    // at hand without asking the server again.
    connect(&m_services.site, &ui::Notifier::changed, this, [this] { rebuild(); });
    scaffold.addBody(m_body);
    applyTextsAndStyle();
}

// Requests may still be waiting when the screen goes. Unmounting first lets the ticket checks
// after each wait in this file stop before they touch members.
TelegramSubscriptionScreen::~TelegramSubscriptionScreen() { m_mount.unmount(); }

// Only the title and the username field get their texts here; the other texts are chosen while
// rebuild() makes the widgets.
void TelegramSubscriptionScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.telegramTrendInfo());
    m_username->setPlaceholderText(l.tgUsernameHint());
    m_username->setAccessibleName(l.tgUsername());
    rebuild();
}

// Icons and chips take their colours when they are built, so a new theme means building them
// again.
void TelegramSubscriptionScreen::restyle() { rebuild(); }

// Takes over a reply whole. Callers must see to the redraw: load() calls rebuild() itself, the
// actions hand it to their host.
void TelegramSubscriptionScreen::applyTelegramSubscription(const TelegramSubscription &reply)
{
    m_subscription = reply;
    // The stored name only fills an empty field, so a reply never overwrites what the member has
    // typed.
    if (reply.telegramId && m_username->text().isEmpty())
        m_username->setText(*reply.telegramId);
    // Ticks are reset to every service that can still be joined. With A available, B already
    // subscribed and C unavailable, only A ends up ticked; a box the member had cleared is ticked
    // again if its service is still open.
    m_chosen.clear();
    for (const QString &service : telegramServiceKeys()) {
        const TelegramServiceSubscription &group = m_subscription.services[service];
        if (group.available && !isTelegramSubscribed(group))
            m_chosen.insert(service);
    }
}

// Asks the same function that later gives buildServiceCard() its notice text, so the choice to
// show a card and the notice on it agree.
bool TelegramSubscriptionScreen::hasNotice(const QString &service) const
{
    return telegramRemovalNotice(l10n::catalogueOf(this), m_subscription.services.value(service), m_services.session.timezone())
        .has_value();
}

// Drops the old content and builds a new one from the current state. It can run at any time, also
// from a click inside the content it replaces.
void TelegramSubscriptionScreen::rebuild()
{
    // A call that comes before the constructor has made the body has nothing to fill.
    if (!m_body)
        return;
    // Focus would be lost with the old widgets, so the object name is noted first and looked up in
    // the new content at the end. A keyboard user can thus tick several boxes in a row.
    QString focusKey;
    if (QWidget *focused = focusWidget(); focused && m_content && m_content->isAncestorOf(focused))
        focusKey = focused->objectName();
    // The username field lives on; the rest is made again.
    m_username->setParent(this);
    m_username->hide();
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        // Deleted later, not at once: a checkbox click calls rebuild() while that checkbox, part
        // of this content, is still emitting its signal.
        m_content->deleteLater();
        m_content = nullptr;
    }
    // While loading, the page has no content at all, so a settings or language change in that time
    // ends here.
    m_body->setLoading(m_loading);
    if (m_loading)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);
    if (m_services.site.siteSetting(QStringLiteral("telegram_url")))
        column->addWidget(buildPublicLinkCard());
    // The first flag means something can be joined, the second that there is something to tell
    // about a service. If the only relevant service is subscribed but no longer available, the
    // intro and that one card appear, without username field or subscribe button.
    bool anyAvailable = false;
    bool anyShown = false;
    for (const QString &service : telegramServiceKeys()) {
        const TelegramServiceSubscription &group = m_subscription.services[service];
        anyAvailable = anyAvailable || group.available;
        anyShown = anyShown || isTelegramSubscribed(group) || hasNotice(service);
    }
    QLabel *intro = ui::keyed(ui::label(ui::TextRole::Body, anyAvailable || anyShown ? l.tgSubIntro() : l.tgSubNotSetUp()),
                              QString::fromLatin1(kIntro));
    intro->setWordWrap(true);
    column->addWidget(intro);
    if (anyAvailable) {
        QLabel *label = ui::label(ui::TextRole::BodySmall, l.tgUsername());
        label->setBuddy(m_username);
        column->addWidget(label);
        column->addWidget(m_username);
        m_username->show();
    }
    // As soon as one service can be joined, all get a card, the unavailable ones with the reason
    // in their subtitle. Otherwise only subscribed services and those with a removal notice do.
    for (const QString &service : telegramServiceKeys()) {
        const TelegramServiceSubscription &group = m_subscription.services[service];
        if (anyAvailable || isTelegramSubscribed(group) || hasNotice(service))
            column->addWidget(buildServiceCard(service));
    }
    if (anyAvailable) {
        QPushButton *subscribe = ui::keyed(ui::filledButton(l.tgSubscribe()), QString::fromLatin1(kSubscribe));
        // Worked out only here, which is why each tick of a box has to rebuild the page.
        subscribe->setEnabled(!m_busy && !m_chosen.isEmpty());
        // The explicit "this->" is needed because the local button has the same name as the
        // method.
        connect(subscribe, &QPushButton::clicked, this,
                [this] { ui::startDetached(this, this->subscribe(), "Subscribing to Telegram groups failed: "); });
        column->addWidget(subscribe, 0, Qt::AlignLeft);
    }
    column->addStretch();
    m_body->column()->insertWidget(0, m_content);
    m_content->show();
    // Focus is given up if the control is gone or now disabled, as the subscribe button is while a
    // request runs.
    if (!focusKey.isEmpty())
        if (QWidget *again = m_content->findChild<QWidget *>(focusKey); again && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
}

// Called only when the link setting is present. A missing title falls back to a standard heading,
// a missing description to a sentence with the company name, which may be empty.
QWidget *TelegramSubscriptionScreen::buildPublicLinkCard()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const settings::CompanySiteSettings &site = m_services.site;
    auto *card = ui::keyed(new ui::Card, QString::fromLatin1(kPublicLink));
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::kSpacingM);
    row->addWidget(telegramIconLabel(QStringLiteral("send"), c.primary), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    const QString title = site.siteSetting(QStringLiteral("telegram_title")).value_or(l.telegramLinkHeading());
    const std::optional<QString> description = site.siteSetting(QStringLiteral("telegram_description"));
    QLabel *titleLabel = ui::label(ui::TextRole::BodyStrong, title);
    titleLabel->setWordWrap(true);
    QLabel *subtitle =
        ui::label(ui::TextRole::BodySmall, description ? *description : l.tgJoinCompany(site.companyNameSetting().value_or(QString())),
                  ui::Tone::Muted);
    subtitle->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    QPushButton *open = ui::keyed(ui::textButton(l.tgOpenInTelegram()), QString::fromLatin1(kPublicOpen));
    connect(open, &QPushButton::clicked, this, [this] {
        // The address is read at the click, not stored in the button, and a setting that has
        // vanished makes the click do nothing.
        const std::optional<QString> url = m_services.site.siteSetting(QStringLiteral("telegram_url"));
        if (url)
            auth::openExternalLink(this, QUrl(*url), auth::LinkSchemes::HttpsOrTelegram);
    });
    row->addWidget(open, 0, Qt::AlignVCenter);
    card->body()->addLayout(row);
    return card;
}

// Availability, subscription, removal notice and invite link are judged separately, so a card can,
// for example, offer to unsubscribe from a service that can no longer be joined.
QWidget *TelegramSubscriptionScreen::buildServiceCard(const QString &service)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    // A local copy, to which the status reference below is bound; the click handlers capture only
    // the service key and read the members afresh.
    const TelegramServiceSubscription group = m_subscription.services.value(service);
    const bool available = group.available;
    const bool subscribed = isTelegramSubscribed(group);
    const QString &status = group.status;
    auto *card = ui::keyed(new ui::Card, memberKey(service));
    QVBoxLayout *body = card->body();
    body->setSpacing(ui::kSpacingS);
    auto *row = new QHBoxLayout;
    auto *box = ui::keyed(new QCheckBox, chooseKey(service));
    // A subscribed service shows a fixed tick that is not part of the chosen set; leaving goes
    // through its own button below.
    box->setChecked(subscribed || m_chosen.contains(service));
    box->setEnabled(available && !subscribed && !m_busy);
    box->setAccessibleName(telegramServiceTitle(l, service));
    // Listens to clicked, which setChecked() does not emit, so building the box cannot start
    // another rebuild.
    connect(box, &QCheckBox::clicked, this, [this, service](bool on) {
        if (on)
            m_chosen.insert(service);
        else
            m_chosen.remove(service);
        rebuild();
    });
    row->addWidget(box, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(ui::label(ui::TextRole::BodyStrong, telegramServiceTitle(l, service)), 1);
    // Any other status gets no chip. Only ACTIVE has the check icon; INVITED differs in text and
    // colour too.
    if (status == QLatin1String("ACTIVE") || status == QLatin1String("INVITED")) {
        const bool active = status == QLatin1String("ACTIVE");
        auto *chip = ui::keyed(new ui::InfoChip(active ? l.tgChipSubscribed() : l.tgChipInviteSent(), active ? c.primary : c.tertiary),
                               chipKey(service));
        chip->setChipSize(ui::AppChipSize::Regular);
        if (active)
            chip->setIcon(QStringLiteral("check"));
        titleRow->addWidget(chip, 0, Qt::AlignRight);
    }
    texts->addLayout(titleRow);
    QString subtitle;
    // An available group without a title of its own shows the service title again; an unavailable
    // one tells whether the member's group is excluded or the service is not offered.
    if (available) {
        subtitle = !group.title.isEmpty() ? group.title : telegramServiceTitle(l, service);
    } else {
        subtitle = group.notYourGroup ? l.companyTelegramNotForYourGroup() : l.tgNotOffered();
    }
    QLabel *subtitleLabel = ui::keyed(ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted), subtitleKey(service));
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    body->addLayout(row);
    if (const std::optional<QString> notice = telegramRemovalNotice(l, group, m_services.session.timezone())) {
        auto *noticeRow = new QHBoxLayout;
        noticeRow->addWidget(telegramIconLabel(QStringLiteral("info"), c.tertiary), 0, Qt::AlignTop);
        QLabel *text = ui::keyed(ui::label(ui::TextRole::BodySmall, *notice), removalKey(service));
        text->setWordWrap(true);
        noticeRow->addWidget(text, 1);
        body->addLayout(noticeRow);
    }
    // An invite link is enough for the join button, whether or not the service counts as
    // subscribed. With neither, the row is left out so the card has no empty gap.
    const bool hasInvite = m_subscription.inviteUrls.contains(service);
    if (hasInvite || subscribed) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(ui::kSpacingS);
        if (hasInvite) {
            QPushButton *join = ui::keyed(ui::textButton(l.tgJoin(telegramServiceTitle(l, service))), openKey(service));
            join->setIcon(ui::materialIcon(QStringLiteral("send"), c.primary, ui::kSmallIconSize));
            connect(join, &QPushButton::clicked, this, [this, service] {
                // Only https and tg: links are handed to the system; any other shows why nothing opened.
                const QUrl url(m_subscription.inviteUrls.value(service), QUrl::StrictMode);
                if (url.isValid() && !url.scheme().isEmpty())
                    auth::openExternalLink(this, url, auth::LinkSchemes::HttpsOrTelegram);
            });
            actions->addWidget(join);
        }
        if (subscribed) {
            QPushButton *leave = ui::keyed(ui::textButton(l.tgUnsubscribe()), unsubscribeKey(service));
            leave->setEnabled(!m_busy);
            connect(leave, &QPushButton::clicked, this, [this, service] {
                ui::startDetached(this, unsubscribe(service), "Unsubscribing from a Telegram group failed: ");
            });
            actions->addWidget(leave);
        }
        actions->addStretch();
        body->addLayout(actions);
    }
    return card;
}

// A failed request keeps the subscription held before, and without a token none is sent; in both
// cases the page is still drawn.
QCoro::Task<void> TelegramSubscriptionScreen::load()
{
    // Taken before the wait and tested after it on both the success and the error path, since the
    // screen may be gone by then.
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket)
        co_return;
    if (m_services.session.hasToken()) {
        try {
            const json::Object reply = co_await TelegramApi(m_services.client).fetchTelegramSubscription();
            if (!ticket)
                co_return;
            applyTelegramSubscription(readTelegramSubscriptionReply(reply));
        } catch (const std::exception &e) {
            if (!ticket)
                co_return;
            // A personal workspace reaches the page for the public link alone: no message there.
            if (m_services.session.workspace().isCompany())
                showMessageSnackBar(this, api::localizedErrorMessage(l10n::catalogueOf(this), e));
        }
    }
    // Reached after success, failure and a missing token alike, so the loading state ends in each
    // case while the screen is still mounted.
    m_loading = false;
    rebuild();
}

// The busy flag goes in together with rebuild(), because boxes and buttons read the flag only when
// they are built.
ActionHost TelegramSubscriptionScreen::actionHost()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    host.useFlag(m_busy, [this] { rebuild(); });
    host.message = ActionMessage::ReplaceCurrent;
    return host;
}

// Not a coroutine itself: the username is read and trimmed at the call, so the check and the
// request use the same text even if the field is edited meanwhile.
QCoro::Task<void> TelegramSubscriptionScreen::subscribe()
{
    const QString username = m_username->text().trimmed();
    ConfirmedAction action;
    action.check = [this, username] {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        if (!isValidTelegramUsername(username)) {
            showMessageSnackBar(this, l.tgUsernameInvalid());
            return false;
        }
        if (m_chosen.isEmpty()) {
            showMessageSnackBar(this, l.companyTelegramChooseGroup());
            return false;
        }
        return true;
    };
    action.call = [this, username](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        QStringList services;
        // Walks the fixed key list rather than the set, whose order is not defined, so the
        // services are sent in a stable order.
        for (const QString &service : telegramServiceKeys())
            if (m_chosen.contains(service))
                services << service;
        co_return co_await TelegramApi(m_services.client).subscribeTelegramGroups(username, services);
    };
    // The returned text is the message for the member, empty when the reply brought no invite
    // links to open.
    action.apply = [this](json::Object reply) {
        applyTelegramSubscription(readTelegramSubscriptionReply(reply));
        return m_subscription.inviteUrls.isEmpty() ? QString() : l10n::catalogueOf(this).tgOpenInvites();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

// The key is taken by value and copied into the steps below, which run after this function has
// returned.
QCoro::Task<void> TelegramSubscriptionScreen::unsubscribe(QString service)
{
    ConfirmedAction action;
    action.call = [this, service](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await TelegramApi(m_services.client).unsubscribeTelegramGroup(service);
    };
    action.apply = [this](json::Object reply) {
        applyTelegramSubscription(readTelegramSubscriptionReply(reply));
        return QString();
    };
    // The removal may have happened after all: a fresh read that shows the group gone ends quietly.
    action.failed = [this, service](QString failure) -> QCoro::Task<void> {
        const ui::Generation::Ticket ticket = m_mount.ticket();
        // Stays empty if this second read fails too; the member then sees the first failure, and
        // the second error is dropped.
        std::optional<TelegramSubscription> reread;
        try {
            const json::Object fresh = co_await TelegramApi(m_services.client).fetchTelegramSubscription();
            reread = readTelegramSubscriptionReply(fresh);
        } catch (const std::exception &) {
        }
        if (!ticket)
            co_return;
        // If the first request timed out but the server had removed the member, the new state is
        // shown without an error. If the member is still subscribed, the reread is discarded and
        // the failure is shown.
        if (reread && !isTelegramSubscribed(reread->services.value(service))) {
            applyTelegramSubscription(*reread);
            co_return;
        }
        showMessageSnackBar(this, failure);
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

// The factory keeps a copy of the services, but that copy holds references, so the session, client
// and site settings must outlive the registration and the screens made from it.
void registerTelegramKinds(widget_kit::WidgetKinds &kinds, TelegramServices services)
{
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kTelegramSubscription),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new TelegramSubscriptionScreen(services, params, parent);
                          });
}

} // namespace company
