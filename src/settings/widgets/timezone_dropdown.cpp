/*
 * Wraps an editable combo box around one shared list of zone names. A value set by code enters
 * through setValue, which normalizes and shows it without calling the callback. A pick by the
 * user, from the list or from the completer's popup, enters through choose, which checks it before
 * storing and reporting it. Typing alone changes only the visible text, so value() can differ from
 * it until a pick is made.
 */
#include "settings/widgets/timezone_dropdown.h"

#include "platform/time_zone_name.h"
#include "ui/style.h"
#include "ui/widgets/label.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace settings {

const QStringList &timeZoneNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
            const QString name = QString::fromLatin1(id);
            // Qt also offers fixed offsets ("UTC+05:30"), which are not zones of the database.
            if (name.startsWith(QLatin1String("UTC+")) || name.startsWith(QLatin1String("UTC-")))
                continue;
            out << name;
        }
        out.removeDuplicates();
        std::sort(out.begin(), out.end());
        if (out.isEmpty())
            out << QStringLiteral("UTC");
        return out;
    }();
    return names;
}

TimezoneDropdown::TimezoneDropdown(QWidget *parent)
    : QWidget(parent), m_label(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted)), m_combo(new QComboBox)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXs);
    column->addWidget(m_label);
    m_label->hide();
    m_combo->setObjectName(QString::fromLatin1(kTimezoneFieldKey));
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->addItems(timeZoneNames());
    m_combo->setMaxVisibleItems(12);
    // The completer filters the combo's own model, so both offer the same names. Matching anywhere
    // and ignoring case lets "york" find "America/New_York".
    auto *completer = new QCompleter(m_combo->model(), m_combo);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_combo->setCompleter(completer);
    column->addWidget(m_combo);
    setFixedWidth(kTimezoneFieldWidth);
    // QComboBox::activated fires for the user's choices only, not for setCurrentIndex, so setValue
    // does not come back as a change.
    connect(m_combo, &QComboBox::activated, this, [this](int index) { choose(m_combo->itemText(index)); });
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &zone) { choose(zone); });
    setValue(QString());
}

QCompleter *TimezoneDropdown::completer() const { return m_combo->completer(); }

void TimezoneDropdown::setValue(const QString &zone)
{
    m_value = platform::normalizeTimeZoneName(zone);
    const int index = m_combo->findText(m_value);
    if (index >= 0)
        m_combo->setCurrentIndex(index);
    // Set even when the name is not in the list: the index then stays as it was, but the text
    // still shows m_value.
    m_combo->setEditText(m_value);
}

void TimezoneDropdown::setLabel(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    m_combo->setAccessibleName(label);
}

void TimezoneDropdown::setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }

QStringList TimezoneDropdown::suggestions() const
{
    QCompleter *c = completer();
    c->setCompletionPrefix(m_combo->lineEdit()->text());
    QStringList out;
    QAbstractItemModel *model = c->completionModel();
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->index(i, 0).data().toString();
    return out;
}

void TimezoneDropdown::choose(const QString &zone)
{
    // The match is exact, including case: "asia/tokyo" is dropped where "Asia/Tokyo" passes.
    if (!isEnabled() || !timeZoneNames().contains(zone))
        return;
    // Stored before the callback, so value() already gives the new zone inside it.
    m_value = zone;
    if (m_onChanged)
        m_onChanged(zone);
}

} // namespace settings
