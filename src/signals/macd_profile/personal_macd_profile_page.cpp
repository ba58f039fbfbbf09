/*
 * Builds the preset picker, the preparation card, the role cards and the Save button once, then
 * redraws them from one state object. The state's changed signal leads to refresh(), which copies
 * the state's values into the widgets. A pick goes the other way through selectMacdPreset(), and a
 * click on Save through saveSelectedMacdPreset(). Hooks given to the state bring failures,
 * refusals and the saved notice back to the page. The state has to exist before anything
 * refreshes, so the constructor creates it ahead of the widgets and leaves the first load to the
 * first show.
 */
#include "signals/macd_profile/personal_macd_profile_page.h"

#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/app_activity_state.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/macd_preset_texts.h"
#include "signals/macd_profile/personal_macd_profile_state.h"
#include "signals/macd_profile/personal_macd_profile_texts.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace sig {
namespace {

using L = l10n::AppLocalizations;

constexpr QRgb kMppGreen = 0xFF4CAF50;
constexpr QRgb kMppRed = 0xFFF44336;
constexpr QRgb kMppPreparingOrange = 0xFFFF9800;
constexpr int kMppProgressSteps = 1000;
// The save body's member a refusal may name: the picker's.
constexpr char kMppPresetKeyField[] = "preset_key";

// The four lines of a preset in the open picker, in the item's roles.
enum MppItemRole {
    // Starts one above Qt::UserRole because addItem() stores the preset key in that role, where
    // findData() and the pick handler look for it.
    kMppNameRole = Qt::UserRole + 1,
    kMppSummaryRole,
    kMppDescriptionRole,
    kMppNoiseRole,
};

// The picker's menu items: name in semi-bold, summary, description and noise line in the small
// text style, each wrapped to the item's width.
class MacdPresetItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Lets the style draw an item without text, then writes the lines from top to bottom, moving
    // the top of the rectangle down by each line's wrapped height plus a gap.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text left in, the style would draw the one-line display text underneath the
        // four lines.
        opt.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const bool selected = option.state & QStyle::State_Selected;
        // The view draws its other items with the same painter, so the pen and font set here must
        // not leak out.
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QRect rect = option.rect.adjusted(ui::kSpacingS, ui::kSpacingXs, -ui::kSpacingS, -ui::kSpacingXs);
        for (const auto &[text, font] : lines(index)) {
            if (text.isEmpty())
                continue;
            painter->setFont(font);
            // Measured with the font, width and wrap flag of the drawing below, so the next line
            // starts under the last row of this one.
            const QRect bounds = QFontMetrics(font).boundingRect(rect, Qt::TextWordWrap, text);
            painter->drawText(rect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
            rect.setTop(rect.top() + bounds.height() + ui::kSpacingXxs);
        }
        painter->restore();
    }

    // Adds up the wrapped heights of the non-empty lines with the same margins and gaps as
    // paint(). A change to the spacing or fonts in one has to be made in the other, or the last
    // line is cut off.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Wrapped to the width of the picker, which the open menu takes.
        const auto *picker = qobject_cast<const QWidget *>(parent());
        // The side margins come off because paint() leaves them blank. Without a widget as parent
        // the form width stands in, and the action width is the lower bound for a very narrow
        // picker.
        const int width = std::max(picker ? picker->width() : ui::kFormWidth, ui::kActionWidth) - 2 * ui::kSpacingS;
        int height = 2 * ui::kSpacingXs;
        for (const auto &[text, font] : lines(index)) {
            if (text.isEmpty())
                continue;
            // The height of 100000 only gives the wrapped text room to grow; the width alone
            // decides how many rows it takes.
            height += QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height()
                      + ui::kSpacingXxs;
        }
        return QSize(width, height);
    }

private:
    // The one source of texts, order and fonts for paint() and sizeHint(), which keeps measuring
    // and drawing in step. A role without data gives an empty string, which both skip together
    // with its gap.
    static std::vector<std::pair<QString, QFont>> lines(const QModelIndex &index)
    {
        return {{index.data(kMppNameRole).toString(), ui::font(ui::TextRole::BodyStrong)},
                {index.data(kMppSummaryRole).toString(), ui::font(ui::TextRole::Body)},
                {index.data(kMppDescriptionRole).toString(), ui::font(ui::TextRole::BodySmall)},
                {index.data(kMppNoiseRole).toString(), ui::font(ui::TextRole::BodySmall)}};
    }
};

