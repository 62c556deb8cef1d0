// What a user who may not open the modem's ports, or run pppd, is told: the
// group read from the refused file, the command, and when the window tells it.

#include "AccessAdvice.h"
#include "DialTexts.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <fstream>

using namespace tessaro;

namespace {

// A temporary device directory whose "ttyUSB2" belongs to a group other than
// the fallback: root hands it to uucp, anyone else keeps their own group.
class DeviceDirectory : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/access-advice-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        port_ = directory_ / "ttyUSB2";
        std::ofstream(port_) << "";
        if (::geteuid() == 0) {
            const group* uucp = ::getgrnam("uucp");
            ASSERT_NE(uucp, nullptr);
            ASSERT_EQ(::chown(port_.c_str(), static_cast<uid_t>(-1), uucp->gr_gid), 0);
            group_ = "uucp";
        } else {
            const group* own = ::getgrgid(::getegid());
            ASSERT_NE(own, nullptr);
            group_ = own->gr_name;
        }
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::filesystem::path directory_, port_;
    std::string group_;
};

}  // namespace

TEST_F(DeviceDirectory, TheGroupIsReadFromTheRefusedNode)
{
    EXPECT_EQ(OwningGroup(port_), group_);
    EXPECT_EQ(PortDevicePath("ttyUSB2", directory_.string()), port_);
    EXPECT_EQ(PortDevicePath("ttyUSB7", directory_.string()), "/dev/ttyUSB7") << "not in the directory";
    EXPECT_EQ(PortDevicePath("ttyUSB2", ""), "/dev/ttyUSB2");

    // Nothing to read, or only root's group: the group Debian gives the file.
    EXPECT_EQ(GroupToJoin(directory_ / "missing", "dialout"), "dialout");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(port_.c_str(), static_cast<uid_t>(-1), 0), 0);
        EXPECT_EQ(GroupToJoin(port_, "dialout"), "dialout");
    }
}

TEST_F(DeviceDirectory, TheWindowIsToldWhenTheRefusedPortsChangeAndTheBalloonOnce)
{
    TPortAccessNotice notice(directory_.string());
    EXPECT_FALSE(notice.OnPass({})) << "nothing refused, nothing to tell";

    const auto first = notice.OnPass({"ttyUSB2", "ttyUSB4"});
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->balloon);
    EXPECT_EQ(first->group, group_);
    EXPECT_EQ(first->text, PortAccessText("ttyUSB2", group_));
    for (const std::string& part : std::vector<std::string>{"ttyUSB2", "sudo adduser \"$USER\" " + group_, "log in again"})
        EXPECT_NE(first->text.find(part), std::string::npos) << part << " in: " << first->text;

    EXPECT_FALSE(notice.OnPass({"ttyUSB2", "ttyUSB4"})) << "the same passes again: told already";
    EXPECT_FALSE(notice.OnPass({})) << "permitted now";
    const auto again = notice.OnPass({"ttyUSB2"});
    ASSERT_TRUE(again) << "refused once more: the message line again";
    EXPECT_FALSE(again->balloon) << "but the balloon only once a run";
}

TEST(DialAccessTexts, PppdAndThePeersDirectoryNameDipAndTheDialPortItsOwnGroup)
{
    const std::string pppd = DialErrorText(DialupError::NotPermitted, {}, "/nonexistent/pppd");
    EXPECT_NE(pppd.find("/nonexistent/pppd"), std::string::npos) << pppd;
    EXPECT_NE(pppd.find("sudo adduser \"$USER\" dip"), std::string::npos) << pppd;
    // A character device with no group to join: the modem ports' group.
    const std::string port = DialErrorText(DialupError::NotPermitted, {}, "/dev/null");
    EXPECT_NE(port.find("sudo adduser \"$USER\" dialout"), std::string::npos) << port;
    // Without a subject the general text stays.
    EXPECT_EQ(DialErrorText(DialupError::NotPermitted), DialupErrorText(DialupError::NotPermitted));
}
