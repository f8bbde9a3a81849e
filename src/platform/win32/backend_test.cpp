// The Windows backend against the real system (run under Wine in CI): threads, the known data
// folder, the program icon, the runtime check and the missing-runtime dialog.
#include <windows.h>
// After windows.h, which these need.
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <thread>

#include "platform/platform.hpp"
#include "platform/win32/icon.hpp"
#include "platform/win32/runtime.hpp"
#include "platform/win32/testing/windows.hpp"
#include "platform/win32/text.hpp"

namespace shell::platform::win32 {
namespace {

// GetThreadDescription is looked up at run time because not every system exports it; "<not
// available>" and "<failed>" mark the two ways no name comes back.
std::string thread_description() {
    using Read = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto read = reinterpret_cast<Read>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (!read) return "<not available>";
    wchar_t* text = nullptr;
    if (FAILED(read(GetCurrentThread(), &text))) return "<failed>";
    std::string name = narrow(text);
    // The system allocated the text, so LocalFree releases it once narrow has copied it.
    LocalFree(text);
    return name;
}

TEST(Threads, TheContextThreadHasAnEightMiBStack) {
    ULONG_PTR low = 0, high = 0;
    std::string name;
    // 8 * 1024 * 1024 is 8388608 bytes; the stack limits read inside the thread must span exactly
    // that.
    const auto ran = run_on_thread("generated shell context creation", 8 * 1024 * 1024, [&] {
        GetCurrentThreadStackLimits(&low, &high);
        name = thread_description();
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(high - low, 8u * 1024 * 1024);
    // A system without GetThreadDescription cannot report names, so only the stack size is checked
    // there.
    if (name != "<not available>") {
        EXPECT_EQ(name, "generated shell context creation");
    }
}

TEST(Threads, TheMainThreadIsNamedAndKeepsStackForTheOverflowReport) {
    // prepare_main_thread must name the calling thread "main" and reserve at least 20480 bytes of
    // stack for handling an overflow.
    prepare_main_thread();
    const std::string name = thread_description();
    if (name != "<not available>") {
        EXPECT_EQ(name, "main");
    }
    ULONG guarantee = 0;  // 0 asks for the current guarantee without changing it
    ASSERT_TRUE(SetThreadStackGuarantee(&guarantee));
    EXPECT_GE(guarantee, 20480u);
}

TEST(KnownFolder, TheDataFolderIsTheUsersLocalAppData) {
    wchar_t* expected = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &expected), S_OK);
    const std::filesystem::path local(expected);
    // The shell allocated the string with the COM allocator; the path already holds its own copy.
    CoTaskMemFree(expected);
    const auto folder = local_data_dir();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, local);
    EXPECT_EQ(folder->filename(), "Local");
}

TEST(ProgramIcon, AlphaIsKeptOrTakenFromTheMask) {
    // Two pixels, blue-green-red-alpha.
    const std::vector<std::uint8_t> with_alpha = {1, 2, 3, 128, 4, 5, 6, 0};
    // Blue and red are swapped in each pixel; with some alpha nonzero, the alpha bytes stay as
    // given (128, 0) and the mask is ignored.
    EXPECT_EQ(icon_rgba(with_alpha, std::vector<std::uint8_t>{255, 0}),
              (std::vector<std::uint8_t>{3, 2, 1, 128, 6, 5, 4, 0}));
    const std::vector<std::uint8_t> no_alpha = {1, 2, 3, 0, 4, 5, 6, 0};
    // With every alpha zero, alpha comes from the mask: mask byte 0 gives 255 (opaque), 255 gives
    // 0 (transparent).
    EXPECT_EQ(icon_rgba(no_alpha, std::vector<std::uint8_t>{0, 255}),
              (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 0}));
}

