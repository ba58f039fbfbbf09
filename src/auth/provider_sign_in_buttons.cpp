/*
 * Shows the sign-in providers the backend offers and runs the browser sign-in for the one pressed.
 * ProviderSignInState holds the provider list and the busy id and emits changed() when it sets
 * either; ProviderSignInButtons keeps no copy and answers by building its whole row again. Its
 * first show starts the one load of the list. A press reaches signInWithProvider(), then
 * runProviderSignIn() signs in, exchanges the hand-off code and gives the reply to the host. Both
 * coroutines may outlast the state, so they test a QPointer to it after waiting, before they touch
 * members.
 */
#include "auth/provider_sign_in_buttons.h"

#include "api/error_texts.h"
#include "auth/device_context.h"
#include "l10n/catalogue.h"
#include "settings/locale_controller.h"
#include "ui/first_show.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace auth {
namespace {

constexpr int kProviderMessageMs = 4000;

// The brand colours of the marks (drawn by us, not the makers' artwork).
constexpr QRgb kMarkBlue = 0xFF4285F4;
constexpr QRgb kMarkRed = 0xFFEA4335;
constexpr QRgb kMarkYellow = 0xFFFBBC05;
constexpr QRgb kMarkGreen = 0xFF34A853;
constexpr QRgb kMarkMsRed = 0xFFF25022;
constexpr QRgb kMarkMsGreen = 0xFF7FBA00;
constexpr QRgb kMarkMsBlue = 0xFF00A4EF;
constexpr QRgb kMarkMsYellow = 0xFFFFB900;

void paintGoogleMark(QPainter &p, double s)
{
    // A four-colour ring open on the right, with the bar of the "G".
    const double w = s * 0.18;
    // A pen paints half its width on each side of the path, so the ring is inset by w / 2 plus a
    // 4% margin. At s = 16, w is 2.88, the inset 2.08 and the ring 11.84 wide, and 2.08 + 11.84 +
    // 2.08 = 16.
    const QRectF ring(w / 2 + s * 0.04, w / 2 + s * 0.04, s - w - s * 0.08, s - w - s * 0.08);
    // Degrees run anticlockwise from three o'clock. The spans add up to 330, from 45 round to 375
    // (that is 15), which leaves the opening between 15 and 45. drawArc() wants sixteenths of a
    // degree, hence the * 16 below.
    const struct { int start, span; QRgb colour; } arcs[] = {
        {45, 90, kMarkRed}, {135, 90, kMarkYellow}, {225, 90, kMarkGreen}, {315, 60, kMarkBlue}};
    for (const auto &arc : arcs) {
        p.setPen(QPen(QColor::fromRgba(arc.colour), w, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, arc.start * 16, arc.span * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kMarkBlue));
    p.drawRect(QRectF(s * 0.5, s * 0.5 - w / 2, s * 0.46, w));
}

void paintAppleMark(QPainter &p, double s, const QColor &colour)
{
    // A round fruit with a bite on the right and a leaf on top.
    QPainterPath fruit;
    fruit.addEllipse(QRectF(s * 0.12, s * 0.28, s * 0.76, s * 0.68));
    QPainterPath bite;
    bite.addEllipse(QRectF(s * 0.70, s * 0.40, s * 0.30, s * 0.30));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(fruit.subtracted(bite));
    QPainterPath leaf;
    leaf.moveTo(s * 0.50, s * 0.26);
    leaf.quadTo(s * 0.52, s * 0.02, s * 0.74, s * 0.04);
    leaf.quadTo(s * 0.70, s * 0.26, s * 0.50, s * 0.26);
    p.drawPath(leaf);
}

void paintMicrosoftMark(QPainter &p, double s)
{
    const double gap = s * 0.08, cell = (s - gap) / 2;
    const QRgb colours[] = {kMarkMsRed, kMarkMsGreen, kMarkMsBlue, kMarkMsYellow};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor::fromRgba(colours[i]));
        // i % 2 is the column and i / 2 the row. At s = 16 the gap is 1.28 and a cell 7.36, so the
        // second column and row start at 8.64.
        p.drawRect(QRectF((i % 2) * (cell + gap), (i / 2) * (cell + gap), cell, cell));
    }
}

} // namespace

