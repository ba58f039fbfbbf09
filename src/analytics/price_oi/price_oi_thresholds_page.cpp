/*
 * Shows one card per timeframe with two editable threshold texts, and loads, checks and saves
 * them. Members hold the whole page state, and rebuild() recreates the column from them, so code
 * that changes the state calls it afterwards. Typed text flows into m_fields on every change; a
 * reply to a load or save overwrites those texts through fillThresholdFields(). Loading and saving
 * are coroutines that check after each await that the screen still exists before touching a
 * member.
 */
#include "analytics/price_oi/price_oi_thresholds_page.h"

#include "analytics/price_oi/price_oi_api.h"
#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace analytics {

namespace price_oi_thresholds_parts {

using L = l10n::AppLocalizations;

constexpr int kInset = 12;
constexpr int kHeadingGap = 6;
constexpr int kNoteGap = 8;
constexpr int kSectionGap = 12;
constexpr int kButtonGap = 12;
constexpr int kButtonLineGap = 8;
constexpr int kFieldGap = 12;
constexpr int kRowGap = 8;
constexpr int kDefaultsGap = 6;

// Keeps the leading part of what is typed or pasted that reads as a threshold (digits, one point,
// four decimals); whatever follows it is dropped rather than refused.
class ThresholdInputFilter : public QValidator {
public:
    using QValidator::QValidator;
    // Every input is Acceptable because the text is trimmed in place. Typing a fifth decimal turns
    // "1.23456" into "1.2345": the size drops from 7 to 6, and a cursor at 7 is pulled back to 6
    // so that it stays within the text.
    State validate(QString &input, int &pos) const override
    {
        const QString kept = filterThresholdInput(input);
        // The filter returns a leading part of the input, so equal sizes mean equal texts and a
        // length check is enough.
        if (kept.size() != input.size()) {
            input = kept;
            pos = std::min(pos, int(kept.size()));
        }
        return Acceptable;
    }
};

// Plain text keeps Qt from reading markup in strings that come from a reply, such as a timeframe
// or an error message.
QLabel *line(const QString &text, ui::TextRole role, ui::Tone tone = ui::Tone::Normal)
{
    QLabel *label = ui::label(role, text, tone);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// takeAt() hands over the layout item, which is deleted here; spacings and stretches have no
// widget. Widgets go through deleteLater() because a rebuild can start inside the clicked signal
// of a button in this very column, and deleting the sender at once would crash.
void clearColumn(QVBoxLayout *column)
{
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace price_oi_thresholds_parts

// The same key names the input and indexes m_errors, so both must be built here: "1h" with price
// false gives "price-oi-threshold-1h-oi".
QString PriceOiThresholdsScreen::fieldKey(const QString &timeframe, bool price)
{
    return QStringLiteral("price-oi-threshold-") + timeframe + (price ? QStringLiteral("-price") : QStringLiteral("-oi"));
}

PriceOiThresholdsScreen::PriceOiThresholdsScreen(const auth::SessionState &session, api::ApiClient &client, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_client(client)
{
    setObjectName(QStringLiteral("PriceOiThresholdsScreen"));
    ui::PageScaffold scaffold(this, kTitle);
    // m_title and m_column must be set before the first retranslate or restyle, as both use them
    // without a null check.
    m_title = scaffold.bar()->titleLabel();
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(price_oi_thresholds_parts::kInset, price_oi_thresholds_parts::kInset,
                                 price_oi_thresholds_parts::kInset, price_oi_thresholds_parts::kInset);
    m_column->setSpacing(0);
    scaffold.addScrollBody(content);
    applyTextsAndStyle();
    ui::onFirstShow(this, [this] {
        ui::startDetached(this, loadPriceOiThresholds(), "Unable to load the Price/OI thresholds: ");
    });
}

QCoro::Task<void> PriceOiThresholdsScreen::loadPriceOiThresholds()
{
    // Without a token nothing is asked and the ring stays.
    if (!m_session.hasToken())
        co_return;
    m_loading = true;
    rebuild();
    // The screen can be destroyed while the request is pending. This local pointer lives in the
    // coroutine frame, so it can still be tested after the await, on the success path and in the
    // catch alike.
    QPointer<PriceOiThresholdsScreen> self(this);
    try {
        PriceOiThresholds reply = co_await fetchPriceOiThresholds(m_client, m_session.timezone());
        if (!self)
            co_return;
        fillThresholdFields(std::move(reply));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        showThresholdsError(error);
    }
    // Success and failure both end here. After a failed first load m_reply is still empty, so the
    // rebuilt page has no cards and no buttons.
    m_loading = false;
    rebuild();
}

QCoro::Task<void> PriceOiThresholdsScreen::saveThresholds(bool reset)
{
    // A call during a load or another save is dropped, not queued. The m_reply test also makes the
    // dereference in the request below valid.
    if (m_saving || m_loading || !m_reply)
        co_return;
    // Reset skips the check, so an out-of-range text in a field cannot block going back to the
    // defaults.
    if (!reset && !validateFields())
        co_return;
    if (!m_session.hasToken())
        co_return;
    // Set before the rebuild, which reads m_saving to disable fields and buttons; the texts
    // therefore cannot be edited while the request runs. The previous refusal disappears in the
    // same rebuild.
    m_saving = true;
    m_refusal.clear();
    rebuild();
    QPointer<PriceOiThresholdsScreen> self(this);
    try {
        PriceOiThresholds reply = co_await putPriceOiThresholds(m_client, *m_reply, m_fields, reset, m_session.timezone());
        if (!self)
            co_return;
        fillThresholdFields(std::move(reply));
        // The flag must drop before the rebuild, or the new fields and buttons would come up
        // disabled. The early return skips the lines at the end, which do the same for the failure
        // path.
        m_saving = false;
        rebuild();
        showThresholdsMessage(l10n::catalogueOf(this).priceOiThresholdsSaved());
        co_return;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // Shown on the page, above the buttons, with the fields as typed.
        qDebug().noquote() << "Unable to save the Price/OI thresholds: " + QString::fromUtf8(error.what());
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        m_refusal = l.error() + QStringLiteral(": ") + api::localizedErrorMessage(l, error);
    }
    m_saving = false;
    rebuild();
}

// Replaces the held reply and overwrites the typed texts of each timeframe in it. Old messages are
// dropped because they described the old texts. It does not rebuild: the callers do so once they
// have also cleared their loading or saving flag.
void PriceOiThresholdsScreen::fillThresholdFields(PriceOiThresholds reply)
{
    m_reply = std::move(reply);
    // Fields of timeframes that this reply omits stay until the page closes.
    for (const PriceOiThresholdRow &row : m_reply->rows) {
        ThresholdTexts &texts = m_fields[row.timeframe];
        texts.price = row.price;
        texts.oi = row.oi;
    }
    m_errors.clear();
}

void PriceOiThresholdsScreen::showThresholdsMessage(const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, 4000);
}

void PriceOiThresholdsScreen::showThresholdsError(const std::exception &error)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    showThresholdsMessage(l.error() + QStringLiteral(": ") + api::localizedErrorMessage(l, error));
}

// Walks the rows of the current reply rather than m_fields, so leftover texts of a timeframe no
// longer listed cannot block a save. There is no early exit, so one Save marks all failing fields
// together. With a range of 0.01 to 5, "0" gets a message and "5" passes.
bool PriceOiThresholdsScreen::validateFields()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_errors.clear();
    // The conditional yields a temporary list, which the range-for keeps alive for the whole loop.
    for (const PriceOiThresholdRow &row : m_reply ? m_reply->rows : QList<PriceOiThresholdRow>()) {
        const QString &timeframe = row.timeframe;
        const ThresholdTexts texts = m_fields.value(timeframe);
        if (const auto message = validateThreshold(texts.price, &*m_reply, l))
            m_errors.insert(fieldKey(timeframe, true), *message);
        if (const auto message = validateThreshold(texts.oi, &*m_reply, l))
            m_errors.insert(fieldKey(timeframe, false), *message);
    }
    if (!m_errors.isEmpty())
        rebuild();
    return m_errors.isEmpty();
}

// The title sits in the page bar outside m_column, so rebuild() does not reach it and it is set
// separately.
void PriceOiThresholdsScreen::retranslate()
{
    m_title->setText(l10n::catalogueOf(this).priceOi());
    rebuild();
}

void PriceOiThresholdsScreen::restyle() { rebuild(); }

// Discards the column and builds it again from the members. Typed text survives because each field
// writes its changes to m_fields and is filled from there.
void PriceOiThresholdsScreen::rebuild()
{
    using namespace price_oi_thresholds_parts;
    const L &l = l10n::catalogueOf(this);
    // Focus comes back to the field of the same key after the rebuild.
    QWidget *focused = QApplication::focusWidget();
    const QString focusKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    clearColumn(m_column);
    if (m_loading) {
        m_column->addStretch();
        m_column->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
        m_column->addStretch();
        return;
    }
    // Without a reply the page counts as not editable, so the read-only note also shows in that
    // case.
    const bool editable = m_reply && m_reply->canEdit;
    m_column->addWidget(ui::keyed(line(l.thresholds(), ui::TextRole::Title), QString::fromLatin1(kHeading)));
    m_column->addSpacing(kHeadingGap);
    m_column->addWidget(ui::keyed(line(l.priceOiThresholdsExplanation(), ui::TextRole::BodySmall), QString::fromLatin1(kExplanation)));
    if (!editable) {
        m_column->addSpacing(kNoteGap);
        m_column->addWidget(ui::keyed(line(l.priceOiThresholdsReadOnly(), ui::TextRole::BodySmall, ui::Tone::Error),
                                      QString::fromLatin1(kReadOnly)));
    }
    m_column->addSpacing(kSectionGap);
    const QList<PriceOiThresholdRow> rows = m_reply ? m_reply->rows : QList<PriceOiThresholdRow>();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Spacing goes between cards only: three cards get two gaps.
        if (i > 0)
            m_column->addSpacing(ui::kSpacingS);
        m_column->addWidget(thresholdCard(rows[i]));
    }
    if (editable) {
        m_column->addSpacing(kSectionGap);
        if (!m_refusal.isEmpty()) {
            m_column->addWidget(ui::keyed(line(m_refusal, ui::TextRole::BodySmall, ui::Tone::Error), QString::fromLatin1(kRefusal)));
            m_column->addSpacing(ui::kSpacingS);
        }
        auto *buttons = new QWidget;
        auto *flow = new ui::FlowLayout(buttons, kButtonGap, kButtonLineGap);
        QPushButton *save = ui::keyed(ui::filledButton(l.save()), QString::fromLatin1(kSave));
        QPushButton *reset = ui::keyed(ui::button(ui::ButtonRole::Outlined, l.priceOiThresholdsReset()), QString::fromLatin1(kReset));
        // Keeps the outlined button at least as tall as the filled one beside it.
        reset->setMinimumHeight(save->sizeHint().height());
        for (QPushButton *b : {save, reset}) {
            b->setEnabled(!m_saving);
            b->setFocusPolicy(Qt::StrongFocus);
            flow->addWidget(b);
        }
        // Both buttons are new at each rebuild, so connecting here never stacks a second handler
        // on one button.
        connect(save, &QPushButton::clicked, this,
                [this] { ui::startDetached(this, saveThresholds(false), "Unable to save the Price/OI thresholds: "); });
        connect(reset, &QPushButton::clicked, this,
                [this] { ui::startDetached(this, saveThresholds(true), "Unable to reset the Price/OI thresholds: "); });
        m_column->addWidget(buttons);
    }
    // Takes up the spare height so that the cards stay at the top of a tall page.
    m_column->addStretch();
    if (!focusKey.isEmpty()) {
        if (QWidget *again = findChild<QWidget *>(focusKey); again && again->isEnabled())
            again->setFocus();
    }
}

