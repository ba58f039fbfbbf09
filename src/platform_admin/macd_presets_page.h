/*
 * Declares the page as a set of overrides for `AdminListPage`: the base asks for the row count,
 * the rows and the texts, and calls back to reload or to add. The answers come from `m_presets`,
 * which the page's two coroutines change.
 */
#pragma once
// The MACD profile presets page: the managed presets sorted by their sort order, an add button
// and an edit button per card. A saved preset takes its place in the list without a reload.
#include "platform_admin/admin_list_page.h"
#include "platform_admin/macd_presets_types.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace api { class ApiClient; }

namespace platform_admin {

// Holds references only, so the session and the client must outlive the page and the saves its
// editor starts.
struct MacdPresetsServices {
    const auth::SessionState &session;
    api::ApiClient &client;
};

class MacdPresetsAdminPage : public AdminListPage {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "macd-presets-page";
    static constexpr char kTitle[] = "macd-presets-title";
    static constexpr char kRefresh[] = "macd-presets-refresh";
    static constexpr char kAdd[] = "macd-presets-add";
    static constexpr char kNoAccess[] = "macd-presets-no-access";
    static constexpr char kEmpty[] = "macd-presets-empty";
    static constexpr char kLoading[] = "macd-presets-loading";
    static constexpr char kRowTitle[] = "macd-presets-row-title";
    static constexpr char kRowSubtitle[] = "macd-presets-row-subtitle";
    static constexpr char kRowEdit[] = "macd-presets-row-edit";

    explicit MacdPresetsAdminPage(MacdPresetsServices services, QWidget *parent = nullptr);

    const QList<MacdPreset> &presets() const { return m_presets; }
    QCoro::Task<void> loadMacdPresetsAdmin();
    // With a preset the editor updates it under its key; with nothing it creates a new one. The
    // argument is taken by value because the coroutine uses it while the dialog opens.
    QCoro::Task<void> openMacdPresetEditor(std::optional<MacdPreset> preset);

protected:
    QCoro::Task<void> reloadList() override { return loadMacdPresetsAdmin(); }
    QCoro::Task<void> addEntry() override { return openMacdPresetEditor(std::nullopt); }
    bool hasRows() const override { return !m_presets.isEmpty(); }
    int rowCount() const override { return int(m_presets.size()); }
    QWidget *buildRow(int row, QWidget *parent) override;
    QString titleText(const l10n::AppLocalizations &l) const override;
    QString addText(const l10n::AppLocalizations &l) const override;
    QString emptyText(const l10n::AppLocalizations &) const override { return {}; }

private:
    MacdPresetsServices m_services;
    // Kept sorted by `sortKey`. The row number given to `buildRow` is an index into this list, so
    // the rows have to be rebuilt after a change.
    QList<MacdPreset> m_presets;
};

} // namespace platform_admin