// The closed picker shows its one line cut with an ellipsis.
class MacdPresetPicker : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Draws the frame and arrow, asks the style how wide the text area is, and draws the label
    // with its text cut to that width.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        // Only the style option's copy is shortened; the item keeps its full text.
        opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }
};


} // namespace

PersonalMacdProfileScreen::PersonalMacdProfileScreen(PersonalMacdProfileServices services, QWidget *parent)
    : ui::Screen(parent)
{
    setObjectName(QStringLiteral("PersonalMacdProfileScreen"));
    // The hooks capture pointers to the services' targets because the parameter itself is gone
    // once the constructor returns. Session and activity therefore have to outlive the state.
    auth::SessionState *session = &services.session;
    settings::AppActivityState *activity = &services.activity;
    PersonalMacdProfileHooks hooks;
    hooks.paused = [activity] { return activity->paused(); };
    hooks.failed = [this](const std::exception &error) { showFailure(error); };
    // The form is created further down; that is early enough, because a save can start only from
    // the Save button.
    hooks.saveRefused = [this](std::exception_ptr failure) { m_form->showFailure(std::move(failure)); };
    hooks.saved = [this] {
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).mppSaved(), 4000);
    };
    // The token is passed as a function, not as a value, so one renewed while the page is open can
    // be picked up. A missing token becomes an empty string, which the API calls turn into
    // invalid_token.
    m_state = std::make_unique<PersonalMacdProfileState>([session] { return session->accessToken().value_or(QString()); },
                                                         services.timers, std::move(hooks));

    ui::PageScaffold scaffold(this, kTitle, kBack);
    m_title = scaffold.bar()->titleLabel();
    m_body = new ui::LoadingBody(kLoading, ui::kSpacingL);
    scaffold.addBody(m_body);
    QVBoxLayout *column = m_body->column();

    m_intro = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kIntro));
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);

    m_pickerLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    column->addWidget(m_pickerLabel);
    m_picker = ui::keyed(new MacdPresetPicker, QString::fromLatin1(kPicker));
    // With this policy and the 12 characters below, the picker's width hint doesn't follow its
    // longest item, so a long preset summary can't force the page wider.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(12);
    m_picker->setMinimumHeight(ui::kControlHeight);
    // The parent matters here: sizeHint() casts it back to a widget to learn the width its lines
    // wrap to.
    m_picker->setItemDelegate(new MacdPresetItemDelegate(m_picker));
    m_pickerLabel->setBuddy(m_picker);
    // The picker's error line sits right under it and takes room only while it shows.
    auto *pickerBlock = new QVBoxLayout;
    pickerBlock->setSpacing(ui::kSpacingXs);
    pickerBlock->addWidget(m_picker);
    QLabel *pickerError = ui::keyed(ui::fieldErrorLine(), QString::fromLatin1(kPickerError));
    pickerBlock->addWidget(pickerError);
    column->addLayout(pickerBlock);
    m_form = new ui::FormSave(
        this,
        [](const QObject *form, std::exception_ptr failure) {
            ui::FormRefusal refusal = api::formRefusal(form, std::move(failure));
            // Under the picker a refusal stands alone; above Save it follows "Error: ".
            if (refusal.field != QLatin1String(kMppPresetKeyField))
                refusal.text = l10n::catalogueOf(form).mppError() + QStringLiteral(": ") + refusal.text;
            return refusal;
        },
        "Personal MACD preset save failed: ");
    // The page stays open after a save because the preparation that follows is shown here.
    m_form->setClosesOnSuccess(false);
    // The name must equal the key savePersonalMacdPreset() puts in the body, or a refusal naming
    // that member would not find its way under the picker.
    m_form->addField(QString::fromLatin1(kMppPresetKeyField), m_picker, pickerError);
    // The activated signal comes only from the user's choice, not from setCurrentIndex(), so a
    // redraw is never taken for a pick.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant key = m_picker->itemData(index);
        m_state->selectMacdPreset(key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt);
        // The picker shows what the state holds (a pick while preparing changes nothing).
        refresh();
    });

    auto *preparation = new ui::Card;
    QVBoxLayout *prep = preparation->body();
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(ui::kSpacingS);
    m_statusIcon = new QLabel;
    statusRow->addWidget(m_statusIcon);
    m_statusText = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kStatus));
    m_statusText->setWordWrap(true);
    statusRow->addWidget(m_statusText, 1);
    m_percent = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kPercent));
    statusRow->addWidget(m_percent);
    prep->addLayout(statusRow);
    m_progress = ui::keyed(new QProgressBar, QString::fromLatin1(kProgress));
    ui::setStyleProperty(m_progress, "role", QStringLiteral("linear"));
    m_progress->setRange(0, kMppProgressSteps);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(ui::kSpacingXs);
    prep->addWidget(m_progress);
    m_error = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kError));
    m_error->setWordWrap(true);
    prep->addWidget(m_error);
    m_results = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kResults));
    m_results->setWordWrap(true);
    prep->addWidget(m_results);
    column->addWidget(preparation);

    // Creates a card for each role and a field for each period before any reply is there. Later
    // replies only fill the fields and show or hide the cards, so the layout is never rebuilt.
    for (const QString &role : PersonalMacdProfileState::roles()) {
        RoleCard rc;
        rc.card = ui::keyed(new ui::Card, QString::fromLatin1(kRolePrefix) + role);
        rc.title = ui::label(ui::TextRole::SectionTitle);
        rc.card->body()->addWidget(rc.title);
        auto *row = new QHBoxLayout;
        row->setSpacing(ui::kSpacingM);
        for (const QString &key : PersonalMacdProfileState::periodKeys()) {
            auto *cell = new QVBoxLayout;
            cell->setSpacing(ui::kSpacingXs);
            QLabel *label = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
            auto *field = ui::keyed(new QLineEdit, QString::fromLatin1(kRolePrefix) + role + QLatin1Char('-') + key);
            // Read-only instead of disabled, so the periods can still be focused, selected and
            // copied.
            field->setReadOnly(true);
            field->setMinimumHeight(ui::kControlHeight);
            label->setBuddy(field);
            cell->addWidget(label);
            cell->addWidget(field);
            row->addLayout(cell, 1);
            rc.labels.insert(key, label);
            rc.fields.insert(key, field);
        }
        rc.card->body()->addLayout(row);
        column->addWidget(rc.card);
        // The hash keeps a copy of the struct, which holds pointers only; the widgets themselves
        // belong to their Qt parents.
        m_roles.insert(role, rc);
    }

    ui::keyed(m_form->message(), QString::fromLatin1(kSaveMessage));
    column->addWidget(m_form->statusLine());
    auto *saveRow = new QHBoxLayout;
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_save->setMinimumHeight(ui::kControlHeight);
    m_saveRing = new ui::BusyRing(ui::kSmallIconSize);
    // A layout inside the button places the ring at its left edge, while the button goes on
    // painting its own text and icon.
    auto *inside = new QHBoxLayout(m_save);
    inside->setContentsMargins(ui::kSpacingL, 0, 0, 0);
    inside->addWidget(m_saveRing, 0, Qt::AlignLeft | Qt::AlignVCenter);
    inside->addStretch();
    saveRow->addWidget(m_save, 1);
    column->addLayout(saveRow);
    column->addStretch();
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Removes the previous refusal before the new attempt, so an old message can't be read as
        // the answer to this one.
        m_form->clearRefusal();
        ui::startDetached(m_state.get(), m_state->saveSelectedMacdPreset(), "Personal MACD preset save failed: ");
    });

    connect(m_state.get(), &ui::Notifier::changed, this, &PersonalMacdProfileScreen::refresh);
    applyTextsAndStyle();
    // The first load starts once the page is on its route, where its failures can be shown.
    ui::onFirstShow(this, [this] { m_state->startPersonalMacdProfilePage(); });
}

