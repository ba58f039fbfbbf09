/*
 * Loads the guide texts of each supported language from JSON resources, shows one guide in a
 * dialog over the window, and steps through a short chart tour. A WidgetGuideButton looks up its
 * entry by locale and id, falling back to English, and hides itself when there is none. On a
 * click, openGuideSheet builds a GuideSheet from the entry and hands it to a GuideOverlay, which
 * sizes it, scrolls it and deletes itself on closing. The catalogue is read once and then shared
 * by every lookup. ChartTourCard is independent of the catalogue and takes its steps from its
 * caller.
 */
#include "settings/widgets/widget_guide.h"

#include "core/json.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/window_overlay.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <map>

namespace settings {

namespace {

constexpr int kGuideIconSize = 18;
constexpr int kGuideNoteGap = 6;
constexpr double kGuideMaxHeight = 0.85;  // of the window
constexpr double kGuideTabBorderAlpha = 0.5;
constexpr double kGuideTabFillAlpha = 0.08;
constexpr int kTourIconSize = 22;
constexpr int kTourMaxWidth = 420;

using GuideLanguage = std::pair<QStringList, std::map<QString, GuideEntry>>;

QString guideText(const json::Value &o, const char *key) { return json::stringOr(o, QString::fromLatin1(key)); }

// One language's table: {"<guide id>": {summary, flow, steps: [[title, body]], fields: [[name,
// meaning, howToUse]], cryptoNote, stocksNote, tabs: [[key, title, text]]}, ...} in catalogue order.
GuideLanguage readGuideLanguage(const QString &languageKey)
{
    // The list keeps the ids in file order, which the map loses by sorting its keys. Lookups go
    // through the map, guideIds returns the list.
    GuideLanguage out;
    QFile file(QStringLiteral(":/guides/widget_guides_%1.json").arg(languageKey));
    // A file that cannot be opened or decoded, or whose root is not an object, gives an empty
    // table. Lookups in that language then miss, and findGuideEntry turns to English.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const std::optional<json::Value> doc = json::tryDecode(file.readAll());
    const json::Object *root = doc ? doc->if_object() : nullptr;
    if (!root)
        return out;
    // Reads one text of a row by position. A row that is too short, is not an array or holds
    // something other than text there gives an empty string, so a step written as ["Open"] is kept
    // with an empty body.
    auto texts = [](const json::Value &v, size_t i) {
        const json::Array *a = v.if_array();
        return a && i < a->size() && a->at(i).is_string() ? json::toQString(a->at(i).get_string()) : QString();
    };
    for (const auto &member : *root) {
        const QString id = json::toQString(member.key());
        GuideEntry e;
        e.summary = guideText(member.value(), "summary");
        e.flow = guideText(member.value(), "flow");
        e.cryptoNote = guideText(member.value(), "cryptoNote");
        e.stocksNote = guideText(member.value(), "stocksNote");
        if (const json::Array *steps = json::array(member.value(), QStringLiteral("steps")))
            for (const json::Value &s : *steps)
                e.steps.push_back({texts(s, 0), texts(s, 1)});
        if (const json::Array *fields = json::array(member.value(), QStringLiteral("fields")))
            for (const json::Value &f : *fields)
                e.fields.push_back({texts(f, 0), texts(f, 1), texts(f, 2)});
        if (const json::Array *tabs = json::array(member.value(), QStringLiteral("tabs")))
            for (const json::Value &t : *tabs)
                e.tabs.push_back({texts(t, 0), texts(t, 1), texts(t, 2)});
        out.first << id;
        out.second.emplace(id, std::move(e));
    }
    return out;
}

const std::map<QString, GuideLanguage> &guideCatalogue()
{
    // Every language is read on the first lookup and stays unchanged for the rest of the run.
    // Pointers to entries handed out by guideEntryIn therefore stay valid.
    static const std::map<QString, GuideLanguage> catalogue = [] {
        std::map<QString, GuideLanguage> out;
        for (const QString &language : guideLanguages())
            out.emplace(language, readGuideLanguage(language));
        return out;
    }();
    return catalogue;
}

// Takes plain text and escapes it, so "A < B" becomes "<b>A &lt; B</b>". The result must go into a
// label made with rich = true, and whatever is appended to it must be escaped as well.
QString guideBold(const QString &text) { return QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>"); }

QLabel *guideParagraph(const QString &text, ui::TextRole role = ui::TextRole::Body, ui::Tone tone = ui::Tone::Normal,
                       bool rich = false)
{
    // The label starts empty so that its format is fixed before it gets text. Plain paragraphs
    // then show characters such as "<" as they are instead of having them read as markup, and
    // shownTexts can tell the two kinds apart by the format.
    QLabel *l = ui::label(role, QString(), tone);
    l->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
    l->setText(text);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The current tab's box: lightly tinted, corner radius 8, a border in the primary colour at 50 %.
class GuideTabBox : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is read on each paint, so a repaint after a theme change uses the new primary
        // colour.
        const QColor primary = ui::theme().colors().primary;
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()),
                            {ui::withAlpha(primary, kGuideTabFillAlpha), ui::withAlpha(primary, kGuideTabBorderAlpha), ui::kRadiusM});
    }
};

