// The UTF-8 and percent-decoding rules that the bridge, the serving and the update module each
// apply to outside text must agree, and lossy decoding must always give UTF-8.
#include "assets/detail.hpp"
#include "assets/serve.hpp"
#include "bridge/protocol.hpp"
#include "check.hpp"
#include "updates/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = shell::fuzz::as_text(data, size);
    const bool valid = shell::bridge::is_valid_utf8(text);
    FUZZ_CHECK(valid == shell::updates::is_utf8(text));
    const std::string lossy = shell::assets::utf8_lossy(text);
    FUZZ_CHECK(shell::bridge::is_valid_utf8(lossy));
    FUZZ_CHECK((lossy == text) == valid);

    const std::string decoded = shell::bridge::percent_decode(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    FUZZ_CHECK(shell::assets::percent_decode_lossy(text) == shell::assets::utf8_lossy(decoded));
    return 0;
}