// The state is the first member and so is destroyed after the others. Disposing it here stops the
// poll and voids outstanding replies while the page is still whole, so no hook reaches into a page
// half torn down.
PersonalMacdProfileScreen::~PersonalMacdProfileScreen()
{
    m_state->dispose();
}

// Shows a failure as a four-second message after the word for "Error". Without a messenger the
// failure is dropped and m_shownError stays as it was.
void PersonalMacdProfileScreen::showFailure(const std::exception &error)
{
    ui::Messenger *messenger = ui::messengerOf(this);
    if (!messenger)
        return;
    const L &l = l10n::catalogueOf(this);
    const QString text = l.mppError() + QStringLiteral(": ") + api::localizedErrorMessage(l, error);
    // A failure that repeats (a poll while offline) takes the place of the one still shown
    // instead of queueing behind it.
    if (messenger->isShowing() && messenger->currentText() == m_shownError)
        messenger->hideCurrent();
    // Stored only after the comparison above, which needs the text of the previous failure.
    // Because of that comparison a different message, such as the saved notice, is not hidden.
    m_shownError = text;
    messenger->showText(text, 4000);
}

// Sets the fixed texts, then refreshes, because the preset names, status, percentage and results
// line are also in the user's language.
void PersonalMacdProfileScreen::retranslate()
{
    const L &l = l10n::catalogueOf(this);
    m_title->setText(l.mppTitle());
    m_intro->setText(l.mppIntro());
    m_pickerLabel->setText(l.mppPicker());
    m_picker->setAccessibleName(l.mppPicker());
    m_save->setText(l.mppSave());
    for (auto it = m_roles.begin(); it != m_roles.end(); ++it) {
        it->title->setText(macdPresetRoleLabel(it.key(), l));
        // These three names must stay among periodKeys(): value() gives a null pointer for a
        // missing key, and setText() would then be called on it.
        it->labels.value(QStringLiteral("fast_period"))->setText(l.mppFast());
        it->labels.value(QStringLiteral("slow_period"))->setText(l.mppSlow());
        it->labels.value(QStringLiteral("signal_period"))->setText(l.mppSignal());
        // The same period labels appear in each card, so a screen reader is given the role as
        // well. This reads the labels' text and therefore has to follow the lines that set it.
        for (auto field = it->fields.begin(); field != it->fields.end(); ++field)
            field.value()->setAccessibleName(macdPresetRoleLabel(it.key(), l) + QLatin1Char(' ')
                                             + it->labels.value(field.key())->text());
    }
    refresh();
}