TEST(ProgramIcon, IconGroup32512IsReadAtTheLargeIconSize) {
    const auto [width, height] = large_icon_size();
    EXPECT_EQ(width, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(height, GetSystemMetrics(SM_CYICON));
    const auto icon = program_icon({});
    ASSERT_TRUE(icon) << "this test program carries the program icon as group 32512";
    EXPECT_EQ(icon->width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(icon->height, static_cast<std::uint32_t>(height));
    // Four bytes per pixel: at 32 by 32 that is 4096 bytes.
    ASSERT_EQ(icon->rgba.size(), std::size_t{icon->width} * icon->height * 4);
    bool opaque = false, transparent = false;
    // Starting at 3 and stepping by 4 visits only the alpha byte of each pixel.
    for (std::size_t i = 3; i < icon->rgba.size(); i += 4) {
        opaque = opaque || icon->rgba[i] == 255;
        transparent = transparent || icon->rgba[i] == 0;
    }
    // The mark is a rounded square: opaque inside, transparent in the corners.
    EXPECT_TRUE(opaque && transparent);
}

// The runtime's client key of the current user, removed again at the end of the test.
class RuntimeKey : public ::testing::Test {
  protected:
    static constexpr const wchar_t* key =
        L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    // Deleting the whole key lets each test and each later run start with no such key for the
    // current user.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, key); }
    void set_version(const std::wstring& version) {
        const auto bytes = static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"pv", REG_SZ, version.c_str(), bytes),
                  ERROR_SUCCESS);
    }
};

TEST_F(RuntimeKey, OnlyARealVersionCountsAsAnInstalledRuntime) {
    EXPECT_FALSE(installed_runtime_version()) << "Wine has no WebView2 runtime";
    set_version(L"");
    EXPECT_FALSE(installed_runtime_version());
    set_version(L"0.0.0.0");
    EXPECT_FALSE(installed_runtime_version());
    set_version(L"120.0.2210.91");
    EXPECT_EQ(installed_runtime_version(), L"120.0.2210.91");
}

// A plain function pointer cannot capture, so the callback's argument is kept in a global for the
// test to inspect.
const wchar_t* opened_link = nullptr;
void remember_link(const wchar_t* address) { opened_link = address; }

TEST(MissingRuntimeDialog, SaysWhatIsMissingAndWhereToGetIt) {
    const TASKDIALOGCONFIG config = missing_runtime_dialog(remember_link);
    EXPECT_EQ(config.hwndParent, nullptr);
    EXPECT_EQ(std::wstring(config.pszWindowTitle), L"Error");
    EXPECT_EQ(config.pszMainIcon, TD_ERROR_ICON);
    EXPECT_EQ(config.pszMainInstruction, nullptr);
    EXPECT_EQ(config.dwCommonButtons, TDCBF_OK_BUTTON);
    EXPECT_EQ(config.dwFlags, TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION);
    EXPECT_EQ(std::wstring(config.pszContent),
              L"Could not find the WebView2 Runtime.\n\n"
              L"Make sure it is installed or download it from "
              L"<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
              L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
              L"You may have it installed on another user account, but it is not available for "
              L"this one.\n");
    // A clicked link is opened and the dialog stays (S_OK, not a close).
    const wchar_t* link = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
    // lpCallbackData goes back to the callback as the dialog would pass it, with the link in
    // lParam.
    EXPECT_EQ(config.pfCallback(nullptr, TDN_HYPERLINK_CLICKED, 0, reinterpret_cast<LPARAM>(link),
                                config.lpCallbackData),
              S_OK);
    // Pointer equality: the callback hands remember_link the very string it received.
    EXPECT_EQ(opened_link, link);
}

TEST(MissingRuntimeDialog, AppearsAndClosesWithOk) {
    // The dialog's call returns only once it is closed, so it runs on its own thread while this
    // one looks for its window by title within this process.
    std::thread shown(show_missing_runtime_dialog);
    const HWND dialog =
        testing::wait_for_window(L"Error", GetCurrentProcessId(), std::chrono::seconds(20));
    EXPECT_NE(dialog, nullptr);
    if (dialog) {
        std::wstring all;
        for (const auto& text : testing::child_texts(dialog)) all += text + L"\n";
        EXPECT_NE(all.find(L"Could not find the WebView2 Runtime."), std::wstring::npos)
            << narrow(all);
        // Posting IDOK closes the dialog on its own thread, which lets join return.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    shown.join();
}

}  // namespace
}  // namespace shell::platform::win32
