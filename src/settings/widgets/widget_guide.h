#pragma once
// The "How to read" guides of the analysis widgets and the step tour card.
//
// The guide texts are data: one table per language (settings/widgets/guides/widget_guides_*.json,
// read from the library's resources on first use), keyed by the guide id each widget passes to
// its button. The button shows only where the catalogue has an entry; it opens a dialog with the
// current tab's box, the summary, the reading order, the steps, the other tabs, the fields, the
// crypto and stock notes and the disclaimer.
#include "ui/widgets/card.h"

#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace settings {

struct GuideStep {
    QString title;
    QString body;
};

struct GuideField {
    QString name;
    QString meaning;
    QString howToUse;
};

struct GuideTab {
    QString key;  // the widget's view name ("mega", "superSignal")
    QString title;
    QString text;
};

struct GuideEntry {
    QString summary;
    QString flow;
    std::vector<GuideStep> steps;
    std::vector<GuideField> fields;
    QString cryptoNote;
    QString stocksNote;
    std::vector<GuideTab> tabs;  // in catalogue order

    const GuideTab *tab(const QString &key) const;
};

// The language key of a locale tag: its language code ("in" reads "id"), except that "zh" with
// the script Hant gives "zh_Hant".
QString localeLanguageKey(const QString &localeTag);

// The catalogue's languages ("en", "ms", "zh", "zh_Hant") and, per language, its guide ids in order.
QStringList guideLanguages();
QStringList guideIds(const QString &languageKey);
// The entry of one language exactly as the catalogue holds it, or null.
const GuideEntry *guideEntryIn(const QString &languageKey, const QString &guideId);
// The entry for a locale: its language's, else the English one, else null.
const GuideEntry *findGuideEntry(const QString &localeTag, const QString &guideId);

// The help icon button of a widget header; absent when the catalogue has no entry for the id.
class WidgetGuideButton : public QToolButton {
    Q_OBJECT
public:
    static QString keyFor(const QString &widgetId) { return QStringLiteral("widget-guide:") + widgetId; }

    WidgetGuideButton(QString widgetId, QString title, std::optional<QString> initialSection = std::nullopt,
                      QWidget *parent = nullptr);
    // The widget's current view, the tab the guide opens on.
    void setInitialSection(std::optional<QString> section) { m_initialSection = std::move(section); }
    void setTitle(QString title) { m_title = std::move(title); }
    bool offered() const;

protected:
    bool event(QEvent *event) override;

private:
    void refresh();
    void open();

    QString m_widgetId;
    QString m_title;
    std::optional<QString> m_initialSection;
};

inline WidgetGuideButton *newWidgetGuideButton(const QString &widgetId, const QString &title,
                                               const std::optional<QString> &initialSection = std::nullopt)
{
    return new WidgetGuideButton(widgetId, title, initialSection);
}

// The guide's content: the column the dialog shows (560 px wide, scrolling).
class GuideSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "widget-guide-sheet";
    static constexpr char kCurrentTabKey[] = "widget-guide-current-tab";
    static constexpr char kTabsHeadingKey[] = "widget-guide-tabs-heading";
    static constexpr char kDisclaimerKey[] = "widget-guide-disclaimer";
    static constexpr char kCloseKey[] = "widget-guide-close";
    static constexpr int kWidth = 560;

    GuideSheet(const GuideEntry &entry, const std::optional<QString> &initialSection, const QString &title,
               QWidget *parent = nullptr);

    // The texts shown, top to bottom (for tests and screen readers).
    QStringList shownTexts() const;

Q_SIGNALS:
    void closeRequested();
};

// Shows the guide in a dialog over the window of `context`, dismissed by "Close", Escape or a tap
// outside; the callback (if any) runs when it closes.
QWidget *openGuideSheet(QWidget *context, const GuideEntry &entry, const std::optional<QString> &initialSection,
                        const QString &title, std::function<void()> onClosed = {});
// Closes the guide dialog that holds `inside`.
void closeGuideSheet(QWidget *inside);
// The open guide dialog of a window, or null.
QWidget *currentGuideSheet(QWidget *window);

struct ChartTourStep {
    QString icon;  // Material icon name
    QString title;
    QString body;
};

// A small card that walks through a few steps: the step's icon, title and text, the position
// ("2 of 3"), "Skip" and "Next" on every step but the last, and "Got it" on the last.
class ChartTourCard : public ui::Card {
    Q_OBJECT
public:
    static constexpr char kKey[] = "chart-tour";
    static constexpr char kSkipKey[] = "chart-tour-skip";
    static constexpr char kNextKey[] = "chart-tour-next";
    static constexpr char kPositionKey[] = "chart-tour-position";
    static constexpr int kTextIndent = 34;

    // `steps` holds at least one step.
    ChartTourCard(std::vector<ChartTourStep> steps, std::function<void()> onClose, QWidget *parent = nullptr);
    int stepIndex() const { return m_stepIndex; }

private:
    void refresh();

    std::vector<ChartTourStep> m_steps;
    std::function<void()> m_onClose;
    int m_stepIndex = 0;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_body;
    QLabel *m_position;
    QPushButton *m_skip;
    QPushButton *m_next;
};

} // namespace settings
