#pragma once
// The drawings of one document as they are read from the store or the server: the drawings this
// version shows, and the entries it keeps without showing them (a tool or a text of a newer
// version). Kept entries are written back as they came, after the drawings, with every save and
// push. No two entries of a document share an id: a later entry with an id already taken gets an
// id of its own, derived from the old id and its place, so every device and every load gives it
// the same one.
#include "chart/drawings/chart_drawing.h"
#include "core/json.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace drawings {

inline constexpr int kMaxDocumentDrawings = 10000;
inline constexpr int kMaxVisibleDrawings = 250;

struct DrawingEntries {
    std::vector<ChartDrawing> drawings;
    json::Array kept;
};

// One drawing of a document's list with its written form, made once (on any thread) and kept
// for as long as the drawing is unchanged: lists of one document share their unchanged drawings,
// so an edit of a large document copies pointers and encodes one drawing.
class StoredDrawing {
public:
    explicit StoredDrawing(ChartDrawing drawing) : m_drawing(std::move(drawing)) {}
    const ChartDrawing &drawing() const { return m_drawing; }
    // drawingToJson as JSON text (made when first asked for).
    const QByteArray &json() const;

private:
    ChartDrawing m_drawing;
    mutable std::once_flag m_encodedOnce;
    mutable QByteArray m_encoded;
};
using StoredDrawingPtr = std::shared_ptr<const StoredDrawing>;
// A document's list as it was at one moment; lists never change, so holding one is cheap.
using DrawingList = std::shared_ptr<const std::vector<StoredDrawingPtr>>;
DrawingList makeDrawingList(std::vector<ChartDrawing> drawings);

// A document's drawings and kept entries as they were at one moment (for work off the UI thread,
// and to tell later whether they changed).
struct DrawingSnapshot {
    DrawingList drawings;
    json::Array kept;
    json::Array toJson() const;
    // The JSON text of the entries (an array), from the drawings' written forms.
    QByteArray entriesText() const;
    // Whether both hold the same entries (their JSON texts are equal): unchanged drawings are
    // shared from list to list, so only those that changed are compared by their text.
    bool sameEntries(const DrawingSnapshot &other) const;
};

// The drawings of a list, read as ChartDrawing values in order.
class DrawingListView {
public:
    using Items = std::vector<StoredDrawingPtr>;
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ChartDrawing;
        using difference_type = std::ptrdiff_t;
        using pointer = const ChartDrawing *;
        using reference = const ChartDrawing &;
        const_iterator() = default;
        explicit const_iterator(Items::const_iterator it) : m_it(it) {}
        reference operator*() const { return (*m_it)->drawing(); }
        pointer operator->() const { return &(*m_it)->drawing(); }
        reference operator[](difference_type n) const { return m_it[n]->drawing(); }
        const_iterator &operator++() { ++m_it; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++m_it; return old; }
        const_iterator &operator--() { --m_it; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --m_it; return old; }
        const_iterator &operator+=(difference_type n) { m_it += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_it -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_it - b.m_it; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_it == b.m_it; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_it <=> b.m_it; }

    private:
        Items::const_iterator m_it;
    };
    using iterator = const_iterator;
    using value_type = ChartDrawing;
    using size_type = std::size_t;

    explicit DrawingListView(DrawingList list) : m_list(std::move(list)) {}
    const_iterator begin() const { return const_iterator(m_list->begin()); }
    const_iterator end() const { return const_iterator(m_list->end()); }
    std::size_t size() const { return m_list->size(); }
    bool empty() const { return m_list->empty(); }
    const ChartDrawing &operator[](std::size_t i) const { return (*m_list)[i]->drawing(); }
    const ChartDrawing &front() const { return m_list->front()->drawing(); }
    const ChartDrawing &back() const { return m_list->back()->drawing(); }
    std::vector<ChartDrawing> toVector() const { return std::vector<ChartDrawing>(begin(), end()); }
    operator std::vector<ChartDrawing>() const { return toVector(); }

private:
    DrawingList m_list;
};

// Ids of new drawings: decimal integers from 1 to 2^53 - 1 (exact in a JSON number), drawn at
// random so that devices never need each other's clocks or ids to stay apart.
inline constexpr quint64 kMaxDrawingId = (quint64(1) << 53) - 1;
// A random id (from `random`, the system's generator when empty) that `taken` refuses.
QString newRandomDrawingId(const std::function<bool(const QString &)> &taken, const std::function<quint64()> &random = {});
// The id an entry gets in place of `id` when that is taken: derived from `id` and `seed`, so that
// the same entry gets the same id everywhere; none of `taken`.
QString derivedDrawingId(const QString &id, const QString &seed, const std::function<bool(const QString &)> &taken);

// The entries with every repeated id replaced (the first entry of an id keeps it); entries that
// are not objects are dropped.
json::Array withUniqueIds(const json::Array &entries);
// The first `limit` entries (after withUniqueIds): readable drawings, and the rest kept.
DrawingEntries readDrawingEntries(const json::Array &entries, int limit = kMaxDocumentDrawings);
json::Array drawingEntriesToJson(const std::vector<ChartDrawing> &drawings, const json::Array &kept);
// The ids of the entries that have one.
QSet<QString> entryIds(const json::Array &entries);

// The text two entry lists are compared by: every readable entry in its written form, objects
// with their keys sorted and whole numbers written as integers, so that a copy another program
// wrote again (key order, 65000 against 65000.0) compares equal.
QString normalizedEntriesText(const json::Array &entries);

// The three-way merge of two versions of one document that both changed since `base`, the last
// version both sides agreed on, by drawing id: a drawing added on either side is kept; changed on
// one side only, that change; changed on both, the version of the newer document; deleted on one
// side and unchanged on the other, deleted; deleted on one side and changed on the other, kept.
// One id with two different drawings on the two sides that are not one drawing edited twice (of
// different tools, or both made since `base`) gives two drawings, the one of the newer side under
// a derived id. `serverDeleted`, when the server's version says which ids its writer deleted, tells
// a deletion there from a drawing its writer never saw (which is kept). The result has the server's
// order, then what only the local list holds in its order.
json::Array mergeDrawingEntries(const json::Array &base, const json::Array &local, const json::Array &server,
                                bool localIsNewer, const QSet<QString> *serverDeleted = nullptr);

// Keeps the first `limit` entries (the order a load reads); true when some were left out.
bool limitDrawingEntries(json::Array &entries, int limit = kMaxDocumentDrawings);

} // namespace drawings
