/*
 * Builds test inputs: it runs the ffmpeg command line through the shell, single-quotes paths for
 * that shell and reads whole files into bytes. It also assembles RIFF files from little-endian
 * sizes and chunks, which nest through listChunk and riff.
 */
#include "tests/mediafiles/media_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace Test {

bool runFfmpeg(const std::string& arguments) {
    std::string command = "ffmpeg -nostdin -hide_banner -v error -y " + arguments;
    // std::system gives the shell's exit status; any nonzero status counts as failure.
    return std::system(command.c_str()) == 0;
}

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (char c : path.string()) {
        // Within single quotes only the quote itself is special, so each ' becomes '\'': close the
        // quote, add an escaped quote, reopen.
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putU16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void putU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (i * 8)) & 0xFF));
}

std::string chunk(const std::string& code, const std::string& data) {
    std::string out = code;
    putU32(out, static_cast<uint32_t>(data.size()));
    out += data;
    // The pad byte is not counted in the stored size: 3 bytes of data give 4 + 4 + 3 + 1 = 12
    // bytes.
    if (data.size() % 2)
        out.push_back('\0');
    return out;
}

std::string listChunk(const std::string& type, const std::string& contents) { return chunk("LIST", type + contents); }

std::string riff(const std::string& form, const std::string& contents) { return chunk("RIFF", form + contents); }

} // namespace Test
