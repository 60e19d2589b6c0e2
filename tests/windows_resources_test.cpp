// The resources compiled into listing-transfer.exe, read back from the built
// program the way Windows reads them: the manifest as the loader turns it
// into an activation context, the version information as Explorer's
// Details tab shows it; and its header's link time.
//   windows_resources_test PROGRAM.exe    (a name relative to the current directory)
//
// LISTING_EXPECTED_VERSION is the project's version, LISTING_EXPECTED_OWNER
// and LISTING_EXPECTED_HOLDER the licence holder without and with the years.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring program;  // full name of the .exe under test

std::wstring wide(const char* bytes, UINT codePage = CP_UTF8) {
  const int size = MultiByteToWideChar(codePage, 0, bytes, -1, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, bytes, -1, text.data(), size);
  text.resize(static_cast<std::size_t>(size) - 1);
  return text;
}

// The program's version as the four numbers of a VERSIONINFO, missing ones 0.
std::vector<WORD> versionNumbers() {
  std::vector<WORD> numbers;
  for (const char* at = LISTING_EXPECTED_VERSION; numbers.size() < 4;) {
    char* end = nullptr;
    numbers.push_back(static_cast<WORD>(std::strtoul(at, &end, 10)));
    if (*end != '.') {
      break;
    }
    at = end + 1;
  }
  numbers.resize(4, 0);
  return numbers;
}

// The activation context of the program's manifest, RT_MANIFEST 1: what the
// loader makes of it when the program starts.
class Manifest : public testing::Test {
 protected:
  void SetUp() override {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
    context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE)
        << "no manifest in the program, or one the loader refuses: error " << GetLastError();
  }
  void TearDown() override {
    if (context != INVALID_HANDLE_VALUE) {
      ReleaseActCtx(context);
    }
  }

  // Puts the value of the windowsSettings element `name` in `value`; false
  // when the manifest has none.
  bool setting(const wchar_t* space, const wchar_t* name, std::wstring& value) const {
    wchar_t buffer[256] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context, space, name, buffer, 256, &written)) {
      return false;
    }
    value = buffer;
    return true;
  }

  HANDLE context = INVALID_HANDLE_VALUE;
};

TEST_F(Manifest, RunsAsInvoker) {
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
  ASSERT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level,
                           sizeof level, nullptr))
      << GetLastError();
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(level.UiAccess, 0u);
}

// CompatibilityInformationInActivationContext's answer as Windows 10 1903
// and later (and Wine) lay it out: each element carries MaxVersionTested,
// which MinGW-w64's COMPATIBILITY_CONTEXT_ELEMENT lacks.
struct CompatibilityElement {
  GUID id;
  ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
  ULONGLONG maxVersionTested;
};
struct CompatibilityInformation {
  DWORD count;
  CompatibilityElement elements[8];
};

TEST_F(Manifest, DeclaresWindows10And11Only) {
  // {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}: Windows 10, which Windows 11 shares.
  const GUID windows10 = {
      0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
  CompatibilityInformation compatibility{};
  ASSERT_TRUE(QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext,
                           &compatibility, sizeof compatibility, nullptr))
      << GetLastError();
  ASSERT_EQ(compatibility.count, 1u);
  EXPECT_EQ(compatibility.elements[0].type, ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS);
  EXPECT_TRUE(IsEqualGUID(compatibility.elements[0].id, windows10));
}

TEST_F(Manifest, LongPathAwareWithoutACodePage) {
  const wchar_t* const settings2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
  const wchar_t* const settings2019 = L"http://schemas.microsoft.com/SMI/2019/WindowsSettings";
  std::wstring value;
  ASSERT_TRUE(setting(settings2016, L"longPathAware", value)) << GetLastError();
  EXPECT_EQ(value, L"true");
  EXPECT_FALSE(setting(settings2019, L"activeCodePage", value)) << "activeCodePage is " << value;
}

// The version information, as GetFileVersionInfoW and VerQueryValueW give it.
class Version : public testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version information: error " << GetLastError();
    data.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, data.data())) << GetLastError();
  }

  // The value at `path` in the version information, or null.
  void* value(const std::wstring& path, UINT& length) {
    void* at = nullptr;
    length = 0;
    if (!VerQueryValueW(data.data(), path.c_str(), &at, &length)) {
      return nullptr;
    }
    return at;
  }

  std::vector<unsigned char> data;
};

TEST_F(Version, FixedNumbersAreTheProjectVersion) {
  UINT length = 0;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value(L"\\", length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_EQ(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const std::vector<WORD> v = versionNumbers();
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(v[1], v[0])));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(v[3], v[2])));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "debug, prerelease or patched";
}

// The strings are looked up through the Translation, as Explorer does, so a
// string block under another language or code page is a failure.
TEST_F(Version, StringsUnderTheirTranslation) {
  UINT length = 0;
  const auto* translation = static_cast<const WORD*>(value(L"\\VarFileInfo\\Translation", length));
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(length, 2 * sizeof(WORD));
  EXPECT_EQ(translation[0], 0x0409) << "U.S. English";
  EXPECT_EQ(translation[1], 1200) << "UTF-16";
  wchar_t block[64];
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);

  const std::wstring version = wide(LISTING_EXPECTED_VERSION);
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } strings[] = {
      {L"CompanyName", wide(LISTING_EXPECTED_OWNER)},
      {L"LegalCopyright", L"Copyright (c) " + wide(LISTING_EXPECTED_HOLDER)},
      {L"ProductName", L"listing-transfer"},
      {L"InternalName", L"listing-transfer"},
      {L"OriginalFilename", L"listing-transfer.exe"},
      {L"FileVersion", version},
      {L"ProductVersion", version},
  };
  const auto text = [&](const wchar_t* name) {
    return static_cast<const wchar_t*>(value(block + std::wstring(name), length));
  };
  for (const auto& string : strings) {
    ASSERT_NE(text(string.name), nullptr) << "no " << string.name;
    EXPECT_EQ(std::wstring(text(string.name)), string.expected) << string.name;
  }
  // Task Manager shows it as the program's name.
  ASSERT_NE(text(L"FileDescription"), nullptr);
  EXPECT_NE(std::wstring(text(L"FileDescription")), L"");
}

// The PE header holds no link time, so the same sources give the same .exe
// whenever they are built, and no later step (a strip) has put one back.
TEST(Header, HoldsNoLinkTime) {
  HMODULE file = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(file, nullptr) << GetLastError();
  // A data file's handle is its mapping's address with the low bits set.
  const auto* base =
      reinterpret_cast<const unsigned char*>(reinterpret_cast<ULONG_PTR>(file) & ~ULONG_PTR{3});
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0u);
  FreeLibrary(file);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: windows_resources_test PROGRAM.exe\n");
    return 2;
  }
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(wide(argv[1], CP_ACP).c_str(), MAX_PATH * 4, full, nullptr);
  if (length == 0 || length >= MAX_PATH * 4) {
    std::fprintf(stderr, "windows_resources_test: %s: no full name\n", argv[1]);
    return 2;
  }
  program = full;
  return RUN_ALL_TESTS();
}
