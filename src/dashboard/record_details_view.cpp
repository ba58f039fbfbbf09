/*
 * Shows one table row as a column of label and value cards, either as a full page or embedded
 * under its own small header. The row is handed in or fetched on first show; both ways end in
 * m_row, from which the cards are built. A change of session or language builds the cards again
 * from m_row without a new request. m_loading decides whether the spinner or the list is visible,
 * and a rebuild asked for while it is set is left to the load that is under way. At the end, a
 * factory turns a host's view state map into the view's parameters.
 */
#include "dashboard/record_details_view.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "api/generic_table_calls.h"
#include "auth/session_state.h"
#include "dashboard/dashboard_api.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "widget_kit/column_labels.h"
#include "widget_kit/widget_kinds.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dashboard {

namespace record_details_parts {

constexpr int kCardRadius = 8;

} // namespace record_details_parts

QString RecordDetailsView::labelKey(const QString &column) { return QStringLiteral("record-details-label:") + column; }
QString RecordDetailsView::valueKey(const QString &column) { return QStringLiteral("record-details-value:") + column; }

// Builds the widgets first, then either shows the row it was given or leaves the fetch to the
// first show. The session is kept by reference and must outlive the view's use of it.
RecordDetailsView::RecordDetailsView(auth::SessionState &session, RecordDetailsParams params, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_params(std::move(params)),
      m_api(std::make_unique<api::ApiClient>([s = QPointer<auth::SessionState>(&session)] {
          // The token is read each time the client calls this, so a token renewed after
          // construction is picked up. The QPointer turns null if the session is destroyed first.
          return s ? s->token() : QString();
      }))
{
    setObjectName(QStringLiteral("RecordDetailsView"));
    m_refresh = ui::keyed(new QToolButton, QString::fromLatin1(kRefresh));
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    QVBoxLayout *page = nullptr;
    if (!m_params.embedded) {
        ui::PageScaffold scaffold(this, kTitle);
        m_titleLabel = scaffold.bar()->titleLabel();
        scaffold.bar()->addAction(m_refresh);
        page = scaffold.column();
    } else {
        page = new QVBoxLayout(this);
        page->setContentsMargins(0, 0, 0, 0);
        page->setSpacing(0);
        auto *header = new QHBoxLayout;
        header->setSpacing(ui::kSpacingS);
        // The button exists only when there is a callback to run; otherwise m_back stays null,
        // which is why retranslate() and restyle() test it. m_full works the same way.
        if (m_params.onBack) {
            m_back = ui::keyed(ui::textButton(), QString::fromLatin1(kBack));
            connect(m_back, &QPushButton::clicked, this, [this] { m_params.onBack(); });
            header->addWidget(m_back);
        }
        m_titleLabel = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kTitle));
        // Ignored keeps a long title from setting the header's minimum width; the stretch of 1
        // then gives the title whatever width the buttons leave.
        m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        header->addWidget(m_titleLabel, 1);
        header->addWidget(m_refresh);
        if (m_params.onOpenFullScreen) {
            m_full = ui::keyed(ui::textButton(), QString::fromLatin1(kOpenFullScreen));
            connect(m_full, &QPushButton::clicked, this, [this] { m_params.onOpenFullScreen(); });
            header->addWidget(m_full);
        }
        page->addLayout(header);
    }
    m_spinner = ui::keyed(new ui::LoadingState, QString::fromLatin1(kLoading));
    page->addWidget(m_spinner, 1);
    auto *host = new QWidget;
    m_rows = new QVBoxLayout(host);
    m_rows->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    m_rows->setSpacing(0);
    m_scroll = ui::keyed(ui::plainScrollArea(host), QString::fromLatin1(kList));
    // Spinner and list have the same stretch, but a hidden widget takes no room in the layout, so
    // the visible one fills the page.
    page->addWidget(m_scroll, 1);

    // The desktop's pull-to-refresh: the refresh button and F5 read the row again quietly.
    auto *reload = new QAction(this);
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 acts only while the focus is in this view or one of its children, so other views in the
    // same window keep their own F5.
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(reload);
    // Passing false leaves the present cards on screen until the reply arrives, instead of
    // swapping them for the spinner.
    const auto quietReload = [this] { ui::startDetached(this, loadRecordDetails(false), "Error fetching details: "); };
    connect(reload, &QAction::triggered, this, quietReload);
    connect(m_refresh, &QToolButton::clicked, this, quietReload);
    // Role changes decide the columns.
    connect(&m_session, &ui::Notifier::changed, this, [this] {
        if (!m_loading)
            rebuildRows();
    });

    // A row handed over is shown as it is; else the first show loads it.
    if (m_params.initialRow) {
        m_row = *m_params.initialRow;
        m_loading = false;
        rebuildRows();
    } else {
        ui::onFirstShow(this, [this] { ui::startDetached(this, loadRecordDetails(true), "Error fetching details: "); });
    }
    applyLoading();
    // Comes last because retranslate() and restyle() use the title label and refresh button
    // unchecked, and those pointers have no value until the code above sets them.
    applyTextsAndStyle();
}

