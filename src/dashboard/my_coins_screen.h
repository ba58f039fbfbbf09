#pragma once
// The My Coins page: one page of the user's coin list with its asset class and a delete button
// per row, search, paging, multiple selection with a bulk delete, the notice of coins the backend
// removed, the private-watchlist banner and Add Coin (catalog picker or custom coin dialog). The
// page is rebuilt from its state (MyCoinsScreenState) on every change; the search row stays.
#include "core/one_shot_timer.h"
#include "ui/future.h"
#include "ui/navigator.h"
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace l10n { class AppLocalizations; }
namespace auth { class SessionState; }
namespace ui { class PageBar; }

namespace widget_kit { class WidgetKinds; }

namespace dashboard {

struct RemovedUserCoin;
struct UserCoin;

class MyCoinsScreenState;

struct MyCoinsScreenSetup {
    auth::SessionState &session;
    api::ApiClient &client;
    // Opens the company's member coins page over `from`; the future completes when it closes.
    std::function<ui::Future<ui::RouteResult>(QWidget *from)> openCompanyCoins;
    // Opens the form that asks for a coin the catalog lacks, with an initial symbol.
    std::function<void(QWidget *from, const std::optional<QString> &symbol)> openRequestCoin;
    timing::TimerFactory timers;
};

class MyCoinsScreen : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "my-coins-screen";
    static constexpr char kTitle[] = "my-coins-title";
    static constexpr char kAddCoin[] = "my-coins-add";
    static constexpr char kDeleteSelected[] = "my-coins-delete-selected";
    static constexpr char kSearch[] = "my-coins-search";
    static constexpr char kSearchButton[] = "my-coins-search-button";
    static constexpr char kClearSearch[] = "my-coins-search-clear";
    static constexpr char kRemovedNotice[] = "my-coins-removed-notice";
    static constexpr char kRemovedLinePrefix[] = "my-coins-removed:";
    static constexpr char kPrivateBanner[] = "my-coins-private-banner";
    static constexpr char kSelectAll[] = "my-coins-select-all";
    static constexpr char kLoading[] = "my-coins-loading";
    static constexpr char kEmpty[] = "my-coins-empty";
    static constexpr char kTable[] = "my-coins-table";
    static constexpr char kRowCheckPrefix[] = "my-coins-check:";
    static constexpr char kRowSymbolPrefix[] = "my-coins-symbol:";
    static constexpr char kRowAssetPrefix[] = "my-coins-asset:";
    static constexpr char kDeletePrefix[] = "my-coins-delete:";
    static constexpr char kHistoryFilling[] = "my-coins-history-filling";
    static constexpr char kTotal[] = "my-coins-total";
    static constexpr char kPage[] = "my-coins-page";
    static constexpr char kPrevious[] = "my-coins-previous";
    static constexpr char kNext[] = "my-coins-next";
    // The delete confirmation.
    static constexpr char kDeleteDialog[] = "my-coins-delete-dialog";
    static constexpr char kDeleteText[] = "my-coins-delete-text";
    static constexpr char kOwnListNote[] = "my-coins-delete-own-list-note";
    static constexpr char kMemberCoinsLink[] = "my-coins-member-coins-link";
    static constexpr char kConfirmDelete[] = "my-coins-delete-confirm";
    static constexpr char kCancelDelete[] = "my-coins-delete-cancel";

    explicit MyCoinsScreen(MyCoinsScreenSetup setup, QWidget *parent = nullptr);
    ~MyCoinsScreen() override;

    MyCoinsScreenState &state() const { return *m_state; }
    QWidget *widget() override { return this; }
    // The host's back action replaces the page bar's own when given.
    void setHostParams(const widget_kit::HostedWidgetParams &params) override;

    QCoro::Task<void> startAddCoin();
    QCoro::Task<void> openCoinCatalogPicker();
    QCoro::Task<void> openCustomCoinDialog();
    QCoro::Task<void> confirmAndDeleteCoins(QSet<qint64> ids);
    QCoro::Task<void> openCompanyCoinsFromMyCoins();

protected:
    void retranslate() override;
    void restyle() override;

private:
    void rebuild();
    QWidget *buildTable();
    QWidget *buildFooter();
    QWidget *buildRemovedNotice();

    MyCoinsScreenSetup m_setup;
    widget_kit::HostedWidgetParams m_params;
    MyCoinsScreenState *m_state;
    QLabel *m_title = nullptr;
    ui::PageBar *m_bar = nullptr;
    QToolButton *m_deleteSelected = nullptr;
    QToolButton *m_add = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_searchButton = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentColumn = nullptr;
};

// The label of a coin's `asset_class` (upper-cased before it is compared; "—" for a missing or
// unknown value).
QString assetClassLabel(const l10n::AppLocalizations &l, const UserCoin &coin);
// The notice line of one removed coin: by its `source`, with a trimmed `reason` for other sources.
QString removedCoinLine(const l10n::AppLocalizations &l, const RemovedUserCoin &removed);

// Registers the My Coins page (`kind::kMyCoins`) as the registry's real widget.
void registerMyCoinsKinds(widget_kit::WidgetKinds &kinds, MyCoinsScreenSetup services);

} // namespace dashboard
