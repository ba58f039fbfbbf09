/*
 * Supplies sign-in style pages with a map from element name to a function that builds the widget
 * on request, plus helpers that place a subpage, add an e-mail field and focus a field. A builder
 * can return null when the owner, a text or a site setting is absent, so its caller has to cope
 * with that. The site settings, the locale controller and the server registry are captured by
 * address and must outlive the builders, while the owner is watched through a QPointer.
 */
#include "auth/common_sign_in_elements.h"

#include "auth/legal_links.h"
#include "auth/sign_in_screen.h"
#include "l10n/catalogue.h"
#include "settings/company_site_settings.h"
#include "settings/widgets/server_region_tile.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace auth {

SignInPageFrame *placeSignInSubpage(QWidget *owner, const settings::CompanySiteSettings &site,
                                    settings::LocaleController *locale, QWidget *form)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    // The elements are built with the design of the frame they stand in, once it exists.
    auto placed = std::make_shared<QPointer<SignInPageFrame>>();
    // Frame and builders need each other: the map must exist before the frame is constructed, yet
    // its builders ask the frame for the design. The shared slot is read only when a builder runs,
    // so during the frame's constructor it is still null and a default design is used. It turns
    // null again if the frame is destroyed.
    SignInElementBuilders builders = buildCommonSignInElements(owner, site, locale, [placed] {
        return *placed ? (*placed)->design() : settings::SignInPageDesign{};
    });
    auto *frame = new SignInPageFrame(site, QString(), form, std::move(builders), std::nullopt, true);
    *placed = frame;
    outer->addWidget(frame);
    // With `owner` as context object the connection ends together with it, so the captured raw
    // pointer is not used afterwards.
    QObject::connect(frame, &SignInPageFrame::backRequested, owner, [owner] { ui::popDialog(owner); });
    return frame;
}

ui::FormField *addEmailField(QVBoxLayout *column, const char *key, QLineEdit *&email)
{
    auto *field = new ui::FormField;
    email = ui::keyed(field->input(), QString::fromLatin1(key));
    // Hints steer an on-screen keyboard but validate nothing; the text still has to be checked
    // elsewhere.
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    ui::setLeadingIcon(email, QStringLiteral("email"));
    column->addWidget(field);
    return field;
}

void focusOnOpen(QLineEdit *field)
{
    field->setFocus(Qt::OtherFocusReason);
    // The zero timer fires once control is back in the event loop. Passing `field` as context
    // drops the call if the field is destroyed first, and the focusWidget() test keeps a focus
    // that has meanwhile gone elsewhere in the window.
    QTimer::singleShot(0, field, [field] {
        if (field->isVisible() && !field->window()->focusWidget())
            field->setFocus(Qt::OtherFocusReason);
    });
}

SignInElementBuilders buildCommonSignInElements(QWidget *owner, const settings::CompanySiteSettings &site,
                                                settings::LocaleController *locale,
                                                std::function<settings::SignInPageDesign()> design,
                                                api::ServerRegistry *serverRegistry)
{
    SignInElementBuilders builders;
    // The lambdas outlive this call, so they keep a pointer to the settings and read them when an
    // element is built, not when the map is made.
    const settings::CompanySiteSettings *s = &site;
    QPointer<QWidget> context(owner);
    if (locale)
        builders.insert(QStringLiteral("language"), [locale](settings::SignInElementStyle) -> QWidget * {
            return new SignInLanguageMenu(*locale);
        });
    if (serverRegistry)
        builders.insert(QStringLiteral("server"), [serverRegistry](settings::SignInElementStyle) -> QWidget * {
            return new settings::ServerRegionSettingsTile(*serverRegistry, settings::ServerRegionSettingsTile::Form::Compact);
        });
    builders.insert(QStringLiteral("welcome"), [context, design](settings::SignInElementStyle) -> QWidget * {
        if (!context)
            return nullptr;
        // A design without a welcome text for the current locale tag yields no element, rather
        // than an empty label.
        const auto text = authDesignText(design(), l10n::catalogueOf(context).localeTag(), QStringLiteral("welcome"));
        if (!text)
            return nullptr;
        QLabel *welcome = ui::label(ui::TextRole::Body, *text);
        welcome->setObjectName(QString::fromLatin1(SignInScreen::kWelcome));
        welcome->setWordWrap(true);
        welcome->setAlignment(Qt::AlignCenter);
        welcome->setContentsMargins(0, 0, 0, ui::kSpacingM);
        return welcome;
    });
    builders.insert(QStringLiteral("legal"), [s](settings::SignInElementStyle style) -> QWidget * {
        return new LegalLinksBar(*s, style == settings::SignInElementStyle::Button);
    });
    builders.insert(QStringLiteral("support"), [s, context](settings::SignInElementStyle style) -> QWidget * {
        const auto address = s->siteSetting(QStringLiteral("support_email"));
        if (!address || !context)
            return nullptr;
        // The address is copied at build time, so a changed setting needs a rebuilt element. The
        // owner is tested again on the click because it may have gone since.
        return buildSignInActionElement(style, l10n::catalogueOf(context).contactUs(),
                                        [context, a = *address] {
                                            if (context)
                                                openSupportMail(context, a);
                                        },
                                        QString::fromLatin1(SignInScreen::kSupport));
    });
    builders.insert(QStringLiteral("telegram"), [s, context](settings::SignInElementStyle style) -> QWidget * {
        const auto address = s->siteSetting(QStringLiteral("telegram_url"));
        if (!address || !context)
            return nullptr;
        // The site's own title wins over the localised one. value_or() evaluates its argument even
        // when a title is set, so the live context checked above is needed in both cases.
        const QString label = s->siteSetting(QStringLiteral("telegram_title")).value_or(l10n::catalogueOf(context).telegram());
        return buildSignInActionElement(style, label,
                                        [context, url = QUrl(*address)] {
                                            if (context)
                                                openExternalLink(context, url, LinkSchemes::HttpsOrTelegram);
                                        },
                                        QString::fromLatin1(SignInScreen::kTelegram));
    });
    return builders;
}

} // namespace auth