// With an initial row this copies it again and finishes without suspending. Otherwise it fetches
// by table and id, and replaces m_row only on success.
QCoro::Task<void> RecordDetailsView::loadRecordDetails(bool showBusy)
{
    if (m_params.initialRow) {
        m_row = *m_params.initialRow;
        m_loading = false;
        applyLoading();
        rebuildRows();
        co_return;
    }
    // Taken before the co_await, since the view may be deleted while the request is pending. After
    // resuming, no member may be touched until this pointer has been tested.
    QPointer<RecordDetailsView> self(this);
    if (showBusy) {
        m_loading = true;
        applyLoading();
    }
    std::exception_ptr failure;
    json::Object result;
    try {
        result = co_await fetchGenericRecord(*m_api, m_params.table, m_params.recordId, m_session.timezone());
    } catch (...) {
        // The exception is kept rather than handled here, so that success and failure both pass
        // the check below before they reach the view.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    applyLoading();
    // On failure m_row and its cards stay as they were, so a failed reload still leaves the
    // earlier row readable under the message.
    if (failure) {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        const QString text = l.errorFetchingDetails() + QStringLiteral(": ") + api::localizedErrorMessage(l, failure);
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(text, 4000);
        co_return;
    }
    m_row = readRecordDetailsRow(result);
    rebuildRows();
}

// Asks for the admin and subadmin flags on each call, so the result follows the session's present
// role. If a row has columns a, b and c and b is hidden for this role, it gives a, c.
QStringList RecordDetailsView::visibleColumns() const
{
    QStringList out;
    for (const RecordField &field : m_row.fields)
        if (widget_kit::isTableColumnVisible(m_params.table, field.column, m_session.isAdmin(), m_session.isSubadmin()))
            out << field.column;
    return out;
}

// A title that was passed in wins even when it is empty, because the test is for presence. Without
// one, the text is the table's label, a space and the catalogue's word for details.
QString RecordDetailsView::titleText() const
{
    if (m_params.title)
        return *m_params.title;
    return widget_kit::columnLabelOr(this, m_params.table, m_params.table) + QLatin1Char(' ') + l10n::catalogueOf(this).details();
}

// Must follow every change of m_loading; it keeps exactly one of spinner and list visible.
void RecordDetailsView::applyLoading()
{
    m_spinner->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
}

void RecordDetailsView::rebuildRows()
{
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted, the
    // widget first because it is reached through the item. For the stretch item widget() is null,
    // and deleting null does nothing.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList columns = visibleColumns();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Reached both when the row has no fields and when the role hides all of them.
    if (columns.isEmpty()) {
        QLabel *none = ui::keyed(ui::label(ui::TextRole::Body, l.noDataFound(), ui::Tone::Muted), QString::fromLatin1(kNoData));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, ui::kSpacingXxl + ui::kSpacingL, 0, ui::kSpacingXxl + ui::kSpacingL);
        m_rows->addWidget(none);
        m_rows->addStretch();
        return;
    }
    const QColor cyan = ui::theme().colors().primary;
    for (const RecordField &field : m_row.fields) {
        const QString &column = field.column;
        if (!columns.contains(column))
            continue;
        auto *card = new QFrame;
        card->setProperty("role", QStringLiteral("card"));
        card->setObjectName(QStringLiteral("record-details-row:") + column);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
        row->setSpacing(ui::kSpacingS);
        QLabel *label = ui::keyed(ui::label(ui::TextRole::BodyStrong, widget_kit::columnLabel(this, column)), labelKey(column));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QPalette pal = label->palette();
        // darker(120) divides the colour's brightness by 1.2, so a brightness of 240 becomes 200.
        pal.setColor(QPalette::WindowText, cyan.darker(120));
        label->setPalette(pal);
        // The signal label of the value in this table, with the column's number format as fallback.
        const sig::SignalValue &raw = field.value;
        const QString text = sig::formatSignalFieldValue(l, column, raw, sig::formatColumnValue(column, raw), m_params.table);
        QLabel *value = ui::keyed(ui::label(ui::TextRole::Body, text), valueKey(column));
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The stretches 2 and 3 share the width: of 500 free pixels the label gets about 200 and
        // the value about 300. Both wrap, so long texts grow downwards.
        row->addWidget(label, 2, Qt::AlignTop);
        row->addWidget(value, 3, Qt::AlignTop);
        // The holder's margins make the gap between cards, as m_rows has no spacing of its own:
        // two neighbours stand twice kSpacingXs apart. The card is its child and is deleted with
        // it on the next rebuild.
        auto *holder = new QWidget;
        auto *h = new QVBoxLayout(holder);
        h->setContentsMargins(0, ui::kSpacingXs, 0, ui::kSpacingXs);
        h->addWidget(card);
        m_rows->addWidget(holder);
    }
    m_rows->addStretch();
}

