/*
 * Tests how TProjectData exchanges its RSS feed, mailbox and SMTP entries with fixed-size transmit
 * records, and how it refuses slot numbers out of range. Feeds hold their update interval in
 * seconds but are set and read in minutes. Mailbox intervals have a floor of ten. A password
 * travels as 17 bytes of its encryption in a 49-byte field, and taking a record back must not
 * replace a longer stored password with a garbled prefix. LogLines captures the project log so
 * that refused operations can be counted and checked for leaked passwords.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "ProjectTestSupport.h"

using namespace anvira;

namespace {

// Collects the log lines of the project model.
class LogLines {
public:
    // Installs the log hook for the object's lifetime and removes it in the destructor, so only
    // one LogLines may exist at a time; the loop below makes a new one per case.
    LogLines() { SetProjectLogHook([this](const std::string& l) { lines.push_back(l); }); }
    ~LogLines() { SetProjectLogHook({}); }
    std::vector<std::string> lines;
};

} // namespace

TEST(Feeds, UpdateIsHeldInMinutes) {
    TProjectData d;
    EXPECT_EQ(d.GetFeedUpdate3(), 10);
    d.SetFeedUpdate3(2);
    // 2 minutes are stored as 120 seconds.
    EXPECT_EQ(d.GetFeedTransmit(3).UpdateInterval, 120);
    EXPECT_EQ(d.GetFeedUpdate3(), 2);
    d.ClearModified();
    d.SetFeedUpdate3(2);
    EXPECT_FALSE(d.GetModified());
    RSS_Feed_Url r;
    r.Data.Index = 3;
    r.Data.UpdateInterval = 59;
    d.SetFeedTransmit(r);
    // 59 seconds read as 0 minutes, because the conversion drops the remainder.
    EXPECT_EQ(d.GetFeedUpdate3(), 0);
}

TEST(Feeds, FullWidthUrlHasNoTerminatorAndComesBackWhole) {
    TProjectData d;
    const std::string url(240, 'u');
    // Only 240 characters are kept; at that width the transmit field has no terminating zero, so
    // the check copies exactly 240 bytes.
    d.SetFeedURL0(url + "cut");
    EXPECT_EQ(d.GetFeedURL0(), url);
    const auto t = d.GetFeedTransmit(0);
    EXPECT_EQ(std::string(t.Url.data(), 240), url);
}

TEST(Feeds, TakingAFeedReplacesOnlyIntervalActiveAndUrl) {
    TProjectData d;
    d.SetFeedURL2("http://a");
    d.ClearModified();
    RSS_Feed_Url same;
    same.Header.PacketNumber = 5;
    same.Data = d.GetFeedTransmit(2);
    // The record carries the slot's own data plus a packet number; the header does not count as a
    // change, so the flag stays clear.
    EXPECT_TRUE(d.SetFeedTransmit(same));
    EXPECT_FALSE(d.GetModified());
    RSS_Feed_Url other = same;
    FixedTextSet(other.Data.Url, "http://b");
    other.Data.Active = 1;
    other.Data.UpdateInterval = 30;
    EXPECT_TRUE(d.SetFeedTransmit(other));
    EXPECT_TRUE(d.GetModified());
    EXPECT_EQ(d.GetFeedURL2(), "http://b");
    EXPECT_TRUE(d.GetFeedActive2());
    // The index stays 2: only interval, active flag and URL are taken from the record.
    EXPECT_EQ(d.GetFeedTransmit(2).Index, 2);
}

TEST(Feeds, NumbersOutOfRangeAreRefusedWithALogLine) {
    LogLines log;
    TProjectData d;
    RSS_Feed_Url r;
    r.Data.Index = 8;
    FixedTextSet(r.Data.Url, "http://evil");
    EXPECT_FALSE(d.SetFeedTransmit(r));
    EXPECT_FALSE(d.GetModified());
    d.SetFeedURL("x", -1);
    EXPECT_EQ(d.GetFeedURL(9), "");
    EXPECT_FALSE(d.GetModified());
    // One log line for each refusal: the record with index 8, the setter with -1 and the getter
    // with 9.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[0].find("SetFeedTransmit"), std::string::npos);
    EXPECT_NE(log.lines[0].find("8"), std::string::npos);
}

TEST(Mailboxes, UpdateHasAMinimumOfTen) {
    TProjectData d;
    // 5 is raised to the floor of 10 as it is stored.
    d.SetPostfachUpdate(5, 0);
    EXPECT_EQ(d.GetPostfachUpdate(0), 10);
    d.ClearModified();
    d.SetPostfachUpdate(5, 0); // differs from 10, stores 10 again and marks
    EXPECT_TRUE(d.GetModified());
    EXPECT_EQ(d.GetPostfachUpdate(0), 10);
}

TEST(Mailboxes, ReadingAStoredValueBelowTenRaisesIt) {
    TProjectData d;
    EMAIL_Postfach r;
    r.Data.Index = 1;
    r.Data.UpdateInterval = 3;
    d.SetPostfachTransmit(r); // stores 10 through the setter
    d.ClearModified();
    std::string file = projecttest::TempPath("low_update.lomv");
    projecttest::WriteFile(file, "PostfachUpdate1=3\r\n");
    // The file line holds 3 and loading leaves the flag clear; the getter then raises the value to
    // 10 and marks the record at that point.
    d.LoadFromFile(file);
    EXPECT_FALSE(d.GetModified());
    EXPECT_EQ(d.GetPostfachUpdate(1), 10);
    EXPECT_TRUE(d.GetModified());
    std::remove(file.c_str());
}

TEST(Mailboxes, TransmitCarriesTheFirst17BytesOfTheEncryption) {
    TProjectData d;
    const auto r = d.GetPostfachTransmit(3); // empty password
    const auto enc = TProjectData::EncryptString("");
    // The first 17 bytes of the encryption go into the 49-byte Password field; byte 16 and every
    // byte after it are zero.
    EXPECT_EQ(std::memcmp(r.Password.data(), enc->Memory(), 17), 0);
    EXPECT_EQ(r.Password[16], '\0');
    for (size_t i = 17; i < 49; ++i)
        EXPECT_EQ(r.Password[i], '\0');
    EXPECT_EQ(r.Index, 3);
    EXPECT_EQ(r.Port, 110);
}

TEST(Mailboxes, ReceivedRecordIsTakenBack) {
    TProjectData src;
    src.SetPostfachName(std::string(40, 'N'), 2);
    src.SetPostfachUserName("benutzer", 2);
    src.SetPostfachServerName("pop.example.de", 2);
    src.SetPostfachPasswort("kurz", 2);
    src.SetPostfachPort(995, 2);
    src.SetPostfachAktiv(1, 2);
    EMAIL_Postfach rec;
    rec.Data = src.GetPostfachTransmit(2);
    TProjectData d;
    // A full 40-character name survives the record, and the short password is recovered from its
    // 17 transmitted bytes.
    EXPECT_TRUE(d.SetPostfachTransmit(rec));
    EXPECT_EQ(d.GetPostfachName(2), std::string(40, 'N'));
    EXPECT_EQ(d.GetPostfachUserName(2), "benutzer");
    EXPECT_EQ(d.GetPostfachServerName(2), "pop.example.de");
    EXPECT_EQ(d.GetPostfachPasswort(2), "kurz");
    EXPECT_EQ(d.GetPostfachPort(2), 995);
    EXPECT_EQ(d.GetPostfachAktiv(2), 1);
    EXPECT_TRUE(d.GetModified());
}

// A password of 16 or more characters reaches the device only in part; taking the record
// back must keep the stored one rather than a garbled text.
TEST(Mailboxes, LongPasswordCarriedInPartStaysAsStored) {
    struct Case {
        std::string stored;
        std::string onDevice;
        std::string expected;
        bool logged;
    } cases[] = {
        {"ein sehr langes Kennwort", "ein sehr langes Kennwort", "ein sehr langes Kennwort", false},
        {"sechzehn Zeichen", "sechzehn Zeichen", "sechzehn Zeichen", false},
        {"alt", "neu", "neu", false},
        {"altes langes Kennwort", "ein anderes langes Kennwort", "altes langes Kennwort", true},
    };
    // Per case: a long password equal to the stored one keeps it, 16 characters fit whole, a short
    // differing one is taken, and a long differing one cannot be recovered from its prefix. In
    // that last case the stored password stays, and one log line is written for the mailbox and
    // one for SMTP.
    for (const auto& c : cases) {
        LogLines log;
        TProjectData device;
        device.SetPostfachPasswort(c.onDevice, 0);
        device.SetSMTPPasswort(c.onDevice);
        EMAIL_Postfach box;
        box.Data = device.GetPostfachTransmit(0);
        EMAIL_Smtp smtp;
        smtp.Data = device.GetSMTPTransmit();
        TProjectData d;
        d.SetPostfachPasswort(c.stored, 0);
        d.SetSMTPPasswort(c.stored);
        d.ClearModified();
        d.SetPostfachTransmit(box);
        d.SetSMTPTransmit(smtp);
        EXPECT_EQ(d.GetPostfachPasswort(0), c.expected) << c.onDevice;
        EXPECT_EQ(d.GetSMTPPasswort(), c.expected) << c.onDevice;
        EXPECT_EQ(log.lines.size(), c.logged ? 2u : 0u) << c.onDevice;
        // The log lines name neither the stored nor the received password.
        for (const auto& l : log.lines) {
            EXPECT_EQ(l.find(c.stored), std::string::npos);
            EXPECT_EQ(l.find(c.onDevice), std::string::npos);
        }
    }
}

TEST(Mailboxes, FullEncryptionFromTheDeviceIsDecryptedWhole) {
    const std::string pw = "zweiunddreissig Zeichen Kennwort";
    ASSERT_EQ(pw.size(), 32u);
    auto enc = TProjectData::EncryptString(pw);
    EMAIL_Postfach rec;
    rec.Data.Index = 4;
    // All 49 bytes of the encryption are supplied, so the full 32-character password can be
    // decrypted.
    std::memcpy(rec.Data.Password.data(), enc->Memory(), 49);
    TProjectData d;
    d.SetPostfachTransmit(rec);
    EXPECT_EQ(d.GetPostfachPasswort(4), pw);
}

TEST(Mailboxes, NumberAboveFourIsRefused) {
    LogLines log;
    TProjectData d;
    EMAIL_Postfach rec;
    rec.Data.Index = 5;
    FixedTextSet(rec.Data.Name, "x");
    // Index 5 is past the last mailbox: nothing is taken, the flag stays clear and one log line is
    // written.
    EXPECT_FALSE(d.SetPostfachTransmit(rec));
    EXPECT_FALSE(d.GetModified());
    EXPECT_EQ(log.lines.size(), 1u);
    // Slot 7 is ignored by both the setter and the getter.
    d.SetPostfachName("y", 7);
    EXPECT_EQ(d.GetPostfachName(7), "");
}

TEST(Smtp, TransmitLayout) {
    TProjectData d;
    d.SetSMTPPort(587);
    d.SetSMTPAfterPOP(1);
    d.SetSMTPUserName(std::string(45, 'u'));
    d.SetSMTPSender("absender@example.de");
    d.SetSMTPPasswort("smtp");
    // The 45-character user name is cut to 39 in the record, and the password field again holds
    // the first 17 bytes of the encryption.
    const auto r = d.GetSMTPTransmit();
    EXPECT_EQ(r.Port, 587);
    EXPECT_EQ(r.AfterPop, 1);
    EXPECT_EQ(FixedTextGet(r.UserName), std::string(39, 'u'));
    EXPECT_EQ(FixedTextGet(r.Sender), "absender@example.de");
    auto enc = d.GetSMTPPasswortEncrypted();
    EXPECT_EQ(std::memcmp(r.Password.data(), enc->Memory(), 17), 0);
    EMAIL_Smtp back;
    back.Data = r;
    TProjectData e;
    // Taking the record back recovers the short password and the port.
    e.SetSMTPTransmit(back);
    EXPECT_EQ(e.GetSMTPPasswort(), "smtp");
    EXPECT_EQ(e.GetSMTPPort(), 587);
}