// The dialog: a scrim over the window and the guide centred on it; a tap on the scrim, Escape
// or "Close" dismisses it.
class GuideOverlay : public ui::WindowOverlay, public ui::ModalRoute {
public:
    GuideOverlay(QWidget *window, GuideSheet *sheet, const QString &title, std::function<void()> onClosed)
        : ui::WindowOverlay(window), m_onClosed(std::move(onClosed))
    {
        setObjectName(QStringLiteral("widget-guide-dialog"));
        // Closing also deletes the overlay, and with it the panel and the sheet. The destructor
        // then runs m_onClosed, so a caller must not keep a plain pointer to the overlay beyond
        // that.
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        m_panel = new QWidget(this);
        ui::setStyleProperty(m_panel, "role", QStringLiteral("card"));
        m_panel->setAttribute(Qt::WA_StyledBackground, true);
        auto *column = new QVBoxLayout(m_panel);
        column->setContentsMargins(ui::kSpacingXl, ui::kSpacingL, ui::kSpacingXl, ui::kSpacingM);
        column->setSpacing(ui::kSpacingM);
        QLabel *heading = guideParagraph(title, ui::TextRole::SectionTitle);
        heading->setObjectName(QStringLiteral("widget-guide-title"));
        column->addWidget(heading);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
        // The scroll area takes ownership of the sheet and gives it a new parent, whichever parent
        // it was built with.
        scroll->setWidget(sheet);
        m_sheet = sheet;
        m_scroll = scroll;
        // The sheet has a fixed width and the horizontal bar is off, so room for the vertical bar
        // is added here. Without it the bar would cover or cut off the right edge of the text.
        scroll->setFixedWidth(GuideSheet::kWidth + scroll->verticalScrollBar()->sizeHint().width());
        column->addWidget(scroll, 1);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        QPushButton *close = ui::textButton(l10n::catalogueOf(window).close());
        close->setObjectName(QString::fromLatin1(GuideSheet::kCloseKey));
        actions->addWidget(close);
        column->addLayout(actions);
        connect(close, &QPushButton::clicked, this, &GuideOverlay::dismiss);
        connect(sheet, &GuideSheet::closeRequested, this, &GuideOverlay::dismiss);
        window->installEventFilter(this);
        // place() reads m_panel, m_sheet and m_scroll, so it can run only once all three are set
        // and the panel's layout is filled.
        place();
        show();
        raise();
        // Focus moves into the dialog, so the keyboard acts on the guide and not on the widget
        // that opened it; Space closes it at once.
        close->setFocus(Qt::OtherFocusReason);
    }
    ~GuideOverlay() override
    {
        // Running the callback here covers every way the overlay can end, including its window
        // being destroyed without dismiss(). The callback must therefore not rely on the overlay
        // or the window still being usable.
        if (m_onClosed)
            m_onClosed();
    }