QString providerDisplayName(const QString &provider)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    if (provider == u"google")
        return l.providerGoogle();
    if (provider == u"apple")
        return l.providerApple();
    if (provider == u"microsoft")
        return l.providerMicrosoft();
    return provider;
}

QIcon providerBrandMark(const QString &provider, int px)
{
    QIcon icon;
    // One pixmap for normal and one for double-density screens: px = 16 gives 16 and 32 pixels.
    // The ratio is set after painting, because the marks are drawn in real pixels of size s.
    for (const int scale : {1, 2}) {
        QPixmap pixmap(px * scale, px * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = px * scale;
        if (provider == u"apple")
            paintAppleMark(p, s, ui::theme().colors().onSurface);
        else if (provider == u"microsoft")
            paintMicrosoftMark(p, s);
        else
            paintGoogleMark(p, s);
        p.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

ProviderSignInState::ProviderSignInState(QWidget *owner, const settings::LocaleController *locale, OnSignedIn onSignedIn)
    : QObject(owner), m_owner(owner), m_locale(locale), m_onSignedIn(std::move(onSignedIn))
{
}

void ProviderSignInState::loadOnce()
{
    if (m_loadStarted)
        return;
    // Set before the request and never cleared, so a failed load is not tried again by this state.
    m_loadStarted = true;
    ui::startDetached(this, loadEnabledProviders(), "Unable to load the sign-in providers: ");
}

QCoro::Task<void> ProviderSignInState::loadEnabledProviders()
{
    QPointer<ProviderSignInState> self(this);
    if (!m_client)
        m_client.emplace();
    QStringList providers;
    try {
        providers = co_await fetchSignInProviders(*m_client);
    } catch (const std::exception &) {
        co_return;  // no provider buttons, and no message
    }
    if (!self)
        co_return;
    m_providers = providers;
    Q_EMIT changed();
}

QString ProviderSignInState::languageTag() const
{
    return m_locale ? m_locale->currentLanguageTag() : l10n::catalogueOf(m_owner).localeTag();
}

void ProviderSignInState::signInWithProvider(const QString &provider)
{
    if (m_busy)
        return;
    // Set before the coroutine starts, so a second press is turned away and the rebuild that
    // changed() triggers already shows the disabled buttons and the ring.
    m_busy = provider;
    Q_EMIT changed();
    ui::startDetached(this, runProviderSignIn(provider), "Provider sign-in failed: ");
}

QCoro::Task<void> ProviderSignInState::runProviderSignIn(QString provider)
{
    QPointer<ProviderSignInState> self(this);
    const QString locale = languageTag();
    if (!m_client)
        m_client.emplace();
    if (!m_providerClient)
        m_providerClient.emplace(*m_client);
    try {
        const ProviderSignInResult result = co_await m_providerClient->startProviderSignIn(provider);
        if (!self)
            co_return;
        const QString zone = co_await deviceTimeZone();
        if (!self)
            co_return;
        json::Object reply = co_await exchangeProviderHandoff(*m_client, result.handoffCode, result.codeVerifier,
                                                              locale, zone);
        if (!self)
            co_return;
        if (m_onSignedIn) {
            // The provider stays busy until the host has dealt with the reply; a standard
            // exception from there is shown like one from the sign-in.
            co_await m_onSignedIn(std::move(reply));
        }
    } catch (const ProviderSignInError &e) {
        // A cancelled sign-in ends quietly; other codes of this error show their own text, without
        // the general prefix used below.
        if (self && e.code() != QLatin1String(kOidcCancelled))
            showMessage(api::localizedErrorMessage(l10n::catalogueOf(m_owner), e));
    } catch (const std::exception &e) {
        if (self) {
            const l10n::AppLocalizations &l = l10n::catalogueOf(m_owner);
            showMessage(l.loginFailed() + QStringLiteral(": ") + api::localizedErrorMessage(l, e));
        }
    }
    // The early returns above are taken only when the state is gone, so a living one gets here
    // after success, cancellation or a caught error and frees the buttons.
    if (self) {
        m_busy.reset();
        Q_EMIT changed();
    }
}

void ProviderSignInState::showMessage(const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(m_owner))
        messenger->showText(text, kProviderMessageMs);
}

ProviderSignInButtons::ProviderSignInButtons(ProviderSignInState &state, QWidget *parent)
    : ui::Screen(parent), m_state(state)
{
    setObjectName(QString::fromLatin1(kButtons));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(&m_state, &ProviderSignInState::changed, this, &ProviderSignInButtons::rebuild);
    ui::onFirstShow(this, [this] { m_state.loadOnce(); });
    applyTextsAndStyle();
}

void ProviderSignInButtons::rebuild()
{
    // A layout item belongs to the caller once taken, so it is deleted here. The widgets wait for
    // deleteLater(), because a press on one of these very buttons leads here through changed()
    // while its click handler is still running, with the provider id it captured still in use.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_buttons.clear();
    const QStringList providers = m_state.providers();
    const std::optional<QString> busy = m_state.busyProvider();
    if (providers.isEmpty()) {
        updateGeometry();
        return;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_column->addSpacing(ui::kSpacingM);
    auto *divider = ui::keyed(new QWidget, QString::fromLatin1(kDivider));
    auto *dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 0, 0, 0);
    dividerRow->setSpacing(ui::kSpacingM);
    for (int side = 0; side < 2; ++side) {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(ui::kBorderWidth);
        dividerRow->addWidget(line, 1);
        if (side == 0)
            dividerRow->addWidget(ui::label(ui::TextRole::BodySmall, l.orDivider(), ui::Tone::Muted));
    }
    m_column->addWidget(divider);
    m_column->addSpacing(ui::kSpacingM);
    for (int i = 0; i < providers.size(); ++i) {
        const QString provider = providers[i];
        if (i > 0)
            m_column->addSpacing(ui::kSpacingS);
        auto *button = ui::keyed(new QPushButton, QString::fromLatin1(kButtonPrefix) + provider);
        ui::setStyleProperty(button, "role", QStringLiteral("outlined"));
        button->setMinimumHeight(ui::kControlHeight);
        button->setAccessibleName(l.continueWithProvider(providerDisplayName(provider)));
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, 0);
        row->setSpacing(ui::kSpacingS);
        row->addStretch();
        // The mark is page 0 and the ring page 1, in a slot of fixed size, so swapping them does
        // not move the text.
        auto *markSlot = new QStackedWidget;
        markSlot->setFixedSize(kMarkSize, kMarkSize);
        markSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *mark = new QLabel;
        mark->setPixmap(providerBrandMark(provider, kMarkSize).pixmap(kMarkSize));
        markSlot->addWidget(mark);
        markSlot->addWidget(ui::keyed(new ui::BusyRing(kMarkSize), QString::fromLatin1(kBusyRingPrefix) + provider));
        // With no sign-in under way busy holds nothing and equals no id, so the slot shows its
        // mark.
        markSlot->setCurrentIndex(busy == provider ? 1 : 0);
        row->addWidget(markSlot);
        QLabel *text = ui::label(ui::TextRole::BodyStrong, l.continueWithProvider(providerDisplayName(provider)));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text);
        row->addStretch();
        button->setEnabled(!busy);
        connect(button, &QPushButton::clicked, this, [this, provider] { m_state.signInWithProvider(provider); });
        m_column->addWidget(button);
        m_buttons.insert(provider, button);
    }
    updateGeometry();
}

// Texts and colours are fixed into the widgets when they are built, the Apple mark in the theme's
// colour among them, so a new language or theme needs a new row.
void ProviderSignInButtons::retranslate() { rebuild(); }

void ProviderSignInButtons::restyle() { rebuild(); }

} // namespace auth
