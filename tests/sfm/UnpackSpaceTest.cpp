// Unpacking on small real file systems: it stops before the free space falls below the reserve
// (5 % of the volume), removes what it wrote of the entry that stopped it and keeps the entries
// written before; a small volume still takes what fits above its reserve.
#include <sys/statvfs.h>

#include "api/serverFileManagement/Errors.h"
#include "sfm/SfmFixture.h"
#include "sfm/SmallFileSystem.h"

namespace sfmtest {
namespace {

namespace E = serverFileManagement;

// Builds argv[1] from "name:size[:declared]" specs (zeros, Deflate); a declared size is written
// into both headers in place of the true one, as a hostile archive would.
const char* kBuildZip = R"(
import struct, sys, zipfile
path, specs = sys.argv[1], [s.split(':') for s in sys.argv[2:]]
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    for s in specs:
        z.writestr(s[0], b'\0' * int(s[1]))
lies = {s[0]: int(s[2]) for s in specs if len(s) == 3}
data = bytearray(open(path, 'rb').read())
with zipfile.ZipFile(path) as z:
    for i in z.infolist():
        if i.filename in lies:
            struct.pack_into('<I', data, i.header_offset + 22, lies[i.filename])
pos = data.find(b'PK\x01\x02')
while pos >= 0:
    name = data[pos + 46:pos + 46 + struct.unpack_from('<H', data, pos + 28)[0]].decode()
    if name in lies:
        struct.pack_into('<I', data, pos + 24, lies[name])
    pos = data.find(b'PK\x01\x02', pos + 46)
open(path, 'wb').write(data)
)";

std::uint64_t freeBytes(const fs::path& p) {
    struct statvfs vfs {};
    ::statvfs(p.c_str(), &vfs);
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

using SfmUnpackSpace = SfmTest;

TEST_F(SfmUnpackSpace, StopsAboveTheReserveAndRemovesThePartialEntry) {
    constexpr std::uint64_t MiB = 1 << 20;
    SmallFileSystem small(root_ / "small", 16 * MiB);  // reserve 0.8 MiB: about 15.2 MiB may be written
    if (!small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Case {
        std::string name;
        std::vector<std::string> specs;
        std::string stoppedBy;                    // empty: all unpacked
        std::map<std::string, std::uint64_t> kept;  // files left, by size
    };
    const std::vector<Case> cases{
        {"fits", {"one.bin:1048576"}, "", {{"one.bin", MiB}}},
        {"fills up to the reserve", {"most.bin:15728640"}, "", {{"most.bin", 15 * MiB}}},
        {"reaches into the reserve", {"first.txt:1024", "over.bin:16252928"}, "over.bin", {{"first.txt", 1024}}},
        {"declared size too large", {"first.txt:1024", "big.bin:33554432", "after.txt:1"}, "big.bin", {{"first.txt", 1024}}},
        {"declared size a lie", {"first.txt:1024", "big.bin:33554432:1048576"}, "big.bin", {{"first.txt", 1024}}},
        {"each fits, not both", {"a.bin:8388608", "b.bin:8388608"}, "b.bin", {{"a.bin", 8 * MiB}}},
    };
    const std::uint64_t emptyFree = freeBytes(root_ / "small");
    for (const auto& c : cases) {
        const fs::path dir = root_ / "small" / "x";
        fs::create_directories(dir);
        std::vector<std::string> args{(dir / "a.zip").string()};
        args.insert(args.end(), c.specs.begin(), c.specs.end());
        runPython(kBuildZip, args);
        Answer a = call("unCompressFile", {{"file", (dir / "a.zip").string()}});
        if (c.stoppedBy.empty()) {
            EXPECT_TRUE(a.ok()) << c.name << ": " << a.msg();
        } else {
            EXPECT_EQ(a.msg(), std::string(E::Err_UnpackExceedsFreeSpace) + ": " + c.stoppedBy) << c.name;
        }
        std::map<std::string, std::uint64_t> left;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "a.zip") left[e.path().filename().string()] = fs::file_size(e.path());
        EXPECT_EQ(left, c.kept) << c.name;
        fs::remove_all(dir);
        EXPECT_EQ(freeBytes(root_ / "small"), emptyFree) << c.name << ": something was left behind";
    }
}

// A volume far below a gibibyte keeps a reserve in proportion: a small file unpacks into it.
TEST_F(SfmUnpackSpace, SmallVolumesTakeWhatFitsAboveTheirReserve) {
    constexpr std::uint64_t MiB = 1 << 20;
    struct Case {
        std::string name;
        std::uint64_t size;
        std::uint64_t used;  // filled before unpacking
    };
    const std::vector<Case> cases{
        {"256 MiB, 99 % free", 256 * MiB, 256 * MiB / 100},
        {"1 GiB, empty", 1024 * MiB, 0},
    };
    for (const auto& c : cases) {
        const fs::path at = root_ / "small";
        SmallFileSystem small(at, c.size);
        if (!small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
        writeFile(at / "used.bin", std::string(c.used, 'u'));
        runPython(kBuildZip, {(at / "a.zip").string(), "tiny.txt:2"});
        Answer a = call("unCompressFile", {{"file", R + "/small/a.zip"}});
        EXPECT_TRUE(a.ok()) << c.name << ": " << a.msg();
        EXPECT_EQ(readFile(at / "tiny.txt"), std::string(2, '\0')) << c.name;
    }
}

}  // namespace
}  // namespace sfmtest
