#pragma once
// Outside tools as reference implementations: running a command, openssl for AES-256-CBC,
// srec_cat for Intel-HEX files made as a user makes them. Tests that need a tool skip when it is
// missing (scripts/deps installs them all).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Runs a shell command; returns its exit code (-1 when it could not run or did not exit) and
// appends what it wrote to standard output and standard error to output when given.
int RunCommand(const std::string& command, std::string* output = nullptr);

// True when the program is on PATH.
bool HaveTool(const std::string& name);

// A path quoted for the shell.
std::string ShellQuote(const std::string& text);

// AES-256-CBC without padding by openssl (input a whole number of 16-byte blocks); the key has
// 32 bytes, the initialisation vector 16. Returns "<openssl failed>" when openssl fails.
std::string OpensslAes256Cbc(const std::string& input, const std::string& key, const std::string& iv, bool decrypt);

// Intel-HEX of runs of bytes at their addresses as srec_cat writes it from binary files
// ("srec_cat a.bin -binary -offset 0x200000 -o f.h86 -Intel"), as a user makes a firmware file of
// a flash application; where srec_cat is missing, the same bytes by IntelHex (HexText.h).
// Returns "<srec_cat failed>" when srec_cat fails.
std::string SrecCatIntelHex(const std::vector<std::pair<uint32_t, std::string>>& runs);

} // namespace testsupport
