#pragma once
// Pieces the Trend Tracker dialogs share: the title line, a small note, the centred ring and the
// failure view with its Refresh, a dense list row (leading icon, title, subtitle, trailing text),
// a plain vertical scroll area, the segmented choice of a dialog's window, the Close row, the
// requests a dialog keeps per key for its own life and the three states of one of them.
#include "ui/async.h"
#include "ui/future.h"
#include "ui/shared_load.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ui { class SegmentedChoice; struct SegmentOption; }

namespace analytics {

inline constexpr int kTrendDenseRowIcon = 20;

// The dialog's own title in the title style of dialogs (plain text, wrapping).
QLabel *trendDialogTitle(const QString &text, const char *key);
// A wrapping note in the small body style.
QLabel *trendDialogNote(const QString &text, bool muted = true);
// A busy ring centred in the area it fills.
QWidget *trendCentredRing(const char *key);
// Centred: the text and below it a text button with the refresh icon.
QWidget *trendFailureView(const QString &text, const QString &refreshLabel, const char *textKey, const char *buttonKey,
                          std::function<void()> onRefresh);
// A dense list row: the icon in its colour leading, the title over the subtitle, the trailing
// text at the end; all plain text.
QWidget *trendDenseRow(const QString &icon, const QColor &color, const QString &title, const QString &subtitle,
                       const QString &trailing, const QString &key);
// A segmented choice of `options` with `selected` chosen, its labels always shown.
ui::SegmentedChoice *trendSegmentedChoice(const char *key, const QList<ui::SegmentOption> &options, int selected);
// The size its segments take side by side (at least a segment's height).
QSize trendSegmentsSize(const ui::SegmentedChoice &choice);
// The row at the foot of a dialog: its Close text button at the end, closing the dialog `inside`
// is in.
QHBoxLayout *trendCloseRow(QWidget *inside, const QString &label, const char *key);
// Puts `next` in place of `shown` in `column`, just before its last item (the Close row), taking
// the room left; the one it replaces is hidden and deleted later.
void trendReplaceResult(QVBoxLayout *column, QWidget *&shown, QWidget *next);
// A frameless vertical scroll area over `content` (no horizontal bar).
QScrollArea *trendPlainScroll(QWidget *content);
// Gives a dialog's content its preferred size as its minimum, bounded by what the window of
// `context` leaves (nine tenths of it, less the dialog's margins): a window's own first size is
// capped at two thirds of the screen, which would cut a content of fixed size.
void trendSizeDialogContent(QWidget *content, QWidget *context, QSize preferred);
// The height the column of `scroll` wants at `width` (its own width less the bar).
int trendScrolledHeight(const QScrollArea *scroll, int width);

// Waits for a kept request to end, whatever its outcome (the outcome stays in the request).
template<typename T>
QCoro::Task<void> trendRequestEnded(ui::Future<T> request)
{
    try {
        co_await request;
    } catch (...) {
        // The failure stays in the request, for the dialog to show.
    }
}

// The request of `key` that `requests` keeps for the dialog's life: the one kept, or one started
// now by `start`, whose end calls `ended` while `view` lives (the request ends into its future
// whether the dialog is still there or not).
template<typename Key, typename T>
ui::Future<T> trendKeptRequest(ui::KeyedSharedLoad<Key, T> &requests, const Key &key, QObject *view,
                               std::function<QCoro::Task<T>()> start, std::function<void()> ended)
{
    if (requests.contains(key))
        return requests.value(key);
    ui::Future<T> request = requests.join(key, std::move(start));
    ui::startDetached(view, trendRequestEnded<T>(request), "Trend Tracker dialog request: ", std::move(ended));
    return request;
}

// What a kept request holds now.
template<typename T>
struct TrendRequestState {
    bool pending = true;
    bool failed = false;
    std::optional<T> value;
};
template<typename T>
TrendRequestState<T> trendRequestState(const ui::Future<T> &request)
{
    TrendRequestState<T> s;
    if (!request.isReady())
        return s;
    s.pending = false;
    try {
        s.value = request.result();
    } catch (...) {
        s.failed = true;
    }
    return s;
}

} // namespace analytics
