#pragma once
// The two ways of adding to My Coins. The catalog picker ticks coins of the shared catalog, never
// more than the free places under the coin limit; the custom coin dialog takes any typed symbol,
// with catalog suggestions while typing. Both are dialog contents that only show their state and
// emit what the user asked for; the My Coins screen does the backend work. A refused add keeps the
// dialog open with what was typed or ticked and shows the refusal on the dialog's own line.
#include "core/one_shot_timer.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QValidator>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace ui {
class BusyRing;
class Card;
}

namespace dashboard {

inline constexpr int kCatalogPickerWidth = 560;
inline constexpr int kCatalogPickerHeightPercent = 62;
inline constexpr int kSuggestionListMaxHeight = 200;
inline constexpr std::chrono::milliseconds kSuggestionDelay{300};

// Upper-cases what is typed, keeping the cursor and the selection where they were.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// The catalog as the picker holds it: repeats removed, ascending text order.
QStringList normalizedCatalog(const QStringList &symbols);

// Select All's own cycle: empty asks for ticked, ticked for partly ticked, partly ticked for empty.
Qt::CheckState nextSelectAllState(Qt::CheckState shown);

struct CatalogPickerSetup {
    QStringList catalog;               // normalised
    std::optional<QString> catalogError;
    int freeSlots = 0;                 // held in [0, coinLimit] by the caller
    int coinLimit = 0;
    bool manageCompanyCoins = false;
    bool hasToken = false;
};

class CoinCatalogPicker : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kPicker[] = "my-coins-catalog-picker";
    static constexpr char kSearch[] = "my-coins-catalog-search";
    static constexpr char kSelectAll[] = "my-coins-catalog-all";
    static constexpr char kRowPrefix[] = "my-coins-catalog:";
    static constexpr char kLimitNotice[] = "my-coins-catalog-limit-notice";
    static constexpr char kRequestCoin[] = "my-coins-request-coin";
    static constexpr char kAddSelected[] = "my-coins-catalog-add-selected";
    static constexpr char kCancel[] = "my-coins-catalog-cancel";
    static constexpr char kCount[] = "my-coins-catalog-count";
    static constexpr char kMessage[] = "my-coins-catalog-message";
    static constexpr char kNoData[] = "my-coins-catalog-no-data";
    static constexpr char kSaving[] = "my-coins-catalog-saving";
    static constexpr char kRefusal[] = "my-coins-catalog-refusal";

    explicit CoinCatalogPicker(CatalogPickerSetup setup, QWidget *parent = nullptr);
    // A refused add: the symbols added before the refusal leave the ticks and take their places.
    void showRefusal(const QString &text, const QStringList &added);
    QString refusal() const;

    const QSet<QString> &ticked() const { return m_ticked; }
    bool limitReached() const { return m_limitReached; }
    bool saving() const { return m_saving; }
    void setSaving(bool saving);
    // The search text trimmed and upper-cased.
    QString filterText() const;
    int placesLeft() const { return m_setup.freeSlots - int(m_ticked.size()); }

    void toggleSymbol(const QString &symbol, bool tick);
    // What the Select All box does when it asks for `state`.
    void applySelectAll(Qt::CheckState requested);

Q_SIGNALS:
    void addRequested(const QSet<QString> &symbols);
    // The symbol is the filter text, or none when it is empty.
    void requestCoinRequested(const std::optional<QString> &symbol);
    void cancelRequested();

protected:
    void retranslate() override;
    void restyle() override;

private:
    void refresh();
    void rebuildRows();
    Qt::CheckState selectAllState() const;

    CatalogPickerSetup m_setup;
    QSet<QString> m_ticked;
    bool m_limitReached = false;
    bool m_saving = false;
    QLabel *m_message = nullptr;
    QLabel *m_refusal = nullptr;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QLabel *m_count = nullptr;
    ui::Card *m_limitCard = nullptr;
    QLabel *m_limitNotice = nullptr;
    QWidget *m_scroll = nullptr;
    QLabel *m_noData = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QPushButton *m_requestCoin = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_add = nullptr;
    ui::BusyRing *m_busy = nullptr;
};

// Where the custom coin dialog asks for suggestions; empty on failure.
using SuggestionSource = std::function<QCoro::Task<QStringList>(QString text)>;

class CustomCoinDialog : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "my-coins-custom-dialog";
    static constexpr char kField[] = "my-coins-custom-symbol";
    static constexpr char kSuggestions[] = "my-coins-custom-suggestions";
    static constexpr char kSave[] = "my-coins-custom-save";
    static constexpr char kCancel[] = "my-coins-custom-cancel";
    static constexpr char kSaving[] = "my-coins-custom-saving";
    static constexpr char kRefusal[] = "my-coins-custom-refusal";

    // `hasToken`: without one no suggestion is asked for.
    CustomCoinDialog(SuggestionSource suggestions, bool hasToken, timing::TimerFactory timers = {}, QWidget *parent = nullptr);
    ~CustomCoinDialog() override;

    const QString &symbolText() const { return m_symbolText; }
    int suggestionRequest() const { return int(m_suggestions.value()); }
    QStringList suggestions() const;
    bool saving() const { return m_saving; }
    void setSaving(bool saving);
    // Sets the field and the symbol to a suggestion.
    void pickSuggestion(const QString &symbol);
    // A refused save: the text under the field until the next edit or save.
    void showRefusal(const QString &text);
    QString refusal() const;

Q_SIGNALS:
    void saveRequested(const QString &symbolText);
    void cancelRequested();

protected:
    void retranslate() override;
    void restyle() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTextChanged(const QString &text);
    QCoro::Task<void> askSuggestions(QString text, ui::Generation::Ticket request);
    void showSuggestions(const QStringList &symbols);

    SuggestionSource m_source;
    bool m_hasToken;
    timing::TimerFactory m_timers;
    std::unique_ptr<timing::OneShotTimer> m_delay;
    QString m_symbolText;
    ui::Generation m_suggestions;  // a newer text or a pick makes a running ask stale
    bool m_saving = false;
    QLabel *m_label = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_refusal = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    ui::BusyRing *m_busy = nullptr;
};

} // namespace dashboard
