/*
 * Tests the image module through its command table, using a toy decoder and a reader that knows
 * one file. One test makes a picture by each route, reads its size and pixels back, then closes a
 * handle and expects later lookups to fail. The other runs a table of bad inputs and compares the
 * exact failure texts, including sizes whose byte count passes 2^64.
 */
#include "builtins/image_module.hpp"

#include <gtest/gtest.h>

#include "builtins/test_support.hpp"

namespace shell::builtins {
namespace {

using bridge::Bytes;
using testing::ModuleUnderTest;

// "Encoded" pictures of this test: the bytes 'P', width, height, then the pixels.
std::optional<Picture> decode(std::span<const std::uint8_t> bytes) {
    // Fewer than three bytes, or a first byte other than 'P', is no picture. The pixel count is
    // not checked against the width and height.
    if (bytes.size() < 3 || bytes[0] != 'P') return std::nullopt;
    Picture picture;
    picture.width = bytes[1];
    picture.height = bytes[2];
    picture.rgba.assign(bytes.begin() + 3, bytes.end());
    return picture;
}

std::expected<Bytes, std::string> read(const std::string& path) {
    // Only this path succeeds, giving a 1×1 picture with pixels 9, 8, 7, 6; any other path yields
    // a failure text that the module passes on unchanged.
    if (path == "/chosen.png") return Bytes{'P', 1, 1, 9, 8, 7, 6};
    return std::unexpected("forbidden path: " + path);
}

class ImageModule : public ::testing::Test {
  protected:
    // Each test gets its own fixture and so its own module, which keeps resource handles from one
    // test out of the others.
    ModuleUnderTest image{image_module(decode, read)};

    json size_of(const json& rid) { return image.answer("size", {{"rid", rid}}); }
    // Calls "rgba" directly because its answer is raw bytes, not JSON. A failed call is recorded
    // as a test failure and gives empty bytes.
    Bytes pixels_of(const json& rid) {
        auto answer = image.call("rgba", json{{"rid", rid}});
        EXPECT_TRUE(answer.has_value());
        return answer ? std::get<Bytes>(*answer) : Bytes{};
    }
};

TEST_F(ImageModule, HoldsPicturesAsResourcesUntilTheyAreClosed) {
    const auto made =
        image.answer("new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
    EXPECT_EQ(size_of(made), (json{{"width", 2}, {"height", 1}}));
    EXPECT_EQ(pixels_of(made), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    const auto from_json = image.answer("from_bytes", {{"bytes", {'P', 1, 1, 1, 2, 3, 4}}});
    EXPECT_EQ(pixels_of(from_json), (Bytes{1, 2, 3, 4}));
    // Sends the encoded picture as the raw body instead of an argument object: 1 wide, 2 high and
    // 8 pixel bytes.
    const auto raw = image.call("from_bytes", Bytes{'P', 1, 2, 0, 0, 0, 0, 1, 1, 1, 1});
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(size_of(std::get<json>(*raw)), (json{{"width", 1}, {"height", 2}}));

    const auto from_file = image.answer("from_path", {{"path", "/chosen.png"}});
    EXPECT_EQ(pixels_of(from_file), (Bytes{9, 8, 7, 6}));

    // Closes the handle outside the module; the following lookup must then fail with the resource
    // table's text.
    ASSERT_TRUE(image.services->resources().close(made.get<std::uint32_t>()));
    EXPECT_EQ(image.failure("size", json{{"rid", made}}),
              "The resource id " + made.dump() + " is invalid.");
}

TEST_F(ImageModule, RefusesWhatIsNoPicture) {
    struct Case {
        const char* command;
        json args;
        std::string text;
    };
    // In the second overflow case, width × height is 2^62 + 1, so multiplying by 4 would wrap to
    // exactly the 4 bytes given. holds_pixels divides instead: 1 pixel % 2147418113 is 1, so the
    // case is refused.
    const Case table[] = {
        {"new",
         {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: expected width × height × 4 bytes"},
        {"new",
         {{"rgba", {1, 2, 3, 4}}, {"width", 0}, {"height", 1}},
         "invalid args `width` for command `new`: expected a size from 1 to 4294967295"},
        {"new",
         {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: expected bytes"},
        {"new", {{"width", 1}, {"height", 1}}, "invalid args `rgba` for command `new`: missing"},
        // Sizes whose byte count width × height × 4 passes 2^64: no number of bytes matches them.
        {"new",
         {{"rgba", json::array()}, {"width", 2147483648}, {"height", 2147483648}},
         "invalid args `rgba` for command `new`: expected width × height × 4 bytes"},
        {"new",
         {{"rgba", {1, 2, 3, 4}}, {"width", 2147418113}, {"height", 2147549185}},
         "invalid args `rgba` for command `new`: expected width × height × 4 bytes"},
        {"from_bytes", {{"bytes", {1, 2, 3}}}, "the bytes are not an image of a known format"},
        {"from_bytes",
         {{"bytes", "PNG"}},
         "invalid args `bytes` for command `from_bytes`: expected bytes"},
        {"from_path", {{"path", "/etc/passwd"}}, "forbidden path: /etc/passwd"},
        {"size", {{"rid", 99}}, "The resource id 99 is invalid."},
        {"rgba", {{"rid", 4294967297}}, "The resource id 4294967297 is invalid."},
        {"rgba",
         {{"rid", "1"}},
         "invalid args `rid` for command `rgba`: expected a non-negative integer"},
    };
    // Streams the arguments into the failure message, so a failing case shows which row it came
    // from.
    for (const auto& c : table) EXPECT_EQ(image.failure(c.command, c.args), c.text) << c.args;
}

}  // namespace
}  // namespace shell::builtins
