#pragma once
// The API server regions as their page shows them: one record per row, read once where the list
// arrives (`readApiServer`, in api_servers_api.cpp), and the form's values.
#include <QString>

#include <memory>
#include <optional>

namespace api { struct ServerRegion; }
namespace boost::json { class array; class object; }

namespace platform_admin {

// The fields of the server form, as typed.
struct ApiServerForm {
    QString regionCode;
    QString nameEn;
    QString nameMs;
    QString nameZh;
    QString nameZhHant;
    QString baseUrl;
    QString sortOrder = QStringLiteral("100");
    bool enabled = true;
    bool isDefault = false;
};

struct ApiServer {
    std::optional<qint64> id;  // a whole number; nothing otherwise (an action on the row fails)
    // The row as a server region when it reads as one (its names per language); else nothing and
    // the row is named by `display_name`, else `region_code`.
    std::shared_ptr<const api::ServerRegion> region;
    QString displayName, regionCodeText;  // memberText
    QString regionCode, baseUrl;          // strings only; empty otherwise
    QString sortOrder;                    // the value's text form, empty when absent or null
    bool enabled = false, isDefault = false;  // only JSON true
    ApiServerForm form;                       // the form's values when the row is edited
};
ApiServer readApiServer(const boost::json::object &row);

// The list's rows as they arrived, each read into a record when it is asked for: a page of
// thousands of rows reads only those it shows.
class ApiServerRows {
public:
    ApiServerRows() = default;
    // Every entry is an object (the list's reader checks).
    explicit ApiServerRows(std::shared_ptr<const boost::json::array> rows) : m_rows(std::move(rows)) {}
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    ApiServer at(qsizetype index) const;

private:
    std::shared_ptr<const boost::json::array> m_rows;
};

} // namespace platform_admin
