/*
 * Tests the text layout of System's exception makers and the log line each one writes. LogCapture
 * swaps the global System::Log::sink for a recorder during its lifetime and restores the previous
 * sink in its destructor, so each test sees only its own lines. The cases cover plain messages
 * with an optional note, HRESULT codes with system or fixed texts, the program's error codes,
 * cutting of a long note, and structured-fault records with address and module.
 */
#include "core/exception.h"
#include "core/log.h"
#include "platform/audio/audio_output.h"
#include "platform/draw/draw_target.h"
#include "platform/gpu/device.h"
#include "platform/imaging/image_codec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include <string>
#include <vector>

namespace {

// One recorded log call: the type's name, the tag, and the text.
struct CapturedLine {
    std::string type;
    std::string tag;
    std::string text;
};

// Swaps the log sink for one that records lines, and puts the old one back.
class LogCapture {
public:
    LogCapture() : saved_(System::Log::sink) {
        // The sink points back at this object through this, so the capture must stay in place
        // while installed.
        System::Log::sink = [this](const System::Log::Type& type, const char* tag, const char* text) {
            lines.push_back({type.name, tag, text});
        };
    }
    // Restores the sink when the test leaves scope, even after a failed assertion.
    ~LogCapture() { System::Log::sink = saved_; }
    std::vector<CapturedLine> lines;

private:
    System::Log::Sink saved_;
};

TEST(ExceptionMakers, ComposeTextsAndLogLines) {
    LogCapture log;
    // The note becomes a [Note] section between the message and [Place], and "()" is appended to
    // the place.
    auto withNote = System::makeException("Edit::EditService::saveProject", "failed to save.", "disk full");
    EXPECT_STREQ(withNote.what(), "failed to save.\n\n[Note]\ndisk full\n\n[Place]\nEdit::EditService::saveProject()");
    // Without a note, the [Note] section is left out entirely.
    auto without = System::makeException("A::B::c", "bad.");
    EXPECT_STREQ(without.what(), "bad.\n\n[Place]\nA::B::c()");
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].type, "ERROR");
    EXPECT_EQ(log.lines[0].tag, "Exception");
    // The log line form is "message in place() [note]", with one ERROR line per exception made.
    EXPECT_EQ(log.lines[0].text, "failed to save. in Edit::EditService::saveProject() [disk full]");
    EXPECT_EQ(log.lines[1].text, "bad. in A::B::c()");
}

TEST(ExceptionMakers, HresultLayout) {
    LogCapture log;
    // The expected text below shows the code built from 5 printing as 0x80070005.
    auto e = System::makeHresultException("CreateFileW", "System::File::open", System::hresultFromWin32(5));
    // The Win32 facility carries the errno value of the failed call.
    const std::string message = std::strerror(EIO);
    EXPECT_EQ(std::string(e.what()),
              "CreateFileW() failed.\n\n[Note]\nHRESULT: 0x80070005\n" + message + "\n\n[Place]\nSystem::File::open()");
    EXPECT_EQ(log.lines.at(0).text,
              "CreateFileW() failed in System::File::open() [" + message + "] (HRESULT: 0x80070005)");
    auto zero = System::makeHresultException("X", "Y::z", System::hresultFromWin32(0));
    // Zero still prints as eight hex digits.
    EXPECT_NE(std::string(zero.what()).find("HRESULT: 0x00000000"), std::string::npos);
}

// The fixed codes are not errno values in the Win32 facility: each reads as what it means. The
// platform's status codes are the codes its callers raise, so each of them is here too.
TEST(ExceptionMakers, FixedHresultCodesHaveTheirOwnTexts) {
    LogCapture log;
    // Each fixed code is paired with the exact text it must read as, in both what() and the log.
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {System::Hresult::Fail, "Unspecified failure"},
        {System::Hresult::OutOfMemory, "Not enough memory to complete the operation"},
        {System::Hresult::InvalidArgument, "Invalid argument"},
        {System::Hresult::NotSupported, "The request is not supported"},
        {System::Hresult::InvalidWindowHandle, "Invalid window handle"},
        {System::Hresult::DrawWrongState, "The drawing target was not in the state the call needs"},
        {System::Hresult::AudioInvalidCall, "The audio call is not valid in the output's present state"},
        {System::Hresult::AudioDeviceInvalidated, "The audio output device is no longer available"},
        {System::Hresult::ImageComponentNotFound, "No image reader or writer handles this format"},
        {System::Hresult::ImageBadImage, "The image data cannot be decoded"},
        {System::Hresult::ImageTooLarge, "The picture is larger than the largest the program handles"},
        {Platform::Gpu::E_Fail, "Unspecified failure"},
        {Platform::Gpu::E_InvalidArg, "Invalid argument"},
        {Platform::Gpu::E_OutOfMemory, "Not enough memory to complete the operation"},
        {Platform::Gpu::E_NotSupported, "The request is not supported"},
        {Platform::DrawErrorWrongState, "The drawing target was not in the state the call needs"},
        {Platform::AudioOutputStatus::Fail, "Unspecified failure"},
        {Platform::AudioOutputStatus::InvalidCall,
         "The audio call is not valid in the output's present state"},
        {Platform::AudioOutputStatus::DeviceInvalidated, "The audio output device is no longer available"},
        {Platform::ImageStatus::Fail, "Unspecified failure"},
        {Platform::ImageStatus::OutOfMemory, "Not enough memory to complete the operation"},
        {Platform::ImageStatus::InvalidArgument, "Invalid argument"},
        {Platform::ImageStatus::ComponentNotFound, "No image reader or writer handles this format"},
        {Platform::ImageStatus::BadImage, "The image data cannot be decoded"},
        {Platform::ImageStatus::TooLarge, "The picture is larger than the largest the program handles"},
    };
    for (const auto& c : cases) {
        char code[16];
        // Formats the code as "0x" plus eight upper-case hex digits. The cast to uint32_t makes
        // negative int32 codes print as their 32-bit pattern.
        std::snprintf(code, sizeof(code), "0x%08X", static_cast<uint32_t>(c.code));
        auto e = System::makeHresultException("writeFactory->CreateTextFormat",
                                              "Resource::TextFormat::create", c.code);
        EXPECT_EQ(std::string(e.what()),
                  std::string("writeFactory->CreateTextFormat() failed.\n\n[Note]\nHRESULT: ") + code + "\n" +
                      c.text + "\n\n[Place]\nResource::TextFormat::create()");
        // In the log, the text goes in brackets and the code in parentheses after the place.
        EXPECT_EQ(log.lines.back().text, std::string("writeFactory->CreateTextFormat() failed in "
                                                     "Resource::TextFormat::create() [") +
                                             c.text + "] (HRESULT: " + code + ")");
    }
    // The errno values the file helpers carry in the same facility keep the system's texts.
    EXPECT_EQ(System::systemMessage(System::hresultFromWin32(ENOENT)), std::strerror(ENOENT));
}