    void dismiss() override
    {
        // The overlay lives on until the event loop deletes it, so a second click or key may still
        // arrive. The flag makes that second call do nothing.
        if (m_closing)
            return;
        m_closing = true;
        close();
    }
    // The route result is dropped, because a guide has no outcome to pass on.
    void closeWith(ui::RouteResult) override { dismiss(); }
    // The guide saves nothing, so it stays dismissible.
    void setDismissible(bool) override {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor scrim = ui::theme().colors().scrim;
        scrim.setAlphaF(0.5);
        p.fillRect(rect(), scrim);
    }
    bool dismissibleNow() const override { return true; }

private:
    void place() override
    {
        setGeometry(m_window->rect());
        // A window narrower than the panel's hint narrows the panel, so it never starts left of
        // the window.
        const int width = std::min(m_panel->sizeHint().width(), m_window->width());
        // As tall as the guide needs, within the cap; the guide scrolls beyond it.
        const int chrome = m_panel->sizeHint().height() - m_scroll->sizeHint().height();
        int content = m_sheet->heightForWidth(GuideSheet::kWidth);
        // heightForWidth() is negative when the layout's height does not depend on its width; the
        // plain size hint serves then.
        if (content < 0)
            content = m_sheet->sizeHint().height();
        const int wanted = chrome + content + 2 * m_scroll->frameWidth();
        // With 130 of chrome, 900 of content and no frame, 1030 is wanted. A window 1400 high
        // allows 1190, so the guide shows in full; one 800 high allows 680, and the rest scrolls.
        // The cap is applied last, so it wins over the panel's own hint too.
        const int height = std::min(std::max(wanted, m_panel->sizeHint().height()), int(m_window->height() * kGuideMaxHeight));
        m_panel->setGeometry((m_window->width() - width) / 2, (m_window->height() - height) / 2, width, height);
    }

    GuideSheet *m_sheet = nullptr;
    QScrollArea *m_scroll = nullptr;
    std::function<void()> m_onClosed;
    bool m_closing = false;
};

} // namespace

const GuideTab *GuideEntry::tab(const QString &key) const
{
    // The first tab with the key wins. The pointer refers into this entry and is valid only as
    // long as the entry is; an unknown key gives null.
    for (const GuideTab &t : tabs)
        if (t.key == key)
            return &t;
    return nullptr;
}

QString localeLanguageKey(const QString &localeTag)
{
    const l10n::LocaleId id = l10n::LocaleId::parse(localeTag);
    // Chinese is the one language split by script: a tag parsed as zh with script Hant gets its
    // own table, other zh tags share "zh". Other scripts and regions are ignored, so "en-GB" gives
    // "en". The result may be a language without a table.
    if (id.language == QLatin1String("zh") && id.script == QLatin1String("Hant"))
        return QStringLiteral("zh_Hant");
    return id.language;
}

QStringList guideLanguages()
{
    // These keys name the resource files and must equal what localeLanguageKey returns. A new
    // language needs its key here and a matching widget_guides_<key>.json.
    return {QStringLiteral("en"), QStringLiteral("ms"), QStringLiteral("zh"), QStringLiteral("zh_Hant")};
}

QStringList guideIds(const QString &languageKey)
{
    const auto &catalogue = guideCatalogue();
    auto it = catalogue.find(languageKey);
    // An unknown language gives an empty list; there is no fallback to English here, unlike in
    // findGuideEntry.
    return it == catalogue.end() ? QStringList() : it->second.first;
}

const GuideEntry *guideEntryIn(const QString &languageKey, const QString &guideId)
{
    // Looks in exactly one language and gives null when the language or the id is missing. The
    // result points into the shared catalogue, so callers must not delete it.
    const auto &catalogue = guideCatalogue();
    auto language = catalogue.find(languageKey);
    if (language == catalogue.end())
        return nullptr;
    auto entry = language->second.second.find(guideId);
    return entry == language->second.second.end() ? nullptr : &entry->second;
}

