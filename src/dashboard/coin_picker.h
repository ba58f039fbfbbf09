#pragma once
// The coin picker: the bottom sheet that a coin quick pick opens instead of a plain menu. It
// searches the options the widget offers, lists the recently picked coins first while the search
// is empty, carries the switch that links the coin across widgets, and closes with the picked
// option's value. Opening it is installed as the quick picks' coin picker when the library loads.
#include "ui/future.h"
#include "ui/widgets/quick_pick.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace ui { class CoinLinkSource; }

namespace dashboard {

inline constexpr double kCoinPickerMaxHeight = 0.8;  // of the window's height

class CoinPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "coin-picker";
    static constexpr char kSearchKey[] = "coin-picker-search";
    static constexpr char kLinkKey[] = "coin-picker-link";
    static constexpr char kNoMatchKey[] = "coin-picker-no-match";
    static constexpr char kRecentHeaderKey[] = "coin-picker-recent-header";
    static constexpr char kAllHeaderKey[] = "coin-picker-all-header";
    // "coin-picker-" + section ("recent", "all") + "-" + value.
    static QString rowKey(const QString &section, const QString &value);

    // Without a source there is no link switch and no recent section.
    CoinPicker(const ui::QuickPickSpec &spec, ui::CoinLinkSource *source, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    // The values listed, section by section ("recent:BTCUSDT", "all:ETHUSDT").
    QStringList listedRows() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void retranslate();
    void restyle();
    void pick(const QVariant &value);
    void submit();
    QList<ui::QuickPickOption> matchingOptions() const;
    int maxHeight() const;

    ui::QuickPickSpec m_spec;
    QPointer<ui::CoinLinkSource> m_source;
    QAction *m_searchAction = nullptr;
    QLineEdit *m_search;
    QWidget *m_linkRow = nullptr;
    QLabel *m_linkIcon = nullptr;
    QCheckBox *m_link = nullptr;
    QLabel *m_linkHint = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_list = nullptr;
    QStringList m_rows;
};

// Opens the picker for `spec` as a modal bottom sheet over the window of `context`; gives the
// picked value, or nothing when the sheet is dismissed.
ui::Future<std::optional<QVariant>> showCoinPickerSheet(QWidget *context, const ui::QuickPickSpec &spec);

} // namespace dashboard
