#pragma once
// The example project of the repository (examples/Example.lomv), built with the program's own
// project writer: a device on a small office network with one feed, one mailbox and SMTP.
#include <string>

#include "app/project/ProjectData.h"
#include "ShellTestSupport.h"

namespace shelltest {

inline std::string TestSourceFolder() { return ANVIRA_SHELL_TEST_SOURCE_DIR; }   // app/shell/tests

inline std::string RepositoryRoot() {
    return std::filesystem::weakly_canonical(TestSourceFolder() + "/../../..").string();
}

inline std::string ExampleProjectPath() { return RepositoryRoot() + "/examples/Example.lomv"; }

inline void FillExampleProject(anvira::TProjectData& p) {
    platform::TMemoryStream data(DeviceDataWithProjectId(0x00012345));
    p.SetDeviceData(&data);
    p.SetAuthStr("anvira");
    p.SetDeviceName("Beispiel");
    p.SetDescription("Beispielprojekt: Bediengeraet im Buero");
    p.SetIpAddressText("192.168.1.50");
    p.SetGatewayText("192.168.1.1");
    p.SetDNSServerText("192.168.1.1");
    p.SetNetmaskText("255.255.255.0");
    p.SetDHCPEnabled(false);
    p.SetFeedURL("http://example.com/news.rss", 0);
    p.SetFeedActive(true, 0);
    p.SetPostfachName("Buero", 0);
    p.SetPostfachServerName("pop.example.com", 0);
    p.SetPostfachUserName("buero", 0);
    p.SetPostfachPasswort("postfach", 0);
    p.SetPostfachAktiv(1, 0);
    p.SetSMTPServerName("smtp.example.com");
    p.SetSMTPUserName("buero");
    p.SetSMTPPasswort("versand");
    p.SetSMTPSender("buero@example.com");
    p.SetFolderDatalogger("");
    p.SetDataloggerPrefix("Buero_");
}

} // namespace shelltest