const GuideEntry *findGuideEntry(const QString &localeTag, const QString &guideId)
{
    // The fallback works per guide, not per language: a single guide missing from the Malay table
    // appears in English while the others stay Malay.
    if (const GuideEntry *e = guideEntryIn(localeLanguageKey(localeTag), guideId))
        return e;
    return guideEntryIn(QStringLiteral("en"), guideId);
}

WidgetGuideButton::WidgetGuideButton(QString widgetId, QString title, std::optional<QString> initialSection, QWidget *parent)
    : QToolButton(parent), m_widgetId(std::move(widgetId)), m_title(std::move(title)), m_initialSection(std::move(initialSection))
{
    // Reads the member, because the parameter widgetId has already been moved from.
    setObjectName(keyFor(m_widgetId));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(kGuideIconSize, kGuideIconSize));
    connect(this, &QToolButton::clicked, this, &WidgetGuideButton::open);
    ui::followLanguageAndTheme(this, [this] { refresh(); }, [this] { refresh(); });
    refresh();
}

bool WidgetGuideButton::offered() const
{
    // Uses the same lookup as open(), so a button is shown just when a click would find a guide,
    // be it only the English one.
    return findGuideEntry(l10n::catalogueOf(this).localeTag(), m_widgetId) != nullptr;
}

void WidgetGuideButton::refresh()
{
    const QString tip = l10n::catalogueOf(this).howToRead();
    setToolTip(tip);
    setAccessibleName(tip);
    setIcon(ui::materialIcon(QStringLiteral("help_outline"), ui::theme().colors().onSurfaceVariant, kGuideIconSize));
    // Checked again on each refresh, since a change of language can change whether a guide exists.
    if (!offered())
        hide();
    else if (parentWidget())
        show();  // a button without a parent never becomes a window of its own
}

bool WidgetGuideButton::event(QEvent *event)
{
    // A button built without a parent is not shown by refresh(), and Qt hides a widget whose
    // parent changes. This event is the moment to show it in its new place.
    if (event->type() == QEvent::ParentChange)
        refresh();
    return QToolButton::event(event);
}

void WidgetGuideButton::open()
{
    // The entry is looked up at the click and not kept from construction, so the guide opens in
    // the language in use at that time.
    if (const GuideEntry *entry = findGuideEntry(l10n::catalogueOf(this).localeTag(), m_widgetId))
        openGuideSheet(this, *entry, m_initialSection, m_title);
}

