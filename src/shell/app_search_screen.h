#pragma once
// The app search: a full page that finds the user's coins, the dashboard's widgets and the
// settings pages by name or keyword, and opens the one chosen after closing itself.
#include "dashboard/app_search_index.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace shell {

// Lower-cased, every run of blanks and of / \ . _ - · , : ; ( ) [ ] removed.
QString normalizeSearchText(const QString &text);
// The hits that match the query, by rank (title starts with it, title contains it, a keyword
// starts with it, a keyword contains it), ties in list order; every hit for an empty query.
QList<dashboard::AppSearchHit> rankAppSearchHits(const QList<dashboard::AppSearchHit> &hits, const QString &query);
// The coin the query asks to add ("pepe/usdt" -> PEPE) when it reads as one (two to twelve capital
// letters or digits) that no listed coin has as its base; else nothing.
std::optional<QString> coinToOffer(const QString &query, const QStringList &coins);

using dashboard::AppSearchSetup;


class AppSearchScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "app-search";
    static constexpr char kField[] = "app-search-field";
    static constexpr char kResultPrefix[] = "app-search-result:";
    static constexpr char kAlertsPrefix[] = "app-search-alerts:";
    static constexpr char kEmpty[] = "app-search-empty";
    static constexpr char kAddCoin[] = "app-search-add-coin";
    static constexpr char kBack[] = "app-search-back";
    static constexpr char kClear[] = "app-search-clear";
    static constexpr char kLoading[] = "app-search-loading";

    explicit AppSearchScreen(AppSearchSetup setup, QWidget *parent = nullptr);
    ~AppSearchScreen() override;

    // Coin hits (from the loaded coins) followed by the entries.
    QList<dashboard::AppSearchHit> allHits() const;
    QList<dashboard::AppSearchHit> rankedHits() const;
    bool coinsLoading() const { return m_coinsLoading; }

protected:
    void showEvent(QShowEvent *event) override;
    void retranslate() override;
    void restyle() override;

private:
    QCoro::Task<void> loadCoins();
    void rebuild();
    // Takes the setup's current entries and shows them when they differ from those shown.
    void followEntries();
    // Closes the page, then runs the action.
    void closeAndRun(std::function<void()> action);
    void runFirstHit();

    AppSearchSetup m_setup;
    QStringList m_coins;
    bool m_coinsLoading = true;
    QToolButton *m_back;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout;
};

} // namespace shell