void RecordDetailsView::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_titleLabel->setText(titleText());
    if (m_back)
        m_back->setText(l.back());
    if (m_full)
        m_full->setText(l.panelOpenFullScreen());
    m_refresh->setToolTip(l.refresh());
    // Labels and formatted values were made in the earlier language, so the cards are built anew.
    // During a load this is skipped, since a successful load rebuilds them anyway.
    if (!m_loading)
        rebuildRows();
}

void RecordDetailsView::restyle()
{
    const QColor colour = ui::theme().colors().onSurface;
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), colour));
    if (m_back)
        m_back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), colour, ui::kSmallIconSize));
    if (m_full)
        m_full->setIcon(ui::materialIcon(QStringLiteral("fullscreen"), colour, ui::kSmallIconSize));
}

namespace record_details_parts {
// Joins the view to the host's widget interface. Host parameters are read once, by the factory
// below; later ones are ignored here.
class HostedRecordDetails : public RecordDetailsView, public widget_kit::HostedWidget {
public:
    using RecordDetailsView::RecordDetailsView;
    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &) override {}
};
} // namespace record_details_parts

void registerRecordDetailsKinds(widget_kit::WidgetKinds &kinds, RecordDetailsServices services)
{
    // The factory is kept by the registry and may be called after the session is gone, so it holds
    // a QPointer and returns null in that case.
    QPointer<auth::SessionState> s(&services.session);
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kRecordDetails),
                          [s](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &host, QWidget *parent) -> widget_kit::HostedWidget * {
                              if (!s)
                                  return nullptr;
                              const QVariantMap state = host.viewState.toMap();
                              RecordDetailsParams params;
                              params.table = state.value(QStringLiteral("table")).toString();
                              params.recordId = state.value(QStringLiteral("recordId")).toString();
                              if (state.contains(QStringLiteral("row"))) {
                                  const std::optional<json::Value> row =
                                      json::tryDecode(state.value(QStringLiteral("row")).toString().toUtf8());
                                  // Text that does not decode, or decodes to something other than
                                  // an object, such as [1,2], leaves initialRow unset, and the
                                  // view fetches by table and recordId. An empty object {} does
                                  // count as a row: nothing is fetched and the no-data text is
                                  // shown.
                                  if (row && row->is_object())
                                      params.initialRow = readRecordDetailsRow(row->as_object());
                              }
                              if (state.contains(QStringLiteral("title")))
                                  params.title = state.value(QStringLiteral("title")).toString();
                              params.embedded = state.value(QStringLiteral("embedded")).toBool();
                              if (params.embedded) {
                                  params.onBack = host.onBack;
                                  if (host.onOpenFullScreen) {
                                      // Copied because the returned view keeps the callback, while
                                      // host is only a reference for the length of this call. The
                                      // wrapper fits the host's one-argument action to the view's
                                      // callback without arguments.
                                      auto open = host.onOpenFullScreen;
                                      params.onOpenFullScreen = [open] { open({}); };
                                  }
                              }
                              return new record_details_parts::HostedRecordDetails(*s, std::move(params), parent);
                          });
}

} // namespace dashboard
