#pragma once
// The bar under a paged list: on the left "Rows per page:" and a drop-down of the page sizes, on
// the right the row range ("21–23 of 23") and the previous and next page buttons. The owner
// hands the figures; the bar emits what the user asked for. Texts from the catalogue.
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace ui { class CompactDropdown; }

namespace settings {

struct PaginationKeys {
    QString bar;
    QString pageSize;
    QString summary;
    QString previous;
    QString next;
};

// The first and last row of a page (1-based), both 0 without rows.
struct PageRowRange {
    int first = 0;
    int last = 0;
};
PageRowRange pageRowRange(int shownPage, int pageSize, int total);

class PaginationBar : public QWidget {
    Q_OBJECT
public:
    PaginationBar(PaginationKeys keys, QList<int> pageSizes, QWidget *parent = nullptr);

    // The figures shown; the buttons are enabled only when `enabled` (not loading) allows.
    void setPaging(int pageSize, int shownPage, int pageCount, int total, bool enabled);
    QString summaryText() const;
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    ui::CompactDropdown *pageSizeField() const { return m_pageSize; }

Q_SIGNALS:
    void pageSizeChosen(int pageSize);
    void previousRequested();
    void nextRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTexts();

    QList<int> m_sizes;
    QLabel *m_rowsPerPage;
    ui::CompactDropdown *m_pageSize;
    QLabel *m_summary;
    QToolButton *m_previous;
    QToolButton *m_next;
    int m_shownPage = 1;
    int m_pageSizeValue = 10;
    int m_total = 0;
};

} // namespace settings
