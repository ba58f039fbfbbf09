#pragma once
// The "Scanner filters" sheet: the leaderboard's direction, event, minimum confidence, sort and
// size on a working copy. Clear filters resets the copy only; Cancel and any dismissal change
// nothing; Apply writes the copy into the state (saved, redrawn, nothing sent). A value outside
// the offered list (the funnel's "WATCH") stays in the copy and shows no selection.
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace ui { class CompactDropdown; }

namespace sig {

class ScannerIntelligenceState;

class ScannerFiltersSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr char kSheet[] = "scanner-filters-sheet";
    static constexpr char kDirection[] = "scanner-filters-direction";
    static constexpr char kEvent[] = "scanner-filters-event";
    static constexpr char kConfidence[] = "scanner-filters-confidence";
    static constexpr char kConfidenceText[] = "scanner-filters-confidence-text";
    static constexpr char kSort[] = "scanner-filters-sort";
    static constexpr char kSize[] = "scanner-filters-size";
    static constexpr char kClear[] = "scanner-filters-clear";
    static constexpr char kCancel[] = "scanner-filters-cancel";
    static constexpr char kApply[] = "scanner-filters-apply";

    using Apply = std::function<void(const ScannerLeaderboardSettings &)>;
    // `onApply` takes the copy when the user chooses Apply, before the sheet closes.
    ScannerFiltersSheet(ScannerLeaderboardSettings copy, Apply onApply, QWidget *parent = nullptr);

    const ScannerLeaderboardSettings &copy() const { return m_copy; }

private:
    void show();

    ScannerLeaderboardSettings m_copy;
    Apply m_onApply;
    QLabel *m_title;
    ui::CompactDropdown *m_direction;
    ui::CompactDropdown *m_event;
    QLabel *m_confidenceText;
    QSlider *m_confidence;
    ui::CompactDropdown *m_sort;
    ui::CompactDropdown *m_size;
};

// Opens the sheet over `context` on the state's settings; applies them when the user chose Apply.
QCoro::Task<void> openScannerFiltersSheet(QWidget *context, ScannerIntelligenceState &state);

} // namespace sig
