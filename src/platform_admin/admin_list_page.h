#pragma once
// The frame the platform administration list pages share: "Administrator access required"
// while the session has no administrator flag (also during a load); otherwise a bar with the
// title, a refresh button and an optional add button over a progress ring, an empty text or the
// rows the page builds (on a `ui::VirtualList`: only the rows in view are built). The first load
// starts when the page is first shown.
#include "ui/screen.h"

#include <QCoro/QCoroTask>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }
namespace ui { class VirtualList; }

namespace platform_admin {

// The object names of one page's shared controls.
struct AdminListKeys {
    const char *screen;
    const char *title;
    const char *refresh;
    const char *add;  // null: no add button
    const char *noAccess;
    const char *empty;
    const char *loading;
};

class AdminListPage : public ui::Screen {
    Q_OBJECT
public:
    bool loading() const { return m_loading; }
    // The rows: only those in view are built.
    ui::VirtualList *rowList() const { return m_list; }

protected:
    // `failurePrefix`: the fixed English prefix printed when a load or an add escapes.
    AdminListPage(const auth::SessionState &session, AdminListKeys keys, const char *failurePrefix,
                  QWidget *parent = nullptr);

    // The refresh button, the first show; `addEntry` runs for the add button.
    virtual QCoro::Task<void> reloadList() = 0;
    virtual QCoro::Task<void> addEntry() { co_return; }
    // Whether there are rows to show, how many places they take and the widget of one (null:
    // none), built when it comes into view.
    virtual bool hasRows() const = 0;
    virtual int rowCount() const = 0;
    virtual QWidget *buildRow(int row, QWidget *parent) = 0;
    // The title, the add button's and the empty text (empty: none) in the current language.
    virtual QString titleText(const l10n::AppLocalizations &l) const = 0;
    virtual QString addText(const l10n::AppLocalizations &) const { return {}; }
    virtual QString emptyText(const l10n::AppLocalizations &l) const = 0;
    // Whether the ring shows while loading (a page may keep its rows during a reload).
    virtual bool ringWhileLoading() const { return true; }

    void setLoading(bool loading);
    // Builds the body again from the state (the gate, the ring, the empty text or the rows).
    void rebuild();
    // The column between the bar and the list, and the row below it.
    QVBoxLayout *headerColumn() const { return m_header; }
    QVBoxLayout *footerColumn() const { return m_footer; }
    QToolButton *refreshButton() const { return m_refresh; }
    const auth::SessionState &session() const { return m_session; }

    void retranslate() override;
    void restyle() override;

private:
    const auth::SessionState &m_session;
    const char *m_failurePrefix;
    bool m_loading = true;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_adminBody = nullptr;
    QLabel *m_noAccess = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_add = nullptr;
    QVBoxLayout *m_header = nullptr;
    QVBoxLayout *m_footer = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_empty = nullptr;
    ui::VirtualList *m_list = nullptr;
};

// One row card: a leading icon, a bold title and a muted subtitle (each keyed, plain text) and
// an optional trailing control.
QWidget *adminRowCard(const QIcon &icon, const QString &title, const char *titleKey, const QString &subtitle,
                      const char *subtitleKey, QWidget *trailing = nullptr, QWidget *parent = nullptr);
// A flat icon button of a row (its menu or its edit action).
QToolButton *adminRowButton(const char *key, const QString &iconName, const QString &tooltip);

} // namespace platform_admin
