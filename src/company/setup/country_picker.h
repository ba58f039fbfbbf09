#pragma once
// The country field: a text field over a drop-down menu (at most 360 px tall) of every country by
// name with its code at the end of the entry. Typing filters the menu to the names that contain
// the text, ignoring letter case, and highlights the first match; a click on the field, Down or
// F4 opens the whole list. Picking an entry (click, or Enter on the highlighted one) emits
// picked() with its code; typing alone changes nothing.
#include <QWidget>

class QCompleter;
class QLineEdit;
class QStandardItemModel;

namespace ui { class FormField; }

namespace company {

inline constexpr int kCountryMenuMaxHeight = 360;

class CountryPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr char kMenu[] = "company-country-menu";

    // `fieldKey` names the text field.
    explicit CountryPicker(const char *fieldKey, QWidget *parent = nullptr);

    // The code shown: the field takes the name of the entry whose code equals it (trimmed, upper
    // case), or stays empty for a code that is not in the list; it is set afresh only when that
    // entry changes.
    void setValue(const QString &code);
    QString value() const { return m_value; }
    void setLabel(const QString &label);
    void setHint(const QString &hint);

    QLineEdit *input() const;
    QCompleter *completer() const { return m_completer; }
    // The names the menu lists now, in order.
    QStringList menuNames() const;
    bool isMenuOpen() const;
    // Opens the menu filtered by `typed` ("" for every entry), the first match highlighted.
    void openMenu(const QString &typed);

Q_SIGNALS:
    void picked(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pick(const QString &code);

    ui::FormField *m_field;
    QStandardItemModel *m_model;
    QCompleter *m_completer;
    QString m_value;
    QString m_shownCode;  // the code of the entry the field was last set to ("" for none)
};

} // namespace company
