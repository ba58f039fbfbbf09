/*
 * Loads the presets into `m_presets`, draws one card per entry and opens the editor for a new or
 * an existing one. The editor gets a `send` callback that makes the request; once it closes with a
 * saved preset, that preset is merged into the list and the rows are rebuilt. Both coroutines hold
 * a QPointer to the page and test it after each wait, since the page may be destroyed meanwhile.
 */
#include "platform_admin/macd_presets_page.h"

#include "api/api_client.h"
#include "auth/active_devices_screen.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform_admin/admin_records.h"
#include "platform_admin/macd_presets_api.h"
#include "platform_admin/macd_presets_dialog.h"
#include "signal_vocabulary/macd_preset_texts.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform_admin {
namespace {

// Gives the `send` callback a task to return when there is no token; its empty preset must not
// reach the list.
QCoro::Task<MacdPreset> macdPresetsNothingSent() { co_return MacdPreset(); }

} // namespace

MacdPresetsAdminPage::MacdPresetsAdminPage(MacdPresetsServices services, QWidget *parent)
    : AdminListPage(services.session, {kScreen, kTitle, kRefresh, kAdd, kNoAccess, kEmpty, kLoading},
                    "Error with the MACD presets: ", parent),
      m_services(services)
{
    applyTextsAndStyle();
}

QCoro::Task<void> MacdPresetsAdminPage::loadMacdPresetsAdmin()
{
    if (!m_services.session.hasToken()) {
        setLoading(false);
        co_return;
    }
    QPointer<MacdPresetsAdminPage> self(this);
    setLoading(true);
    try {
        QList<MacdPreset> presets = co_await fetchMacdPresets(m_services.client);
        if (!self)
            co_return;
        sortMacdPresets(presets);
        // Replaced only after a successful fetch, so a failed reload leaves the earlier presets in
        // place.
        m_presets = std::move(presets);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        auth::showAdminErrorSnackBar(this, e);
    }
    // Both the success and the error path come through here, so a failure does not leave the page
    // loading.
    setLoading(false);
}

QCoro::Task<void> MacdPresetsAdminPage::openMacdPresetEditor(std::optional<MacdPreset> preset)
{
    QPointer<MacdPresetsAdminPage> self(this);
    // The dialog sends and stays open until the save succeeds, so a refusal keeps what was typed.
    api::ApiClient *client = &m_services.client;
    // Pointers to the services and a copy of the key are captured instead of the page, so the
    // callback does not need the page to be alive. The client and the session must outlive the
    // request.
    const auth::SessionState *session = &m_services.session;
    std::optional<QString> key;
    if (preset)
        key = preset->presetKey;
    MacdPresetEditDialog::Send send = [client, session, key](MacdPresetEditState edit) {
        // Tested at the time of sending, because the session may have ended while the dialog was
        // open.
        if (!session->hasToken())
            return macdPresetsNothingSent();
        return saveMacdPreset(*client, key, std::move(edit));
    };
    // The pointer leads into this coroutine's own copy of the preset, not into `m_presets`, which
    // a reload may replace while the dialog is open.
    auto *dialog = new MacdPresetEditDialog(preset ? &*preset : nullptr, std::move(send));
    const ui::RouteResult result = co_await ui::showDialog(this, dialog);
    // Without a token nothing was sent and the result is dropped.
    if (!self || !result || !m_services.session.hasToken())
        co_return;
    storeSavedPreset(m_presets, result->value<MacdPreset>());
    rebuild();
}

QWidget *MacdPresetsAdminPage::buildRow(int index, QWidget *parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QIcon icon = ui::materialIcon(QStringLiteral("tune"), ui::theme().colors().primary, ui::kIconSize);
    const auto roleLabel = [&l](const QString &role) { return sig::macdPresetRoleLabel(role, l); };
    const MacdPreset &preset = m_presets[index];
    const QString &presetKey = preset.presetKey;
    // The key follows the shown name in brackets, as in "Name (key)", so presets with the same
    // name can be told apart.
    const QString title = sig::macdPresetName(presetKey, preset.name, l) + QStringLiteral(" (") + presetKey + QLatin1Char(')');
    const QString subtitle = macdPresetProfilesLine(preset, roleLabel) + QLatin1Char('\n')
                             + sig::macdPresetDescription(presetKey, preset.description, l);
    QToolButton *edit = adminRowButton(kRowEdit, QStringLiteral("edit"), l.presetsEdit());
    // Captures a copy of the preset, although `preset` is a reference: the click comes later, when
    // the list may have been sorted or replaced and the index may mean another entry.
    connect(edit, &QToolButton::clicked, this, [this, preset] {
        ui::startDetached(this, openMacdPresetEditor(preset), "Error saving a MACD preset: ");
    });
    return adminRowCard(icon, title, kRowTitle, subtitle, kRowSubtitle, edit, parent);
}

QString MacdPresetsAdminPage::titleText(const l10n::AppLocalizations &l) const { return l.profilePresets(); }
QString MacdPresetsAdminPage::addText(const l10n::AppLocalizations &l) const { return l.presetsAdd(); }

} // namespace platform_admin
