#pragma once
// One row of a backend table as label/value cards. The row is read through
// "/generic/data/<table>/<id>" unless the caller already holds it (then nothing is fetched, also
// when pulled or on F5). Internal columns are hidden by widget_kit::isTableColumnVisible, a display rule
// only: the backend decides what a user may read. Labels and values can be selected and copied.
#include "dashboard/record_details_types.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace widget_kit { class WidgetKinds; }
namespace auth { class SessionState; }
namespace ui { class LoadingState; }

namespace dashboard {

// Makes the registry's record details page this view. The page is opened with a view state map:
// "table", "recordId", optionally "row" (the row's JSON text), "title" and "embedded"; the host's
// back and full-screen actions become the embedded header's buttons.
struct RecordDetailsServices {
    auth::SessionState &session;
};
void registerRecordDetailsKinds(widget_kit::WidgetKinds &kinds, RecordDetailsServices services);

struct RecordDetailsParams {
    QString table;
    QString recordId;
    std::optional<RecordDetailsRow> initialRow;
    std::optional<QString> title;
    bool embedded = false;
    std::function<void()> onBack;
    std::function<void()> onOpenFullScreen;
};

class RecordDetailsView : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "record-details-title";
    static constexpr char kBack[] = "record-details-back";
    static constexpr char kOpenFullScreen[] = "record-details-open-full-screen";
    static constexpr char kLoading[] = "record-details-loading";
    static constexpr char kList[] = "record-details-list";
    static constexpr char kNoData[] = "record-details-no-data";
    static constexpr char kRefresh[] = "record-details-refresh";
    // "record-details-label:" / "record-details-value:" + the column.
    static QString labelKey(const QString &column);
    static QString valueKey(const QString &column);

    RecordDetailsView(auth::SessionState &session, RecordDetailsParams params, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    const RecordDetailsRow &row() const { return m_row; }
    // The columns shown now, in the row's order.
    QStringList visibleColumns() const;
    QString titleText() const;

    // Loads (or copies the initial row again); showBusy shows the spinner meanwhile.
    QCoro::Task<void> loadRecordDetails(bool showBusy = true);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void rebuildRows();
    void applyLoading();

    auth::SessionState &m_session;
    RecordDetailsParams m_params;
    std::unique_ptr<api::ApiClient> m_api;
    bool m_loading = true;
    RecordDetailsRow m_row;
    QLabel *m_titleLabel;
    QPushButton *m_back = nullptr;
    QPushButton *m_full = nullptr;
    QToolButton *m_refresh;
    ui::LoadingState *m_spinner;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
};

} // namespace dashboard