// Builds the card without a parent; adding it to the column in rebuild() gives it one. It reads
// the reply's row for the chip, defaults and guidance, while the two inputs take their text from
// m_fields.
QWidget *PriceOiThresholdsScreen::thresholdCard(const PriceOiThresholdRow &row)
{
    using namespace price_oi_thresholds_parts;
    const L &l = l10n::catalogueOf(this);
    const QString &timeframe = row.timeframe;
    auto *card = new ui::Card;
    card->setObjectName(QString::fromLatin1(kCardPrefix) + timeframe);
    QVBoxLayout *column = card->body();
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(line(timeframe, ui::TextRole::SectionTitle), 0, Qt::AlignVCenter);
    head->addSpacing(kRowGap);
    if (row.customised) {
        auto *chip = ui::keyed(new ui::InfoChip(l.priceOiThresholdsChanged(), ui::theme().colors().primary),
                               QString::fromLatin1(kChanged));
        chip->setChipSize(ui::AppChipSize::Regular);
        head->addWidget(chip, 0, Qt::AlignVCenter);
    }
    head->addStretch(1);
    column->addLayout(head);

    column->addSpacing(kRowGap);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(kFieldGap);
    // Top-aligned: a field's message below it moves nothing beside it.
    fields->addWidget(thresholdField(timeframe, true), 1, Qt::AlignTop);
    fields->addWidget(thresholdField(timeframe, false), 1, Qt::AlignTop);
    column->addLayout(fields);

    column->addSpacing(kDefaultsGap);
    column->addWidget(ui::keyed(line(l.priceOiThresholdsDefaults(row.defaultPrice, row.defaultOi), ui::TextRole::BodySmall),
                                QString::fromLatin1(kDefaults)));
    // The medians and 80th percentiles are read only when the row says it has guidance.
    if (row.hasGuidance) {
        column->addWidget(ui::keyed(line(l.priceOiThresholdsGuidance(row.priceMedian, row.priceP80, row.oiMedian, row.oiP80),
                                         ui::TextRole::BodySmall, ui::Tone::Muted),
                                    QString::fromLatin1(kGuidance)));
    }
    return card;
}

