/*
 * Tests the language-module side of TextTable: how a module's file name is built from the program
 * path, how a module's [Texts] section is read and unescaped, and how a language chosen per
 * program replaces the whole text table. The fixture writes the chosen extension as a registry
 * value named by the program path under the user's locale key. It reloads the base texts after
 * each test, because the text table is shared state and a loaded module would otherwise carry into
 * later tests.
 */
#include "app/include/TextTable.h"

#include <gtest/gtest.h>

#include "platform/profile/Registry.h"
#include "testing/support/Sandbox.h"

namespace {

class LanguageModule : public testsupport::Sandbox {
protected:
    // The base table is reloaded before the sandbox is torn down, so a test that replaced the
    // table, or failed halfway through, leaves the built-in texts for the next test.
    void TearDown() override {
        anvira::TextTable::LoadBaseTexts();
        Sandbox::TearDown();
    }
    // The program path lies inside the sandbox and need not exist; only the module path and the
    // registry value name are derived from it.
    std::string Program() const { return root + "/program/anvira"; }
    // Stores the chosen extension under the program's full path, which is what ChosenLanguage
    // looks up.
    void Choose(const std::string& extension) {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\Borland\\Locales", true));
        reg.WriteString(Program(), extension);
    }
};

TEST_F(LanguageModule, FileSitsBesideTheProgram) {
    // The program's own extension is replaced, so "anvira.exe" and "anvira" both give
    // "anvira.ENU". A dot in a folder name, as in "an.vira", is not taken as an extension.
    EXPECT_EQ(anvira::TextTable::LanguageModuleFile("/opt/anvira/anvira", "ENU"), "/opt/anvira/anvira.ENU");
    EXPECT_EQ(anvira::TextTable::LanguageModuleFile("/opt/anvira/anvira.exe", "ENU"), "/opt/anvira/anvira.ENU");
    EXPECT_EQ(anvira::TextTable::LanguageModuleFile("/opt/an.vira/anvira", "ENU"), "/opt/an.vira/anvira.ENU");
}

TEST_F(LanguageModule, TextsAreUnescapedAndUnlistedIdsEmpty) {
    WriteFile(root + "/m.ENU",
              "; English\n[Texts]\n8=&OK\n41=Error\n83=\"Save project as \"\n27=Errors.\\nCheck:\\r\\n\\\\x\\q\n"
              "247=1250\n0=zero\n252=beyond\n+5=sign\n[Other]\n9=other\n");
    std::map<int, std::string> table;
    ASSERT_TRUE(anvira::TextTable::ReadLanguageModule(root + "/m.ENU", table));
    EXPECT_EQ(table, (std::map<int, std::string>{
                         {8, "&OK"}, {41, "Error"}, {83, "Save project as "}, {27, "Errors.\nCheck:\r\n\\x\\q"},
                         {247, "1250"}}));
    // A missing file reads as false.
    EXPECT_FALSE(anvira::TextTable::ReadLanguageModule(root + "/missing.ENU", table));
}

TEST_F(LanguageModule, ChosenLanguageReplacesTheTableAtStart) {
    // With no registry value for this program, nothing loads.
    EXPECT_FALSE(anvira::TextTable::LoadChosenLanguage(Program()));   // nothing chosen
    Choose("ENU");
    EXPECT_EQ(anvira::TextTable::ChosenLanguage(Program()), "ENU");
    // A language that is chosen but has no module file fails, and the base table stays, as the
    // next check shows.
    EXPECT_FALSE(anvira::TextTable::LoadChosenLanguage(Program()));   // no module
    EXPECT_EQ(anvira::TextTable::Text(41), "Fehler");
    WriteFile(Program() + ".ENU", "[Texts]\n41=Error\n247=1250\n");
    // The module replaces the whole table, so id 42, which the module lacks, reads as empty rather
    // than falling back to the base text.
    EXPECT_TRUE(anvira::TextTable::LoadChosenLanguage(Program()));
    EXPECT_EQ(anvira::TextTable::Text(41), "Error");
    EXPECT_EQ(anvira::TextTable::Text(247), "1250");
    EXPECT_EQ(anvira::TextTable::Text(42), "");
    // An extension that holds path parts loads nothing. The base table is reloaded first so the
    // check at the end tells whether this call changed it.
    Choose("../../x");
    anvira::TextTable::LoadBaseTexts();
    EXPECT_FALSE(anvira::TextTable::LoadChosenLanguage(Program()));
    EXPECT_EQ(anvira::TextTable::Text(41), "Fehler");
}

} // namespace
