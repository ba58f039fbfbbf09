/*
 * Lists the application releases and runs what can be done with them: add, edit, clone or change
 * the status. A successful change ends in loadAppReleases(), so the rows come from the backend's
 * reply rather than from local edits. A row's menu leads through openRowMenu() either to the form
 * or to changeAppReleaseStatus(). Requests are sent only while the session has a token, and after
 * a wait the coroutines check that the page still exists before they use it.
 */
#include "platform_admin/app_releases_page.h"

#include "api/api_client.h"
#include "auth/active_devices_screen.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform_admin/admin_records.h"
#include "platform_admin/app_releases_api.h"
#include "platform_admin/app_releases_dialog.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform_admin {
namespace {

constexpr int kAppReleasesNoticeMs = 4000;

// Without a token nothing is sent (and the dialog closes as before the request).
QCoro::Task<void> appReleasesNothingSent() { co_return; }

} // namespace

AppReleasesPage::AppReleasesPage(AppReleasesServices services, QWidget *parent)
    : AdminListPage(services.session, {kScreen, kTitle, kRefresh, kAdd, kNoAccess, kEmpty, kLoading},
                    "Error with the application releases: ", parent),
      m_services(services)
{
    // Called here rather than left to the base constructor, where this class's titleText(),
    // addText() and emptyText() cannot be reached yet.
    applyTextsAndStyle();
}

QCoro::Task<void> AppReleasesPage::loadAppReleases()
{
    if (!m_services.session.hasToken())
        co_return;
    // Becomes null when the page is destroyed during a wait; members may be touched only after it
    // has been checked.
    QPointer<AppReleasesPage> self(this);
    setLoading(true);
    try {
        AppReleaseRows releases = co_await fetchAdminAppReleases(m_services.client);
        if (!self)
            co_return;
        QList<AppReleaseCompany> companies;
        // The inner try keeps a failed company request from discarding releases that have already
        // arrived; the company list is then empty.
        try {
            companies = co_await fetchAdminCompanies(m_services.client);
        } catch (const std::exception &) {
            // Without the company list the form offers "Our own apps" and the release's own company.
        }
        if (!self)
            co_return;
        // Stored together after both requests, so a failed load of the releases leaves the
        // previous rows and companies in place.
        m_companies = std::move(companies);
        m_releases = std::move(releases);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        auth::showAdminErrorSnackBar(this, e);
    }
    setLoading(false);
}

QCoro::Task<void> AppReleasesPage::changeAppReleaseStatus(AppRelease release, QString status)
{
    if (!m_services.session.hasToken())
        co_return;
    QPointer<AppReleasesPage> self(this);
    try {
        // A release without a whole-number id throws here before anything is sent, and the catch
        // below shows the error.
        co_await setAppReleaseStatus(m_services.client, appReleaseId(release), status);
        if (!self)
            co_return;
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).appReleasesStatusUpdated(), kAppReleasesNoticeMs);
        co_await loadAppReleases();
    } catch (const std::exception &e) {
        if (self)
            auth::showAdminErrorSnackBar(this, e);
    }
}

QCoro::Task<void> AppReleasesPage::openAppReleaseForm(std::optional<AppRelease> release, bool clone)
{
    QPointer<AppReleasesPage> self(this);
    // The dialog sends and stays open until the save succeeds, so a refusal keeps what was typed.
    api::ApiClient *client = &m_services.client;
    const auth::SessionState *session = &m_services.session;
    // Set only for a true edit; a clone leaves it empty and so becomes a create, although it has a
    // release.
    std::optional<AppRelease> edited;
    if (release && !clone)
        edited = release;
    // A plain function that returns a task, not a coroutine: the body is moved into the task,
    // which therefore does not depend on these captures after the call.
    AppReleaseFormDialog::Send send = [client, session, edited, release, clone](AppReleaseForm form) {
        if (!session->hasToken())
            return appReleasesNothingSent();
        json::Object body = appReleaseBody(form, release ? &*release : nullptr, clone);
        if (edited)
            return updateAppRelease(*client, appReleaseId(*edited), std::move(body));
        return createAppRelease(*client, std::move(body));
    };
    auto *dialog = new AppReleaseFormDialog(release ? &*release : nullptr, clone, m_companies, std::move(send));
    const ui::RouteResult result = co_await ui::showDialog(this, dialog);
    // Cancelling gives no result. Without a token the dialog can still close with true although
    // nothing was sent, so the token is tested again before a save is announced.
    if (!self || !result || !m_services.session.hasToken())
        co_return;
    try {
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).appReleasesSaved(), kAppReleasesNoticeMs);
        co_await loadAppReleases();
    } catch (const std::exception &e) {
        if (self)
            auth::showAdminErrorSnackBar(this, e);
    }
}

