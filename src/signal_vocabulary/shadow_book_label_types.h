#pragma once
// What the rule labels of a shadow book read (shadow_book_labels.h), as records: a book key with
// the label the backend gave it, and the rule fields of a book of the books reply; and their
// readers, the one place these fields' JSON is read.
#include "core/json.h"

#include <QString>

#include <optional>

namespace sig {

// "book_key" as text (empty when missing or null) and "book_label" as text (none when missing or
// null): all the key's labels read.
struct ShadowBookKey {
    QString key;
    std::optional<QString> label;
};
ShadowBookKey readShadowBookKey(const json::Object &record);

// The rule fields of a book as shadowBookRuleLabel reads them.
struct ShadowBookRule {
    ShadowBookKey book;
    QString presetKey;                 // "preset_key" as text
    std::optional<QString> presetName; // none when missing or null
    QString trigger;
    QString scannerMode;
    QString directionFilter;
    std::optional<QString> trailing; // present and not null: its text
    // Read loosely (true, 1, "true"); false when missing.
    bool skipsNeutralGuard = false;
    bool skipsLiveDirection = false;
    bool marketDirection = false;
    bool bearDivergence = false;
    bool trendSplit = false;
    // The rule numbers as the label writes them (formatRuleNumber); none when missing or null.
    std::optional<QString> minVolumeRatio;
    std::optional<QString> pullbackAtr;
    std::optional<QString> maxLatenessAtr;
    std::optional<QString> minMarketEr;
    std::optional<QString> dayStopR;
};
ShadowBookRule readShadowBookRule(const json::Object &book);

// A rule number read loosely: whole numbers without decimals ("2"), others in the shortest form
// that reads back as the same number ("0.5", "1.25").
QString formatRuleNumber(const json::Value *value);

} // namespace sig
