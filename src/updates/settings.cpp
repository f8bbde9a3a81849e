/*
 * Reads the updater settings from JSON and checks their endpoints. read_updater_settings takes
 * each member under its camelCase name or its hyphenated alias, requires `pubkey` and makes every
 * endpoint pass libcurl's URL parser; validate_updater_settings then requires the https scheme
 * unless the insecure-transport switch is set. load_updater_settings runs the two in that order
 * and stops at the first failure.
 */
#include "settings.hpp"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "json_read.hpp"

namespace shell::updates {

Result<std::string> url_scheme(const std::string& url) {
    // The unique_ptr frees the URL handle on every return path.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle) return fail("out of memory");
    // Any scheme parses, so the https rule below decides, not the protocols this libcurl was
    // built with (the Windows build has https only).
    if (auto rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK)
        return fail("invalid URL `" + url + "`: " + curl_url_strerror(rc));
    // curl_url_get allocates the scheme text; it is copied into a std::string and then released
    // with curl_free.
    char* scheme = nullptr;
    if (auto rc = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0); rc != CURLUE_OK)
        return fail("invalid URL `" + url + "`: " + curl_url_strerror(rc));
    std::string out = scheme;
    curl_free(scheme);
    return out;
}

Result<UpdaterSettings> read_updater_settings(const nlohmann::json& value) {
    if (!value.is_object()) return fail(json_type_error("updater settings", "an object", value));
    UpdaterSettings s;
    JsonObjectReader r(value);
    if (auto e = r.string_list("endpoints", {}, s.endpoints); !e) return fail(e.error());
    // The first endpoint libcurl cannot parse, such as "not a url", stops the read with libcurl's
    // reason appended.
    for (const auto& endpoint : s.endpoints)
        if (auto scheme = url_scheme(endpoint); !scheme) return fail(scheme.error());
    // A null pubkey counts as missing, since find treats null as absent.
    auto pubkey = r.required_string("pubkey", {});
    if (!pubkey) return fail(pubkey.error());
    s.pubkey = *pubkey;
    // Each switch is written through its pointer into s; an absent member leaves the default
    // false.
    struct Flag {
        const char* key;
        const char* alias;
        bool* out;
    } flags[] = {
        {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
         &s.dangerous_insecure_transport_protocol},
        {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
         &s.dangerous_accept_invalid_certs},
        {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
         &s.dangerous_accept_invalid_hostnames},
        {"requireSignedVersion", "require-signed-version", &s.require_signed_version},
        {"allowDowngrades", "allow-downgrades", &s.allow_downgrades},
    };
    for (auto& f : flags)
        if (auto e = r.boolean(f.key, f.alias, *f.out); !e) return fail(e.error());
    if (const auto* windows = r.find("windows", {})) {
        if (!windows->is_object()) return fail(json_type_error("windows", "an object", *windows));
        JsonObjectReader w(*windows);
        // Starts at "passive" so an absent installMode keeps that mode, as string leaves it
        // unchanged; the variant names are compared case-sensitively.
        std::string mode = "passive";
        if (auto e = w.string("installMode", "install-mode", mode); !e) return fail(e.error());
        if (mode == "passive")
            s.windows.install_mode = InstallMode::passive;
        else if (mode == "quiet")
            s.windows.install_mode = InstallMode::quiet;
        else if (mode == "basicUi")
            s.windows.install_mode = InstallMode::basic_ui;
        else
            return fail("unknown variant `" + mode +
                        "`, expected one of `basicUi`, `quiet`, `passive`");
        if (auto e = w.string_list("installerArgs", "installer-args", s.windows.installer_args); !e)
            return fail(e.error());
    }
    return s;
}

Result<void> validate_updater_settings(const UpdaterSettings& settings) {
    // The insecure switch skips the whole check, including endpoints whose scheme is not https.
    if (settings.dangerous_insecure_transport_protocol) return {};
    for (const auto& endpoint : settings.endpoints) {
        auto scheme = url_scheme(endpoint);
        // An endpoint that fails to parse gets the same https message; an empty endpoint list
        // passes.
        if (!scheme || *scheme != "https")
            return fail("The configured updater endpoint must use a secure protocol like `https`.");
    }
    return {};
}

Result<UpdaterSettings> load_updater_settings(const nlohmann::json& value) {
    auto settings = read_updater_settings(value);
    // Read errors are returned as they are; validation only sees settings that were read
    // completely.
    if (!settings) return settings;
    if (auto ok = validate_updater_settings(*settings); !ok) return fail(ok.error());
    return settings;
}

}  // namespace shell::updates
