// The example project in examples/ is what the project writer makes of the example record;
// ANVIRA_UPDATE_EXAMPLES=1 writes it anew.
#include <gtest/gtest.h>

#include "ExampleProject.h"
#include "app/shell/Configurationdata.h"

namespace {

using Example = shelltest::Sandbox;

TEST_F(Example, TheCommittedExampleIsTheWritersOutput) {
    // The secrets are protected with the program's default key, as Anvira writes them.
    ASSERT_TRUE(anvira::TProjectData::SetCipherSecrets(TConfigData::kDefaultAesKey, TConfigData::kDefaultAesIV));
    anvira::TProjectData p;
    shelltest::FillExampleProject(p);
    const std::string made = Work("Example.lomv");
    ASSERT_TRUE(p.SaveToFile(made));
    const std::string example = shelltest::ExampleProjectPath();
    if (const char* u = std::getenv("ANVIRA_UPDATE_EXAMPLES"); u && std::string(u) == "1") {
        std::filesystem::create_directories(std::filesystem::path(example).parent_path());
        std::filesystem::copy_file(made, example, std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_EQ(shelltest::ReadFile(example), shelltest::ReadFile(made))
        << "examples/Example.lomv differs from the writer's output; ANVIRA_UPDATE_EXAMPLES=1 renews it";

    platform::RecordingMessageBox boxes;
    anvira::TProjectData back;
    ASSERT_TRUE(back.LoadFromFile(example));
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(back.GetDeviceName(), "Beispiel");
    EXPECT_EQ(back.GetAuthStr(), "anvira");
    EXPECT_EQ(back.GetProjectId(), 0x00012345u);
    EXPECT_EQ(back.GetSMTPPasswort(), "versand");
}

} // namespace
