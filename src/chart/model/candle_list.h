#pragma once
// The chart's candles as typed records, oldest first: one immutable list per payload, shared, with
// the five number columns the indicators read.
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace indicators {
struct CandleSeries;
}

namespace chart {

// One candle. Numbers that do not parse read 0.
struct CandleRecord {
    qint64 openTimeMs = 0;
    // open_time_ms was a JSON number; a numeric text does not qualify for history paging.
    bool openTimeIsNumber = false;
    QString timestamp;  // the open time in the chart's time zone, "yyyy-MM-dd HH:mm:ss"
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;

    friend bool operator==(const CandleRecord &, const CandleRecord &) = default;
};

class CandleList;
using CandleListPtr = std::shared_ptr<const CandleList>;

// An immutable list of candles, oldest first, with its number columns.
class CandleList {
public:
    explicit CandleList(std::vector<CandleRecord> records);
    // `records` continuing `previous`: the caller knows they hold `previous`'s candles before
    // `firstChanged`, every field (the live merge changes only the newest ones). The kept candles'
    // columns are not read from the records again, and the list remembers it. The columns of the
    // list `previous` continued are reused when nothing else holds them any more: then only the
    // candles that changed since are written, and a tick on a long history copies no old column.
    CandleList(const CandleListPtr &previous, std::vector<CandleRecord> records, int firstChanged);
    // The older list followed by the newer one, columns joined without re-reading the records.
    CandleList(const CandleList &older, const CandleList &newer);

    const std::vector<CandleRecord> &records() const { return m_records; }
    int size() const { return int(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }
    const CandleRecord &at(int i) const { return m_records[size_t(i)]; }
    const CandleRecord &front() const { return m_records.front(); }
    const CandleRecord &back() const { return m_records.back(); }
    const std::shared_ptr<const indicators::CandleSeries> &series() const { return m_series; }
    // How many leading candles this list holds alike with `other` without comparing them: all of
    // them for the same list, the kept ones for the list this one was made continuing; nothing
    // when that is not known.
    std::optional<int> knownSameLeadingCandles(const CandleList &other) const;

private:
    std::vector<CandleRecord> m_records;
    std::shared_ptr<const indicators::CandleSeries> m_series;
    std::weak_ptr<const CandleList> m_continued;
    int m_sameAsContinued = 0;
    // The columns of the list this one continued, held for the list that continues this one: a
    // reader of that older list may still hold them, so they are written only once this is their
    // last holder. They equal this list's columns before m_sameAsContinued.
    mutable std::shared_ptr<const indicators::CandleSeries> m_spare;
};

} // namespace chart
