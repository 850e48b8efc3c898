// The payment journal is written on a full disk and through a symbolic link.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "reader/payment_fixture.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;

// The journal record before the payment; its remaining value 5000 is the value the fixture puts on
// the card, so the payment below starts from the state this record describes.
constexpr const char* kOldRecord =
    "{payTime:'16/10/2011 10:00:00',strCardNo:'12345678',deduct:50,receiptNo:'CH1-R0005677',clubhouseID:'CH1',"
    "octopusDeviceID:'1715004',octopusOldRemainingValue:'5050',octopusRemainingValue:'5000',"
    "octopusCardManufactureID:'MF01'}\r\n";
// What one deduct of 1250 from 5000 leaves (old value 5000, remaining 3750); both tests expect the
// journal to hold this record alone, so the old one is replaced rather than appended to.
constexpr const char* kNewRecord =
    "{payTime:'17/10/2011 23:59:59',strCardNo:'12345678',deduct:1250,receiptNo:'CH1-R0005678',clubhouseID:'CH1',"
    "octopusDeviceID:'1715004',octopusOldRemainingValue:'5000',octopusRemainingValue:'3750',"
    "octopusCardManufactureID:'MF01'}\r\n";

// Binary mode keeps the records' \r\n line ends byte for byte, and the stream truncates any
// earlier content.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Gives the whole file's bytes, or an empty string when the file cannot be opened.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PaymentJournal : public test::PaymentTest {
protected:
    // The reader is scripted to report 3750 left after the deduct, which is 5000 minus 1250.
    bool pay() {
        env.reader->queue("Deduct", 3750);
        return octopus->mtdDeductTxn(1250, "R0005678", "OP1", "CH1", "CH1-R0005678", 20);
    }
    bool toldOfAnUnwrittenRecord() const {
        for (const auto& b : boxes())
            if (b.title == "Record Not Written") return true;
        return false;
    }
};

// C:\DOV\Log on a 64 KiB tmpfs of its own, unmounted afterwards.
class FullDisk : public PaymentJournal {
protected:
    // The base set-up runs first so the log folder exists and is already emptied; the tmpfs then
    // mounts over it, hiding whatever the folder held.
    void SetUp() override {
        PaymentJournal::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        ASSERT_EQ(::mount("tmpfs", log().c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0) << std::strerror(errno);
        mounted_ = true;
    }
    // Unmounts only after a successful mount, and before the base tear-down so the base sees the
    // ordinary folder again.
    void TearDown() override {
        if (mounted_) {
            EXPECT_EQ(::umount(log().c_str()), 0) << std::strerror(errno);
        }
        PaymentJournal::TearDown();
    }
    fs::path log() const { return env.drive.path("DOV/Log"); }

    // Fills the file system to its last page; the number of bytes written.
    std::size_t fill() const {
        // Writes whole pages until a write returns 0 or fails (the disk is full); only bytes
        // actually written are counted.
        const int fd = ::open((log() / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        const std::string page(4096, 'f');
        std::size_t total = 0;
        for (ssize_t n; (n = ::write(fd, page.data(), page.size())) > 0;) total += static_cast<std::size_t>(n);
        ::close(fd);
        return total;
    }

private:
    bool mounted_ = false;
};

TEST_F(FullDisk, TheJournalIsRewrittenInPlaceWhenNoNewPageIsFree) {
    writeText(log() / "SD.log", kOldRecord);
    // Both files exist before the disk fills, so the payment needs no new page for either: the
    // journal's page and the API log's page each have room left.
    writeText(log() / "API_20111017.log", "17/10/2011 08:00:00\tInitComm\t0\r\n");  // its page has room left
    ASSERT_GT(fill(), 0u);
    // The disk is full: not one more page for a new file.
    std::ofstream probe(log() / "probe", std::ios::binary);
    probe << std::string(4096, 'x') << std::flush;
    ASSERT_FALSE(probe.good()) << "the disk must be full for this test";
    probe.close();
    fs::remove(log() / "probe");

    EXPECT_TRUE(pay());
    EXPECT_EQ(readText(log() / "SD.log"), kNewRecord);
    EXPECT_FALSE(toldOfAnUnwrittenRecord());
    EXPECT_EQ(messages("Deduct"), (std::vector<std::string>{"12345678, 1250, 3750"}));
    // A temporary name beginning with a dot that was left behind in the folder would fail here.
    for (const auto& entry : fs::directory_iterator(log()))
        EXPECT_EQ(entry.path().filename().string().front() == '.', false) << "no litter: " << entry.path();
}

TEST_F(PaymentJournal, AJournalThatIsALinkIsWrittenThroughToItsTarget) {
    const fs::path journals = env.drive.path("journals");
    fs::create_directories(journals);
    writeText(journals / "counter-1.log", kOldRecord);
    const fs::path link = env.drive.path("DOV/Log/SD.log");
    // The target is resolved from the link's own folder DOV/Log, so two levels up reaches the
    // drive's journals folder.
    fs::create_symlink("../../journals/counter-1.log", link);  // relative to the link's folder

    EXPECT_TRUE(pay());
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(link), "../../journals/counter-1.log");
    EXPECT_EQ(readText(journals / "counter-1.log"), kNewRecord);
    // The component reads its last deduct back through the link, giving the record just written.
    EXPECT_EQ(octopus->mtdGetOctopusLastSuccessDeduct(), kNewRecord);
    EXPECT_FALSE(toldOfAnUnwrittenRecord());
}

}  // namespace
}  // namespace zan_pos