QWidget *PriceOiThresholdsScreen::thresholdField(const QString &timeframe, bool price)
{
    using namespace price_oi_thresholds_parts;
    const L &l = l10n::catalogueOf(this);
    const QString key = fieldKey(timeframe, price);
    auto *field = new ui::FormField;
    field->setLabel(price ? l.priceOiThresholdsPriceField() : l.priceOiThresholdsOiField());
    QLineEdit *input = ui::keyed(field->input(), key);
    // The input is the validator's parent, so the two are destroyed together.
    input->setValidator(new ThresholdInputFilter(input));
    input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    const ThresholdTexts texts = m_fields.value(timeframe);
    // Filled before textChanged is connected, so building a field does not write back to m_fields.
    input->setText(price ? texts.price : texts.oi);
    input->setEnabled(m_reply && m_reply->canEdit && !m_saving);
    field->setError(m_errors.value(key));
    // The timeframe is captured by value because the parameter is a reference that may end before
    // the next edit. The entry is looked up again on each change, since a reference into a QHash
    // does not survive inserts. The field's message stays while typing, as m_errors is not touched
    // here.
    connect(input, &QLineEdit::textChanged, this, [this, timeframe, price](const QString &text) {
        ThresholdTexts &texts = m_fields[timeframe];
        (price ? texts.price : texts.oi) = text;
    });
    return field;
}

} // namespace analytics
