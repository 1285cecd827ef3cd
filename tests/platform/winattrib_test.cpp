// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' own attributes: Samba's user.DOSATTRIB records in each version on
// the fixture's file system, and a real NTFS image through ntfs-3g.
#include "platform/winattrib.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dosview.h"
#include "platform/doswalk.h"
#include "tests/support/fixture.h"
#include "tests/support/ntfsvolume.h"
#include "tests/support/ordinary_user.h"

using testing_support::Fixture;
namespace wa = dos::winattrib;

namespace {

constexpr char kSamba[] = "user.DOSATTRIB";

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}
std::string Le(uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
}

// A record as NDR lays it out: the text and its NUL, the version twice at a
// 2-byte boundary, the fields at a 4-byte boundary.
std::string Record(const std::string& text, uint16_t version, const std::string& fields) {
    std::string v = text + '\0';
    if (v.size() % 2) v += '\0';
    v += Le(version, 2) + Le(version, 2);
    while (v.size() % 4) v += '\0';
    return v + fields;
}

constexpr uint64_t kCreate = 0x01d99ba6c27dabb3;  // some moment of 2023
constexpr uint64_t kChange = 0x01d99ba6c27dab00;

// The fields of each version, in the order Samba writes them.
std::string Fields(uint16_t version, uint32_t attrib, uint64_t change, uint32_t valid = 0x31) {
    switch (version) {
        case 1:  // attrib ea_size size alloc_size create_time change_time
            return Le(attrib, 4) + Le(0, 4) + Le(6, 8) + Le(4096, 8) + Le(kCreate, 8) +
                   Le(change, 8);
        case 2:  // flags attrib ea_size size alloc create change write_time name
            return Le(0, 4) + Le(attrib, 4) + Le(0, 4) + Le(6, 8) + Le(4096, 8) + Le(kCreate, 8) +
                   Le(change, 8) + Le(change, 8) + std::string("a.txt") + '\0';
        case 3:  // valid_flags attrib ea_size size alloc create change
            return Le(valid, 4) + Le(attrib, 4) + Le(0, 4) + Le(6, 8) + Le(4096, 8) +
                   Le(kCreate, 8) + Le(change, 8);
        case 4:  // valid_flags attrib itime create
            return Le(0x51, 4) + Le(attrib, 4) + Le(kCreate, 8) + Le(kCreate, 8);
        default:  // 5: valid_flags attrib create
            return Le(0x11, 4) + Le(attrib, 4) + Le(kCreate, 8);
    }
}

// As Debian's Samba 4.17 wrote them through smbclient (put, setmode, mkdir):
// no text before a version 5 record.
const std::string kSambaCleared =
    Bytes({0, 0, 5, 0, 5,    0,    0,    0,    0x11, 0,    0,    0,
           0, 0, 0, 0, 0xb3, 0xab, 0x7d, 0xc2, 0xa6, 0x9b, 0xdd, 0x01});  // setmode -a
const std::string kSambaReadOnlyHidden =
    Bytes({0,    0, 5, 0, 5,    0,    0,    0,    0x11, 0,    0,    0,
           0x23, 0, 0, 0, 0xe4, 0xb1, 0x7d, 0xc2, 0xa6, 0x9b, 0xdd, 0x01});  // setmode +rh
const std::string kSambaDirectory =
    Bytes({0,    0, 5, 0, 5,    0,    0,    0,    0x11, 0,    0,    0,
           0x10, 0, 0, 0, 0xb5, 0x03, 0x7e, 0xc2, 0xa6, 0x9b, 0xdd, 0x01});  // mkdir

