/*
 * Builds the account screen: one centred card with an avatar, the name and email, and a column of
 * rows. The card is never edited in place. A change in the session or the site settings leads to
 * rebuild(), which makes a new card and swaps it for the old one, but skips the work when shape()
 * gives the same text as last time. Language and colours are not part of that text, so
 * retranslate() and restyle() force the rebuild. A click on a row is only passed on as one of the
 * page's signals.
 */
#include "dashboard/account_page.h"

#include "auth/session_state.h"
#include "dashboard/dashboard_navigation.h"
#include "l10n/catalogue.h"
#include "settings/company_site_settings.h"
#include "ui/keys.h"
#include "ui/material_icon_names.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/tappable_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace dashboard {

namespace account {

constexpr int kAvatarRadius = 26;
constexpr int kAvatarIcon = 28;

// The frame is returned without a parent, so the caller must put it into a layout or otherwise own
// it.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setProperty("role", QStringLiteral("divider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(ui::kBorderWidth);
    return line;
}

} // namespace account

AccountPage::AccountPage(const auth::SessionState &session, const settings::CompanySiteSettings &site, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_site(site)
{
    setObjectName(QString::fromLatin1(kPage));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    m_cardSlot = new QVBoxLayout;
    m_cardSlot->setContentsMargins(0, 0, 0, 0);
    outer->addStretch();
    auto *holder = new QWidget;
    holder->setMaximumWidth(kMaxWidth);
    holder->setLayout(m_cardSlot);
    // With the stretch factor the holder takes the width first, up to kMaxWidth; what is left goes
    // to the empty stretches on both sides, which centres it. The top alignment keeps a short card
    // from being spread over the page height.
    outer->addWidget(holder, 1, Qt::AlignTop);
    outer->addStretch();
    connect(&session, &ui::Notifier::changed, this, [this] { rebuild(); });
    connect(&site, &ui::Notifier::changed, this, [this] { rebuild(); });
    applyTextsAndStyle();
}

bool AccountPage::showsTelegram() const
{
    // A company workspace shows the row whatever the setting holds; elsewhere it needs a non-empty
    // "telegram_url".
    return m_session.isCompanyWorkspace() || !m_site.siteSetting(QStringLiteral("telegram_url")).value_or(QString()).isEmpty();
}

QString AccountPage::shape() const
{
    // Holds the data that decides what the card shows. Anything new that the card takes from the
    // session or the site settings must be added here, or a change in it will not redraw the card.
    // The control character between the parts keeps "ab" + "c" apart from "a" + "bc".
    return QStringList{greetingName(m_session.displayName(), m_session.email()), m_session.email().value_or(QString()),
                       QString::number(int(showsTelegram()))}
        .join(QChar(0x1f));
}

void AccountPage::rebuild(bool always)
{
    const QString shown = shape();
    // The first call has no card yet and so builds one even though nothing forces it.
    if (m_card && !always && shown == m_shape)
        return;
    m_shape = shown;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    // The focused widget is about to be replaced, so its object name is kept instead of the
    // pointer. This has to be read before the old card goes, and focus outside this page is left
    // alone.
    QWidget *focus = window() ? window()->focusWidget() : nullptr;
    const QString focusKey = focus && isAncestorOf(focus) ? focus->objectName() : QString();

    auto *card = new ui::Card;
    QVBoxLayout *body = card->body();
    auto *header = new QHBoxLayout;
    header->setSpacing(ui::kSpacingM);
    auto *avatar = new QLabel;
    avatar->setFixedSize(account::kAvatarRadius * 2, account::kAvatarRadius * 2);
    avatar->setAlignment(Qt::AlignCenter);
    {
        // The pixmap is sized in device pixels, for example 104 for a 52-pixel label at a ratio of
        // 2. With the ratio set on it, the painting below can use label coordinates and stays
        // sharp.
        QPixmap round(avatar->size() * avatar->devicePixelRatioF());
        round.setDevicePixelRatio(avatar->devicePixelRatioF());
        // A new pixmap has undefined content, so the corners outside the circle must be cleared.
        round.fill(Qt::transparent);
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.primaryContainer);
        painter.drawEllipse(QRectF(0, 0, avatar->width(), avatar->height()));
        const QPixmap person = ui::namedMaterialIcon(QStringLiteral("person"), colors.onPrimaryContainer, account::kAvatarIcon)
                                   .pixmap(account::kAvatarIcon, account::kAvatarIcon);
        // Centres the icon: (52 - 28) / 2 leaves 12 on each side.
        painter.drawPixmap((avatar->width() - account::kAvatarIcon) / 2, (avatar->height() - account::kAvatarIcon) / 2, person);
        // Painting has to end before the pixmap is handed to the label.
        painter.end();
        avatar->setPixmap(round);
    }
    header->addWidget(avatar);
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    who->addWidget(ui::keyed(ui::label(ui::TextRole::SectionTitle, greetingName(m_session.displayName(), m_session.email())),
                             QString::fromLatin1(kName)));
    const QString email = m_session.email().value_or(QString());
    if (!email.isEmpty()) {
        auto *line = ui::keyed(ui::label(ui::TextRole::BodySmall, email, ui::Tone::Muted), QString::fromLatin1(kEmail));
        ui::setPlainToolTip(line, email);
        // Together with the ignored size hint this keeps a long address from forcing the card
        // wider; the tooltip carries the full text.
        line->setMinimumWidth(0);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        who->addWidget(line);
    }
    header->addLayout(who, 1);
    body->addLayout(header);
    body->addWidget(account::divider());

    // Adds one row to the card, in the order of the calls below. `danger` switches the icon and
    // title to the error colours, and a subtitle brings both a second line and a chevron at the
    // end.
    const auto entry = [&](const char *key, const char *icon, const QString &title, const QString &subtitle,
                           void (AccountPage::*signal)(), bool danger) {
        auto *row = ui::keyed(new ui::TappableRow, QString::fromLatin1(key));
        // The visible title sits in a child label, so the row itself is given the name for
        // assistive tools.
        row->setAccessibleName(title);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
        layout->setSpacing(ui::kSpacingL);
        auto *glyph = new QLabel;
        glyph->setPixmap(ui::namedMaterialIcon(QString::fromLatin1(icon), danger ? colors.error : colors.onSurfaceVariant)
                             .pixmap(ui::kIconSize, ui::kIconSize));
        layout->addWidget(glyph);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(ui::label(ui::TextRole::Body, title, danger ? ui::Tone::Error : ui::Tone::Normal));
        if (!subtitle.isEmpty())
            texts->addWidget(ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted));
        layout->addLayout(texts, 1);
        if (!subtitle.isEmpty()) {
            auto *chevron = new QLabel;
            chevron->setPixmap(ui::namedMaterialIcon(QStringLiteral("chevron_right"), colors.onSurfaceVariant)
                                   .pixmap(ui::kIconSize, ui::kIconSize));
            layout->addWidget(chevron);
        }
        // Connects signal to signal: the click is emitted again as the page's own signal, and
        // whoever listens decides what happens.
        connect(row, &ui::TappableRow::clicked, this, signal);
        body->addWidget(row);
    };
    entry(kProfiles, "person_outline", l.profiles(), {}, &AccountPage::profilesRequested, false);
    entry(kMyCoins, "monetization_on_outlined", l.myCoins(), {}, &AccountPage::myCoinsRequested, false);
    entry(kSettings, "settings_outlined", l.settings(), {}, &AccountPage::settingsRequested, false);
    // The same test is part of shape(), so the row appears or goes as soon as its answer changes.
    if (showsTelegram())
        entry(kTelegram, "telegram", l.telegramTrendInfo(), l.telegramTrendInfoSubtitle(), &AccountPage::telegramRequested, false);
    entry(kContactUs, "support_agent_outlined", l.contactUs(), {}, &AccountPage::contactUsRequested, false);
    body->addWidget(account::divider());
    entry(kLogout, "logout", l.logout(), {}, &AccountPage::logoutRequested, true);

    // The old card may hold the row whose click led here.
    if (m_card) {
        // The old card leaves the page at once, but deleteLater() keeps the object alive until
        // control returns to the event loop, so a click handler still running inside it can
        // finish.
        m_card->hide();
        m_card->setParent(nullptr);
        m_card->deleteLater();
    }
    m_card = card;
    m_cardSlot->addWidget(card);
    // Runs after the new card is in place. If the row that had the focus no longer exists, such as
    // the Telegram one, nothing is found and no focus is set.
    if (!focusKey.isEmpty()) {
        if (auto *again = card->findChild<QWidget *>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// Forced, because a new language changes the row titles but not shape().
void AccountPage::retranslate() { rebuild(true); }

// Forced as well: icons and the avatar are painted with the theme's colours at build time, so they
// have to be made again.
void AccountPage::restyle() { rebuild(true); }

} // namespace dashboard
