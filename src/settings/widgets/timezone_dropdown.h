#pragma once
// A searchable time-zone field, 360 px wide: every zone name of the time-zone database (listed
// once per run; just "UTC" while the database holds none), filtered as the user types. Its value
// starts as the normalized zone name; choosing an entry reports the name. Disabled, it ignores
// input.
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QCompleter;
class QLabel;

namespace settings {

inline constexpr int kTimezoneFieldWidth = 360;
inline constexpr char kTimezoneFieldKey[] = "timezone-dropdown";

// The zone names of the time-zone database, sorted, built on first use.
const QStringList &timeZoneNames();

class TimezoneDropdown : public QWidget {
    Q_OBJECT
public:
    explicit TimezoneDropdown(QWidget *parent = nullptr);

    void setValue(const QString &zone);
    QString value() const { return m_value; }
    void setLabel(const QString &label);
    void setOnChanged(std::function<void(const QString &)> onChanged);
    // The names the field offers for what is typed now.
    QStringList suggestions() const;
    QComboBox *field() const { return m_combo; }
    QCompleter *completer() const;

private:
    void choose(const QString &zone);

    QString m_value;
    QLabel *m_label;
    QComboBox *m_combo;
    std::function<void(const QString &)> m_onChanged;
};

} // namespace settings
