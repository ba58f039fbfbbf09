/*
 * Lets the user search a country by name and holds its code. The constructor loads the country
 * list into a model that a completer filters, and openMenu() shows the matches for typed text or,
 * on a click or key, the whole list. A choice runs through pick(), which emits picked(), while
 * setValue() sets the value from outside without a signal. m_value is the code held and
 * m_shownCode the code whose name the field was last given; they differ when the value set is no
 * known code.
 */
#include "company/setup/country_picker.h"

#include "company/setup/country_list.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/form_field.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace company {

namespace {

// Carries the code beside the visible name, so a choice is identified by code and not by text.
constexpr int kCountryCodeRole = Qt::UserRole + 1;

// An entry of the menu: the name, and its code at the end in the muted text colour.
class CountryEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class draws the background and the name first; the code is then painted over the
    // right end.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem named(option);
        const QString code = index.data(kCountryCodeRole).toString();
        const int codeWidth = option.fontMetrics.horizontalAdvance(code) + 2 * ui::kSpacingM;
        QStyledItemDelegate::paint(painter, named, index);
        // The painter is shared with the other entries, so its pen must be restored.
        painter->save();
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                               : ui::theme().colors().onSurfaceVariant);
        // codeWidth includes two margins. One is cut off at the right edge, which leaves the width
        // of the code plus one margin.
        const QRect place = option.rect.adjusted(option.rect.width() - codeWidth, 0, -ui::kSpacingM, 0);
        painter->drawText(place, Qt::AlignRight | Qt::AlignVCenter, code);
        painter->restore();
    }
    // Rows are at least one control high, the height on which the constructor's count of visible
    // rows is based.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), ui::kControlHeight));
        return size;
    }
};

} // namespace

CountryPicker::CountryPicker(const char *fieldKey, QWidget *parent) : QWidget(parent), m_field(new ui::FormField)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_field);
    QLineEdit *edit = ui::keyed(m_field->input(), QString::fromLatin1(fieldKey));
    edit->setClearButtonEnabled(false);

    m_model = new QStandardItemModel(this);
    for (const Country &country : countryList()) {
        auto *item = new QStandardItem(QString::fromUtf8(country.name));
        item->setData(QString::fromLatin1(country.code), kCountryCodeRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    m_completer = new QCompleter(m_model, this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    // Matches inside the name too, so "land" finds "Finland".
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The list is ordered with accents ignored, which need not be the completer's own order, so it
    // must not search as if the model were sorted.
    m_completer->setModelSorting(QCompleter::UnsortedModel);
    // The two extra rows make the pixel height set below the limit that counts. With heights of
    // 300 and 40, for instance, 7 + 2 rows would need 360, so the menu stops at 300.
    m_completer->setMaxVisibleItems(kCountryMenuMaxHeight / ui::kControlHeight + 2);
    // Not the field's own completer: the field keeps what is typed while the menu is browsed.
    m_completer->setWidget(edit);
    QAbstractItemView *menu = m_completer->popup();
    menu->setObjectName(QString::fromLatin1(kMenu));
    menu->setItemDelegate(new CountryEntryDelegate(menu));
    menu->setMaximumHeight(kCountryMenuMaxHeight);
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { pick(index.data(kCountryCodeRole).toString()); });
    // textEdited is sent for typing but not for setText(), so pick() and setValue() don't open the
    // menu again.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &typed) { openMenu(typed); });
    edit->installEventFilter(this);
}

QLineEdit *CountryPicker::input() const { return m_field->input(); }

void CountryPicker::setLabel(const QString &label) { m_field->setLabel(label); }

void CountryPicker::setHint(const QString &hint) { m_field->input()->setPlaceholderText(hint); }

// Keeps the code exactly as given, even an unknown one, for which the field is emptied.
void CountryPicker::setValue(const QString &code)
{
    m_value = code;
    const std::optional<Country> entry = countryOfCode(code);
    const QString entryCode = entry ? QString::fromLatin1(entry->code) : QString();
    // With the same entry the text is left alone, so a search being typed is not overwritten. For
    // "de" after "DE", m_value changes but the field does not.
    if (entryCode == m_shownCode)
        return;
    m_shownCode = entryCode;
    m_field->input()->setText(entry ? QString::fromUtf8(entry->name) : QString());
}

void CountryPicker::pick(const QString &code)
{
    const std::optional<Country> entry = countryOfCode(code);
    if (!entry)
        return;
    m_value = QString::fromLatin1(entry->code);
    // Set before the signal, so a listener that passes the code back to setValue() finds nothing
    // to change in the field.
    m_shownCode = m_value;
    m_field->input()->setText(QString::fromUtf8(entry->name));
    Q_EMIT picked(m_value);
}

// Filters by the typed text, shows the menu and marks a row. An empty text matches the whole list.
void CountryPicker::openMenu(const QString &typed)
{
    m_completer->setCompletionPrefix(typed);
    m_completer->complete();
    QAbstractItemView *menu = m_completer->popup();
    // Holds just the matches, so the row numbers below count within the filtered list and not
    // within m_model.
    QAbstractItemModel *shown = m_completer->completionModel();
    int row = 0;
    if (typed.isEmpty()) {
        // The whole list opens on the chosen entry.
        for (int i = 0; i < shown->rowCount(); ++i) {
            if (shown->index(i, 0).data(kCountryCodeRole).toString() == m_shownCode && !m_shownCode.isEmpty()) {
                row = i;
                break;
            }
        }
    }
    if (shown->rowCount() > 0) {
        // Marking a row lets Enter take it at once: the first match after typing, the chosen
        // country when the whole list opens.
        menu->setCurrentIndex(shown->index(row, 0));
        menu->scrollTo(shown->index(row, 0), QAbstractItemView::PositionAtCenter);
    } else {
        // Without matches there is no row to mark, and a menu left from the previous text must go.
        menu->hide();
    }
}

// Reads the names from the current filter, whether or not the menu is visible.
QStringList CountryPicker::menuNames() const
{
    QStringList names;
    QAbstractItemModel *shown = m_completer->completionModel();
    for (int i = 0; i < shown->rowCount(); ++i)
        names << shown->index(i, 0).data(Qt::DisplayRole).toString();
    return names;
}

bool CountryPicker::isMenuOpen() const { return m_completer->popup()->isVisible(); }

bool CountryPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->input() && isEnabled()) {
        if (event->type() == QEvent::MouseButtonRelease && !isMenuOpen()) {
            // Opens with an empty text because the field usually holds the chosen name, which
            // would filter out the other countries. The event is passed on, so the click still
            // places the cursor.
            openMenu(QString());
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Down opens the menu only while it is closed; once open, the key is left for moving
            // through the entries.
            const bool opens = key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && !isMenuOpen());
            if (opens) {
                openMenu(QString());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace company
