/*
 * Lets an outside address reach the system launcher only after a scheme check, and answers a
 * refused address and a failed launch with the same short message. The element builder turns a
 * style, a label and a callback into one button, and the legal bar uses it for each address the
 * site settings hold. The bar keeps no list of its own: whenever the settings report a change it
 * throws its buttons away and builds them again from the current values.
 */
#include "auth/legal_links.h"

#include "l10n/catalogue.h"
#include "platform/services.h"
#include "settings/company_site_settings.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"

#include <QPointer>
#include <QPushButton>

namespace auth {
namespace {

constexpr int kLinkMessageMs = 4000;

void showLinkFailure(QWidget *context)
{
    if (!context)
        return;
    if (ui::Messenger *messenger = ui::messengerOf(context))
        messenger->showText(l10n::catalogueOf(context).unableToOpenLink(), kLinkMessageMs);
}

bool linkSchemeAllowed(const QUrl &url, LinkSchemes schemes)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return !url.host().isEmpty();
    return schemes == LinkSchemes::HttpsOrTelegram && scheme == u"tg";
}

} // namespace

bool openExternalLink(QWidget *context, const QUrl &url, LinkSchemes schemes)
{
    // Turns null if the widget is destroyed while the launcher runs, so the message step is then
    // skipped.
    QPointer<QWidget> guard(context);
    const bool opened = linkSchemeAllowed(url, schemes) && platform::launcher().openUrl(url);
    if (!opened && guard)
        showLinkFailure(guard);
    return opened;
}

bool openSupportMail(QWidget *context, const QString &address)
{
    QUrl url;
    // Setting scheme and path apart, instead of parsing one string, keeps a "?" in the address
    // inside the path, where it cannot start a mailto query.
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address.trimmed());
    QPointer<QWidget> guard(context);
    // A blank address counts as a failure and never reaches the launcher.
    const bool opened = !address.trimmed().isEmpty() && platform::launcher().openUrl(url);
    if (!opened && guard)
        showLinkFailure(guard);
    return opened;
}

QPushButton *buildSignInActionElement(settings::SignInElementStyle style, const QString &label,
                                      std::function<void()> action, const QString &key)
{
    QPushButton *b = ui::textButton(label);
    switch (style) {
    case settings::SignInElementStyle::Link:
        break;
    case settings::SignInElementStyle::Button:
        ui::setButtonRole(b, ui::ButtonRole::Outlined);
        ui::setStyleProperty(b, "spaced", QStringLiteral("true"));
        break;
    case settings::SignInElementStyle::Text:
        ui::setButtonRole(b, ui::ButtonRole::PlainText);
        break;
    }
    if (!key.isEmpty())
        b->setObjectName(key);
    // The button is also the connection's context, so the callback goes away with it. The test
    // matters because calling an empty std::function throws.
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action)
            action();
    });
    return b;
}

LegalLinksBar::LegalLinksBar(const settings::CompanySiteSettings &site, bool buttonStyle, QWidget *parent)
    : ui::Screen(parent), m_site(site), m_buttonStyle(buttonStyle)
{
    // retranslate() uses layout() without a null check, so the layout must be installed before the
    // texts are applied.
    new ui::FlowLayout(this, ui::kSpacingXs, 0);
    layout()->setContentsMargins(0, 0, 0, 0);
    // The settings are held by reference and must outlive the bar.
    connect(&site, &ui::Notifier::changed, this, &LegalLinksBar::retranslate);
    applyTextsAndStyle();
}

void LegalLinksBar::retranslate()
{
    // takeAt() hands over the item, and the item does not own its widget, so both are deleted.
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const struct {
        const char *key;
        QString label;
        const char *setting;
    } entries[] = {
        {kPrivacy, l.privacyPolicy(), "privacy_url"},
        {kTerms, l.termsOfService(), "terms_url"},
        {kAccountDeletion, l.accountDeletionHelp(), "account_deletion_url"},
    };
    int shown = 0;
    for (const auto &entry : entries) {
        const auto address = m_site.siteSetting(QString::fromLatin1(entry.setting));
        if (!address)
            continue;
        // The address is not judged here: it gets its button, and openExternalLink() checks it on
        // the click.
        const QUrl url(*address);
        QPushButton *b = buildSignInActionElement(
            m_buttonStyle ? settings::SignInElementStyle::Button : settings::SignInElementStyle::Link, entry.label,
            [this, url] { openExternalLink(this, url); }, QString::fromLatin1(entry.key));
        layout()->addWidget(b);
        ++shown;
    }
    // Without an entry the bar takes no room.
    setMaximumHeight(shown > 0 ? QWIDGETSIZE_MAX : 0);
}

} // namespace auth
