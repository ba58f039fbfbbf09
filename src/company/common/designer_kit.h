#pragma once
// What the company's designers (sign-in pages, documents) share: the action bars (the label and
// four actions in the page bar from 720 px, else a bar along the bottom), the Cancel/Confirm
// question, and the history sheet of published versions.
#include "core/json.h"
#include "ui/screen.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ui { class LoadingBody; class PageScaffold; class TappableRow; }

namespace company {

struct ActionHost;

inline constexpr int kDesignerTopBarActionsWidth = 720;

// The keys of one designer's actions.
struct DesignerActionKeys {
    const char *unpublished;
    const char *history;
    const char *reset;
    const char *save;
    const char *publish;
    const char *bottomBar;
};

struct DesignerActionTexts {
    QString unpublished;
    QString history;
    QString reset;
    QString save;
    QString publish;
};

// "Unpublished changes", History, Reset to default, Save draft and Publish: in the page bar on a
// window of at least 720 px, else in a bar along the bottom (the label above one row: History,
// Reset, a gap, Save draft, Publish). The owner adds `bottomBar()` below its body.
class DesignerActionBars : public QObject {
    Q_OBJECT
public:
    DesignerActionBars(ui::PageScaffold &scaffold, DesignerActionKeys keys, QObject *parent);

    QWidget *bottomBar() const { return m_bottomBar; }
    void setTexts(const DesignerActionTexts &texts);
    // History and Reset to default in the title bar as icon buttons with their texts as tooltips
    // (the document designer's), instead of text buttons with an icon.
    void setTopIconButtons(bool iconsOnly);
    void restyle();
    // Shows the actions where `width` puts them.
    void place(int width);
    bool inTopBar() const { return m_inTopBar; }
    void setUnpublished(bool on);
    // History and Reset while `idle`, Save draft and Publish while `sendable`.
    void setEnabled(bool idle, bool sendable);

Q_SIGNALS:
    void historyRequested();
    void resetRequested();
    void saveRequested();
    void publishRequested();

private:
    QWidget *m_topActions = nullptr;
    QLabel *m_topUnpublished = nullptr;
    QPushButton *m_topHistory = nullptr;
    QPushButton *m_topReset = nullptr;
    QPushButton *m_topSave = nullptr;
    QPushButton *m_topPublish = nullptr;
    bool m_topIconsOnly = false;
    QString m_historyText, m_resetText;
    QWidget *m_bottomBar = nullptr;
    QLabel *m_bottomUnpublished = nullptr;
    QToolButton *m_bottomHistory = nullptr;
    QToolButton *m_bottomReset = nullptr;
    QPushButton *m_bottomSave = nullptr;
    QPushButton *m_bottomPublish = nullptr;
    bool m_inTopBar = false;
    bool m_placed = false;
};

// A folding section of a designer's settings: a title row that opens and closes its content,
// 12 px below.
class DesignerSection : public QWidget {
public:
    DesignerSection(const char *key, bool open);
    QVBoxLayout *body() const { return m_body; }
    QToolButton *header() const { return m_header; }
    bool isOpen() const;
    void setTitle(const QString &title);
    void restyle();

private:
    QToolButton *m_header;
    QWidget *m_content;
    QVBoxLayout *m_body;
};

// The round swatch of a colour row (28 px, a thin outline); without a colour, a "from the theme"
// glyph.
class DesignerColorDot : public QWidget {
public:
    DesignerColorDot();
    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_color;
};

// The page bar's title of a designer: it gives way first to the actions beside it.
QLabel *designerTitle(ui::PageScaffold &scaffold);

// A designer's body before its draft has loaded: the busy ring (`loadingKey`), then the load's
// failure (`errorKey`, centred plain text, set into `error`) or the editor.
ui::LoadingBody *designerLoadingBody(const char *loadingKey, const char *errorKey, QLabel *&error);
// The ring while `loading`, else the failure, else `editor`.
void showDesignerLoad(ui::LoadingBody *body, QLabel *error, QWidget *editor, bool loading, const std::optional<QString> &failure);

// A colour row (key `key`): the swatch ("dot", a DesignerColorDot), the colour's name ("name")
// over its value ("value"); the owner adds its own controls to the row's `line` and its click.
ui::TappableRow *designerColorRow(const QString &key, QHBoxLayout **line = nullptr);

// A dialog with `question`, "Cancel" and "Confirm": true only when Confirm was pressed.
QCoro::Task<bool> confirmDesignerAction(QWidget *screen, QString question, const char *confirmKey, const char *cancelKey);

// A history reply: its versions (objects only, in the order received) and how many are kept
// (`limit`, else as many as listed).
struct DesignerHistory {
    QList<json::Object> versions;
    qint64 limit = 0;
};
DesignerHistory readDesignerHistory(const json::Object &reply);

// One row of the history sheet.
struct DesignerVersionRow {
    QString number;                   // the version number as text
    QColor badge;                     // the badge's fill
    std::optional<QColor> badgeInk;   // the icon's colour; else the readable ink of the fill
    QString icon;
    bool live = false;
    QStringList lines;                // below the title, plain text
    json::Object entry;               // what the row's "Load" gives back
};

struct DesignerHistorySheet {
    const char *listKey;
    const char *versionPrefix;
    const char *loadPrefix;
    QString heading;
    QString kept;
    QString none;
    std::function<QString(const QString &number)> versionTitle;
    QString liveNow;
    QString load;
    QList<DesignerVersionRow> rows;
};

// The sheet (at most 80 % of the window's height): the chosen version's entry, or nothing when
// it was closed without one.
QCoro::Task<std::optional<json::Object>> showDesignerHistorySheet(QWidget *screen, DesignerHistorySheet sheet);

// The keys of a designer's history sheet and of its Cancel/Confirm question.
struct DesignerHistoryKeys {
    const char *list;
    const char *versionPrefix;
    const char *loadPrefix;
    const char *confirm;
    const char *cancel;
};

// A designer's published versions: the history fetched (nothing while another action runs), shown
// as the sheet, and the chosen version restored after "Restore version N?", as a confirmed action
// on `host`. `describe` fills a row's badge, icon and lines from its version (its number, live
// flag and entry are set).
struct DesignerHistoryFlow {
    DesignerHistoryKeys keys;
    std::function<QCoro::Task<json::Object>()> fetch;
    std::function<void(const json::Object &version, DesignerVersionRow &row)> describe;
    std::function<QCoro::Task<json::Object>(qint64 id)> restore;
    std::function<void(json::Object reply)> apply;
};
QCoro::Task<void> runDesignerHistory(ActionHost host, DesignerHistoryFlow flow);

} // namespace company
