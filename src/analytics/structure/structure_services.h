#pragma once
// What the root hands the market structure family (the Market Brief's cards).
namespace analytics {

struct StructureServices {
};

} // namespace analytics
