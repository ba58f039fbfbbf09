#pragma once
// The pieces of the MACD shadow books view beyond its tables: the book link, the tinted badge,
// the details dialog of a book (built once from the record as it was when opened), and the
// live-book dialog with its chooser card, which rebuilds on the state's live-book revision and
// closes with the view.
#include "signals/shadow_books/shadow_books_types.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace sig {

class MacdShadowBooksState;

inline constexpr char kShadowBookKeyPrefix[] = "macd-shadow-book-";
inline constexpr char kShadowBookLinkPrefix[] = "macd-shadow-book-link-";
inline constexpr char kShadowDetailsPrefix[] = "macd-shadow-details-";
inline constexpr char kShadowGuardSplitPrefix[] = "macd-shadow-guard-split-";
inline constexpr char kShadowTradeKeyPrefix[] = "macd-shadow-trade-";
inline constexpr char kShadowDetailsDialogKey[] = "macd-shadow-details-dialog";
inline constexpr char kShadowDetailsCloseKey[] = "macd-shadow-details-close";
inline constexpr char kLiveBookDialogKey[] = "macd-live-book-dialog";
inline constexpr char kLiveBookCardKey[] = "macd-live-book-card";
inline constexpr char kLiveBookChoiceKey[] = "macd-live-book-choice";
inline constexpr char kLiveBookSwitchKey[] = "macd-live-book-switch";
inline constexpr char kLiveBookUseDefaultKey[] = "macd-live-book-use-default";
inline constexpr char kLiveBookCloseKey[] = "macd-live-book-close";
inline constexpr char kLiveBookChangeLineKey[] = "macd-live-book-change-line";
inline constexpr char kLiveBookNameKey[] = "macd-live-book-name";
// A refused switch, in the open chooser: under the choice when it names the book, else at the
// card's end.
inline constexpr char kLiveBookRefusalKey[] = "macd-live-book-refusal";
inline constexpr char kLiveBookConfirmDialogKey[] = "macd-live-book-confirm";
inline constexpr char kLiveBookConfirmKey[] = "macd-live-book-confirm-yes";
inline constexpr char kLiveBookCancelKey[] = "macd-live-book-confirm-cancel";
inline constexpr int kShadowDialogWidth = 560;
inline constexpr int kShadowBookCellWidth = 320;

// A small pill-shaped label tinted with its colour.
QWidget *shadowBadge(const QString &text, const QColor &color);

// The book's rule label as a link: a click, Space or Enter activates it.
class ShadowBookLink : public QLabel {
    Q_OBJECT
public:
    ShadowBookLink(const QString &bookKey, const QString &label, bool title, QWidget *parent = nullptr);
    const QString &bookKey() const { return m_bookKey; }

Q_SIGNALS:
    void activated(const QString &bookKey);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_bookKey;
};

// The details dialog of a book over `context`; the link inside closes it, then selects the book.
void openShadowBookDetails(QWidget *context, const ShadowBookRow &book, std::function<void(const QString &)> selectBook);

// The live-book dialog over `view`; it closes when `view` goes or when the state holds no
// live-book record any more. While a switch runs it cannot be dismissed; a refused switch shows
// its reason in the chooser (on the view's messenger once the chooser has gone) and keeps the pick.
void openLiveBookDialog(QWidget *view, MacdShadowBooksState &state);

} // namespace sig