TEST(ExceptionMakers, ErrorCodesOfTheProgramHaveTheirOwnTexts) {
    LogCapture log;
    struct Case {
        uint32_t code;
        const char* text;
    } cases[] = {{14, "Not enough memory to complete the operation"},
                 {29, "Write fault: fewer bytes were written than asked"},
                 {30, "Read fault: fewer bytes were read than asked"}};
    for (const Case& c : cases) {
        auto e = System::makeErrorCodeException("System::File::readBlock", c.code);
        EXPECT_EQ(std::string(e.what()), std::string(c.text) + "\n\n[Place]\nSystem::File::readBlock()");
        EXPECT_EQ(log.lines.back().text, std::string(c.text) + " in System::File::readBlock()");
    }
    // Another code takes the system's text.
    auto other = System::makeErrorCodeException("P::q", ENOENT);
    // A code outside the fixed ones falls back to strerror's text.
    EXPECT_EQ(std::string(other.what()), std::string(std::strerror(ENOENT)) + "\n\n[Place]\nP::q()");
}

TEST(ExceptionMakers, LongNoteIsCut) {
    LogCapture log;
    // A 2000-character note, formatted through %ls, is far longer than the message allows.
    std::wstring note(2000, L'n');
    auto e = System::makeExceptionFormat("P::q", "message", L"%ls", note.c_str());
    // The whole what() text is capped at 1023 bytes.
    EXPECT_LE(std::string(e.what()).size(), 1023u);
    // rfind at position 0 is a prefix test: the message and the start of the note survive, so the
    // cut falls at the end.
    EXPECT_EQ(std::string(e.what()).rfind("message\n\n[Note]\nnnn", 0), 0u);
}

TEST(ExceptionMakers, StructuredLayoutAndUnknownModule) {
    System::FaultRecord fault;
    // The capture reports the module for address 0x10 as "unknown".
    System::captureFault(reinterpret_cast<void*>(0x10), 0xC0000005, fault);
    EXPECT_STREQ(fault.module, "unknown");
    // The address is one "0x" and sixteen upper-case digits, in the text and in the log line.
    const struct {
        const char* what;
        // Each case builds its exception lazily, so the log line it writes lands in that
        // iteration's capture.
        std::function<System::Exception()> make;
        std::string text, line;
    } cases[] = {
        {"structured", [&] { return System::makeStructuredException("plugin->func", "Plugin::Host::call", fault); },
         "plugin->func() structured exception\n\n[Note]\nCode: 0xC0000005\nAddress 0x0000000000000010\n"
         "Module: unknown\n\n[Place]\nPlugin::Host::call()",
         "plugin->func() structured exception in Plugin::Host::call() [Code: 0xC0000005 Address: 0x0000000000000010 "
         "Module: unknown]"},
        {"plug-in",
         [&] {
             System::FaultRecord high = fault;
             // A high address checks that all sixteen digits are kept, with leading zeros padding
             // to the full width.
             high.address = reinterpret_cast<void*>(uintptr_t{0x7F3A00B1C2D4});
             // The plug-in variant adds a [Plugin] section to the text and a "Plugin:" item inside
             // the log brackets.
             return System::makePluginStructuredException("plugin->func", "Plugin::Host::call", high, L"a.kvi2");
         },
         "plugin->func() structured exception\n\n[Note]\nCode: 0xC0000005\nAddress 0x00007F3A00B1C2D4\n"
         "Module: unknown\n\n[Place]\nPlugin::Host::call()\n\n[Plugin]\na.kvi2",
         "plugin->func() structured exception in Plugin::Host::call() [Code: 0xC0000005 Address: 0x00007F3A00B1C2D4 "
         "Module: unknown Plugin: a.kvi2]"},
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so exactly one line is expected each time.
        LogCapture log;
        EXPECT_EQ(std::string(c.make().what()), c.text) << c.what;
        ASSERT_EQ(log.lines.size(), 1u) << c.what;
        EXPECT_EQ(log.lines.at(0).text, c.line) << c.what;
    }
}

} // namespace
