/*
 * Reads the updater commands' JSON arguments into option structs. read_check_options and
 * read_download_args first check for an object, then share read_headers and read_timeout for the
 * common fields, and use JsonObjectReader for string fields. Each step returns at the first
 * malformed field with an error naming it, so later fields are not read.
 */
#include "args.hpp"

#include <nlohmann/json.hpp>

#include "json_read.hpp"

namespace shell::updates {
namespace {

Result<HeaderList> read_headers(const nlohmann::json& object) {
    HeaderList out;
    auto it = object.find("headers");
    // A missing or null "headers" leaves the list empty. Each element must be a two-string array,
    // and pairs are added in the given order with duplicates kept.
    if (it == object.end() || it->is_null()) return out;
    if (!it->is_array()) return fail(json_type_error("headers", "a sequence", *it));
    for (const auto& pair : *it) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return fail(json_type_error("headers", "a [name, value] pair", pair));
        out.add(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    return out;
}

Result<std::optional<std::chrono::milliseconds>> read_timeout(const nlohmann::json& object) {
    auto it = object.find("timeout");
    if (it == object.end() || it->is_null()) return std::optional<std::chrono::milliseconds>{};
    // Accepts an unsigned number or a signed integer that is not negative; -1, 2.5 and "soon" are
    // refused.
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
        return fail(json_type_error("timeout", "a number of milliseconds", *it));
    return std::optional<std::chrono::milliseconds>{it->get<std::uint64_t>()};
}

}  // namespace

Result<CheckOptions> read_check_options(const nlohmann::json& args) {
    CheckOptions o;
    // Null arguments mean all defaults, while any other non-object is an error.
    if (args.is_null()) return o;
    if (!args.is_object()) return fail(json_type_error("arguments", "an object", args));
    auto headers = read_headers(args);
    if (!headers) return fail(headers.error());
    o.headers = std::move(*headers);
    auto timeout = read_timeout(args);
    if (!timeout) return fail(timeout.error());
    o.timeout = *timeout;
    JsonObjectReader r(args);
    auto proxy = r.optional_string("proxy", {});
    if (!proxy) return fail(proxy.error());
    o.proxy = std::move(*proxy);
    auto target = r.optional_string("target", {});
    if (!target) return fail(target.error());
    o.target = std::move(*target);
    return o;
}

Result<DownloadArgs> read_download_args(const nlohmann::json& args) {
    // Unlike the check options, null arguments fail here, since rid and onEvent are required.
    if (!args.is_object()) return fail(json_type_error("arguments", "an object", args));
    DownloadArgs out;
    auto rid = args.find("rid");
    if (rid == args.end() || rid->is_null()) return fail("missing field `rid`");
    // The same non-negative rule as the timeout applies, so the string "1" or -3 is refused.
    if (!rid->is_number_unsigned() && !(rid->is_number_integer() && rid->get<std::int64_t>() >= 0))
        return fail(json_type_error("rid", "a non-negative integer", *rid));
    out.rid = rid->get<std::uint64_t>();
    JsonObjectReader r(args);
    auto channel = r.required_string("onEvent", {});
    if (!channel) return fail(channel.error());
    out.channel = std::move(*channel);
    auto headers = read_headers(args);
    if (!headers) return fail(headers.error());
    out.options.headers = std::move(*headers);
    auto timeout = read_timeout(args);
    if (!timeout) return fail(timeout.error());
    out.options.timeout = *timeout;
    // The flag changes only when the reader finds the field, which must then be a boolean;
    // otherwise the DownloadOptions default stays.
    if (const auto* restart = r.find("restartAfterInstall", {})) {
        if (!restart->is_boolean())
            return fail(json_type_error("restartAfterInstall", "a boolean", *restart));
        out.options.restart_after_install = restart->get<bool>();
    }
    return out;
}

}  // namespace shell::updates