TEST(SambaRecord, EachVersionReadsAndRewritesInItsOwnForm) {
    struct Case {
        const char* what;
        std::string value;
        uint32_t attrib;
        bool hasChange;
    };
    const Case cases[] = {
        {"text only", std::string("0x21") + '\0', 0x21, false},
        {"text without its NUL", "0x2", 0x2, false},
        {"version 1", Record("0x20", 1, Fields(1, 0x20, kChange)), 0x20, true},
        {"version 2", Record("0x20", 2, Fields(2, 0x20, kChange)), 0x20, true},
        {"version 3 with a change time", Record("0x20", 3, Fields(3, 0x20, kChange)), 0x20, true},
        {"version 3 without", Record("0x20", 3, Fields(3, 0x20, kChange, 0x11)), 0x20, false},
        {"version 4", Record("0x820", 4, Fields(4, 0x820, 0)), 0x820, false},
        {"version 5", Record("0x20", 5, Fields(5, 0x20, 0)), 0x20, false},
        {"Samba 4.17", kSambaReadOnlyHidden, 0x23, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wa::DosAttrib d = wa::ParseDosAttrib(c.value);
        ASSERT_TRUE(d.readable) << d.why;
        EXPECT_EQ(d.attrib, c.attrib);
        EXPECT_EQ(d.hasChange, c.hasChange);
        if (c.hasChange) {
            EXPECT_EQ(d.changeTime, kChange);
        }

        // A shorter text moves the record; its version and other fields stay.
        std::string why;
        const std::string out = wa::RewriteDosAttrib(c.value, 0x1, 0, why);
        ASSERT_FALSE(out.empty()) << why;
        const wa::DosAttrib after = wa::ParseDosAttrib(out);
        EXPECT_EQ(after.form, d.form);
        EXPECT_EQ(after.version, d.version);
        EXPECT_EQ(after.attrib, 0x1u);
        EXPECT_EQ(after.changeTime, d.changeTime);
        const size_t nul = c.value.find('\0');
        if (nul == 0) {
            EXPECT_EQ(out.substr(0, out.find('\0')), "");  // no text is made up
        } else {
            EXPECT_EQ(out.substr(0, out.find('\0')), "0x1");
        }
        if (d.form == wa::DosAttrib::Record) {
            // Every byte after the attribute is the old one.
            const size_t tail = c.value.size() - (c.value.find(Le(c.attrib, 4), nul) + 4);
            EXPECT_EQ(out.substr(out.size() - tail), c.value.substr(c.value.size() - tail));
            EXPECT_EQ(wa::RewriteDosAttrib(out, c.attrib, 0, why), c.value) << "and back";
        }
    }
    // The change time moves only where the record holds one.
    std::string why;
    const std::string v3 = Record("0x20", 3, Fields(3, 0x20, kChange));
    EXPECT_EQ(wa::ParseDosAttrib(wa::RewriteDosAttrib(v3, 0, kChange + 5, why)).changeTime,
              kChange + 5);
    const std::string v5 = Record("0x20", 5, Fields(5, 0x20, 0));
    EXPECT_EQ(wa::RewriteDosAttrib(v5, 0, kChange, why), Record("0x0", 5, Fields(5, 0, 0)));
}

TEST(SambaRecord, MalformedAndUnknownValuesAreNotRewritten) {
    const std::string v3 = Record("0x20", 3, Fields(3, 0x20, kChange));
    struct Case {
        const char* what;
        std::string value;
        bool readable;  // the text still tells the attributes
    };
    const Case cases[] = {
        {"cut in the record", v3.substr(0, v3.size() - 3), true},
        {"cut after the text", v3.substr(0, 7), true},
        {"versions that differ", Record("0x20", 3, Fields(3, 0x20, 0)).replace(8, 1, "\4"), true},
        {"unknown version", Record("0x20", 9, Fields(3, 0x20, 0)), true},
        {"no text, cut record", kSambaCleared.substr(0, 12), false},
        {"text that is no number", std::string("0xzz") + '\0', false},
        {"empty", "", false},
        {"a long text", std::string("0x123456789") + '\0', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wa::DosAttrib d = wa::ParseDosAttrib(c.value);
        EXPECT_NE(d.form, wa::DosAttrib::Record);
        EXPECT_NE(d.form, wa::DosAttrib::TextOnly);
        EXPECT_EQ(d.readable, c.readable);
        if (c.readable) {
            EXPECT_EQ(d.attrib, 0x20u);
        }
        std::string why;
        EXPECT_EQ(wa::RewriteDosAttrib(c.value, 0x1, 0, why), "");
        EXPECT_FALSE(why.empty());
    }
}

class SambaShare : public ::testing::Test {
  protected:
    void SetUp() override {
        share = fx.Dir("share");
        if (setxattr(share.c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes here";
        removexattr(share.c_str(), "user.probe");
    }
    std::string Put(const std::string& rel, const std::string& record) {
        const std::string host = fx.File("share/" + rel, "hello");
        EXPECT_EQ(setxattr(host.c_str(), kSamba, record.data(), record.size(), 0), 0);
        return host;
    }
    static std::string Value(const std::string& host) {
        char buf[512];
        const ssize_t n = getxattr(host.c_str(), kSamba, buf, sizeof buf);
        return n < 0 ? std::string("<none>") : std::string(buf, static_cast<size_t>(n));
    }
    uint8_t Attr(const std::string& dos) {
        uint8_t a = 0xFF;
        EXPECT_EQ(dos::GetAttributes(dos, a), 0) << dos;
        return a;
    }
    // What a directory search shows, by name.
    std::map<std::string, uint8_t> Listed(const std::string& dir) {
        std::map<std::string, uint8_t> out;
        dos::DirSearch s;
        for (int rc = s.First(dir, "*.*", dos::AttrHidden | dos::AttrSystem | dos::AttrDirectory);
             rc == 0; rc = s.Next())
            if (s.Entry().name[0] != '.') out[s.Entry().name] = s.Entry().attrib;
        return out;
    }
    // What a walk's directory search shows, by name.
    std::map<std::string, uint8_t> Walked(const std::string& dir) {
        std::map<std::string, uint8_t> out;
        dos::WalkSearch w;
        EXPECT_EQ(w.Open(dir), 0);
        dos::DirEntry e;
        while (w.Next())
            if (w.Details(e)) out[e.name] = e.attrib;
        return out;
    }
    Fixture fx;
    std::string share;
};

TEST_F(SambaShare, RecordsAreTheFilesAttributesInEveryListing) {
    using namespace dos;
    const time_t t = Fixture::Time(2024, 1, 1);
    Put("cleared.txt", kSambaCleared);
    Put("rohidden.txt", kSambaReadOnlyHidden);
    Put("v3.txt", Record("0x4", 3, Fields(3, 0x4, wa::NtTime({t, 0}))));
    Put("v3late.txt", Record("0x0", 3, Fields(3, 0x0, wa::NtTime({t, 0}))));
    Put("v1.txt", Record("0x20", 1, Fields(1, 0x20, wa::NtTime({t, 0}))));
    Put("text.txt", std::string("0x2") + '\0');
    Put("cut.txt", kSambaCleared.substr(0, 10));
    fx.File("share/beside.txt", "made beside Samba, no record");
    const std::string dir = fx.Dir("share/sub");
    ASSERT_EQ(setxattr(dir.c_str(), kSamba, kSambaDirectory.data(), kSambaDirectory.size(), 0), 0);
    const std::string hiddenDir = fx.Dir("share/hid");
    const std::string hid = Record("0x12", 3, Fields(3, 0x12, 0));
    ASSERT_EQ(setxattr(hiddenDir.c_str(), kSamba, hid.data(), hid.size(), 0), 0);
    for (const char* f : {"cleared.txt", "rohidden.txt", "v3.txt", "v1.txt", "text.txt"})
        fx.SetTime(std::string("share/") + f, t);
    fx.SetTime("share/v3late.txt", t + 60);  // written beside Samba after its record

    const std::map<std::string, uint8_t> want = {
        {"CLEARED.TXT", 0},
        {"ROHIDDEN.TXT", AttrReadOnly | AttrHidden | AttrArchive},
        {"V3.TXT", AttrSystem},
        {"V3LATE.TXT", AttrArchive},
        {"V1.TXT", AttrArchive},
        {"TEXT.TXT", AttrHidden},
        {"CUT.TXT", AttrArchive},  // no record to tell: the view's own rules
        {"BESIDE.TXT", AttrArchive},
        {"SUB", AttrDirectory},
        {"HID", AttrDirectory | AttrHidden},
    };
    EXPECT_EQ(Listed("C:\\SHARE"), want);
    for (const auto& [name, attrib] : want) EXPECT_EQ(Attr("C:\\SHARE\\" + name), attrib) << name;
    // A walk sees neither hidden nor system entries.
    std::map<std::string, uint8_t> walked = want;
    for (const char* gone : {"ROHIDDEN.TXT", "V3.TXT", "TEXT.TXT", "HID"}) walked.erase(gone);
    EXPECT_EQ(Walked("C:\\SHARE"), walked);
}

TEST_F(SambaShare, SharesRootWithoutARecordIsToldByItsFirstEntries) {
    const std::string host = Put("a.txt", kSambaCleared);
    fx.File("share/b.txt", "b");
    EXPECT_EQ(Walked("C:\\SHARE")["A.TXT"], 0);
    EXPECT_EQ(Walked("C:\\SHARE")["B.TXT"], dos::AttrArchive);
    EXPECT_EQ(Listed("C:\\SHARE")["A.TXT"], 0);
}

TEST_F(SambaShare, AttribChangesTheRecordInItsVersionAndKeepsTheRest) {
    using namespace dos;
    const time_t t = Fixture::Time(2024, 1, 1);
    const std::string v3 = Put("v3.txt", Record("0x20", 3, Fields(3, 0x20, wa::NtTime({t, 0}))));
    fx.SetTime("share/v3.txt", t + 60);
    const std::string v5 = Put("v5.txt", kSambaCleared);
    const std::string v4 = Put("v4.txt", Record("0x20", 4, Fields(4, 0x20, 0)));

    // -A on a file changed since the record's change time: the change time
    // follows, or the bit would read as set at once.
    ASSERT_EQ(SetAttributes("C:\\SHARE\\V3.TXT", 0), 0);
    EXPECT_EQ(Attr("C:\\SHARE\\V3.TXT"), 0);
    wa::DosAttrib d = wa::ParseDosAttrib(Value(v3));
    EXPECT_EQ(d.version, 3);
    EXPECT_EQ(d.attrib, 0u);
    EXPECT_EQ(d.changeTime, wa::NtTime({t + 60, 0}));
    EXPECT_EQ(Value(v3).substr(0, 4), std::string("0x0") + '\0');
    // Written beside Samba again: archive.
    fx.SetTime("share/v3.txt", t + 120);
    EXPECT_EQ(Attr("C:\\SHARE\\V3.TXT"), AttrArchive);

    // +R +H +A on Samba 4.17's record: its form, no text made up; read-only
    // shows in the mode too.
    ASSERT_EQ(SetAttributes("C:\\SHARE\\V5.TXT", AttrReadOnly | AttrHidden | AttrArchive), 0);
    EXPECT_EQ(Value(v5), kSambaReadOnlyHidden.substr(0, 16) + kSambaCleared.substr(16));
    struct stat st;
    ASSERT_EQ(stat(v5.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(Attr("C:\\SHARE\\V5.TXT"), AttrReadOnly | AttrHidden | AttrArchive);
    // And back, through a read-only mode.
    ASSERT_EQ(SetAttributes("C:\\SHARE\\V5.TXT", 0), 0);
    EXPECT_EQ(Value(v5), kSambaCleared);
    EXPECT_EQ(Attr("C:\\SHARE\\V5.TXT"), 0);

    ASSERT_EQ(SetAttributes("C:\\SHARE\\V4.TXT", AttrSystem | AttrArchive), 0);
    EXPECT_EQ(Value(v4), Record("0x24", 4, Fields(4, 0x24, 0)));
    // No record of ours beside Windows' own.
    char c;
    EXPECT_LT(getxattr(v4.c_str(), "user.quarnex.attrib", &c, 1), 0);
}

// The owner of a read-only file changes its record (user attributes need
// write permission: lent for the change and given back).
TEST_F(SambaShare, OwnerChangesTheRecordOfAReadOnlyFile) {
    using namespace dos;
    const std::string host = Put("ro.txt", kSambaCleared);
    ASSERT_EQ(chmod(host.c_str(), 0444), 0);
    testing_support::AsOrdinaryUser(std::filesystem::path(fx.Root()).parent_path().string(), [&] {
        ASSERT_EQ(SetAttributes("C:\\SHARE\\RO.TXT", AttrReadOnly | AttrHidden), 0);
        EXPECT_EQ(wa::ParseDosAttrib(Value(host)).attrib, 0x3u);
        struct stat st;
        ASSERT_EQ(stat(host.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(Attr("C:\\SHARE\\RO.TXT"), AttrReadOnly | AttrHidden);
    });
}

TEST_F(SambaShare, RecordsThatCannotBeRewrittenRefuseWithTheReason) {
    using namespace dos;
    const std::string bad[] = {
        Put("cut.txt", Record("0x20", 3, Fields(3, 0x20, 0)).substr(0, 20)),
        Put("unknown.txt", Record("0x20", 7, Fields(5, 0x20, 0))),
        Put("junk.txt", std::string("0xqq") + '\0'),
    };
    for (const std::string& host : bad) {
        SCOPED_TRACE(host);
        const std::string before = Value(host);
        std::string dosPath;
        ASSERT_TRUE(ToDos(host, dosPath));
        EXPECT_EQ(SetAttributes(dosPath, 0), ErrAccess);
        const std::string why = TakeRefusalReason();
        EXPECT_NE(why.find("user.DOSATTRIB is not rewritten: "), std::string::npos) << why;
        EXPECT_EQ(TakeRefusalReason(), "");  // given once
        EXPECT_EQ(Value(host), before);
    }
    // A share mounted read-only: the same error, the reason the mount's.
    if (geteuid() == 0) {
        const std::string host = Put("ro/a.txt", kSambaCleared);
        const std::string ro = fx.Host("share/ro");
        ASSERT_EQ(mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr), 0);
        struct Unmount {
            std::string at;
            ~Unmount() {
                ReloadDrives();  // lets go of what the view kept open there
                umount2(at.c_str(), MNT_DETACH);
            }
        } unmount{ro};
        ASSERT_EQ(mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                  0);
        EXPECT_EQ(SetAttributes("C:\\SHARE\\RO\\A.TXT", AttrArchive | AttrHidden), ErrAccess);
        EXPECT_NE(TakeRefusalReason().find("Read-only file system"), std::string::npos);
        EXPECT_EQ(Value(host), kSambaCleared);
    }
    // A directory's record keeps its directory bit.
    const std::string dir = fx.Dir("share/d");
    ASSERT_EQ(setxattr(dir.c_str(), kSamba, kSambaDirectory.data(), kSambaDirectory.size(), 0), 0);
    ASSERT_EQ(SetAttributes("C:\\SHARE\\D", AttrHidden), 0);
    EXPECT_EQ(wa::ParseDosAttrib(Value(dir)).attrib, 0x12u);
    EXPECT_EQ(Attr("C:\\SHARE\\D"), AttrDirectory | AttrHidden);
}

// ---- NTFS through ntfs-3g -----------------------------------------------------

// A fresh NTFS image through ntfs-3g as drive N:.
class NtfsVolume : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
        ASSERT_TRUE(vol.Mounted());
        root = vol.Root();
        fx.AddDrive('N', root);
    }
    void Remount(const std::string& options) { ASSERT_TRUE(vol.Remount(options)); }
    static uint32_t NtfsAttrib(const std::string& host) {
        return testing_support::NtfsVolume::Attrib(host);
    }
    static void SetNtfsAttrib(const std::string& host, uint32_t v) {
        ASSERT_TRUE(testing_support::NtfsVolume::SetAttrib(host, v));
    }
    std::string File(const std::string& rel, const std::string& text = "x") {
        const std::string host = root + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        FILE* f = fopen(host.c_str(), "w");
        EXPECT_TRUE(f) << host;
        if (f) {
            fputs(text.c_str(), f);
            fclose(f);
        }
        return host;
    }
    Fixture fx;
    testing_support::NtfsVolume vol{fx.Outside("ntfs")};
    std::string root;
};

TEST_F(NtfsVolume, AttribRoundTripsAgreeWithTheVolumesOwnAttribute) {
    using namespace dos;
    const std::string host = File("report.txt");
    EXPECT_EQ(NtfsAttrib(host), 0x20u);  // ntfs-3g sets it on writing
    uint8_t a = 0;
    ASSERT_EQ(GetAttributes("N:\\REPORT.TXT", a), 0);
    EXPECT_EQ(a, AttrArchive);
    struct Step {
        uint8_t set;
        uint32_t volume;  // what getfattr shows afterwards
    };
    const Step steps[] = {
        {0, 0x80},  // -A: Windows' "normal"
        {AttrArchive, 0x20},
        {AttrArchive | AttrReadOnly, 0x21},
        {AttrArchive | AttrReadOnly | AttrHidden, 0x23},
        {AttrHidden, 0x02},
        {0, 0x80},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.set));
        ASSERT_EQ(SetAttributes("N:\\REPORT.TXT", s.set), 0);
        EXPECT_EQ(NtfsAttrib(host), s.volume);
        ASSERT_EQ(GetAttributes("N:\\REPORT.TXT", a), 0);
        EXPECT_EQ(a, s.set);
    }
    // Windows' bits other than ours stay (not content indexed 0x2000).
    SetNtfsAttrib(host, 0x2020);
    ASSERT_EQ(SetAttributes("N:\\REPORT.TXT", AttrReadOnly), 0);
    EXPECT_EQ(NtfsAttrib(host), 0x2001u);
    // Nothing of ours is stored on the volume.
    char c;
    EXPECT_LT(getxattr(host.c_str(), "user.quarnex.attrib", &c, 1), 0);
    // A directory: hidden and system are its own, archive is not shown.
    std::filesystem::create_directory(root + "/dir");
    ASSERT_EQ(SetAttributes("N:\\DIR", AttrHidden | AttrSystem), 0);
    EXPECT_EQ(NtfsAttrib(root + "/dir"), 0x36u);  // its archive bit as it was
    ASSERT_EQ(GetAttributes("N:\\DIR", a), 0);
    EXPECT_EQ(a, AttrDirectory | AttrHidden | AttrSystem);
    // The volume's root is hidden and system to Windows, not to a drive of this view.
    EXPECT_EQ(NtfsAttrib(root) & 0x06, 0x06u);
    ASSERT_EQ(GetAttributes("N:\\", a), 0);
    EXPECT_EQ(a, AttrDirectory);
    // Nor where it is mounted below a drive's root, listed or walked.
    fx.AddDrive('M', std::filesystem::path(root).parent_path().string());
    ASSERT_EQ(GetAttributes("M:\\MNT", a), 0);
    EXPECT_EQ(a, AttrDirectory);
    DirSearch s;
    ASSERT_EQ(s.First("M:\\", "MNT", AttrDirectory), 0);
    EXPECT_EQ(s.Entry().attrib, AttrDirectory);
    WalkSearch w;
    ASSERT_EQ(w.Open("M:\\"), 0);
    DirEntry e;
    bool seen = false;
    while (w.Next())
        if (w.Details(e) && e.name == "MNT") seen = e.attrib == AttrDirectory;
    EXPECT_TRUE(seen);
}

TEST_F(NtfsVolume, ReadOnlyMountRefusesTheChangeWithTheReason) {
    using namespace dos;
    const std::string host = File("a.txt");
    Remount("ro");
    EXPECT_EQ(SetAttributes("N:\\A.TXT", 0), ErrAccess);
    EXPECT_NE(TakeRefusalReason().find("Read-only file system"), std::string::npos);
    EXPECT_EQ(NtfsAttrib(host), 0x20u);
}

TEST_F(NtfsVolume, RealShortNamesAreTheEntriesDosNames) {
    using namespace dos;
    const std::string longName = File("Long File Name.txt");
    ASSERT_EQ(setxattr(longName.c_str(), "system.ntfs_dos_name", "LONGFI~1.TXT", 12, 0), 0);
    File("Long File Name Two.txt");  // no short name: an alias, never LONGFI~1.TXT
    // A plain name that a real short name claims gives way to it.
    const std::string plain = File("progra~1");
    const std::string programs = File("Program Files");
    ASSERT_EQ(setxattr(programs.c_str(), "system.ntfs_dos_name", "PROGRA~1", 8, 0), 0);
    dos::ReloadDrives();
    std::map<std::string, std::string> names;
    DirSearch s;
    for (int rc = s.First("N:\\", "*.*", 0); rc == 0; rc = s.Next()) names[s.Entry().name] = "";
    EXPECT_TRUE(names.count("LONGFI~1.TXT"));
    EXPECT_TRUE(names.count("PROGRA~1"));
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(DosName(root, "Long File Name.txt"), "LONGFI~1.TXT");
    EXPECT_EQ(DosName(root, "Program Files"), "PROGRA~1");
    EXPECT_NE(DosName(root, "progra~1"), "PROGRA~1");
    std::string resolved;
    ASSERT_EQ(ToHost("N:\\LONGFI~1.TXT", resolved), 0);
    EXPECT_EQ(resolved, longName);
}

}  // namespace
