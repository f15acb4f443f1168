#pragma once
// Test media made on the spot with the ffmpeg command, and small byte helpers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Test {

// Runs "ffmpeg -nostdin -v error -y <arguments>"; true when it exited with 0.
bool runFfmpeg(const std::string& arguments);
// Quotes a path for the shell.
std::string quoted(const std::filesystem::path& path);
std::vector<uint8_t> readBytes(const std::filesystem::path& path);

// Little-endian builders for RIFF fixtures.
void putU16(std::string& out, uint16_t value);
void putU32(std::string& out, uint32_t value);
// A chunk: code, size, data, and a pad byte when the size is odd.
std::string chunk(const std::string& code, const std::string& data);
std::string listChunk(const std::string& type, const std::string& contents);
std::string riff(const std::string& form, const std::string& contents);

} // namespace Test