void PersonalMacdProfileScreen::restyle()
{
    // Kept in a member because refresh() takes the icon off the button during a save and puts it
    // back afterwards.
    m_saveIcon = ui::materialIcon(QStringLiteral("save"), ui::theme().colors().onPrimary, ui::kSmallIconSize);
    refresh();
}

// Rebuilds the items from the state's presets at each refresh and finds the selection again by
// key, since a new list may put the same preset at another index.
void PersonalMacdProfileScreen::fillPicker()
{
    const L &l = l10n::catalogueOf(this);
    // Clearing, adding and selecting would emit index changes for a rebuild that is not a choice
    // by the user.
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    for (const MacdPresetRecord &preset : m_state->presets) {
        const QString name = macdPresetName(preset.key.value_or(QString()), preset.name, l);
        const QString summary = macdPresetProfileSummary(preset, l);
        const QString noise = l.mppNoise() + QStringLiteral(": ")
                              + macdNoiseLevelLabel(preset.noiseLevel, l)
                              + QStringLiteral(" · ") + l.mppBestFor() + QStringLiteral(": ") + macdPresetSuggestedUse(preset, l);
        // The display text, name and summary in one line, is for the closed picker; the open menu
        // draws the item's four roles set below.
        m_picker->addItem(summary.isEmpty() ? name : name + QStringLiteral(" · ") + summary, preset.key.value_or(QString()));
        const int index = m_picker->count() - 1;
        m_picker->setItemData(index, name, kMppNameRole);
        m_picker->setItemData(index, summary, kMppSummaryRole);
        m_picker->setItemData(index, macdPresetDescription(preset.key.value_or(QString()), preset.description, l), kMppDescriptionRole);
        m_picker->setItemData(index, noise, kMppNoiseRole);
    }
    // An index of -1 leaves the picker without a selection. findData() also returns -1 when the
    // selected key is not in the list.
    int current = -1;
    if (m_state->selectedPresetKey)
        current = m_picker->findData(*m_state->selectedPresetKey);
    m_picker->setCurrentIndex(current);
}

