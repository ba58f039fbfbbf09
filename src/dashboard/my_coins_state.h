#pragma once
// The state behind the My Coins screen: the shown page of the user's coin list with the flags of
// its listing reply, the ticked coins, and the operations that load, add and delete. Only the
// newest load applies its reply; a page on which a coin's history is still being filled is
// reloaded once 30 s after each successful load.
#include "core/one_shot_timer.h"
#include "dashboard/my_coins_api.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }
namespace timing { class OneShotTimer; }

namespace dashboard {

inline constexpr std::chrono::milliseconds kHistoryFillingReloadDelay{30000};
inline constexpr int kMyCoinsSnackMs = 4000;

class MyCoinsScreenState : public ui::Notifier {
    Q_OBJECT
public:
    // `showMessage` shows a snack bar of the screen; `texts` gives the current catalogue.
    struct Setup {
        auth::SessionState &session;
        api::ApiClient &client;
        std::function<void(const QString &text, int durationMs)> showMessage;
        std::function<const l10n::AppLocalizations &()> texts;
        timing::TimerFactory timers;
    };

    explicit MyCoinsScreenState(Setup setup, QObject *parent = nullptr);
    ~MyCoinsScreenState() override;

    auth::SessionState &session() const { return m_setup.session; }
    api::ApiClient &client() const { return m_setup.client; }

    const QList<UserCoin> &coins() const { return m_listing.coins; }
    int total() const { return m_listing.total; }
    int coinLimit() const { return m_listing.coinLimit; }
    bool allowCustomCoin() const { return m_listing.allowCustomCoin; }
    bool privateWatchlist() const { return m_listing.privateWatchlist; }
    bool manageCompanyCoins() const { return m_listing.manageCompanyCoins; }
    const QList<RemovedUserCoin> &removedCoins() const { return m_listing.removedCoins; }
    int page() const { return m_page; }
    bool loading() const { return m_loading; }
    const QSet<qint64> &selectedIds() const { return m_selected; }
    bool historyTimerActive() const;
    // The places left under the limit for the catalog picker: limit - total, held in [0, limit].
    int freeSlots() const;

    // The search field's text, read by every load.
    void setSearchText(const QString &text) { m_searchText = text; }
    const QString &searchText() const { return m_searchText; }

    // ---- Selection and paging (each notifies) ----
    void setSelected(qint64 id, bool selected);
    // Ticks every coin of the page, or unticks them all when all are ticked.
    void toggleSelectAll();
    void clearSelection();
    bool canGoBack() const { return m_page > 1; }
    bool canGoForward() const { return qint64(m_page) * kMyCoinsPageSize < m_listing.total; }
    QCoro::Task<void> goToPage(int page);
    QCoro::Task<void> searchFromFirstPage();

    // ---- Backend work ----
    QCoro::Task<void> loadMyCoins();
    // The refusal of an add, shown by the dialog that asked: its text and the symbols added before it.
    using AddRefused = std::function<void(const QString &text, const QStringList &added)>;
    // Adds the ticked symbols in ascending order, stopping at the first failure. `closePicker`
    // closes the picker (it may be gone) after a success; a failure goes to `refused` (the picker
    // stays open), or without one to the screen's message and the picker closes. Page 1 is loaded
    // afterwards either way.
    QCoro::Task<void> addSelectedCatalogCoins(QSet<QString> symbols, std::function<void()> closePicker,
                                              AddRefused refused = {});
    // Validates and adds a typed symbol; true when it was added. The caller closes its dialog on
    // true and keeps it open (with its text) otherwise; the refusal goes to `refused`, or without
    // one to the screen's message.
    QCoro::Task<bool> saveCustomCoin(QString typed, AddRefused refused = {});
    QCoro::Task<void> deleteCoins(QSet<qint64> ids);
    // The notice for a coin just added whose history is still filling.
    void showHistoryFillingNotice(const UserCoin &added);

    // Cancels the pending re-load; nothing runs afterwards.
    void dispose();

private:
    void apply(UserCoinListing listing);
    void armHistoryTimer();
    void showError(const QString &prefix, const std::exception &error);
    const l10n::AppLocalizations &texts() const;

    Setup m_setup;
    UserCoinListing m_listing;
    int m_page = 1;
    bool m_loading = true;
    ui::Mount m_mount;  // dispose() ends it
    QSet<qint64> m_selected;
    QString m_searchText;
    std::unique_ptr<timing::OneShotTimer> m_historyTimer;
    ui::Generation m_loads;
};

} // namespace dashboard