GuideSheet::GuideSheet(const GuideEntry &entry, const std::optional<QString> &initialSection, const QString &title,
                       QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(title);
    setObjectName(QString::fromLatin1(kKey));
    setFixedWidth(kWidth);
    // The texts are filled in once, here, so an open guide keeps the language it was opened in.
    const auto &l = l10n::catalogueOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);

    // Null both when no section was asked for and when the entry has no tab with that key. Either
    // way the box is left out and the guide starts with the summary.
    const GuideTab *current = initialSection ? entry.tab(*initialSection) : nullptr;
    if (current) {
        auto *box = new GuideTabBox;
        box->setObjectName(QString::fromLatin1(kCurrentTabKey));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
        inner->addWidget(guideParagraph(l.guideThisTab() + current->title, ui::TextRole::BodyStrong));
        inner->addWidget(guideParagraph(current->text));
        column->addWidget(box);
    }
    if (!entry.summary.isEmpty())
        column->addWidget(guideParagraph(entry.summary));
    if (!entry.flow.isEmpty())
        column->addWidget(guideParagraph(entry.flow, ui::TextRole::Caption, ui::Tone::Primary));
    if (!entry.steps.empty()) {
        column->addWidget(guideParagraph(l.guideStepByStep(), ui::TextRole::SectionTitle));
        int n = 1;
        // A first step titled "Open" with the body "Tap it" reads "1. Open: Tap it", bold up to
        // the colon. The body is escaped because the label is rich text.
        for (const GuideStep &s : entry.steps)
            column->addWidget(guideParagraph(guideBold(QString::number(n++) + QStringLiteral(". ") + s.title + QStringLiteral(": "))
                                                 + s.body.toHtmlEscaped(),
                                             ui::TextRole::Body, ui::Tone::Normal, true));
    }
    std::vector<const GuideTab *> others;
    // Leaves out the tab already shown in the box. With tabs a, b and c and section b, a and c are
    // listed under the "other tabs" heading; with no section or an unknown one, all three are
    // listed under the general heading. If b is the only tab, the heading is dropped too.
    for (const GuideTab &t : entry.tabs)
        if (!initialSection || t.key != *initialSection)
            others.push_back(&t);
    if (!others.empty()) {
        QLabel *heading = guideParagraph(current ? l.guideOtherTabs() : l.guideTabs(), ui::TextRole::SectionTitle);
        heading->setObjectName(QString::fromLatin1(kTabsHeadingKey));
        column->addWidget(heading);
        for (const GuideTab *t : others)
            column->addWidget(guideParagraph(guideBold(t->title + QStringLiteral(": ")) + t->text.toHtmlEscaped(),
                                             ui::TextRole::Body, ui::Tone::Normal, true));
    }
    if (!entry.fields.empty()) {
        column->addWidget(guideParagraph(l.guideWhatFieldsMean(), ui::TextRole::SectionTitle));
        for (const GuideField &f : entry.fields) {
            column->addWidget(guideParagraph(f.name, ui::TextRole::BodyStrong));
            column->addWidget(guideParagraph(f.meaning));
            column->addWidget(guideParagraph(l.guideHowToUseIt() + QStringLiteral(": ") + f.howToUse, ui::TextRole::Body,
                                             ui::Tone::Muted));
        }
    }
    // Added even when neither note follows, so the disclaimer is always set apart from the text
    // above it.
    column->addSpacing(kGuideNoteGap);
    if (!entry.cryptoNote.isEmpty())
        column->addWidget(guideParagraph(guideBold(l.guideCrypto() + QStringLiteral(": ")) + entry.cryptoNote.toHtmlEscaped(),
                                         ui::TextRole::Body, ui::Tone::Normal, true));
    if (!entry.stocksNote.isEmpty())
        column->addWidget(guideParagraph(guideBold(l.guideStocks() + QStringLiteral(": ")) + entry.stocksNote.toHtmlEscaped(),
                                         ui::TextRole::Body, ui::Tone::Normal, true));
    QLabel *disclaimer = guideParagraph(l.guideDisclaimer(), ui::TextRole::Caption, ui::Tone::Muted);
    disclaimer->setObjectName(QString::fromLatin1(kDisclaimerKey));
    column->addWidget(disclaimer);
    // Takes up spare height, so the paragraphs stay together at the top when the sheet is taller
    // than its text.
    column->addStretch(1);
}

QStringList GuideSheet::shownTexts() const
{
    QStringList out;
    // The search is recursive, so the labels inside the current tab's box are included. Rich
    // labels are turned back into plain text: "<b>1. Open: </b>Tap it" gives "1. Open: Tap it".
    for (const QLabel *l : findChildren<QLabel *>())
        out << (l->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text());
    return out;
}

QWidget *openGuideSheet(QWidget *context, const GuideEntry &entry, const std::optional<QString> &initialSection,
                        const QString &title, std::function<void()> onClosed)
{
    QWidget *window = context ? context->window() : nullptr;
    // Without a context there is no window to cover, so nothing is built and onClosed is not
    // called.
    if (!window)
        return nullptr;
    // The sheet takes its texts out of the entry while it is being built, so the entry need not
    // outlive this call. The context serves as parent only until the overlay's scroll area takes
    // the sheet over.
    auto *sheet = new GuideSheet(entry, initialSection, title, context);
    const QString heading = l10n::catalogueOf(context).howToReadTitle(title);
    return new GuideOverlay(window, sheet, heading, std::move(onClosed));
}

