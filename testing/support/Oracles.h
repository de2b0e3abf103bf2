#pragma once
// Outside tools as reference implementations: running a command, openssl for AES-256-CBC.
// Tests that need a tool skip when it is missing (scripts/deps installs them all).
#include <string>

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

} // namespace testsupport
