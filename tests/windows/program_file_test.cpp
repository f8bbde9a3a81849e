// The program file as Windows reads it: the built velmoc-w.exe, loaded as a data file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The program's path relative to this test program's folder comes from the build.
std::filesystem::path program_path() {
    // GetModuleFileNameW fills the MAX_PATH buffer and returns the number of characters written,
    // so the resize drops the unused trailing nulls before the string becomes a path.
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    // SHELL_PROGRAM_FROM_TEST is a relative path set by the build; lexically_normal folds any ".."
    // steps, so failure messages show a plain path.
    return (std::filesystem::path(self).parent_path() / SHELL_PROGRAM_FROM_TEST).lexically_normal();
}

// The program is loaded once for the whole suite and every test reads resources through the shared
// static module; tests that parse headers open the file again from disk.
class ProgramFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Loaded as a data file and image resource, the program is mapped for resource lookup
        // without running any of its code; on failure, module stays null.
        module = LoadLibraryExW(program_path().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (module) FreeLibrary(module);
    }
    // Each test stops here with the path in the message rather than passing a null module to the
    // resource calls.
    void SetUp() override { ASSERT_NE(module, nullptr) << program_path() << " does not load"; }

    // Returns an empty view when the resource is missing, which the tests catch through their size
    // and emptiness checks; the view points into the mapped module and lives until
    // TearDownTestSuite frees it.
    static std::string_view resource(LPCWSTR type, LPCWSTR name) {
        HRSRC found = FindResourceW(module, name, type);
        if (!found) return {};
        HGLOBAL data = LoadResource(module, found);
        return {static_cast<const char*>(LockResource(data)), SizeofResource(module, found)};
    }

    static inline HMODULE module = nullptr;
};

TEST_F(ProgramFile, IsAWindowedX64ProgramWithTheDefaultStack) {
    std::ifstream in(program_path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    // e_lfanew is the file offset of the NT headers, and checking it against the size keeps the
    // memcpy below inside the bytes read.
    ASSERT_LE(static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    ASSERT_EQ(nt.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // 1024 * 1024 is 1,048,576 bytes of reserved stack.
    EXPECT_EQ(nt.OptionalHeader.SizeOfStackReserve, 1024u * 1024u);
}

// Enumeration callback that records each manifest's integer ID, or 0 for a name given as a string,
// and returns TRUE so that enumeration goes on.
BOOL CALLBACK count_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(
        IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0);
    return TRUE;
}

TEST_F(ProgramFile, ManifestBindsCommonControlsSixAndNothingElse) {
    std::vector<ULONG_PTR> names;
    EnumResourceNamesW(module, RT_MANIFEST, count_name, reinterpret_cast<LONG_PTR>(&names));
    ASSERT_EQ(names, std::vector<ULONG_PTR>{1}) << "one manifest, the one a process reads";

    const std::string manifest(resource(RT_MANIFEST, MAKEINTRESOURCEW(1)));
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string::npos)
        << manifest;
    // Counts every occurrence, overlapping ones included, because each search restarts one
    // character after the last hit.
    const auto count = [&](std::string_view text) {
        std::size_t n = 0;
        for (auto at = manifest.find(text); at != std::string::npos;
             at = manifest.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("<assemblyIdentity"), 1u) << manifest;
    for (const auto* absent : {"<application", "<trustInfo", "<compatibility", "dpiAware"})
        EXPECT_EQ(count(absent), 0u) << absent;
}

TEST_F(ProgramFile, IconGroup32512HoldsTheLargeIconSizes) {
    const auto group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
    ASSERT_GE(group.size(), 6u) << "no icon group 32512";
    // The group's header (reserved, type 1, count), then 14-byte entries starting with width
    // and height, where 0 stands for 256.
    std::uint16_t header[3];
    std::memcpy(header, group.data(), sizeof header);
    EXPECT_EQ(header[1], 1u);
    // The group must be exactly the header plus its entries, so three entries mean 6 + 14 * 3 = 48
    // bytes.
    ASSERT_EQ(group.size(), 6u + 14u * header[2]);
    std::vector<int> sizes;
    for (std::size_t i = 0; i < header[2]; ++i) {
        const auto width = static_cast<unsigned char>(group[6 + 14 * i]);
        sizes.push_back(width == 0 ? 256 : width);
    }
    for (int wanted : {16, 32, 48, 256})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), wanted), sizes.end()) << wanted;

    // The icon the system picks at the large-icon size decodes at that size.
    const int id = LookupIconIdFromDirectoryEx(
        reinterpret_cast<PBYTE>(const_cast<char*>(group.data())), TRUE, 32, 32, LR_DEFAULTCOLOR);
    // The ID that LookupIconIdFromDirectoryEx chose for 32 by 32 names a separate RT_ICON
    // resource, whose bytes are loaded here.
    const auto image = resource(RT_ICON, MAKEINTRESOURCEW(id));
    ASSERT_FALSE(image.empty());
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                          static_cast<DWORD>(image.size()), TRUE, 0x00030000, 32,
                                          32, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo hands back a colour bitmap and a mask bitmap that the caller owns, hence the
    // DeleteObject calls below.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

// Two parts of a fixed version, the first in the high word.
constexpr DWORD version(DWORD high, DWORD low) { return high << 16 | low; }

TEST_F(ProgramFile, VersionBlockNamesTheProductLanguageNeutral) {
    const auto path = program_path();
    DWORD ignored = 0;
    // A size of zero means the file carries no version block; the size also sets the buffer that
    // GetFileVersionInfoW fills.
    std::vector<char> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(block.empty()) << "no version block";
    ASSERT_TRUE(
        GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, version(0, 2));
    EXPECT_EQ(fixed->dwFileVersionLS, version(7, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, version(0, 2));
    EXPECT_EQ(fixed->dwProductVersionLS, version(7, 0));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // The translation value is a list of language and code-page word pairs, and a length of 4
    // bytes means exactly one pair.
    ASSERT_EQ(length, 4u) << "one language and code page";
    // Language word 0 paired with code page 0x04b0; these two words, written as eight hex digits,
    // form the "000004b0" string-table key used below.
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 0x04b0);

    const struct {
        const wchar_t* name;
        std::wstring_view value;
    } strings[] = {
        {L"CompanyName", L"velmoc"},   {L"FileDescription", L"澄禾显微AI"},
        {L"FileVersion", L"0.2.7"},    {L"ProductName", L"澄禾显微AI"},
        {L"ProductVersion", L"0.2.7"},
    };
    for (const auto& s : strings) {
        wchar_t* value = nullptr;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\000004b0\\") + s.name;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            << "no " << std::filesystem::path(s.name);
        EXPECT_EQ(std::wstring_view(value), s.value) << std::filesystem::path(s.name);
    }
}

}  // namespace