void closeGuideSheet(QWidget *inside)
{
    // Climbs from the given widget, which may be the overlay itself, and dismisses the nearest
    // guide around it. Null, or a widget outside any guide, does nothing.
    for (QWidget *w = inside; w; w = w->parentWidget())
        if (auto *overlay = dynamic_cast<GuideOverlay *>(w)) {
            overlay->dismiss();
            return;
        }
}

QWidget *currentGuideSheet(QWidget *window)
{
    if (!window)
        return nullptr;
    const QList<QWidget *> overlays = window->findChildren<QWidget *>(QStringLiteral("widget-guide-dialog"), Qt::FindDirectChildrenOnly);
    // Goes backwards because the last child is the topmost. The visibility test skips a guide that
    // has been closed but still waits for its deletion.
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

ChartTourCard::ChartTourCard(std::vector<ChartTourStep> steps, std::function<void()> onClose, QWidget *parent)
    : ui::Card(parent), m_steps(std::move(steps)), m_onClose(std::move(onClose))
{
    // An empty tour gets one blank step, because refresh() reads the current step with at(), which
    // throws when there is none. The card then counts as being on its last step.
    if (m_steps.empty())
        m_steps.push_back({});
    setObjectName(QString::fromLatin1(kKey));
    setMaximumWidth(kTourMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *top = new QHBoxLayout;
    top->setSpacing(ui::kSpacingM);
    m_icon = new QLabel;
    top->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    m_title = guideParagraph(QString(), ui::TextRole::BodyStrong);
    m_body = guideParagraph(QString(), ui::TextRole::BodySmall);
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    top->addLayout(texts, 1);
    body()->addLayout(top);
    auto *row = new QHBoxLayout;
    row->addSpacing(kTextIndent);
    m_position = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    m_position->setObjectName(QString::fromLatin1(kPositionKey));
    row->addWidget(m_position);
    row->addStretch(1);
    m_skip = ui::textButton();
    m_skip->setObjectName(QString::fromLatin1(kSkipKey));
    m_next = ui::textButton();
    m_next->setObjectName(QString::fromLatin1(kNextKey));
    row->addWidget(m_skip);
    row->addWidget(m_next);
    body()->addLayout(row);
    // Neither button hides the card: taking it away is left to m_onClose, and without that
    // callback the click has no effect.
    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        // In a tour of three, Next moves the index from 0 to 1 and from 1 to 2. At 2 the test 3 <
        // 3 fails, so the same button ends the tour.
        if (m_stepIndex + 1 < int(m_steps.size())) {
            ++m_stepIndex;
            refresh();
        } else if (m_onClose) {
            m_onClose();
        }
    });
    ui::followLanguageAndTheme(this, [this] { refresh(); }, [this] { refresh(); });
    // Must come after all the labels and buttons are made, since refresh() writes to each of them.
    refresh();
}

void ChartTourCard::refresh()
{
    const auto &l = l10n::catalogueOf(this);
    // m_stepIndex counts from 0 and must stay below the number of steps; the Next handler is what
    // keeps it there.
    const ChartTourStep &step = m_steps.at(size_t(m_stepIndex));
    m_icon->setPixmap(ui::materialIcon(step.icon, ui::theme().colors().primary, kTourIconSize).pixmap(kTourIconSize));
    m_title->setText(step.title);
    m_body->setText(step.body);
    // The shown position counts from 1: index 0 of three steps is given as 1 and 3.
    m_position->setText(l.tourPosition(m_stepIndex + 1, int(m_steps.size())));
    const bool last = m_stepIndex + 1 >= int(m_steps.size());
    m_skip->setText(l.tourSkip());
    // On the last step Next already closes the tour, so Skip would only repeat it and is hidden.
    m_skip->setVisible(!last);
    m_next->setText(last ? l.tourGotIt() : l.tourNext());
}

} // namespace settings
