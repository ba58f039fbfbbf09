#pragma once
// "Member coins": the company's coins, each with its eye (shown to members and sent on Telegram,
// saved at once) and its removal from the company; for the owner also the coins a new member's
// own list starts with, up to the backend's limit. Both loads are applied together; one eye or
// removal at a time (`pendingSymbol`).
#include "company/coins/company_coins_services.h"
#include "company/coins/company_coins_types.h"
#include "ui/generation.h"
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace l10n { class AppLocalizations; }
namespace ui { class LoadingBody; class FlowLayout; class FormField; class VirtualList; }

namespace company {

struct ActionHost;

inline constexpr int kDefaultMaxDefaultCoins = 5;

// The count texts of a row, of the removal question and of the removal notice.
QString memberCoinCountText(const l10n::AppLocalizations &texts, qint64 count);
QString memberCoinRemoveCountText(const l10n::AppLocalizations &texts, qint64 count);
QString memberCoinToldText(const l10n::AppLocalizations &texts, qint64 notified);

class CompanyCoinsScreen : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "CompanyCoinsScreen";
    static constexpr char kTitle[] = "member-coins-title";
    static constexpr char kLoading[] = "member-coins-loading";
    static constexpr char kShownCount[] = "member_coins_shown_count";
    static constexpr char kChosenCount[] = "default_coins_count";
    static constexpr char kChipPrefix[] = "default_coin_chip_";  // + symbol
    static constexpr char kNoDefaults[] = "default-coins-none";
    static constexpr char kSearch[] = "default_coins_search";
    static constexpr char kList[] = "member-coins-list";
    static constexpr char kRowPrefix[] = "default_coin_";        // + symbol
    static constexpr char kTickPrefix[] = "default-coin-tick:";  // + symbol
    static constexpr char kEyePrefix[] = "member_coin_eye_";     // + symbol
    static constexpr char kRemovePrefix[] = "member_coin_remove_";  // + symbol
    static constexpr char kRemoveConfirm[] = "member_coin_remove_confirm";
    static constexpr char kRemoveCancel[] = "member-coin-remove-cancel";
    static constexpr char kRemoveDialog[] = "member-coin-remove-dialog";
    static constexpr char kSave[] = "default_coins_save";

    CompanyCoinsScreen(CompanyCoinsServices services, const widget_kit::HostedWidgetParams &params = {}, QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &params) override { m_params = params; }

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &pendingSymbol() const { return m_pendingSymbol; }
    const QStringList &companyCoins() const { return m_companyCoins; }
    const QStringList &defaultCoins() const { return m_defaultCoins; }
    int maxDefaultCoins() const { return m_maxDefaultCoins; }
    bool isShown(const QString &symbol) const { return m_memberEnabled.value(symbol, true); }
    // The coins the search shows, in their order.
    QStringList filteredCoins() const;
    // Their rows: only those in view are built.
    ui::VirtualList *coinRows() const { return m_rows; }

    QCoro::Task<void> loadCompanyCoins();
    QCoro::Task<void> toggleCoinVisibility(QString symbol);
    QCoro::Task<void> removeCompanyCoin(QString symbol);
    void toggleDefaultCoin(const QString &symbol, bool chosen);
    QCoro::Task<void> saveDefaultCoins();

protected:
    void retranslate() override;
    void restyle() override;

private:
    // The change of `pending` (a coin), or the save of the default coins.
    ActionHost actionHost(std::optional<QString> pending);
    QCoro::Task<bool> askRemove(QString symbol);
    void applyCompanyCoins(const QList<CompanyCoin> &coins);
    void applyDefaultCoins(const DefaultCoins &defaults);
    void follow();
    QWidget *coinRow(const QString &symbol, QWidget *parent);
    void start(QCoro::Task<void> task, const char *prefix);

    CompanyCoinsServices m_services;
    widget_kit::HostedWidgetParams m_params;
    QStringList m_companyCoins;
    QStringList m_defaultCoins;
    int m_maxDefaultCoins = kDefaultMaxDefaultCoins;
    QHash<QString, bool> m_memberEnabled;
    QHash<QString, qint64> m_memberCounts;
    bool m_isOwner = false;
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_pendingSymbol;
    ui::Mount m_mount;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_ownerIntro = nullptr;
    QLabel *m_eyeIntro = nullptr;
    QLabel *m_shownCount = nullptr;
    QLabel *m_chosenCount = nullptr;
    QWidget *m_chips = nullptr;
    ui::FlowLayout *m_chipsFlow = nullptr;
    QLabel *m_noDefaults = nullptr;
    ui::FormField *m_search = nullptr;
    QLabel *m_limitLine = nullptr;
    ui::VirtualList *m_rows = nullptr;
    QStringList m_shownCoins;  // the rows: the coins the search shows
    QPushButton *m_save = nullptr;
};

} // namespace company