QList<ui::MenuItem> AppReleasesPage::menuItems(const AppRelease &release) const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const auto item = [](const char *value, const QString &text, QString key) {
        ui::MenuItem m;
        m.value = QString::fromLatin1(value);
        m.text = text;
        // EDIT gives the name app-release-menu-edit; the clone entry carries the row's id instead,
        // as in app-release-clone-42.
        m.objectName = key.isEmpty() ? QStringLiteral("app-release-menu-") + m.value.toLower() : key;
        return m;
    };
    const QString cloneKey = QStringLiteral("app-release-clone-") + release.idText;
    // The last three values are the status texts themselves, which openRowMenu() passes on
    // unchanged.
    return {item("EDIT", l.appReleasesEdit(), {}), item("CLONE", l.appReleasesClone(), cloneKey),
            item("ENABLED", l.appReleasesEnable(), {}), item("DISABLED", l.appReleasesDisable(), {}),
            item("SUPERSEDED", l.appReleasesSupersede(), {})};
}

QCoro::Task<void> AppReleasesPage::openRowMenu(QToolButton *anchor, AppRelease release)
{
    QPointer<AppReleasesPage> self(this);
    const std::optional<QString> choice = co_await ui::showMenu(anchor, menuItems(release));
    if (!self || !choice)
        co_return;
    // A value other than EDIT or CLONE is taken as a status, so a new menu action needs its own
    // branch here.
    if (*choice == QLatin1String("EDIT"))
        co_await openAppReleaseForm(release);
    else if (*choice == QLatin1String("CLONE"))
        co_await openAppReleaseForm(release, true);
    else
        co_await changeAppReleaseStatus(release, *choice);
}

QWidget *AppReleasesPage::buildRow(int index, QWidget *parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    const QIcon icon = ui::materialIcon(QStringLiteral("system_update"), colors.primary, ui::kIconSize);
    const QString bullet = QStringLiteral("  •  ");
    // Reads just this row from the reply; the click handler keeps its own copy, so the menu acts
    // on the release shown even after m_releases is replaced.
    const AppRelease release = m_releases.at(index);
    const QString subtitle = l.appReleasesStatus() + QStringLiteral(": ") + release.status + bullet
                             + l.appReleasesMinimumBuild() + QStringLiteral(": ") + release.minimumBuild + bullet
                             + l.appReleasesMandatory() + QStringLiteral(": ") + (release.mandatory ? l.adminYes() : l.adminNo());
    QToolButton *menu = adminRowButton(kRowMenu, QStringLiteral("more_vert"), l.adminActions());
    connect(menu, &QToolButton::clicked, this, [this, menu, release] {
        ui::startDetached(this, openRowMenu(menu, release), "Error changing an application release: ");
    });
    return adminRowCard(icon, appReleaseCardTitle(release, l.appReleasesOurOwnApps()), kRowTitle, subtitle, kRowSubtitle, menu, parent);
}

QString AppReleasesPage::titleText(const l10n::AppLocalizations &l) const { return l.applicationReleases(); }
QString AppReleasesPage::addText(const l10n::AppLocalizations &l) const { return l.appReleasesAdd(); }
QString AppReleasesPage::emptyText(const l10n::AppLocalizations &l) const { return l.appReleasesNone(); }

} // namespace platform_admin
