#pragma once
// Source Agreement as the dashboard hosts it: on the dashboard a title row (title and subtitle,
// guide, card layout, legend toggle, open full screen, Refresh or the progress ring) over an
// elevated card; on the full-screen page the card's column alone. The column is the filter bar
// (symbol, sort, window), the status header with the legend of agreement counts, a divider and
// the body: a spinner before the first reply, Retry after a failure with nothing held, the empty
// text, or one card per coin with a tile per evidence source.
#include "analytics/agreement/agreement_services.h"
#include "analytics/agreement/agreement_state.h"
#include "ui/widgets/quick_pick.h"
#include "widget_kit/hosted_frame.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace l10n { class AppLocalizations; }
namespace settings { class CardCollection; class LegendToggleButton; class WidgetStatusHeader; }
namespace ui { class BusyRing; class CollapsibleFilterBar; class CompactDropdown; class InfoChip; class PaintedText; class QuickPickDropdown; class SegmentedChoice; }

namespace analytics {

inline constexpr char kAgreementLayoutId[] = "multi_source";
inline constexpr char kAgreementGuideId[] = "source-agreement";
inline constexpr int kAgreementCompactWidth = 600;
inline constexpr int kAgreementMinHeightCompact = 430;
inline constexpr int kAgreementMinHeight = 390;
inline constexpr double kAgreementFillNoData = 0.05;
inline constexpr double kAgreementFill = 0.12;
inline constexpr double kAgreementBorderAlpha = 0.45;
inline constexpr double kAgreementDissentBorder = 1.4;
inline constexpr int kAgreementTileRadius = 7;

// The vote's label and colour ("LONG", "SHORT", "NEUTRAL"; anything else is no data).
QString voteLabel(const l10n::AppLocalizations &l, const QString &vote);
QColor voteColor(const QString &vote);
QString sourceLabel(const l10n::AppLocalizations &l, const QString &key);
QString sortChoiceLabel(const l10n::AppLocalizations &l, const QString &sort);
QColor agreementWarningColor();

// One source's vote on a coin: its fill and border say the vote and whether it dissents.
class SourceTile : public QWidget {
    Q_OBJECT
public:
    SourceTile(const QString &source, const QString &vote, const QString &consensus, QWidget *parent = nullptr);
    bool dissents() const { return m_dissent; }
    double fillOpacity() const { return m_fillOpacity; }
    QString voteText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_dissent = false;
    double m_fillOpacity = kAgreementFill;
    ui::PaintedText *m_vote = nullptr;
};

// The card of one coin row: the symbol link, the consensus chip, the agreement summary, the
// "against" count and the source tiles.
class CoinAgreementCard : public QWidget {
    Q_OBJECT
public:
    CoinAgreementCard(const SourceAgreementRow &row, const QStringList &keys, bool compact,
                      std::function<void(const QString &)> onOpenCoin, QWidget *parent = nullptr);
    QString summaryText() const;
    // Empty when the card shows no "against" count.
    QString againstText() const;
    ui::InfoChip *chip() const { return m_chip; }
    QList<SourceTile *> tiles() const { return m_tiles; }
    QString symbolText() const { return m_symbol; }

private:
    QString m_symbol;
    ui::InfoChip *m_chip = nullptr;
    ui::PaintedText *m_summary = nullptr;
    ui::PaintedText *m_against = nullptr;
    QList<SourceTile *> m_tiles;
};

class SourceAgreementWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    static constexpr char kWidget[] = "source-agreement";
    static constexpr char kTitleRow[] = "source-agreement-title-row";
    static constexpr char kCard[] = "source-agreement-card";
    static constexpr char kRefresh[] = "source-agreement-refresh";
    static constexpr char kRing[] = "source-agreement-ring";
    static constexpr char kOpenFullScreen[] = "source-agreement-open-full-screen";
    static constexpr char kLegendToggle[] = "source-agreement-legend-toggle";
    static constexpr char kLegend[] = "source-agreement-legend";
    static constexpr char kStatusHeader[] = "source-agreement-status";
    static constexpr char kFilterBar[] = "source-agreement-filter-bar";
    static constexpr char kWindowControl[] = "source-agreement-window";
    static constexpr char kLoading[] = "source-agreement-loading";
    static constexpr char kRetry[] = "source-agreement-retry";
    static constexpr char kEmpty[] = "source-agreement-empty";

    SourceAgreementWidget(SourceAgreementServices services, const widget_kit::HostedWidgetParams &params,
                          QWidget *parent = nullptr);
    ~SourceAgreementWidget() override;

    SourceAgreementState &state() { return *m_state; }
    bool embedded() const;
    settings::CardCollection *cards() const { return m_cards; }
    ui::CollapsibleFilterBar *filterBar() const { return m_bar; }
    ui::SegmentedChoice *windowControl() const { return m_window; }
    ui::CompactDropdown *sortDropdown() const { return m_sortDropdown; }
    ui::QuickPickDropdown *symbolPick() const { return m_symbolPick; }
    const QList<ui::QuickPickSpec> &quickSpecs() const { return m_quickSpecs; }
    QStringList legendTexts() const;
    // The card's height on the dashboard (none on the full-screen page).
    int cardHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    void clearCaches() override;
    QWidget *buildColumn();
    widget_kit::HostedHeader *buildTitleRow();
    QWidget *buildFilterBar();
    void refreshFilterBar();
    void refreshLegend();
    void refreshBody();
    bool compact() const;
    SourceAgreementState::Host host() const;

    SourceAgreementServices m_services;
    std::unique_ptr<SourceAgreementState> m_state;

    // What the cards draw from.
    SourceAgreementReplyHandle m_drawnReply;
    // Point into m_drawnReply.
    std::shared_ptr<std::vector<const SourceAgreementRow *>> m_rows = std::make_shared<std::vector<const SourceAgreementRow *>>();
    QString m_drawnSymbol;
    bool m_drawnCompact = false;
    QString m_filterKey;
    QString m_legendKey;

    settings::LegendToggleButton *m_legendToggle = nullptr;
    ui::CollapsibleFilterBar *m_bar = nullptr;
    ui::QuickPickDropdown *m_symbolPick = nullptr;
    ui::CompactDropdown *m_sortDropdown = nullptr;
    ui::SegmentedChoice *m_window = nullptr;
    QList<ui::QuickPickSpec> m_quickSpecs;
    settings::WidgetStatusHeader *m_status = nullptr;
    QWidget *m_legend = nullptr;
    QList<QWidget *> m_legendItems;
    widget_kit::LoadStack *m_body = nullptr;
    settings::CardCollection *m_cards = nullptr;
};

} // namespace analytics
