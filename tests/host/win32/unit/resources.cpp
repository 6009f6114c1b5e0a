// The resources of zorvi.exe (beside this test), read back the way Windows
// reads them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Reads the icon, version block and manifest out of the built zorvi.exe and compares them with
// fixed values. The path comes from the test's own module, so the working directory does not
// matter. The fixture loads the program as data for each test, and resource() copies bytes out of
// it; the version test asks the file itself instead and searches the block it gets back.
std::wstring programBesideThisTest() {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring folder(path, n);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + L"zorvi.exe";
}

#pragma pack(push, 2)
// With two-byte packing an entry takes 14 bytes and the first starts at offset 6, as in the
// resource. Default alignment would make that 16 and 8, and the fields would be read from the
// wrong places.
struct IconDirectoryEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// `entries[1]` only marks where the entries begin; `count` says how many follow.
struct IconDirectory {
    WORD reserved, type, count;
    IconDirectoryEntry entries[1];
};
#pragma pack(pop)

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded as data, the program's code does not run and its imports are not resolved.
        module = LoadLibraryExW(programBesideThisTest().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "zorvi.exe not found beside the test";
    }
    void TearDown() override {
        // TearDown also runs after SetUp has failed, when there is no module to free.
        if (module)
            FreeLibrary(module);
    }
    // An absent resource gives an empty string. The size is passed explicitly because binary data
    // may hold zero bytes.
    std::string resource(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(module, name, type);
        if (!found)
            return {};
        const char *data = static_cast<const char *>(LockResource(LoadResource(module, found)));
        return std::string(data, SizeofResource(module, found));
    }
    HMODULE module = nullptr;
};

std::wstring versionText(const std::vector<char> &block, const wchar_t *name) {
    void *value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040504b0\\") + name;
    // `value` points into `block`, so the text is copied out; a missing name gives an empty
    // string.
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return {};
    return std::wstring(static_cast<const wchar_t *>(value));
}

} // namespace

TEST_F(ProgramResources, iconHundredAndOneHoldsEverySizeTheShellAsksFor) {
    const std::string group = resource(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    ASSERT_GE(group.size(), sizeof(WORD) * 3);
    const auto *directory = reinterpret_cast<const IconDirectory *>(group.data());
    std::vector<int> sizes;
    for (WORD i = 0; i < directory->count; ++i) {
        const IconDirectoryEntry &entry = directory->entries[i];
        sizes.push_back(entry.width == 0 ? 256 : entry.width); // 0 stands for 256
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32);
        EXPECT_FALSE(resource(MAKEINTRESOURCEW(entry.id), RT_ICON).empty());
    }
    // Order counts too: the entries must run from smallest to largest.
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
    EXPECT_NE(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 48, 48, 0), nullptr);
}

TEST_F(ProgramResources, versionBlockNamesTheProductAndItsVersion) {
    const std::wstring program = programBesideThisTest();
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
    for (const wchar_t *name : {L"ProductName", L"FileDescription", L"InternalName"})
        EXPECT_EQ(versionText(block, name), L"Zorvi") << std::string(name, name + wcslen(name));
    EXPECT_EQ(versionText(block, L"OriginalFilename"), L"zorvi.exe");
    EXPECT_EQ(versionText(block, L"FileVersion"), L"0.9.0+90");
    EXPECT_EQ(versionText(block, L"ProductVersion"), L"0.9.0+90");

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(9, 0)));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(90, 0)));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
}

TEST_F(ProgramResources, manifestAsksForNoElevationPerMonitorDpiAndWindowsTen) {
    const std::string manifest = resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    for (const char *part : {"level=\"asInvoker\"", ">PerMonitorV2<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}