// Redraws everything that depends on the state. It runs after state changes, picks and changes of
// language or style, and it changes nothing in the state, so an extra call does no harm.
void PersonalMacdProfileScreen::refresh()
{
    if (!m_state)
        return;
    const PersonalMacdProfileState &s = *m_state;
    const L &l = l10n::catalogueOf(this);
    m_body->setLoading(s.loading);
    fillPicker();
    m_picker->setEnabled(s.isPickerEnabled());

    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    const bool preparing = s.isPersonalMacdPreparing();
    QColor color;
    QString icon;
    // A status other than READY or FAILED gets the preparing look, yet the percentage and bar need
    // PENDING or PROCESSING. An unknown status therefore shows the orange icon and text without
    // progress.
    if (s.status == QLatin1String("READY")) {
        // READY takes the scheme's rising colour and FAILED its falling one, so the two follow the
        // user's market colours instead of a fixed green and red.
        color = scheme.upColor(QColor::fromRgba(kMppGreen), QColor::fromRgba(kMppRed));
        icon = QStringLiteral("check_circle");
        m_statusText->setText(l.mppReady());
    } else if (s.status == QLatin1String("FAILED")) {
        color = scheme.downColor(QColor::fromRgba(kMppGreen), QColor::fromRgba(kMppRed));
        icon = QStringLiteral("error_outline");
        m_statusText->setText(l.mppFailed());
    } else {
        color = QColor::fromRgba(kMppPreparingOrange);
        icon = QStringLiteral("sync");
        m_statusText->setText(l.mppPreparing());
    }
    m_statusIcon->setPixmap(ui::materialIcon(icon, color, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize));
    m_percent->setVisible(preparing);
    m_progress->setVisible(preparing);
    // The text rounds to whole percents, 37.5 to 38, while the bar below keeps the tenth.
    m_percent->setText(l.mppPercent(int(std::llround(s.progressPct))));
    // QProgressBar ignores a value outside its range and would keep the old one. Clamping turns
    // 120 percent, which is 1200 steps, into a full bar of 1000.
    m_progress->setValue(std::clamp(int(std::llround(s.progressPct * kMppProgressSteps / 100.0)), 0, kMppProgressSteps));
    // FAILED without an error code shows the status line alone.
    const bool showError = s.status == QLatin1String("FAILED") && s.errorCode;
    m_error->setVisible(showError);
    if (showError) {
        // Wrapping the code in an ApiError gives it the same localized wording as a failed request
        // with that code.
        m_error->setText(api::localizedErrorMessage(l, api::ApiError(*s.errorCode)));
        QPalette palette = m_error->palette();
        // The colour is still the one of the FAILED branch above, because showError requires that
        // status.
        palette.setColor(QPalette::WindowText, color);
        m_error->setPalette(palette);
    }
    m_results->setText(l.mppResults(s.retentionDays, s.warmupBars));

    // The profiles decide which cards show, and periodFields() supplies the numbers. A role or
    // period that is missing there reads as an empty string, which clears the field.
    for (auto it = m_roles.begin(); it != m_roles.end(); ++it) {
        it->card->setVisible(s.profilesByRole.contains(it.key()));
        const PersonalMacdProfileState::RolePeriods periods = s.periodFields().value(it.key());
        for (auto field = it->fields.begin(); field != it->fields.end(); ++field)
            field.value()->setText(periods.value(field.key()));
    }

    m_save->setEnabled(s.isSaveEnabled());
    // While saving a small ring takes the icon's place.
    m_save->setIcon(s.saving ? QIcon() : m_saveIcon);
    // isSaveEnabled() is false during a save, so the ring shows only on a disabled button.
    m_saveRing->setVisible(s.saving);
}

} // namespace sig
