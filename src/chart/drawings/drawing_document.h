#pragma once
// The drawings of one document as they are read from the store or the server: the drawings this
// version shows, and the entries it keeps without showing them (a tool or a text of a newer
// version, a second entry with an id already taken). Kept entries are written back as they came,
// after the drawings, with every save and push.
#include "chart/drawings/chart_drawing.h"
#include "core/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace drawings {

inline constexpr int kMaxDocumentDrawings = 10000;
inline constexpr int kMaxVisibleDrawings = 250;

struct DrawingEntries {
    std::vector<ChartDrawing> drawings;
    json::Array kept;
};

// The first `limit` entries: readable drawings with an id not seen before, and the rest kept.
// Entries that are not objects are dropped.
DrawingEntries readDrawingEntries(const json::Array &entries, int limit = kMaxDocumentDrawings);
json::Array drawingEntriesToJson(const std::vector<ChartDrawing> &drawings, const json::Array &kept);

// The text two entry lists are compared by: every readable entry in its written form, objects
// with their keys sorted and whole numbers written as integers, so that a copy another program
// wrote again (key order, 65000 against 65000.0) compares equal.
QString normalizedEntriesText(const json::Array &entries);

// The three-way merge of two versions of one document that both changed since `base`, the last
// version both sides agreed on, by drawing id: a drawing added on either side is kept; changed on
// one side only, that change; changed on both, the version of the newer document; deleted on one
// side and unchanged on the other, deleted; deleted on one side and changed on the other, kept.
// The result has the server's order, then what only the local list holds in its order.
json::Array mergeDrawingEntries(const json::Array &base, const json::Array &local, const json::Array &server,
                                bool localIsNewer);

} // namespace drawings
