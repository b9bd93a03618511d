/*
 * Checks how ProfileFile parses integers, looks up values by section and key, and edits an INI
 * file in place. The parser cases are pure text; the other tests work in a temporary directory,
 * where writeFile puts down exact bytes before a ProfileFile acts on the path. Writes are judged
 * by the whole file read back with readFile, so a changed line end, comment or neighbouring key
 * fails as surely as a wrong value. Tables hold the larger sets of cases, and the failure text
 * tells which row went wrong.
 */
#include "settings/ProfileFile.h"
#include "SettingsFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

class ProfileFileTest : public ::testing::Test {
protected:
    // Must stay above path, whose initialiser calls dir.filePath(). GoogleTest builds a new
    // fixture for each test, so no file carries over from one test to the next.
    QTemporaryDir dir;
    QString path = dir.filePath("test.ini");
};

TEST(ProfileFileParse, IntegerForms) {
    // Leading blanks pass but trailing ones do not: "  12" is 12, while "12 " has no value.
    // Decimal text must fit a signed 32-bit integer, so 2147483648 is refused. Hexadecimal may
    // fill all 32 bits, so 0xFFFFFFFF comes out as -1, and 0x100000000, which needs 33 bits, is
    // refused.
    const struct {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"3", 3},
        {"0x3", 3},
        {"0X1f", 31},
        {"$10", 16},
        {"$ff", 255},
        {"-5", -5},
        {"+7", 7},
        {"  12", 12},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1}, // a hexadecimal value is a 32-bit pattern
        {"three", std::nullopt},
        {"3abc", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"0xG", std::nullopt},
        {"1f", std::nullopt}, // hexadecimal digits without a prefix
        {"1.5", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0x100000000", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // a non-ASCII digit
    };
    // Decoding as UTF-8 turns the two bytes of the non-ASCII digit into one character before the
    // parser sees them.
    for (const auto& c : cases)
        EXPECT_EQ(ProfileFile::parseInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST_F(ProfileFileTest, ReadsLikeTheProfileFunctions) {
    // Line ends are mixed on purpose: CRLF down to [BusSetup], then LF, then none at all after the
    // last value.
    writeFile(path, "; comment=1\r\n"
                    "[Other]\r\n"
                    "COM=9\r\n"
                    "\r\n"
                    "[busSETUP]\r\n"
                    "  com  =  0x3  \r\n"
                    "Poll=\r\n"
                    "Name=\"quoted text\"\r\n"
                    ";Hidden=4\r\n"
                    "NoEquals\r\n"
                    "Dup=first\r\n"
                    "Dup=second\r\n"
                    "Bad=three\r\n"
                    "[BusSetup]\r\n"
                    "Later=1\r\n"
                    "[Last]\n"
                    "Tail=end");
    const ProfileFile file(path);
    const struct {
        const char* section;
        const char* key;
        const char* text; // readString with fallback "def"
        int32_t number;   // readInteger with fallback -1
    } cases[] = {
        {"BusSetup", "COM", "0x3", 3}, // names compare case-insensitively, blanks trimmed
        {"Other", "com", "9", 9},      // same key in another section
        {"BusSetup", "Poll", "", -1},  // empty value: empty text, default number
        {"BusSetup", "Name", "quoted text", -1},
        {"BusSetup", "Hidden", "def", -1}, // commented out
        {"BusSetup", "NoEquals", "def", -1},
        {"BusSetup", "Dup", "first", -1}, // the first key wins
        {"BusSetup", "Bad", "three", -1},
        {"BusSetup", "Later", "def", -1}, // only the first section of a name counts
        {"Last", "Tail", "end", -1},      // last line without newline
        {"Missing", "COM", "def", -1},
        {"BusSetup", "Missing", "def", -1},
    };
    // Each row is read both ways: "0x3" is the text 0x3 and the number 3, while "three" is found
    // as text but gives the fallback as a number. No row stores -1, so a -1 here means the
    // fallback was used.
    for (const auto& c : cases) {
        EXPECT_EQ(file.readString(c.section, c.key, "def"), QString(c.text))
            << c.section << "/" << c.key;
        EXPECT_EQ(file.readInteger(c.section, c.key, -1), c.number) << c.section << "/" << c.key;
    }
}

TEST_F(ProfileFileTest, ReadingAFileThatIsNotThereGivesDefaults) {
    const ProfileFile missing(dir.filePath("none.ini"));
    EXPECT_EQ(missing.readString("S", "K", "def"), "def");
    EXPECT_EQ(missing.readInteger("S", "K", 42), 42);
    // A path that exists but names a directory has to behave like a missing file.
    const ProfileFile directory(dir.path());
    EXPECT_EQ(directory.readInteger("S", "K", 42), 42);
}

TEST_F(ProfileFileTest, WritesInPlaceKeepingTheRest) {
    // before and after are complete file contents. A replaced last line keeps its missing newline
    // (COM=3), but an appended key first ends the old last line and then its own: "COM=2" becomes
    // "COM=2\nPoll=1\n".
    const struct {
        const char* name;
        const char* before; // nullptr: no file
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"new file", nullptr, "BusSetup", "COM", "2", "[BusSetup]\nCOM=2\n"},
        {"empty file", "", "BusSetup", "COM", "2", "[BusSetup]\nCOM=2\n"},
        {"replace, keep key spelling and neighbours",
         "; mine\n[A]\nx=1\n\n[busSetup]\n; note\ncom = 7\nPoll=5\n", "BusSetup", "COM", "2",
         "; mine\n[A]\nx=1\n\n[busSetup]\n; note\ncom=2\nPoll=5\n"},
        {"new key goes after the section's last line, before the blank line",
         "[BusSetup]\nCOM=2\n\n[Other]\ny=1\n", "busSETUP", "Poll", "100",
         "[BusSetup]\nCOM=2\nPoll=100\n\n[Other]\ny=1\n"},
        {"new section at the end after a blank line", "[Other]\ny=1\n", "BusSetup", "COM", "2",
         "[Other]\ny=1\n\n[BusSetup]\nCOM=2\n"},
        {"file without final newline, key appended", "[BusSetup]\nCOM=2", "BusSetup", "Poll", "1",
         "[BusSetup]\nCOM=2\nPoll=1\n"},
        {"file without final newline, value replaced", "[BusSetup]\nCOM=2", "BusSetup", "COM", "3",
         "[BusSetup]\nCOM=3"},
        {"line ends of the file kept", "[Other]\r\ny=1\r\n", "BusSetup", "COM", "2",
         "[Other]\r\ny=1\r\n\r\n[BusSetup]\r\nCOM=2\r\n"},
        {"only the first of two sections", "[S]\na=1\n[T]\n[S]\na=9\n", "s", "A", "5",
         "[S]\na=5\n[T]\n[S]\na=9\n"},
        {"empty value", "[S]\na=1\n", "S", "a", "", "[S]\na=\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[S]\na=1\n", "S", "a", "2", "\xEF\xBB\xBF[S]\na=2\n"},
    };
    for (const auto& c : cases) {
        // The rows share one path, so the previous row's file goes first; a row with nullptr then
        // really starts without a file.
        QFile::remove(path);
        if (c.before)
            writeFile(path, c.before);
        ProfileFile file(path);
        EXPECT_TRUE(file.writeString(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(readFile(path), QByteArray(c.after)) << c.name;
        // The object that did the writing must see the new value too, without being built again.
        EXPECT_EQ(file.readString(c.section, c.key, "def"), QString(c.value)) << c.name;
    }
}

TEST_F(ProfileFileTest, CreatesMissingDirectories) {
    // Neither a nor a/b exists yet, so two levels have to be made.
    ProfileFile file(dir.filePath("a/b/test.ini"));
    EXPECT_TRUE(file.writeString("S", "K", "v"));
    EXPECT_EQ(readFile(dir.filePath("a/b/test.ini")), "[S]\nK=v\n");
}

TEST_F(ProfileFileTest, FailedWritesReturnFalseAndLeaveTheFile) {
    writeFile(path, "[S]\nK=old\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser | QFile::ReadOther);
    EXPECT_FALSE(ProfileFile(path).writeString("S", "K", "new")) << "read-only file";
    EXPECT_EQ(readFile(path), "[S]\nK=old\n");
    // Write permission comes back here so that the refusals further down are due to their texts
    // and not to a read-only file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    ASSERT_TRUE(QDir(dir.path()).mkdir("dir.ini"));
    EXPECT_FALSE(ProfileFile(dir.filePath("dir.ini")).writeString("S", "K", "v"))
        << "a directory in the way";

    // plain is an ordinary file, so no directory can be made beneath it.
    writeFile(dir.filePath("plain"), "x");
    EXPECT_FALSE(ProfileFile(dir.filePath("plain/sub/test.ini")).writeString("S", "K", "v"))
        << "a directory that cannot be created";

    // Texts that would split or fake lines are refused instead of corrupting the file.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } unsafe[] = {
        {"S", "K", "a\nB=1"}, {"S", "K", "a\rb"}, {"S]x", "K", "v"}, {"S", "K=1", "v"},
        {"S", "[K]", "v"},    {"S", ";K", "v"},   {"", "K", "v"},    {"S", " ", "v"},
    };
    // Written as they are, "a\nB=1" would add a key B, "K=1" would be read as key K, "[K]" as a
    // section and ";K" as a comment. An empty section or a blank key is refused as well.
    for (const auto& u : unsafe)
        EXPECT_FALSE(ProfileFile(path).writeString(u.section, u.key, u.value)) << u.key;
    EXPECT_EQ(readFile(path), "[S]\nK=old\n");
}

} // namespace
